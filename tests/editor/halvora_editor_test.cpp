// The editor as a whole: the layout against the control table, the window
// sizes and scales, the indicators and the voice display that follow the
// audio thread through the idle tick, a closed editor that nobody touches,
// and the picture of the panel.
#include "editor_fixture.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "core/param_ids.h"
#include "identity/version.h"
#include "support/picture_difference.h"

namespace editor_test {
namespace {

using editor::ControlKind;
using editor::ControlRow;
using editor::controlTable;

// --- The layout ------------------------------------------------------------------------

TEST_F(EditorTest, LayoutAttachesTheBackgroundTheSizeMenuAndEveryControlOfTheTableInOrder) {
  open();
  // Two controls come before the table's rows: the background at index 0 and the size menu at
  // index 1, both spanning the whole 1976 by 1392 panel, so the total is the table's row count
  // plus two.
  ASSERT_EQ(ui->NControls(), 2 + editor::kNumControls);
  EXPECT_EQ(ui->GetControl(0)->GetRECT(), IRECT(0, 0, 1976, 1392));
  // The size menu is found by its class as well as by its position, so a control of another type
  // at index 1 fails here before any of its fields are read.
  auto* sizeMenu = dynamic_cast<editor::IQMSizeContextControl*>(ui->GetControl(1));
  ASSERT_NE(sizeMenu, nullptr);
  EXPECT_EQ(sizeMenu->GetRECT(), IRECT(0, 0, 1976, 1392));
  EXPECT_EQ(sizeMenu->GetParamIdx(0), editor::kSizeMenuId);
  // The corner resizer is reached through its own accessor rather than being counted among the
  // controls above.
  ASSERT_NE(ui->GetCornerResizer(), nullptr);

  // Rows are numbered from 1 for control(n), while the table itself is indexed from 0, hence row n
  // - 1.
  for (int n = 1; n <= editor::kNumControls; ++n) {
    const ControlRow& row = controlTable()[static_cast<size_t>(n - 1)];
    SCOPED_TRACE("control " + std::to_string(n));
    IControl* c = control(n);
    ASSERT_NE(c, nullptr);
    const IRECT r = c->GetRECT();
    // Only the upper left corner is taken from the table; the size comes from the art, or from the
    // fixed rectangles checked per kind below.
    EXPECT_EQ(r.L, static_cast<float>(row.x));
    EXPECT_EQ(r.T, static_cast<float>(row.y));
    if (row.image) {
      // One frame of the image, from the image files of the bundle.
      const int frames = editor::framesOf(row.image);
      const IBitmap image = ui->LoadBitmap(row.image, frames);
      EXPECT_EQ(r.W(), static_cast<float>(image.FrameWidth()));
      EXPECT_EQ(r.H(), static_cast<float>(image.FrameHeight()));
    }
    // Each kind must be built as its own control class and bound to the parameter, if any, that
    // its row names.
    switch (row.kind) {
    case ControlKind::Knob: {
      auto* knob = dynamic_cast<IBKnobControl*>(c);
      ASSERT_NE(knob, nullptr);
      EXPECT_EQ(knob->GetParamIdx(0), row.param);
      // The gearing from the table sets how far a drag turns the knob.
      EXPECT_EQ(knob->GetGearing(), row.gearing);
      // Every knob turns with a vertical drag, whatever its row says.
      EXPECT_EQ(knob->GetDirection(), IKnobControlBase::EDirection::Vertical);
      break;
    }
    case ControlKind::Switch:
      ASSERT_NE(dynamic_cast<IBSwitchControl*>(c), nullptr);
      EXPECT_EQ(c->GetParamIdx(0), row.param);
      break;
    case ControlKind::RangeSwitch:
      ASSERT_NE(dynamic_cast<editor::IQMSwitchControl*>(c), nullptr);
      EXPECT_EQ(c->GetParamIdx(0), row.param);
      break;
    case ControlKind::KeyControl:
      ASSERT_NE(dynamic_cast<editor::IQMKeyControl*>(c), nullptr);
      EXPECT_EQ(c->GetParamIdx(0), row.param);
      // Controls that draw no image have fixed rectangles, checked here and in the cases below.
      EXPECT_EQ(r, IRECT(260, 488, 320, 516));
      break;
    case ControlKind::PushButton: {
      auto* button = dynamic_cast<editor::IQMButtonKick*>(c);
      ASSERT_NE(button, nullptr);
      // The push button keeps the parameter it toggles itself, while its slot 0 stays unbound.
      EXPECT_EQ(button->toggledParam(), row.param);
      EXPECT_EQ(c->GetParamIdx(0), kNoParameter) << "the button's slot is not bound";
      break;
    }
    case ControlKind::Indicator:
      ASSERT_NE(dynamic_cast<IBitmapControl*>(c), nullptr);
      // Indicators carry no parameter; the editor sets their value on the idle tick, as tested
      // further down.
      EXPECT_EQ(c->GetParamIdx(0), kNoParameter);
      break;
    case ControlKind::ProgramButton:
      ASSERT_NE(dynamic_cast<editor::IQMUtilityKick*>(c), nullptr);
      break;
    case ControlKind::MidiLearn:
      ASSERT_NE(dynamic_cast<editor::IQMSwitchMidiLearn*>(c), nullptr);
      EXPECT_EQ(c->GetParamIdx(0), editor::kMidiLearnId);
      break;
    case ControlKind::OptionMenu:
      ASSERT_NE(dynamic_cast<editor::IQMOptionMenu*>(c), nullptr);
      EXPECT_EQ(c->GetParamIdx(0), editor::kOptionMenuId);
      EXPECT_EQ(r, IRECT(1216, 676, 1312, 716));
      break;
    case ControlKind::PresetMenu:
      ASSERT_NE(dynamic_cast<editor::IQMPresetMenu*>(c), nullptr);
      EXPECT_EQ(r, IRECT(916, 630, 1424, 664));
      break;
    case ControlKind::TextLabel:
      ASSERT_NE(dynamic_cast<ITextControl*>(c), nullptr);
      break;
    case ControlKind::Compare:
      ASSERT_NE(dynamic_cast<editor::IQMCompareButton*>(c), nullptr);
      EXPECT_EQ(c->GetParamIdx(0), editor::kCompareId);
      EXPECT_EQ(r, IRECT(1096, 678, 1206, 712));
      break;
    case ControlKind::VoiceDisplay:
      ASSERT_NE(dynamic_cast<editor::IQMVoiceDebugger*>(c), nullptr);
      EXPECT_EQ(r, IRECT(1264, 78, 1840, 102));
      break;
    }
  }
}

TEST_F(EditorTest, VersionLabelReadsTheReleaseInItsStyle) {
  open();
  // Control 6 is expected to be the version label.
  auto* label = control<ITextControl>(6);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->GetStr(), halvora::kVersionLabel);
  EXPECT_EQ(label->GetRECT(), IRECT(1768, 80, 1896, 104));
  const IText& style = label->GetText();
  EXPECT_EQ(style.mSize, 24.f);
  // IColor takes alpha first, so this is white drawn at half opacity.
  EXPECT_EQ(style.mFGColor, IColor(128, 255, 255, 255));
  EXPECT_STREQ(style.mFont, "Roboto-Regular.ttf");
  EXPECT_EQ(style.mAlign, EAlign::Far);
  EXPECT_EQ(style.mVAlign, EVAlign::Middle);
}

TEST_F(EditorTest, EveryControlBoundToAParameterShowsItsValueAtOpening) {
  // Both values are set before opening, so any match below has to come from the values read when
  // the controls are created.
  setValue(kVCFCutoff, 0.25);
  setValue(kRangeBrass, 2.0);
  open();
  for (int n = 1; n <= editor::kNumControls; ++n) {
    const int param = control(n)->GetParamIdx(0);
    // Controls with a negative index are unbound and are skipped.
    if (param < 0) continue;
    // Controls hold normalized values, so the range switch's 2.0 is compared after the parameter
    // normalizes it.
    EXPECT_DOUBLE_EQ(control(n)->GetValue(0), plug->GetParam(param)->GetNormalized())
        << "control " << n;
  }
}

// --- Window size and scale -----------------------------------------------------------------

TEST_F(EditorTest, TheDefaultOpeningShowsTheWholePanelIn988By696Points) {
  open();
  // The logical panel is always 1976 by 1392 units; the draw scale alone sets the window, so 1976
  // x 0.5 gives 988 points.
  EXPECT_EQ(ui->Width(), 1976);
  EXPECT_EQ(ui->Height(), 1392);
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.5f);
  EXPECT_EQ(ui->WindowWidth(), 988);
  EXPECT_EQ(ui->WindowHeight(), 696);
  EXPECT_EQ(ui->FPS(), 60);
  EXPECT_EQ(platform->FrameRate(), 60);
  // The canvas is as wide as the window, 988.
  EXPECT_EQ(cairo_image_surface_get_width(platform->Canvas()), 988);
  // The scale range runs from 0.25 to 2, the scales of the smallest and largest menu sizes below.
  EXPECT_FLOAT_EQ(ui->GetMinDrawScale(), 0.25f);
  EXPECT_FLOAT_EQ(ui->GetMaxDrawScale(), 2.f);
}

