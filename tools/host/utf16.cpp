/*
 * Forwards each host-side UTF-8/UTF-16 conversion unchanged to the framework's qm functions, so
 * host code depends only on these signatures.
 */
#include "host/utf16.h"

#include "framework/utf.h"

namespace vst3host {

std::u16string toUtf16(std::string_view utf8) {
  return qm::toUtf16(utf8);
}

std::string toUtf8(std::u16string_view text) {
  return qm::toUtf8(text);
}

std::string toUtf8(const Steinberg::char16* text, std::size_t maxUnits) {
  return qm::toUtf8(qm::utf16Field(text, maxUnits));
}

void copyUtf16(std::string_view utf8, Steinberg::char16* field, std::size_t capacity) {
  qm::copyToUtf16Field(utf8, field, capacity);
}

} // namespace vst3host
