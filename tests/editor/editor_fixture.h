// The real instrument with its real editor, drawn by the offscreen window
// system from the images the build put into the bundle. The instrument's
// owner is played by EditedHalvora, which forwards the hooks exactly as the
// plug-in class does. Settings and the home folder are scratch folders, so
// the user's own configuration is never read or written.
//
// Coordinates given to the mouse helpers are panel units (1976 x 1392), the
// logical units of the editor at every scale.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/halvora.h"
#include "editor/control_table.h"
#include "editor/file_commands.h"
#include "editor/halvora.controls.h"
#include "editor/halvora.editor.h"
#include "editor/program_controls.h"
#include "editor/window_controls.h"
#include "framework/fake_host_link.h"
#include "graphics/Graphics.h"
#include "graphics/IControls.h"
#include "platform/cairo/offscreen_platform.h"
#include "support/temp_folder.h"

namespace editor_test {

using namespace qm::gfx;

class EditedHalvora : public Halvora {
public:
  editor::HalvoraEditor editor{*this};

  void OnIdle() override {
    Halvora::OnIdle();
    editor.OnIdle();
  }
  void resizeUI(int size) override { editor.resizeUI(size); }
  void OnUIClose() override { editor.OnUIClose(); }

  bool voiceActive(int v) const { return voices[v].isActive(); }
};

// Records the host's side, its parameter menus included.
class HostLink : public test_support::RecordingHostLink {
public:
  bool PopupParameterContextMenu(int paramIdx, int, int, const std::vector<ContextMenuItem>&,
                                 std::function<void(int)>) override {
    calls.push_back("contextMenu " + std::to_string(paramIdx));
    return true;
  }
  // The calls about one parameter, in order.
  std::vector<std::string> callsFor(int paramIdx) const {
    std::vector<std::string> out;
    const std::string id = " " + std::to_string(paramIdx);
    for (const std::string& call : calls) {
      const size_t space = call.find(' ');
      if (space == std::string::npos) continue;
      const std::string rest = call.substr(space);
      if (rest == id || rest.rfind(id + " ", 0) == 0) out.push_back(call);
    }
    return out;
  }
};

inline IMouseMod leftButton() {
  IMouseMod mod;
  mod.L = true;
  return mod;
}
inline IMouseMod rightButton() {
  IMouseMod mod;
  mod.R = true;
  return mod;
}

// Public, so helper functions of the tests can drive it too.
class EditorTest : public ::testing::Test {
public:
  EditorTest()
      : settingsEnv_("XDG_CONFIG_HOME", settingsFolder.path()), homeEnv_("HOME", home.path()) {
    editor::resetDialogFolders();
    makeInstrument();
  }
  ~EditorTest() override {
    if (plug) plug->editor.CloseWindow();
  }

  // A fresh instance, on the factory bank, with the configuration as it is
  // in the scratch folder now.
  void makeInstrument() {
    if (plug) plug->editor.CloseWindow();
    plug.reset();
    plug = std::make_unique<EditedHalvora>();
    plug->SetHostLink(&host);
    plug->LoadBankFromFXB(HALVORA_RESOURCES_DIR "/init.fxb");
    plug->changePreset(0);
    host.calls.clear();
    options.resources = {HALVORA_RESOURCES_DIR};
    plug->editor.SetPlatformFactory([this]() -> std::unique_ptr<IGraphicsPlatform> {
      auto made = std::make_unique<platform::OffscreenPlatform>(options);
      platform = made.get();
      return made;
    });
  }

  std::string configPath() const { return settingsFolder.path() + "/Quillmere/halvora.ini"; }
  std::string configText() const { return test_support::readText(configPath()); }

  editor::HalvoraEditor& editor() { return plug->editor; }

  // Opens the window and draws its first frame.
  Graphics& open() {
    EXPECT_TRUE(plug->editor.OpenWindow(nullptr));
    ui = plug->editor.GetUI();
    EXPECT_NE(ui, nullptr);
    platform->Tick();
    return *ui;
  }
  void close() {
    plug->editor.CloseWindow();
    ui = nullptr;
    platform = nullptr;
  }
  void idle() { plug->OnIdleTick(); }
  void answer() { platform->DeliverAnswers(); }

  // Control number n of the control table (1-based, as the layout counts).
  IControl* control(int n) const { return ui->GetControl(n + 1); }
  template <class T>
  T* control(int n) const {
    return dynamic_cast<T*>(control(n));
  }
  // The centre of control number n.
  std::pair<float, float> centreOf(int n) const {
    const IRECT r = control(n)->GetRECT();
    return {r.MW(), r.MH()};
  }

  void click(float x, float y, IMouseMod mod = leftButton()) {
    ui->OnMouseDown(x, y, mod);
    ui->OnMouseUp(x, y, mod);
  }
  void clickControl(int n, IMouseMod mod = leftButton()) {
    const auto [x, y] = centreOf(n);
    click(x, y, mod);
  }
  // Chooses path in the next menu, then lets the window system answer.
  void choose(std::vector<int> path) {
    platform->script().menuChoices.push_back(std::move(path));
    answer();
  }

  double value(int param) const { return plug->GetParam(param)->Value(); }
  void setValue(int param, double realValue) { plug->GetParam(param)->Set(realValue); }

  test_support::TempFolder settingsFolder;
  test_support::TempFolder home;
  test_support::TempFolder files;
  HostLink host;
  std::unique_ptr<EditedHalvora> plug;
  platform::OffscreenPlatform::Options options;
  platform::OffscreenPlatform* platform = nullptr;
  Graphics* ui = nullptr;

private:
  test_support::ScopedEnv settingsEnv_;
  test_support::ScopedEnv homeEnv_;
};

} // namespace editor_test
