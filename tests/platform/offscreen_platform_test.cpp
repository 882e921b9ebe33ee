// The offscreen window system: image decoding, text through FreeType, the
// canvas, and the scripted, asynchronous answers.
#include "platform/cairo/offscreen_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cairo/cairo_renderer.h"
#include "support/temp_folder.h"

// After <cstdio>: jpeglib.h needs FILE.
#include <jpeglib.h>

namespace {

using namespace qm::gfx;
using platform::OffscreenPlatform;

// The two places the unhinted Roboto package installs the regular face; the result is empty when
// neither exists, which the text test reports.
std::string robotoPath() {
  for (const char* path : {"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                           "/usr/share/fonts/truetype/roboto/unhinted/Roboto-Regular.ttf"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// w x h pixels of one colour as a baseline JPEG file.
void writeJpeg(const std::string& path, int w, int h, unsigned char r, unsigned char g,
               unsigned char b) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // jpeg_std_error installs libjpeg's default handler, which ends the process on a fatal error
  // instead of returning.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // JPEG is lossy, so callers check ranges around the colour rather than exact values.
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) {
    row[static_cast<size_t>(x) * 3] = r;
    row[static_cast<size_t>(x) * 3 + 1] = g;
    row[static_cast<size_t>(x) * 3 + 2] = b;
  }
  // The same one-colour row is written for every scanline; each write advances next_scanline by
  // one.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// 2 x 1 pixels: opaque red, then half-transparent white.
void writePng(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  // Direct writes sit between flush and mark_dirty so that Cairo neither holds pending drawing nor
  // misses the change.
  cairo_surface_flush(s);
  auto* p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  p[0] = 0xFFFF0000u;
  // ARGB32 pixels are native-endian words with premultiplied colour: 0x80808080 is alpha 0x80 with
  // each channel also 0x80, which is half-transparent white.
  p[1] = 0x80808080u;
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// An opaque 3 x 2 picture, which Cairo reads back as RGB24.
void writeOpaquePng(const std::string& path) {
  // RGB24 has no alpha channel, so the PNG is written without one.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  uint32_t p = 0;
  // Reads the raw 32-bit word at (x, y), stepping rows by the stride, which can exceed the width
  // times four.
  std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4,
              4);
  return p;
}

TEST(ImageDecoding, PngAndJpegDecodeIntoPremultipliedArgb) {
  test_support::TempFolder folder;
  writePng(folder / "a.png");
  // The PNG round trip must keep the premultiplied words exactly; the scale given to the loader is
  // reported back, while the width stays the pixel count.
  auto png = platform::loadImageFile(folder / "a.png", 2, 1.f);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->GetWidth(), 2);
  EXPECT_EQ(png->GetScale(), 2);
  EXPECT_EQ(pixel(png->Surface(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(png->Surface(), 1, 0), 0x80808080u);

  writeOpaquePng(folder / "c.png");
  auto opaque = platform::loadImageFile(folder / "c.png", 1, 1.f);
  ASSERT_NE(opaque, nullptr);
  // A file Cairo reads as RGB24 is still handed out as ARGB32, with full alpha at the checked
  // pixel.
  EXPECT_EQ(cairo_image_surface_get_format(opaque->Surface()), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(pixel(opaque->Surface(), 2, 1), 0xFF00FF00u);

  writeJpeg(folder / "b.jpg", 16, 8, 0, 0, 250);
  auto jpg = platform::loadImageFile(folder / "b.jpg", 1, 1.f);
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->GetWidth(), 16);
  EXPECT_EQ(jpg->GetHeight(), 8);
  // At the centre pixel: fully opaque, blue near 250 and red near zero after compression.
  const uint32_t p = pixel(jpg->Surface(), 8, 4);
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_GT(p & 0xFF, 230u);
  EXPECT_LT((p >> 16) & 0xFF, 20u);
}

TEST(ImageDecoding, DamagedOrHugeImagesAreRefused) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  // A PNG header announcing 20000 x 10 pixels, without any pixel data.
  const unsigned char huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0x4E, 0x20, 0, 0,
                                0,    10,  8,   6,   0,    0,    0,    0,    0,    0, 0};
  const std::string garbage = "definitely not an image";
  // A JPEG start without the rest.
  const unsigned char truncated[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
  // Each input is refused with nullptr rather than a partial image: a truncated JPEG, an oversized
  // PNG header, plain text, a bare PNG signature, a null buffer and a missing file.
  EXPECT_EQ(platform::decodeImage(truncated, sizeof truncated), nullptr);
  EXPECT_EQ(platform::decodeImage(huge, sizeof huge), nullptr);
  EXPECT_EQ(platform::decodeImage(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()),
            nullptr);
  EXPECT_EQ(
      platform::decodeImage(reinterpret_cast<const uint8_t*>(signature.data()), signature.size()),
      nullptr);
  EXPECT_EQ(platform::decodeImage(nullptr, 0), nullptr);
  EXPECT_EQ(platform::loadImageFile("/nonexistent/knob.png", 1, 1.f), nullptr);
}

TEST(ImageDecoding, AScaledCopyKeepsTheLogicalSize) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 90);
  platform::CairoBitmap source(s, 3, 1.f);
  // 30 x 90 pixels at scale 3 are 10 x 30 logical units; the copy at scale 2 has 20 x 60 pixels
  // for that same logical size.
  auto copy = platform::scaledCopy(source, 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 20);
  EXPECT_EQ(copy->GetHeight(), 60);
  EXPECT_EQ(copy->GetScale(), 2);
}

class Offscreen : public ::testing::Test {
protected:
  void SetUp() override {
    // The temp folder is the only resource root, and the backing factor 2 turns the 100 x 40
    // window into a 200 x 80 canvas.
    options.resources = {folder.path()};
    options.screenScale = 2.f;
    platform = std::make_unique<OffscreenPlatform>(options);
    ASSERT_TRUE(platform->OpenWindow(nullptr, 100, 40));
  }

