// HalvoraEditor: the instrument's editor. It is the graphics delegate of one
// Halvora instance and lives as long as the instance; the graphics context
// and every control exist only while the window is open.
//
// What it does:
//
//   graphics factory  a 988 x 696 context at 60 frames per second
//   layout            the ten steps: images, font, mouse-over, background,
//                     size menu, scale limits, the instrument's GUI scale,
//                     corner resizer, the 97 controls of the control table,
//                     the indicators
//   hooks             resizeUI, updateGUI, showVoices and OnIdle, which the
//                     instrument's owner forwards (see below)
//
// Threads. Everything here runs on the host's main thread. What the audio
// thread changes reaches the controls only through OnIdle (the instrument's
// 20 ms tick): the indicators are read from the parameter values, the voice
// display from the mask the audio thread publishes, a finished MIDI learn
// from its flag. The version check runs on a worker thread and its boxes
// are shown from OnIdle. Nothing touches a control once the window closed.
//
// Hook-up by the plug-in class that owns an instance and its editor:
//
//   class HalvoraPlugin : public Halvora {
//     editor::HalvoraEditor editor_{*this};   // after the Halvora part
//     void OnIdle() override { Halvora::OnIdle(); editor_.OnIdle(); }
//     void resizeUI(int size) override { editor_.resizeUI(size); }
//     void OnUIClose() override { editor_.OnUIClose(); }
//   };
//   editor_.SetPlatformFactory(...)       the window system
//   editor_.OpenWindow(parent) / CloseWindow()   from the host's view
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/control_table.h"
#include "editor/player_edits.h"
#include "graphics/GraphicsEditorDelegate.h"
#include "settings/version_check.h"

class Halvora;

namespace qm::gfx {
class Graphics;
class IBitmapControl;
} // namespace qm::gfx

namespace editor {

class IQMButtonKick;
class IQMCompareButton;
class IQMOptionMenu;
class IQMPresetMenu;
class IQMSwitchMidiLearn;
class IQMVoiceDebugger;

// The window sizes of the menus, "50%" to "800%".
namespace GUI {
enum GUISize : int { kSize50 = 0, kSize75, kSize100, kSize200, kSize400, kSize800, kNumSizes };
} // namespace GUI

class HalvoraEditor : public qm::gfx::GraphicsEditorDelegate {
public:
  static constexpr int kFramesPerSecond = 60;
  static constexpr float kMinScale = 0.25f;
  static constexpr float kMaxScale = 2.f;
  static constexpr float kResizerSize = 20.f;

  // Installs the graphics factory and the layout; the owner adds the
  // platform factory.
  explicit HalvoraEditor(Halvora& instrument);
  ~HalvoraEditor() override;

  Halvora& instrument() const { return instrument_; }

  // --- Window size ---
  // The draw scale of a GUI size (0.25, 0.375, 0.5, 1/sqrt(2), 1, 2); 0 for
  // anything else.
  static float scaleForSize(int size);
  // resizeUI(size): resizeToScale(scaleForSize(size)).
  void resizeUI(int size);
  // A scale <= 0 is ignored. Otherwise it becomes the instrument's GUI scale
  // and an open window shows the whole panel at it. Scales above 1 show the
  // panel larger (the logical area is always the whole panel).
  void resizeToScale(float scale);
  // The instrument's GUI scale; 0.5 when the configuration holds none usable.
  float guiScale() const;
  // The window in points: the open one, or the one the next opening makes.
  int windowWidth() const;
  int windowHeight() const;
  // Writes the open window's draw scale to the configuration file and says
  // so in a box ("Save Window Size").
  void saveWindowSize();

  // --- Indicators and the voice display ---
  // The polyphony indicator and the two detune LEDs follow the parameters.
  void updateGUI();
  // Shows the voice display when hidden, hides it when shown. While the
  // window is closed nothing changes.
  void showVoices();
  bool voicesShown() const { return voicesShown_; }

  // --- Hooks the owner forwards ---
  // The 20 ms tick: indicators, voice display, program display, a finished
  // MIDI learn and the version check's boxes.
  void OnIdle();
  // The window is about to close: the controls are forgotten.
  void OnUIClose();

