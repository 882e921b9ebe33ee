// What the plug-in base needs from its host. The VST 3 binding implements
// it over the host's component handler and frame; tests fake it. Every call
// comes from the main thread.
//
// The host keeps its own copy of each parameter (the binding's host-side
// parameter objects); SetHostParamValue writes that copy without telling the
// host, InformHostOfParamChange tells it.
//
// Calls that reach the host may be delivered later: never from inside a host
// call that may hold the host's locks, and never while the plug-in holds a
// lock of its own (HoldHostCalls .. ReleaseHostCalls). The host-side copies
// change at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qm {

// The host-side parameter that selects the program, numbered beside the
// plug-in's own parameters 0..N-1: the program store tells the host of a
// program change through it, and each binding offers it in its format's
// form (in VST 3 as the parameter with this id).
inline constexpr int kProgramParamIdx = 65537;

class IHostLink {
public:
  virtual ~IHostLink() = default;

  virtual void SetHostParamValue(int paramIdx, double normalized) = 0;
  virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
  virtual void InformHostOfParamChange(int paramIdx, double normalized) = 0;
  virtual void EndInformHostOfParamChange(int paramIdx) = 0;
  virtual void BeginGroupEdit() = 0;
  virtual void EndGroupEdit() = 0;
  // Asks the host to resize the editor view; false if it refuses.
  virtual bool ResizeEditor(int width, int height) = 0;
  virtual void LatencyChanged(int samples) = 0;
  // Every host-side copy was just rewritten (a program recall or a restored
  // state): the host should read the parameter values again.
  virtual void ParameterValuesChanged() = 0;

  // One entry the editor appends to the host's menu for a parameter.
  struct ContextMenuItem {
    std::string text;
    int tag = -1;
    bool disabled = false;
  };
  // Shows the host's context menu for a parameter at (x, y), in points from
  // the editor view's top-left corner, with items appended; choosing one of
  // them calls onChoice with its tag. False, and nothing shown, when the
  // host offers no such menu or no editor view is open.
  virtual bool PopupParameterContextMenu(int paramIdx, int x, int y,
                                         const std::vector<ContextMenuItem>& items,
                                         std::function<void(int tag)> onChoice) {
    (void)paramIdx, (void)x, (void)y, (void)items, (void)onChoice;
    return false;
  }
  // Nested; calls to the host made in between wait until the outermost
  // release.
  virtual void HoldHostCalls() = 0;
  virtual void ReleaseHostCalls() = 0;
};

// Holds calls to the host for as long as it lives; take it before a lock of
// the plug-in's own, so the lock is released before the calls go out.
class HostCallHold {
public:
  explicit HostCallHold(IHostLink* link) : link_(link) {
    if (link_) link_->HoldHostCalls();
  }
  ~HostCallHold() {
    if (link_) link_->ReleaseHostCalls();
  }
  HostCallHold(const HostCallHold&) = delete;
  HostCallHold& operator=(const HostCallHold&) = delete;

private:
  IHostLink* link_;
};

} // namespace qm
