/*
 * Draws panel art with cairo and writes it out. Fonts loads six Roboto files through FreeType into
 * cairo font faces, which must outlive every drawing with them. The text functions lay out glyphs
 * with per-style tracking and place them left, centred or right of x on a baseline, returning a
 * box from cap height to baseline. makeSurface and makeContext pair up so that drawing is done in
 * logical units at an integer scale. PNG goes through cairo's encoder, and JPEG through libjpeg
 * with setjmp-based error handling, converting between cairo's 32-bit pixels and packed RGB rows;
 * files are written through platform::replaceFile.
 */
#include "panel_art/canvas.h"

#include "platform/files.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace panel_art {

void setColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// ---------------------------------------------------------------- fonts

namespace {

struct FaceFile {
  Face face;
  const char* file;
};

// face() searches this table in order, and entry 0 is its fallback, so the order of the rows
// matters.
constexpr FaceFile kFaceFiles[] = {
    {Face::Light, "Roboto-Light.ttf"},
    {Face::Regular, "Roboto-Regular.ttf"},
    {Face::Medium, "Roboto-Medium.ttf"},
    {Face::Bold, "Roboto-Bold.ttf"},
    {Face::CondensedRegular, "RobotoCondensed-Regular.ttf"},
    {Face::CondensedBold, "RobotoCondensed-Bold.ttf"},
};
constexpr int kFaceCount = sizeof kFaceFiles / sizeof kFaceFiles[0];

// The file in folder or one of its immediate sub-folders.
std::string findFontFile(const std::string& folder, const char* file) {
  namespace fs = std::filesystem;
  // The error_code overloads keep a missing or unreadable folder from throwing; the search then
  // just finds nothing and returns an empty path.
  std::error_code ec;
  const fs::path direct = fs::path(folder) / file;
  if (fs::is_regular_file(direct, ec)) return direct.string();
  // Sub-folders are visited in directory order, and the first one holding the file wins.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_directory(ec)) continue;
    const fs::path inside = entry.path() / file;
    if (fs::is_regular_file(inside, ec)) return inside.string();
  }
  return {};
}

} // namespace

struct Fonts::Impl {
  FT_Library library = nullptr;
  FT_Face ftFaces[kFaceCount] = {};
  cairo_font_face_t* faces[kFaceCount] = {};
};

// Loading stops at the first failure with error_ set; the faces loaded before it stay usable, and
// the later slots stay null.
Fonts::Fonts(const std::string& folder) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) {
    error_ = "FreeType does not start";
    return;
  }
  for (int i = 0; i < kFaceCount; ++i) {
    const std::string path = findFontFile(folder, kFaceFiles[i].file);
    if (path.empty()) {
      error_ = std::string(kFaceFiles[i].file) + " not found in " + folder;
      return;
    }
    if (kFaceFiles[i].face == Face::Regular) regularPath_ = path;
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->ftFaces[i]) != 0) {
      error_ = "cannot read the font " + path;
      return;
    }
    impl_->faces[i] = cairo_ft_font_face_create_for_ft_face(impl_->ftFaces[i], 0);
    // Cairo may hold the face in its caches after we let go of it; it closes
    // the FreeType face when it frees the last reference.
    static cairo_user_data_key_t key;
    // Ownership of the FreeType face passes to cairo through this destroy callback; nulling
    // ftFaces[i] afterwards keeps the destructor from closing it a second time.
    cairo_font_face_set_user_data(impl_->faces[i], &key, impl_->ftFaces[i],
                                  [](void* face) { FT_Done_Face(static_cast<FT_Face>(face)); });
    impl_->ftFaces[i] = nullptr;
  }
}

Fonts::~Fonts() {
  for (int i = 0; i < kFaceCount; ++i) {
    if (impl_->faces[i]) cairo_font_face_destroy(impl_->faces[i]);
  }
  // Empties cairo's font caches, which closes the FreeType faces, before the
  // library goes; nothing may draw with these faces any more.
  cairo_debug_reset_static_data();
  // Only FreeType faces that were never handed to cairo are closed here.
  for (int i = 0; i < kFaceCount; ++i) {
    if (impl_->ftFaces[i]) FT_Done_Face(impl_->ftFaces[i]);
  }
  if (impl_->library) FT_Done_FreeType(impl_->library);
}

