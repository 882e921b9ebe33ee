/*
 * Builds the instrument's panel from the control table and keeps pointers only to the controls it
 * must update later. All of that access is gated by isOpen, which is true only for the graphics
 * this editor laid out while its window is open. layout fills the pointers and OnUIClose, or an
 * idle tick with the window closed, clears them. Edits are grouped for undo through edits_, and
 * size changes go into the configuration, with a message when the host refuses the asked size. The
 * idle tick drains the instrument's and the version check's pending results, refreshes indicators
 * and displays, and chains the version boxes one answer at a time.
 */
#include "editor/halvora.editor.h"

#include <cctype>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/halvora.h"
#include "editor/file_commands.h"
#include "editor/halvora.controls.h"
#include "editor/program_controls.h"
#include "editor/window_controls.h"
#include "framework/bounded_string.h"
#include "graphics/Graphics.h"
#include "graphics/IControls.h"
#include "identity/product.h"

namespace editor {

using namespace qm::gfx;

namespace {

// The draw scales of the GUI sizes; 1/sqrt(2) as the single-precision value.
constexpr float kSizeScales[GUI::kNumSizes] = {0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f};

// The style of the text labels; the text is aligned to the far side and centred vertically.
const IText kVersionStyle(24.f, IColor(128, 255, 255, 255), kFontFile, EAlign::Far,
                          EVAlign::Middle);

// Converts a table area of whole numbers into the framework's float rectangle.
IRECT toIRECT(const Rect& r) {
  return IRECT(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
               static_cast<float>(r.bottom));
}

// Only these three parameters drive the indicators, so only their changes recheck them.
bool isIndicatorParam(int paramIdx) {
  return paramIdx == kTridentMode || paramIdx == kDetuneBrass || paramIdx == kDetuneStrings;
}

} // namespace

// Layout runs through the stored function each time the framework builds graphics, not in this
// constructor.
HalvoraEditor::HalvoraEditor(Halvora& instrument)
    : GraphicsEditorDelegate(instrument), instrument_(instrument),
      versionCheck_(VersionService::maker(), Release{halvora::kReleaseNumber, halvora::kVersionText,
                                                     halvora::kProductName}) {
  SetGraphicsFactory([](GraphicsEditorDelegate& delegate) {
    auto g = std::make_unique<Graphics>(delegate, kDefaultWindowWidth, kDefaultWindowHeight,
                                        kFramesPerSecond, 1.f);
    // Already here, so the opening size is not clamped to the framework's limits.
    g->SetScaleConstraints(kMinScale, kMaxScale);
    return g;
  });
  SetLayoutFunction([this](Graphics& g) { layout(g); });
}

HalvoraEditor::~HalvoraEditor() = default;

// --- Layout -----------------------------------------------------------------------------

void HalvoraEditor::layout(Graphics& g) {
  // Pointers and laidOut_ are cleared before anything is attached, so isOpen stays false while the
  // panel is only half built.
  controls_ = Controls();
  laidOut_ = nullptr;

  // 1-2: the image strips (the unlearn strip waits for the learn switch,
  // the background comes with step 4) and the font.
  g.SetLargestImageScale(kLargestArtScale);
  for (const ImageResource& image : imageResources()) {
    if (std::strcmp(image.name, kUnlearnImage) == 0) continue;
    if (std::strcmp(image.name, kBackgroundImage) == 0) continue;
    g.LoadBitmap(image.name, image.frames);
  }
  g.LoadFont(kFontFile, kFontFile);
  // 3-5: mouse-over, the background and, behind every other control, the
  // size menu of the empty panel.
  g.EnableMouseOver(true);
  g.EnableTooltips(true);
  g.AttachBackground(kBackgroundImage);
  g.AttachControl(std::make_unique<IQMSizeContextControl>(
      *this, IRECT(0.f, 0.f, static_cast<float>(kPanelWidth), static_cast<float>(kPanelHeight)),
      kSizeMenuId));
  // 6-7: the whole panel at the instrument's GUI scale.
  g.SetScaleConstraints(kMinScale, kMaxScale);
  // The panel opens at the scale stored in the configuration, or at the default when none is
  // stored.
  g.Resize(kPanelWidth, kPanelHeight, guiScale(), true);
  // 8: the corner handle, in scale mode.
  g.AttachCornerResizer(std::make_unique<IQMCornerResizer>(g.GetBounds(), kResizerSize),
                        EUIResizerMode::Scale, false);
  // 9: the controls of the table, in order.
  for (const ControlRow& row : controlTable()) attach(g, row);
  // Set only after every row is attached, so that from here on isOpen can be true and the
  // remembered pointers are complete.
  laidOut_ = &g;
  // 10: the indicators as the parameters stand.
  showIndicators(true);
  // attach hides the voice display, so it is shown again here if it was visible before.
  if (controls_.voiceDisplay) {
    controls_.voiceDisplay->setVoiceMask(instrument_.voiceMask());
    controls_.voiceDisplay->Hide(!voicesShown_);
  }
  if (controls_.presetMenu) controls_.presetMenu->refresh();
  if (hostExtras_.layout) hostExtras_.layout(g);
}

// A row without an image gets an empty bitmap; framesOf gives the frame count by name. Only the
// kinds updated later are remembered in controls_. An indicator for any other parameter is
// attached but not remembered.
void HalvoraEditor::attach(Graphics& g, const ControlRow& row) {
  const auto image = [&g](const char* name) {
    return name ? g.LoadBitmap(name, framesOf(name)) : IBitmap();
  };
  const float x = static_cast<float>(row.x), y = static_cast<float>(row.y);
  switch (row.kind) {
  case ControlKind::PresetMenu:
    controls_.presetMenu = g.AttachControl(
        std::make_unique<IQMPresetMenu>(*this, toIRECT(row.area), toIRECT(row.secondArea)));
    break;
  case ControlKind::ProgramButton:
    g.AttachControl(std::make_unique<IQMUtilityKick>(x, y, row.identifier, image(row.image)));
    break;
  case ControlKind::OptionMenu:
    controls_.optionMenu =
        g.AttachControl(std::make_unique<IQMOptionMenu>(*this, toIRECT(row.area), row.identifier));
    break;
  case ControlKind::MidiLearn:
    controls_.midiLearn = g.AttachControl(
        std::make_unique<IQMSwitchMidiLearn>(*this, x, y, image(row.image), row.identifier));
    break;
  case ControlKind::TextLabel:
    g.AttachControl(std::make_unique<ITextControl>(toIRECT(row.area), row.text, kVersionStyle));
    break;
  case ControlKind::VoiceDisplay:
    controls_.voiceDisplay = g.AttachControl(std::make_unique<IQMVoiceDebugger>(x, y));
    controls_.voiceDisplay->Hide(true);
    break;
  case ControlKind::PushButton:
    controls_.pushButtons.push_back(g.AttachControl(std::make_unique<IQMButtonKick>(
        x, y, row.param, image(row.image), image(row.onImage), row.litAtZero)));
    break;
  case ControlKind::Indicator: {
    IBitmapControl* indicator =
        g.AttachControl(std::make_unique<IBitmapControl>(x, y, image(row.image)));
    if (row.indicates == kTridentMode) {
      controls_.polyphony = indicator;
    } else if (row.indicates == kDetuneBrass) {
      controls_.leds[0] = indicator;
    } else if (row.indicates == kDetuneStrings) {
      controls_.leds[1] = indicator;
    }
    break;
  }
  case ControlKind::Switch:
    g.AttachControl(std::make_unique<IBSwitchControl>(x, y, image(row.image), row.param));
    break;
  case ControlKind::Knob:
    g.AttachControl(std::make_unique<IBKnobControl>(
        x, y, image(row.image), row.param, IKnobControlBase::EDirection::Vertical, row.gearing));
    break;
  case ControlKind::RangeSwitch:
    g.AttachControl(std::make_unique<IQMSwitchControl>(x, y, image(row.image), row.param, true));
    break;
  case ControlKind::KeyControl:
    g.AttachControl(std::make_unique<IQMKeyControl>(x, y, row.param));
    break;
  case ControlKind::Compare:
    controls_.compare = g.AttachControl(
        std::make_unique<IQMCompareButton>(*this, toIRECT(row.area), row.identifier));
    break;
  }
}

// Comparing with laidOut_ rules out graphics this editor never laid out, and any left after
// OnUIClose cleared it.
bool HalvoraEditor::isOpen() const {
  const Graphics* ui = GetUI();
  return ui && ui == laidOut_ && ui->WindowIsOpen();
}

// which is 1 for the brass LED and 2 for the strings LED; anything else, or a closed window, gives
// null.
qm::gfx::IBitmapControl* HalvoraEditor::detuneLed(int which) const {
  if (!isOpen() || which < 1 || which > 2) return nullptr;
  return controls_.leds[which - 1];
}

// Returns the first push button bound to the parameter, or null.
IQMButtonKick* HalvoraEditor::pushButtonFor(int paramIdx) const {
  if (!isOpen()) return nullptr;
  for (IQMButtonKick* button : controls_.pushButtons) {
    if (button->toggledParam() == paramIdx) return button;
  }
  return nullptr;
}

// --- The player's edits ----------------------------------------------------------------------

void HalvoraEditor::asOneEdit(const std::function<void()>& change) {
  edits_.changeBegins();
  change();
  edits_.changeEnds();
}

void HalvoraEditor::OnEditBegins(int) {
  edits_.changeBegins();
}

void HalvoraEditor::OnEditEnds(int) {
  edits_.changeEnds();
}

// Accepts only Control without Alt and a single-byte key. Lower-casing lets Shift+Z match.
// Returning true consumes the key, false leaves it for others.
bool HalvoraEditor::OnEditorKey(const qm::gfx::IKeyPress& key) {
  if (!key.C || key.A || key.utf8[1] != 0) return false;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(key.utf8[0])));
  if (c == 'z' && !key.S) return edits_.undo(), true;
  if ((c == 'z' && key.S) || c == 'y') return edits_.redo(), true;
  return false;
}

