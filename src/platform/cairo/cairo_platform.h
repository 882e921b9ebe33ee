// What every window system that draws with Cairo answers alike: the drawing
// primitives (through one CairoRenderer), PNG and JPEG decoding and scaled
// copies, fonts, and resources looked up by file name in a list of folders.
// The offscreen platform and the X11 window derive from it and add their
// window, timer and user dialogs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/IGraphicsPlatform.h"
#include "platform/cairo/cairo_renderer.h"

namespace platform {

class CairoPlatform : public qm::gfx::IGraphicsPlatform {
public:
  void ResetTransform() override { renderer_.ResetTransform(); }
  void ClearPath() override { renderer_.ClearPath(); }
  void ClearClipRegion() override { renderer_.ClearClipRegion(); }
  void DrawBitmap(const qm::gfx::APIBitmap& image, const qm::gfx::IRECT& dest, int srcX, int srcY,
                  const qm::gfx::IBlend* blend) override {
    renderer_.DrawBitmap(image, dest, srcX, srcY, blend);
  }
  void FillRect(const qm::gfx::IColor& color, const qm::gfx::IRECT& r,
                const qm::gfx::IBlend* blend) override {
    renderer_.FillRect(color, r, blend);
  }
  void FillTriangle(const qm::gfx::IColor& color, float x1, float y1, float x2, float y2, float x3,
                    float y3, const qm::gfx::IBlend* blend) override {
    renderer_.FillTriangle(color, x1, y1, x2, y2, x3, y3, blend);
  }
  void DrawText(const qm::gfx::IText& style, const char* str, const qm::gfx::IRECT& bounds,
                const qm::gfx::IBlend* blend) override {
    renderer_.DrawText(style, str, bounds, blend);
  }
  float MeasureText(const qm::gfx::IText& style, const char* str, qm::gfx::IRECT& bounds) override {
    return renderer_.MeasureText(style, str, bounds);
  }
  // PNG and JPEG.
  bool BitmapExtSupported(const char* ext) const override;
  std::shared_ptr<qm::gfx::APIBitmap> LoadAPIBitmap(const std::string& path, int scale) override;
  std::shared_ptr<qm::gfx::APIBitmap> CreateScaledCopy(const qm::gfx::APIBitmap& image,
                                                       int scale) override;
  bool LoadFont(const char* fontID, const std::string& path) override {
    return renderer_.LoadFont(fontID, path);
  }
  // A plain file name (no folder) found in the first of the resource
  // folders that holds it.
  bool LocateResource(const char* name, std::string& path) const override;

protected:
  explicit CairoPlatform(std::vector<std::string> resourceFolders)
      : resourceFolders_(std::move(resourceFolders)) {}

  CairoRenderer renderer_;

private:
  std::vector<std::string> resourceFolders_;
};

} // namespace platform
