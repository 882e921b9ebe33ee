#include "framework/host_param_text.h"

namespace qm {

void hostParamText(const IParam& param, double normalized, BoundedString& out) {
  param.GetDisplayWithLabel(normalized, true, out);
}

bool hostParamFromText(const IParam& param, const char* text, double& normalized) {
  if (!text) return false;
  normalized = param.ToNormalized(param.Constrain(param.StringToValue(text)));
  return true;
}

} // namespace qm
