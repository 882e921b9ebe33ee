/*
 * Decodes PNG and JPEG bytes into Cairo ARGB32 surfaces wrapped as CairoBitmap, makes rescaled
 * copies of them, and draws rectangles, triangles, bitmap frames and text. A frame runs from
 * BeginFrame, which opens a context on the target scaled so drawing calls take logical units, to
 * EndFrame; drawing calls outside a frame do nothing. Text is measured on a private 1x1 surface,
 * so measuring needs no frame. Fonts load through one process-wide FreeType library behind a mutex
 * and are kept by id, with the first one loaded as the fallback.
 */
#include "platform/cairo/cairo_renderer.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/files.h"

namespace platform {

using qm::gfx::APIBitmap;
using qm::gfx::EAlign;
using qm::gfx::EVAlign;
using qm::gfx::IBlend;
using qm::gfx::IColor;
using qm::gfx::IRECT;
using qm::gfx::IText;

namespace {
// One FreeType library for the process, never released: Cairo may keep font
// faces (and through them their FreeType faces) cached until exit.
struct FreeType {
  // Serialises creating and freeing faces on the shared library, as FreeType requires.
  std::mutex mutex;
  FT_Library library = nullptr;
  bool failed = false;
};

FreeType& freeType() {
  static FreeType ft;
  return ft;
}

// Runs when Cairo destroys a font face made by LoadFont, and frees the FreeType face under the
// lock.
void releaseFace(void* face) {
  FreeType& ft = freeType();
  std::lock_guard<std::mutex> lock(ft.mutex);
  FT_Done_Face(static_cast<FT_Face>(face));
}

// Only its address matters: it names the user-data slot that holds the FreeType face.
const cairo_user_data_key_t kFaceKey{};

// A null blend means full opacity; weights outside 0 to 1 are clamped.
double weightOf(const IBlend* blend) {
  return blend ? std::clamp(static_cast<double>(blend->mWeight), 0.0, 1.0) : 1.0;
}

void setColor(cairo_t* cr, const IColor& c, const IBlend* blend) {
  // The blend weight scales the colour's alpha: A 255 at weight 0.5 paints at alpha 0.5.
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * weightOf(blend));
}

} // namespace

// --- Images ------------------------------------------------------------------------

CairoBitmap::CairoBitmap(cairo_surface_t* surface, int scale, float drawScale)
    : APIBitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                scale, drawScale),
      surface_(surface) {}

CairoBitmap::~CairoBitmap() {
  // The bitmap holds the surface reference it was given and drops it here.
  cairo_surface_destroy(surface_);
}

namespace {
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJpegSignature[] = {0xFF, 0xD8, 0xFF};
// libjpeg's working memory for one image (progressive images keep all
// their coefficients).
constexpr long kMaxJpegMemory = 512L * 1024 * 1024;

bool sizeAllowed(long w, long h) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
         w * h <= static_cast<long>(kMaxImagePixels);
}

uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

cairo_surface_t* failed(cairo_surface_t* surface) {
  if (surface) cairo_surface_destroy(surface);
  return nullptr;
}

