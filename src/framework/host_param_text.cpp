/*
 * Turns a normalised value into its display text with the unit label, and a host's text into a
 * constrained normalised value, both through IParam.
 */
#include "framework/host_param_text.h"

namespace qm {

void hostParamText(const IParam& param, double normalized, BoundedString& out) {
  param.GetDisplayWithLabel(normalized, true, out);
}

bool hostParamFromText(const IParam& param, const char* text, double& normalized) {
  double value = 0.0;
  if (!param.ReadText(text, value)) return false;
  normalized = param.ToNormalized(value);
  return true;
}

} // namespace qm
