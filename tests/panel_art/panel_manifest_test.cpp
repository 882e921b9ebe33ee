// What the built panel prints, held against the control table: every control
// is named beside it, switches show their positions, knobs their scale, and
// nothing printed hides under a control or under another print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/parameter_table.h"
#include "editor/control_table.h"
#include "panel_art/manifest.h"
#include "platform/files.h"

namespace {

using editor::ControlKind;
using editor::ControlRow;
using panel_art::Box;
using panel_art::Printed;

// How far a label may stand from its control's rectangle.
constexpr double kNear = 48;

class PanelManifest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string text;
    ASSERT_TRUE(platform::readFile(HALVORA_PANEL_MANIFEST, text)) << HALVORA_PANEL_MANIFEST;
    std::string error;
    manifest_ = panel_art::Manifest::read(text, error);
    ASSERT_EQ(error, "");
  }

  static const panel_art::FrameRecord* frame(const char* image) {
    for (const auto& f : manifest_.frames)
      if (f.image == image) return &f;
    return nullptr;
  }

  // The control's rectangle on the panel; for the voice display only its
  // nine cells, the part it draws.
  static Box rectOf(const ControlRow& row) {
    if (row.kind == ControlKind::VoiceDisplay)
      return {double(row.x), double(row.y), row.x + 288.0, row.y + 24.0};
    const panel_art::FrameRecord* f = row.image ? frame(row.image) : nullptr;
    const editor::Rect r = editor::controlRect(row, f ? f->size.width : 0, f ? f->size.height : 0);
    return {double(r.left), double(r.top), double(r.right), double(r.bottom)};
  }

  static std::vector<const Printed*> printedFor(int control, Printed::Kind kind) {
    std::vector<const Printed*> out;
    for (const Printed& p : manifest_.printed)
      if (p.control == control && p.kind == kind) out.push_back(&p);
    return out;
  }

  static panel_art::Manifest manifest_;
};

panel_art::Manifest PanelManifest::manifest_;

double gap(const Box& a, const Box& b) {
  const double dx = std::max({0.0, a.left - b.right, b.left - a.right});
  const double dy = std::max({0.0, a.top - b.bottom, b.top - a.bottom});
  return std::hypot(dx, dy);
}

bool overlaps(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool sameBox(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(PanelManifest, EveryControlIsLabelledBesideItOnThePanel) {
  const auto table = editor::controlTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const ControlRow& row = table[i];
    const int number = static_cast<int>(i) + 1;
    // The version label and "Compare" are themselves text.
    if (row.kind == ControlKind::TextLabel || row.kind == ControlKind::Compare) continue;
    const auto labels = printedFor(number, Printed::Kind::Label);
    ASSERT_FALSE(labels.empty()) << "control " << number << " has no label";
    bool near = false;
    for (const Printed* label : labels) near = near || gap(label->box, rectOf(row)) <= kNear;
    EXPECT_TRUE(near) << "control " << number << "'s label \"" << labels[0]->text
                      << "\" stands far from it";
  }
}

TEST_F(PanelManifest, EverythingPrintedLiesOnThePanelClearOfOtherPrints) {
  const Box panel{0, 0, editor::kPanelWidth, editor::kPanelHeight};
  const auto& printed = manifest_.printed;
  for (size_t i = 0; i < printed.size(); ++i) {
    const Printed& a = printed[i];
    EXPECT_GE(a.box.left, panel.left) << a.text;
    EXPECT_GE(a.box.top, panel.top) << a.text;
    EXPECT_LE(a.box.right, panel.right) << a.text;
    EXPECT_LE(a.box.bottom, panel.bottom) << a.text;
    EXPECT_GT(a.box.width(), 0) << a.text;
    for (size_t k = i + 1; k < printed.size(); ++k) {
      const Printed& b = printed[k];
      // A label shared by several controls is listed once per control.
      if (sameBox(a.box, b.box) && a.text == b.text) continue;
      EXPECT_FALSE(overlaps(a.box, b.box)) << "\"" << a.text << "\" runs into \"" << b.text << "\"";
    }
  }
}

// Labels side by side stay apart by more than a touch at the default size,
// half the panel's: 8 panel units are 4 pixels there.
TEST_F(PanelManifest, NeighbouringLabelsKeepAClearGapAtTheDefaultSize) {
  constexpr double kLeastGap = 8;
  const auto& printed = manifest_.printed;
  for (size_t i = 0; i < printed.size(); ++i) {
    const Printed& a = printed[i];
    if (a.kind != Printed::Kind::Label) continue;
    for (size_t k = i + 1; k < printed.size(); ++k) {
      const Printed& b = printed[k];
      if (b.kind != Printed::Kind::Label || (sameBox(a.box, b.box) && a.text == b.text)) continue;
      const bool sideBySide = a.box.top < b.box.bottom && b.box.top < a.box.bottom;
      if (sideBySide) {
        EXPECT_GE(gap(a.box, b.box), kLeastGap) << a.text << " / " << b.text;
      }
    }
  }
}

// Every place a control draws: the opaque part of an image frame, or the
// area a text control writes into.
TEST_F(PanelManifest, NothingPrintedHidesUnderAControl) {
  const auto table = editor::controlTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const ControlRow& row = table[i];
    if (row.kind == ControlKind::OptionMenu) continue; // draws nothing: its button is printed
    Box covered = rectOf(row);
    bool disc = false;
    if (row.image) {
      const panel_art::FrameRecord* f = frame(row.image);
      ASSERT_NE(f, nullptr) << row.image;
      covered = {row.x + f->solid.left, row.y + f->solid.top, row.x + f->solid.right,
                 row.y + f->solid.bottom};
      disc = f->solid.disc;
    }
    for (const Box& area : {covered}) {
      for (const Printed& p : manifest_.printed) {
        bool hit = overlaps(area, p.box);
        if (hit && disc) {
          // Distance from the disc's centre to the nearest point of the box.
          const double cx = area.centerX(), cy = area.centerY(), r = area.width() / 2;
          const double nx = std::clamp(cx, p.box.left, p.box.right);
          const double ny = std::clamp(cy, p.box.top, p.box.bottom);
          hit = std::hypot(nx - cx, ny - cy) < r;
        }
        EXPECT_FALSE(hit) << "\"" << p.text << "\" lies under control " << i + 1;
      }
    }
    if (!row.secondArea.empty()) {
      const Box name{double(row.secondArea.left), double(row.secondArea.top),
                     double(row.secondArea.right), double(row.secondArea.bottom)};
      for (const Printed& p : manifest_.printed)
        EXPECT_FALSE(overlaps(name, p.box)) << "\"" << p.text << "\" lies under the program name";
    }
  }
}

