/*
 * Checks how a key script's text becomes key codes and how the headless front-end hands those
 * codes out. Good scripts go through one helper that parses and reports a failure, while two
 * tables drive the parameterized tests, one for key names and one for malformed scripts. The later
 * tests give codes to a front-end directly and tell an empty script apart from a wait that found
 * nothing. The last one puts the front-end under a console, where keys pushed to the console come
 * before those of the script.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kalvoset/console/console.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/headless.h"

namespace kalvoset {
namespace {

// The check here is not fatal, because a function that returns a value can't use ASSERT. A failed
// parse is recorded with its message and gives an empty list, so the caller carries on without
// touching a missing value.
std::vector<int> parse_ok(const std::string& script) {
  const auto keys = parse_key_script(script);
  EXPECT_TRUE(keys.has_value()) << script << ": " << (keys ? "" : keys.error().message);
  return keys.value_or(std::vector<int>{});
}

struct NameCase {
  const char* name;
  int code;
};

// Lets GoogleTest print the parameter as the key's name and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const NameCase& c) {
  return os << c.name;
}

class KeyScriptName : public ::testing::TestWithParam<NameCase> {};

// Tries the name as listed, in upper case, in lower case and alternating: "PgUp" is also read as
// "PGUP", "pgup" and "pGuP".
TEST_P(KeyScriptName, GivesItsCodeInAnyCase) {
  const std::string name = GetParam().name;
  std::string upper, lower, mixed;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // toupper and tolower are undefined for negative values, which a plain char may hold.
    const auto c = static_cast<unsigned char>(name[i]);
    upper += static_cast<char>(std::toupper(c));
    lower += static_cast<char>(std::tolower(c));
    mixed += static_cast<char>(i % 2 ? std::toupper(c) : std::tolower(c));
  }
  for (const std::string& spelling : {name, upper, lower, mixed}) {
    EXPECT_EQ(parse_ok("<" + spelling + ">"), std::vector<int>{GetParam().code}) << spelling;
  }
}

// F2 to F10 run from -1 down to -9 and PgUp is 280, so a code doesn't fit in a char. Several names
// share their code with a control letter: Down is 24, as is <C-X>, and a reader of the codes can't
// tell them apart.
INSTANTIATE_TEST_SUITE_P(
    AllNames, KeyScriptName,
    ::testing::Values(NameCase{"Enter", 13}, NameCase{"Esc", 27}, NameCase{"Tab", 9},
                      NameCase{"Space", 32}, NameCase{"BS", 8}, NameCase{"Up", 5},
                      NameCase{"Down", 24}, NameCase{"Left", 19}, NameCase{"Right", 4},
                      NameCase{"Home", 1}, NameCase{"End", 6}, NameCase{"PgUp", 280},
                      NameCase{"PgDn", 3}, NameCase{"Ins", 22}, NameCase{"Del", 7},
                      NameCase{"F1", 28}, NameCase{"F2", -1}, NameCase{"F3", -2},
                      NameCase{"F4", -3}, NameCase{"F5", -4}, NameCase{"F6", -5},
                      NameCase{"F7", -6}, NameCase{"F8", -7}, NameCase{"F9", -8},
                      NameCase{"F10", -9}, NameCase{"C-Home", 29}, NameCase{"C-End", 23},
                      NameCase{"C-PgUp", 31}, NameCase{"C-PgDn", 30}, NameCase{"lt", '<'}));

// The code is the letter's place in the alphabet, A giving 1 and Z 26. Adding 32 to an ASCII
// capital gives its small letter, which must yield the same code.
TEST(KeyScript, CtrlLettersGiveOneToTwentySix) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const int code = letter - 'A' + 1;
    EXPECT_EQ(parse_ok(std::string("<C-") + letter + ">"), std::vector<int>{code}) << letter;
    EXPECT_EQ(parse_ok(std::string("<c-") + static_cast<char>(letter + 32) + ">"),
              std::vector<int>{code});
  }
  EXPECT_EQ(parse_ok("<C-N><C-Y><C-O><C-R>"), (std::vector<int>{14, 25, 15, 18}));
}

TEST(KeyScript, NamesAndLiteralRuns) {
  // The blanks between the names type nothing; the one 32 in the result comes from <Space>.
  EXPECT_EQ(parse_ok("<Down><Down><Right><Enter> <Space> <Enter> <Esc> <Enter>"),
            (std::vector<int>{24, 24, 4, 13, 32, 13, 27, 13}));
  const std::vector<int> expected{-7, 'M', 'Y', 'F', 'O', 'N', 'T', '.', 'F', '1', '6', 13};
  EXPECT_EQ(parse_ok("<F8> MYFONT.F16 <Enter>"), expected);
  // A name may stand inside a run; white space types nothing, newlines included.
  EXPECT_EQ(parse_ok("ab<Tab>c\n\td\r\n"), (std::vector<int>{'a', 'b', 9, 'c', 'd'}));
  EXPECT_EQ(parse_ok("a b"), (std::vector<int>{'a', 'b'}));
  // An empty or blank script is valid and holds no keys; it is not an error.
  EXPECT_EQ(parse_ok(""), std::vector<int>{});
  EXPECT_EQ(parse_ok(" \n\t "), std::vector<int>{});
}

TEST(KeyScript, LessThanOnlyThroughLt) {
  EXPECT_EQ(parse_ok("1<lt>2"), (std::vector<int>{'1', '<', '2'}));
  EXPECT_EQ(parse_ok("<LT><Lt>"), (std::vector<int>{'<', '<'}));
  // ">" alone is an ordinary character.
  EXPECT_EQ(parse_ok("a>b >"), (std::vector<int>{'a', '>', 'b', '>'}));
}

TEST(KeyScript, BytesAboveAsciiAreUtf8MappedToCodePage) {
  // The two UTF-8 bytes of the character become one key code, its place in code page 437.
  EXPECT_EQ(parse_ok("é"), std::vector<int>{130});
  EXPECT_EQ(parse_ok("Ç░▒█"), (std::vector<int>{128, 176, 177, 219}));
  EXPECT_EQ(parse_ok("x☺y"), (std::vector<int>{'x', 1, 'y'}));
}

// The reason is not compared with the parser's message; it only labels the case in the test's
// output.
struct BadCase {
  const char* script;
  const char* reason;
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) {
  return os << c.reason;
}

class KeyScriptBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(KeyScriptBad, IsAnErrorWithAMessage) {
  const auto keys = parse_key_script(GetParam().script);
  ASSERT_FALSE(keys.has_value()) << GetParam().reason;
  EXPECT_FALSE(keys.error().message.empty()) << GetParam().reason;
}

// The last case is well-formed UTF-8 and fails only because the code page lacks the character,
// whereas the three before it fail as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Errors, KeyScriptBad,
    ::testing::Values(BadCase{"<Foo>", "unknown name"}, BadCase{"<>", "empty name"},
                      BadCase{"<F11>", "no such function key"}, BadCase{"<F0>", "no F0"},
                      BadCase{"<C-1>", "control of a digit"}, BadCase{"<C-AB>", "two letters"},
                      BadCase{"<Enter", "unclosed"}, BadCase{"abc <", "lone < at the end"},
                      BadCase{"<Enter x>", "blank inside a name"}, BadCase{"<gt>", "not a name"},
                      BadCase{"\xff", "not UTF-8"}, BadCase{"\xc3", "cut UTF-8"},
                      BadCase{"\xc0\xa9", "overlong UTF-8"},
                      BadCase{"\xe4\xb8\xad", "no code page 437 character"}));

TEST(KeyScript, UnknownNameIsNamedInTheMessage) {
  const auto keys = parse_key_script("<Enter> <Bogus>");
  ASSERT_FALSE(keys);
  const std::string& error = keys.error().message;
  EXPECT_NE(error.find("Bogus"), std::string::npos) << error;
}

// exhausted() turns true as soon as the last key is taken, ran_out() only when a further wait
// finds nothing. Between the two the program may still be working on that last key.
TEST(HeadlessFrontEnd, WaitPopsKeysThenRunsOut) {
  HeadlessFrontEnd fe({13, 27});
  EXPECT_FALSE(fe.exhausted());
  EXPECT_EQ(fe.wait_key(), 13);
  EXPECT_EQ(fe.wait_key(), 27);
  EXPECT_TRUE(fe.exhausted());
  EXPECT_FALSE(fe.ran_out());
  EXPECT_EQ(fe.wait_key(), std::nullopt);
  EXPECT_TRUE(fe.ran_out());
}

TEST(HeadlessFrontEnd, PollOnEmptyScriptDoesNotEndTheRun) {
  HeadlessFrontEnd fe({'q'});
  EXPECT_EQ(fe.poll_key(), 'q');
  EXPECT_EQ(fe.poll_key(), 0);
  EXPECT_EQ(fe.poll_key(), 0);
  EXPECT_FALSE(fe.ran_out());
}

TEST(HeadlessFrontEnd, DrivesTheConsole) {
  Adapter adapter;
  HeadlessFrontEnd fe(parse_ok("<Up>x"));
  Console con(adapter, &fe);
  // A key pushed to the console is delivered before the script's, though the script was there
  // first.
  con.push_keys({key::kEsc});
  EXPECT_EQ(con.key_poll(), key::kEsc);
  EXPECT_EQ(con.key_wait(), key::kUp);
  EXPECT_EQ(con.key_poll(), 'x');
  EXPECT_EQ(con.key_poll(), 0);
  EXPECT_FALSE(fe.ran_out());
  // The poll that found nothing returned 0 but did not overwrite the last key.
  EXPECT_EQ(con.last_key(), 'x');
  // The front-end's empty wait comes through the console as an empty result, not as a key code of
  // 0.
  EXPECT_FALSE(con.key_wait().has_value());
  EXPECT_TRUE(fe.ran_out());
}

}  // namespace
}  // namespace kalvoset
