// The editor view a VST 3 host embeds: on Linux an X11 window inside the
// host's, living in the host's run loop. It knows the editor only as a
// qm::IEditorDelegate and the binding it belongs to.
//
//   createView("editor") -> PlugView, bound to the plug-in's editor delegate
//   setFrame(frame)      -> the host's frame: resizes, and its run loop
//   attached(parent)     -> the editor opens in parent; its descriptors and
//                           timers go to the run loop, and the binding's
//                           idle tick moves there too
//   removed()            -> the editor closes; every registration is undone
//
// The editor asks for a new size through the binding (EditorResize); the
// view hands it to the frame at the next main-thread tick, never from
// inside a call of the host. Hosts call in odd orders: removed without
// attached, attached twice, onSize first, setFrame(nullptr) while open. Each
// ends in a defined state: a refused call changes nothing.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/editor_delegate.h"
#include "framework/vst3/com_object.h"
#include "framework/vst3/host_main_loop.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace qm::vst3 {

class PlugView;

// What a view needs of the binding it belongs to; the binding implements it.
class ViewOwner {
public:
  // The view keeps its owner alive for as long as it lives.
  virtual void retainOwner() = 0;
  virtual void releaseOwner() = 0;
  // Brackets a host call during which the host may hold its locks: what
  // the plug-in asks of the host meanwhile waits.
  virtual void enterHostCall() = 0;
  virtual void leaveHostCall() = 0;
  // The run loop the host context offered, if any.
  virtual Steinberg::Linux::IRunLoop* hostRunLoop() const = 0;
  // The view's editor opened (the view) or closed (null).
  virtual void viewOpened(PlugView* view) = 0;
  // The run loop the main-thread tick should run on (null: the context's).
  virtual void useRunLoop(Steinberg::Linux::IRunLoop* runLoop) = 0;
  // The host resized the view's window.
  virtual void parentWindowResized(int width, int height) = 0;

protected:
  ~ViewOwner() = default;
};

class PlugView final
    : public ComObject<PlugView, Steinberg::IPlugView, Steinberg::IPlugViewContentScaleSupport> {
public:
  // Holds its owner (the binding) for as long as it lives.
  PlugView(ViewOwner& owner, IEditorDelegate& editor);

  // --- IPlugView ---
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  // Fails, with nothing left open, for another window type, a null parent,
  // a second attach, or when neither the frame nor the host context offers
  // a run loop.
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // --- IPlugViewContentScaleSupport ---
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // --- For the binding (main thread) ---
  // The editor changed its size: the frame (if any) is asked at the next
  // tick. True: the editor's own window may follow at once.
  bool requestResize();
  // The main-thread tick: a waiting resize request goes to the frame.
  void deliverResize();
  // The binding is going away: the editor closes as in removed.
  void detachFromBinding();
  bool isAttached() const { return attached_; }
  // Registrations the open editor holds in the run loop.
  int mainLoopRegistrations() const;

private:
  class HostCall;
  // Only the last release deletes a view.
  friend ComObject;

  ~PlugView();
  void close();

  ViewOwner* binding_;
  IEditorDelegate* editor_;
  Steinberg::IPlugFrame* frame_ = nullptr;
  std::unique_ptr<HostMainLoop> mainLoop_;
  bool attached_ = false;
  bool resizePending_ = false;
  bool delivering_ = false;
  // The size the host gave before the editor opened (onSize first).
  Steinberg::ViewRect hostSize_{};
  // The sizes asked of the frame that it has not answered yet, oldest first.
  // Hosts that resize asynchronously answer a quick series of requests late,
  // each with the size of its own request; those answers are out of date by
  // the time they come and must not pull the editor back.
  std::vector<std::pair<int, int>> unanswered_;
  bool hostSized_ = false;
};

} // namespace qm::vst3