TEST_F(PanelManifest, ControlFramesDoNotOverlap) {
  const auto table = editor::controlTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].image) continue;
    for (size_t k = i + 1; k < table.size(); ++k) {
      if (!table[k].image) continue;
      EXPECT_FALSE(overlaps(rectOf(table[i]), rectOf(table[k])))
          << "controls " << i + 1 << " and " << k + 1;
    }
  }
}

// Rotary switches and toggles name each position around them, in value order,
// as the parameter names its values.
TEST_F(PanelManifest, SwitchesNameEveryPosition) {
  const auto table = editor::controlTable();
  int checked = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const ControlRow& row = table[i];
    const bool rotary = row.kind == ControlKind::Knob && row.gearing == 1.0;
    if (!rotary && row.kind != ControlKind::Switch) continue;
    ++checked;
    const ParamSpec& param = parameterTable()[row.param];
    SCOPED_TRACE(param.name);
    const auto names = printedFor(static_cast<int>(i) + 1, Printed::Kind::Position);
    const int values = static_cast<int>(param.max - param.min) + 1;
    ASSERT_EQ(static_cast<int>(names.size()), values);
    std::map<int, std::string> byValue;
    for (const Printed* name : names) {
      byValue[name->index] = name->text;
      const Box control = rectOf(row);
      EXPECT_LE(std::hypot(name->box.centerX() - control.centerX(),
                           name->box.centerY() - control.centerY()),
                80)
          << name->text;
    }
    ASSERT_EQ(static_cast<int>(byValue.size()), values);
    if (param.kind != ParamKind::Enum) continue;
    for (int v = 0; v < values; ++v) EXPECT_EQ(upper(byValue[v]), upper(param.texts[v]));
  }
  EXPECT_EQ(checked, 8); // five rotary switches, three toggles
  // The range switches share one row of names over the column.
  const auto range = printedFor(12, Printed::Kind::Position);
  ASSERT_EQ(range.size(), 3u);
  std::map<int, std::string> names;
  for (const Printed* p : range) names[p->index] = p->text;
  EXPECT_EQ(names[0], "LOWER");
  EXPECT_EQ(names[1], "BOTH");
  EXPECT_EQ(names[2], "UPPER");
}

TEST_F(PanelManifest, ContinuousKnobsCarryAScaleWithBothEndsNumbered) {
  const auto table = editor::controlTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const ControlRow& row = table[i];
    if (row.kind != ControlKind::Knob || row.gearing == 1.0) continue;
    const auto scale = printedFor(static_cast<int>(i) + 1, Printed::Kind::Scale);
    ASSERT_EQ(scale.size(), 2u) << "control " << i + 1;
    const Box knob = rectOf(row);
    // The minimum on the left, the maximum on the right, both below the middle.
    EXPECT_LT(scale[0]->box.centerX(), knob.centerX()) << i + 1;
    EXPECT_GT(scale[1]->box.centerX(), knob.centerX()) << i + 1;
    for (const Printed* end : scale) {
      EXPECT_GT(end->box.centerY(), knob.centerY()) << i + 1;
      EXPECT_LE(gap(end->box, knob), 16) << i + 1;
    }
  }
}

} // namespace
