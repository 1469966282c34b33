/*
 * Checks that a colour text of the form foreground/background becomes one attribute byte, and that
 * the console applies that byte to what it draws. Two parameterized suites feed accepted and
 * refused texts straight to parse_colour. The fixture tests then go through set_colour, which
 * returns the text in force before the call, and read the resulting cells back from the adapter.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kalvoset/console/console.h"

namespace kalvoset {
namespace {

struct ColourCase {
  const char* text;
  int attr;
};

// GoogleTest prints a failing parameter through this operator, found by argument-dependent lookup,
// so it has to stay in the namespace of ColourCase.
std::ostream& operator<<(std::ostream& os, const ColourCase& c) {
  return os << '"' << c.text << '"';
}

class ParseColourValid : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ParseColourValid, GivesAttribute) {
  const auto attr = parse_colour(GetParam().text);
  // The assertion ends the test on an empty result, so the dereference below always has a value.
  ASSERT_TRUE(attr.has_value()) << GetParam().text;
  EXPECT_EQ(*attr, GetParam().attr) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseColourValid,
    ::testing::Values(
        // The colours the editor uses.
        ColourCase{"W+/B", 0x1F}, ColourCase{"W+/RB", 0x5F}, ColourCase{"W+/BR", 0x5F},
        ColourCase{"GR+/B", 0x1E}, ColourCase{"RG+/B", 0x1E}, ColourCase{"W+/BG", 0x3F},
        ColourCase{"W+/GB", 0x3F}, ColourCase{"N/W", 0x70}, ColourCase{"W+/R", 0x4F},
        ColourCase{"W/N", 0x07},
        // Each letter alone, as foreground and as background.
        ColourCase{"N/N", 0x00}, ColourCase{"B/N", 0x01}, ColourCase{"G/N", 0x02},
        ColourCase{"R/N", 0x04}, ColourCase{"W/N", 0x07}, ColourCase{"N/B", 0x10},
        ColourCase{"N/G", 0x20}, ColourCase{"N/R", 0x40}, ColourCase{"N/W", 0x70},
        ColourCase{"BGR/N", 0x07}, ColourCase{"RGB/RGB", 0x77},
        // "+" may stand before or after the letters; on the background it brightens it.
        ColourCase{"+W/B", 0x1F}, ColourCase{"W/B+", 0x97}, ColourCase{"W+/B+", 0x9F},
        ColourCase{"N+/N", 0x08}, ColourCase{"W/N*", 0x87}, ColourCase{"W*/N", 0x87},
        ColourCase{"GR+*/B", 0x9E},
        // Missing or empty parts are black; blanks and lower case are accepted.
        ColourCase{"W+", 0x0F}, ColourCase{"W+/", 0x0F}, ColourCase{"/B", 0x10},
        ColourCase{" W+ / B ", 0x1F}, ColourCase{"w+/rb", 0x5F}));

class ParseColourInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(ParseColourInvalid, IsRefused) {
  EXPECT_FALSE(parse_colour(GetParam()).has_value()) << GetParam();
}

// Blanks alone are refused, although "/B" with an empty foreground is accepted.
INSTANTIATE_TEST_SUITE_P(Texts, ParseColourInvalid,
                         ::testing::Values("", "   ", "X/B", "W+/Y", "W/B/G", "W-/B", "1/2",
                                           "W+/B,N/W", "red/blue"));

class ConsoleColour : public ::testing::Test {
 protected:
  // Declared before con, because members are constructed in this order and con is built on the
  // adapter.
  Adapter adapter;
  Console con{adapter, nullptr};
};

TEST_F(ConsoleColour, StartsWhiteOnBlack) {
  EXPECT_EQ(con.colour(), "W/N");
  EXPECT_EQ(con.attr(), 0x07);
}

TEST_F(ConsoleColour, SetReturnsPreviousText) {
  EXPECT_EQ(con.set_colour("W+/B"), "W/N");
  EXPECT_EQ(con.attr(), 0x1F);
  EXPECT_EQ(con.set_colour("W+/RB"), "W+/B");
  EXPECT_EQ(con.colour(), "W+/RB");
  EXPECT_EQ(con.attr(), 0x5F);
  // The kept text puts the colour back exactly.
  const std::string kept = con.set_colour("N/W");
  con.set_colour(kept);
  EXPECT_EQ(con.colour(), "W+/RB");
  EXPECT_EQ(con.attr(), 0x5F);
}

TEST_F(ConsoleColour, UnparsableTextLeavesColour) {
  con.set_colour("GR+/B");
  EXPECT_EQ(con.set_colour("Q/Z"), "GR+/B");
  EXPECT_EQ(con.colour(), "GR+/B");
  EXPECT_EQ(con.attr(), 0x1E);
  EXPECT_EQ(con.set_colour(""), "GR+/B");
  EXPECT_EQ(con.attr(), 0x1E);
}

TEST_F(ConsoleColour, OutputUsesCurrentColour) {
  con.set_colour("W+/BG");
  con.write_at(3, 3, "A");
  EXPECT_EQ(adapter.cell(3, 3), (Cell{'A', 0x3F}));
  con.set_colour("N/W");
  // The corners are inclusive, so equal corners clear exactly one cell.
  con.clear(4, 4, 4, 4);
  EXPECT_EQ(adapter.cell(4, 4), (Cell{' ', 0x70}));
}

}  // namespace
}  // namespace kalvoset
