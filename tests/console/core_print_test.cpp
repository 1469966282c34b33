/*
 * Checks where printed text goes: to the screen as echo, to the printer, to a map file, or to
 * several of these, depending on the switches each test sets. Every test has its own temporary
 * directory, and the printer's destination is a file in it. Screen results are read from the
 * adapter's cells, printer results through printed(), which ends the job first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../shared/result_text.h"
#include "kalvoset/console/console.h"

namespace kalvoset {
namespace {

class ConsolePrint : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ =
        (std::filesystem::temp_directory_path() / "kalvoset-core-print-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and templ holds the real name only afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    con.printer().set_destination("file:" + (dir / "printer.out").string());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // What the printer received: the collected job, sent to the destination file.
  std::string printed() {
    // The job has to end before the file is read, since it is collected until then. A file that
    // does not exist counts as empty output, which lets tests expect that nothing was sent.
    const Status sent = con.printer().end_job();
    EXPECT_TRUE(sent) << testing::failure_text(sent);
    const auto path = dir / "printer.out";
    if (!std::filesystem::exists(path)) return "";
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string row_text(int r, int c0, int c1) const {
    std::string s;
    for (int c = c0; c <= c1; ++c) s += static_cast<char>(adapter.cell(r, c).ch);
    return s;
  }

  std::filesystem::path dir;
  Adapter adapter;
  Console con{adapter, nullptr};
};

TEST_F(ConsolePrint, EchoShowsLineAtCursorAndPrinterOffGetsNothing) {
  con.set_colour("W+/B");
  con.set_cursor_pos(5, 10);
  // print_line sends CR LF before its text, not after it: from row 5, column 10 the text lands at
  // row 6, column 0, and the cursor stops behind it at column 2.
  con.print_line("AB");
  EXPECT_EQ(row_text(6, 0, 2), "AB ");
  EXPECT_EQ(adapter.cell(6, 0).attr, 0x1F);
  EXPECT_EQ(row_text(5, 0, 12), std::string(13, ' '));  // CR LF wrote no glyphs
  EXPECT_EQ(adapter.cursor_row(), 6);
  EXPECT_EQ(adapter.cursor_col(), 2);
  con.print_text("cd");
  EXPECT_EQ(row_text(6, 0, 4), "ABcd ");
  con.form_feed();
  EXPECT_EQ(row_text(6, 0, 4), "ABcd ");  // an eject never shows
  EXPECT_EQ(printed(), "");
}

TEST_F(ConsolePrint, PrinterOnEchoOffSendsBytesOnly) {
  const auto before = adapter.text();
  EXPECT_TRUE(con.set_echo(false));
  con.printer().set_on(true);
  con.print_text("Char #   0 -   7");
  con.print_line("@@--");
  con.print_line("");
  con.print_text("\f");
  con.form_feed();
  con.printer().set_on(false);
  con.print_line("not printed");
  con.form_feed();
  EXPECT_FALSE(con.set_echo(true));
  EXPECT_EQ(adapter.text(), before);
  // The empty print_line adds the CR LF after "@@--". One form feed comes from print_text and one
  // from form_feed; the calls made after set_on(false) leave no bytes.
  EXPECT_EQ(printed(), "Char #   0 -   7\r\n@@--\r\n\f\f");
}

TEST_F(ConsolePrint, PrinterOnEchoOnGoesToBoth) {
  con.printer().set_on(true);
  con.set_cursor_pos(0, 0);
  // A control byte such as 1 is shown as a glyph in its cell and also reaches the printer
  // unchanged.
  con.print_text("xy\x01");
  EXPECT_EQ(row_text(0, 0, 3), "xy\x01 ");
  EXPECT_EQ(printed(), "xy\x01");
}

TEST_F(ConsolePrint, MapFileReceivesTheStream) {
  con.set_echo(false);
  const std::string map = (dir / "FONT.MAP").string();
  ASSERT_TRUE(con.printer().to_file(map));
  con.printer().set_on(true);
  con.print_text("head");
  con.print_line("row");
  con.printer().set_on(false);
  ASSERT_TRUE(con.printer().to_printer());
  std::ifstream in(map, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "head\r\nrow");
  EXPECT_EQ(printed(), "");  // nothing went to the printer itself
}

TEST_F(ConsolePrint, EchoWrapsFullRowAndScrollsAtBottom) {
  con.set_cursor_pos(3, 78);
  con.print_text("abcd");
  EXPECT_EQ(row_text(3, 78, 79), "ab");
  EXPECT_EQ(row_text(4, 0, 2), "cd ");
  con.write_at(0, 0, "top");
  con.write_at(1, 0, "second");
  con.set_cursor_pos(24, 0);
  con.set_colour("N/W");
  // The leading line feed on row 24 scrolls the screen: "top" is lost, "second" moves from row 1
  // to 0, and the "ab" written on row 3 is found on row 2.
  con.print_line("last");
  // The screen moved up one row; the new bottom row is blank in the current colour.
  EXPECT_EQ(row_text(0, 0, 5), "second");
  EXPECT_EQ(row_text(24, 0, 4), "last ");
  EXPECT_EQ(adapter.cell(24, 40), (Cell{' ', 0x70}));
  EXPECT_EQ(row_text(2, 78, 79), "ab");
  EXPECT_EQ(adapter.cursor_row(), 24);
  EXPECT_EQ(adapter.cursor_col(), 4);
}

TEST_F(ConsolePrint, EchoThatFillsTheLastColumnGoesOnInTheNextRowAtTheNextPrint) {
  con.set_cursor_pos(3, 78);
  con.print_text("ab");
  // The wrap is put off until more text comes: "ab" ends in column 79, and only this call moves on
  // to row 4.
  con.print_text("cd");
  EXPECT_EQ(row_text(3, 78, 79), "ab");
  EXPECT_EQ(row_text(4, 0, 2), "cd ");
  // A line after a full row is one line feed, not two.
  con.set_cursor_pos(7, 0);
  con.print_text(std::string(80, 'x'));
  // The 80 characters fill row 7 and leave a wrap waiting. The CR LF of print_line takes its
  // place, so "next" stands on row 8 and not on row 9.
  con.print_line("next");
  EXPECT_EQ(row_text(7, 79, 79), "x");
  EXPECT_EQ(row_text(8, 0, 4), "next ");
  // The cursor placed on the last column by the program: printing writes there.
  con.set_cursor_pos(10, 78);
  con.print_text("ef");
  // Placing the cursor cancels the wrap left waiting by "ef"; otherwise "g" would start a new row
  // instead of filling column 79.
  con.set_cursor_pos(11, 79);
  con.print_text("g");
  EXPECT_EQ(row_text(11, 79, 79), "g");
  EXPECT_EQ(row_text(12, 0, 1), "  ");
}

TEST_F(ConsolePrint, WriteAtDirectedToPrinter) {
  const auto before = adapter.text();
  EXPECT_FALSE(con.set_device_printer(true));
  // With the device set to the printer the position is dropped and only the text is sent, without
  // a line end. This works although the printer was never set on in this test.
  con.write_at(3, 4, "paper");
  EXPECT_TRUE(con.set_device_printer(false));
  EXPECT_EQ(adapter.text(), before);
  con.write_at(0, 0, "S");
  EXPECT_EQ(adapter.cell(0, 0).ch, 'S');
  EXPECT_EQ(printed(), "paper");
}

}  // namespace
}  // namespace kalvoset
