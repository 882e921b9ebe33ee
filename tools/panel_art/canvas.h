// Drawing helpers of the panel art: Cairo surfaces in logical panel units,
// the Roboto faces loaded straight from their files through FreeType, text
// with letter spacing, and PNG / JPEG output that replaces files atomically.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace panel_art {

struct Color {
  double r, g, b, a = 1.0;
};

// 0xRRGGBB with an alpha.
constexpr Color rgb(unsigned hex, double a = 1.0) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, a};
}

void setColor(cairo_t* cr, Color c);

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  double centerX() const { return (left + right) / 2; }
  double centerY() const { return (top + bottom) / 2; }
};

enum class Face { Light, Regular, Medium, Bold, CondensedRegular, CondensedBold };

// The Roboto files of Debian's fonts-roboto-unhinted. Lives as long as any
// drawing that uses its faces.
class Fonts {
public:
  // folder holds Roboto*.ttf and RobotoCondensed*.ttf (searched one level down
  // too). On failure ok() is false and error() says which file.
  explicit Fonts(const std::string& folder);
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  cairo_font_face_t* face(Face f) const;
  // The path of Roboto-Regular.ttf, the file the editor itself draws with.
  const std::string& regularPath() const { return regularPath_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
  std::string regularPath_;
};

enum class Align { Left, Center, Right };

struct TextStyle {
  Face face = Face::CondensedBold;
  double size = 17;
  double tracking = 0; // extra advance after each character, in units
  Color color = rgb(0xffffff);
};

// Width of the text as drawn and its cap height, in the current user space.
double textWidth(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text);
double capHeight(const TextStyle& style);

// Draws text on a baseline; x is the left edge, centre or right edge. Returns
// the box from cap height to baseline over the drawn width (the part a reader
// sees; descenders hang below it).
Box drawText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
             double x, double baseline, Align align);

// The box drawText would return, without drawing.
Box textBox(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
            double x, double baseline, Align align);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// A transparent ARGB surface of width x height logical units at the scale,
// and a context on it that draws in logical units.
Surface makeSurface(int width, int height, int scale, bool opaque = false);
Context makeContext(cairo_surface_t* surface, int scale);

// Write the surface to path through a temporary beside it; false and a
// message in error on failure, with the target untouched.
bool writePng(cairo_surface_t* surface, const std::string& path, std::string& error);
bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality, std::string& error);

// Reads a JPEG into an opaque image surface; null with a message on failure.
Surface readJpeg(const std::string& path, std::string& error);
// Reads a PNG into an image surface; null with a message on failure.
Surface readPng(const std::string& path, std::string& error);

// Rounded rectangle path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

} // namespace panel_art
