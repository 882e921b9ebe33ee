// An editor without a window: a small plug-in with a few kinds of
// parameters, a host link that records edits and context-menu requests,
// the delegate, and the offscreen platform behind a 400 x 300 context.
// Image strips are drawn by the tests themselves into a scratch resource
// folder, so every pixel a test expects is visible in the test.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/fake_host_link.h"
#include "framework/plugin_processor.h"
#include "framework/test_plugin.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsEditorDelegate.h"
#include "graphics/IControls.h"
#include "platform/cairo/offscreen_platform.h"
#include "support/temp_folder.h"

namespace graphics_test {

using namespace qm::gfx;
using Calls = std::vector<std::string>;

// Parameters the tests bind to.
enum TestParam {
  kCutoff = 0, // double 0..1, step 0.001, default 0.5
  kOctave = 1, // enum of 3: "16'", "8'", "4'"
  kOnOff = 2,  // bool-like int 0..1
  kKey = 3,    // int 0..127, default 60
  kLevel = 4,  // double -10..10, step 0.01, default 2
};

inline qm::Config testConfig() {
  qm::Config config = test_support::instrumentConfig();
  config.plugWidth = 400;
  config.plugHeight = 300;
  config.plugMinWidth = 200;
  config.plugMaxWidth = 800;
  config.plugMinHeight = 150;
  config.plugMaxHeight = 600;
  return config;
}

class TestPlugin : public qm::PluginProcessor {
public:
  std::vector<std::string> calls;

  TestPlugin() : qm::PluginProcessor(testConfig()) {
    GetParam(kCutoff)->InitDouble("Cutoff", 0.5, 0.0, 1.0, 0.001);
    GetParam(kOctave)->InitEnum("Octave", 1, {"16'", "8'", "4'"});
    GetParam(kOnOff)->InitInt("On", 0, 0, 1);
    GetParam(kKey)->InitInt("Key", 60, 0, 127);
    GetParam(kLevel)->InitDouble("Level", 2.0, -10.0, 10.0, 0.01);
    for (int i = kLevel + 1; i < NParams(); ++i)
      GetParam(i)->InitDouble("Other", 0.0, 0.0, 1.0, 0.01);
  }

  void OnParamChangeUI(int idx, qm::EParamSource source) override {
    if (idx <= kLevel) {
      calls.push_back("changeUI " + std::to_string(idx) + " " + std::to_string(source));
    }
  }
  void OnUIClose() override {
    calls.push_back("uiClose");
    if (onUIClose) onUIClose();
  }
  std::function<void()> onUIClose;
};

// Records what the graphics side asks of the host, including its menus.
class HostLink : public test_support::RecordingHostLink {
public:
  bool hasContextMenu = true;
  struct MenuRequest {
    int paramIdx;
    int x, y;
    std::vector<qm::IHostLink::ContextMenuItem> items;
    std::function<void(int)> onChoice;
  };
  std::vector<MenuRequest> menus;