TEST_F(EditorTest, TheConfiguredScaleOpensTheWindowAndAnUnusableOneKeepsHalfSize) {
  struct Case {
    const char* entry;
    int width, height;
  } cases[] = {
      {"0.25", 494, 348}, {"0.5", 988, 696}, {"1.0", 1976, 1392},    {"2.0", 3952, 2784},
      {"0", 988, 696},    {"-1", 988, 696},  {"nonsense", 988, 696},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The scale is written into the configuration file before the instrument is built, so it is
    // read at construction.
    test_support::writeText(configPath(), std::string("[Editor]\nScale=") + c.entry + "\n");
    // The instrument is built anew for each case so that it reads the configuration just written.
    makeInstrument();
    // The host hears of the size before the window opens, and the window
    // opens at it: nothing to ask the host afterwards.
    int width = 0, height = 0;
    // The window size is already known before open(), for example 0.25 x 1976 = 494 by 0.25 x 1392
    // = 348.
    editor().GetWindowSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    open();
    // rfind with position 0 matches only at the start, so this fails on any host call whose text
    // begins with "resize".
    for (const std::string& call : host.calls) EXPECT_NE(call.rfind("resize", 0), 0u) << call;
    EXPECT_EQ(ui->Width(), 1976) << "the whole panel";
    EXPECT_EQ(ui->Height(), 1392);
    EXPECT_EQ(ui->WindowWidth(), c.width);
    EXPECT_EQ(ui->WindowHeight(), c.height);
    EXPECT_EQ(editor().windowWidth(), c.width);
    close();
    // The size is kept after close so that the next opening uses it.
    EXPECT_EQ(editor().windowWidth(), c.width) << "the size of the next opening";
  }
}

