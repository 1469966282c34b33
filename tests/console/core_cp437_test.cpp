/*
 * Checks the table between code page 437 and Unicode in both directions, then the UTF-8 bytes of
 * single characters. The expected values are written out here, except for printable ASCII, which
 * must map to itself, and the round trip, which runs one function's result through the other.
 */
#include <gtest/gtest.h>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"

namespace kalvoset {
namespace {

TEST(Cp437, PicturesOfControlCodes) {
  // Indexed by the code itself, so the order of the entries matters: entry 1 is the picture of
  // code 1.
  const char32_t pictures[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int code = 0; code < 32; ++code) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), pictures[code]) << code;
  }
  EXPECT_EQ(cp437_to_unicode(127), U'\u2302');
  EXPECT_EQ(cp437_to_unicode(255), U'\u00A0');
}

TEST(Cp437, AsciiAndUpperHalf) {
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
  }
  struct {
    int code;
    char32_t ch;
  } const samples[] = {{128, U'\u00C7'}, {130, U'\u00E9'}, {158, U'\u20A7'}, {159, U'\u0192'},
                       {169, U'\u2310'}, {176, U'\u2591'}, {177, U'\u2592'}, {179, U'\u2502'},
                       {196, U'\u2500'}, {201, U'\u2554'}, {205, U'\u2550'}, {219, U'\u2588'},
                       {224, U'\u03B1'}, {225, U'\u00DF'}, {230, U'\u00B5'}, {249, U'\u2219'},
                       {250, U'\u00B7'}, {252, U'\u207F'}, {254, U'\u25A0'}};
  for (const auto& s : samples) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(s.code)), s.ch) << s.code;
  }
}

TEST(Cp437, InverseOfEveryCodeButZero) {
  // Starts at 1 because codes 0 and 32 both give U+0020, and the way back can return only one of
  // them.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(code))), code) << code;
  }
  // 0 shows as a blank, and a blank is 32.
  EXPECT_EQ(unicode_to_cp437(U' '), 32);
  EXPECT_EQ(unicode_to_cp437(U'\u4E2D'), -1);
  // Control characters have no code of their own: 127 stands for U+2302 and 10 for U+25D9, so
  // U+007F and U+000A find nothing.
  EXPECT_EQ(unicode_to_cp437(0x7F), -1);
  EXPECT_EQ(unicode_to_cp437(0x0A), -1);
}

TEST(Cp437, Utf8Encode) {
  EXPECT_EQ(utf8_encode(U'A'), "A");
  EXPECT_EQ(utf8_encode(U'\u00A0'), "\xC2\xA0");
  EXPECT_EQ(utf8_encode(U'\u263A'), "\xE2\x98\xBA");
  EXPECT_EQ(utf8_encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
  // U+07FF is the last character that fits in two bytes, and U+0800 the first that needs three.
  EXPECT_EQ(utf8_encode(0x7FF), "\xDF\xBF");
  EXPECT_EQ(utf8_encode(0x800), "\xE0\xA0\x80");
  // Not characters: the replacement character.
  EXPECT_EQ(utf8_encode(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_encode(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kalvoset
