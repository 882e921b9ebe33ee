// A user's session with the built bundle's editor, in a host window of our
// own under a private X server: every step a musician takes on the panel
// goes through the real window (XTest presses, drags, wheel, keys; pixels
// read back with XGetImage), and what it does is read where a host reads it:
// the component handler's edits, the controller's values and program names,
// the rendered sound, the frame's resize requests, the configuration file
// and the files written. File dialogs go through a stand-in zenity first on
// PATH, the web site through a stand-in xdg-open.
//
// The stored picture of the default window is tests/binding/data/
// editor-session-default.png, the window shrunk to a quarter. After a
// deliberate change to the panel, look at the new picture (a failing run
// writes it to the test's temporary folder) and store it with
//   HALVORA_UPDATE_REFERENCE=1 ctest --test-dir build/release -R EditorSession.OpensAtTheDefault
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "binding/bundle_fixture.h"
#include "host/block_processor.h"
#include "host/editor_window.h"
#include "host/instance.h"
#include "host/run_loop.h"
#include "support/temp_folder.h"
// Last: Xlib's macros.
#include "support/x11_user.h"

namespace {

using namespace Steinberg;
using bundle_test::kPresetParam;
using test_support::readText;
using test_support::TempFolder;
using test_support::writeText;
using vst3host::EditorWindow;
using vst3host::HandlerCall;
using vst3host::RunLoop;
using x11_test::User;
using Kind = HandlerCall::Kind;

constexpr int kDefaultWidth = 988, kDefaultHeight = 696;
constexpr int kLastProgram = 63;

// Places on the panel, in panel units (1976 x 1392), from the control table
// and the sizes of the images in the bundle.
struct Spot {
  int x, y;
};
constexpr Spot kCutoffKnob{1024 + 40, 272 + 40};    // "VCF Cutoff", an 80 x 80 frame
constexpr Spot kOctaveSwitch{640 + 40, 272 + 40};   // "VCO 1 Octave", a 3-position rotary
constexpr Spot kRangeSyntheRight{260 + 85, 282};    // "Range Synthe", right third of its 100
constexpr Spot kSplitKey{290, 502};                 // "Split Key"
constexpr Spot kTridentButton{204 + 24, 1216 + 32}; // "Trident Mode", a 48 x 64 push button
constexpr Spot kPreviousButton{866 + 22, 626 + 20};
constexpr Spot kNextButton{970 + 22, 626 + 20};
constexpr Spot kProgramName{1224, 648};
constexpr Spot kOptionButton{1264, 696};
constexpr Spot kCompareButton{1151, 695};
constexpr Spot kEmptyPanel{600, 150};
// The voice display's first cell; cells are 32 units wide, 24 high.
constexpr Spot kVoiceCells{1264, 78};

// The window system's menus at screen scale 1: 4 pixels of padding, 22 per
// item, 9 per separator.
constexpr int kMenuPad = 4, kMenuRow = 22, kMenuSeparator = 9;

// The option menu's items; the separators lie at 3, 8, 12, 18 and 21.
enum OptionItem {
  kCopyProgram = 0,
  kPasteProgram = 1,
  kInitProgram = 2,
  kLoadProgram = 4,
  kSaveProgram = 5,
  kLoadBank = 6,
  kSaveBank = 7,
  kSelectStartupBank = 9,
  kLoadStartupBank = 10,
  kUnselectStartupBank = 11,
  kDefaultPath = 13,
  kShowVoiceSchedule = 14,
  kGlobalMidiSettings = 15,
  kReloadConfiguration = 16,
  kSaveConfiguration = 17,
  kWindowSize = 19,
  kSaveWindowSize = 20,
  kGoOnline = 22,
};
const std::vector<int> kOptionSeparators = {3, 8, 12, 18, 21};

// The middle of item row of a menu with separators at the given positions.
int menuRowMiddle(int row, const std::vector<int>& separators = {}) {
  int y = kMenuPad;
  for (int i = 0; i < row; ++i) {
    const bool separator = std::find(separators.begin(), separators.end(), i) != separators.end();
    y += separator ? kMenuSeparator : kMenuRow;
  }
  return y + kMenuRow / 2;
}

class EditorSession : public ::testing::Test {
protected:
  void SetUp() override {
    HALVORA_NEED_DISPLAY(user);
    writeStandIns();
    auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
    ASSERT_TRUE(loaded) << loaded.message();
    instance = std::move(*loaded);
    loop = vst3host::makeHostObject<RunLoop>();
    openWindow();
  }
  void TearDown() override {
    if (user.display()) {
      user.hold(XK_Shift_L, false);
      user.release(1);
    }
    window.reset();
    block.reset();
    instance.reset();
  }

  void openWindow() {
    auto opened = EditorWindow::open(instance->controller(), loop);
    ASSERT_TRUE(opened) << opened.message();
    window = std::move(*opened);
    // The first frame has drawn the panel.
    ASSERT_TRUE(waitFor([&] { return editor() != 0 && user.pixel(editor(), 494, 348) != 0; }));
    loop->run(50);
  }

  // --- The environment ---