  // Counts the painted pixels of the canvas in window points [x0, x1).
  int inkBetween(int x0, int x1) {
    int ink = 0;
    for (int y = 0; y < 80; ++y) {
      // Canvas pixels are points doubled: 80 rows cover the 40-point height, and points [x0, x1)
      // become pixels [2*x0, 2*x1).
      for (int x = x0 * 2; x < x1 * 2; ++x) ink += platform->PixelAt(x, y) != 0;
    }
    return ink;
  }

  test_support::TempFolder folder;
  OffscreenPlatform::Options options;
  std::unique_ptr<OffscreenPlatform> platform;
};

TEST_F(Offscreen, TheCanvasIsTheWindowAtTheBackingFactor) {
  ASSERT_NE(platform->Canvas(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(platform->Canvas()), 200);
  EXPECT_EQ(cairo_image_surface_get_height(platform->Canvas()), 80);
  platform->BeginFrame(2.f);
  // The clip of 10 points is 20 pixels, so the green fill covers (12, 12) but not (22, 22); the
  // blue rectangle from 60 to 70 points covers pixel 125, where half opacity gives alpha and blue
  // of 0x80, and x 500 lies outside the 200-pixel canvas and reads 0.
  platform->SetClipRegion(IRECT(0, 0, 10, 10));
  platform->FillRect(IColor(255, 0, 255, 0), IRECT(5, 5, 50, 50), nullptr);
  platform->ClearClipRegion();
  IBlend half(EBlend::Default, 0.5f);
  platform->FillRect(IColor(255, 0, 0, 255), IRECT(60, 0, 70, 10), &half);
  platform->EndFrame();
  EXPECT_EQ(platform->PixelAt(12, 12), 0xFF00FF00u);
  EXPECT_EQ(platform->PixelAt(22, 22), 0u) << "outside the clip";
  EXPECT_EQ(platform->PixelAt(125, 5), 0x80000080u) << "premultiplied";
  EXPECT_EQ(platform->PixelAt(500, 5), 0u);
  EXPECT_TRUE(platform->WritePNG(folder / "canvas.png"));
}

TEST_F(Offscreen, TextIsDrawnInTheLoadedFontWhereItsAlignmentSays) {
  const std::string font = robotoPath();
  ASSERT_FALSE(font.empty()) << "fonts-roboto-unhinted is not installed (./run setup)";
  std::filesystem::copy_file(font, folder / "Roboto-Regular.ttf");
  std::string located;
  ASSERT_TRUE(platform->LocateResource("Roboto-Regular.ttf", located));
  ASSERT_TRUE(platform->LoadFont("Roboto", located));
  EXPECT_FALSE(platform->LoadFont("Broken", folder / "missing.ttf"));
  // Lookup stays inside the resource folders: a name climbing out with .. is refused.
  EXPECT_FALSE(platform->LocateResource("../etc/passwd", located));

  IText near(16.f, COLOR_WHITE, "Roboto", EAlign::Near);
  IRECT box(0, 0, 100, 40);
  const float width = platform->MeasureText(near, "Hal", box);
  EXPECT_GT(width, 15.f);
  EXPECT_LT(width, 40.f);
  // Measuring with near alignment leaves the box's left edge at 0.
  EXPECT_EQ(box.L, 0.f);
  IText unknown = near;
  unknown.SetFont("NoSuchFont");
  IRECT other(0, 0, 100, 40);
  EXPECT_EQ(platform->MeasureText(unknown, "Hal", other), width) << "falls back to Roboto";

  platform->BeginFrame(2.f);
  IText far = near;
  far.mAlign = EAlign::Far;
  // Far alignment puts the text against the right edge; with a width under 40 it starts past 60
  // points, so no ink falls left of 55.
  platform->DrawText(far, "Hal", IRECT(0, 0, 100, 40), nullptr);
  platform->EndFrame();
  EXPECT_EQ(inkBetween(0, 55), 0);
  EXPECT_GT(inkBetween(55, 100), 30);
}

TEST_F(Offscreen, AnswersArriveOnlyWhenTheMainLoopTurns) {
  IPopupMenu menu("", 0, false, {"a", "b"});
  std::vector<std::vector<int>> menus;
  std::vector<std::string> texts;
  // Scripted answers are used in request order: the first menu takes {1}, the second finds none
  // and gets an empty path, and only the first text field gets the typed text.
  platform->script().menuChoices.push_back({1});
  platform->script().textEntries.push_back(std::string("typed"));
  platform->CreatePopupMenu(menu, IRECT(1, 2, 3, 4),
                            [&](const std::vector<int>& path) { menus.push_back(path); });
  platform->CreatePopupMenu(menu, IRECT(1, 2, 3, 4),
                            [&](const std::vector<int>& path) { menus.push_back(path); });
  platform->CreateTextEntry(nullptr, IText(), IRECT(), 7, "x",
                            [&](const char* t) { texts.emplace_back(t ? t : "(none)"); });
  platform->CreateTextEntry(nullptr, IText(), IRECT(), 7, "y",
                            [&](const char* t) { texts.emplace_back(t ? t : "(none)"); });
  // Callbacks stay queued until DeliverAnswers, and the field counts as open until its answer is
  // delivered.
  EXPECT_TRUE(platform->TextEntryOpen());
  EXPECT_TRUE(menus.empty());
  EXPECT_EQ(platform->PendingAnswers(), 3) << "the second field was never opened";
  platform->DeliverAnswers();
  EXPECT_EQ(menus, (std::vector<std::vector<int>>{{1}, {}}));
  EXPECT_EQ(texts, std::vector<std::string>{"typed"});
  EXPECT_FALSE(platform->TextEntryOpen());

  EMsgBoxResult result = EMsgBoxResult::OK;
  std::string path = "unchanged";
  platform->ShowMessageBox("text", "caption", EMsgBoxType::YesNo,
                           [&](EMsgBoxResult r) { result = r; });
  platform->PromptForFile(EFileAction::Save, "/tmp", "Halvora", "fxb",
                          [&](const std::string& p, const std::string&) { path = p; });
  // With nothing scripted, the message box answers Cancel and the file dialog reports an empty
  // path, while the file name from the request is still recorded.
  platform->DeliverAnswers();
  EXPECT_EQ(result, EMsgBoxResult::Cancel) << "no scripted answer";
  EXPECT_EQ(path, "") << "a cancelled dialog";
  EXPECT_EQ(platform->FileDialogs()[0].fileName, "Halvora");
}

TEST_F(Offscreen, ClosingDropsPendingAnswersAndStopsTheTimer) {
  int ticks = 0, answers = 0;
  // Tick reports false while no timer runs and true once one is started; that one tick is counted
  // here.
  EXPECT_FALSE(platform->Tick());
  platform->StartFrameTimer(60, [&] { ++ticks; });
  EXPECT_TRUE(platform->Tick());
  platform->ShowMessageBox("t", "c", EMsgBoxType::OK, [&](EMsgBoxResult) { ++answers; });
  // Closing throws away the queued message-box answer and stops the timer, so neither callback
  // runs afterwards, and the canvas is released.
  platform->CloseWindow();
  platform->DeliverAnswers();
  EXPECT_FALSE(platform->Tick());
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(platform->Canvas(), nullptr);
}

} // namespace