// --- Window size --------------------------------------------------------------------------

float HalvoraEditor::scaleForSize(int size) {
  return size >= 0 && size < GUI::kNumSizes ? kSizeScales[size] : 0.f;
}

// Records the size the window has after the request, for OnHostResize to compare against.
void HalvoraEditor::resizeUI(int size) {
  resizeToScale(scaleForSize(size));
  if (isOpen()) GetWindowSize(askedWidth_, askedHeight_);
}

void HalvoraEditor::OnHostResize(int width, int height) {
  GraphicsEditorDelegate::OnHostResize(width, height);
  // Answers a request only once: the exchanges clear the asked size. For example, asked 800 x 600
  // but shown 1000 x 750 brings up the message.
  if (askedWidth_ <= 0 || !isOpen()) return;
  const int askedWidth = std::exchange(askedWidth_, 0);
  const int askedHeight = std::exchange(askedHeight_, 0);
  int shownWidth = 0, shownHeight = 0;
  GetWindowSize(shownWidth, shownHeight);
  if (shownWidth == askedWidth && shownHeight == askedHeight) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "The host keeps the window at %d x %d: it cannot show %d x %d here. Some hosts "
                "keep the size the window opened at as its smallest, and none goes beyond the "
                "screen.",
                shownWidth, shownHeight, askedWidth, askedHeight);
  GetUI()->ShowMessageBox(text, "Window Size", EMsgBoxType::OK);
}