// Cairo reads PNGs through libpng; an opaque image comes back as RGB24 and is
// copied into ARGB32, so every image has one layout.
cairo_surface_t* decodePng(const uint8_t* data, size_t size) {
  // The header chunk follows the signature: length, "IHDR", width, height.
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return nullptr;
  // Width and height are read from the header before decoding, so an oversized image is refused
  // before its pixels are allocated.
  if (!sizeAllowed(readBigEndian32(data + 16), readBigEndian32(data + 20))) return nullptr;
  struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
  } reader{data, size, 0};
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // pos never passes size, so the subtraction cannot wrap; a short stream makes Cairo report
        // a read error.
        if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data + r->pos, length);
        r->pos += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  // On failure Cairo still returns an error surface, which has to be destroyed.
  if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) return failed(decoded);
  if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32) return decoded;
  cairo_surface_t* argb =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(decoded),
                                 cairo_image_surface_get_height(decoded));
  if (cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(decoded);
    return failed(argb);
  }
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, decoded, 0, 0);
  // SOURCE copies the pixels instead of blending them over the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(decoded);
  cairo_surface_flush(argb);
  return argb;
}

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back into decodeJpeg. Warnings about damaged data stay quiet.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Kept apart from decodeJpeg so no local of it lives across the setjmp.
bool readJpegRows(jpeg_decompress_struct& info, cairo_surface_t* surface) {
  unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  while (info.output_scanline < info.output_height) {
    // Each scanline is decoded straight into its row of the surface; the stride can exceed width
    // times four.
    JSAMPROW row = rows + static_cast<ptrdiff_t>(info.output_scanline) * stride;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  return true;
}

cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info{};
  JpegError error{};
  // It is volatile because it changes after setjmp; without that, its value after longjmp would be
  // indeterminate and the surface could leak.
  cairo_surface_t* volatile surface = nullptr;
  info.err = jpeg_std_error(&error.manager);
  // common->err points at manager, the first member, so the cast recovers the whole JpegError.
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
  };
  error.manager.output_message = [](j_common_ptr) {};
  // Every later fatal libjpeg error lands here, which frees the decoder and any surface already
  // made.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return failed(surface);
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegMemory;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // The size check comes after the header and before decompression allocates anything large.
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      !sizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // Cairo's ARGB32 in memory order, alpha filled with 0xFF.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  info.out_color_space = JCS_EXT_BGRA;
#else
  info.out_color_space = JCS_EXT_ARGB;
#endif
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
  // output_components is checked because the row loop assumes four bytes per pixel.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || info.output_components != 4 ||
      !readJpegRows(info, surface)) {
    jpeg_destroy_decompress(&info);
    return failed(surface);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Tells Cairo its pixels were written outside its drawing calls.
  cairo_surface_mark_dirty(surface);
  return surface;
}
} // namespace

// The decoder is chosen by the leading signature bytes, not by the file name; anything else, or
// too few bytes, gives null.
cairo_surface_t* decodeImage(const uint8_t* data, size_t size) {
  if (!data) return nullptr;
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
    return decodePng(data, size);
  }
  if (size >= sizeof kJpegSignature &&
      std::memcmp(data, kJpegSignature, sizeof kJpegSignature) == 0) {
    return decodeJpeg(data, size);
  }
  return nullptr;
}

std::shared_ptr<CairoBitmap> loadImageFile(const std::string& path, int scale, float drawScale) {
  std::string bytes;
  // A scale below 1 or a failed readFile (given a 64 MiB bound) gives null, and so does data that
  // fails to decode.
  if (scale < 1 || !readFile(path, bytes, 64 * 1024 * 1024)) return nullptr;
  cairo_surface_t* surface =
      decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!surface) return nullptr;
  return std::make_shared<CairoBitmap>(surface, scale, drawScale);
}

std::shared_ptr<CairoBitmap> scaledCopy(const APIBitmap& image, int scale) {
  const auto* source = dynamic_cast<const CairoBitmap*>(&image);
  if (!source || scale < 1 || image.GetScale() < 1) return nullptr;
  // Back to logical units, truncating: 201 pixels at scale 2 is 100 logical, so a copy at scale 3
  // is 300 pixels wide, drawn with factor 1.5.
  const int logicalW = image.GetWidth() / image.GetScale();
  const int logicalH = image.GetHeight() / image.GetScale();
  if (logicalW < 1 || logicalH < 1) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, logicalW * scale, logicalH * scale);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  const double factor = static_cast<double>(scale) / image.GetScale();
  cairo_scale(cr, factor, factor);
  cairo_set_source_surface(cr, source->Surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  // PAD repeats the edge pixels so the filter does not fade the borders towards transparent.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return std::make_shared<CairoBitmap>(surface, scale, image.GetDrawScale());
}

// --- Renderer ----------------------------------------------------------------------

CairoRenderer::CairoRenderer() {
  // The 1x1 surface gives MeasureText a context while no frame is open.
  scratch_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  measure_ = cairo_create(scratch_);
}

CairoRenderer::~CairoRenderer() {
  // Any open frame is closed before the surfaces it used are destroyed; the font faces go last,
  // and their FreeType faces follow when Cairo drops them.
  EndFrame();
  cairo_destroy(measure_);
  cairo_surface_destroy(scratch_);
  for (auto& [id, face] : fonts_) cairo_font_face_destroy(face);
}

