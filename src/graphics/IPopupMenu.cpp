/*
 * Builds and queries the popup menu tree. Every add goes through insert, which turns an index,
 * kAppend or kSorted into a position, and the menu owns each item in items_. Lookups by index give
 * null or an empty text when the position is out of range. Choose maps a path back from the window
 * system to a choice in the menu that holds the final item.
 */
#include "graphics/IPopupMenu.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

namespace qm::gfx {

// A null text is stored as an empty string, so GetText never returns null.
IPopupMenu::Item::Item(const char* text, int flags, int tag)
    : text_(text ? text : ""), flags_(flags), tag_(tag) {}

IPopupMenu::Item::Item(const char* text, std::unique_ptr<IPopupMenu> submenu)
    : text_(text ? text : ""), submenu_(std::move(submenu)) {}

IPopupMenu::IPopupMenu(const char* rootTitle, int prefix, bool multiCheck,
                       std::initializer_list<const char*> items)
    : prefix_(prefix), multiCheck_(multiCheck), rootTitle_(rootTitle ? rootTitle : "") {
  for (const char* text : items) AddItem(text);
}

IPopupMenu::Item* IPopupMenu::insert(std::unique_ptr<Item> item, int index) {
  size_t pos = items_.size();
  // The new item goes before the first item whose text sorts after it, ignoring case, so equal
  // texts keep insertion order: adding "b" to "A", "B", "c" puts it at 2.
  if (index == kSorted) {
    const char* text = item->GetText();
    pos = static_cast<size_t>(
        std::find_if(items_.begin(), items_.end(),
                     [text](const auto& other) { return strcasecmp(other->GetText(), text) > 0; }) -
        items_.begin());
  } else if (index != kAppend) {
    // Other negative values and indices past the end are clamped, so -5 inserts at the front and
    // 99 appends.
    pos = static_cast<size_t>(std::clamp(index, 0, NItems()));
  }
  // The pointer is taken before the move, because item is empty afterwards.
  Item* added = item.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
  return added;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int flags) {
  return insert(std::make_unique<Item>(text, flags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index,
                                      std::unique_ptr<IPopupMenu> submenu) {
  return insert(std::make_unique<Item>(text, std::move(submenu)), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, std::unique_ptr<IPopupMenu> submenu,
                                      int index) {
  return AddItem(text, index, std::move(submenu));
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index) {
  return insert(std::make_unique<Item>("", Item::kSeparator), index);
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) const {
  if (index < 0 || index >= NItems()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

const char* IPopupMenu::GetItemText(int index) const {
  const Item* item = GetItem(index);
  return item ? item->GetText() : "";
}

std::string IPopupMenu::GetItemLabel(int index) const {
  const Item* item = GetItem(index);
  if (!item) return {};
  // Separators and prefix values outside 1 to 3 get the bare text; otherwise prefix 2 turns index
  // 4 into "05: " before the text.
  if (item->GetIsSeparator() || prefix_ < 1 || prefix_ > 3) return item->GetText();
  static const char* const formats[] = {"%1d: ", "%02d: ", "%03d: "};
  char number[16];
  std::snprintf(number, sizeof number, formats[prefix_ - 1], index + 1);
  return std::string(number) + item->GetText();
}

int IPopupMenu::GetSubmenuIndex(const IPopupMenu* submenu) const {
  for (int i = 0; i < NItems(); ++i) {
    if (submenu && items_[static_cast<size_t>(i)]->GetSubmenu() == submenu) return i;
  }
  return -1;
}

void IPopupMenu::CheckItem(int index, bool checked) {
  if (Item* item = GetItem(index)) item->SetChecked(checked);
}

void IPopupMenu::CheckItemAlone(int index) {
  // Runs over every item, so an out-of-range index unchecks them all.
  for (int i = 0; i < NItems(); ++i) CheckItem(i, i == index);
}

IPopupMenu* IPopupMenu::Choose(const std::vector<int>& path) {
  IPopupMenu* menu = this;
  for (size_t level = 0; level < path.size(); ++level) {
    Item* item = menu->GetItem(path[level]);
    if (!item) return nullptr;
    // Every step but the last must open an enabled submenu, and the last must be choosable, so a
    // path ending on a submenu title is refused.
    if (level + 1 < path.size()) {
      if (!item->GetSubmenu() || !item->GetEnabled()) return nullptr;
      menu = item->GetSubmenu();
      continue;
    }
    if (!item->IsChoosable()) return nullptr;
    menu->SetChosenItemIdx(path[level]);
    menu->ExecFunction();
    return menu;
  }
  return nullptr;
}

} // namespace qm::gfx
