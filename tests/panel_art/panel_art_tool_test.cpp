// The panel_art command as the build and ./run panel call it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/control_table.h"
#include "panel_art/canvas.h"
#include "support/temp_folder.h"

namespace {

using test_support::readText;
using test_support::TempFolder;
using test_support::writeText;

// Outcome of one run of the tool: its exit code, or -1 when the process did not exit normally, and
// everything it wrote to standard error.
struct ToolRun {
  int exitCode = -1;
  std::string err;
};

// Wraps an argument in single quotes for the shell so spaces and other characters pass unchanged;
// each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string quoted(const std::string& arg) {
  std::string q(1, '\'');
  for (char c : arg) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

ToolRun runTool(const std::vector<std::string>& args) {
  // One folder serves every run; 2> truncates the file, so each run reads back only its own
  // standard error, while standard output is thrown away.
  static TempFolder streams;
  std::string command = quoted(HALVORA_PANEL_ART_TOOL);
  for (const std::string& a : args) command.append(" ").append(quoted(a));
  command.append(" >/dev/null 2>").append(quoted(streams / "err"));
  // std::system returns a wait status, so a run ended by a signal reports -1 rather than an exit
  // code.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(streams / "err")};
}

bool emptyFolder(const std::string& path) {
  return std::filesystem::is_empty(path);
}

TEST(PanelArtTool, RefusesBadInputWithAMessageAndWritesNothing) {
  TempFolder scratch;
  writeText(scratch / "bad.txt", "== Sounds ==\n[00] One\n> A sound\nNo Such Parameter = 1\n");
  const std::string out = scratch / "out";
  std::filesystem::create_directory(out);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--fonts", scratch / "nowhere"}, "Roboto-Light.ttf not found"},
      {{"--fonts", HALVORA_ROBOTO_DIR, "--factory", scratch / "missing.txt"}, "cannot read"},
      {{"--fonts", HALVORA_ROBOTO_DIR, "--factory", scratch / "bad.txt"}, "bad.txt:4"},
      {{"--fonts", HALVORA_ROBOTO_DIR, "--program", "64"}, "--program"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    const std::string picture = std::filesystem::path(out) / "panel.png";
    // Every case also asks for resources and a composite inside out, so the folder still being
    // empty afterwards shows that a refused run writes nothing.
    for (const std::string& a :
         {std::string("--resources"), out, std::string("--composite"), picture})
      args.push_back(a);
    const ToolRun run = runTool(args);
    EXPECT_NE(run.exitCode, 0) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(emptyFolder(out)) << c.message;
  }
}

TEST(PanelArtTool, DrawsTheEditorAtFullAndDefaultSize) {
  TempFolder scratch;
  const ToolRun run =
      runTool({"--fonts", HALVORA_ROBOTO_DIR, "--factory", HALVORA_FACTORY_SOURCE, "--composite",
               scratch / "full.png", "--composite-half", scratch / "half.jpg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string error;
  panel_art::Surface full = panel_art::readPng(scratch / "full.png", error);
  ASSERT_TRUE(full) << error;
  EXPECT_EQ(cairo_image_surface_get_width(full.get()), editor::kPanelWidth);
  EXPECT_EQ(cairo_image_surface_get_height(full.get()), editor::kPanelHeight);
  panel_art::Surface half = panel_art::readJpeg(scratch / "half.jpg", error);
  ASSERT_TRUE(half) << error;
  EXPECT_EQ(cairo_image_surface_get_width(half.get()), editor::kDefaultWindowWidth);
  EXPECT_EQ(cairo_image_surface_get_height(half.get()), editor::kDefaultWindowHeight);
}

} // namespace