  // zenity prints the path the test put into the answer file (and exits 1,
  // as a cancelled dialog does, when there is none); xdg-open writes down
  // the address. Both are found first on PATH.
  void writeStandIns() {
    zenityLog = bin / "zenity.log";
    answerFile = bin / "answer";
    openedFile = bin / "opened";
    writeText(bin / "zenity", "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" >> '" +
                                  zenityLog +
                                  "'\n"
                                  "echo -- >> '" +
                                  zenityLog +
                                  "'\n"
                                  "if [ -s '" +
                                  answerFile + "' ]; then cat '" + answerFile + "'; rm -f '" +
                                  answerFile +
                                  "'; exit 0; fi\n"
                                  "exit 1\n");
    writeText(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + openedFile + ".part'\nmv '" +
                                    openedFile + ".part' '" + openedFile + "'\n");
    for (const char* name : {"zenity", "xdg-open"}) {
      std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
  }
  // What the next file dialog answers; empty: the user cancels.
  void dialogAnswers(const std::string& path) { writeText(answerFile, path.empty() ? "" : path); }
  std::string configPath() const { return settings.path() + "/Quillmere/halvora.ini"; }
  std::string config() const { return readText(configPath()); }

  // --- Waiting: the run loop turns until something holds ---
  bool waitFor(const std::function<bool()>& done, int timeoutMilliseconds = 5000) {
    return loop->runUntil(done, timeoutMilliseconds);
  }

  // --- The window ---
  Window editor() const {
    const auto children = window->children();
    return children.size() == 1 ? static_cast<Window>(children[0]) : 0;
  }
  // A panel spot in the window, at the window's current scale.
  int toWindow(int panelUnits) const {
    return static_cast<int>(std::floor(static_cast<float>(panelUnits) * scale));
  }
  void moveTo(Spot s) { user.moveIn(editor(), toWindow(s.x), toWindow(s.y)); }
  void click(Spot s, unsigned button = 1) {
    user.clickIn(editor(), toWindow(s.x), toWindow(s.y), button);
  }
  // A message box or the text field: a window over the editor.
  bool somethingOverTheEditor() { return !user.mappedChildren(editor()).empty(); }
  User::Geometry editorGeometry() { return user.geometry(editor()); }

  // Drags from s by the given vertical steps (window pixels, up is
  // negative). A knob holds the hidden cursor where the drag began, so each
  // step waits until the pointer is back there.
  void drag(Spot s, const std::vector<int>& steps) {
    const int x = toWindow(s.x), y = toWindow(s.y);
    user.moveIn(editor(), x, y);
    user.press();
    for (int step : steps) {
      user.moveIn(editor(), x, y + step);
      ASSERT_TRUE(waitFor([&] {
        int px = 0, py = 0;
        user.pointerIn(editor(), px, py);
        return px == x && py == y;
      })) << "the knob did not hold the pointer";
    }
    user.release();
  }

  // --- Menus ---
  Window menuLevel(size_t level) {
    EXPECT_TRUE(waitFor([&] { return user.popups().size() > level; })) << "no menu level " << level;
    const auto shown = user.popups();
    return shown.size() > level ? shown[level] : 0;
  }
  bool menuGone() {
    return waitFor([&] { return user.popups().empty(); });
  }
  void clickMenuItem(Window menu, int row, const std::vector<int>& separators = {}) {
    user.moveIn(menu, 40, menuRowMiddle(row, separators));
    user.clickIn(menu, 40, menuRowMiddle(row, separators));
  }
  // Opens a submenu by pointing at its item, then clicks an item in it.
  void clickSubmenuItem(Window menu, int row, const std::vector<int>& separators, size_t level,
                        int subRow) {
    user.moveIn(menu, 40, menuRowMiddle(row, separators));
    const Window sub = menuLevel(level);
    ASSERT_NE(sub, 0u);
    user.moveIn(sub, 40, menuRowMiddle(subRow));
    user.clickIn(sub, 40, menuRowMiddle(subRow));
  }
  // The option button, then an item of its menu (or of a submenu of it).
  void chooseOption(int item, int subItem = -1) {
    click(kOptionButton);
    const Window menu = menuLevel(0);
    ASSERT_NE(menu, 0u);
    if (subItem < 0) {
      clickMenuItem(menu, item, kOptionSeparators);
    } else {
      clickSubmenuItem(menu, item, kOptionSeparators, 1, subItem);
    }
    ASSERT_TRUE(menuGone()) << "option " << item << " was not taken";
  }
  // A disabled item: the click chooses nothing, Escape closes the menu, and
  // no box follows.
  void expectOptionDisabled(int item) {
    click(kOptionButton);
    const Window menu = menuLevel(0);
    ASSERT_NE(menu, 0u);
    clickMenuItem(menu, item, kOptionSeparators);
    user.key(XK_Escape);
    ASSERT_TRUE(menuGone());
    loop->run(60);
    EXPECT_FALSE(somethingOverTheEditor()) << "option " << item << " acted while disabled";
  }

  // --- Boxes: answered with the keyboard ---
  void answerBox(KeySym key) {
    ASSERT_TRUE(waitFor([&] { return somethingOverTheEditor(); })) << "no box";
    const Window box = user.mappedChildren(editor()).back();
    loop->run(30);
    user.key(key);
    // Gone, though another box may follow it at once.
    ASSERT_TRUE(waitFor([&] {
      const auto shown = user.mappedChildren(editor());
      return std::find(shown.begin(), shown.end(), box) == shown.end();
    })) << "the box stayed";
  }

  // --- The host's view ---
  vst3host::ParameterDescription param(const char* title) {
    auto found = instance->findParameter(title);
    EXPECT_TRUE(found) << found.message();
    return found ? *found : vst3host::ParameterDescription{};
  }
  int program() const {
    return static_cast<int>(std::lround(instance->normalized(kPresetParam) * kLastProgram));
  }
  std::string programName(int index) const {
    const auto lists = instance->programLists();
    if (lists.empty()) return "";
    auto name = instance->programName(lists[0].id, index);
    return name ? *name : "";
  }
  std::vector<HandlerCall> callsFor(Vst::ParamID id) const {
    std::vector<HandlerCall> out;
    for (const HandlerCall& call : instance->componentHandler().calls()) {
      if (call.id == id && (call.kind == Kind::beginEdit || call.kind == Kind::performEdit ||
                            call.kind == Kind::endEdit || call.kind == Kind::createContextMenu)) {
        out.push_back(call);
      }
    }
    return out;
  }
  bool gestureEnded(Vst::ParamID id) {
    return waitFor([&] {
      const auto calls = callsFor(id);
      return !calls.empty() && calls.back().kind == Kind::endEdit;
    });
  }
  // One gesture: begin, at least one edit, end; the value of the last edit.
  double expectOneGesture(Vst::ParamID id) {
    const auto calls = callsFor(id);
    EXPECT_GE(calls.size(), 3u);
    if (calls.size() < 3) return -1.0;
    EXPECT_EQ(calls.front().kind, Kind::beginEdit);
    EXPECT_EQ(calls.back().kind, Kind::endEdit);
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, Kind::performEdit);
    }
    return calls[calls.size() - 2].value;
  }

