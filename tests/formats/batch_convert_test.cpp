// kalvoset convert --to=FORMAT --out-dir=DIR FILE...: every output is what the one-font form
// writes for that file, a file that cannot be converted is told and the others are converted,
// and the exit status says whether every file was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "formats_support.h"

namespace kalvoset {
namespace {

using testing::fixture_font;
using testing::lines_in;
using testing::read_file;
using testing::run_tool;
using testing::run_tool_with;
using testing::TempDir;
using testing::ToolRun;
using testing::write_file;

// The names in a folder, the batch's temporaries among them.
std::set<std::string> names_in(const std::string& folder) {
  // The iterator gives entries in no fixed order and includes names that start with a dot. The set
  // sorts them, so a test can compare the result with a set of expected names, and a leftover file
  // shows up as an extra one. A folder that does not exist makes the iterator throw.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// googletest builds a new fixture for each test, so a test never sees outputs of another. SetUp
// lays out the same four fonts each time. Batch results go to out and reference results of the
// one-font form to single; keep the two apart, since both forms produce the same names.
class BatchConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.file("out"));
    std::filesystem::create_directory(dir.file("single"));
    write_file(dir.file("font16.raw"), fixture_font(16, 41));
    write_file(dir.file("EGA.F14"), fixture_font(14, 42));
    // PSF inputs with their own tables: PSF1 and a compressed PSF2, made by the one-font form.
    ASSERT_EQ(run({"convert", "font16.raw", "table.psfu"}).status, 0);
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on inputs that
    // were only half made.
    ASSERT_EQ(run({"convert", "EGA.F14", "packed.psf.gz", "--unicode", "none"}).status, 0);
  }
  // The temporary folder is the base for relative names, so command lines say font16.raw or out
  // while the checks reach the same files through dir.file().
  ToolRun run(const std::vector<std::string>& args) { return run_tool(args, dir.path()); }

  TempDir dir;
};

// Runs each case once as a batch and then file by file with the same options. The reference comes
// from the tool itself, so this checks that both forms agree, not that a format is right.
TEST_F(BatchConvert, EveryOutputIsWhatTheOneFontFormWritesForItsFile) {
  struct Case {
    std::string to;
    std::vector<std::string> options;
    // The output names of font16.raw, EGA.F14, table.psfu, packed.psf.gz.
    std::vector<std::string> outputs;
  };
  // The output name is the input's stem plus an ending chosen by the format: packed.psf.gz loses
  // both endings and becomes packed.psf. For raw the ending carries the height of the result, so
  // EGA.F14 gives EGA.f14, while font16.raw gives font16.f16, or font16.f14 once --height 14 is
  // set.
  const std::vector<Case> cases = {
      {"psf2", {}, {"font16.psf", "EGA.psf", "table.psf", "packed.psf"}},
      {"psf1", {"--unicode", "cp437"}, {"font16.psfu", "EGA.psfu", "table.psfu", "packed.psfu"}},
      {"bdf", {}, {"font16.bdf", "EGA.bdf", "table.bdf", "packed.bdf"}},
      {"png", {}, {"font16.png", "EGA.png", "table.png", "packed.png"}},
      {"raw", {}, {"font16.f16", "EGA.f14", "table.f16", "packed.f14"}},
      {"raw", {"--height", "14"}, {"font16.f14", "EGA.f14", "table.f14", "packed.f14"}},
      {"psf2",
       {"--height=16", "--unicode=none"},
       {"font16.psf", "EGA.psf", "table.psf", "packed.psf"}},
      {"psf2", {"--unicode", "table.psfu"}, {"font16.psf", "EGA.psf", "table.psf", "packed.psf"}},
  };
  const std::vector<std::string> inputs = {"font16.raw", "EGA.F14", "table.psfu", "packed.psf.gz"};
  for (const Case& c : cases) {
    // The name check below wants an exact set, so files of the previous case must be gone. single
    // is not cleared, because a one-font run replaces the file it is about to be compared with.
    std::filesystem::remove_all(dir.file("out"));
    std::filesystem::create_directory(dir.file("out"));
    std::vector<std::string> batch = {"convert", "--to=" + c.to, "--out-dir", "out"};
    batch.insert(batch.end(), c.options.begin(), c.options.end());
    batch.insert(batch.end(), inputs.begin(), inputs.end());
    const ToolRun r = run(batch);
    ASSERT_EQ(r.status, 0) << c.to << ": " << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    std::set<std::string> expected_names(c.outputs.begin(), c.outputs.end());
    EXPECT_EQ(names_in(dir.file("out")), expected_names) << c.to;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // The one-font form, told the format by the output's name.
      std::vector<std::string> single = {"convert", inputs[i], "single/" + c.outputs[i]};
      single.insert(single.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(run(single).status, 0) << inputs[i];
      EXPECT_EQ(read_file(dir.file("out/" + c.outputs[i])),
                read_file(dir.file("single/" + c.outputs[i])))
          << c.to << " " << inputs[i];
    }
  }
}

