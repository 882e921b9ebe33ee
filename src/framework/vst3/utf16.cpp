/*
 * Adapts between UTF-8 C strings and VST 3's fixed char16 fields. A capacity of zero or less
 * writes nothing. A null text is read as empty, and a unit count of zero or less reads an empty
 * field.
 */
#include "framework/vst3/utf16.h"

#include <cstring>

#include "framework/utf.h"

namespace qm::vst3 {

void copyToUtf16(const char* text, Steinberg::char16* field, int capacity) {
  if (capacity <= 0) return;
  copyToUtf16Field(text ? std::string_view(text) : std::string_view(), field,
                   static_cast<std::size_t>(capacity));
}

void copyToUtf8(const Steinberg::char16* text, int maxUnits, char* out, int capacity) {
  if (capacity <= 0) return;
  copyToUtf8Field(utf16Field(text, maxUnits > 0 ? static_cast<std::size_t>(maxUnits) : 0), out,
                  static_cast<std::size_t>(capacity));
}

} // namespace qm::vst3
