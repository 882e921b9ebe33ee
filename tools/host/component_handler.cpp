/*
 * Records each callback a plug-in's controller makes to its host as a HandlerCall, and builds the
 * context menus it asks for. Every callback shown goes through record, which first passes the
 * optional CallLock, refusing one made while this thread is inside a locked host call. It then
 * tracks group-edit nesting under mutex_ and appends the call. The edit and restart hooks run only
 * after a successful record and outside mutex_. ContextMenu keeps its items and popups under its
 * own mutex, and choose acts as the user picking an item through the item's target.
 */
#include "host/component_handler.h"

#include "host/utf16.h"

namespace vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Kind = HandlerCall::Kind;

std::vector<HandlerCall> ComponentHandler::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void ComponentHandler::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  menus_.clear();
}

std::vector<ComponentHandler::ContextMenuRequest> ComponentHandler::contextMenus() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

// Or-ing the flags answers whether a flag was ever requested: restarts with 1 and then 4 give 5.
// restartCount answers how often.
int32 ComponentHandler::restartFlags() const {
  std::lock_guard lock(mutex_);
  int32 flags = 0;
  for (const HandlerCall& call : calls_) {
    if (call.kind == Kind::restartComponent) flags |= call.flags;
  }
  return flags;
}

// A call counts only if it carries every bit asked for. With flags 3, a call with 7 counts and one
// with 1 does not; flags 0 counts every restartComponent.
int ComponentHandler::restartCount(int32 flags) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const HandlerCall& call : calls_) {
    if (call.kind == Kind::restartComponent && (call.flags & flags) == flags) ++count;
  }
  return count;
}

tresult ComponentHandler::record(HandlerCall call, const char* name) {
  // The call lock is checked before mutex_ is taken, so a refused callback is never recorded and
  // leaves groupDepth_ unchanged. A callback from another thread may block here until the host's
  // call ends.
  if (callLock_ && !callLock_->enterCallback(name)) return kResultFalse;
  std::lock_guard lock(mutex_);
  if (call.kind == Kind::startGroupEdit) {
    ++groupDepth_;
  } else if (call.kind == Kind::finishGroupEdit) {
    // A finish without a start is the plug-in's mistake; say so, record nothing.
    if (groupDepth_ == 0) return kResultFalse;
    --groupDepth_;
  }
  // This is set after the depth changes, so startGroupEdit itself counts as in the group, and the
  // finishGroupEdit that closes the outermost group does not.
  call.inGroupEdit = groupDepth_ > 0;
  calls_.push_back(call);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  return record({.kind = Kind::beginEdit, .id = id}, "beginEdit");
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  const tresult r =
      record({.kind = Kind::performEdit, .id = id, .value = valueNormalized}, "performEdit");
  // The hook runs after record's lock_guard is released, so it may call calls() without
  // deadlocking. Refused calls never reach it.
  if (r == kResultOk && onPerformEdit_) onPerformEdit_(id, valueNormalized);
  return r;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  return record({.kind = Kind::endEdit, .id = id}, "endEdit");
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  const tresult r = record({.kind = Kind::restartComponent, .flags = flags}, "restartComponent");
  if (r == kResultOk && onRestart_) onRestart_(flags);
  return r;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
  return record({.kind = Kind::setDirty, .flags = state ? 1 : 0}, "setDirty");
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString) {
  return record({.kind = Kind::requestOpenEditor}, "requestOpenEditor");
}

tresult PLUGIN_API ComponentHandler::startGroupEdit() {
  return record({.kind = Kind::startGroupEdit}, "startGroupEdit");
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit() {
  return record({.kind = Kind::finishGroupEdit}, "finishGroupEdit");
}

IContextMenu* PLUGIN_API ComponentHandler::createContextMenu(IPlugView* plugView,
                                                             const ParamID* paramID) {
  // A refused callback gets no menu, and nothing is kept in menus_.
  if (record({.kind = Kind::createContextMenu, .id = paramID ? *paramID : 0},
             "createContextMenu") != kResultOk) {
    return nullptr;
  }
  ContextMenuRequest request;
  request.view = plugView;
  request.forParameter = paramID != nullptr;
  request.id = paramID ? *paramID : 0;
  // The menu is made outside mutex_; only the push into menus_ is locked.
  request.menu = makeHostObject<ContextMenu>();
  {
    std::lock_guard lock(mutex_);
    menus_.push_back(request);
  }
  // The caller's reference; ours stays in the request.
  request.menu->addRef();
  return request.menu.get();
}

// --- ContextMenu ----------------------------------------------------------------------

std::vector<ContextMenu::Entry> ContextMenu::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<ContextMenu::Popup> ContextMenu::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

// The entry is copied under the lock and its target is called after the lock is released.
// executeMenuItem can therefore call addItem or removeItem on this menu without deadlocking, and
// the copied IPtr keeps the target alive.
bool ContextMenu::choose(std::size_t index) {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    if (index >= entries_.size()) return false;
    entry = entries_[index];
  }
  if (!entry.target || (entry.flags & IContextMenuItem::kIsDisabled)) return false;
  return entry.target->executeMenuItem(entry.tag) == kResultOk;
}

int32 PLUGIN_API ContextMenu::getItemCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int32>(entries_.size());
}

tresult PLUGIN_API ContextMenu::getItem(int32 index, Item& item, IContextMenuTarget** target) {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return kInvalidArgument;
  const Entry& entry = entries_[static_cast<std::size_t>(index)];
  item = Item{};
  // Item's name is a fixed array of 128 UTF-16 units, and that is the limit copyUtf16 is given.
  copyUtf16(entry.name, item.name, 128);
  item.tag = entry.tag;
  item.flags = entry.flags;
  // The target is handed out with a reference of its own, which the caller must release. A null
  // target argument asks for the item only.
  if (target) {
    *target = entry.target.get();
    if (*target) (*target)->addRef();
  }
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::addItem(const Item& item, IContextMenuTarget* target) {
  std::lock_guard lock(mutex_);
  // The IPtr in Entry holds a reference to the target for as long as the item stays.
  entries_.push_back({toUtf8(item.name, 128), item.tag, item.flags, target});
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::removeItem(const Item& item, IContextMenuTarget* target) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Only the first entry matching both tag and target is removed; duplicates stay.
    if (it->tag == item.tag && it->target.get() == target) {
      entries_.erase(it);
      return kResultOk;
    }
  }
  return kResultFalse;
}

tresult PLUGIN_API ContextMenu::popup(UCoord x, UCoord y) {
  std::lock_guard lock(mutex_);
  // The popup is only recorded; nothing is shown.
  popups_.push_back({x, y});
  return kResultOk;
}

} // namespace vst3host