TEST_F(EditorTest, AScaleAtOrBelowZeroInMemoryNeverReachesTheLayout) {
  // The scale is read at each opening, and a value of zero or below gives the default 0.5.
  plug->configFile().settings.guiScale = -3.f;
  open();
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.5f);
  // It is changed while the window is open, so this test shows that the reopening reads it again
  // and not only the first opening.
  plug->configFile().settings.guiScale = 0.f;
  close();
  open();
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.5f);
}

TEST_F(EditorTest, EachGuiSizeGivesItsScaleAndAskTheHostForTheWindow) {
  struct Case {
    int size;
    float scale;
    int width, height;
  } cases[] = {
      {0, 0.25f, 494, 348},        {1, 0.375f, 741, 522}, {2, 0.5f, 988, 696},
      {3, 0.70710677f, 1397, 984}, {4, 1.f, 1976, 1392},  {5, 2.f, 3952, 2784},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Sizes 0 to 5 map onto fixed scales; size 3 is 0.70710677, so 1976 x 0.7071 = 1397.2 and 1392
    // x 0.7071 = 984.3 give a window of 1397 by 984.
    EXPECT_EQ(editor::HalvoraEditor::scaleForSize(c.size), c.scale);
    // The calls are cleared so that exactly one resize per size is expected below.
    host.calls.clear();
    plug->resizeUI(c.size);
    EXPECT_EQ(ui->GetDrawScale(), c.scale);
    EXPECT_EQ(ui->Width(), 1976);
    EXPECT_EQ(ui->Height(), 1392);
    EXPECT_EQ(ui->WindowWidth(), c.width);
    EXPECT_EQ(ui->WindowHeight(), c.height);
    // The chosen scale is also stored in the settings, and this is what later openings use.
    EXPECT_EQ(plug->settings().guiScale, c.scale);
    // The host hears of exactly one resize, carrying the new window size in points.
    EXPECT_EQ(host.calls, std::vector<std::string>{"resize " + std::to_string(c.width) + "x" +
                                                   std::to_string(c.height)});
    EXPECT_EQ(cairo_image_surface_get_width(platform->Canvas()), c.width);
  }
}

