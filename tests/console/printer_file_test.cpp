// Printer output into map files and "file:" destinations: bytes arrive exactly, a file that
// cannot be made or completed is reported and the old file stays, nothing strays to the
// printer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "../shared/result_text.h"
#include "files_test_util.h"
#include "kalvoset/console/files.h"
#include "kalvoset/console/printer.h"

namespace kalvoset {
namespace {

using testing::all_entries;
using testing::failure_text;
using testing::put_file;
using testing::read_file;
using testing::TempDir;

// Every byte value, and the line and page breaks of a map.
std::string map_like_bytes() {
  // The two line ends and the form feed stand apart from the byte loop, so the text also holds CR
  // LF pairs as a printed map does.
  std::string s = "Char #   0 -   7             Kalvoset v1.1 - Page 1\r\n--@@@@--";
  // Adds 0x00 to 0xFF once each, so a NUL taken as the end of the text or a translated line end
  // would show up when the file is read back.
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  s += "\r\n\f";
  return s;
}

// Members are built from top to bottom and destroyed in reverse: printer_ takes files_, so files_
// must stay above it, and the folder outlives both.
class PrinterFile : public ::testing::Test {
 protected:
  // Relative names such as "FONT.MAP" land in the temporary folder because of this base; the tests
  // read them back through dir_.
  void SetUp() override { files_.set_base(dir_.path()); }
  TempDir dir_;
  Files files_;
  // Shares files_ with the tests, which is how a fault injected there reaches the printer's own
  // file work.
  Printer printer_{files_};
};

TEST_F(PrinterFile, MapFileGetsExactlyWhatWasPrinted) {
  put_file(dir_ / "FONT.MAP", "an older map that is longer than nothing");
  const FileStatus opened = printer_.to_file("FONT.MAP");
  ASSERT_TRUE(opened) << failure_text(opened);
  const std::string bytes = map_like_bytes();
  // The cut after 10 bytes falls inside the heading line, so the two writes must join with nothing
  // added or lost between them.
  printer_.write(bytes.substr(0, 10));
  printer_.write(bytes.substr(10));
  // Until output returns to the printer the old file is whole.
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), "an older map that is longer than nothing");
  const FileStatus completed = printer_.to_printer();
  ASSERT_TRUE(completed) << failure_text(completed);
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), bytes);
  // A listing with one name also shows that no temporary file was left beside the map.
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
  // What is printed now is a job for the printer, not more of the file.
  printer_.write("after");
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), bytes);
}

TEST_F(PrinterFile, EmptyMapFileIsCreated) {
  ASSERT_TRUE(printer_.to_file("EMPTY.MAP"));
  ASSERT_TRUE(printer_.to_printer());
  // read_file() gives an optional, so this comparison fails for a missing file as well as for one
  // with content.
  EXPECT_EQ(read_file(dir_ / "EMPTY.MAP"), "");
}

TEST_F(PrinterFile, ToPrinterWithoutAFileIsHarmless) {
  EXPECT_TRUE(printer_.to_printer());
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{});
}

TEST_F(PrinterFile, FileThatCannotBeCreatedIsReportedAndOutputGoesNowhere) {
  // The printer's output is aimed at the same folder, so any text that strayed into its job would
  // show up as an extra file.
  printer_.set_destination("file:" + (dir_ / "printer.out"));
  // The folder "missing" is not there, so creating the file fails at once with ENOENT.
  const FileStatus opened = printer_.to_file("missing/FONT.MAP");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().op, FileOp::Create);
  EXPECT_EQ(opened.error().code, ENOENT);
  printer_.write("map text that must not be printed");
  // The failure is reported a second time here: the printer stays in file mode after a failed
  // to_file(), drops what is written, and hands the same error back when output returns.
  const FileStatus completed = printer_.to_printer();
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error().code, ENOENT);
  // Nothing reached the printer's job.
  EXPECT_TRUE(printer_.end_job());
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{});
}

TEST_F(PrinterFile, FailingCompletionIsReportedAndOldFileStays) {
  // Each round fails another step of completing the file. All rounds share files_, so a fault must
  // be used up when it strikes, or a later round could report the wrong step.
  for (FileOp op : {FileOp::Flush, FileOp::Close, FileOp::Rename}) {
    put_file(dir_ / "FONT.MAP", "old map");
    ASSERT_TRUE(printer_.to_file("FONT.MAP"));
    printer_.write(map_like_bytes());
    // Armed only after the write, so that the failure falls in to_printer().
    files_.inject_fault(op, ENOSPC);
    const FileStatus completed = printer_.to_printer();
    ASSERT_FALSE(completed);
    EXPECT_EQ(completed.error().op, op);
    EXPECT_EQ(completed.error().code, ENOSPC);
    EXPECT_EQ(read_file(dir_ / "FONT.MAP"), "old map");
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
    // The failed completion must also strike its temporary file from the list files_ keeps, not
    // just remove it from the folder.
    EXPECT_TRUE(files_.temporaries().empty());
  }
}

