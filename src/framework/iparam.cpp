/*
 * Implements a parameter as a range (min, max, step, default) with a shape that maps the
 * normalised 0..1 position to a value and back, plus texts for showing and reading values. The
 * Init functions fill the fields, then clone and initialise the shape, which reads min and max.
 * Values coming in pass through Constrain, which steps and clamps them, and normalised positions
 * are clamped to 0..1. Display text comes from a display function, a matching display text, or the
 * number at the step's precision; reading tries display texts, a custom reader, then strtod.
 */
#include "framework/iparam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {
// Copies at most size - 1 characters and always terminates.
void copyText(char* dest, const char* src, std::size_t size) {
  // Callers pass a fixed array's sizeof, so size - 1 is at least 0; a null src leaves an empty
  // string.
  std::memset(dest, 0, size);
  if (src) std::strncpy(dest, src, size - 1);
}

double clampNormalized(double n) {
  if (std::isnan(n)) return 0.0; // an empty range has no position
  return std::min(std::max(n, 0.0), 1.0);
}
} // namespace

// --- Shapes -----------------------------------------------------------------

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const {
  // E.g. min 20, max 120, normalised 0.25 gives 20 + 0.25 * 100 = 45.
  return param.GetMin() + normalized * param.GetRange();
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const {
  return (value - param.GetMin()) / param.GetRange();
}

IParam::EDisplayType IParam::ShapePowCurve::GetDisplayType() const {
  // Power 3 shows as cubed, 2 as squared, 0.5 as square root, 0.3 as cube root, and powers near 1
  // as linear.
  if (power_ > 2.5) return kDisplayCubed;
  if (power_ > 1.5) return kDisplaySquared;
  if (power_ < (2.0 / 5.0)) return kDisplayCubeRoot;
  if (power_ < (2.0 / 3.0)) return kDisplaySquareRoot;
  return kDisplayLinear;
}

double IParam::ShapePowCurve::NormalizedToValue(double normalized, const IParam& param) const {
  // E.g. power 2 over 0..100: normalised 0.5 gives 25, and ValueToNormalized(25) gives 0.5 back
  // through the 1 / power root.
  return param.GetMin() + std::pow(normalized, power_) * param.GetRange();
}

double IParam::ShapePowCurve::ValueToNormalized(double value, const IParam& param) const {
  return std::pow((value - param.GetMin()) / param.GetRange(), 1.0 / power_);
}

void IParam::ShapeExp::Init(const IParam& param) {
  // The log needs a positive lower end, so a minimum of 0 or below is replaced by kLowestMinimum.
  // E.g. 20..20000: normalised 0.5 gives 20 * sqrt(1000), about 632.
  const double lo = param.GetMin() > 0.0 ? param.GetMin() : kLowestMinimum;
  offset_ = std::log(lo);
  factor_ = std::log(param.GetMax() / lo);
}

double IParam::ShapeExp::NormalizedToValue(double normalized, const IParam&) const {
  // Reads only the cached offset and factor, so Init must run again whenever min or max change.
  return std::exp(offset_ + normalized * factor_);
}

double IParam::ShapeExp::ValueToNormalized(double value, const IParam&) const {
  return (std::log(value) - offset_) / factor_;
}

// --- Initialisation ---------------------------------------------------------

IParam::IParam() : shape_(std::make_unique<ShapeLinear>()) {}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit, DisplayFunc displayFunc) {
  // Set only if still unset, so the type InitInt or InitEnum chose survives their call to this.
  if (type_ == kTypeNone) type_ = kTypeDouble;
  copyText(name_, name, sizeof(name_));
  copyText(label_, label, sizeof(label_));
  copyText(group_, group, sizeof(group_));

  min_ = minValue;
  // The range spans at least one step, e.g. min 0, max 0, step 1 gives max 1.
  max_ = std::max(maxValue, minValue + step);
  step_ = step;
  default_ = defaultValue;
  unit_ = unit;
  flags_ = flags;
  displayFunc_ = std::move(displayFunc);
  // The current value is the constrained default; default_ keeps the value as given.
  value_.exchange(Constrain(defaultValue));

  // Decimals needed to show one step: 0.01 -> 2, 0.005 -> 3, capped at 6.
  precision_ = 0;
  for (double s = step; precision_ < kMaxPrecision && s != std::floor(s); s *= 10.0) ++precision_;

  // The shape is cloned, so the caller's may be a temporary, and initialised last because it reads
  // min and max.
  shape_ = shape.Clone();
  shape_->Init(*this);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue,
                     const char* label, int flags, const char* group) {
  if (type_ == kTypeNone) type_ = kTypeInt;
  InitDouble(name, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped, group,
             ShapeLinear(), kUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultValue, int count, const char* label, int flags,
                      const char* group) {
  if (type_ == kTypeNone) type_ = kTypeEnum;
  // An enum of count values spans 0..count - 1; a count of 1 is widened to 0..1 by the range rule
  // in InitDouble.
  InitDouble(name, defaultValue, 0.0, count - 1.0, 1.0, label, flags | kFlagStepped, group,
             ShapeLinear(), kUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts,
                      int flags, const char* group) {
  const int count = static_cast<int>(texts.size());
  InitEnum(name, defaultValue, count, "", flags, group);
  addTexts(texts.begin(), count, count);
}

void IParam::addTexts(const char* const* texts, int nTexts, int count) {
  const int n = std::min(nTexts, count);
  for (int i = 0; i < n; ++i) SetDisplayText(i, texts[i]);
}

void IParam::SetDisplayText(double value, const char* text) {
  DisplayText entry{value, {}};
  copyText(entry.text, text, sizeof(entry.text));
  // Entries are appended, never replaced, and each lookup below takes the first match.
  displayTexts_.push_back(entry);
}

// --- Values -----------------------------------------------------------------

double IParam::Constrain(double value) const {
  // NaN becomes the default, which is still stepped and clamped; an infinity goes to the nearer
  // end without stepping.
  if (std::isnan(value)) {
    value = default_;
  } else if (std::isinf(value)) {
    return value > 0.0 ? max_ : min_;
  }
  // E.g. step 0.5: 1.3 / 0.5 = 2.6 rounds to 3, giving 1.5.
  if ((flags_ & kFlagStepped) && step_ > 0.0) value = step_ * std::round(value / step_);
  // min/max rather than std::clamp: a negative step can leave max below min.
  value = std::min(std::max(value, min_), max_);
  return std::isnan(value) ? min_ : value;
}

double IParam::FromNormalized(double normalized) const {
  return Constrain(shape_->NormalizedToValue(normalized, *this));
}

double IParam::ToNormalized(double value) const {
  return clampNormalized(shape_->ValueToNormalized(Constrain(value), *this));
}

// --- Texts ------------------------------------------------------------------

const char* IParam::GetLabel() const {
  // The label is hidden while the current value, truncated, has a display text, so an enum showing
  // a name gets no unit after it.
  const char* text = GetDisplayText(std::trunc(Value()));
  return *text ? "" : label_;
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const {
  if (idx < 0 || idx >= NDisplayTexts()) return "";
  if (value) *value = displayTexts_[idx].value;
  return displayTexts_[idx].text;
}

const char* IParam::GetDisplayText(double value) const {
  for (const auto& entry : displayTexts_) {
    if (entry.value == value) return entry.text;
  }
  return "";
}

bool IParam::MapDisplayText(const char* text, double* value) const {
  if (!text) return false;
  for (const auto& entry : displayTexts_) {
    if (std::strcmp(entry.text, text) == 0) {
      if (value) *value = entry.value;
      return true;
    }
  }
  return false;
}

void IParam::GetDisplay(double value, bool normalized, BoundedString& out,
                        bool withDisplayText) const {
  // A normalised input is first mapped and constrained, so texts are compared against a value the
  // parameter can hold.
  if (normalized) value = FromNormalized(value);
  out.Clear();

  if (displayFunc_) {
    displayFunc_(value, out);
    return;
  }

  if (withDisplayText) {
    for (const auto& entry : displayTexts_) {
      if (entry.value != value) continue;
      if (entry.text[0]) {
        out.Set(entry.text, kMaxDisplayLen);
        return;
      }
      break; // only the first matching entry counts
    }
  }

  double shown = (flags_ & kFlagNegateDisplay) ? -value : value;
  if (shown == 0.0) shown = 0.0; // no "-0"

  if (precision_ <= 0) {
    double whole = std::round(shown);
    if (whole == 0.0) whole = 0.0;
    // "%.0f" of a whole number prints it exactly, also beyond the int range.
    out.SetFormatted(kMaxDisplayLen, "%.0f", whole);
  } else if ((flags_ & kFlagSignDisplay) && shown != 0.0) {
    char format[16];
    // Builds a format such as %+.2f so a positive value shows its sign, e.g. 0.5 as +0.50; zero is
    // excluded above and prints unsigned.
    std::snprintf(format, sizeof(format), "%%+.%df", precision_);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    out.SetFormatted(kMaxDisplayLen, format, shown);
#pragma GCC diagnostic pop
  } else {
    out.SetFormatted(kMaxDisplayLen, "%.*f", precision_, shown);
  }
}

void IParam::GetDisplayWithLabel(BoundedString& out, bool withDisplayText) const {
  GetDisplay(out, withDisplayText);
  const char* label = GetLabel();
  if (*label) {
    out.Append(" ");
    out.Append(label);
  }
}

void IParam::GetDisplayWithLabel(double value, bool normalized, BoundedString& out) const {
  if (normalized) value = FromNormalized(value);
  // Display texts are not shown here; the label follows the number only when the value has no
  // display text of its own.
  GetDisplay(value, false, out);
  if (label_[0] && !GetDisplayText(value)[0]) {
    out.Append(" ");
    out.Append(label_);
  }
}

// Unreadable text still yields a value: 0 for bool and enum, otherwise whatever strtod reads (0
// for none), negated if shown negated, then constrained.
double IParam::StringToValue(const char* text) const {
  double value = 0.0;
  if (ReadText(text, value)) return value;
  if (type_ == kTypeBool || type_ == kTypeEnum) return 0.0;
  value = std::strtod(text ? text : "", nullptr);
  if (flags_ & kFlagNegateDisplay) value = -value;
  return Constrain(value);
}

bool IParam::ReadText(const char* text, double& value) const {
  if (!text) return false;
  double read = 0.0;
  // Display texts are tried first and their value is returned as stored, without Constrain.
  if (MapDisplayText(text, &read)) {
    value = read;
    return true;
  }
  if (textReader_) {
    if (!textReader_(text, read)) return false;
  } else {
    if (type_ == kTypeBool || type_ == kTypeEnum) return false;
    char* end = nullptr;
    // strtod reads a leading number and ignores what follows, so 12.5 Hz reads as 12.5; text with
    // no number or a non-finite result fails.
    read = std::strtod(text, &end);
    if (end == text || !std::isfinite(read)) return false;
    if (flags_ & kFlagNegateDisplay) read = -read;
  }
  value = Constrain(read);
  return true;
}

} // namespace qm