  // A change of many values by the player: every instrument parameter in a
  // gesture of its own (begin, edit, end), all of them one group, and the
  // host's own copies hold what the instrument plays.
  void expectOneGroupOfGesturesForEveryValue() {
    const auto calls = instance->componentHandler().calls();
    std::vector<int> edits(bundle_test::kInstrumentParams, 0);
    Vst::ParamID open = 0;
    bool inGesture = false;
    for (const HandlerCall& call : calls) {
      if (call.id >= bundle_test::kInstrumentParams) continue;
      if (call.kind == Kind::beginEdit) {
        EXPECT_FALSE(inGesture) << "a gesture inside another";
        inGesture = true;
        open = call.id;
        EXPECT_TRUE(call.inGroupEdit) << call.id;
      } else if (call.kind == Kind::performEdit) {
        EXPECT_TRUE(inGesture && open == call.id) << "an edit outside its gesture: " << call.id;
        EXPECT_TRUE(call.inGroupEdit) << call.id;
        ++edits[call.id];
      } else if (call.kind == Kind::endEdit) {
        EXPECT_TRUE(inGesture && open == call.id) << call.id;
        inGesture = false;
      }
    }
    EXPECT_FALSE(inGesture);
    const auto host = instance->hostValues();
    for (Vst::ParamID id = 0; id < bundle_test::kInstrumentParams; ++id) {
      EXPECT_EQ(edits[id], 1) << "parameter " << id;
      EXPECT_NEAR(host.at(id), instance->normalized(id), 1e-9) << "parameter " << id;
    }
  }

  // --- Sound ---
  void startAudio() {
    vst3host::ProcessSettings processing;
    processing.sampleRate = 48000.0;
    processing.maxBlockSize = 480;
    ASSERT_TRUE(instance->setupProcessing(processing));
    ASSERT_TRUE(instance->setActive(true));
    ASSERT_TRUE(instance->setProcessing(true));
    block = std::make_unique<vst3host::BlockProcessor>(*instance);
  }
  // Milliseconds of the total bus's left channel.
  std::vector<double> render(int milliseconds) {
    std::vector<double> out;
    for (int i = 0; i < milliseconds / 10; ++i) {
      EXPECT_TRUE(block->process(480));
      const auto left = block->output64(0, 0);
      out.insert(out.end(), left.begin(), left.end());
    }
    return out;
  }
  // A note held for a while, from its start.
  std::vector<double> playNote(int pitch, int milliseconds) {
    block->addNoteOn(0, 0, static_cast<int16>(pitch), 0.8f);
    std::vector<double> sound = render(milliseconds);
    block->addNoteOff(0, 0, static_cast<int16>(pitch));
    render(2000);
    return sound;
  }

  bundle_test::ScratchSettings settings;
  TempFolder home, bin, files;
  test_support::ScopedEnv homeEnv{"HOME", home.path()};
  test_support::ScopedEnv pathEnv{"PATH", bin.path() + ":/usr/bin:/bin"};
  std::string zenityLog, answerFile, openedFile;
  User user;
  std::unique_ptr<vst3host::Instance> instance;
  IPtr<RunLoop> loop;
  std::unique_ptr<EditorWindow> window;
  std::unique_ptr<vst3host::BlockProcessor> block;
  float scale = 0.5f; // the window's draw scale, as the test set it
};

// How much of a sound lies in its high frequencies: the energy of its
// first difference over its energy.
double brightness(const std::vector<double>& sound) {
  double energy = 0.0, edges = 0.0;
  for (size_t i = 1; i < sound.size(); ++i) {
    energy += sound[i] * sound[i];
    edges += (sound[i] - sound[i - 1]) * (sound[i] - sound[i - 1]);
  }
  return energy > 0.0 ? edges / energy : 0.0;
}

// --- Opening ----------------------------------------------------------------------------

// The window shrunk by 4 in each direction, averaging each 4 x 4 block.
cairo_surface_t* shrunkWindow(const std::vector<uint32_t>& pixels, int width, int height) {
  constexpr int kFactor = 4;
  const int w = width / kFactor, h = height / kFactor;
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(small);
  unsigned char* data = cairo_image_surface_get_data(small);
  const int stride = cairo_image_surface_get_stride(small);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      unsigned r = 0, g = 0, b = 0;
      for (int dy = 0; dy < kFactor; ++dy) {
        for (int dx = 0; dx < kFactor; ++dx) {
          const uint32_t p =
              pixels[static_cast<size_t>((y * kFactor + dy) * width + x * kFactor + dx)];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
        }
      }
      constexpr unsigned n = kFactor * kFactor;
      row[x] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
    }
  }
  cairo_surface_mark_dirty(small);
  return small;
}

TEST_F(EditorSession, OpensAtTheDefaultSizeLookingLikeTheStoredPicture) {
  const User::Geometry g = editorGeometry();
  EXPECT_EQ(g.width, kDefaultWidth);
  EXPECT_EQ(g.height, kDefaultHeight);
  EXPECT_EQ(window->hostWindowSize().getWidth(), kDefaultWidth);
  EXPECT_TRUE(window->frame()->requests().empty()) << "the host made the window at its size";

  // The pointer away, so nothing shows it is over a control.
  user.moveTo(1500, 1100);
  loop->run(100);
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = user.pixels(editor(), w, h);
  ASSERT_EQ(static_cast<int>(pixels.size()), kDefaultWidth * kDefaultHeight);
  cairo_surface_t* actual = shrunkWindow(pixels, w, h);
  const std::string reference = std::string(HALVORA_BINDING_DATA) + "/editor-session-default.png";
  if (std::getenv("HALVORA_UPDATE_REFERENCE")) {
    cairo_surface_write_to_png(actual, reference.c_str());
    cairo_surface_destroy(actual);
    GTEST_SKIP() << "wrote " << reference;
  }
  cairo_surface_t* stored = cairo_image_surface_create_from_png(reference.c_str());
  ASSERT_EQ(cairo_surface_status(stored), CAIRO_STATUS_SUCCESS) << reference;
  const int sw = cairo_image_surface_get_width(stored), sh = cairo_image_surface_get_height(stored);
  ASSERT_EQ(sw, cairo_image_surface_get_width(actual));
  ASSERT_EQ(sh, cairo_image_surface_get_height(actual));
  cairo_surface_flush(stored);
  const unsigned char* a = cairo_image_surface_get_data(actual);
  const unsigned char* s = cairo_image_surface_get_data(stored);
  const int as = cairo_image_surface_get_stride(actual),
            ss = cairo_image_surface_get_stride(stored);
  // Anti-aliasing and rounding may differ a little; a control out of place
  // or a wrong frame does not.
  int clearlyDifferent = 0;
  double total = 0.0;
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      int loudest = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(a[y * as + 4 * x + c] - s[y * ss + 4 * x + c]);
        loudest = std::max(loudest, d);
        total += d;
      }
      if (loudest > 24) ++clearlyDifferent;
    }
  }
  EXPECT_LE(clearlyDifferent, sw * sh / 200) << "more than 0.5% of the pixels differ clearly";
  EXPECT_LT(total / (3.0 * sw * sh), 2.0);
  if (HasFailure()) {
    const std::string path = ::testing::TempDir() + "editor-session-actual.png";
    cairo_surface_write_to_png(actual, path.c_str());
    ADD_FAILURE() << "the window's picture is in " << path;
  }
  cairo_surface_destroy(stored);
  cairo_surface_destroy(actual);
}

