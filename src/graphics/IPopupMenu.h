// The model of a popup menu: an ordered list of items, each plain, a
// separator or the title of an owned submenu. The window system shows it;
// the answer names the (sub)menu the user chose in and its chosen index.
//
// A control that reuses one menu for every opening empties it before
// refilling it: the previous answer's chosen index is still stored in it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qm::gfx {

class IPopupMenu {
public:
  // Where AddItem puts a new item.
  static constexpr int kAppend = -1;
  static constexpr int kSorted = -2; // case-insensitive alphabetical order

  class Item {
  public:
    enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

    Item(const char* text, int flags = kNoFlags, int tag = -1);
    Item(const char* text, std::unique_ptr<IPopupMenu> submenu);

    const char* GetText() const { return text_.c_str(); }
    void SetText(const char* text) { text_ = text ? text : ""; }
    IPopupMenu* GetSubmenu() const { return submenu_.get(); }
    int GetFlags() const { return flags_; }
    int GetTag() const { return tag_; }
    bool GetEnabled() const { return !(flags_ & kDisabled); }
    bool GetChecked() const { return flags_ & kChecked; }
    bool GetIsTitle() const { return flags_ & kTitle; }
    bool GetIsSeparator() const { return flags_ & kSeparator; }
    void SetEnabled(bool enabled) { setFlag(kDisabled, !enabled); }
    void SetChecked(bool checked) { setFlag(kChecked, checked); }
    // An item the user can choose: enabled, not a separator, no submenu.
    bool IsChoosable() const { return GetEnabled() && !GetIsSeparator() && !submenu_; }

  private:
    void setFlag(int flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

    std::string text_;
    std::unique_ptr<IPopupMenu> submenu_;
    int flags_ = kNoFlags;
    int tag_ = -1;
  };

  // prefix numbers the item texts: 0 none, 1 "%1d: ", 2 "%02d: ", 3 "%03d: "
  // of the 1-based position.
  explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false,
                      std::initializer_list<const char*> items = {});
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  // Inserts before index, clamped to [0, NItems()]; kAppend appends and
  // kSorted keeps the texts in case-insensitive order.
  Item* AddItem(const char* text, int index = kAppend, int flags = Item::kNoFlags);
  // An item opening submenu, which the menu now owns.
  Item* AddItem(const char* text, int index, std::unique_ptr<IPopupMenu> submenu);
  Item* AddItem(const char* text, std::unique_ptr<IPopupMenu> submenu, int index = kAppend);
  Item* AddSeparator(int index = kAppend);
  // Deletes every item and submenu; the chosen index stays until set anew.
  void Clear() { items_.clear(); }

  int NItems() const { return static_cast<int>(items_.size()); }
  Item* GetItem(int index) const;
  const char* GetItemText(int index) const;
  // The item text with the numbering prefix, as a menu shows it.
  std::string GetItemLabel(int index) const;
  // The index of the item that opens submenu, or -1.
  int GetSubmenuIndex(const IPopupMenu* submenu) const;

  int GetPrefix() const { return prefix_; }
  bool GetCanMultiCheck() const { return multiCheck_; }
  const char* GetRootTitle() const { return rootTitle_.c_str(); }

  int GetChosenItemIdx() const { return chosenIdx_; }
  void SetChosenItemIdx(int index) { chosenIdx_ = index; }
  void CheckItem(int index, bool checked);
  // Checks index and unchecks every other item.
  void CheckItemAlone(int index);

  // Called with the chosen (sub)menu after a selection, before the control
  // is told.
  void SetFunction(std::function<void(IPopupMenu*)> func) { func_ = std::move(func); }
  void ExecFunction() {
    if (func_) func_(this);
  }

  // Follows a chosen path of item positions, one per menu level, from this
  // menu. For a path that ends on a choosable item: the (sub)menu holding it,
  // with its chosen index set and its completion function run. Anything
  // else (empty path, a position out of range, a separator, a disabled item
  // or a submenu title) is no choice: nullptr.
  IPopupMenu* Choose(const std::vector<int>& path);

private:
  Item* insert(std::unique_ptr<Item> item, int index);

  int prefix_ = 0;
  int chosenIdx_ = -1;
  bool multiCheck_ = false;
  std::vector<std::unique_ptr<Item>> items_;
  std::function<void(IPopupMenu*)> func_;
  std::string rootTitle_;
};

} // namespace qm::gfx