// A Face missing from the table gets the first entry; the result is null if that face failed to
// load.
cairo_font_face_t* Fonts::face(Face f) const {
  for (int i = 0; i < kFaceCount; ++i)
    if (kFaceFiles[i].face == f) return impl_->faces[i];
  return impl_->faces[0];
}

// ---------------------------------------------------------------- text

namespace {

// Glyphs laid out from x = 0 on baseline 0 with the style's tracking; the
// result's width excludes the tracking after the last glyph.
struct Run {
  std::vector<cairo_glyph_t> glyphs;
  double width = 0;
};

void selectStyle(cairo_t* cr, const Fonts& fonts, const TextStyle& style) {
  cairo_set_font_face(cr, fonts.face(style.face));
  cairo_set_font_size(cr, style.size);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted outlines, so 1x and 2x lay out alike.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The style is selected on cr even for empty text, so callers wrap this in save/restore. Example:
// three glyphs with advances 10, 12 and 8 and tracking 1 sit at x 0, 11 and 24, and the width is
// 32.
Run layOut(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text) {
  selectStyle(cr, fonts, style);
  Run run;
  if (text.empty()) return run;
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  // The text is read as UTF-8; if conversion fails, an empty run with width 0 comes back.
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()),
                                       &glyphs, &count, nullptr, nullptr,
                                       nullptr) != CAIRO_STATUS_SUCCESS)
    return run;
  double x = 0;
  for (int i = 0; i < count; ++i) {
    cairo_text_extents_t extents;
    cairo_glyph_t g = glyphs[i];
    g.x = x;
    g.y = 0;
    cairo_scaled_font_glyph_extents(font, &g, 1, &extents);
    run.glyphs.push_back(g);
    x += extents.x_advance + (i + 1 < count ? style.tracking : 0);
  }
  run.width = x;
  cairo_glyph_free(glyphs);
  return run;
}

// Example: Center with x 100 and width 40 gives a left edge of 80; Right gives 60.
double alignedLeft(double x, double width, Align align) {
  switch (align) {
  case Align::Left:
    return x;
  case Align::Center:
    return x - width / 2;
  case Align::Right:
    return x - width;
  }
  return x;
}

} // namespace

// Example: size 20 gives a cap height of 14.22.
double capHeight(const TextStyle& style) {
  // Roboto's capitals stand 0.711 em.
  return style.size * 0.711;
}

double textWidth(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text) {
  // save/restore keeps layOut's font selection out of the caller's context.
  cairo_save(cr);
  const double width = layOut(cr, fonts, style, text).width;
  cairo_restore(cr);
  return width;
}

Box textBox(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
            double x, double baseline, Align align) {
  const double width = textWidth(cr, fonts, style, text);
  const double left = alignedLeft(x, width, align);
  // The box runs from the cap line down to the baseline, so descenders and accents fall outside
  // it; it matches what drawText returns for the same text.
  return {left, baseline - capHeight(style), left + width, baseline};
}

Box drawText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
             double x, double baseline, Align align) {
  cairo_save(cr);
  Run run = layOut(cr, fonts, style, text);
  const double left = alignedLeft(x, run.width, align);
  // Glyph positions from layOut are relative to 0, so they are shifted by the aligned left edge
  // and moved onto the baseline.
  for (cairo_glyph_t& g : run.glyphs) {
    g.x += left;
    g.y = baseline;
  }
  setColor(cr, style.color);
  cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
  cairo_restore(cr);
  return {left, baseline - capHeight(style), left + run.width, baseline};
}

// ---------------------------------------------------------------- surfaces

Surface makeSurface(int width, int height, int scale, bool opaque) {
  // The pixel size is the logical size times scale, e.g. 100x50 at scale 2 gives 200x100; RGB24
  // leaves out alpha for opaque art.
  return Surface(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                            width * scale, height * scale));
}