// The art drawn is chosen for the pixels a panel unit covers (draw scale x
// screen scale): never smaller art magnified where larger art exists.
TEST_F(EditorTest, ImagesFollowTheScaleTheyAreDrawnAt) {
  // The image scale is the pixels a panel unit covers, rounded up and never less than 1: size 3 on
  // a screen of scale 2 gives 0.707 x 2 = 1.41, hence 2x art, and size 2 on a screen of scale 1
  // gives 0.5, hence 1x.
  struct Case {
    int size;
    float screenScale;
    int imageScale;
  } cases[] = {
      {2, 1.f, 1},  // 100%: the default window
      {4, 1.f, 1},  // 400%: the whole panel, one pixel a unit
      {5, 1.f, 2},  // 800%: two pixels a unit
      {2, 2.f, 1},  // 100% on a screen of scale 2
      {3, 2.f, 2},  // 200% on a screen of scale 2
      {4, 2.f, 2},  // 400% there
      {5, 2.f, 4},  // 800% there: four pixels a unit
      {5, 1.5f, 3}, // 800% on a screen of scale 1.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", screen " << c.screenScale);
    // The screen scale is one of the options the window is opened with, so the window is closed
    // before the scale is changed and opened again after.
    close();
    options.screenScale = c.screenScale;
    open();
    plug->resizeUI(c.size);
    // Every knob is checked, found by its class wherever it stands in the list.
    for (int i = 0; i < ui->NControls(); ++i) {
      const auto* knob = dynamic_cast<const IBKnobControl*>(ui->GetControl(i));
      if (!knob) continue;
      EXPECT_EQ(knob->GetBitmap().GetScale(), c.imageScale) << "control " << i;
    }
    // The background image must follow the same rule as the knobs.
    const auto* background = dynamic_cast<const IBitmapControl*>(ui->GetControl(0));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetBitmap().GetScale(), c.imageScale);
  }
}

TEST_F(EditorTest, SizesOutsideTheMenuAreIgnored) {
  open();
  // Size 4 sets scale 1 first, so any change made by the sizes outside the menu would show.
  plug->resizeUI(4);
  for (int size : {-1, 6, 100}) {
    // Sizes outside 0 to 5 give scale 0, and resizeUI then leaves both the window and the stored
    // scale untouched.
    EXPECT_EQ(editor::HalvoraEditor::scaleForSize(size), 0.f);
    plug->resizeUI(size);
    EXPECT_EQ(ui->GetDrawScale(), 1.f);
    EXPECT_EQ(plug->settings().guiScale, 1.f);
  }
}

TEST_F(EditorTest, AMenuSizeChosenWhileClosedOrOpenSurvivesReopening) {
  // A size chosen while the window is closed is stored and used at the next opening: size 3 gives
  // 1397.
  plug->resizeUI(3);
  open();
  EXPECT_EQ(ui->WindowWidth(), 1397);
  plug->resizeUI(0);
  close();
  open();
  EXPECT_EQ(ui->WindowWidth(), 494);
}

TEST_F(EditorTest, DraggingTheCornerScalesTheWindowButNotTheGuiScale) {
  open();
  IControl* corner = ui->GetCornerResizer();
  const IRECT handle = corner->GetRECT();
  // Grab the handle and drag it outwards by half the window.
  const float x = handle.MW(), y = handle.MH();
  host.calls.clear();
  ui->OnMouseDown(x, y, leftButton());
  EXPECT_TRUE(ui->GetResizingInProcess());
  // The last two arguments are the movement since the press.
  ui->OnMouseDrag(x * 1.5f, y * 1.5f, x * 0.5f, y * 0.5f, leftButton());
  ui->OnMouseUp(x * 1.5f, y * 1.5f, leftButton());
  EXPECT_NEAR(ui->GetDrawScale(), 0.75f, 0.01f);
  EXPECT_EQ(ui->Width(), 1976) << "the logical size stays";
  ASSERT_FALSE(host.calls.empty());
  // The last call to the host gives the window size the drag ended at.
  EXPECT_EQ(host.calls.back(), "resize " + std::to_string(ui->WindowWidth()) + "x" +
                                   std::to_string(ui->WindowHeight()));
  // A drag scales only the open window; the stored GUI scale stays 0.5, so reopening goes back to
  // it.
  EXPECT_EQ(plug->settings().guiScale, 0.5f);
  close();
  open();
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.5f) << "reopening returns to the GUI scale";
}

