// panel_art: draws every image of the editor from code, at 1x to 4x, into
// the bundle's resources, copies the editor's font beside them, and writes
// the manifest of what the background prints where. It can also write a
// picture of the whole editor (--composite, --composite-half).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/parameter_table.h"
#include "editor/control_table.h"
#include "factory_bank/factory_source.h"
#include "panel_art/canvas.h"
#include "panel_art/composite.h"
#include "panel_art/geometry.h"
#include "panel_art/icon.h"
#include "panel_art/manifest.h"
#include "panel_art/panel.h"
#include "panel_art/strips.h"
#include "platform/files.h"

namespace {

constexpr int kJpegQuality = 92;
constexpr const char* kIconFile = "icon.png";

// Prints the message and returns exit status 1, so main can return fail(...) directly.
int fail(const std::string& message) {
  std::fprintf(stderr, "panel_art: %s\n", message.c_str());
  return 1;
}

// "halknob.png" at scale 2 is "halknob@2x.png".
std::string scaledName(const std::string& name, int scale) {
  if (scale == 1) return name;
  const size_t dot = name.rfind('.');
  return name.substr(0, dot) + "@" + std::to_string(scale) + "x" + name.substr(dot);
}

bool writeImage(cairo_surface_t* surface, const std::string& path, std::string& error) {
  // The format is chosen by a case-sensitive extension: only ".jpg" and ".jpeg" give JPEG. Any
  // other name, ".JPG" included, is written as PNG.
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".jpg" || ext == ".jpeg")
    return panel_art::writeJpeg(surface, path, kJpegQuality, error);
  return panel_art::writePng(surface, path, error);
}

} // namespace

int main(int argc, char** argv) {
  CLI::App app{"Draws the editor's panel, knobs, switches and buttons at 1x to 4x."};
  std::string fontFolder, resources, manifestPath, composite, compositeHalf, factorySource;
  int program = 0;
  app.add_option("--fonts", fontFolder, "Folder of the Roboto font files")->required();
  app.add_option("--resources", resources,
                 "Write every image at 1x to 4x, and Roboto-Regular.ttf, into this folder");
  app.add_option("--manifest", manifestPath, "Write what the background prints where");
  app.add_option("--composite", composite,
                 "Write a picture of the whole editor at 100 % (.png or .jpg)");
  app.add_option("--composite-half", compositeHalf,
                 "The same picture at 50 %, the editor's default size");
  app.add_option("--factory", factorySource,
                 "Show a program of this factory bank source instead of the defaults");
  app.add_option("--program", program, "The program of --factory to show (0-63)")
      ->check(CLI::Range(0, 63));
  CLI11_PARSE(app, argc, argv);

  // The faces must load before anything is drawn; a missing file stops the run with the name
  // reported by error().
  panel_art::Fonts fonts(fontFolder);
  if (!fonts.ok()) return fail(fonts.error());

  panel_art::EditorState state = panel_art::defaultState();
  if (!factorySource.empty()) {
    std::string text;
    if (!platform::readFile(factorySource, text)) return fail("cannot read " + factorySource);
    const factory::ParseResult bank = factory::parseSource(text, factorySource);
    if (!bank.ok()) return fail(bank.error);
    // The program index has already been limited to 0..63 by the option check.
    state.values = bank.programs[program].values;
    state.program = program;
    state.programName = bank.programs[program].name;
  }

  std::string error;
  // --resources is optional. Without it, the strips are still drawn, for the manifest and the
  // composite picture.
  if (!resources.empty() && !platform::createFolders(resources))
    return fail("cannot create " + resources);

  panel_art::Manifest manifest;
  std::map<std::string, panel_art::Surface> strips; // 1x, for the composite
  for (const editor::ImageResource& image : editor::imageResources()) {
    const std::string name = image.name;
    // The background is not a strip; renderPanel draws it further down.
    if (name == editor::kBackgroundImage) continue;
    const panel_art::FrameSize size = panel_art::frameSize(name);
    // Every image the editor loads needs a size in the geometry table, or the run fails here.
    if (size.width == 0) return fail("no drawing for " + name);
    manifest.frames.push_back({name, image.frames, size, panel_art::solidPart(name)});
    for (int scale = 1; scale <= editor::kLargestArtScale; ++scale) {
      panel_art::Surface strip = panel_art::drawStrip(name, image.frames, scale, fonts);
      if (!resources.empty() &&
          !writeImage(strip.get(), resources + "/" + scaledName(name, scale), error))
        return fail(error);
      // Only the 1x strip is kept, for the composite picture. Larger scales are released as each
      // loop pass ends.
      if (scale == 1) strips[name] = std::move(strip);
    }
  }

  // The 1x panel is always rendered with the manifest, so the manifest gets the printed items
  // once. The larger scales below pass nullptr so nothing is recorded twice.
  panel_art::Surface back = panel_art::renderPanel(1, fonts, &manifest);
  if (!resources.empty()) {
    const std::string name = editor::kBackgroundImage;
    if (!writeImage(back.get(), resources + "/" + name, error)) return fail(error);
    for (int scale = 2; scale <= editor::kLargestArtScale; ++scale) {
      panel_art::Surface larger = panel_art::renderPanel(scale, fonts, nullptr);
      if (!writeImage(larger.get(), resources + "/" + scaledName(name, scale), error))
        return fail(error);
    }

    std::string font;
    // The editor's font is copied beside the images from the very file the panel art drew with.
    if (!platform::readFile(fonts.regularPath(), font))
      return fail("cannot read " + fonts.regularPath());
    if (!platform::replaceFile(resources + "/" + editor::kFontFile, font))
      return fail("cannot write " + resources + "/" + editor::kFontFile);

    // The standalone player's window and desktop icon.
    panel_art::Surface icon = panel_art::drawIcon(fonts);
    if (!writeImage(icon.get(), resources + "/" + kIconFile, error)) return fail(error);
  }

  // The manifest is written only after renderPanel has filled in its printed records.
  if (!manifestPath.empty() && !platform::replaceFile(manifestPath, manifest.write()))
    return fail("cannot write " + manifestPath);

  if (!composite.empty() || !compositeHalf.empty()) {
    panel_art::Surface picture = panel_art::composeEditor(
        back.get(), [&strips](const std::string& name) { return strips.at(name).get(); }, fonts,
        state);
    if (!composite.empty() && !writeImage(picture.get(), composite, error)) return fail(error);
    if (!compositeHalf.empty()) {
      // The half-size picture is shrunk from the 100 % picture, not drawn again.
      panel_art::Surface half = panel_art::scaled(picture.get(), 0.5);
      if (!writeImage(half.get(), compositeHalf, error)) return fail(error);
    }
  }
  return 0;
}
