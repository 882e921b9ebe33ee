/*
 * Converts between UTF-8, UTF-16 and single code points, with decodeUtf8 and appendUtf8 as the
 * primitives the string converters build on. Every invalid sequence decodes as U+FFFD, so output
 * is always well formed. The field copiers convert the whole string first, then cut it to capacity
 * minus one for the terminator, stepping back so that no character is split.
 */
#include "framework/utf.h"

namespace qm {

namespace {

bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes one code point from s at i, advancing i.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size().
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  // The lead's low bits start the value: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte or a lead of 0xF8 and above consumes one byte and yields U+FFFD.
    return kReplacementCharacter;
  }
  for (int k = 0; k < extra; ++k) {
    // A missing or wrong continuation byte is not consumed, so the next call reads it afresh as a
    // lead byte; this also covers input that ends early.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      return kReplacementCharacter;
    }
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // Overlong forms are caught here: C0 80 decodes to 0, which is below 0x80, so it yields U+FFFD.
  if (c < minimum || c > 0x10FFFF || isSurrogate(c)) return kReplacementCharacter;
  return c;
}

bool isHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (isSurrogate(c) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // 0xE9 becomes 0xC0|3 = C3, then 0x80|0x29 = A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // No code point takes more UTF-16 units than UTF-8 bytes, so the byte count is an upper bound.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = decodeUtf8(utf8, i);
    if (c >= 0x10000) {
      // U+1F600 minus 0x10000 is 0xF600; its top ten bits give D83D and its low ten bits give
      // DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    // An unpaired surrogate falls through to appendUtf8, which writes U+FFFD.
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string_view utf16Field(const char16_t* text, std::size_t maxUnits) {
  // maxUnits bounds the scan of a field that holds no NUL.
  if (text == nullptr) return {};
  std::size_t length = 0;
  while (length < maxUnits && text[length] != 0) ++length;
  return {text, length};
}

void copyToUtf16Field(std::string_view utf8, char16_t* field, std::size_t capacity) {
  if (field == nullptr || capacity == 0) return;
  const std::u16string wide = toUtf16(utf8);
  // capacity - 1 leaves room for the terminator, so a capacity of 1 yields an empty string.
  std::size_t n = wide.size() < capacity - 1 ? wide.size() : capacity - 1;
  // This drops a high surrogate whose pair would be cut. With capacity 2 and one supplementary
  // character, n goes from 1 to 0.
  if (n > 0 && n < wide.size() && isHighSurrogate(wide[n - 1])) --n;
  wide.copy(field, n);
  field[n] = 0;
}

void copyToUtf8Field(std::u16string_view utf16, char* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  const std::string narrow = toUtf8(utf16);
  // With capacity 3 and the bytes 61 C3 A9, n starts at 2, lands on the continuation byte A9, and
  // steps back to 1, so only the 61 is written.
  std::size_t n = narrow.size() < capacity - 1 ? narrow.size() : capacity - 1;
  // Back to the start of the character that would be cut.
  if (n < narrow.size()) {
    while (n > 0 && (static_cast<unsigned char>(narrow[n]) & 0xC0) == 0x80) --n;
  }
  narrow.copy(out, n);
  out[n] = 0;
}

} // namespace qm