TEST_F(EditorTest, DoubleClickingTheCornerReturnsToScaleOne) {
  open();
  const IRECT handle = ui->GetCornerResizer()->GetRECT();
  // A double click on the handle sets draw scale 1, where the window equals the panel.
  ui->OnMouseDblClick(handle.MW(), handle.MH(), leftButton());
  EXPECT_EQ(ui->GetDrawScale(), 1.f);
  EXPECT_EQ(ui->WindowWidth(), 1976);
  EXPECT_EQ(ui->WindowHeight(), 1392);
}

TEST_F(EditorTest, TheCornerTriangleFillsTheHandleAreaAtEveryScale) {
  open();
  for (int size = 0; size < editor::GUI::kNumSizes; ++size) {
    SCOPED_TRACE(size);
    plug->resizeUI(size);
    const float s = ui->GetDrawScale();
    const IRECT handle = ui->GetCornerResizer()->GetRECT();
    // The handle is 20 window points square in every case, so in panel units it grows as the scale
    // shrinks: 80 units at 0.25, 10 units at 2.
    EXPECT_FLOAT_EQ(handle.L, 1976.f - 20.f / s);
    EXPECT_FLOAT_EQ(handle.T, 1392.f - 20.f / s);
    EXPECT_EQ(handle.R, 1976.f);
    EXPECT_EQ(handle.B, 1392.f);
    // The triangle shows in the window's corner: hovering brightens it.
    const int px = ui->WindowWidth() - 3, py = ui->WindowHeight() - 3;
    // The pointer is moved away first so that the idle colour is drawn without hover.
    ui->OnMouseOut();
    platform->Tick();
    const uint32_t idle = platform->PixelAt(px, py);
    // The pointer is placed one window point inside the corner, which is 1/s panel units.
    ui->OnMouseOver(handle.R - 1.f / s, handle.B - 1.f / s, IMouseMod());
    EXPECT_EQ(platform->Cursor(), ECursor::SizeNWSE);
    platform->Tick();
    const uint32_t hovered = platform->PixelAt(px, py);
    EXPECT_NE(idle, hovered);
    // The hovered pixel must be greater in bits 16 to 23 than the idle one.
    EXPECT_GT(hovered >> 16 & 0xFF, idle >> 16 & 0xFF) << "more yellow while hovered";
  }
}

// --- Indicators, push buttons and the voice display -------------------------------------------

TEST_F(EditorTest, IndicatorsFollowTheParametersOnTheIdleTick) {
  // Trident mode on gives the polyphony indicator 0 and off gives 1; each LED is shown while its
  // detune is not zero, negative values included.
  struct Case {
    int param;
    double value;
    double polyphony; // the polyphony indicator's value
    bool led1, led2;  // shown
  } cases[] = {
      {kTridentMode, 1.0, 0.0, false, false},    {kTridentMode, 0.0, 1.0, false, false},
      {kDetuneBrass, 0.3, 1.0, true, false},     {kDetuneBrass, 0.0, 1.0, false, false},
      {kDetuneStrings, -0.01, 1.0, false, true}, {kDetuneStrings, 0.0, 1.0, false, false},
  };
  // All three parameters start at zero, so the cases run as a sequence from a known state.
  setValue(kTridentMode, 0.0);
  setValue(kDetuneBrass, 0.0);
  setValue(kDetuneStrings, 0.0);
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.param) + " = " + std::to_string(c.value));
    // The audio thread applies automation; the editor hears of it on its tick.
    std::thread([&] {
      plug->GetParam(c.param)->Set(c.value);
      plug->OnParamChange(c.param);
    }).join();
    // Nothing follows until the idle tick; only then are the indicators checked.
    idle();
    EXPECT_EQ(editor().polyphonyIndicator()->GetValue(0), c.polyphony);
    EXPECT_EQ(!editor().detuneLed(1)->IsHidden(), c.led1);
    EXPECT_EQ(!editor().detuneLed(2)->IsHidden(), c.led2);
  }
}

TEST_F(EditorTest, ThePolyphonyIndicatorShowsFrameOneInTridentMode) {
  // The indicator is also set when the window opens, not only on a tick: trident mode gives frame
  // 0.
  setValue(kTridentMode, 1.0);
  open();
  EXPECT_EQ(editor().polyphonyIndicator()->GetValue(0), 0.0);
  close();
  setValue(kTridentMode, 0.0);
  open();
  EXPECT_EQ(editor().polyphonyIndicator()->GetValue(0), 1.0);
}

