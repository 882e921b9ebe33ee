/*
 * Puts the graphics platform on X11 by owning one X11Window and forwarding calls to it. Each call
 * checks window_ first, so calls made before OpenWindow or after CloseWindow do nothing or return
 * defaults. Popup menus, text entries, message boxes and file prompts become objects held in the
 * window's menu_, field_, modal_ and dialog_ members, and the Open/Running queries report on those
 * members. Before a menu, message box or file prompt opens, any open text field is committed.
 */
#include "platform/x11/x11_platform.h"

#include <strings.h>

#include <cmath>
#include <filesystem>

#include "graphics/Graphics.h"
#include "platform/x11/x11_window.h"

namespace platform {

using qm::gfx::ECursor;
using qm::gfx::EFileAction;
using qm::gfx::EMsgBoxResult;
using qm::gfx::EMsgBoxType;
using qm::gfx::IKeyPress;
using qm::gfx::IPopupMenu;
using qm::gfx::IRECT;
using qm::gfx::IText;
using namespace platform::x11;

X11Platform::X11Platform(qm::gfx::Graphics& graphics, qm::IMainLoop* mainLoop, Options options)
    : CairoPlatform(options.resources), graphics_(graphics), mainLoop_(mainLoop),
      options_(std::move(options)) {}

X11Platform::~X11Platform() {
  CloseWindow();
}

// The factory holds its own copy of options, and each call builds a new platform from it.
std::function<std::unique_ptr<qm::gfx::IGraphicsPlatform>(qm::gfx::Graphics&, qm::IMainLoop*)>
X11Platform::Factory(Options options) {
  return [options](qm::gfx::Graphics& graphics,
                   qm::IMainLoop* mainLoop) -> std::unique_ptr<qm::gfx::IGraphicsPlatform> {
    return std::make_unique<X11Platform>(graphics, mainLoop, options);
  };
}

bool X11Platform::OpenWindow(void* parent, int windowWidth, int windowHeight) {
  // Calling this again on an open window returns true without reopening it at the new size.
  if (window_) return true;
  // Without the host's loop nothing would ever be drawn or answered.
  if (!parent || !mainLoop_) return false;
  auto window = std::make_unique<X11Window>(graphics_, *mainLoop_, renderer_);
  // The parent arrives as an X window id carried in a pointer and is converted back through
  // uintptr_t. On failure window_ stays empty.
  if (!window->open(options_.display, options_.inputMethod,
                    static_cast<Window>(reinterpret_cast<uintptr_t>(parent)), windowWidth,
                    windowHeight)) {
    return false;
  }
  window_ = std::move(window);
  return true;
}

void X11Platform::CloseWindow() {
  // The shared renderer's frame is ended before the window it was handed to is destroyed.
  renderer_.EndFrame();
  window_.reset();
}

bool X11Platform::WindowIsOpen() const {
  return window_ && window_->isOpen();
}

unsigned long X11Platform::WindowID() const {
  return window_ ? window_->window() : 0;
}

// The window id is passed back as a pointer; it is null when there is no window.
void* X11Platform::NativeWindow() const {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(WindowID()));
}

void X11Platform::ProcessEvents() {
  if (window_) window_->processEvents();
}

bool X11Platform::MenuOpen() const {
  return window_ && window_->menu_;
}
bool X11Platform::TextEntryOpen() const {
  return window_ && window_->field_;
}
bool X11Platform::ModalOpen() const {
  return window_ && window_->modal_;
}
bool X11Platform::FileDialogRunning() const {
  return window_ && window_->dialog_;
}

std::vector<unsigned long> X11Platform::MenuWindows() const {
  std::vector<unsigned long> ids;
  if (window_ && window_->menu_) {
    for (Window w : window_->menu_->windows()) ids.push_back(w);
  }
  return ids;
}

float X11Platform::GetScreenScale() const {
  return window_ ? window_->screenScale() : 1.f;
}

void X11Platform::StartFrameTimer(int fps, std::function<void()> tick) {
  if (window_) window_->startTimer(fps, std::move(tick));
}

void X11Platform::StopFrameTimer() {
  if (window_) window_->stopTimer();
}

void X11Platform::PlatformResize(int windowWidth, int windowHeight) {
  if (window_) window_->resize(windowWidth, windowHeight);
}

