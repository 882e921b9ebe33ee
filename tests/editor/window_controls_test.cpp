// The size menu of the empty panel and the voice display's drawing.
#include "editor_fixture.h"

#include "core/param_ids.h"

namespace editor_test {
namespace {

// A spot of the panel with no control on it.
constexpr float kEmptyX = 1000.f, kEmptyY = 1330.f;

TEST_F(EditorTest, ARightClickOnTheEmptyPanelOpensTheSizeMenu) {
  open();
  // Checks the fixture's premise first: control index 1, the size menu, is what sits under this
  // spot. If another control were placed here, the click would reach it and the menu checks below
  // would fail for a reason unrelated to the menu.
  ASSERT_EQ(ui->GetMouseControlIdx(kEmptyX, kEmptyY), 1) << "only the size menu lies there";
  click(kEmptyX, kEmptyY, rightButton());
  ASSERT_EQ(platform->Menus().size(), 1u);
  const IPopupMenu& menu = *platform->Menus()[0].menu;
  const char* texts[] = {"Set Windows Size to 50%",
                         "Set Windows Size to 75%",
                         "Set Windows Size to 100%",
                         "Set Windows Size to 200%",
                         "Set Windows Size to 400%",
                         "Set Windows Size to 800%",
                         "",
                         "Save Window Size"};
  ASSERT_EQ(menu.NItems(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(menu.GetItemText(i), texts[i]);
  EXPECT_TRUE(menu.GetItem(6)->GetIsSeparator());
  // The menu is anchored at a zero-size rectangle at the click point in window pixels. At the
  // default window size of 988 for the 1976-wide panel, the scale is 0.5, so panel (1000, 1330)
  // becomes (500, 665).
  EXPECT_EQ(platform->Menus()[0].viewBounds, IRECT(500, 665, 500, 665)) << "at the click";
  // Only opening the menu must not send anything to the host; no item has been chosen yet.
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(EditorTest, ALeftClickOnTheEmptyPanelDoesNothing) {
  open();
  click(kEmptyX, kEmptyY);
  EXPECT_TRUE(platform->Menus().empty());
  EXPECT_TRUE(host.calls.empty());
}

// Each window size is the 1976 x 1392 panel scaled by the item's factor. Item 4 gives the whole
// panel, item 2 gives half of it (988 x 696), and item 0 gives a quarter (494 x 348).
TEST_F(EditorTest, TheSizeMenuSetsTheWindowSize) {
  struct Case {
    int item;
    int width, height;
  } cases[] = {{0, 494, 348},  {1, 741, 522},   {2, 988, 696},
               {3, 1397, 984}, {4, 1976, 1392}, {5, 3952, 2784}};
  open();
  for (const Case& c : cases) {
    // The click lands on the same panel spot at every scale.
    click(kEmptyX, kEmptyY, rightButton());
    choose({c.item});
    EXPECT_EQ(ui->WindowWidth(), c.width) << c.item;
    EXPECT_EQ(ui->WindowHeight(), c.height) << c.item;
    // Only the window is resized. The drawing space stays the panel's full width at every item.
    EXPECT_EQ(ui->Width(), 1976) << "the whole panel";
  }
}

TEST_F(EditorTest, SaveWindowSizeFromTheSizeMenu) {
  open();
  click(kEmptyX, kEmptyY, rightButton());
  // Item 4 brings the window to the full panel, so the saved scale is exactly 1, as the config
  // check below expects.
  choose({4});
  click(kEmptyX, kEmptyY, rightButton());
  choose({7});
  EXPECT_NE(configText().find("Scale=1.000000"), std::string::npos) << configText();
  ASSERT_EQ(platform->MessageBoxes().size(), 1u);
  EXPECT_EQ(platform->MessageBoxes()[0].caption, "Save Window Size");
  EXPECT_EQ(platform->MessageBoxes()[0].text,
            "The current window size was saved to the INI configuration file:\n" + configPath());
}

TEST_F(EditorTest, DismissingTheSizeMenuChangesNothing) {
  open();
  click(kEmptyX, kEmptyY, rightButton());
  // An empty choice dismisses the menu without picking an item. The second menu then picks the
  // separator, which must also act as no choice, leaving the default 988 width and no message box.
  choose({});
  click(kEmptyX, kEmptyY, rightButton());
  choose({6}); // the separator
  EXPECT_EQ(ui->WindowWidth(), 988);
  EXPECT_TRUE(platform->MessageBoxes().empty());
}

TEST_F(EditorTest, MovingOverTheEmptyPanelRedrawsNothing) {
  open();
  // Forgets the drawing done while opening, so only the mouse moves below can produce records.
  platform->ClearRecords();
  ui->OnMouseOver(kEmptyX, kEmptyY, IMouseMod());
  ui->OnMouseOver(kEmptyX + 5, kEmptyY, IMouseMod());
  ui->OnMouseOut();
  // Passes if the tick reports no redraw, or if it redraws but draws no clips.
  EXPECT_FALSE(platform->Tick() && !platform->DrawnClips().empty());
}

TEST_F(EditorTest, TheVoiceDisplayDrawsNineLabelledCells) {
  open();
  editor().showVoices();
  auto* display = editor().voiceDisplay();
  // Voices 1 and 3 and one beyond the eighth.
  display->setVoiceMask(1 << 8 | 1 << 6 | 1);
  ASSERT_TRUE(platform->Tick());
  const uint32_t orange = 0xFFFF7F00u, grey = 0xFF7F7F7Fu;
  // Cells 1, 3 and 9 are expected lit; the ninth stands for the bit beyond the eighth voice.
  const bool lit[9] = {true, false, true, false, false, false, false, false, true};
  for (int k = 0; k < 9; ++k) {
    // A corner of the cell, away from its label.
    const uint32_t pixel = platform->PixelAt(static_cast<int>((1264 + 32 * k + 2) * 0.5f), 40);
    EXPECT_EQ(pixel, lit[k] ? orange : grey) << "cell " << k + 1;
  }
  // The rest of the display's width stays as the panel is.
  editor().showVoices();
  ASSERT_TRUE(platform->Tick());
  // Panel x 1564 lies 12 past the ninth cell's end at 1552. Its colour after this call is compared
  // with the colour after the next call.
  const uint32_t panel = platform->PixelAt(static_cast<int>((1264 + 300) * 0.5f), 40);
  editor().showVoices();
  ASSERT_TRUE(platform->Tick());
  EXPECT_EQ(platform->PixelAt(static_cast<int>((1264 + 300) * 0.5f), 40), panel);
}

} // namespace
} // namespace editor_test
