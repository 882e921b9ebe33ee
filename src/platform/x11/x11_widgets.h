// The parts of the X11 window system (x11_platform.h) drawn in windows of
// their own: the backing-stored window, menus, text field, modal panel, and
// the file dialog and browser processes. Internal to it.
#pragma once

#include <cairo.h>
#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Ours before Xlib's, whose macros (Bool, None, Status...) would otherwise
// rewrite our names.
#include "framework/main_loop.h"
#include "graphics/IGraphicsPlatform.h"
#include "platform/cairo/cairo_renderer.h"

#include <X11/Xlib.h>

namespace qm::gfx {
class Graphics;
}

namespace platform::x11 {

// An X window with a Cairo image as its backing store: drawing goes into
// the image, present() copies a part of it to the window.
class BufferedWindow {
public:
  BufferedWindow() = default;
  ~BufferedWindow() { destroy(); }
  BufferedWindow(const BufferedWindow&) = delete;
  BufferedWindow& operator=(const BufferedWindow&) = delete;

  // A child of parent at (x, y), w x h pixels; override-redirect windows
  // (menus) are not managed by the window manager.
  bool create(Display* display, Window parent, int x, int y, int w, int h, bool overrideRedirect,
              long eventMask);
  void destroy();
  // Moves and resizes the window; the backing store follows (cleared).
  void setGeometry(int x, int y, int w, int h);
  void resize(int w, int h);
  void present(int x, int y, int w, int h);
  void presentAll() { present(0, 0, width_, height_); }

  Window window() const { return window_; }
  cairo_surface_t* image() const { return image_; }
  int width() const { return width_; }
  int height() const { return height_; }

private:
  bool makeImage(int w, int h);

  Display* display_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  GC gc_ = nullptr;
  Colormap colormap_ = 0;
  cairo_surface_t* image_ = nullptr;
  int width_ = 0, height_ = 0;
};

class InputMethod;

// What a widget needs of the window system.
// The text the editor offers as the CLIPBOARD selection, owned through the
// editor's window so it outlives the text field it was copied from.
class Clipboard {
public:
  void offer(Display* display, Window owner, std::string text);
  // True for the selection events of the owner (another program asking
  // for the text, or taking the clipboard over).
  bool handle(XEvent& event);

private:
  Display* display_ = nullptr;
  Window owner_ = 0;
  std::string text_;
};

struct Host {
  Display* display = nullptr;
  Window editor = 0; // our window
  CairoRenderer* renderer = nullptr;
  float screenScale = 1.f; // pixels per point
  qm::IMainLoop* mainLoop = nullptr;
  Clipboard* clipboard = nullptr;
  InputMethod* inputMethod = nullptr; // null where none opened
};

// The popup menu while it is up: one window per open level, the pointer and
// keyboard grabbed, keyboard navigation, submenus on hover or Right/Enter.
class MenuSession {
public:
  using Answer = std::function<void(const std::vector<int>& path)>;
  MenuSession(const Host& host, const qm::gfx::IPopupMenu& menu, int rootX, int rootY,
              int anchorTop, Answer answer);
  ~MenuSession();

  // True when the event belonged to the menu.
  bool handle(XEvent& event);
  void key(const qm::gfx::IKeyPress& key);
  // Set once the user chose or dismissed; the platform then ends it.
  bool finished() const { return finished_; }
  // The answer, handed over once.
  std::function<void()> takeAnswer();
  std::vector<Window> windows() const;

private:
  struct Level {
    const qm::gfx::IPopupMenu* menu = nullptr;
    std::unique_ptr<BufferedWindow> window;
    std::vector<std::pair<int, int>> rows; // top and bottom of each item, pixels
    int x = 0, y = 0;
    int highlighted = -1;
  };

  void openLevel(const qm::gfx::IPopupMenu& menu, int x, int y, int flipTop);
  void closeLevelsAfter(size_t level);
  void draw(Level& level);
  void highlight(size_t level, int item);
  bool hit(int rootX, int rootY, size_t& level, int& item) const;
  void openSubmenu(size_t level, int item, bool selectFirst);
  void move(int direction);
  void choose(size_t level, int item);
  void finish(std::vector<int> path);
  bool selectable(const qm::gfx::IPopupMenu& menu, int item) const;
  void grab();

