#include "framework/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

TEST(Utf, CodePointsEncodeAndInvalidOnesBecomeTheReplacementCharacter) {
  struct Case {
    char32_t codePoint;
    std::string utf8;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F3B9, "\xF0\x9F\x8E\xB9"},
      {0xD800, "\xEF\xBF\xBD"},   // a lone surrogate
      {0x110000, "\xEF\xBF\xBD"}, // past the last code point
  };
  for (const Case& c : cases) {
    std::string out;
    qm::appendUtf8(out, c.codePoint);
    EXPECT_EQ(out, c.utf8) << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

// A UTF-8 field keeps whole characters only: the one that would be cut goes,
// and the field is always terminated.
TEST(Utf, Utf8FieldsKeepWholeCharacters) {
  const std::u16string text = u"a\u00E9\u20AC\U0001F3B9";
  struct Case {
    std::size_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {1, ""},
      {2, "a"},
      {3, "a"},                      // é needs two bytes
      {4, "a\xC3\xA9"},              //
      {6, "a\xC3\xA9"},              // € needs three
      {7, "a\xC3\xA9\xE2\x82\xAC"},  //
      {10, "a\xC3\xA9\xE2\x82\xAC"}, // the keyboard needs four
      {11, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"},
  };
  for (const Case& c : cases) {
    char field[16];
    std::fill(std::begin(field), std::end(field), 'x');
    qm::copyToUtf8Field(text, field, c.capacity);
    EXPECT_EQ(std::string(field), c.expected) << c.capacity;
  }
}

TEST(Utf, Utf16FieldEndsAtTheFirstNulOrTheLimit) {
  const char16_t field[] = {u'a', u'b', 0, u'c'};
  EXPECT_EQ(qm::utf16Field(field, 4), u"ab");
  EXPECT_EQ(qm::utf16Field(field, 1), u"a");
  EXPECT_TRUE(qm::utf16Field(nullptr, 4).empty());
}

} // namespace
