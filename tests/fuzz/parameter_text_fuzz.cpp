// Arbitrary text typed or sent by a host for a parameter (the first byte
// picks which). A text is either refused, leaving nothing changed, or read
// as a finite value inside the parameter's range; and whatever a parameter
// displays, it reads back.
#include "programs_fuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256) return 0;
  Halvora& plug = fuzz_support::instrument();
  const qm::IParam& param = *plug.GetParam(data[0] % plug.NParams());
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  double value = -12345.0;
  if (!param.ReadText(text.c_str(), value)) {
    if (value != -12345.0) std::abort();
    return 0;
  }
  if (!std::isfinite(value) || value < param.GetMin() || value > param.GetMax()) std::abort();

  qm::BoundedString shown;
  param.GetDisplayWithLabel(value, false, shown);
  double again = 0.0;
  if (!param.ReadText(shown.Get(), again)) std::abort();
  return 0;
}
