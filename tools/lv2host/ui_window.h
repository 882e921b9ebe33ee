// The host's side of an LV2 plug-in's X11 UI: a window of ours on the X
// display for the UI to embed into (ui:parent), the UI's binary loaded as
// lilv describes it, and what a host offers it - idle calls, ui:resize,
// ui:touch, ui:scaleFactor and, when asked, instance access. Port writes
// and touches are recorded; a write sets the instance's control port, as
// hosts do.
//
//   auto ui = UiWindow::open(*instance, {}, error);
//   ui->idle();                        // one turn of the UI
//   ui->portEvent(port, value);        // the host tells the UI a value
//   ui.reset();                        // cleanup, the window destroyed
#pragma once

#include <lv2/ui/ui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lv2host/lv2host.h"

struct _XDisplay;

namespace lv2host {

struct UiOptions {
  bool instanceAccess = true;
  float scaleFactor = 0.0f; // 0: not offered
};

class UiWindow {
public:
  struct PortWrite {
    uint32_t port;
    float value;
  };
  struct Touch {
    uint32_t port;
    bool grabbed;
  };

  // Null, with the reason in error, when the plug-in has no X11 UI, its
  // binary does not load or it does not instantiate.
  static std::unique_ptr<UiWindow> open(Instance& instance, const UiOptions& options,
                                        std::string& error);
  ~UiWindow();
  UiWindow(const UiWindow&) = delete;
  UiWindow& operator=(const UiWindow&) = delete;

  _XDisplay* display() const { return display_; }
  unsigned long hostWindow() const { return window_; }
  // The window the UI handed back as its widget.
  unsigned long widget() const { return widget_; }

  // One idle call of the UI's idle interface.
  void idle();
  // Idle calls for about this long.
  void idleFor(int milliseconds);
  // Idle calls until done() holds (true) or the time limit passed (false).
  bool idleUntil(const std::function<bool()>& done, int limitMilliseconds);
  // The host tells the UI a control port's value.
  void portEvent(uint32_t port, float value);
  // The user resized the host's window: the UI's resize interface, as
  // hosts call it; false when the UI refused or has none.
  bool hostResize(int width, int height);

  const std::vector<PortWrite>& writes() const { return writes_; }
  const std::vector<Touch>& touches() const { return touches_; }
  const std::vector<std::pair<int, int>>& resizeRequests() const { return resizeRequests_; }
  void clearRecords() {
    writes_.clear();
    touches_.clear();
  }

private:
  explicit UiWindow(Instance& instance) : instance_(instance) {}
  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                    const void* buffer);
  static int requestResize(LV2UI_Feature_Handle handle, int width, int height);
  static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed);

  Instance& instance_;
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long widget_ = 0;
  void* library_ = nullptr;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
  const LV2UI_Resize* uiResize_ = nullptr;

  float scaleFactor_ = 0.0f;
  std::vector<LV2_Options_Option> options_;
  LV2UI_Resize resizeFeature_{};
  LV2UI_Touch touchFeature_{};
  LV2_Feature parentEntry_{}, idleEntry_{}, resizeEntry_{}, touchEntry_{}, mapEntry_{},
      optionsEntry_{}, instanceEntry_{};
  std::vector<const LV2_Feature*> features_;

  std::vector<PortWrite> writes_;
  std::vector<Touch> touches_;
  std::vector<std::pair<int, int>> resizeRequests_;
};

} // namespace lv2host
