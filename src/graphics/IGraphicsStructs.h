// The value records of the editor: rectangles, colours, text styles, blends,
// mouse modifiers, key presses and the image strips controls draw from.
//
// Coordinates are logical editor units: origin top-left, y growing downwards.
// The window shows them multiplied by the draw scale; the renderer's pixels
// are that times the display's backing factor (the screen scale).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::gfx {

// --- Rectangles ---------------------------------------------------------------

struct IRECT {
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  // A w x h rectangle with its top-left corner at (x, y).
  static constexpr IRECT MakeXYWH(float x, float y, float w, float h) {
    return IRECT(x, y, x + w, y + h);
  }

  // All four values 0: the "no rectangle" value.
  constexpr bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr bool HasArea() const { return R > L && B > T; }

  // The hit rule: the left and top edges are inside, the right and bottom
  // edges outside, and an empty rectangle holds no point.
  constexpr bool Contains(float x, float y) const {
    return !Empty() && x >= L && x < R && y >= T && y < B;
  }
  // True when the two share some area (touching edges do not count).
  constexpr bool Overlaps(const IRECT& r) const {
    return HasArea() && r.HasArea() && L < r.R && r.L < R && T < r.B && r.T < B;
  }
  // The common area, or an empty rectangle when there is none.
  IRECT Intersect(const IRECT& r) const;
  // The smallest rectangle holding both; an empty side is ignored.
  IRECT Union(const IRECT& r) const;
  // Grown by p on every side (shrunk for a negative p).
  constexpr IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  constexpr IRECT GetTranslated(float x, float y) const {
    return IRECT(L + x, T + y, R + x, B + y);
  }
  // Scaled about the origin (logical units to window points, say).
  constexpr IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }
  // L and T rounded down, R and B up, to whole pixels at pixel scale s:
  // the rectangle covers every pixel it touches.
  IRECT GetPixelAligned(float s) const;
  // The same in whole units (view points): floor of L and T, ceiling of R, B.
  IRECT GetOutward() const { return GetPixelAligned(1.f); }
  // A w x h rectangle centred in this one.
  constexpr IRECT GetCentredInside(float w, float h) const {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  // The w x h rectangle in the bottom-right corner.
  constexpr IRECT GetFromBRHC(float w, float h) const { return IRECT(R - w, B - h, R, B); }

  constexpr bool operator==(const IRECT& o) const {
    return L == o.L && T == o.T && R == o.R && B == o.B;
  }
};

// The dirty list of one frame.
class IRECTList {
public:
  void Add(const IRECT& r) { rects_.push_back(r); }
  void Clear() { rects_.clear(); }
  int Size() const { return static_cast<int>(rects_.size()); }
  const IRECT& Get(int i) const { return rects_[static_cast<size_t>(i)]; }
  // The union of all rectangles (empty for an empty list).
  IRECT Bounds() const;
  void PixelAlign(float scale);
  // Replaces every group of overlapping rectangles by their union, until no
  // two overlap.
  void Optimize();

private:
  std::vector<IRECT> rects_;
};

// --- Colours, text, blending ----------------------------------------------------

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  constexpr bool operator==(const IColor& o) const {
    return A == o.A && R == o.R && G == o.G && B == o.B;
  }
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);

enum class EAlign { Near = 0, Center = 1, Far = 2 };
enum class EVAlign { Top = 0, Middle = 1, Bottom = 2 };

inline constexpr const char* kDefaultFont = "Roboto-Regular";
inline constexpr float kDefaultTextSize = 14.f;

struct IText {
  static constexpr int kMaxFontLen = 64; // bytes including the NUL

  char mFont[kMaxFontLen] = {};
  float mSize = kDefaultTextSize;
  IColor mFGColor = COLOR_BLACK;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;
  float mAngle = 0.f;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;

  IText() { SetFont(kDefaultFont); }
  IText(float size, const IColor& color, const char* font = kDefaultFont,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f);
  // Copies at most kMaxFontLen - 1 characters.
  void SetFont(const char* font);
};

enum class EBlend { Default = 0 };

struct IBlend {
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f; // opacity 0..1

  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight) : mMethod(method), mWeight(weight) {}
};

// --- Input ---------------------------------------------------------------------

struct IMouseMod {
  bool L = false;        // left button
  bool R = false;        // right button
  bool S = false;        // shift
  bool C = false;        // control (command on macOS)
  bool A = false;        // alt/option
  uintptr_t touchID = 0; // 0 for the mouse

  bool IsTouch() const { return touchID != 0; }
};

struct IMouseInfo {
  float x = 0.f, y = 0.f;
  float dX = 0.f, dY = 0.f;
  IMouseMod ms;
};

// Virtual key codes the window system translates its keys into.
enum EVirtualKey {
  kVK_NONE = 0,
  kVK_BACK = 0x08,
  kVK_TAB = 0x09,
  kVK_RETURN = 0x0D,
  kVK_ESCAPE = 0x1B,
  kVK_SPACE = 0x20,
  kVK_PRIOR = 0x21,
  kVK_NEXT = 0x22,
  kVK_END = 0x23,
  kVK_HOME = 0x24,
  kVK_LEFT = 0x25,
  kVK_UP = 0x26,
  kVK_RIGHT = 0x27,
  kVK_DOWN = 0x28,
  kVK_DELETE = 0x2E,
};

struct IKeyPress {
  char utf8[5] = {}; // the character typed, if any
  int VK = kVK_NONE;
  bool S = false, C = false, A = false;
};

enum class ECursor {
  Arrow,
  IBeam,
  Wait,
  Cross,
  UpArrow,
  SizeNWSE,
  SizeNESW,
  SizeWE,
  SizeNS,
  SizeAll,
  No,
  Hand,
  Help,
};

// --- Images --------------------------------------------------------------------

// A decoded image of the window system's renderer. Platforms derive their
// own with the image handle; releasing the last reference frees it.
class APIBitmap {
public:
  APIBitmap(int pixelWidth, int pixelHeight, int scale, float drawScale)
      : width_(pixelWidth), height_(pixelHeight), scale_(scale), drawScale_(drawScale) {}
  virtual ~APIBitmap() = default;
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  int GetWidth() const { return width_; }   // pixels
  int GetHeight() const { return height_; } // pixels
  int GetScale() const { return scale_; }   // 1, 2 or 3 pixels per logical unit
  float GetDrawScale() const { return drawScale_; }

private:
  int width_;
  int height_;
  int scale_;
  float drawScale_;
};

// An image strip as the controls see it: logical size, frame count and
// direction. A frame is the whole width and height / N tall (vertical
// strips) or width / N wide and the whole height (horizontal strips).
class IBitmap {
public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<APIBitmap> image, int nFrames, bool framesAreHorizontal,
          std::string name);

  bool IsValid() const { return image_ != nullptr; }
  const std::shared_ptr<APIBitmap>& GetAPIBitmap() const { return image_; }
  int W() const { return w_; } // logical
  int H() const { return h_; } // logical
  int N() const { return n_; }
  bool GetFramesAreHorizontal() const { return horizontal_; }
  const std::string& GetResourceName() const { return name_; }
  int GetScale() const { return image_ ? image_->GetScale() : 1; }
  int FrameWidth() const { return horizontal_ ? w_ / n_ : w_; }
  int FrameHeight() const { return horizontal_ ? h_ : h_ / n_; }

private:
  std::shared_ptr<APIBitmap> image_;
  int w_ = 0;
  int h_ = 0;
  int n_ = 1;
  bool horizontal_ = false;
  std::string name_;
};

} // namespace qm::gfx
