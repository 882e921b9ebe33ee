/*
 * Tests the host's component handler on its own: group edits, which must be balanced and may nest;
 * the handler interfaces it answers to by query; and the context menus it creates for plug-ins. It
 * keeps those menus, along with their items and popup positions, and can choose an item on the
 * user's behalf. calls() records the handler calls, noting whether each came inside a group edit.
 */
#include "host/component_handler.h"
#include "host/utf16.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Steinberg;

TEST(ComponentHandler, FinishingAGroupEditThatNeverStartedIsRefused) {
  auto handler = vst3host::makeHostObject<vst3host::ComponentHandler>();
  // A finish without a start returns kResultFalse and records no call.
  EXPECT_EQ(handler->finishGroupEdit(), kResultFalse);
  EXPECT_TRUE(handler->calls().empty());
  ASSERT_EQ(handler->startGroupEdit(), kResultOk);
  // Group edits nest. After two starts, one finish still leaves edits inside the group, and only
  // the second finish ends it.
  ASSERT_EQ(handler->startGroupEdit(), kResultOk); // nested
  ASSERT_EQ(handler->finishGroupEdit(), kResultOk);
  ASSERT_EQ(handler->performEdit(2, 0.5), kResultOk);
  EXPECT_TRUE(handler->calls().back().inGroupEdit);
  ASSERT_EQ(handler->finishGroupEdit(), kResultOk);
  ASSERT_EQ(handler->performEdit(2, 0.6), kResultOk);
  EXPECT_FALSE(handler->calls().back().inGroupEdit);
}

TEST(ComponentHandler, AnswersTheThreeHandlerInterfaces) {
  auto handler = vst3host::makeHostObject<vst3host::ComponentHandler>();
  // FUnknownPtr asks by queryInterface. The cast picks the IComponentHandler base so the FUnknown
  // it starts from is unambiguous.
  FUnknownPtr<Vst::IComponentHandler2> second(static_cast<Vst::IComponentHandler*>(handler.get()));
  EXPECT_TRUE(second);
  FUnknownPtr<Vst::IComponentHandler3> third(static_cast<Vst::IComponentHandler*>(handler.get()));
  EXPECT_TRUE(third);
  FUnknownPtr<Vst::IUnitHandler> none(static_cast<Vst::IComponentHandler*>(handler.get()));
  // IUnitHandler is not among the interfaces answered, so the query comes back empty.
  EXPECT_FALSE(none);
}

// A plug-in's item in the host's menu, which calls back when chosen.
class Target : public vst3host::HostObject<Target, Vst::IContextMenuTarget> {
public:
  // Tags in the order the host chose them.
  std::vector<int32> executed;
  tresult PLUGIN_API executeMenuItem(int32 tag) override {
    executed.push_back(tag);
    return kResultOk;
  }
};

TEST(ComponentHandler, KeepsEachContextMenuWithItsItemsAndPopupsAndChoosesForTheUser) {
  auto handler = vst3host::makeHostObject<vst3host::ComponentHandler>();
  const Vst::ParamID id = 13;
  Vst::IContextMenu* menu = handler->createContextMenu(nullptr, &id);
  ASSERT_NE(menu, nullptr);
  auto target = vst3host::makeHostObject<Target>();
  Vst::IContextMenuItem item{};
  // The item's name holds 128 UTF-16 units, the limit passed here.
  vst3host::copyUtf16("Learn", item.name, 128);
  item.tag = 7;
  ASSERT_EQ(menu->addItem(item, target.get()), kResultOk);
  vst3host::copyUtf16("Forget", item.name, 128);
  item.tag = 8;
  // The same item struct is reused, so the disabled flag applies only to the second item, tag 8.
  item.flags = Vst::IContextMenuItem::kIsDisabled;
  ASSERT_EQ(menu->addItem(item, target.get()), kResultOk);
  EXPECT_EQ(menu->getItemCount(), 2);
  ASSERT_EQ(menu->popup(120, 45), kResultOk);
  // request.menu is still used after this release, which shows the handler holds its own
  // reference.
  menu->release(); // the plug-in is done with it; the host keeps its own

  ASSERT_EQ(handler->contextMenus().size(), 1u);
  const auto request = handler->contextMenus()[0];
  EXPECT_TRUE(request.forParameter);
  EXPECT_EQ(request.id, 13u);
  const auto entries = request.menu->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Learn");
  EXPECT_EQ(entries[1].tag, 8);
  ASSERT_EQ(request.menu->popups().size(), 1u);
  EXPECT_EQ(request.menu->popups()[0].x, 120);
  EXPECT_EQ(request.menu->popups()[0].y, 45);
  // Choosing item 0 calls the target with tag 7. A disabled item or an index past the end is
  // refused without calling it, so executed holds only 7.
  EXPECT_TRUE(request.menu->choose(0));
  EXPECT_FALSE(request.menu->choose(1)) << "disabled";
  EXPECT_FALSE(request.menu->choose(2)) << "no such item";
  EXPECT_EQ(target->executed, std::vector<int32>{7});
  // addItem and popup are not handler calls. The only one recorded is the menu's creation.
  ASSERT_EQ(handler->calls().size(), 1u);
  EXPECT_EQ(handler->calls()[0].kind, vst3host::HandlerCall::Kind::createContextMenu);

  // A menu for no parameter.
  Vst::IContextMenu* general = handler->createContextMenu(nullptr, nullptr);
  ASSERT_NE(general, nullptr);
  general->release();
  // Passing no parameter id marks the request as not being for a parameter.
  EXPECT_FALSE(handler->contextMenus().back().forParameter);
  handler->clear();
  EXPECT_TRUE(handler->contextMenus().empty());
}

} // namespace