void CairoRenderer::BeginFrame(cairo_surface_t* target, float pixelScale) {
  // A frame left open is flushed first; with a null target no frame opens and drawing calls return
  // early.
  EndFrame();
  if (!target) return;
  cr_ = cairo_create(target);
  scale_ = pixelScale;
  ResetTransform();
}

void CairoRenderer::EndFrame() {
  if (!cr_) return;
  cairo_surface_flush(cairo_get_target(cr_));
  cairo_destroy(cr_);
  cr_ = nullptr;
}

void CairoRenderer::ResetTransform() {
  if (!cr_) return;
  cairo_identity_matrix(cr_);
  // Every transform starts from the pixel scale, so logical coordinates map to target pixels: x 10
  // at scale 2 lands on pixel 20.
  cairo_scale(cr_, scale_, scale_);
}

void CairoRenderer::ClearPath() {
  if (cr_) cairo_new_path(cr_);
}

void CairoRenderer::SetClipRegion(const IRECT& r) {
  if (!cr_) return;
  // The clip is replaced, not narrowed by the previous one.
  cairo_reset_clip(cr_);
  cairo_rectangle(cr_, r.L, r.T, r.W(), r.H());
  cairo_clip(cr_);
}

void CairoRenderer::ClearClipRegion() {
  if (cr_) cairo_reset_clip(cr_);
}

// The frame is cut out of the strip as a sub-surface, so scaling never blends
// in the pixels of the neighbouring frame.
void CairoRenderer::DrawBitmap(const APIBitmap& image, const IRECT& dest, int srcX, int srcY,
                               const IBlend* blend) {
  const auto* bitmap = dynamic_cast<const CairoBitmap*>(&image);
  if (!cr_ || !bitmap || !dest.HasArea()) return;
  // For example, take a 200x800 pixel strip at scale 2 with four vertical frames: frame three at
  // srcY 200 starts at pixel y 400, and a 100x100 dest takes 200x200 pixels.
  const double s = std::max(image.GetScale(), 1);
  const double x = srcX * s, y = srcY * s;
  // Width and height are cut to what remains of the image, so a dest larger than the frame is not
  // stretched: the frame is drawn at its own size and the rest of dest is left alone.
  const double w = std::min(dest.W() * s, image.GetWidth() - x);
  const double h = std::min(dest.H() * s, image.GetHeight() - y);
  if (w <= 0.0 || h <= 0.0) return;
  cairo_surface_t* frame = cairo_surface_create_for_rectangle(bitmap->Surface(), x, y, w, h);
  cairo_save(cr_);
  cairo_rectangle(cr_, dest.L, dest.T, w / s, h / s);
  cairo_clip(cr_);
  cairo_translate(cr_, dest.L, dest.T);
  cairo_scale(cr_, 1.0 / s, 1.0 / s);
  cairo_set_source_surface(cr_, frame, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr_, weightOf(blend));
  cairo_restore(cr_);
  // The sub-surface only refers to the strip's pixels, so it is released once painted.
  cairo_surface_destroy(frame);
}

void CairoRenderer::FillRect(const IColor& color, const IRECT& r, const IBlend* blend) {
  if (!cr_) return;
  setColor(cr_, color, blend);
  cairo_rectangle(cr_, r.L, r.T, r.W(), r.H());
  cairo_fill(cr_);
}

void CairoRenderer::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2,
                                 float x3, float y3, const IBlend* blend) {
  if (!cr_) return;
  setColor(cr_, color, blend);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_line_to(cr_, x3, y3);
  cairo_close_path(cr_);
  cairo_fill(cr_);
}