// --- Knobs and switches -------------------------------------------------------------------

TEST_F(EditorSession, DraggingVCFCutoffUpByItsGearingIsOneGestureAndBrightensTheSound) {
  const auto cutoff = param("VCF Cutoff");
  ASSERT_EQ(cutoff.id, 13u);
  startAudio();
  // The host turns the filter nearly shut first.
  block->addParameterChange(cutoff.id, 0, 0.05);
  ASSERT_TRUE(instance->setNormalized(cutoff.id, 0.05));
  loop->run(60);
  // Below the split key only the Synthe section plays.
  const std::vector<double> dull = playNote(36, 300);

  instance->componentHandler().clear();
  // The whole range takes the gearing (4) times the knob's 80 units: 320
  // units, 160 pixels of the half-size window.
  drag(kCutoffKnob, std::vector<int>(8, -20));
  ASSERT_TRUE(gestureEnded(cutoff.id));
  EXPECT_DOUBLE_EQ(expectOneGesture(cutoff.id), 1.0);
  EXPECT_DOUBLE_EQ(instance->normalized(cutoff.id), 1.0);

  const std::vector<double> bright = playNote(36, 300);
  EXPECT_GT(brightness(bright), 2.0 * brightness(dull))
      << "dull " << brightness(dull) << ", bright " << brightness(bright);
}

// --- Compare, undo and redo ------------------------------------------------------------

TEST_F(EditorSession, CompareAndUndoSwitchTheSoundAndTellTheHostInGestures) {
  const auto cutoff = param("VCF Cutoff");
  startAudio();
  const double stored = instance->normalized(cutoff.id);
  ASSERT_LT(stored, 0.5) << "program 00's filter is shut enough to hear it open";
  const double storedBrightness = brightness(playNote(36, 300));

  // The player opens the filter.
  drag(kCutoffKnob, std::vector<int>(8, -20));
  ASSERT_TRUE(gestureEnded(cutoff.id));
  const double edited = instance->normalized(cutoff.id);
  ASSERT_GT(edited, stored + 0.3);
  const double editedBrightness = brightness(playNote(36, 300));
  ASSERT_GT(editedBrightness, 1.25 * storedBrightness);

  // Between the two sounds' brightness: a note heard above it is the edit.
  const double between = std::sqrt(storedBrightness * editedBrightness);
  const auto step = [&](const std::function<void()>& act, bool theEdit, const char* what) {
    SCOPED_TRACE(what);
    const double expected = theEdit ? edited : stored;
    instance->componentHandler().clear();
    act();
    ASSERT_TRUE(waitFor([&] {
      return std::abs(instance->normalized(cutoff.id) - expected) < 1e-9;
    })) << instance->normalized(cutoff.id);
    loop->run(60);
    expectOneGroupOfGesturesForEveryValue();
    EXPECT_EQ(brightness(playNote(36, 300)) > between, theEdit);
  };
  step([&] { click(kCompareButton); }, false, "compare: the stored program");
  step([&] { click(kCompareButton); }, true, "compare again: the edit");
  moveTo(kEmptyPanel);
  loop->run(30);
  step([&] { user.key(XK_z, false, true); }, false, "Ctrl+Z undoes the drag");
  step([&] { user.key(XK_z, true, true); }, true, "Ctrl+Shift+Z redoes it");
}

TEST_F(EditorSession, ShiftDragsInFineStepsAndADoubleClickReturnsTheDefault) {
  const auto cutoff = param("VCF Cutoff");
  drag(kCutoffKnob, std::vector<int>(8, -20));
  ASSERT_TRUE(gestureEnded(cutoff.id));
  ASSERT_DOUBLE_EQ(instance->normalized(cutoff.id), 1.0);

  // With shift the same 160 pixels cover a tenth of the range.
  instance->componentHandler().clear();
  user.hold(XK_Shift_L, true);
  drag(kCutoffKnob, std::vector<int>(8, 20));
  user.hold(XK_Shift_L, false);
  ASSERT_TRUE(gestureEnded(cutoff.id));
  EXPECT_NEAR(expectOneGesture(cutoff.id), 0.9, 1e-9);
  EXPECT_NEAR(instance->normalized(cutoff.id), 0.9, 1e-9);

  instance->componentHandler().clear();
  click(kCutoffKnob);
  click(kCutoffKnob);
  ASSERT_TRUE(waitFor([&] {
    return std::abs(instance->normalized(cutoff.id) - cutoff.defaultNormalized) < 1e-9;
  })) << instance->normalized(cutoff.id);
  ASSERT_TRUE(gestureEnded(cutoff.id));
  // Every edit lies inside a gesture, so hosts record it.
  int open = 0;
  for (const HandlerCall& call : callsFor(cutoff.id)) {
    if (call.kind == Kind::beginEdit) ++open;
    if (call.kind == Kind::endEdit) --open;
    if (call.kind == Kind::performEdit) {
      EXPECT_EQ(open, 1) << "an edit outside a gesture";
    }
  }
  EXPECT_EQ(open, 0);
}