TEST_F(PrinterFile, FailingWriteIsReportedWhenOutputReturns) {
  put_file(dir_ / "FONT.MAP", "old map");
  ASSERT_TRUE(printer_.to_file("FONT.MAP"));
  printer_.write("group 1");
  files_.inject_fault(FileOp::Write, EIO);
  // The test gets no status from write(), so the error has to be held until to_printer(). The
  // further write of "group 3" must not clear or replace it.
  printer_.write("group 2");
  printer_.write("group 3");
  const FileStatus completed = printer_.to_printer();
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error().op, FileOp::Write);
  EXPECT_EQ(completed.error().code, EIO);
  // "group 1" was taken without a fault, yet no part of an incomplete map may replace the old one.
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), "old map");
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
}

TEST_F(PrinterFile, NewMapFileCompletesThePreviousOne) {
  ASSERT_TRUE(printer_.to_file("ONE.MAP"));
  printer_.write("one");
  // No to_printer() comes first: opening the second file has to finish the first, and "two" must
  // go only to the new one.
  ASSERT_TRUE(printer_.to_file("TWO.MAP"));
  printer_.write("two");
  ASSERT_TRUE(printer_.to_printer());
  EXPECT_EQ(read_file(dir_ / "ONE.MAP"), "one");
  EXPECT_EQ(read_file(dir_ / "TWO.MAP"), "two");
}

TEST_F(PrinterFile, FileDestinationReceivesEachJobWhole) {
  printer_.set_destination("file:printer.out");
  const Status ready = printer_.ready();
  EXPECT_TRUE(ready) << failure_text(ready);
  // Nothing pending: nothing is sent.
  EXPECT_TRUE(printer_.end_job());
  // An empty job must not even create the file, which an empty text would not tell apart.
  EXPECT_FALSE(read_file(dir_ / "printer.out").has_value());

  const std::string bytes = map_like_bytes();
  printer_.write(bytes);
  Status sent = printer_.end_job();
  ASSERT_TRUE(sent) << failure_text(sent);
  EXPECT_EQ(read_file(dir_ / "printer.out"), bytes);
  printer_.write("second job");
  sent = printer_.end_job();
  ASSERT_TRUE(sent) << failure_text(sent);
  // The second job replaces the first; appending would leave both texts in the file.
  EXPECT_EQ(read_file(dir_ / "printer.out"), "second job");
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"printer.out"});
}

TEST_F(PrinterFile, UnreachableFileDestinationIsReportedAndTheJobKept) {
  // The folder "spool" does not exist yet, which makes the destination unreachable until the test
  // creates it.
  printer_.set_destination("file:" + (dir_ / "spool/printer.out"));
  Status ready = printer_.ready();
  EXPECT_FALSE(ready);
  std::string why = failure_text(ready);
  EXPECT_NE(why.find("spool/printer.out"), std::string::npos) << why;
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;

  printer_.write("page");
  Status sent = printer_.end_job();
  EXPECT_FALSE(sent);
  why = failure_text(sent);
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;

  // The job was not dropped: once the printer can be reached it goes out, then nothing is left.
  ASSERT_EQ(::mkdir((dir_ / "spool").c_str(), 0755), 0);
  // The earlier failure is not remembered: ready() looks at the destination afresh.
  ready = printer_.ready();
  EXPECT_TRUE(ready) << failure_text(ready);
  sent = printer_.end_job();
  ASSERT_TRUE(sent) << failure_text(sent);
  EXPECT_EQ(read_file(dir_ / "spool/printer.out"), "page");
  // With the output removed, a job sent twice would bring the file back; left in place, the same
  // bytes written again would go unseen.
  ASSERT_EQ(::remove((dir_ / "spool/printer.out").c_str()), 0);
  EXPECT_TRUE(printer_.end_job());
  EXPECT_FALSE(read_file(dir_ / "spool/printer.out").has_value());
}

TEST_F(PrinterFile, MapFileOutputIsNotPartOfThePrinterJob) {
  printer_.set_destination("file:printer.out");
  // This text stays pending while the map file is open, and "after" is joined to it, giving the
  // single job "before after".
  printer_.write("before ");
  ASSERT_TRUE(printer_.to_file("FONT.MAP"));
  printer_.write("map");
  ASSERT_TRUE(printer_.to_printer());
  printer_.write("after");
  const Status sent = printer_.end_job();
  ASSERT_TRUE(sent) << failure_text(sent);
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), "map");
  EXPECT_EQ(read_file(dir_ / "printer.out"), "before after");
}

#ifndef KALVOSET_HAVE_CUPS
TEST_F(PrinterFile, QueuesNeedCups) {
  // A name without the "file:" prefix means a print queue, which this build cannot serve.
  printer_.set_destination("lp");
  const Status ready = printer_.ready();
  EXPECT_FALSE(ready);
  EXPECT_EQ(failure_text(ready), "printing through CUPS is not built in");
  printer_.write("x");
  // Sending gives the same reason as ready(), so a caller that skips the check still learns why.
  const Status sent = printer_.end_job();
  EXPECT_FALSE(sent);
  EXPECT_EQ(failure_text(sent), "printing through CUPS is not built in");
}
#endif

}  // namespace
}  // namespace kalvoset
