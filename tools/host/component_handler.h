// The host end of a controller's edits: records every gesture, edit and
// restart request so tests and tools can see what the plug-in told its host.
// It also makes the host's context menus a plug-in asks for
// (IComponentHandler3): each one keeps the items the plug-in added and where
// it was popped up, and can act as the user choosing an item.
// Calls may come from any thread; they are recorded under a lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/call_lock.h"
#include "host/host_object.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace vst3host {

struct HandlerCall {
  enum class Kind {
    beginEdit,
    performEdit,
    endEdit,
    restartComponent,
    setDirty,
    requestOpenEditor,
    startGroupEdit,
    finishGroupEdit,
    createContextMenu, // id: the parameter, when the menu is for one
  };
  Kind kind;
  Steinberg::Vst::ParamID id = 0;
  Steinberg::Vst::ParamValue value = 0.0; // performEdit
  Steinberg::int32 flags = 0;             // restartComponent; setDirty (0 or 1)
  bool inGroupEdit = false;               // made between startGroupEdit and finishGroupEdit
};

// A host context menu as the plug-in fills and shows it.
class ContextMenu : public HostObject<ContextMenu, Steinberg::Vst::IContextMenu> {
public:
  struct Entry {
    std::string name;
    Steinberg::int32 tag = 0;
    Steinberg::int32 flags = 0;
    Steinberg::IPtr<Steinberg::Vst::IContextMenuTarget> target;
  };
  struct Popup {
    Steinberg::UCoord x = 0, y = 0;
  };

  std::vector<Entry> entries() const;
  // Every popup call, in order; a host shows the menu at each.
  std::vector<Popup> popups() const;
  // The user picks the index-th item: its target's executeMenuItem(tag).
  // False for an index out of range, a disabled item or one without target.
  bool choose(std::size_t index);

  Steinberg::int32 PLUGIN_API getItemCount() override;
  Steinberg::tresult PLUGIN_API getItem(Steinberg::int32 index, Item& item,
                                        Steinberg::Vst::IContextMenuTarget** target) override;
  Steinberg::tresult PLUGIN_API addItem(const Item& item,
                                        Steinberg::Vst::IContextMenuTarget* target) override;
  Steinberg::tresult PLUGIN_API removeItem(const Item& item,
                                           Steinberg::Vst::IContextMenuTarget* target) override;
  Steinberg::tresult PLUGIN_API popup(Steinberg::UCoord x, Steinberg::UCoord y) override;

private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<Popup> popups_;
};

class ComponentHandler
    : public HostObject<ComponentHandler, Steinberg::Vst::IComponentHandler,
                        Steinberg::Vst::IComponentHandler2, Steinberg::Vst::IComponentHandler3> {
public:
  // A context menu the plug-in asked for.
  struct ContextMenuRequest {
    Steinberg::IPlugView* view = nullptr; // compared only, never called
    bool forParameter = false;
    Steinberg::Vst::ParamID id = 0;
    Steinberg::IPtr<ContextMenu> menu;
  };

  std::vector<HandlerCall> calls() const;
  void clear();
  // The flags of every restartComponent since the last clear, or-ed together.
  Steinberg::int32 restartFlags() const;
  // How many restartComponent calls carried every one of these flags.
  int restartCount(Steinberg::int32 flags) const;
  // Called after an edit or a restart has been recorded, as a host that
  // keeps its own copies of the values updates them; outside the record's
  // lock, on the plug-in's thread.
  void onPerformEdit(std::function<void(Steinberg::Vst::ParamID, double)> callback) {
    onPerformEdit_ = std::move(callback);
  }
  void onRestart(std::function<void(Steinberg::int32 flags)> callback) {
    onRestart_ = std::move(callback);
  }
  // Every callback first takes this lock, as the host it stands for does.
  void useCallLock(std::shared_ptr<CallLock> lock) { callLock_ = std::move(lock); }
  // Every context menu made since the last clear, in order.
  std::vector<ContextMenuRequest> contextMenus() const;

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

  Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
  Steinberg::tresult PLUGIN_API startGroupEdit() override;
  Steinberg::tresult PLUGIN_API finishGroupEdit() override;

  Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu(
      Steinberg::IPlugView* plugView, const Steinberg::Vst::ParamID* paramID) override;

private:
  Steinberg::tresult record(HandlerCall call, const char* name);

  mutable std::mutex mutex_;
  std::vector<HandlerCall> calls_;
  std::vector<ContextMenuRequest> menus_;
  int groupDepth_ = 0;
  std::shared_ptr<CallLock> callLock_;
  std::function<void(Steinberg::Vst::ParamID, double)> onPerformEdit_;
  std::function<void(Steinberg::int32)> onRestart_;
};

} // namespace vst3host
