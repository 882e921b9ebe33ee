/*
 * Implements a window system with no window: the renderer draws into a Cairo ARGB32 surface sized
 * window times screen scale, and every request to the user is answered from the caller's script.
 * Each request method records what was asked and queues a closure in pending_. DeliverAnswers runs
 * those closures first in, first out, and each closure takes the front of its script queue or
 * falls back to dismissing the request. The frame timer only stores its callback for Tick. Records
 * pile up until ClearRecords, while the script and queued answers do not.
 */
#include "platform/cairo/offscreen_platform.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"

namespace platform {

using qm::gfx::APIBitmap;
using qm::gfx::ECursor;
using qm::gfx::EFileAction;
using qm::gfx::EMsgBoxResult;
using qm::gfx::EMsgBoxType;
using qm::gfx::IPopupMenu;
using qm::gfx::IRECT;
using qm::gfx::IText;

// Default Options mean a screen scale of 1 and no resource folders.
OffscreenPlatform::OffscreenPlatform() : OffscreenPlatform(Options()) {}

OffscreenPlatform::OffscreenPlatform(Options options)
    : CairoPlatform(options.resources), options_(std::move(options)) {}

OffscreenPlatform::~OffscreenPlatform() {
  // Closing first ends any frame before the canvas it draws on is destroyed, and drops queued
  // answers unrun.
  CloseWindow();
}

std::function<std::unique_ptr<qm::gfx::IGraphicsPlatform>()>
OffscreenPlatform::Factory(Options options, std::function<void(OffscreenPlatform&)> created) {
  // The options are copied into the closure, so each call builds a fresh platform, and created
  // sees it before the caller takes ownership.
  return [options, created]() -> std::unique_ptr<qm::gfx::IGraphicsPlatform> {
    auto platform = std::make_unique<OffscreenPlatform>(options);
    if (created) created(*platform);
    return platform;
  };
}

// --- Window ----------------------------------------------------------------------

bool OffscreenPlatform::OpenWindow(void*, int windowWidth, int windowHeight) {
  // A second open keeps the existing canvas and its pixels, and the parent is ignored.
  if (open_) return true;
  makeCanvas(windowWidth, windowHeight, options_.screenScale);
  // The window only counts as open when makeCanvas produced a surface, so an out-of-range size
  // leaves it closed.
  open_ = canvas_ != nullptr;
  return open_;
}

void OffscreenPlatform::CloseWindow() {
  StopFrameTimer();
  renderer_.EndFrame();
  // Queued answers are discarded without their callbacks running, and the entry flag is reset so a
  // reopened window can show a text entry again.
  pending_.clear();
  textEntryOpen_ = false;
  if (canvas_) cairo_surface_destroy(canvas_);
  canvas_ = nullptr;
  open_ = false;
}

void OffscreenPlatform::StartFrameTimer(int fps, std::function<void()> tick) {
  // fps is only kept for FrameRate(), because nothing ticks until Tick() is called.
  fps_ = fps;
  tick_ = std::move(tick);
}

void OffscreenPlatform::StopFrameTimer() {
  tick_ = nullptr;
}

bool OffscreenPlatform::Tick() {
  if (!tick_) return false;
  // A copy: the tick may stop the timer.
  auto tick = tick_;
  tick();
  return true;
}

void OffscreenPlatform::PlatformResize(int windowWidth, int windowHeight) {
  // This is only recorded, and the canvas keeps its size until DrawResize.
  resizes_.emplace_back(windowWidth, windowHeight);
}

void OffscreenPlatform::makeCanvas(int windowWidth, int windowHeight, float screenScale) {
  // Rounds up to whole pixels: 101 logical units at scale 1.5 give 151.5, so the canvas is 152
  // pixels.
  const int w = static_cast<int>(std::ceil(static_cast<float>(windowWidth) * screenScale));
  const int h = static_cast<int>(std::ceil(static_cast<float>(windowHeight) * screenScale));
  // A size out of range keeps the previous canvas, which is null on a first open.
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return;
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(canvas);
    return;
  }
  // The old canvas is freed only after the new one succeeded, so a failure keeps it.
  if (canvas_) cairo_surface_destroy(canvas_);
  canvas_ = canvas;
}

void OffscreenPlatform::DrawResize(int windowWidth, int windowHeight, float screenScale) {
  if (!open_) return;
  // The scale is stored even when the canvas stays, so GetScreenScale reports it.
  options_.screenScale = screenScale;
  // Uses the same rounding as makeCanvas, and an unchanged pixel size keeps the canvas with its
  // contents.
  if (canvas_ &&
      cairo_image_surface_get_width(canvas_) ==
          static_cast<int>(std::ceil(static_cast<float>(windowWidth) * screenScale)) &&
      cairo_image_surface_get_height(canvas_) ==
          static_cast<int>(std::ceil(static_cast<float>(windowHeight) * screenScale))) {
    return;
  }
  renderer_.EndFrame();
  makeCanvas(windowWidth, windowHeight, screenScale);
}

// --- Drawing ----------------------------------------------------------------------

void OffscreenPlatform::BeginFrame(float pixelScale) {
  renderer_.BeginFrame(canvas_, pixelScale);
  ++frames_;
}

void OffscreenPlatform::EndFrame() {
  renderer_.EndFrame();
}

