// The escaping of outside text for messages on a terminal, and titles made safe to show.
#include "kalvoset/base/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoset {
namespace {

TEST(EscapeForTerminal, ControlBytesAndInvalidUtf8AreShownVisibly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"A.F16", "A.F16"},
      {"", ""},
      {"\x1b]2;X\a", "\\e]2;X\\a"},         // a title change
      {"\x1b[31mred", "\\e[31mred"},        // a colour
      {std::string("a\0b", 3), "a\\x00b"},  // NUL
      {"line\nnext\r\t\b\v\f", "line\\nnext\\r\\t\\b\\v\\f"},
      {"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
      {"\x9b"
       "31m",
       "\\x9B31m"},  // a lone C1 byte: invalid UTF-8
      {"\xc2\x9b"
       "31m",
       "\\u009B31m"},  // CSI encoded as UTF-8
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xe2\x80\xae"
       "txt.exe",
       "\\u202Etxt.exe"},  // right-to-left override
      {"a\xe2\x80\xa8"
       "b",
       "a\\u2028b"},                        // line separator
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // an encoded surrogate
      {"\xc3", "\\xC3"},                    // cut short
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string escaped = escape_for_terminal(c.in);
    EXPECT_EQ(escaped, c.out);
    for (const char ch : escaped) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << "a control byte is left: " << int(b);
    }
  }
}

TEST(TitleForDisplay, ControlsAndInvalidBytesBecomeReplacementsOrQuestionMarks) {
  const struct {
    std::string in, utf8, ascii;
  } cases[] = {
      {"Kalvoset - A.F16 *", "Kalvoset - A.F16 *", "Kalvoset - A.F16 *"},
      {"\x1b]2;X\a", "\xEF\xBF\xBD]2;X\xEF\xBF\xBD", "?]2;X?"},  // ESC and BEL
      {std::string("a\0b\x7f", 4),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD",
       "a?b?"},
      {"\x9b"
       "1m",
       "\xEF\xBF\xBD"
       "1m",
       "?1m"},  // a lone C1 byte
      {"\xc2\x9b"
       "1m",
       "\xEF\xBF\xBD"
       "1m",
       "?1m"},  // CSI as UTF-8
      {"\xe2\x80\xae"
       "61F.A",
       "\xEF\xBF\xBD"
       "61F.A",
       "?61F.A"},  // a right-to-left override
      {"\xc3\xa9t\xc3\xa9.F16", "\xc3\xa9t\xc3\xa9.F16", "?t?.F16"},
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "???"},  // a surrogate's bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(title_for_display(c.in), c.utf8);
    EXPECT_EQ(title_for_display(c.in, false), c.ascii);
  }
}

}  // namespace
}  // namespace kalvoset