  // --- What a host of our own adds (the standalone player) ---
  // One more entry at the end of the option menu, and controls of its own
  // laid over the panel after every layout. The plug-ins set none.
  struct HostExtras {
    std::string menuEntry; // empty: no entry
    std::function<void()> onMenuEntry;
    std::function<void(qm::gfx::Graphics&)> layout;
  };
  void setHostExtras(HostExtras extras) { hostExtras_ = std::move(extras); }
  const HostExtras& hostExtras() const { return hostExtras_; }

  // --- The online version check ---
  // Starts the check (ignored while one runs); its boxes follow on OnIdle.
  void checkVersionAgainstWeb();
  bool versionCheckBusy() const { return versionCheck_.busy(); }
  const VersionService& versionService() const { return versionCheck_.service(); }
  void setVersionService(VersionService service);

  // --- The open window's controls (null while closed) ---
  IQMPresetMenu* presetMenu() const { return isOpen() ? controls_.presetMenu : nullptr; }
  IQMOptionMenu* optionMenu() const { return isOpen() ? controls_.optionMenu : nullptr; }
  IQMCompareButton* compareButton() const { return isOpen() ? controls_.compare : nullptr; }
  IQMSwitchMidiLearn* midiLearnSwitch() const { return isOpen() ? controls_.midiLearn : nullptr; }
  IQMVoiceDebugger* voiceDisplay() const { return isOpen() ? controls_.voiceDisplay : nullptr; }
  qm::gfx::IBitmapControl* polyphonyIndicator() const {
    return isOpen() ? controls_.polyphony : nullptr;
  }
  // LED 1 (Brass detune) or LED 2 (Strings detune).
  qm::gfx::IBitmapControl* detuneLed(int which) const;
  IQMButtonKick* pushButtonFor(int paramIdx) const;

  // --- The player's edits: undo, redo and "Compare" ---
  PlayerEdits& edits() { return edits_; }
  // Runs a command that changes many values as one step of the player's.
  void asOneEdit(const std::function<void()>& change);

  // --- GraphicsEditorDelegate ---
  // Also redraws the push buttons that toggle the parameter and the
  // indicators that follow it.
  void SendParameterValueToControls(int paramIdx, double normalized) override;
  // After a window-size entry, a host that keeps another size is named in
  // a box, so the entry does not seem to do nothing.
  void OnHostResize(int width, int height) override;
  void OnEditBegins(int paramIdx) override;
  void OnEditEnds(int paramIdx) override;
  // Ctrl+Z undoes, Ctrl+Shift+Z (or Ctrl+Y) redoes.
  bool OnEditorKey(const qm::gfx::IKeyPress& key) override;

protected:
  // The whole panel at the GUI scale: the layout shows it so at every
  // opening, so the host hears of that size before the editor opens.
  bool GetOpeningSize(float& width, float& height, float& drawScale) const override;

private:
  struct Controls {
    IQMPresetMenu* presetMenu = nullptr;
    IQMOptionMenu* optionMenu = nullptr;
    IQMCompareButton* compare = nullptr;
    IQMSwitchMidiLearn* midiLearn = nullptr;
    IQMVoiceDebugger* voiceDisplay = nullptr;
    qm::gfx::IBitmapControl* polyphony = nullptr;
    qm::gfx::IBitmapControl* leds[2] = {nullptr, nullptr};
    std::vector<IQMButtonKick*> pushButtons;
  };
  struct IndicatorState {
    bool trident = false;
    bool detuneBrass = false;
    bool detuneStrings = false;
    bool operator==(const IndicatorState&) const = default;
  };

  void layout(qm::gfx::Graphics& g);
  void attach(qm::gfx::Graphics& g, const ControlRow& row);
  // The window is open and laid out by us.
  bool isOpen() const;
  IndicatorState indicatorState() const;
  void showIndicators(bool always);
  void showVersionBoxes(std::shared_ptr<const std::vector<VersionBox>> boxes, size_t next);

  Halvora& instrument_;
  PlayerEdits edits_{instrument_};
  // The window size a window-size entry asked the host for, until it answers.
  int askedWidth_ = 0;
  int askedHeight_ = 0;
  bool voicesShown_ = false;
  const qm::gfx::Graphics* laidOut_ = nullptr;
  Controls controls_;
  IndicatorState shownIndicators_;
  HostExtras hostExtras_;
  // Last: a request still running is cancelled first when we go.
  VersionCheck versionCheck_;
};

} // namespace editor