// The scale is stored even while the window is closed, so the next opening uses it through
// guiScale.
void HalvoraEditor::resizeToScale(float scale) {
  if (!(scale > 0.f)) return;
  instrument_.configFile().settings.guiScale = scale;
  if (isOpen()) GetUI()->Resize(kPanelWidth, kPanelHeight, scale, true);
}

// A stored scale of zero or less falls back to the default.
float HalvoraEditor::guiScale() const {
  const float scale = instrument_.settings().guiScale;
  return scale > 0.f ? scale : ConfigSettings::kDefaultGuiScale;
}

// A closed window reports its opening size, the panel width times the clamped scale; a width W at
// scale 0.5 gives W / 2.
int HalvoraEditor::windowWidth() const {
  if (isOpen()) return GetUI()->WindowWidth();
  float width = 0.f, height = 0.f, scale = 1.f;
  GetOpeningSize(width, height, scale);
  return static_cast<int>(width * scale);
}

int HalvoraEditor::windowHeight() const {
  if (isOpen()) return GetUI()->WindowHeight();
  float width = 0.f, height = 0.f, scale = 1.f;
  GetOpeningSize(width, height, scale);
  return static_cast<int>(height * scale);
}

// Always succeeds; the scale is clamped to the same limits the graphics are given.
bool HalvoraEditor::GetOpeningSize(float& width, float& height, float& drawScale) const {
  width = static_cast<float>(kPanelWidth);
  height = static_cast<float>(kPanelHeight);
  drawScale = std::clamp(guiScale(), kMinScale, kMaxScale);
  return true;
}

