/*
 * Checks the two text dumps of the emulated screen. The tests fill an Adapter, through a Console
 * or cell by cell, then split the dump into lines and compare them with text worked out by hand or
 * from the code page table. The screen dump is 25 rows of characters and a cursor line; the
 * attribute dump is 25 rows of hex pairs.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/console.h"
#include "kalvoset/frontends/headless.h"

namespace kalvoset {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  // Text after the last line break would not be in the result, so it is reported here. EXPECT is
  // used because ASSERT cannot return from a function with a result.
  EXPECT_EQ(start, text.size()) << "the dump does not end with a line break";
  return lines;
}

TEST(DumpScreen, BlankScreen) {
  Adapter adapter;
  const auto lines = lines_of(dump_screen(adapter));
  ASSERT_EQ(lines.size(), 26u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(lines[r], std::string(80, ' ')) << r;
  EXPECT_EQ(lines[25], "cursor 0 0 1");
}

TEST(DumpScreen, CellsAsCodePagePicturesAndCursor) {
  Adapter adapter;
  Console con(adapter, nullptr);
  // The length 7 is given because the text contains a zero byte. The literal is split after \xff,
  // or the A would be read as another hex digit.
  con.write_at(0, 0,
               std::string{"\x01\x00\xff"
                           "A\x7f\xc4\xdb",
                           7});
  con.write_at(24, 77, "end");
  con.set_cursor_pos(12, 34);
  con.set_cursor(CursorShape::Block);
  const auto lines = lines_of(dump_screen(adapter));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "\u263A \u00A0A\u2302\u2500\u2588" + std::string(73, ' '));
  EXPECT_EQ(lines[24], std::string(77, ' ') + "end");
  EXPECT_EQ(lines[25], "cursor 12 34 3");
  con.set_cursor(CursorShape::Hidden);
  EXPECT_EQ(lines_of(dump_screen(adapter))[25], "cursor 12 34 0");
}

TEST(DumpScreen, EveryCodeDumpsAsItsCodePageCharacter) {
  Adapter adapter;
  for (int code = 0; code < 256; ++code) {
    adapter.set_cell(code / 80, code % 80, Cell{static_cast<std::uint8_t>(code), 0x07});
  }
  const auto lines = lines_of(dump_screen(adapter));
  ASSERT_EQ(lines.size(), 26u);
  std::string expected[4];
  // 256 codes fill three rows and 16 cells of the fourth, so cells 256 to 319 stay blank.
  for (int cell = 0; cell < 320; ++cell) {
    expected[cell / 80] += cell < 256
                               ? utf8_encode(cp437_to_unicode(static_cast<std::uint8_t>(cell)))
                               : std::string(" ");
  }
  for (int r = 0; r < 4; ++r) EXPECT_EQ(lines[r], expected[r]) << r;
}

TEST(DumpAttrs, HexPerCellUpperCase) {
  Adapter adapter;
  Console con(adapter, nullptr);
  con.set_colour("W+/B");
  con.write_at(0, 0, "a");
  con.set_colour("W+/RB");
  con.write_at(0, 1, "b");
  con.set_colour("W+/BG");
  con.write_at(0, 2, "c");
  con.set_colour("N/W");
  con.write_at(24, 79, "d");
  const auto lines = lines_of(dump_attrs(adapter));
  ASSERT_EQ(lines.size(), 25u);
  std::string row0 = "1F5F3F";
  for (int c = 3; c < 80; ++c) row0 += "07";
  EXPECT_EQ(lines[0], row0);
  EXPECT_EQ(lines[24].size(), 160u);
  // Two digits per cell: offset 156 is column 78, still 07, and then column 79 with N/W, 70. Paper
  // is the first digit, ink the second.
  EXPECT_EQ(lines[24].substr(156), "0770");
  adapter.set_cell(5, 5, Cell{' ', 0xAB});
  EXPECT_EQ(lines_of(dump_attrs(adapter))[5].substr(10, 2), "AB");
}

}  // namespace
}  // namespace kalvoset
