// Printer output into map files and "file:" destinations: bytes arrive exactly, a file that
// cannot be made or completed is reported and the old file stays, nothing strays to the
// printer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files_test_util.h"
#include "kalvoset/console/files.h"
#include "kalvoset/console/printer.h"

namespace kalvoset {
namespace {

using testing::all_entries;
using testing::get_file;
using testing::put_file;
using testing::TempDir;

// Every byte value, and the line and page breaks of a map.
std::string map_like_bytes() {
  std::string s = "Char #   0 -   7             Kalvoset v1.1 - Page 1\r\n--@@@@--";
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  s += "\r\n\f";
  return s;
}

class PrinterFile : public ::testing::Test {
 protected:
  void SetUp() override { files_.set_base(dir_.path()); }
  TempDir dir_;
  Files files_;
  Printer printer_{files_};
};

TEST_F(PrinterFile, MapFileGetsExactlyWhatWasPrinted) {
  put_file(dir_ / "FONT.MAP", "an older map that is longer than nothing");
  FileError err;
  ASSERT_TRUE(printer_.to_file("FONT.MAP", &err)) << err.reason();
  const std::string bytes = map_like_bytes();
  printer_.write(bytes.substr(0, 10));
  printer_.write(bytes.substr(10));
  // Until output returns to the printer the old file is whole.
  EXPECT_EQ(get_file(dir_ / "FONT.MAP"), "an older map that is longer than nothing");
  ASSERT_TRUE(printer_.to_printer(&err)) << err.reason();
  EXPECT_EQ(get_file(dir_ / "FONT.MAP"), bytes);
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
  // What is printed now is a job for the printer, not more of the file.
  printer_.write("after");
  EXPECT_EQ(get_file(dir_ / "FONT.MAP"), bytes);
}

TEST_F(PrinterFile, EmptyMapFileIsCreated) {
  ASSERT_TRUE(printer_.to_file("EMPTY.MAP"));
  ASSERT_TRUE(printer_.to_printer());
  EXPECT_EQ(get_file(dir_ / "EMPTY.MAP"), "");
}

TEST_F(PrinterFile, ToPrinterWithoutAFileIsHarmless) {
  FileError err;
  EXPECT_TRUE(printer_.to_printer(&err));
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{});
}

TEST_F(PrinterFile, FileThatCannotBeCreatedIsReportedAndOutputGoesNowhere) {
  printer_.set_destination("file:" + (dir_ / "printer.out"));
  FileError err;
  EXPECT_FALSE(printer_.to_file("missing/FONT.MAP", &err));
  EXPECT_EQ(err.op, FileOp::Create);
  EXPECT_EQ(err.code, ENOENT);
  printer_.write("map text that must not be printed");
  err = FileError{};
  EXPECT_FALSE(printer_.to_printer(&err));
  EXPECT_EQ(err.code, ENOENT);
  // Nothing reached the printer's job.
  std::string why;
  EXPECT_TRUE(printer_.end_job(&why));
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{});
}

TEST_F(PrinterFile, FailingCompletionIsReportedAndOldFileStays) {
  for (FileOp op : {FileOp::Flush, FileOp::Close, FileOp::Rename}) {
    put_file(dir_ / "FONT.MAP", "old map");
    ASSERT_TRUE(printer_.to_file("FONT.MAP"));
    printer_.write(map_like_bytes());
    files_.inject_fault(op, ENOSPC);
    FileError err;
    EXPECT_FALSE(printer_.to_printer(&err));
    EXPECT_EQ(err.op, op);
    EXPECT_EQ(err.code, ENOSPC);
    EXPECT_EQ(get_file(dir_ / "FONT.MAP"), "old map");
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
    EXPECT_TRUE(files_.temporaries().empty());
  }
}

