// The player's own controls, laid over the editor's panel: a status strip
// along the bottom edge (what plays, or a banner saying what is wrong and
// where to fix it; the audio thread's load and the xruns) and the "Audio &
// MIDI" panel. Both are graphics-framework controls, drawn by the editor's
// Cairo context; the panel's choices open the framework's popup menus, so
// nothing is modal and the instrument plays on while it is open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/standalone/audio_host.h"
#include "framework/standalone/audio_settings.h"
#include "graphics/IControl.h"
#include "graphics/IPopupMenu.h"

namespace player {

class StatusStrip : public qm::gfx::IControl {
public:
  static constexpr float kHeight = 44.f;

  explicit StatusStrip(const qm::gfx::IRECT& bounds);

  // left: the audio's state or the banner, cut short when the strip is
  // too narrow; hint: after it, never cut (where to fix what the banner
  // says); right: meters and keyboard.
  void show(const std::string& left, const std::string& hint, const std::string& right,
            bool warning);
  const std::string& left() const { return left_; }

  void Draw(qm::gfx::Graphics& g) override;

private:
  std::string left_, hint_, right_;
  bool warning_ = false;
};

class AudioSettingsPanel : public qm::gfx::IControl {
public:
  static constexpr float kWidth = 1000.f;
  static constexpr float kHeight = 780.f;
  static constexpr float kMargin = 36.f;
  static constexpr float kButtonWidth = 200.f;
  static constexpr float kButtonHeight = 64.f;

  explicit AudioSettingsPanel(const qm::gfx::IRECT& bounds);

  // Shows the panel on these settings, with what there is to choose from.
  void open(const qm::standalone::AudioSettings& settings, qm::standalone::DeviceList devices,
            const std::string& status);
  void close();
  bool isOpen() const { return !IsHidden(); }
  void setStatus(const std::string& status);

  // "Apply": the settings as chosen.
  std::function<void(const qm::standalone::AudioSettings&)> onApply;

  void Draw(qm::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnPopupMenuSelection(qm::gfx::IPopupMenu* menu, int valIdx) override;
  bool OnKeyDown(float x, float y, const qm::gfx::IKeyPress& key) override;

  // The rows, top to bottom, then the two buttons.
  enum Row { kBackend, kDevice, kRate, kBuffer, kMidiInputs, kMidiChannel, kAutoConnect, kRows };
  qm::gfx::IRECT rowValueRect(int row) const;
  qm::gfx::IRECT applyRect() const;
  qm::gfx::IRECT closeRect() const;
  const qm::standalone::AudioSettings& chosen() const { return settings_; }

private:
  std::string valueText(int row) const;
  void openMenu(int row);
  std::vector<std::string> midiSources() const;

  qm::standalone::AudioSettings settings_;
  qm::standalone::DeviceList devices_;
  std::string status_;
  qm::gfx::IPopupMenu menu_;
  int menuRow_ = -1;
  std::vector<std::string> menuValues_;
};

} // namespace player