  Host host_;
  std::vector<Level> levels_;
  Answer answer_;
  std::vector<int> chosen_;
  bool finished_ = false;
  bool pressedInside_ = false;
  float scale_ = 1.f;
  int screenW_ = 0, screenH_ = 0;
};

// The one-line editor over a rectangle: caret, selection, Home/End,
// Backspace/Delete, select all (Ctrl+A), copy and cut to CLIPBOARD (Ctrl+C,
// Ctrl+X), paste from CLIPBOARD (Ctrl+V) and PRIMARY (middle button); typing
// through the input method where one is open (dead keys, compose, other
// scripts).
// Return, Escape or focus loss end the edit with the text.
class TextField {
public:
  // ended(text, accepted): accepted is false only for Escape when
  // escapeCancels is set (the path entry); the field ends either way.
  using Ended = std::function<void(const std::string& text, bool accepted)>;
  struct Filter {
    bool enabled = false;
    bool integer = false;
    int maxLength = 0;
  };
  TextField(const Host& host, Window parent, int x, int y, int w, int h,
            const qm::gfx::IText& style, float fontScale, const std::string& text, Filter filter,
            bool escapeCancels, Ended ended);
  ~TextField();

  bool handle(XEvent& event);
  void key(const qm::gfx::IKeyPress& key);
  // Ends the edit as Return does (focus moved elsewhere).
  void commit();
  bool finished() const { return finished_; }
  std::function<void()> takeAnswer();
  Window window() const { return window_.window(); }
  const std::string& text() const { return text_; }

private:
  void insert(const std::string& s);
  void typed(XKeyEvent& event);
  void deleteSelection();
  bool hasSelection() const { return anchor_ != caret_; }
  void end(bool accepted);
  void draw();
  float widthOf(const std::string& s) const;
  size_t indexAt(float x) const;
  void requestPaste(Atom selection, Time time);
  void copySelection();

  Host host_;
  BufferedWindow window_;
  qm::gfx::IText style_;
  float fontScale_;
  std::string text_;
  size_t caret_ = 0, anchor_ = 0;
  float scroll_ = 0.f;
  Filter filter_;
  bool escapeCancels_;
  Ended ended_;
  std::function<void()> answer_;
  bool finished_ = false;
  bool focused_ = false;
};

// The modal panel over the whole editor: a message box (headline, caption,
// buttons) or, with an entry, the path entry that stands in for a file
// dialog.
class ModalPanel {
public:
  struct Button {
    std::string label;
    qm::gfx::EMsgBoxResult result;
  };
  // result is Cancel for Escape when the set has no No.
  using Ended = std::function<void(qm::gfx::EMsgBoxResult result, const std::string& entry)>;
  ModalPanel(const Host& host, int width, int height, cairo_surface_t* backdrop,
             std::string headline, std::string caption, std::vector<Button> buttons, bool withEntry,
             const std::string& entryText, Ended ended);
  ~ModalPanel();

  bool handle(XEvent& event);
  void key(const qm::gfx::IKeyPress& key);
  void resize(int width, int height, cairo_surface_t* backdrop);
  bool finished() const { return finished_; }
  std::function<void()> takeAnswer();
  Window window() const { return window_.window(); }

private:
  void layout();
  void draw();
  void end(qm::gfx::EMsgBoxResult result);
  void takeEntryAnswer();
  qm::gfx::EMsgBoxResult escapeResult() const;

  Host host_;
  BufferedWindow window_;
  cairo_surface_t* backdrop_ = nullptr; // a darkened copy of the editor
  std::string headline_, caption_;
  std::vector<Button> buttons_;
  std::vector<qm::gfx::IRECT> buttonRects_; // pixels
  qm::gfx::IRECT panel_, entryRect_;
  int focusedButton_ = 0;
  bool withEntry_;
  std::unique_ptr<TextField> entry_;
  std::string entryText_;
  Ended ended_;
  std::function<void()> answer_;
  bool finished_ = false;
};

// zenity or kdialog asking for a file, its output read through the main
// loop. The answer is the chosen path, empty when cancelled.
class FileDialogProcess {
public:
  using Ended = std::function<void(const std::string& path)>;
  // The program found first on PATH ("zenity", then "kdialog"), or empty.
  static std::string findProgram();
  // False when the program cannot be started.
  bool start(const std::string& program, qm::gfx::EFileAction action, const std::string& folder,
             const std::string& fileName, const std::string& ext, qm::IMainLoop* mainLoop,
             Ended ended);
  ~FileDialogProcess();
  bool finished() const { return finished_; }
  std::function<void()> takeAnswer();

private:
  void onReadable();
  void reap(bool wait);

  qm::IMainLoop* mainLoop_ = nullptr;
  pid_t pid_ = -1;
  int fd_ = -1;
  qm::IMainLoop::Handle handle_ = 0;
  std::string output_;
  std::string ext_;
  bool save_ = false;
  Ended ended_;
  std::function<void()> answer_;
  bool finished_ = false;
};

// Opens url in the user's browser through xdg-open, detached.
bool openUrlDetached(const std::string& url);

} // namespace platform::x11