TEST_F(PrinterFile, FailingWriteIsReportedWhenOutputReturns) {
  put_file(dir_ / "FONT.MAP", "old map");
  ASSERT_TRUE(printer_.to_file("FONT.MAP"));
  printer_.write("group 1");
  files_.inject_fault(FileOp::Write, EIO);
  printer_.write("group 2");
  printer_.write("group 3");
  FileError err;
  EXPECT_FALSE(printer_.to_printer(&err));
  EXPECT_EQ(err.op, FileOp::Write);
  EXPECT_EQ(err.code, EIO);
  EXPECT_EQ(get_file(dir_ / "FONT.MAP"), "old map");
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
}

TEST_F(PrinterFile, NewMapFileCompletesThePreviousOne) {
  ASSERT_TRUE(printer_.to_file("ONE.MAP"));
  printer_.write("one");
  ASSERT_TRUE(printer_.to_file("TWO.MAP"));
  printer_.write("two");
  ASSERT_TRUE(printer_.to_printer());
  EXPECT_EQ(get_file(dir_ / "ONE.MAP"), "one");
  EXPECT_EQ(get_file(dir_ / "TWO.MAP"), "two");
}

TEST_F(PrinterFile, FileDestinationReceivesEachJobWhole) {
  printer_.set_destination("file:printer.out");
  std::string why;
  EXPECT_TRUE(printer_.ready(&why)) << why;
  // Nothing pending: nothing is sent.
  EXPECT_TRUE(printer_.end_job(&why));
  EXPECT_FALSE(get_file(dir_ / "printer.out").has_value());

  const std::string bytes = map_like_bytes();
  printer_.write(bytes);
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  EXPECT_EQ(get_file(dir_ / "printer.out"), bytes);
  printer_.write("second job");
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  EXPECT_EQ(get_file(dir_ / "printer.out"), "second job");
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"printer.out"});
}

TEST_F(PrinterFile, UnreachableFileDestinationIsReportedAndTheJobKept) {
  printer_.set_destination("file:" + (dir_ / "spool/printer.out"));
  std::string why;
  EXPECT_FALSE(printer_.ready(&why));
  EXPECT_NE(why.find("spool/printer.out"), std::string::npos) << why;
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;

  printer_.write("page");
  why.clear();
  EXPECT_FALSE(printer_.end_job(&why));
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;

  // The job was not dropped: once the printer can be reached it goes out, then nothing is left.
  ASSERT_EQ(::mkdir((dir_ / "spool").c_str(), 0755), 0);
  EXPECT_TRUE(printer_.ready(&why)) << why;
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  EXPECT_EQ(get_file(dir_ / "spool/printer.out"), "page");
  ASSERT_EQ(::remove((dir_ / "spool/printer.out").c_str()), 0);
  EXPECT_TRUE(printer_.end_job(&why));
  EXPECT_FALSE(get_file(dir_ / "spool/printer.out").has_value());
}

TEST_F(PrinterFile, MapFileOutputIsNotPartOfThePrinterJob) {
  printer_.set_destination("file:printer.out");
  printer_.write("before ");
  ASSERT_TRUE(printer_.to_file("FONT.MAP"));
  printer_.write("map");
  ASSERT_TRUE(printer_.to_printer());
  printer_.write("after");
  std::string why;
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  EXPECT_EQ(get_file(dir_ / "FONT.MAP"), "map");
  EXPECT_EQ(get_file(dir_ / "printer.out"), "before after");
}

#ifndef KALVOSET_HAVE_CUPS
TEST_F(PrinterFile, QueuesNeedCups) {
  printer_.set_destination("lp");
  std::string why;
  EXPECT_FALSE(printer_.ready(&why));
  EXPECT_EQ(why, "printing through CUPS is not built in");
  printer_.write("x");
  why.clear();
  EXPECT_FALSE(printer_.end_job(&why));
  EXPECT_EQ(why, "printing through CUPS is not built in");
}
#endif

}  // namespace
}  // namespace kalvoset