// The draw scale, not the window pixels, is what gets saved. The message with the file's path is
// cut to kMaxMessageLength characters.
void HalvoraEditor::saveWindowSize() {
  if (!isOpen()) return;
  Graphics& g = *GetUI();
  ConfigFile& config = instrument_.configFile();
  if (!config.saveConfig(ConfigFile::kSaveGuiScale, g.GetDrawScale())) {
    g.ShowMessageBox("Cannot save file!", "Error", EMsgBoxType::OK);
    return;
  }
  qm::BoundedString text;
  text.SetFormatted(static_cast<int>(kMaxMessageLength),
                    "The current window size was saved to the INI configuration file:\n%s",
                    config.path().c_str());
  g.ShowMessageBox(text.Get(), "Save Window Size", EMsgBoxType::OK);
}

// --- Indicators and the voice display ----------------------------------------------------

// The parameter values, not the converter's flags: those belong to the audio
// thread, the values are atomic and become the flags when applied.
HalvoraEditor::IndicatorState HalvoraEditor::indicatorState() const {
  // Trident counts from 0.5 up; either detune counts as on at any nonzero value.
  IndicatorState state;
  state.trident = instrument_.GetParam(kTridentMode)->Value() >= 0.5;
  state.detuneBrass = instrument_.GetParam(kDetuneBrass)->Value() != 0.0;
  state.detuneStrings = instrument_.GetParam(kDetuneStrings)->Value() != 0.0;
  return state;
}

// always forces a redraw; otherwise nothing happens unless the state differs from the one last
// shown.
void HalvoraEditor::showIndicators(bool always) {
  if (!isOpen()) return;
  const IndicatorState state = indicatorState();
  if (!always && state == shownIndicators_) return;
  shownIndicators_ = state;
  // Frame 2 of the polyphony strip: Trident mode is off.
  if (controls_.polyphony) controls_.polyphony->SetValueFromDelegate(state.trident ? 0.0 : 1.0);
  // Each LED is hidden while its detune is off.
  if (controls_.leds[0]) controls_.leds[0]->Hide(!state.detuneBrass);
  if (controls_.leds[1]) controls_.leds[1]->Hide(!state.detuneStrings);
}

void HalvoraEditor::updateGUI() {
  showIndicators(true);
}

