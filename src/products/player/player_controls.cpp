/*
 * Two overlay controls for the player's window. StatusStrip only keeps the texts handed to show
 * and redraws when one of them changes, measuring the right-hand meters first and cutting the left
 * text to fit what remains. AudioSettingsPanel edits its own copy of the settings: each row opens
 * a popup menu built by openMenu, whose items line up by index with menuValues_, and
 * OnPopupMenuSelection turns the chosen value back into a setting for menuRow_. The copy leaves
 * the panel only through onApply when Apply is clicked, while Close and Escape just hide the
 * panel.
 */
#include "products/player/player_controls.h"

#include <algorithm>

#include "editor/control_table.h"
#include "graphics/Graphics.h"

namespace player {

namespace {

using qm::gfx::EAlign;
using qm::gfx::EVAlign;
using qm::gfx::IColor;
using qm::gfx::IRECT;
using qm::gfx::IText;
using qm::standalone::AudioSettings;
using qm::standalone::Backend;

constexpr IColor kStripBackground{200, 16, 16, 20};
constexpr IColor kWarningBackground{230, 150, 40, 20};
constexpr IColor kPanelBackground{245, 28, 28, 34};
constexpr IColor kPanelEdge{255, 230, 120, 20};
constexpr IColor kRowBackground{255, 48, 48, 56};
constexpr IColor kButtonBackground{255, 230, 120, 20};
constexpr IColor kText{255, 235, 235, 235};
constexpr IColor kDimText{255, 160, 160, 170};
constexpr float kRowHeight = 62.f;
constexpr float kRowGap = 10.f;
constexpr float kLabelWidth = 330.f;
constexpr float kTitleHeight = 90.f;
constexpr float kStatusHeight = 60.f;

// Indexed by the Row enum, so the seven labels must keep the order kBackend through kAutoConnect.
constexpr const char* kRowLabels[] = {
    "Backend",     "Device",       "Sample rate",         "Buffer size",
    "MIDI inputs", "MIDI channel", "Auto-connect outputs"};
// The menus offer only these; a saved rate or buffer outside the list still shows in its row, but
// no item is checked.
constexpr int kRates[] = {44100, 48000, 88200, 96000};
constexpr int kBuffers[] = {64, 128, 256, 512, 1024, 2048};
constexpr const char* kAllSources = "All sources";

IText text(float size, const IColor& color, EAlign align = EAlign::Near) {
  return IText(size, color, editor::kFontFile, align, EVAlign::Middle);
}

// The text cut, with an ellipsis, to at most `room` logical units.
std::string elided(qm::gfx::Graphics& g, const IText& style, const std::string& full, float room) {
  IRECT box;
  std::string cut = full;
  // The ellipsis is added only once something has been cut.
  const auto shown = [&] { return cut.size() < full.size() ? cut + "\u2026" : cut; };
  while (!cut.empty() && g.MeasureText(style, shown().c_str(), box) > room) {
    // One whole UTF-8 character off the end.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
  }
  return shown();
}

} // namespace

StatusStrip::StatusStrip(const IRECT& bounds) : IControl(bounds) {
  // The strip lets clicks pass through to the editor beneath.
  SetIgnoreMouse(true);
}

void StatusStrip::show(const std::string& left, const std::string& hint, const std::string& right,
                       bool warning) {
  // Repeating the same texts costs no redraw.
  if (left == left_ && hint == hint_ && right == right_ && warning == warning_) return;
  left_ = left;
  hint_ = hint;
  right_ = right;
  warning_ = warning;
  SetDirty(false);
}

void StatusStrip::Draw(qm::gfx::Graphics& g) {
  const IRECT r = GetRECT();
  g.FillRect(warning_ ? kWarningBackground : kStripBackground, r);
  const IRECT inner(r.L + 16.f, r.T, r.R - 16.f, r.B);
  const IText style = text(26.f, kText, EAlign::Far);
  IRECT box;
  // The right text is measured before it is drawn right-aligned, so the left side knows how much
  // room it has.
  const float rightWidth = g.MeasureText(style, right_.c_str(), box);
  g.DrawText(style, right_.c_str(), inner);
  // The left text gives way to the meters: cut, with an ellipsis, to what
  // is left of the strip.
  const IText leftStyle = text(26.f, kText, EAlign::Near);
  const float hintWidth = hint_.empty() ? 0.f : g.MeasureText(leftStyle, hint_.c_str(), box);
  // Example: an inner width of 800 with right 300 and hint 200 leaves room = 800 - 300 - 200 - 40
  // = 260; a negative room shrinks the left text to a lone ellipsis.
  const float room = inner.W() - rightWidth - hintWidth - 40.f;
  const std::string left = elided(g, leftStyle, left_, room);
  const float leftWidth = g.MeasureText(leftStyle, left.c_str(), box);
  g.DrawText(leftStyle, left.c_str(), IRECT(inner.L, inner.T, inner.L + room, inner.B));
  if (!hint_.empty())
    g.DrawText(leftStyle, hint_.c_str(),
               IRECT(inner.L + leftWidth, inner.T, inner.L + leftWidth + hintWidth + 1.f, inner.B));
}

AudioSettingsPanel::AudioSettingsPanel(const IRECT& bounds) : IControl(bounds) {
  // Hidden until open() is called.
  Hide(true);
}

void AudioSettingsPanel::open(const AudioSettings& settings, qm::standalone::DeviceList devices,
                              const std::string& status) {
  settings_ = settings;
  // The device list is taken by value and moved in, so the panel keeps its own copy while it is
  // open.
  devices_ = std::move(devices);
  status_ = status;
  Hide(false);
  SetDirty(false);
}

void AudioSettingsPanel::close() {
  Hide(true);
  // Marks every control dirty so that the editor redraws where the panel covered it.
  if (qm::gfx::Graphics* ui = GetUI()) ui->SetAllControlsDirty();
}

void AudioSettingsPanel::setStatus(const std::string& status) {
  if (status == status_) return;
  status_ = status;
  SetDirty(false);
}

IRECT AudioSettingsPanel::rowValueRect(int row) const {
  const IRECT r = GetRECT();
  // Example: row 2 starts at T + 90 + 2 × (62 + 10) = T + 234 and ends 62 units lower, to the
  // right of the 330-unit label column.
  const float top = r.T + kTitleHeight + static_cast<float>(row) * (kRowHeight + kRowGap);
  return IRECT(r.L + AudioSettingsPanel::kMargin + kLabelWidth, top,
               r.R - AudioSettingsPanel::kMargin, top + kRowHeight);
}

IRECT AudioSettingsPanel::applyRect() const {
  const IRECT r = GetRECT();
  // Apply sits one button width plus a 20-unit gap left of Close, on the same bottom margin.
  return IRECT(r.R - AudioSettingsPanel::kMargin - 2 * AudioSettingsPanel::kButtonWidth - 20.f,
               r.B - AudioSettingsPanel::kMargin - AudioSettingsPanel::kButtonHeight,
               r.R - AudioSettingsPanel::kMargin - AudioSettingsPanel::kButtonWidth - 20.f,
               r.B - AudioSettingsPanel::kMargin);
}

IRECT AudioSettingsPanel::closeRect() const {
  const IRECT r = GetRECT();
  return IRECT(r.R - AudioSettingsPanel::kMargin - AudioSettingsPanel::kButtonWidth,
               r.B - AudioSettingsPanel::kMargin - AudioSettingsPanel::kButtonHeight,
               r.R - AudioSettingsPanel::kMargin, r.B - AudioSettingsPanel::kMargin);
}

std::vector<std::string> AudioSettingsPanel::midiSources() const {
  std::vector<std::string> sources = devices_.jackMidiSources;
  for (const std::string& source : devices_.sequencerSources) {
    // "20:0 Keystation:Keystation MIDI 1": the address is what is stored.
    sources.push_back(source.substr(0, source.find(' ')));
  }
  return sources;
}

std::string AudioSettingsPanel::valueText(int row) const {
  switch (row) {
  case kBackend:
    return std::string(qm::standalone::backendName(settings_.backend));
  case kDevice:
    // Under JACK these rows show the server's values, while the stored device, rate and buffer
    // stay as they were.
    return settings_.backend == Backend::Jack ? "the JACK server's" : settings_.device;
  case kRate:
    return settings_.backend == Backend::Jack ? "the JACK server's"
                                              : std::to_string(settings_.sampleRate) + " Hz";
  case kBuffer:
    return settings_.backend == Backend::Jack ? "the JACK server's"
                                              : std::to_string(settings_.bufferSize) + " frames";
  case kMidiInputs: {
    if (settings_.midiInputs.empty()) return kAllSources;
    std::string names;
    for (const std::string& name : settings_.midiInputs)
      names += (names.empty() ? "" : ", ") + name;
    return names;
  }
  case kMidiChannel:
    return settings_.midiChannel == AudioSettings::kOmni ? "Omni"
                                                         : std::to_string(settings_.midiChannel);
  case kAutoConnect:
    return settings_.autoConnect ? "On" : "Off";
  default:
    return {};
  }
}

void AudioSettingsPanel::Draw(qm::gfx::Graphics& g) {
  const IRECT r = GetRECT();
  g.FillRect(kPanelEdge, r);
  // The edge colour is filled first and the background 4 units inside it, which leaves a 4-unit
  // frame.
  g.FillRect(kPanelBackground, IRECT(r.L + 4.f, r.T + 4.f, r.R - 4.f, r.B - 4.f));
  g.DrawText(text(40.f, kText), "Audio & MIDI",
             IRECT(r.L + AudioSettingsPanel::kMargin, r.T + 16.f, r.R - AudioSettingsPanel::kMargin,
                   r.T + kTitleHeight - 10.f));
  for (int row = 0; row < kRows; ++row) {
    const IRECT value = rowValueRect(row);
    g.DrawText(text(28.f, kDimText), kRowLabels[row],
               IRECT(r.L + AudioSettingsPanel::kMargin, value.T, value.L - 10.f, value.B));
    g.FillRect(kRowBackground, value);
    g.DrawText(text(28.f, kText), valueText(row).c_str(),
               IRECT(value.L + 16.f, value.T, value.R - 50.f, value.B));
    // The sign of a menu behind the value.
    const float cx = value.R - 28.f, cy = value.MH();
    g.FillTriangle(kDimText, cx - 9.f, cy - 5.f, cx + 9.f, cy - 5.f, cx, cy + 6.f);
  }
  // The status line sits 10 units below the last row.
  const float statusTop = rowValueRect(kRows - 1).B + 10.f;
  const IRECT statusArea(r.L + AudioSettingsPanel::kMargin, statusTop,
                         r.R - AudioSettingsPanel::kMargin, statusTop + kStatusHeight);
  const IText statusStyle = text(24.f, kDimText);
  g.DrawText(statusStyle, elided(g, statusStyle, status_, statusArea.W()).c_str(), statusArea);
  g.FillRect(kButtonBackground, applyRect());
  g.DrawText(text(30.f, kText, EAlign::Center), "Apply", applyRect());
  g.FillRect(kRowBackground, closeRect());
  g.DrawText(text(30.f, kText, EAlign::Center), "Close", closeRect());
}

void AudioSettingsPanel::OnMouseDown(float x, float y, const qm::gfx::IMouseMod&) {
  if (applyRect().Contains(x, y)) {
    // The panel stays open after Apply, with its copy unchanged, and nothing happens when no
    // callback is set.
    if (onApply) onApply(settings_);
    return;
  }
  if (closeRect().Contains(x, y)) {
    close();
    return;
  }
  for (int row = 0; row < kRows; ++row) {
    if (!rowValueRect(row).Contains(x, y)) continue;
    // Auto-connect is toggled in place; every other row opens a menu.
    if (row == kAutoConnect) {
      settings_.autoConnect = !settings_.autoConnect;
      SetDirty(false);
    } else {
      openMenu(row);
    }
    return;
  }
}

bool AudioSettingsPanel::OnKeyDown(float, float, const qm::gfx::IKeyPress& key) {
  // Any key other than Escape is reported as not handled.
  if (key.VK != qm::gfx::kVK_ESCAPE) return false;
  close();
  return true;
}

void AudioSettingsPanel::openMenu(int row) {
  qm::gfx::Graphics* ui = GetUI();
  if (!ui) return;
  // The menu is rebuilt on each opening, and the chosen index is reset so a stale selection is
  // rejected by the range check on selection.
  menu_.Clear();
  menu_.SetChosenItemIdx(-1);
  menuValues_.clear();
  // Keeps the menu and menuValues_ in step: item i carries menuValues_[i], which is what the
  // selection parses.
  const auto add = [&](const std::string& label, const std::string& value, bool checked) {
    menu_.AddItem(label.c_str(), qm::gfx::IPopupMenu::kAppend,
                  checked ? qm::gfx::IPopupMenu::Item::kChecked
                          : qm::gfx::IPopupMenu::Item::kNoFlags);
    menuValues_.push_back(value);
  };
  switch (row) {
  case kBackend:
    for (Backend b : {Backend::Auto, Backend::Jack, Backend::Alsa, Backend::None}) {
      const std::string name(qm::standalone::backendName(b));
      add(name, name, settings_.backend == b);
    }
    break;
  case kDevice: {
    std::vector<std::string> names = devices_.alsaDevices;
    if (std::find(names.begin(), names.end(), settings_.device) == names.end())
      names.insert(names.begin(), settings_.device);
    for (const std::string& name : names) add(name, name, name == settings_.device);
    break;
  }
  case kRate:
    for (int rate : kRates)
      add(std::to_string(rate) + " Hz", std::to_string(rate), rate == settings_.sampleRate);
    break;
  case kBuffer:
    for (int frames : kBuffers)
      add(std::to_string(frames) + " frames", std::to_string(frames),
          frames == settings_.bufferSize);
    break;
  case kMidiInputs:
    // Its value is empty, which the selection reads as clearing the list.
    add(kAllSources, "", settings_.midiInputs.empty());
    for (const std::string& source : midiSources()) {
      const bool chosen = std::find(settings_.midiInputs.begin(), settings_.midiInputs.end(),
                                    source) != settings_.midiInputs.end();
      add(source, source, chosen);
    }
    break;
  case kMidiChannel:
    // Omni carries "0", which the selection stores as the number 0.
    add("Omni", "0", settings_.midiChannel == AudioSettings::kOmni);
    for (int channel = 1; channel <= 16; ++channel)
      add(std::to_string(channel), std::to_string(channel), channel == settings_.midiChannel);
    break;
  default:
    // Rows without a menu return before menuRow_ is set, so an earlier value stays.
    return;
  }
  menuRow_ = row;
  const IRECT value = rowValueRect(row);
  // A zero-size rectangle at the value's bottom-left corner anchors the popup just below the row.
  ui->CreatePopupMenu(*this, menu_, IRECT(value.L, value.B, value.L, value.B));
}

void AudioSettingsPanel::OnPopupMenuSelection(qm::gfx::IPopupMenu* menu, int) {
  if (menu != &menu_) return;
  const int chosen = menu->GetChosenItemIdx();
  // An index outside the values, such as -1 for a dismissed menu, changes nothing.
  if (chosen < 0 || chosen >= static_cast<int>(menuValues_.size())) return;
  const std::string& value = menuValues_[static_cast<size_t>(chosen)];
  switch (menuRow_) {
  case kBackend:
    if (auto backend = qm::standalone::parseBackend(value)) settings_.backend = *backend;
    break;
  case kDevice:
    settings_.device = value;
    // Choosing a device while on JACK moves the backend to ALSA, as --device does on the command
    // line.
    if (settings_.backend == Backend::Jack) settings_.backend = Backend::Alsa;
    break;
  case kRate:
    settings_.sampleRate = std::stoi(value);
    break;
  case kBuffer:
    settings_.bufferSize = std::stoi(value);
    break;
  case kMidiInputs: {
    if (value.empty()) {
      settings_.midiInputs.clear();
      break;
    }
    auto& inputs = settings_.midiInputs;
    const auto it = std::find(inputs.begin(), inputs.end(), value);
    // Each pick toggles one source: [a] becomes [a, b] when b is picked, and picking a then leaves
    // [b].
    if (it == inputs.end()) {
      inputs.push_back(value);
    } else {
      inputs.erase(it);
    }
    break;
  }
  case kMidiChannel:
    settings_.midiChannel = std::stoi(value);
    break;
  default:
    break;
  }
  SetDirty(false);
}

} // namespace player