TEST_F(EditorSession, TheWheelStepsARotarySwitchOneValue) {
  const auto octave = param("VCO 1 Octave");
  ASSERT_EQ(octave.stepCount, 2);
  const double before = instance->normalized(octave.id);
  // Up unless it is at the top already.
  const bool up = before < 1.0;
  instance->componentHandler().clear();
  moveTo(kOctaveSwitch);
  click(kOctaveSwitch, up ? 4 : 5);
  const double expected = before + (up ? 0.5 : -0.5);
  EXPECT_TRUE(waitFor([&] { return std::abs(instance->normalized(octave.id) - expected) < 1e-9; }))
      << instance->normalized(octave.id);
  // One step is one host gesture.
  ASSERT_TRUE(gestureEnded(octave.id));
  EXPECT_DOUBLE_EQ(expectOneGesture(octave.id), expected);
}

TEST_F(EditorSession, ARangeSwitchClickedInItsRightThirdSaysUpper) {
  const auto range = param("Range Synthe");
  ASSERT_TRUE(instance->setNormalized(range.id, 0.0));
  loop->run(60);
  click(kRangeSyntheRight);
  ASSERT_TRUE(waitFor([&] { return instance->normalized(range.id) == 1.0; }));
  auto text = instance->valueToText(range.id, instance->normalized(range.id));
  ASSERT_TRUE(text) << text.message();
  EXPECT_EQ(*text, "Upper");
  ASSERT_TRUE(gestureEnded(range.id));
  EXPECT_DOUBLE_EQ(expectOneGesture(range.id), 1.0);
}

TEST_F(EditorSession, G8FromTheSplitKeyMenuSendsOneInsideOneGesture) {
  const auto split = param("Split Key");
  instance->componentHandler().clear();
  click(kSplitKey);
  // Eleven octaves; "C8 - G8" is the last, "G8" the last of its eight.
  const Window menu = menuLevel(0);
  ASSERT_NE(menu, 0u);
  clickSubmenuItem(menu, 10, {}, 1, 7);
  ASSERT_TRUE(menuGone());
  ASSERT_TRUE(gestureEnded(split.id));
  EXPECT_DOUBLE_EQ(expectOneGesture(split.id), 1.0);
  EXPECT_DOUBLE_EQ(instance->normalized(split.id), 1.0);
  EXPECT_EQ(instance->toPlain(split.id, 1.0), 127.0) << "the key of G8";
}

TEST_F(EditorSession, APushButtonReleasedOutsideItTogglesOnce) {
  const auto trident = param("Trident Mode");
  const double before = instance->normalized(trident.id);
  instance->componentHandler().clear();
  moveTo(kTridentButton);
  user.press();
  moveTo({kTridentButton.x + 300, kTridentButton.y - 200});
  user.release();
  ASSERT_TRUE(gestureEnded(trident.id));
  EXPECT_DOUBLE_EQ(expectOneGesture(trident.id), 1.0 - before);
  EXPECT_DOUBLE_EQ(instance->normalized(trident.id), 1.0 - before);
  int edits = 0;
  for (const HandlerCall& call : callsFor(trident.id)) edits += call.kind == Kind::performEdit;
  EXPECT_EQ(edits, 1);
}

TEST_F(EditorSession, PreviousOnTheFirstProgramGivesTheLastAndNextOnTheLastTheFirst) {
  ASSERT_EQ(program(), 0);
  click(kPreviousButton);
  ASSERT_TRUE(waitFor([&] { return program() == kLastProgram; })) << program();
  click(kNextButton);
  ASSERT_TRUE(waitFor([&] { return program() == 0; })) << program();
  click(kNextButton);
  ASSERT_TRUE(waitFor([&] { return program() == 1; })) << program();
}

TEST_F(EditorSession, ARightClickOnAKnobOpensTheHostsMenuWithoutAGesture) {
  const auto cutoff = param("VCF Cutoff");
  const double before = instance->normalized(cutoff.id);
  instance->componentHandler().clear();
  click(kCutoffKnob, 3);
  ASSERT_TRUE(waitFor([&] { return !instance->componentHandler().contextMenus().empty(); }));
  const auto request = instance->componentHandler().contextMenus()[0];
  EXPECT_TRUE(request.forParameter);
  EXPECT_EQ(request.id, cutoff.id);
  EXPECT_EQ(request.view, window->view());
  const auto popups = request.menu->popups();
  ASSERT_EQ(popups.size(), 1u);
  // Where the click was, in the view's pixels.
  EXPECT_NEAR(popups[0].x, toWindow(kCutoffKnob.x), 1);
  EXPECT_NEAR(popups[0].y, toWindow(kCutoffKnob.y), 1);
  loop->run(60);
  for (const HandlerCall& call : instance->componentHandler().calls()) {
    EXPECT_EQ(call.kind, Kind::createContextMenu) << "no gesture, no edit";
  }
  EXPECT_EQ(instance->normalized(cutoff.id), before);
  EXPECT_TRUE(user.popups().empty()) << "the host's menu, not one of ours";
}

// --- Window size ----------------------------------------------------------------------------

TEST_F(EditorSession, TheSizeMenuOfTheEmptyPanelSizesTheWindowAndTheHostFollows) {
  struct Case {
    int item;
    float scale;
    int width, height;
  } cases[] = {
      {1, 0.375f, 741, 522}, // "Set Windows Size to 75%"
      {2, 0.5f, 988, 696},   // "Set Windows Size to 100%": the default window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    click(kEmptyPanel, 3);
    const Window menu = menuLevel(0);
    ASSERT_NE(menu, 0u);
    clickMenuItem(menu, c.item);
    ASSERT_TRUE(menuGone());
    // The host is asked at the next tick of its loop.
    ASSERT_TRUE(waitFor([&] {
      return !window->frame()->requests().empty() &&
             window->frame()->requests().back().getWidth() == c.width;
    }));
    scale = c.scale;
    EXPECT_EQ(editorGeometry().width, c.width);
    EXPECT_EQ(editorGeometry().height, c.height);
    EXPECT_EQ(window->frame()->requests().back().getHeight(), c.height);
    EXPECT_EQ(window->hostWindowSize().getWidth(), c.width);
    if (c.item != 1) continue;
    // At 75%: "Save Window Size", below the separator, writes the scale
    // and says so.
    click(kEmptyPanel, 3);
    const Window again = menuLevel(0);
    ASSERT_NE(again, 0u);
    clickMenuItem(again, 7, {6});
    ASSERT_TRUE(menuGone());
    answerBox(XK_Return);
    EXPECT_NE(config().find("Scale=0.375000"), std::string::npos) << config();
  }

  // A left click on the empty panel does nothing.
  click(kEmptyPanel);
  loop->run(60);
  EXPECT_TRUE(user.popups().empty());
}

