// The menu model: where items go, what a chosen path delivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/IPopupMenu.h"

namespace {

using qm::gfx::IPopupMenu;
using Item = IPopupMenu::Item;

// Builds a heap menu from item texts, in the form AddItem takes when attaching a submenu.
std::unique_ptr<IPopupMenu> menuOf(std::initializer_list<const char*> items) {
  return std::make_unique<IPopupMenu>("", 0, false, items);
}

// Collects the item texts in index order, so whole menus can be compared at once.
std::vector<std::string> texts(const IPopupMenu& menu) {
  std::vector<std::string> out;
  for (int i = 0; i < menu.NItems(); ++i) out.emplace_back(menu.GetItemText(i));
  return out;
}

TEST(IPopupMenu, AddItemIndexIsClampedAppendedOrSorted) {
  struct Case {
    int index;
    std::vector<std::string> expected;
  };
  // Each case starts from b, d. Index 1 inserts between them, 23 past the end appends like
  // kAppend, and -7 below zero inserts first.
  const Case cases[] = {
      {IPopupMenu::kAppend, {"b", "d", "new"}},
      {0, {"new", "b", "d"}},
      {1, {"b", "new", "d"}},
      {23, {"b", "d", "new"}}, // beyond the end appends
      {-7, {"new", "b", "d"}}, // below zero goes first
  };
  for (const Case& c : cases) {
    IPopupMenu menu("", 0, false, {"b", "d"});
    menu.AddItem("new", c.index);
    EXPECT_EQ(texts(menu), c.expected) << c.index;
  }

  IPopupMenu sorted;
  for (const char* text : {"delta", "Alpha", "charlie", "Bravo"}) {
    sorted.AddItem(text, IPopupMenu::kSorted);
  }
  EXPECT_EQ(texts(sorted), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
}

// Index 23 into an empty submenu still lands at position 0, so the path {0, 0} (Sub, then its
// first item) chooses it.
TEST(IPopupMenu, ItemAddedAtIndex23OfAnEmptySubmenuIsChosenAsPositionZero) {
  IPopupMenu root;
  IPopupMenu* sub = root.AddItem("Sub", std::make_unique<IPopupMenu>())->GetSubmenu();
  Item* item = sub->AddItem("only", 23);
  EXPECT_EQ(sub->GetItem(0), item);
  EXPECT_EQ(root.Choose({0, 0}), sub);
  EXPECT_EQ(sub->GetChosenItemIdx(), 0);
}

TEST(IPopupMenu, ChoosingInASubmenuDeliversTheSubmenuWithItsOwnIndex) {
  IPopupMenu root;
  root.AddItem("first");
  auto octave = menuOf({"C0", "C#0", "D0"});
  int completions = 0;
  octave->SetFunction([&](IPopupMenu*) { ++completions; });
  IPopupMenu* sub = root.AddItem("Octave 0", std::move(octave))->GetSubmenu();

  // Path {1, 2}: root item 1 is the Octave 0 submenu, and item 2 within it is D0. The submenu is
  // returned with chosen index 2, the root records -1, and the submenu's function runs once.
  IPopupMenu* chosen = root.Choose({1, 2});
  EXPECT_EQ(chosen, sub);
  EXPECT_EQ(sub->GetChosenItemIdx(), 2);
  EXPECT_EQ(root.GetChosenItemIdx(), -1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(root.GetSubmenuIndex(chosen), 1);
}

TEST(IPopupMenu, PathsThatChooseNothingDeliverNoMenu) {
  IPopupMenu root;
  root.AddItem("plain");
  root.AddItem("greyed", IPopupMenu::kAppend, Item::kDisabled);
  root.AddSeparator();
  root.AddItem("Sub", menuOf({"x"}));
  root.AddItem("Off", menuOf({"y"}))->SetEnabled(false);

  // Each path below ends on something that cannot be chosen, so Choose returns nullptr for every
  // one.
  const std::vector<std::vector<int>> nothing = {
      {},     // Escape
      {1},    // disabled item
      {2},    // separator
      {3},    // a submenu title
      {9},    // out of range
      {3, 5}, // out of range in the submenu
      {0, 0}, // a plain item has no submenu
      {4, 0}, // inside a disabled submenu
  };
  for (const auto& path : nothing) EXPECT_EQ(root.Choose(path), nullptr) << path.size();
  // A one-step path to a plain enabled item delivers the menu that holds it, here the root.
  EXPECT_EQ(root.Choose({0}), &root);
}

TEST(IPopupMenu, FlagsPrefixAndClearingBehaveAsShown) {
  IPopupMenu menu("Programs", 2);
  menu.AddItem("Init");
  menu.AddItem("Brass", IPopupMenu::kAppend, Item::kChecked | Item::kTitle);
  Item* separator = menu.AddSeparator(1);
  EXPECT_TRUE(separator->GetIsSeparator());
  EXPECT_STREQ(separator->GetText(), "");
  EXPECT_EQ(menu.GetItemLabel(0), "01: Init");
  // The separator inserted at index 1 pushes Brass to index 2. The prefix counts positions
  // including the separator, so Brass is labelled 03.
  EXPECT_EQ(menu.GetItemLabel(2), "03: Brass");
  EXPECT_TRUE(menu.GetItem(2)->GetChecked());
  EXPECT_TRUE(menu.GetItem(2)->GetIsTitle());

  // CheckItemAlone checks item 0 and clears the check on every other item, here Brass.
  menu.CheckItemAlone(0);
  EXPECT_TRUE(menu.GetItem(0)->GetChecked());
  EXPECT_FALSE(menu.GetItem(2)->GetChecked());

  // After Clear the menu is empty, and GetItem(0) returns nullptr rather than a stale item.
  menu.Clear();
  EXPECT_EQ(menu.NItems(), 0);
  EXPECT_EQ(menu.GetItem(0), nullptr);
}

} // namespace