TEST_F(EditorTest, PushButtonsFollowHostAutomationAtOnce) {
  open();
  editor::IQMButtonKick* button = editor().pushButtonFor(kOutputSynthe);
  ASSERT_NE(button, nullptr);
  const bool wasLit = button->lit();
  // Old drawing records are cleared so that only clips drawn after the push count.
  platform->ClearRecords();
  // Host automation reaches the editor as a value push on the idle tick.
  setValue(kOutputSynthe, wasLit ? 0.0 : 1.0);
  // The value reaches the editor as a push from the delegate, and the following tick delivers it.
  plug->SendParameterValueFromDelegate(kOutputSynthe, wasLit ? 0.0 : 1.0, true);
  ASSERT_TRUE(platform->Tick());
  EXPECT_NE(button->lit(), wasLit);
  // The button's dirty area, padded and aligned for draw scale 0.5, has to meet at least one clip
  // drawn on the tick.
  const IRECT area = button->GetRECT().GetPadded(Graphics::kDirtyPadding).GetPixelAligned(0.5f);
  bool drawn = false;
  for (const IRECT& clip : platform->DrawnClips()) drawn |= clip.Intersect(area).HasArea();
  EXPECT_TRUE(drawn) << "the button was redrawn";
}

class PlayingEditorTest : public EditorTest {
protected:
  // Processing is set up and the instrument activated before each test, so that notes sound when
  // blocks are rendered.
  void SetUp() override {
    plug->SetupProcessing(64, 44100.0, 512);
    plug->SetActive(true);
  }
  // Each note starts at velocity 100, and 2048 frames are then rendered so that the voices are
  // running when the display reads them.
  void play(std::initializer_list<int> notes) {
    for (int note : notes) {
      plug->ProcessMidiMsg(qm::IMidiMsg::NoteOn(note, 100, 0));
    }
    render(2048);
  }
  void render(int frames) {
    // One buffer of doubles per output; no input buffers are passed.
    std::vector<std::vector<double>> channels(Halvora::kNumOutputs,
                                              std::vector<double>(static_cast<size_t>(frames)));
    std::vector<double*> pointers;
    for (auto& ch : channels) pointers.push_back(ch.data());
    plug->ProcessBlock(nullptr, pointers.data(), frames);
  }
  // Voice v below 8 sets bit 8 - v, so voice 0 is 256 and voice 7 is 2; all voices from 8 up share
  // bit 0. Voices 0 and 1 active gives 256 | 128 = 384.
  int expectedMask() const {
    int mask = 0;
    for (int v = 0; v < plug->getNumVoices(); ++v) {
      if (plug->voiceActive(v)) mask |= v < 8 ? 1 << (8 - v) : 1;
    }
    return mask;
  }
};

TEST_F(PlayingEditorTest, TheVoiceDisplayLightsTheCellsOfTheSoundingVoices) {
  open();
  auto* display = editor().voiceDisplay();
  ASSERT_NE(display, nullptr);
  // The display starts hidden, and showVoices toggles it.
  EXPECT_TRUE(display->IsHidden());
  editor().showVoices();
  EXPECT_FALSE(display->IsHidden());

  play({60, 64});
  idle();
  EXPECT_EQ(display->voiceMask(), expectedMask());
  // Two notes light exactly two of the eight single-voice cells and leave the shared cell clear.
  EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(display->voiceMask())), 2);
  EXPECT_EQ(display->voiceMask() & 1, 0);

  // Eleven notes in all, more than the eight single cells hold, so a voice above 7 has to set bit
  // 0.
  play({40, 41, 42, 43, 44, 45, 46, 47, 48});
  idle();
  EXPECT_EQ(display->voiceMask(), expectedMask());
  EXPECT_EQ(display->voiceMask() & 1, 1) << "a ninth voice lights '+'";

  // The picture: cell k is orange while its bit is set.
  platform->Tick();
  for (int k = 0; k < 9; ++k) {
    // Cell k reads bit 8 - k, so cell 1 is voice 0 and cell 9 is the shared bit.
    const bool sounding = (display->voiceMask() >> (8 - k)) & 1;
    // Cells start 32 units apart from x 1264; the sample is 3 units inside and halved for draw
    // scale 0.5, so cell 1 is read at pixel 633, 40.
    const int px = static_cast<int>((1264 + 32 * k + 3) * 0.5f);
    const int py = static_cast<int>((78 + 3) * 0.5f);
    const uint32_t pixel = platform->PixelAt(px, py);
    EXPECT_EQ(pixel, sounding ? 0xFFFF7F00u : 0xFF7F7F7Fu) << "cell " << k + 1;
  }
}