TEST_F(EditorSession, DraggingTheCornerScalesThePanelAndAsksTheHostToResize) {
  const User::Geometry before = editorGeometry();
  // The handle: the window's last 20 x 20 pixels.
  const int x = before.width - 8, y = before.height - 8;
  user.moveIn(editor(), x, y);
  loop->run(30);
  user.press();
  for (int step = 1; step <= 4; ++step) {
    user.moveIn(editor(), x + 25 * step, y + 18 * step);
    loop->run(30);
  }
  user.release();
  ASSERT_TRUE(waitFor([&] { return editorGeometry().width > before.width + 50; }))
      << editorGeometry().width;
  ASSERT_TRUE(waitFor([&] {
    return !window->frame()->requests().empty() &&
           window->frame()->requests().back().getWidth() == editorGeometry().width;
  }));
  const ViewRect asked = window->frame()->requests().back();
  // The panel's aspect is kept: only the scale changed.
  EXPECT_NEAR(static_cast<double>(asked.getHeight()) / asked.getWidth(), 1392.0 / 1976.0, 0.003);
  EXPECT_EQ(window->hostWindowSize().getWidth(), asked.getWidth());
  EXPECT_EQ(editorGeometry().height, asked.getHeight());
}

// The same 150-pixel drag of the corner ends at the same size whether the
// host answers each resize request at once or late, busy with one while the
// next ones come, as hosts that resize asynchronously are: the size of the
// pointer's release.
TEST_F(EditorSession, ACornerDragSettlesWhereThePointerIsReleasedAlsoWhenTheHostAnswersLate) {
  std::vector<std::pair<int, int>> ends;
  for (const int lateMilliseconds : {0, 45, 45}) {
    SCOPED_TRACE(lateMilliseconds);
    window.reset();
    instance.reset();
    auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
    ASSERT_TRUE(loaded) << loaded.message();
    instance = std::move(*loaded);
    openWindow();
    window->frame()->answerLate(lateMilliseconds);
    const User::Geometry before = editorGeometry();
    const int x = before.width - 8, y = before.height - 8;
    user.moveIn(editor(), x, y);
    loop->run(30);
    user.press();
    for (int step = 1; step <= 6; ++step) {
      user.moveIn(editor(), x + 25 * step, y + 25 * step);
      loop->run(20);
    }
    user.release();
    ASSERT_TRUE(waitFor(
        [&] {
          return window->frame()->unanswered() == 0 &&
                 window->hostWindowSize().getWidth() == editorGeometry().width;
        },
        15000))
        << window->hostWindowSize().getWidth() << " " << editorGeometry().width;
    loop->run(200);
    const User::Geometry after = editorGeometry();
    EXPECT_EQ(window->hostWindowSize().getWidth(), after.width);
    EXPECT_EQ(window->hostWindowSize().getHeight(), after.height);
    ends.emplace_back(after.width, after.height);
    if (lateMilliseconds > 0) {
      EXPECT_GT(window->frame()->dropped(), 0);
    }
    // The grabbed point, 8 pixels inside the corner, is where the pointer let go.
    EXPECT_NEAR(after.width, (before.width - 8 + 150) * before.width / (before.width - 8.0), 2.0);
  }
  EXPECT_EQ(ends[1], ends[0]);
  EXPECT_EQ(ends[2], ends[0]);
}

TEST_F(EditorSession, TheViewReportsTheSavedScalesSizeBeforeOpeningAndOpensAtIt) {
  window.reset();
  instance.reset();
  std::filesystem::create_directories(settings.path() + "/Quillmere");
  writeText(configPath(), "[Editor]\nScale=0.375000\n");
  auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
  ASSERT_TRUE(loaded) << loaded.message();
  instance = std::move(*loaded);
  IPtr<IPlugView> view = owned(instance->controller()->createView("editor"));
  ASSERT_TRUE(view);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 741);
  EXPECT_EQ(size.getHeight(), 522);
  view = nullptr;

  scale = 0.375f;
  openWindow();
  loop->run(100);
  EXPECT_EQ(editorGeometry().width, 741);
  EXPECT_EQ(editorGeometry().height, 522);
  EXPECT_TRUE(window->frame()->requests().empty()) << "nothing to resize after opening";
}

// --- The program display ---------------------------------------------------------------------

// A host that embeds through XEmbed, as Steinberg's EditorHost and GTK hosts
// do: it opens the editor only in a window that speaks the protocol, and once
// the editor asked it for the keyboard it passes on the keys it receives.
TEST_F(EditorSession, AnXEmbedHostOpensTheEditorAndPassesItsKeysToTheTextField) {
  window.reset();
  auto opened = EditorWindow::open(instance->controller(), loop, {.xembed = true});
  ASSERT_TRUE(opened) << opened.message();
  window = std::move(*opened);
  ASSERT_TRUE(waitFor([&] { return editor() != 0 && user.pixel(editor(), 494, 348) != 0; }));
  long version = -1, flags = -1;
  ASSERT_TRUE(window->xembedInfo(version, flags));
  EXPECT_EQ(version, 0);
  EXPECT_EQ(flags & 1, 1) << "mapped";

  click(kProgramName);
  ASSERT_TRUE(waitFor([&] { return somethingOverTheEditor(); })) << "no text field";
  ASSERT_TRUE(waitFor([&] { return window->focusRequests() > 0; })) << "no focus request";
  window->sendXEmbed(EditorWindow::kFocusIn);
  loop->run(30);
  window->forwardKey(XK_J, true);
  window->forwardKey(XK_a);
  window->forwardKey(XK_m);
  window->forwardKey(XK_Return);
  ASSERT_TRUE(waitFor([&] { return programName(0) == "Jam"; })) << programName(0);
}