TEST_F(BatchConvert, ManyFontsAcrossGroupsAreEachConverted) {
  // More files than one group of the batch, named as a folder of raw fonts is.
  std::vector<std::string> args = {"convert", "--to=psf2", "--out-dir=out"};
  for (int i = 0; i < 75; ++i) {
    const std::string name = "in/FONT" + std::to_string(1000 + i) + ".F16";
    std::filesystem::create_directories(dir.file("in"));
    write_file(dir.file(name), fixture_font(16, 100u + static_cast<unsigned>(i)));
    args.push_back(name);
  }
  const ToolRun r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names_in(dir.file("out")).size(), 75u);
  // A step of 37 samples i = 0, 37 and 74: the first file, the middle one and the last.
  for (int i = 0; i < 75; i += 37) {
    const std::string stem = "FONT" + std::to_string(1000 + i);
    ASSERT_EQ(run({"convert", "in/" + stem + ".F16", "single/" + stem + ".psf"}).status, 0);
    EXPECT_EQ(read_file(dir.file("out/" + stem + ".psf")),
              read_file(dir.file("single/" + stem + ".psf")))
        << stem;
  }
}

// The two bad files fail in different ways, one by its content and one by being absent. They stand
// between good ones, so EGA.F14 is converted only if the batch goes on after a failure.
TEST_F(BatchConvert, ABadFileIsToldAndTheOthersAreConverted) {
  write_file(dir.file("broken.psf"), "not a font at all");
  write_file(dir.file("out/broken.psf"), "old output");
  const ToolRun r = run({"convert", "--to=psf2", "--out-dir=out", "font16.raw", "broken.psf",
                         "missing.f16", "EGA.F14"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_in(r.err), 3) << r.err;
  EXPECT_NE(r.err.find("kalvoset convert: broken.psf: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kalvoset convert: cannot read missing.f16: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kalvoset convert: 2 of 4 files not converted\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(names_in(dir.file("out")),
            (std::set<std::string>{"font16.psf", "EGA.psf", "broken.psf"}));
  // The bad file's output is left as it was; the others are what the one-font form writes.
  EXPECT_EQ(read_file(dir.file("out/broken.psf")).value(), "old output");
  ASSERT_EQ(run({"convert", "EGA.F14", "single/EGA.psf"}).status, 0);
  EXPECT_EQ(read_file(dir.file("out/EGA.psf")), read_file(dir.file("single/EGA.psf")));
}

TEST_F(BatchConvert, TwoFilesOfOneOutputNameAreNotWrittenOverEachOther) {
  // Both names have the stem font16 and so want out/font16.psf; the first on the command line
  // keeps it. The content must differ from font16.raw's, or the last comparison could not tell
  // which of them was written.
  write_file(dir.file("font16.F16"), fixture_font(16, 7));
  const ToolRun r = run({"convert", "--to=psf2", "--out-dir=out", "font16.raw", "font16.F16"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kalvoset convert: font16.F16: out/font16.psf is already the conversion "
                       "of font16.raw\n"),
            std::string::npos)
      << r.err;
  ASSERT_EQ(run({"convert", "font16.raw", "single/font16.psf"}).status, 0);
  EXPECT_EQ(read_file(dir.file("out/font16.psf")), read_file(dir.file("single/font16.psf")));
}

// The out folder is shared by the whole loop and checked after it, so a stray output of any case
// fails the test. The failure text prints args[1] and args[2], so a new case needs at least three
// arguments.
TEST_F(BatchConvert, WrongCommandLinesWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;  // 2: the command line itself is wrong; 1: what it names cannot be used
  };
  const std::vector<Case> cases = {
      {{"convert", "--to=psf2", "font16.raw"}, 2},
      {{"convert", "--out-dir=out", "font16.raw"}, 2},
      {{"convert", "--to=psf3", "--out-dir=out", "font16.raw"}, 2},
      {{"convert", "--to=psf2", "--out-dir=out"}, 2},
      {{"convert", "--to=psf2", "--out-dir=out", "--psf1", "font16.raw"}, 2},
      {{"convert", "--to=psf2", "--out-dir=out", "--height", "15", "font16.raw"}, 2},
      {{"convert", "--to=psf2", "--out-dir=nowhere", "font16.raw"}, 1},
      {{"convert", "--to=psf2", "--out-dir=font16.raw", "EGA.F14"}, 1},
      {{"convert", "--to=psf2", "--out-dir=out", "--unicode", "missing.psf", "font16.raw"}, 1},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2] << ": " << r.err;
    EXPECT_EQ(lines_in(r.err), 1) << r.err;
    EXPECT_EQ(r.err.find("kalvoset convert: "), 0u) << r.err;
  }
  EXPECT_TRUE(names_in(dir.file("out")).empty());
}

