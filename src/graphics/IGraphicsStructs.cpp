/*
 * Rectangle arithmetic, merging of dirty-rectangle lists, font-name storage for text styles, and
 * logical bitmap sizes worked out from the decoded image's pixel scale.
 */
#include "graphics/IGraphicsStructs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm::gfx {

IRECT IRECT::Intersect(const IRECT& r) const {
  const IRECT common(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
  // Rectangles that only touch or do not meet at all give the default rectangle.
  return common.HasArea() ? common : IRECT();
}

IRECT IRECT::Union(const IRECT& r) const {
  // Empty operands are ignored, so a union never grows to include a default rectangle.
  if (Empty()) return r;
  if (r.Empty()) return *this;
  return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
}

IRECT IRECT::GetPixelAligned(float s) const {
  // Rounds outwards to the 1/s grid. With s = 2, L = 1.3 becomes 1.0 and R = 3.2 becomes 3.5.
  return IRECT(std::floor(L * s) / s, std::floor(T * s) / s, std::ceil(R * s) / s,
               std::ceil(B * s) / s);
}

IRECT IRECTList::Bounds() const {
  IRECT bounds;
  // The first rectangle replaces the default start, because Union ignores empty operands.
  for (const IRECT& r : rects_) bounds = bounds.Union(r);
  return bounds;
}

void IRECTList::PixelAlign(float scale) {
  for (IRECT& r : rects_) r = r.GetPixelAligned(scale);
}

// Quadratic, but a frame has a handful of dirty rectangles. A union can
// overlap rectangles already passed, so the scan restarts after each merge.
void IRECTList::Optimize() {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects_.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        // Equal rectangles are merged even when Overlaps is false for them.
        if (rects_[i].Overlaps(rects_[j]) || rects_[i] == rects_[j]) {
          rects_[i] = rects_[i].Union(rects_[j]);
          rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }
}

IText::IText(float size, const IColor& color, const char* font, EAlign align, EVAlign valign,
             float angle)
    : mSize(size), mFGColor(color), mAngle(angle), mAlign(align), mVAlign(valign) {
  SetFont(font);
}

void IText::SetFont(const char* font) {
  std::memset(mFont, 0, sizeof mFont);
  // Names longer than the buffer are cut, and the zeroed buffer keeps the copy terminated. A null
  // font leaves an empty name.
  if (font) std::strncpy(mFont, font, sizeof mFont - 1);
}

IBitmap::IBitmap(std::shared_ptr<APIBitmap> image, int nFrames, bool framesAreHorizontal,
                 std::string name)
    : image_(std::move(image)), n_(std::max(nFrames, 1)), horizontal_(framesAreHorizontal),
      name_(std::move(name)) {
  if (image_) {
    // The scale is treated as at least 1, so a zero scale cannot cause a division by zero. Without
    // an image, w_ and h_ keep their defaults.
    const int scale = std::max(image_->GetScale(), 1);
    w_ = image_->GetWidth() / scale;
    h_ = image_->GetHeight() / scale;
  }
}

} // namespace qm::gfx