  bool PopupParameterContextMenu(int paramIdx, int x, int y,
                                 const std::vector<ContextMenuItem>& items,
                                 std::function<void(int tag)> onChoice) override {
    if (!hasContextMenu) return false;
    calls.push_back("contextMenu " + std::to_string(paramIdx));
    menus.push_back({paramIdx, x, y, items, std::move(onChoice)});
    return true;
  }
};

// A control that writes down what reaches it and paints itself in one colour.
class ProbeControl : public IControl {
public:
  using IControl::IControl;
  Calls events;
  IColor color{255, 200, 40, 40};
  int draws = 0;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    events.push_back(std::string("down") + (mod.R ? " R" : "") + (mod.L ? " L" : ""));
    IControl::OnMouseDown(x, y, mod);
  }
  void OnMouseUp(float, float, const IMouseMod&) override { events.push_back("up"); }
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override {
    events.push_back("drag " + std::to_string(static_cast<int>(dX)) + " " +
                     std::to_string(static_cast<int>(dY)));
  }
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override {
    events.push_back("dblclick");
    IControl::OnMouseDblClick(x, y, mod);
  }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override {
    events.push_back("wheel " + std::to_string(static_cast<int>(d)));
  }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override {
    events.push_back("over");
    IControl::OnMouseOver(x, y, mod);
  }
  void OnMouseOut() override {
    if (GetMouseIsOver()) events.push_back("out");
    IControl::OnMouseOut();
  }
  void OnContextSelection(int item) override {
    events.push_back("context " + std::to_string(item));
  }
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override {
    events.push_back(menu ? "menu " + std::to_string(menu->GetChosenItemIdx()) : "menu none");
    IControl::OnPopupMenuSelection(menu, valIdx);
  }
  void OnTextEntryCompletion(const char* str, int valIdx) override {
    events.push_back("text " + std::string(str) + " " + std::to_string(valIdx));
  }
  void Draw(Graphics& g) override {
    ++draws;
    g.FillRect(color, rect_);
  }
};

inline std::unique_ptr<IPopupMenu> menuOf(std::initializer_list<const char*> items) {
  return std::make_unique<IPopupMenu>("", 0, false, items);
}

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
inline IMouseMod withShift(IMouseMod mod) {
  mod.S = true;
  return mod;
}

// Writes a strip of nFrames frames, each w x h logical units at scale
// pixels per unit, stacked downwards; frame k (from 0) is filled with
// frameColor(k), an opaque colour whose red channel counts the frames.
inline uint32_t frameColor(int k, int scale = 1) {
  return 0xFF000000u | (static_cast<uint32_t>(k * 3 % 256) << 16) |
         (static_cast<uint32_t>(scale * 60) << 8) | 0x20u;
}

inline void writeStrip(const std::string& path, int w, int h, int nFrames, int scale = 1) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale * nFrames);
  cairo_t* cr = cairo_create(surface);
  for (int k = 0; k < nFrames; ++k) {
    const uint32_t c = frameColor(k, scale);
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         (c & 0xFF) / 255.0);
    cairo_rectangle(cr, 0, k * h * scale, w * scale, h * scale);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

class EditorTest : public ::testing::Test {
protected:
  EditorTest() : delegate(plugin) {
    Graphics::ClearBitmapCache();
    plugin.SetHostLink(&host);
    options.resources = {resources.path()};
    delegate.SetGraphicsFactory(
        [](GraphicsEditorDelegate& d) { return std::make_unique<Graphics>(d, 400, 300, 60, 1.f); });
    delegate.SetPlatformFactory([this]() -> std::unique_ptr<IGraphicsPlatform> {
      auto made = std::make_unique<platform::OffscreenPlatform>(options);
      platform = made.get();
      return made;
    });
    delegate.SetLayoutFunction([this](Graphics& g) {
      if (layout) layout(g);
    });
  }
  ~EditorTest() override {
    delegate.CloseWindow();
    Graphics::ClearBitmapCache();
  }

  // Opens the editor with layout as its layout function.
  Graphics& open(std::function<void(Graphics&)> layoutFunction = nullptr) {
    layout = std::move(layoutFunction);
    EXPECT_TRUE(delegate.OpenWindow(nullptr));
    ui = delegate.GetUI();
    return *ui;
  }

  template <class T>
  T* attach(std::unique_ptr<T> control) {
    return ui->AttachControl(std::move(control));
  }

  void click(float x, float y, IMouseMod mod = leftButton()) {
    ui->OnMouseDown(x, y, mod);
    ui->OnMouseUp(x, y, mod);
  }

  test_support::TempFolder resources;
  TestPlugin plugin;
  HostLink host;
  GraphicsEditorDelegate delegate;
  platform::OffscreenPlatform::Options options;
  platform::OffscreenPlatform* platform = nullptr;
  std::function<void(Graphics&)> layout;
  Graphics* ui = nullptr;
};

} // namespace graphics_test