TEST_F(EditorSession, TheProgramIsRenamedInPlaceWithTypedTextAndReturn) {
  click(kProgramName);
  ASSERT_TRUE(waitFor([&] { return somethingOverTheEditor(); })) << "no text field";
  loop->run(30);
  user.type("Session Lead"); // replaces the selected name
  user.key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return programName(0) == "Session Lead"; })) << programName(0);
  EXPECT_FALSE(somethingOverTheEditor());
}

// In a host that set a UTF-8 locale, the name field types through the input
// method: a dead key and a letter make one character.
TEST_F(EditorSession, TheProgramNameTakesDeadKeysInTheHostsLocale) {
  test_support::ScopedCharacterSet characterSet("C.UTF-8");
  ASSERT_TRUE(characterSet.ok());
  test_support::ScopedEnv inputMethod("XMODIFIERS", "@im=none");
  window.reset();
  openWindow();
  click(kProgramName);
  ASSERT_TRUE(waitFor([&] { return somethingOverTheEditor(); })) << "no text field";
  loop->run(30);
  user.type("Caf");
  user.key(XK_dead_acute);
  user.type("e");
  user.key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return programName(0) == "Caf\u00e9"; })) << programName(0);
}

// --- The option menu ---------------------------------------------------------------------------

TEST_F(EditorSession, CopyAndPasteWithTheConfirmationAnswered) {
  const auto cutoff = param("VCF Cutoff");
  expectOptionDisabled(kPasteProgram); // nothing copied yet
  const std::string firstName = programName(0);
  const double firstCutoff = instance->normalized(cutoff.id);
  chooseOption(kCopyProgram);
  click(kNextButton);
  ASSERT_TRUE(waitFor([&] { return program() == 1; }));
  const std::string secondName = programName(1);
  ASSERT_NE(secondName, firstName);

  chooseOption(kPasteProgram);
  answerBox(XK_n);
  loop->run(60);
  EXPECT_EQ(programName(1), secondName) << "No keeps the program";

  chooseOption(kPasteProgram);
  instance->componentHandler().clear();
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return programName(1) == firstName; })) << programName(1);
  EXPECT_DOUBLE_EQ(instance->normalized(cutoff.id), firstCutoff);
  EXPECT_EQ(program(), 1);
  loop->run(60);
  expectOneGroupOfGesturesForEveryValue();

  chooseOption(kInitProgram);
  instance->componentHandler().clear();
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return programName(1) != firstName; }));
  EXPECT_DOUBLE_EQ(instance->normalized(cutoff.id), cutoff.defaultNormalized);
  loop->run(60);
  expectOneGroupOfGesturesForEveryValue();
}

// A program chosen with the program buttons: the program parameter and every
// value it brings, each in a gesture, all one group.
TEST_F(EditorSession, AProgramChosenInTheEditorIsOneGroupOfGestures) {
  instance->componentHandler().clear();
  click(kNextButton);
  ASSERT_TRUE(waitFor([&] { return program() == 1; }));
  loop->run(60);
  expectOneGroupOfGesturesForEveryValue();
  const auto calls = callsFor(bundle_test::kPresetParam);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[1].inGroupEdit);
  EXPECT_DOUBLE_EQ(calls[1].value, 1 / 63.0);
}

TEST_F(EditorSession, ProgramAndBankFilesGoThroughTheDialogProgram) {
  const auto cutoff = param("VCF Cutoff");
  const std::string programFile = files / "Lead.fxp";
  const std::string bankFile = files / "Mine.fxb";
  const double saved = instance->normalized(cutoff.id);

  // Save Program: the dialog proposes the program's name.
  dialogAnswers(programFile);
  chooseOption(kSaveProgram);
  ASSERT_TRUE(waitFor([&] { return test_support::exists(programFile); }));
  std::string args = readText(zenityLog);
  EXPECT_NE(args.find("--save"), std::string::npos) << args;
  EXPECT_NE(args.find("/" + programName(0) + "\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--file-filter=*.fxp"), std::string::npos) << args;

  // Load Program brings the saved sound back, told to the host as the
  // player's change of every value.
  ASSERT_TRUE(instance->setNormalized(cutoff.id, saved > 0.5 ? 0.1 : 0.9));
  dialogAnswers(programFile);
  instance->componentHandler().clear();
  chooseOption(kLoadProgram);
  ASSERT_TRUE(waitFor([&] { return std::abs(instance->normalized(cutoff.id) - saved) < 1e-9; }))
      << instance->normalized(cutoff.id);
  loop->run(60);
  expectOneGroupOfGesturesForEveryValue();

  // Save Bank starts where the program went, proposing "Halvora".
  dialogAnswers(bankFile);
  chooseOption(kSaveBank);
  ASSERT_TRUE(waitFor([&] { return test_support::exists(bankFile); }));
  args = readText(zenityLog);
  EXPECT_NE(args.find("--filename=" + files.path() + "/Halvora\n"), std::string::npos) << args;

  // Load Bank restores every program's name, and the sound as one change.
  const std::string firstName = programName(0);
  chooseOption(kInitProgram);
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return programName(0) != firstName; }));
  dialogAnswers(bankFile);
  instance->componentHandler().clear();
  chooseOption(kLoadBank);
  ASSERT_TRUE(waitFor([&] { return programName(0) == firstName; })) << programName(0);
  loop->run(60);
  expectOneGroupOfGesturesForEveryValue();

  // A cancelled dialog does nothing; a file that is no program says so.
  dialogAnswers("");
  chooseOption(kLoadProgram);
  loop->run(150);
  EXPECT_FALSE(somethingOverTheEditor());
  writeText(files / "broken.fxp", "not a program");
  dialogAnswers(files / "broken.fxp");
  chooseOption(kLoadProgram);
  answerBox(XK_Return); // "Cannot load file!"
  EXPECT_EQ(programName(0), firstName);
}