void X11Platform::DrawResize(int windowWidth, int windowHeight, float screenScale) {
  if (window_) window_->drawResize(windowWidth, windowHeight, screenScale);
}

void X11Platform::BeginFrame(float pixelScale) {
  if (window_) window_->beginFrame(pixelScale);
}

void X11Platform::EndFrame() {
  if (window_) window_->endFrame();
}

void X11Platform::SetClipRegion(const IRECT& r) {
  if (window_) window_->clip(r);
  // The clip goes both to the window and to the renderer.
  renderer_.SetClipRegion(r);
}

void X11Platform::CreatePopupMenu(const IPopupMenu& menu, const IRECT& viewBounds,
                                  MenuAnswer answer) {
  if (!window_ || !answer) return;
  X11Window& w = *window_;
  // A menu still up is dismissed first.
  if (w.menu_) {
    w.menu_.reset();
  }
  if (w.field_) w.field_->commit();
  w.deliverFinished();
  // window_ is checked again after deliverFinished, so w is never used once the window is gone.
  if (!window_) return;
  const float s = w.host().screenScale;
  int rootX = 0, rootY = 0, rootTop = 0;
  Window child = 0;
  // The menu is anchored 4 points below the view's bottom-left corner, converted to pixels and
  // then to root coordinates. At scale 2 with B 100, the y is ceil(208) = 208. The second
  // translation gives the view's top edge, which a menu that does not fit below flips above.
  XTranslateCoordinates(w.display(), w.window(), DefaultRootWindow(w.display()),
                        static_cast<int>(std::floor(viewBounds.L * s)),
                        static_cast<int>(std::ceil((viewBounds.B + 4.f) * s)), &rootX, &rootY,
                        &child);
  int ignored = 0;
  XTranslateCoordinates(w.display(), w.window(), DefaultRootWindow(w.display()), 0,
                        static_cast<int>(std::floor(viewBounds.T * s)), &ignored, &rootTop, &child);
  w.menu_ = std::make_unique<MenuSession>(w.host(), menu, rootX, rootY, rootTop, std::move(answer));
  XFlush(w.display());
}

void X11Platform::CreateTextEntry(const qm::IParam* param, const IText& style,
                                  const IRECT& viewBounds, int length, const char* str,
                                  TextAnswer answer) {
  // Only one text field exists at a time. A second request while one is open is dropped without
  // calling its answer.
  if (!window_ || window_->field_ || !answer) return;
  X11Window& w = *window_;
  const float s = w.host().screenScale;
  const int x = static_cast<int>(std::floor(viewBounds.L * s));
  const int y = static_cast<int>(std::floor(viewBounds.T * s));
  const int r = static_cast<int>(std::ceil(viewBounds.R * s));
  const int b = static_cast<int>(std::ceil(viewBounds.B * s));
  TextField::Filter filter;
  // The input is filtered only for a parameter: integers unless the parameter is a double, with
  // length as the maximum length.
  if (param) {
    filter.enabled = true;
    filter.integer = param->Type() != qm::IParam::kTypeDouble;
    filter.maxLength = length;
  }
  // The field's bool argument is ignored, and the text reaches the answer as a C string.
  w.field_ = std::make_unique<TextField>(
      w.host(), w.window(), x, y, r - x, b - y, style, graphics_.GetDrawScale(), str ? str : "",
      filter, false,
      [answer = std::move(answer)](const std::string& text, bool) { answer(text.c_str()); });
}

void X11Platform::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                 MsgBoxAnswer answer) {
  // While another modal is up, the request is answered Cancel at once.
  if (!window_ || window_->modal_) {
    if (answer) answer(EMsgBoxResult::Cancel);
    return;
  }
  X11Window& w = *window_;
  if (w.field_) w.field_->commit();
  std::vector<ModalPanel::Button> buttons;
  // The buttons are listed in this order, with the affirmative one first.
  switch (type) {
  case EMsgBoxType::OK:
    buttons = {{"OK", EMsgBoxResult::OK}};
    break;
  case EMsgBoxType::OKCancel:
    buttons = {{"OK", EMsgBoxResult::OK}, {"Cancel", EMsgBoxResult::Cancel}};
    break;
  case EMsgBoxType::YesNo:
    buttons = {{"Yes", EMsgBoxResult::Yes}, {"No", EMsgBoxResult::No}};
    break;
  case EMsgBoxType::YesNoCancel:
    buttons = {
        {"Yes", EMsgBoxResult::Yes}, {"No", EMsgBoxResult::No}, {"Cancel", EMsgBoxResult::Cancel}};
    break;
  }
  w.modal_ = std::make_unique<ModalPanel>(
      w.host(), w.editorWidth(), w.editorHeight(), w.backdrop(), text ? text : "",
      caption ? caption : "", std::move(buttons), false, "",
      [answer = std::move(answer)](EMsgBoxResult result, const std::string&) {
        if (answer) answer(result);
      });
  w.deliverFinished();
}

