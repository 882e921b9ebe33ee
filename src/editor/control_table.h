// The panel layout as data: every control of the editor in attach order with
// its place, image, gearing and parameter, and the image resources they draw
// from. The editor attaches its controls from this table, the panel art tool
// prints labels and scales beside them, and a test checks it against the
// parameter table. Coordinates are logical panel units (1976 x 1392).
#pragma once

#include "core/param_ids.h"

#include <span>
#include <string_view>

#include "identity/product.h"

namespace editor {

inline constexpr int kPanelWidth = 1976;
inline constexpr int kPanelHeight = 1392;
// The window opens at half the panel's size.
inline constexpr int kDefaultWindowWidth = halvora::kEditorWidth;
inline constexpr int kDefaultWindowHeight = halvora::kEditorHeight;
static_assert(kDefaultWindowWidth * 2 == kPanelWidth && kDefaultWindowHeight * 2 == kPanelHeight);

inline constexpr int kNoParam = -1;

// Identifiers of the controls that act on the editor rather than on a
// parameter.
inline constexpr int kPreviousProgramId = -94;
inline constexpr int kNextProgramId = -95;
inline constexpr int kOptionMenuId = -96;
inline constexpr int kMidiLearnId = -97;
inline constexpr int kSizeMenuId = -98;
inline constexpr int kCompareId = -99;

inline constexpr const char* kBackgroundImage = "back.jpg";
// Every image is drawn at 1x up to this @Nx, so the window sizes stay sharp
// on screens up to scale 2 ("800%" there is four pixels a panel unit).
inline constexpr int kLargestArtScale = 4;
inline constexpr const char* kFontFile = "Roboto-Regular.ttf";
inline constexpr const char* kUnlearnImage = "unlearn.png";

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
  constexpr bool operator==(const Rect&) const = default;
};

enum class ControlKind {
  PresetMenu,    // program number and name, drawn as text in two areas
  ProgramButton, // previous / next program (identifier -94 / -95)
  OptionMenu,    // draws nothing: its button is part of the background
  MidiLearn,     // learn / unlearn switch (identifier -97)
  TextLabel,     // the version label
  VoiceDisplay,  // nine cells of sounding voices, hidden at start
  PushButton,    // toggles an on/off parameter, off and on image pair
  Indicator,     // a strip whose frame the instrument sets, no parameter
  Switch,        // steps through its frames on each click
  Knob,          // dragged; rotary switches are knobs on stepped parameters
  RangeSwitch,   // three segments across; the click position selects one
  KeyControl,    // the split key as a note name, with a popup of all notes
  Compare,       // "Compare": the edited sound or the stored program (identifier -99)
};

struct ControlRow {
  ControlKind kind;
  int x; // top-left corner: of one image frame, or of the area
  int y;
  Rect area;           // text and menu controls; empty for image controls
  Rect secondArea;     // the program display's name area
  const char* image;   // strip file; the off image of a push button
  const char* onImage; // push buttons only
  double gearing;      // knobs only: control heights of travel per range
  int param;           // bound or toggled parameter, or kNoParam
  int identifier;      // the editor controls' negative ids, else 0
  const char* text;    // the version label's text
  // Indicators: the parameter whose state the instrument shows on them (the
  // polyphony display follows "Trident Mode", each LED its detune knob).
  int indicates = kNoParam;
  // Push buttons: lit while the parameter is 0. "Strings Vibrato" and
  // "Strings Ensemble" sound at 0 (stored programs keep that sense), and a
  // lit button means a sounding effect.
  bool litAtZero = false;
};

inline constexpr int kNumControls = 98;

// The controls attached after the background, the size menu and the corner
// resizer; control number n (1-based, as the layout counts them) is row n - 1.
std::span<const ControlRow, kNumControls> controlTable();

// The draw rectangle of an image control whose frame is width x height, or the
// area of an area control (the union of both areas for the program display).
Rect controlRect(const ControlRow& row, int frameWidth, int frameHeight);

struct ImageResource {
  const char* name;
  int frames; // vertical strip
};

// Whether a push button shows its "on" image for the parameter's value.
constexpr bool pushButtonLit(const ControlRow& row, double value) {
  return row.litAtZero ? value < 0.5 : value >= 0.5;
}

// Every image the editor loads, in the layout's loading order, followed by
// "unlearn.png" and "back.jpg".
std::span<const ImageResource> imageResources();

// The frame count of a named image, or 0 when the editor loads no such image.
int framesOf(std::string_view image);

} // namespace editor