Context makeContext(cairo_surface_t* surface, int scale) {
  Context cr(cairo_create(surface));
  // With the scale applied, drawing uses the same logical coordinates that makeSurface was given.
  cairo_scale(cr.get(), scale, scale);
  return cr;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  const double pi = 3.14159265358979323846;
  // A new sub-path avoids a line from the current point. The four quarter arcs go clockwise from
  // the top right; for x 0, y 0, w 10, h 6, r 2 their centres are (8,2), (8,4), (2,4) and (2,2).
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

// ---------------------------------------------------------------- files

namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// manager is the first member, so the jpeg_error_mgr pointer libjpeg holds can be cast back to the
// whole JpegError.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's message, then jumps back to the setjmp in the caller rather than returning,
// since libjpeg's default error exit ends the process.
void jpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// Compresses rows of RGB into out; kept free of objects with destructors
// because libjpeg reports errors by long jump.
bool compressJpeg(const unsigned char* rgb, int width, int height, int quality, unsigned char** out,
                  unsigned long* outSize, char* message) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  // setjmp returns nonzero only when jpegErrorExit jumps back; the message is copied out and info
  // is destroyed.
  if (setjmp(error.jump)) {
    std::strcpy(message, error.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // With *out null, libjpeg allocates the output buffer itself; the caller frees it with
  // std::free.
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Full-resolution colour keeps the thin coloured rules and the labels
  // clean.
  info.comp_info[0].h_samp_factor = 1;
  info.comp_info[0].v_samp_factor = 1;
  // Optimised Huffman tables make the file smaller for an extra pass over the data.
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Input rows are packed, width * 3 bytes each, with no padding.
    JSAMPROW row = const_cast<unsigned char*>(rgb + size_t(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool decompressJpeg(const unsigned char* data, unsigned long size, unsigned char* pixels,
                    int stride, int* width, int* height, bool headerOnly, char* message) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  if (setjmp(error.jump)) {
    std::strcpy(message, error.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  // Only the header is read here, which gives the size; readJpeg uses this to size the surface
  // before decoding into it.
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRX; // cairo's RGB24 in memory order
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  if (headerOnly) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    // Rows land at the caller's stride, which may be wider than width * 4.
    JSAMPROW row = pixels + size_t(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

} // namespace

bool writePng(cairo_surface_t* surface, const std::string& path, std::string& error) {
  std::string bytes;
  // Pending drawing is flushed first, so the encoder reads finished pixels.
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png_stream(surface, appendToString, &bytes) != CAIRO_STATUS_SUCCESS) {
    error = "cannot encode " + path;
    return false;
  }
  // The file is only touched once encoding has succeeded.
  if (!platform::replaceFile(path, bytes)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality, std::string& error) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // A cairo RGB24 or ARGB32 pixel is a native 32-bit word with red in bits 16 to 23, so these
    // shifts work on either byte order; e.g. 0x00336699 becomes 0x33, 0x66, 0x99. Rows are read at
    // stride because cairo may pad them.
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    unsigned char* out = rgb.data() + size_t(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      out[3 * x] = static_cast<unsigned char>(row[x] >> 16);
      out[3 * x + 1] = static_cast<unsigned char>(row[x] >> 8);
      out[3 * x + 2] = static_cast<unsigned char>(row[x]);
    }
  }
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = compressJpeg(rgb.data(), width, height, quality, &encoded, &encodedSize, message);
  std::string bytes;
  if (ok) bytes.assign(reinterpret_cast<const char*>(encoded), encodedSize);
  // The buffer is freed on both paths; when encoding failed before any allocation it is still
  // null, and freeing null does nothing.
  std::free(encoded);
  if (!ok) {
    error = "cannot encode " + path + ": " + message;
    return false;
  }
  if (!platform::replaceFile(path, bytes)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

Surface readJpeg(const std::string& path, std::string& error) {
  std::string bytes;
  if (!platform::readFile(path, bytes, 256u << 20)) {
    error = "cannot read " + path;
    return nullptr;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  char message[JMSG_LENGTH_MAX] = {};
  int width = 0, height = 0;
  // The first pass reads only the header, so it needs no pixel buffer and gets the dimensions for
  // the surface.
  if (!decompressJpeg(data, bytes.size(), nullptr, 0, &width, &height, true, message)) {
    error = path + ": " + message;
    return nullptr;
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  // Sizes cairo cannot allocate leave the surface in an error status instead of null.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = path + ": image too large";
    return nullptr;
  }
  if (!decompressJpeg(data, bytes.size(), cairo_image_surface_get_data(surface.get()),
                      cairo_image_surface_get_stride(surface.get()), &width, &height, false,
                      message)) {
    error = path + ": " + message;
    return nullptr;
  }
  // The pixels were written straight into memory, so cairo is told to drop anything it may have
  // cached from them.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

Surface readPng(const std::string& path, std::string& error) {
  // On failure cairo hands back a surface in an error status rather than null, so the status gives
  // the reason.
  Surface surface(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = path + ": " + cairo_status_to_string(cairo_surface_status(surface.get()));
    return nullptr;
  }
  return surface;
}

} // namespace panel_art