void OffscreenPlatform::SetClipRegion(const IRECT& r) {
  // Each clip is recorded in drawing order before the renderer applies it.
  clips_.push_back(r);
  renderer_.SetClipRegion(r);
}

uint32_t OffscreenPlatform::PixelAt(int x, int y) const {
  if (!canvas_ || x < 0 || y < 0 || x >= cairo_image_surface_get_width(canvas_) ||
      y >= cairo_image_surface_get_height(canvas_)) {
    return 0;
  }
  // Flushing makes Cairo's pending drawing reach memory before the raw read.
  cairo_surface_flush(canvas_);
  const unsigned char* data = cairo_image_surface_get_data(canvas_);
  const int stride = cairo_image_surface_get_stride(canvas_);
  uint32_t pixel = 0;
  // Each row starts stride bytes apart and each pixel is one native-endian 32-bit word, so the
  // copy yields 0xAARRGGBB with premultiplied alpha.
  std::memcpy(&pixel, data + static_cast<ptrdiff_t>(y) * stride + x * 4, sizeof pixel);
  return pixel;
}

bool OffscreenPlatform::WritePNG(const std::string& path) const {
  return canvas_ && cairo_surface_write_to_png(canvas_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// The script, queued answers, cursor state and frame timer are left untouched.
void OffscreenPlatform::ClearRecords() {
  clips_.clear();
  frames_ = 0;
  menus_.clear();
  textEntries_.clear();
  messageBoxes_.clear();
  fileDialogs_.clear();
  urls_.clear();
  resizes_.clear();
}

// --- Images, fonts, resources -------------------------------------------------------

// --- The user ---------------------------------------------------------------------

void OffscreenPlatform::DeliverAnswers() {
  // An answer may close the editor, and with it this platform.
  const std::weak_ptr<bool> alive = alive_;
  // Answers that raise new requests append to pending_, so those are delivered within this same
  // call.
  while (!pending_.empty()) {
    // The answer is popped before it runs, so a request it raises queues behind the remaining
    // answers.
    auto answer = std::move(pending_.front());
    pending_.pop_front();
    answer();
    // Destroying the platform frees alive_, so stop before touching any member.
    if (alive.expired()) return;
  }
}

void OffscreenPlatform::CreatePopupMenu(const IPopupMenu& menu, const IRECT& viewBounds,
                                        MenuAnswer answer) {
  // The menu is kept by pointer and only valid as long as the caller's menu.
  menus_.push_back({&menu, viewBounds});
  pending_.push_back([this, answer = std::move(answer)] {
    std::vector<int> path;
    if (!script_.menuChoices.empty()) {
      path = std::move(script_.menuChoices.front());
      script_.menuChoices.pop_front();
    }
    answer(path);
  });
}

void OffscreenPlatform::CreateTextEntry(const qm::IParam* param, const IText& style,
                                        const IRECT& viewBounds, int length, const char* str,
                                        TextAnswer answer) {
  // A second entry while one is open is neither recorded nor answered.
  if (textEntryOpen_) return;
  textEntryOpen_ = true;
  textEntries_.push_back({param, style, viewBounds, length, str ? str : ""});
  pending_.push_back([this, answer = std::move(answer)] {
    std::optional<std::string> text;
    if (!script_.textEntries.empty()) {
      text = std::move(script_.textEntries.front());
      script_.textEntries.pop_front();
    }
    // The flag is cleared before the answer runs, so the answer may open a new entry.
    textEntryOpen_ = false;
    // No scripted text gives null, which abandons the entry.
    answer(text ? text->c_str() : nullptr);
  });
}

void OffscreenPlatform::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                       MsgBoxAnswer answer) {
  messageBoxes_.push_back({text ? text : "", caption ? caption : "", type});
  pending_.push_back([this, answer = std::move(answer)] {
    EMsgBoxResult result = EMsgBoxResult::Cancel;
    if (!script_.messageBoxAnswers.empty()) {
      result = script_.messageBoxAnswers.front();
      script_.messageBoxAnswers.pop_front();
    }
    // A null callback is allowed, and the scripted answer is still consumed.
    if (answer) answer(result);
  });
}

void OffscreenPlatform::PromptForFile(EFileAction action, const char* folder, const char* fileName,
                                      const char* ext, FileAnswer answer) {
  fileDialogs_.push_back({action, folder ? folder : "", fileName ? fileName : "", ext ? ext : ""});
  pending_.push_back([this, answer = std::move(answer)] {
    std::string path;
    if (!script_.fileChoices.empty()) {
      path = std::move(script_.fileChoices.front());
      script_.fileChoices.pop_front();
    }
    // The folder is the text before the last slash: "/tmp/a/x.fxp" gives "/tmp/a", and an empty
    // path (cancel) gives "".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    if (answer) answer(path, folder);
  });
}

ECursor OffscreenPlatform::SetMouseCursor(ECursor cursor) {
  const ECursor previous = cursor_;
  cursor_ = cursor;
  return previous;
}

void OffscreenPlatform::HideMouseCursor(bool hide, bool lock) {
  cursorHidden_ = hide;
  // Lock holds only while hidden, so showing the cursor also unlocks it.
  cursorLocked_ = hide && lock;
}

bool OffscreenPlatform::OpenURL(const char* url) {
  // A null URL is refused and not recorded.
  if (!url) return false;
  urls_.emplace_back(url);
  return true;
}

} // namespace platform
