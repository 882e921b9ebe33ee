// What a Linux host does for a plug-in's editor: a window of its own on the
// X display for the view to embed into, an IPlugFrame that resizes that
// window when the view asks, and the run loop (ours, driven by poll()) the
// frame offers the view.
//
//   auto loop = makeHostObject<RunLoop>();
//   auto window = EditorWindow::open(instance->controller(), loop);
//   loop->run(200);              // events, the editor's frames, timers
//   window->resize(1200, 846);   // the user drags the host's window
//   window->close();             // removed, the view released
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/host_object.h"
#include "host/run_loop.h"
#include "host/status.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

// Xlib's types without its macros.
struct _XDisplay;

namespace vst3host {

class PlugFrame : public HostObject<PlugFrame, Steinberg::IPlugFrame> {
public:
  PlugFrame(_XDisplay* display, unsigned long window, Steinberg::IPtr<RunLoop> loop,
            bool offerRunLoop)
      : display_(display), window_(window), loop_(std::move(loop)), offerRunLoop_(offerRunLoop) {}
  ~PlugFrame();

  // Resizes the host's window, then tells the view (onSize), as hosts do.
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                           Steinberg::ViewRect* newSize) override;
  // Answers IRunLoop as well, when offered.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;

  // Every size the view asked for.
  const std::vector<Steinberg::ViewRect>& requests() const { return requests_; }

  // Answers resize requests late, as hosts that resize asynchronously do:
  // resizeView only takes a request, and the next tick of the run loop
  // (`milliseconds` later) resizes the window and tells the view. A request
  // that comes while one is waiting is dropped, as such a host is busy.
  // 0 answers at once, inside resizeView.
  void answerLate(int milliseconds);
  // Never makes the window smaller than this, as hosts that keep the size a
  // view opened at as its minimum do: a smaller request is answered with
  // the minimum.
  void keepAtLeast(int width, int height) {
    minWidth_ = width;
    minHeight_ = height;
  }
  // Requests still waiting for their late answer.
  std::size_t unanswered() const { return late_.size(); }
  // Requests dropped because another one was waiting.
  int dropped() const { return dropped_; }

private:
  class Ticker;
  struct Request {
    Steinberg::IPlugView* view; // the window's own view, which outlives its frame's requests
    Steinberg::ViewRect size;
  };
  Steinberg::tresult answer(Steinberg::IPlugView* view, Steinberg::ViewRect& size);
  void answerOldest();

  _XDisplay* display_;
  unsigned long window_;
  Steinberg::IPtr<RunLoop> loop_;
  bool offerRunLoop_;
  std::vector<Steinberg::ViewRect> requests_;
  std::deque<Request> late_;
  int dropped_ = 0;
  int minWidth_ = 0;
  int minHeight_ = 0;
  Steinberg::IPtr<Steinberg::Linux::ITimerHandler> ticker_;
  Ticker* tickerOf_ = nullptr; // ticker_, to cut it loose from this frame
};

class EditorWindow {
public:
  struct Options {
    bool offerRunLoop = true; // the frame answers IRunLoop
    bool setFrame = true;     // the view gets a frame at all
    // Embed as an XEmbed embedder that requires the protocol, as Steinberg's
    // EditorHost does: the plug-in's window must carry _XEMBED_INFO or the
    // opening fails; the window then hears it is embedded and active.
    bool xembed = false;
  };

  // Creates the controller's "editor" view, a host window of the view's
  // size, and attaches the view to it.
  static Result<std::unique_ptr<EditorWindow>> open(Steinberg::Vst::IEditController* controller,
                                                    Steinberg::IPtr<RunLoop> loop, Options options);
  static Result<std::unique_ptr<EditorWindow>> open(Steinberg::Vst::IEditController* controller,
                                                    Steinberg::IPtr<RunLoop> loop) {
    return open(controller, std::move(loop), Options());
  }
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  Steinberg::IPlugView* view() const { return view_.get(); }
  PlugFrame* frame() const { return frame_.get(); }
  RunLoop& runLoop() const { return *loop_; }
  _XDisplay* display() const { return display_; }
  // The host's window the view is embedded in.
  unsigned long hostWindow() const { return window_; }
  // The windows the plug-in put into the host's window.
  std::vector<unsigned long> children() const;
  // The host window's size now.
  Steinberg::ViewRect hostWindowSize() const;

  // The user resizes the host's window: the view constrains the size, the
  // window takes it and the view hears of it. The size used.
  Result<Steinberg::ViewRect> resize(int width, int height);
  // The XEmbed messages the host sends and hears.
  enum XEmbedMessage : long {
    kEmbeddedNotify = 0,
    kWindowActivate = 1,
    kWindowDeactivate = 2,
    kRequestFocus = 3,
    kFocusIn = 4,
    kFocusOut = 5,
  };
  // XEmbed (Options::xembed). The plug-in's window: its _XEMBED_INFO
  // (version, flags), false when it has none.
  bool xembedInfo(long& version, long& flags) const;
  // Sends an XEmbed message to the plug-in's window.
  void sendXEmbed(long message, long detail = 0);
  // Reads the host window's events and counts the plug-in's focus requests
  // since the window opened.
  int focusRequests();
  // A key the host passes on to the embedded window, as XEmbed embedders do
  // with the keys they receive while the plug-in has the focus.
  void forwardKey(unsigned long keysym, bool shift = false, bool control = false);

  // removed(); the view stays until destruction.
  Status close();
  bool isAttached() const { return attached_; }

private:
  EditorWindow() = default;

  Steinberg::IPtr<RunLoop> loop_;
  Steinberg::IPtr<Steinberg::IPlugView> view_;
  Steinberg::IPtr<PlugFrame> frame_;
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  bool attached_ = false;
  int focusRequests_ = 0;
};

} // namespace vst3host
