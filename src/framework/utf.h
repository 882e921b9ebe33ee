// Text between UTF-8 (our strings) and UTF-16 (hosts' fields), and UTF-8
// from single code points (keys). Malformed input becomes U+FFFD rather than
// being dropped, so a broken name still shows where it went wrong. The fixed
// fields are always terminated, and a character that does not fit whole is
// left out rather than cut in half.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 of a code point; surrogates and values past U+10FFFF
// append U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// Overlong forms, surrogates and values past U+10FFFF read as U+FFFD.
std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates read as U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// The text of a fixed UTF-16 field: up to the first NUL or maxUnits units.
std::u16string_view utf16Field(const char16_t* text, std::size_t maxUnits);

// Copies into a fixed field of `capacity` units or bytes, NUL-terminated.
void copyToUtf16Field(std::string_view utf8, char16_t* field, std::size_t capacity);
void copyToUtf8Field(std::u16string_view utf16, char* out, std::size_t capacity);

} // namespace qm