TEST_F(PlayingEditorTest, WhileHiddenTheDisplayIsNotUpdated) {
  open();
  play({60});
  idle();
  // A note sounds, but a hidden display is not updated, so its mask stays 0.
  EXPECT_EQ(editor().voiceDisplay()->voiceMask(), 0);
}

TEST_F(EditorTest, TheVoiceDisplayKeepsItsStateAcrossReopening) {
  open();
  editor().showVoices();
  EXPECT_TRUE(editor().voicesShown());
  close();
  open();
  // Whether the display is shown belongs to the editor, not the window, so it survives close and
  // open.
  EXPECT_FALSE(editor().voiceDisplay()->IsHidden()) << "shown as the user left it";
  // A second showVoices hides the display again.
  editor().showVoices();
  EXPECT_FALSE(editor().voicesShown());
  EXPECT_TRUE(editor().voiceDisplay()->IsHidden());
}

TEST_F(EditorTest, ShowVoicesWhileClosedChangesNothing) {
  // While closed there is no display, and the call leaves voicesShown false.
  editor().showVoices();
  EXPECT_FALSE(editor().voicesShown());
}

// --- After the window closed ---------------------------------------------------------------

TEST_F(EditorTest, NothingTouchesTheControlsOnceTheWindowClosed) {
  open();
  editor().showVoices();
  close();
  // Closing clears every pointer the editor keeps to its controls.
  EXPECT_EQ(editor().presetMenu(), nullptr);
  EXPECT_EQ(editor().midiLearnSwitch(), nullptr);
  EXPECT_EQ(editor().voiceDisplay(), nullptr);
  EXPECT_EQ(editor().polyphonyIndicator(), nullptr);
  EXPECT_EQ(editor().detuneLed(1), nullptr);
  // Every way the instrument reaches the editor, with the window gone (the
  // sanitizer build catches any touch of a freed control).
  plug->doMidiLearn(true);
  plug->setMidiLearnCC(7);
  plug->GetParam(kDetuneBrass)->Set(0.5);
  plug->OnParamChange(kDetuneBrass);
  plug->SendParameterValueFromDelegate(kOutputBrass, 1.0, true);
  idle();
  editor().updateGUI();
  editor().showVoices();
  plug->resizeUI(4);
  editor().saveWindowSize();
  // A size chosen while closed is still stored: size 4 gives 1.
  EXPECT_EQ(plug->settings().guiScale, 1.f);
}

// --- The picture ----------------------------------------------------------------------------

