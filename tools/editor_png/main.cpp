// halvora-editor-png: draws the instrument's editor, as it opens on the
// current program, into a PNG file - the picture of the panel for the README
// and for anyone who wants to see a bank's program without a host.
//
// It builds the instrument in-process (beside the bundle it takes the
// bundle's initial bank and images) and opens the editor on the offscreen
// window system. The user's own configuration is neither read nor written:
// the instance keeps its settings in a scratch folder.
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/halvora.h"
#include "editor/halvora.editor.h"
#include "platform/cairo/offscreen_platform.h"
#include "platform/paths.h"

namespace {

class EditedHalvora : public Halvora {
public:
  editor::HalvoraEditor editor{*this};
  void OnIdle() override {
    Halvora::OnIdle();
    editor.OnIdle();
  }
  void resizeUI(int size) override { editor.resizeUI(size); }
  void OnUIClose() override { editor.OnUIClose(); }
};

int fail(const std::string& message) {
  std::fprintf(stderr, "halvora-editor-png: %s\n", message.c_str());
  return 1;
}

// A settings folder of our own for as long as we run.
class ScratchSettings {
public:
  ScratchSettings() {
    char pattern[] = "/tmp/halvora-editor-png-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
    if (!path_.empty()) setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~ScratchSettings() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool ok() const { return !path_.empty(); }

private:
  std::string path_;
};

} // namespace

int main(int argc, char** argv) {
  std::string output;
  double scale = 0.5;
  std::optional<int> program;
  std::string bank;
  std::string resources =
      platform::joinPath(platform::pluginFolder(), "Halvora.vst3/Contents/Resources");

  CLI::App app("Draws the Halvora editor on the current program into a PNG file.");
  app.add_option("file", output, "The PNG file to write")->required();
  app.add_option("--scale", scale,
                 "Draw scale: 0.5 is the default 988 x 696 window, 1.0 the whole panel at "
                 "1976 x 1392")
      ->check(CLI::Range(0.25, 2.0));
  app.add_option("--program", program, "The program to show (0-63)")->check(CLI::Range(0, 63));
  app.add_option("--bank", bank, "A bank file (FXB) to load first")->check(CLI::ExistingFile);
  app.add_option("--resources", resources, "The folder with the editor's images and font")
      ->check(CLI::ExistingDirectory);
  CLI11_PARSE(app, argc, argv);

  ScratchSettings settings;
  if (!settings.ok()) return fail("cannot make a scratch settings folder");
  auto plug = std::make_unique<EditedHalvora>();
  if (!bank.empty() && !plug->LoadBankFromFXB(bank)) return fail("cannot load the bank " + bank);
  if (program && !plug->changePreset(*program)) return fail("cannot select the program");

  platform::OffscreenPlatform::Options options;
  options.resources = {resources};
  platform::OffscreenPlatform* window = nullptr;
  plug->editor.SetPlatformFactory([&]() -> std::unique_ptr<qm::gfx::IGraphicsPlatform> {
    auto made = std::make_unique<platform::OffscreenPlatform>(options);
    window = made.get();
    return made;
  });
  plug->editor.resizeToScale(static_cast<float>(scale));
  if (!plug->editor.OpenWindow(nullptr) || !window) return fail("cannot open the editor");
  plug->OnIdleTick();
  window->Tick();
  const bool written = window->WritePNG(output);
  plug->editor.CloseWindow();
  if (!written) return fail("cannot write " + output);
  std::printf("%s: %d x %d\n", output.c_str(), plug->editor.windowWidth(),
              plug->editor.windowHeight());
  return 0;
}