// Fails one call in each of three stages of replacing a file and checks that every target then
// holds either its full old or its full new contents.
TEST_F(BatchConvert, AFailedWriteIsToldAndLeavesThatTargetAsItWas) {
  const std::vector<std::pair<std::string, std::string>> files_and_outputs = {
      {"font16.raw", "font16.psf"}, {"EGA.F14", "EGA.psf"}, {"table.psfu", "table.psf"}};
  for (const auto& [input, output] : files_and_outputs) {
    ASSERT_EQ(run({"convert", input, "single/" + output}).status, 0);
  }
  for (FileOp op : {FileOp::Write, FileOp::Flush, FileOp::Rename}) {
    for (const auto& [input, output] : files_and_outputs) {
      // Put back in each round, since the round before left new contents in two of the three.
      write_file(dir.file("out/" + output), "old " + output);
    }
    Files files;
    files.set_base(dir.path());
    // The second such call fails (the flushes and renames of a group run side by side, so
    // which file's is second is not fixed).
    files.inject_fault(op, ENOSPC, 1);
    const ToolRun r = run_tool_with(
        {"convert", "--to=psf2", "--out-dir=out", "font16.raw", "EGA.F14", "table.psfu"}, files);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_in(r.err), 2) << r.err;
    EXPECT_NE(r.err.find("kalvoset convert: 1 of 3 files not converted\n"), std::string::npos)
        << r.err;
    // Which file failed is not known beforehand, so the contents decide: a file still holding its
    // old text must be the one named in the message, and any other must equal its reference. A
    // count of exactly 1 then rules out both a lost failure and a second one.
    int kept = 0;
    for (const auto& [input, output] : files_and_outputs) {
      const std::string now = read_file(dir.file("out/" + output)).value();
      if (now == "old " + output) {
        ++kept;
        EXPECT_NE(r.err.find("kalvoset convert: cannot write out/" + output +
                             ": No space left on device\n"),
                  std::string::npos)
            << r.err;
      } else {
        EXPECT_EQ(now, read_file(dir.file("single/" + output)).value()) << output;
      }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(files.temporaries().empty());
    EXPECT_EQ(names_in(dir.file("out")),
              (std::set<std::string>{"font16.psf", "EGA.psf", "table.psf"}));
  }
}

TEST_F(BatchConvert, TheFolderIsFlushedOnceForTheWholeBatch) {
  const std::vector<std::string> args = {"convert",    "--to=psf2", "--out-dir=out",
                                         "font16.raw", "EGA.F14",   "table.psfu"};
  {
    // A second flush of the folder would fail: there is none.
    Files files;
    files.set_base(dir.path());
    // With a third argument of 1 the first call passes and the next would fail; without it, as in
    // the second block, the first call fails at once.
    files.inject_fault(FileOp::SyncFolder, EIO, 1);
    const ToolRun r = run_tool_with(args, files);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  {
    // The one flush fails: told, and the status says so; the files have their new contents.
    Files files;
    files.set_base(dir.path());
    files.inject_fault(FileOp::SyncFolder, EIO);
    const ToolRun r = run_tool_with(args, files);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot flush "), std::string::npos) << r.err;
    // By then the renames are done, so the new contents are readable; what a failed folder flush
    // leaves open is whether the new names survive a crash.
    EXPECT_NE(r.err.find("may not be on the disk yet"), std::string::npos) << r.err;
    ASSERT_EQ(run({"convert", "EGA.F14", "single/EGA.psf"}).status, 0);
    EXPECT_EQ(read_file(dir.file("out/EGA.psf")), read_file(dir.file("single/EGA.psf")));
  }
}

}  // namespace
}  // namespace kalvoset