// The window scaled down by an integer factor, so the stored reference stays
// small and anti-aliasing differences average out.
cairo_surface_t* shrunk(cairo_surface_t* canvas, int factor) {
  // Integer division crops any remainder: 988 / 4 = 247.
  const int w = cairo_image_surface_get_width(canvas) / factor;
  const int h = cairo_image_surface_get_height(canvas) / factor;
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(small);
  // Scaling the context by 1/factor draws the full canvas into the smaller surface, and the GOOD
  // filter blends neighbouring pixels.
  cairo_scale(cr, 1.0 / factor, 1.0 / factor);
  cairo_set_source_surface(cr, canvas, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The caller owns the returned surface and must destroy it.
  return small;
}

// A part of the canvas, x y w h in pixels, as a picture of its own.
cairo_surface_t* cropped(cairo_surface_t* canvas, int x, int y, int w, int h) {
  cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(part);
  // Offsetting the source by -x, -y puts canvas pixel (x, y) at the part's origin; anything beyond
  // the canvas stays transparent in the new surface.
  cairo_set_source_surface(cr, canvas, -x, -y);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The caller owns the returned surface and must destroy it.
  return part;
}

// Compares a picture with the stored one of that name (or stores it when
// HALVORA_UPDATE_REFERENCE is set): at most 0.5% of the pixels clearly
// different and a mean difference per channel below maxMean. A failing
// picture is left in the test's temporary folder.
void expectStoredPicture(cairo_surface_t* actual, const std::string& name, double maxMean) {
  const std::string reference = std::string(HALVORA_EDITOR_DATA) + "/" + name;
  // With the variable set, the picture is written as the new reference and nothing is compared.
  if (std::getenv("HALVORA_UPDATE_REFERENCE")) {
    cairo_surface_write_to_png(actual, reference.c_str());
    return;
  }
  cairo_surface_t* stored = cairo_image_surface_create_from_png(reference.c_str());
  // Cairo returns an error surface rather than null when the file can't be read, so the status is
  // what is tested.
  const bool readable = cairo_surface_status(stored) == CAIRO_STATUS_SUCCESS;
  EXPECT_TRUE(readable) << reference;
  if (readable) {
    EXPECT_EQ(cairo_image_surface_get_width(stored), cairo_image_surface_get_width(actual));
    EXPECT_EQ(cairo_image_surface_get_height(stored), cairo_image_surface_get_height(actual));
  }
  // HasFailure covers the whole test so far, so after any earlier failure the comparison is
  // skipped and the picture is saved for inspection.
  if (readable && !::testing::Test::HasFailure()) {
    const test_support::PictureDifference d = test_support::comparePictures(actual, stored);
    const int pixels =
        cairo_image_surface_get_width(actual) * cairo_image_surface_get_height(actual);
    // One pixel in 200 is 0.5%: a 247 by 174 picture allows 214.
    EXPECT_LE(d.pixels, pixels / 200) << name << ": more than 0.5% of the pixels differ clearly";
    EXPECT_LT(d.mean, maxMean) << name;
  }
  if (::testing::Test::HasFailure()) {
    // Each picture is saved under its own name, so several failures in one test don't overwrite
    // each other.
    const std::string path = ::testing::TempDir() + name;
    cairo_surface_write_to_png(actual, path.c_str());
    ADD_FAILURE() << "the picture drawn is in " << path;
  }
  // The stored surface is destroyed in every path, error surfaces included.
  cairo_surface_destroy(stored);
}

// A knob with its printed scale at the window sizes on screens of scale 1
// and 2, each against a stored crop: drawn from the art of its own scale,
// never from smaller art magnified. The crops come out of Debian's Cairo
// alike to the bit, so the bar is tight: @2x art magnified to "800%" on a
// screen of scale 2, as it was drawn before, is 0.87 away on the mean.
TEST_F(EditorTest, AKnobAndItsScaleMatchTheStoredPicturesAtEverySize) {
  struct Case {
    int size;
    float screenScale;
    const char* picture;
  } cases[] = {
      {2, 1.f, "knob-100.png"},         {3, 1.f, "knob-200.png"},         {4, 1.f, "knob-400.png"},
      {3, 2.f, "knob-200-screen2.png"}, {5, 2.f, "knob-800-screen2.png"},
  };
  const ControlRow* knob = nullptr;
  // The first knob row of the table is used.
  for (const ControlRow& row : controlTable())
    if (row.kind == ControlKind::Knob && !knob) knob = &row;
  ASSERT_NE(knob, nullptr);
  // The knob's upper left quarter and the scale printed beside it, in panel units.
  constexpr int kMargin = 16, kSide = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    close();
    options.screenScale = c.screenScale;
    open();
    plug->resizeUI(c.size);
    platform->Tick();
    // The backing pixel scale is draw scale times screen scale, so with size 3 on a screen of 2
    // the 48 units come to lround(48 x 1.414) = 68 pixels.
    const double pixels = ui->GetBackingPixelScale();
    // Panel units are rounded to whole canvas pixels.
    const auto at = [&](int units) { return static_cast<int>(std::lround(units * pixels)); };
    cairo_surface_t* part = cropped(platform->Canvas(), at(knob->x - kMargin),
                                    at(knob->y - kMargin), at(kSide), at(kSide));
    expectStoredPicture(part, c.picture, 0.4);
    cairo_surface_destroy(part);
  }
}

TEST_F(EditorTest, TheDefaultWindowMatchesTheStoredPicture) {
  open();
  editor().showVoices();
  platform->Tick();
  // Shrinking by 4 gives a 247 by 174 picture, compared with a looser mean of 2.0.
  cairo_surface_t* actual = shrunk(platform->Canvas(), 4);
  expectStoredPicture(actual, "panel-default.png", 2.0);
  cairo_surface_destroy(actual);
}

} // namespace
} // namespace editor_test