void CairoRenderer::setFont(cairo_t* cr, const IText& style) const {
  auto it = fonts_.find(style.mFont);
  // Unknown ids fall back to the first font loaded, and then to Cairo's own sans-serif.
  if (it == fonts_.end() && !firstFont_.empty()) it = fonts_.find(firstFont_);
  if (it != fonts_.end()) {
    cairo_set_font_face(cr, it->second);
  } else {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_set_font_size(cr, style.mSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // With hinting off, advances do not depend on the device scale, so widths measured on the 1x1
  // surface match those drawn in a scaled frame.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

CairoRenderer::TextLayout CairoRenderer::layoutText(cairo_t* cr, const IText& style,
                                                    const char* str, const IRECT& bounds) const {
  cairo_font_extents_t font;
  cairo_text_extents_t text;
  cairo_font_extents(cr, &font);
  cairo_text_extents(cr, str, &text);
  // Width is the advance, not the ink extent, and height comes from the font, so every string in
  // one style is equally tall.
  const double width = text.x_advance;
  const double height = font.ascent + font.descent;
  TextLayout layout;
  switch (style.mAlign) {
  case EAlign::Near:
    layout.x = bounds.L;
    break;
  case EAlign::Center:
    layout.x = bounds.MW() - width / 2.0;
    break;
  case EAlign::Far:
    layout.x = bounds.R - width;
    break;
  }
  // Example: with bounds T 0 and B 40, ascent 11, descent 3 and Middle, top is 20 - 7 = 13 and the
  // baseline is 24.
  double top = bounds.T;
  if (style.mVAlign == EVAlign::Middle) top = bounds.MH() - height / 2.0;
  if (style.mVAlign == EVAlign::Bottom) top = bounds.B - height;
  layout.y = top + font.ascent;
  layout.box = IRECT(static_cast<float>(layout.x), static_cast<float>(top),
                     static_cast<float>(layout.x + width), static_cast<float>(top + height));
  return layout;
}

void CairoRenderer::DrawText(const IText& style, const char* str, const IRECT& bounds,
                             const IBlend* blend) {
  // Null or empty strings draw nothing; save and restore keep the font, colour and rotation out of
  // later calls.
  if (!cr_ || !str || !*str) return;
  cairo_save(cr_);
  setFont(cr_, style);
  const TextLayout layout = layoutText(cr_, style, str, bounds);
  setColor(cr_, style.mFGColor, blend);
  if (style.mAngle != 0.f) {
    // Turned about the centre of its box.
    const double cx = layout.box.MW(), cy = layout.box.MH();
    cairo_translate(cr_, cx, cy);
    cairo_rotate(cr_, style.mAngle * M_PI / 180.0);
    cairo_translate(cr_, -cx, -cy);
  }
  cairo_move_to(cr_, layout.x, layout.y);
  cairo_show_text(cr_, str);
  // Drops the current point that show_text leaves, so the next path starts fresh.
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

float CairoRenderer::MeasureText(const IText& style, const char* str, IRECT& bounds) {
  // bounds is both the area laid out in and the answer: the text's box replaces it and its width
  // is returned. A null string leaves it unchanged.
  if (!str) return 0.f;
  cairo_save(measure_);
  setFont(measure_, style);
  const TextLayout layout = layoutText(measure_, style, str, bounds);
  cairo_restore(measure_);
  bounds = layout.box;
  return layout.box.W();
}

bool CairoRenderer::LoadFont(const char* id, const std::string& path) {
  if (!id || !*id) return false;
  FreeType& ft = freeType();
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(ft.mutex);
    // FreeType is initialised by the first load only, under the lock.
    if (!ft.library && !ft.failed) ft.failed = FT_Init_FreeType(&ft.library) != 0;
    if (!ft.library || FT_New_Face(ft.library, path.c_str(), 0, &face) != 0) return false;
  }
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  // Attaching the face ties its lifetime to the Cairo face, so releaseFace runs when Cairo
  // destroys it; if attaching fails, both are freed here by hand.
  if (cairo_font_face_set_user_data(fontFace, &kFaceKey, face, releaseFace) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(fontFace);
    releaseFace(face);
    return false;
  }
  auto [it, added] = fonts_.emplace(id, fontFace);
  // A repeated id replaces the earlier face and drops the map's reference to it.
  if (!added) {
    cairo_font_face_destroy(it->second);
    it->second = fontFace;
  }
  // The first font loaded becomes setFont's fallback.
  if (firstFont_.empty()) firstFont_ = id;
  return true;
}

} // namespace platform