TEST_F(EditorSession, TheStartupBankIsSelectedLoadedAndUnselected) {
  const std::string bankFile = files / "Startup.fxb";
  dialogAnswers(bankFile);
  chooseOption(kSaveBank);
  ASSERT_TRUE(waitFor([&] { return test_support::exists(bankFile); }));

  // Nothing to load or unselect while no startup bank is set.
  expectOptionDisabled(kLoadStartupBank);
  expectOptionDisabled(kUnselectStartupBank);

  dialogAnswers(bankFile);
  chooseOption(kSelectStartupBank);
  ASSERT_TRUE(waitFor([&] { return config().find("File=" + bankFile) != std::string::npos; }))
      << config();

  const std::string firstName = programName(0);
  chooseOption(kInitProgram);
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return programName(0) != firstName; }));
  chooseOption(kLoadStartupBank);
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return programName(0) == firstName; })) << programName(0);

  chooseOption(kUnselectStartupBank);
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return config().find(bankFile) == std::string::npos; })) << config();
  expectOptionDisabled(kLoadStartupBank);
  expectOptionDisabled(kUnselectStartupBank);
}

TEST_F(EditorSession, TheDefaultPathForProgramFilesIsChosenAndStored) {
  dialogAnswers(files / "[file name is ignored]");
  chooseOption(kDefaultPath);
  ASSERT_TRUE(waitFor([&] {
    return config().find("Path to Program Files=" + files.path()) != std::string::npos;
  })) << config();
  // The dialog started in the home folder, the program folder being unset.
  const std::string args = readText(zenityLog);
  EXPECT_NE(args.find("--filename=" + home.path() + "/[file name is ignored]"), std::string::npos)
      << args;
}

TEST_F(EditorSession, MidiThruAndIgnoreProgramChangeToggleTwiceWritingTheFileEachTime) {
  struct Case {
    int subItem;
    const char* key;
  } cases[] = {{0, "MIDI Thru="}, {1, "Ignore Program Change="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (const char* value : {"true", "false"}) {
      chooseOption(kGlobalMidiSettings, c.subItem);
      ASSERT_TRUE(waitFor([&] {
        return config().find(std::string(c.key) + value) != std::string::npos;
      })) << config();
    }
  }
}

TEST_F(EditorSession, ReloadAndSaveTheConfigurationAfterAYes) {
  // Save Configuration writes the whole file, only on Yes.
  std::filesystem::remove(configPath());
  chooseOption(kSaveConfiguration);
  answerBox(XK_n);
  loop->run(60);
  EXPECT_FALSE(test_support::exists(configPath()));
  chooseOption(kSaveConfiguration);
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return test_support::exists(configPath()); }));
  EXPECT_NE(config().find("[Editor]"), std::string::npos) << config();
  EXPECT_NE(config().find("[MIDI Global]"), std::string::npos) << config();

  // Reload Configuration applies a scale written by hand.
  writeText(configPath(), "[Editor]\nScale=0.375\n");
  chooseOption(kReloadConfiguration);
  answerBox(XK_n);
  loop->run(60);
  EXPECT_EQ(editorGeometry().width, kDefaultWidth);
  chooseOption(kReloadConfiguration);
  answerBox(XK_y);
  ASSERT_TRUE(waitFor([&] { return editorGeometry().width == 741; })) << editorGeometry().width;
  scale = 0.375f;

  // A file that is gone is said to be.
  std::filesystem::remove(configPath());
  chooseOption(kReloadConfiguration);
  answerBox(XK_y);
  answerBox(XK_Return); // "The INI file does not exist."
}

TEST_F(EditorSession, AWindowSizeFromTheOptionMenuIsSavedToTheFile) {
  chooseOption(kWindowSize, 1); // "75%"
  ASSERT_TRUE(waitFor([&] { return editorGeometry().width == 741; })) << editorGeometry().width;
  scale = 0.375f;
  chooseOption(kSaveWindowSize);
  answerBox(XK_Return);
  EXPECT_NE(config().find("Scale=0.375000"), std::string::npos) << config();
}

// A host that keeps the size the window opened at as its smallest: "50%"
// cannot shrink the window, and a box says so rather than nothing happening.
TEST_F(EditorSession, AWindowSizeTheHostDoesNotHonourIsExplainedInABox) {
  window->frame()->keepAtLeast(kDefaultWidth, kDefaultHeight);
  chooseOption(kWindowSize, 0); // "50%"
  answerBox(XK_Return);
  loop->run(60);
  EXPECT_EQ(editorGeometry().width, kDefaultWidth);
  EXPECT_EQ(editorGeometry().height, kDefaultHeight);
  EXPECT_EQ(window->hostWindowSize().getWidth(), kDefaultWidth);
}

TEST_F(EditorSession, TheVoiceScheduleLightsTheCellsOfTheSoundingVoices) {
  startAudio();
  chooseOption(kShowVoiceSchedule);
  const auto cellColour = [&](int k) {
    return user.pixel(editor(), toWindow(kVoiceCells.x + 32 * k) + 2, toWindow(kVoiceCells.y) + 2);
  };
  const auto orange = [](uint32_t p) { return (p >> 16) > 0xE0 && (p & 0xFF) < 0x40; };
  const auto grey = [](uint32_t p) {
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF),
              b = static_cast<int>(p & 0xFF);
    return std::abs(r - g) < 8 && std::abs(g - b) < 8 && r > 100 && r < 160;
  };
  ASSERT_TRUE(waitFor([&] { return grey(cellColour(0)); })) << std::hex << cellColour(0);

  block->addNoteOn(0, 0, 48, 0.8f);
  block->addNoteOn(0, 0, 52, 0.8f);
  render(20);
  // Voices 1 and 2 sound; the other cells stay grey.
  ASSERT_TRUE(waitFor([&] { return orange(cellColour(0)) && orange(cellColour(1)); }))
      << std::hex << cellColour(0) << " " << cellColour(1);
  for (int k = 2; k < 9; ++k) {
    EXPECT_TRUE(grey(cellColour(k))) << k << ": " << cellColour(k);
  }

  block->addNoteOn(0, 0, 55, 0.8f);
  render(20);
  ASSERT_TRUE(waitFor([&] { return orange(cellColour(2)); })) << std::hex << cellColour(2);

  // Hidden again by the same command.
  chooseOption(kShowVoiceSchedule);
  ASSERT_TRUE(waitFor([&] { return !orange(cellColour(0)); }));
}

TEST_F(EditorSession, VisitOpensTheMakersSiteInTheBrowser) {
  chooseOption(kGoOnline, 1);
  ASSERT_TRUE(waitFor([&] { return test_support::exists(openedFile); }));
  EXPECT_EQ(readText(openedFile).rfind("https://", 0), 0u) << readText(openedFile);
}

} // namespace
