// The control table against the parameter table and the resource table: the
// editor attaches from it and the panel art is printed from it, so a wrong
// row would put a knob on the wrong parameter or on an image that does not
// exist.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/parameter_table.h"
#include "editor/control_table.h"

namespace {

using editor::ControlKind;
using editor::ControlRow;

int valueCount(const ParamSpec& p) {
  return static_cast<int>(p.max - p.min) + 1;
}

bool stepped(const ParamSpec& p) {
  return p.kind == ParamKind::Enum || p.kind == ParamKind::Int;
}

TEST(ControlTable, EveryParameterButSixHasExactlyOneControl) {
  std::multiset<int> bound;
  for (const ControlRow& row : editor::controlTable()) {
    if (row.param == editor::kNoParam) continue;
    ASSERT_GE(row.param, 0);
    ASSERT_LT(row.param, kNumParams);
    bound.insert(row.param);
  }
  std::set<std::string> unbound;
  for (int p = 0; p < kNumParams; ++p) {
    EXPECT_LE(bound.count(p), 1u) << parameterTable()[p].name << " has two controls";
    if (bound.count(p) == 0) unbound.insert(parameterTable()[p].name);
  }
  // Reachable only through the host and the programs.
  const std::set<std::string> expected = {"Vib. Delay Time", "Ens. LFO1 Speed", "Ens. LFO2 Speed",
                                          "Ens.1 Amount",    "Ens.2 Amount",    "Ens.3 Amount"};
  EXPECT_EQ(unbound, expected);
}

TEST(ControlTable, PositionsAndAreasLieOnThePanel) {
  for (size_t i = 0; i < editor::controlTable().size(); ++i) {
    const ControlRow& row = editor::controlTable()[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_GE(row.x, 0);
    EXPECT_GE(row.y, 0);
    EXPECT_LT(row.x, editor::kPanelWidth);
    EXPECT_LT(row.y, editor::kPanelHeight);
    for (const editor::Rect& r : {row.area, row.secondArea}) {
      if (r.empty()) continue;
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, editor::kPanelWidth);
      EXPECT_LE(r.bottom, editor::kPanelHeight);
    }
    const bool drawsImage = row.image != nullptr;
    EXPECT_EQ(drawsImage, row.area.empty()) << "a control is placed by an image or by an area";
  }
}

// Each image control's strip has one frame per state of what it shows.
TEST(ControlTable, StripsMatchTheirParameters) {
  for (size_t i = 0; i < editor::controlTable().size(); ++i) {
    const ControlRow& row = editor::controlTable()[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    if (row.image) {
      EXPECT_GT(editor::framesOf(row.image), 0) << row.image << " is not loaded";
    }
    if (row.param == editor::kNoParam) continue;
    const ParamSpec& p = parameterTable()[row.param];
    SCOPED_TRACE(p.name);
    switch (row.kind) {
    case ControlKind::Knob:
      if (stepped(p)) {
        EXPECT_EQ(editor::framesOf(row.image), valueCount(p));
        EXPECT_EQ(row.gearing, 1.0);
      } else {
        EXPECT_EQ(editor::framesOf(row.image), 65);
        EXPECT_EQ(row.gearing, 4.0);
      }
      break;
    case ControlKind::Switch:
    case ControlKind::RangeSwitch:
      ASSERT_TRUE(stepped(p));
      EXPECT_EQ(editor::framesOf(row.image), valueCount(p));
      break;
    case ControlKind::PushButton:
      // On/off parameters, and "Vib. Delay", a 0..1 value read as a switch.
      EXPECT_EQ(p.min, 0.0);
      EXPECT_EQ(p.max, 1.0);
      ASSERT_NE(row.onImage, nullptr);
      EXPECT_EQ(editor::framesOf(row.image), 2);
      EXPECT_EQ(editor::framesOf(row.onImage), 2);
      break;
    case ControlKind::KeyControl:
      EXPECT_EQ(p.kind, ParamKind::Int);
      break;
    default:
      ADD_FAILURE() << "this kind of control is bound to no parameter";
    }
  }
}

TEST(ControlTable, SyntheFilterAndAmplifierKnobsAreWhite) {
  for (const ControlRow& row : editor::controlTable()) {
    if (row.kind != ControlKind::Knob) continue;
    const std::string name = parameterTable()[row.param].name;
    const std::string image = row.image;
    const bool white = image.find("_white") != std::string::npos;
    const bool synthe =
        name.starts_with("VCO") || name.starts_with("VCF") || name.starts_with("VCA");
    EXPECT_EQ(white, synthe) << name << " on " << image;
  }
}

TEST(ControlTable, EditorControlsCarryTheirIdentifiers) {
  struct Case {
    int number;
    ControlKind kind;
    int identifier;
  };
  const Case cases[] = {
      {2, ControlKind::ProgramButton, editor::kPreviousProgramId},
      {3, ControlKind::ProgramButton, editor::kNextProgramId},
      {4, ControlKind::OptionMenu, editor::kOptionMenuId},
      {5, ControlKind::MidiLearn, editor::kMidiLearnId},
  };
  for (const Case& c : cases) {
    const ControlRow& row = editor::controlTable()[c.number - 1];
    EXPECT_EQ(row.kind, c.kind) << c.number;
    EXPECT_EQ(row.identifier, c.identifier) << c.number;
    EXPECT_EQ(row.param, editor::kNoParam) << c.number;
  }
  // The indicators follow the state of parameters they are not bound to.
  const auto table = editor::controlTable();
  EXPECT_EQ(table[8].indicates, kTridentMode);    // the polyphony display
  EXPECT_EQ(table[86].indicates, kDetuneBrass);   // LED 1
  EXPECT_EQ(table[87].indicates, kDetuneStrings); // LED 2
  for (const ControlRow& row : table) {
    if (row.kind == ControlKind::Indicator) continue;
    EXPECT_EQ(row.indicates, editor::kNoParam);
  }
  // The option button is drawn into the background, right under the name.
  EXPECT_EQ(editor::controlTable()[3].area, (editor::Rect{1216, 676, 1312, 716}));
}

TEST(ControlTable, EveryLoadedStripIsUsed) {
  std::set<std::string> used = {editor::kUnlearnImage, editor::kBackgroundImage};
  for (const ControlRow& row : editor::controlTable()) {
    if (row.image) used.insert(row.image);
    if (row.onImage) used.insert(row.onImage);
  }
  for (const editor::ImageResource& image : editor::imageResources()) {
    EXPECT_TRUE(used.count(image.name)) << image.name;
  }
  EXPECT_EQ(editor::framesOf("no such.png"), 0);
}

} // namespace
