// The drawing half of a Cairo window system: decoded images in Cairo image
// surfaces, and a renderer that draws the graphics framework's primitives
// (image regions, rectangles, triangles, text through FreeType) onto any
// Cairo surface at a pixel scale. The offscreen platform draws into an image
// surface with it; an X11 window draws into its window surface the same way.
//
// Images are PNG (decoded by libpng through Cairo) or JPEG (libjpeg-turbo). Text uses fonts loaded
// from files through FreeType; a style naming an unknown font falls back to
// the first font loaded, then to Cairo's own sans-serif. Hinting is off, so
// text comes out the same at every scale and on every machine.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "graphics/IGraphicsStructs.h"

namespace platform {

// An image in a Cairo ARGB32 surface, owned.
class CairoBitmap : public qm::gfx::APIBitmap {
public:
  // Takes ownership of surface (an image surface).
  CairoBitmap(cairo_surface_t* surface, int scale, float drawScale);
  ~CairoBitmap() override;

  cairo_surface_t* Surface() const { return surface_; }

private:
  cairo_surface_t* surface_;
};

// Larger images are refused rather than decoded: a side up to Cairo's own
// limit (a knob strip at @4x is 20800 pixels tall), a size up to that of
// the largest art (the panel at @4x is 7904 x 5568).
inline constexpr int kMaxImageSide = 32767;
inline constexpr long kMaxImagePixels = 8192L * 8192;

// Decodes PNG or JPEG bytes (told apart by their signature) into a new
// ARGB32 image surface; null for anything else, a damaged file or an image
// beyond the limits above.
cairo_surface_t* decodeImage(const uint8_t* data, size_t size);
// The file at path, decoded as an image of scale pixels per logical unit.
std::shared_ptr<CairoBitmap> loadImageFile(const std::string& path, int scale, float drawScale);
// image redrawn at another scale, its logical size kept.
std::shared_ptr<CairoBitmap> scaledCopy(const qm::gfx::APIBitmap& image, int scale);

class CairoRenderer {
public:
  CairoRenderer();
  ~CairoRenderer();
  CairoRenderer(const CairoRenderer&) = delete;
  CairoRenderer& operator=(const CairoRenderer&) = delete;

  // Draws onto target (not owned) until EndFrame; logical units times
  // pixelScale are target pixels.
  void BeginFrame(cairo_surface_t* target, float pixelScale);
  void EndFrame();

  void ResetTransform();
  void ClearPath();
  void SetClipRegion(const qm::gfx::IRECT& r);
  void ClearClipRegion();
  // Images that are not CairoBitmaps are ignored.
  void DrawBitmap(const qm::gfx::APIBitmap& image, const qm::gfx::IRECT& dest, int srcX, int srcY,
                  const qm::gfx::IBlend* blend);
  void FillRect(const qm::gfx::IColor& color, const qm::gfx::IRECT& r,
                const qm::gfx::IBlend* blend);
  void FillTriangle(const qm::gfx::IColor& color, float x1, float y1, float x2, float y2, float x3,
                    float y3, const qm::gfx::IBlend* blend);
  void DrawText(const qm::gfx::IText& style, const char* str, const qm::gfx::IRECT& bounds,
                const qm::gfx::IBlend* blend);
  float MeasureText(const qm::gfx::IText& style, const char* str, qm::gfx::IRECT& bounds);

  // Registers the font file at path under id; false when FreeType cannot
  // read it.
  bool LoadFont(const char* id, const std::string& path);

private:
  // The text's box and baseline origin inside bounds.
  struct TextLayout {
    qm::gfx::IRECT box;
    double x = 0.0, y = 0.0;
  };
  void setFont(cairo_t* cr, const qm::gfx::IText& style) const;
  TextLayout layoutText(cairo_t* cr, const qm::gfx::IText& style, const char* str,
                        const qm::gfx::IRECT& bounds) const;

  cairo_t* cr_ = nullptr;
  float scale_ = 1.f;
  std::map<std::string, cairo_font_face_t*> fonts_;
  std::string firstFont_;
  // A 1 x 1 surface for measuring text outside a frame.
  cairo_surface_t* scratch_ = nullptr;
  cairo_t* measure_ = nullptr;
};

} // namespace platform
