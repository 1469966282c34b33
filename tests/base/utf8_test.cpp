// The one UTF-8 encoder and decoder: valid text round-trips, every kind of invalid byte
// sequence is refused, and values that are no characters are never written.
#include "kalvoset/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoset {
namespace {

struct Valid {
  const char* bytes;
  char32_t ch;
};

TEST(Utf8, EveryLengthAtItsLimitsDecodesAndEncodesBack) {
  const Valid cases[] = {
      {"\x00", 0x00},
      {"\x7F", 0x7F},
      {"\xC2\x80", 0x80},
      {"\xDF\xBF", 0x7FF},
      {"\xE0\xA0\x80", 0x800},
      {"\xED\x9F\xBF", 0xD7FF},
      {"\xEE\x80\x80", 0xE000},
      {"\xEF\xBF\xBD", 0xFFFD},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const Valid& c : cases) {
    const std::string bytes(c.bytes, c.ch == 0 ? 1 : std::char_traits<char>::length(c.bytes));
    std::size_t at = 0;
    EXPECT_EQ(utf8_decode_next(bytes, at), c.ch) << std::hex << static_cast<unsigned>(c.ch);
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(utf8_encode(c.ch), bytes) << std::hex << static_cast<unsigned>(c.ch);
  }
  EXPECT_EQ(utf8_decode("A\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80").value(),
            (std::u32string{U'A', 0xE9, 0x263A, 0x1F600}));
  EXPECT_EQ(utf8_encode(std::u32string{U'A', 0xE9, 0x263A, 0x1F600}),
            "A\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_decode("").value(), std::u32string{});
}

TEST(Utf8, InvalidSequencesAreRefusedAndLeaveThePlace) {
  const char* const cases[] = {
      "\x80",                  // a continuation byte first
      "\xBF",                  //
      "\xC3",                  // cut short
      "\xE2\x98",              //
      "\xF0\x9F\x98",          //
      "\xC3\x41",              // a second byte that is no continuation
      "\xC0\x80",              // overlong forms
      "\xC1\xBF",              //
      "\xE0\x9F\xBF",          //
      "\xF0\x8F\xBF\xBF",      //
      "\xED\xA0\x80",          // surrogates
      "\xED\xAF\xBF",          //
      "\xED\xBF\xBF",          //
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xF7\xBF\xBF\xBF",      //
      "\xF8\x88\x80\x80\x80",  // lead bytes no encoding uses
      "\xFE",                  //
      "\xFF",                  //
  };
  for (const char* bad : cases) {
    std::size_t at = 0;
    EXPECT_FALSE(utf8_decode_next(bad, at)) << testing::PrintToString(std::string(bad));
    EXPECT_EQ(at, 0u);
    EXPECT_FALSE(utf8_decode(std::string("ok") + bad));
  }
  std::size_t at = 5;
  EXPECT_FALSE(utf8_decode_next("abc", at));  // past the end
}

TEST(Utf8, NoCharactersAreWrittenAsTheReplacementCharacter) {
  for (char32_t ch : {char32_t{0xD800}, char32_t{0xDBFF}, char32_t{0xDC00}, char32_t{0xDFFF},
                      char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(is_unicode_scalar(ch));
    EXPECT_EQ(utf8_encode(ch), "\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(ch);
  }
  EXPECT_TRUE(is_unicode_scalar(0xD7FF));
  EXPECT_TRUE(is_unicode_scalar(0xE000));
}

TEST(Utf8, SkippingInvalidBytesKeepsTheCharactersAround) {
  EXPECT_EQ(utf8_decode_skipping_invalid("a\xFF"
                                         "b\xED\xA0\x80"
                                         "c\xC3"),
            (std::u32string{U'a', U'b', U'c'}));
  // A cut sequence is dropped, the character after it kept.
  EXPECT_EQ(utf8_decode_skipping_invalid("\xE2\x98"
                                         "A\xC3\xA9"),
            (std::u32string{U'A', 0xE9}));
}

}  // namespace
}  // namespace kalvoset