// Toggles the display, taking a fresh voice mask before it appears.
void HalvoraEditor::showVoices() {
  if (!isOpen() || !controls_.voiceDisplay) return;
  const bool wasShown = voicesShown_;
  voicesShown_ = !wasShown;
  if (voicesShown_) controls_.voiceDisplay->setVoiceMask(instrument_.voiceMask());
  controls_.voiceDisplay->Hide(wasShown);
}

// Push buttons draw from the parameter, not from their own value, so those bound to it are redrawn
// here.
void HalvoraEditor::SendParameterValueToControls(int paramIdx, double normalized) {
  GraphicsEditorDelegate::SendParameterValueToControls(paramIdx, normalized);
  if (!isOpen()) return;
  for (IQMButtonKick* button : controls_.pushButtons) {
    if (button->toggledParam() == paramIdx) button->SetDirty(false);
  }
  if (isIndicatorParam(paramIdx)) showIndicators(false);
}

// --- Idle tick ------------------------------------------------------------------------------

void HalvoraEditor::OnIdle() {
  // Taken whether or not the window is open, so nothing stale waits for the
  // next opening.
  const bool learnCompleted = instrument_.takeMidiLearnCompleted();
  // Both flags are taken even when the window is closed, as the comment above says.
  const bool indicatorsChanged = instrument_.takeGUIUpdate();
  std::optional<VersionVerdict> verdict = versionCheck_.takeVerdict();
  // A closed window drops the control pointers; the taken results and any verdict are discarded.
  if (!isOpen()) {
    OnUIClose();
    return;
  }
  if (learnCompleted && controls_.midiLearn) controls_.midiLearn->switchOff();
  // A flag from the instrument forces the redraw; otherwise the state is compared with the one
  // shown.
  showIndicators(indicatorsChanged);
  if (voicesShown_ && controls_.voiceDisplay) {
    controls_.voiceDisplay->setVoiceMask(instrument_.voiceMask());
  }
  if (controls_.presetMenu) controls_.presetMenu->refresh();
  if (controls_.compare) controls_.compare->refresh();
  if (verdict && !verdict->boxes.empty()) {
    // The boxes move into a shared vector so that each answer callback keeps them alive.
    showVersionBoxes(std::make_shared<const std::vector<VersionBox>>(std::move(verdict->boxes)), 0);
  }
}

// Afterwards no remembered control is touched, and isOpen is false until the next layout.
void HalvoraEditor::OnUIClose() {
  controls_ = Controls();
  laidOut_ = nullptr;
}

// --- The version check ----------------------------------------------------------------------

void HalvoraEditor::checkVersionAgainstWeb() {
  // The verdict is picked up later, by OnIdle.
  versionCheck_.checkVersionAgainstWeb();
}

void HalvoraEditor::setVersionService(VersionService service) {
  versionCheck_.setService(std::move(service));
}

// One box after the other: the next is shown when the previous is answered.
// A window that closes in between takes the remaining answers with it.
void HalvoraEditor::showVersionBoxes(std::shared_ptr<const std::vector<VersionBox>> boxes,
                                     size_t next) {
  // Stops after the last box or once the window has closed.
  if (next >= boxes->size() || !isOpen()) return;
  const VersionBox& box = (*boxes)[next];
  const EMsgBoxType type =
      box.kind == VersionBox::Kind::YesNo ? EMsgBoxType::YesNo : EMsgBoxType::OK;
  GetUI()->ShowMessageBox(
      box.text.c_str(), box.caption.c_str(), type, [this, boxes, next](EMsgBoxResult answer) {
        const VersionBox& shown = (*boxes)[next];
        // Any answer but No opens the link, so an OK box with a link opens it too. Then the next
        // box follows.
        if (!shown.openUnlessNo.empty() && answer != EMsgBoxResult::No && isOpen()) {
          GetUI()->OpenURL(shown.openUnlessNo.c_str());
        }
        showVersionBoxes(boxes, next + 1);
      });
}

} // namespace editor
