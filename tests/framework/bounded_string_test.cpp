/*
 * Checks BoundedString's length limits. SetFormatted and AppendFormatted cap only the text they
 * format, a negative limit means no cap and zero leaves nothing. Append takes an optional count,
 * null input is ignored, and Truncate only shortens.
 */
#include "framework/bounded_string.h"

#include <gtest/gtest.h>

namespace {

using qm::BoundedString;

TEST(BoundedString, FormattedSetKeepsAtMostTheGivenLength) {
  BoundedString s;
  s.SetFormatted(8, "%.1f", -120.456);
  EXPECT_STREQ(s.Get(), "-120.5");
  s.SetFormatted(4, "%d", 123456);
  EXPECT_STREQ(s.Get(), "1234");
  s.SetFormatted(-1, "v%d.%d.%d", 2, 0, 1);
  EXPECT_STREQ(s.Get(), "v2.0.1");
  s.SetFormatted(0, "%s", "gone");
  EXPECT_TRUE(s.Empty());
}

TEST(BoundedString, AppendLimitsOnlyTheAddedPart) {
  BoundedString s("Preset");
  // The limit of 3 applies to the formatted " 12345" alone, so " 12" is added after the existing
  // "Preset".
  s.AppendFormatted(3, " %d", 12345);
  EXPECT_STREQ(s.Get(), "Preset 12");
  s.Append("abcdef", 2);
  EXPECT_STREQ(s.Get(), "Preset 12ab");
  s.Append(nullptr);
  s.Set(nullptr);
  EXPECT_STREQ(s.Get(), "");
}

TEST(BoundedString, TruncateCutsLongTextOnly) {
  BoundedString s("abcdef");
  s.Truncate(10);
  EXPECT_STREQ(s.Get(), "abcdef");
  s.Truncate(3);
  EXPECT_STREQ(s.Get(), "abc");
  EXPECT_EQ(s.GetLength(), 3);
}

} // namespace