namespace {
// "/a/b.txt" gives "/a", "/x" gives "/", and a name with no slash gives "".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

void X11Platform::PromptForFile(EFileAction action, const char* folder, const char* fileName,
                                const char* ext, FileAnswer answer) {
  if (!answer) return;
  // With no window, or with a modal or dialog already open, the answer gets empty strings at once.
  if (!window_ || window_->modal_ || window_->dialog_) {
    answer("", "");
    return;
  }
  X11Window& w = *window_;
  if (w.field_) w.field_->commit();
  const std::string dir = folder ? folder : "";
  const std::string name = fileName ? fileName : "";
  const std::string extension = ext ? ext : "";
  // deliver passes the path and its folder, both empty when nothing was chosen.
  auto deliver = [answer](const std::string& path) {
    answer(path, path.empty() ? std::string() : folderOf(path));
  };
  // An external dialog program is used when one is found and starts. Otherwise the code falls back
  // to a panel in the editor.
  const std::string program = FileDialogProcess::findProgram();
  if (!program.empty()) {
    auto dialog = std::make_unique<FileDialogProcess>();
    if (dialog->start(program, action, dir, name, extension, mainLoop_, deliver)) {
      w.dialog_ = std::move(dialog);
      return;
    }
  }
  // Neither program: the path typed into the editor itself.
  std::string proposed = dir;
  if (!proposed.empty() && proposed.back() != '/') proposed += '/';
  proposed += name;
  const std::string headline = action == EFileAction::Save ? "Save file" : "Open file";
  std::string caption = "Type the full path of the file";
  if (!extension.empty()) caption += " (." + extension + ")";
  caption += ", then press Return.";
  w.modal_ = std::make_unique<ModalPanel>(
      w.host(), w.editorWidth(), w.editorHeight(), w.backdrop(), headline, caption,
      std::vector<ModalPanel::Button>{{"OK", EMsgBoxResult::OK}, {"Cancel", EMsgBoxResult::Cancel}},
      true, proposed, [deliver, extension, action](EMsgBoxResult result, const std::string& entry) {
        std::string path = result == EMsgBoxResult::OK ? entry : std::string();
        // On Save the extension is appended unless the path already ends with it, ignoring case.
        // With extension "wav", "mix.WAV" stays as it is and "mix" becomes "mix.wav".
        if (!path.empty() && action == EFileAction::Save && !extension.empty()) {
          const std::string suffix = "." + extension;
          if (path.size() < suffix.size() ||
              strcasecmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) != 0) {
            path += suffix;
          }
        }
        // A folder, or nothing after the last slash, is no file.
        std::error_code ignored;
        // With an error_code, a path that does not exist simply does not count as a folder instead
        // of throwing.
        if (!path.empty() && (path.back() == '/' || std::filesystem::is_directory(path, ignored))) {
          path.clear();
        }
        deliver(path);
      });
}

ECursor X11Platform::SetMouseCursor(ECursor cursor) {
  // Without a window the cursor is reported as Arrow.
  return window_ ? window_->setCursor(cursor) : ECursor::Arrow;
}

void X11Platform::HideMouseCursor(bool hide, bool lock) {
  if (window_) window_->hideCursor(hide, lock);
}

bool X11Platform::OpenURL(const char* url) {
  // A null url returns false.
  return url && openUrlDetached(url);
}

bool X11Platform::OnHostKey(const IKeyPress& key, bool isDown) {
  // Without a window the key is reported as not handled.
  return window_ && window_->hostKey(key, isDown);
}

} // namespace platform
