// The process-wide table of temporary files that the signal handlers of the terminal
// front-end empty on the way out: what is registered, when it is forgotten, and a full table.
#include <gtest/gtest.h>

#include "reliability_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

TEST(SignalTemporaries, AWriterInProgressLosesItsTemporaryAndTheTargetKeepsItsBytes) {
  TempDir dir;
  write_file(dir.file("MAP1.MAP"), "old map");
  Files files;
  files.set_base(dir.path());
  FileResult<Files::Writer> writer = files.begin_write("MAP1.MAP");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->append("new map, half written"));
  ASSERT_EQ(temporaries_in(dir.path()).size(), 1u);

  Files::remove_temporaries_on_signal();
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  EXPECT_EQ(read_file(dir.file("MAP1.MAP")), "old map");
  // Had the program gone on, the writer finds its temporary gone and says so.
  const FileStatus committed = writer->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().op, FileOp::Rename);
  EXPECT_EQ(read_file(dir.file("MAP1.MAP")), "old map");
}

TEST(SignalTemporaries, FinishedWritersAreForgotten) {
  TempDir dir;
  Files files;
  files.set_base(dir.path());
  std::string committed_temp, aborted_temp;
  {
    auto w = files.begin_write("A.F16");
    ASSERT_TRUE(w);
    committed_temp = dir.file(temporaries_in(dir.path()).at(0));
    ASSERT_TRUE(w->append("font"));
    ASSERT_TRUE(w->commit());
  }
  {
    auto w = files.begin_write("B.F16");
    ASSERT_TRUE(w);
    aborted_temp = dir.file(temporaries_in(dir.path()).at(0));
    w->abort();
  }
  ASSERT_TRUE(files.write("C.F16", "whole"));
  // Files that happen to have the old temporaries' names now belong to someone else.
  write_file(committed_temp, "someone's");
  write_file(aborted_temp, "someone else's");
  Files::remove_temporaries_on_signal();
  EXPECT_EQ(read_file(committed_temp), "someone's");
  EXPECT_EQ(read_file(aborted_temp), "someone else's");
  EXPECT_EQ(read_file(dir.file("A.F16")), "font");
  EXPECT_EQ(read_file(dir.file("C.F16")), "whole");
}

TEST(SignalTemporaries, MoreWritersThanTheTableHoldsStillWork) {
  TempDir dir;
  Files files;
  files.set_base(dir.path());
  std::vector<Files::Writer> writers;
  for (int i = 0; i < 100; ++i) {
    // Appended: GCC 12 at -O3 sees a false overlap (-Wrestrict) in "F" + std::to_string(i).
    std::string name = "F";
    name.append(std::to_string(i));
    auto w = files.begin_write(name);
    ASSERT_TRUE(w);
    writers.push_back(std::move(*w));
  }
  ASSERT_EQ(temporaries_in(dir.path()).size(), 100u);
  Files::remove_temporaries_on_signal();
  // The table's worth went; the rest are removed by their writers.
  EXPECT_LE(temporaries_in(dir.path()).size(), 100u - 60u);
  writers.clear();
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  // The table is free again for the writers that come next.
  auto w = files.begin_write("LAST");
  ASSERT_TRUE(w);
  Files::remove_temporaries_on_signal();
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

}  // namespace
}  // namespace kalvoset
