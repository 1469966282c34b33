// Every write path of the program, driven end to end by a key script, with one call of the
// safe write made to fail (create, write, flush, close, rename) with ENOSPC, EIO or EACCES.
// For each: the folder is byte for byte what it was, no temporary file is left, the user is
// told in a message box with the system's reason, and the program goes on.
#include <gtest/gtest.h>

#include <functional>

#include "demo.h"
#include "reliability_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

// A write path: the folder it starts from, the keys that reach the write (the run ends with
// the message box on the screen), the message that names the failure, and the keys that
// dismiss it together with what the screen shows when the program has gone on.
struct WritePath {
  const char* name;
  std::function<void(const TempDir&)> setup;
  // Further arguments (the font file on the command line, the printer), if any.
  std::function<std::vector<std::string>(const TempDir&)> args;
  std::string keys;
  std::string message;  // the failure's message box begins so; the system's reason follows
  std::function<std::string(const Fault&)> keys_after;
  std::string shown_after;
  // What the write makes of the folder when nothing fails (proves the keys reach it).
  std::function<void(const std::map<std::string, std::string>& before,
                     const std::map<std::string, std::string>& after)>
      check_success;
};

const std::string kFont16 = fixture_font(16, 1);
const std::string kFont14 = fixture_font(14, 2);

void two_fonts(const TempDir& dir) {
  write_file(dir.file("A.F16"), kFont16);
  write_file(dir.file("B.F14"), kFont14);
}

std::string flipped_first_pixel(std::string image) {
  image[0] = static_cast<char>(image[0] ^ 0x80);
  return image;
}

// Opens A.F16 from the list, edits code 0 and flips its top-left pixel.
constexpr const char* kFlip = "<Enter><Enter><Space><Enter>";

void saved_flipped(const std::map<std::string, std::string>& before,
                   const std::map<std::string, std::string>& after) {
  auto expected = before;
  expected["A.F16"] = flipped_first_pixel(kFont16);
  EXPECT_EQ(summary(after), summary(expected));
}

std::vector<std::string> no_args(const TempDir&) {
  return {};
}

std::function<std::string(const Fault&)> keys(std::string text) {
  return [text](const Fault&) { return text; };
}

// Map printing takes a key out of the queue after each group: Esc stops it, and a failure of
// the output is told all the same. A map file that cannot be created is told at once; the
// printer's file is written when the job ends.
std::string after_map(const Fault& fault) {
  return std::string(fault.op) == "create" ? "<Enter>" : "<Esc><Enter>";
}

// Expects exactly one file more than before, of that name and size (npos: a whole map).
std::function<void(const std::map<std::string, std::string>&,
                   const std::map<std::string, std::string>&)>
adds(std::string name, std::size_t size) {
  return [name, size](const auto& before, const auto& after) {
    EXPECT_EQ(after.size(), before.size() + 1);
    ASSERT_EQ(after.count(name), 1u) << summary(after);
    if (size != std::string::npos) {
      EXPECT_EQ(after.at(name).size(), size);
    } else {
      EXPECT_GT(after.at(name).size(), 1000u);
    }
    for (const auto& [n, bytes] : before) EXPECT_TRUE(after.at(n) == bytes) << n;
  };
}

// Expects B.F14 replaced by something of that size, everything else as it was.
void replaces_b(const std::map<std::string, std::string>& before,
                const std::map<std::string, std::string>& after) {
  EXPECT_EQ(after.size(), before.size());
  EXPECT_FALSE(after.at("B.F14") == before.at("B.F14"));
  EXPECT_TRUE(after.at("A.F16") == before.at("A.F16"));
}

constexpr const char* kList = "-+- FONT SELECTION SCREEN -+-";
constexpr const char* kSelection = "-+- CHARACTER SELECTION SCREEN -+-";

std::vector<WritePath> write_paths() {
  return {
      {"SaveWithF10", two_fonts, no_args, std::string(kFlip) + "<F10>", "Error saving A.F16: ",
       // The change is still there to be saved: leaving asks.
       keys("<Enter><Esc>"), "Save (modified) font file ?", saved_flipped},
      // A save on leaving that fails keeps the font edit open, so nothing is lost: leaving
      // asks again.
      {"SaveOnLeaving", two_fonts, no_args, std::string(kFlip) + "<Esc>Y",
       "Error saving A.F16: ", keys("<Enter><Esc>"), "Save (modified) font file ?", saved_flipped},
      {"ConvertToANewFile", two_fonts, no_args, "<Tab>Y<Enter>", "Error creating A.KSE",
       keys("<Enter>"), kList, adds("A.KSE", 3584)},
      {"ConvertOverAFont", two_fonts, no_args, "<Tab>YB.F14<Enter>Y", "Error creating B.F14",
       keys("<Enter>"), kList, replaces_b},
      {"CopyToANewFile", two_fonts, no_args, "<Ins>NEW.F16<Enter>",
       "Error copying A.F16 to NEW.F16", keys("<Enter>"), kList, adds("NEW.F16", 4096)},
      {"CopyOverAFont", two_fonts, no_args, "<Ins>B.F14<Enter>Y", "Error copying A.F16 to B.F14",
       keys("<Enter>"), kList, replaces_b},
      {"ExportIntoAFont", two_fonts, no_args, "<Enter><F8>B.F14<Enter><Enter><Enter>Y<Enter>",
       "Error writing Font File [B.F14]", keys("<Enter>"), kSelection, replaces_b},
      {"MapFile", two_fonts, no_args, "<Enter><F7>D<C-Y>map1<Enter>", "Map File [MAP1.MAP]",
       after_map, kSelection, adds("MAP1.MAP", std::string::npos)},
      {"MapFileOverAFont", two_fonts, no_args, "<Enter><F7>D<C-Y>B.F14<Enter>", "Map File [B.F14]",
       after_map, kSelection, replaces_b},
      {"MapToAPrinterFile", two_fonts,
       [](const TempDir& dir) {
         return std::vector<std::string>{"--printer=file:" + dir.file("PRN")};
       },
       "<Enter><F7>P", "The Font Map was not printed !", keys("<Esc><Enter>"), kSelection,
       adds("PRN", std::string::npos)},
      {"SaveOfACommandLineFont", two_fonts,
       [](const TempDir&) { return std::vector<std::string>{"B.F14"}; },
       std::string("<Enter><Space><Enter><F10>"), "Error saving B.F14: ", keys("<Enter><Esc>N"),
       "-+- FONT SELECTION SCREEN -+-",
       [](const auto& before, const auto& after) {
         auto expected = before;
         expected["B.F14"] = flipped_first_pixel(kFont14);
         EXPECT_EQ(summary(after), summary(expected));
       }},
  };
}

class WritePathFaults : public ::testing::TestWithParam<WritePath> {};

TEST_P(WritePathFaults, ReachesTheWriteWhenNothingFails) {
  const WritePath& path = GetParam();
  TempDir dir;
  path.setup(dir);
  const auto before = snapshot(dir.path());
  const RunResult r = run_with_fault(dir.path(), path.keys, "", path.args(dir));
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_FALSE(r.screen.shows(path.message)) << r.screen.all();
  path.check_success(before, snapshot(dir.path()));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

TEST_P(WritePathFaults, EveryFailingCallKeepsTheFolderAndIsTold) {
  KALVOSET_NEED_TEST_HOOKS();
  const WritePath& path = GetParam();
  for (const Fault& fault : write_faults()) {
    SCOPED_TRACE(fault.spec());
    TempDir dir;
    path.setup(dir);
    const auto before = snapshot(dir.path());

    const RunResult told = run_with_fault(dir.path(), path.keys, fault.spec(), path.args(dir));
    ASSERT_EQ(told.status, 3) << told.err;
    EXPECT_TRUE(told.screen.shows(path.message)) << told.screen.all();
    // The reason may be folded onto two lines in a narrow box: its start is looked for.
    EXPECT_TRUE(told.screen.shows(fault.reason().substr(0, 8))) << told.screen.all();
    EXPECT_EQ(summary(snapshot(dir.path())), summary(before));
    EXPECT_TRUE(temporaries_in(dir.path()).empty());

    const RunResult after = run_with_fault(dir.path(), path.keys + path.keys_after(fault),
                                           fault.spec(), path.args(dir));
    ASSERT_EQ(after.status, 3) << after.err;
    EXPECT_FALSE(after.screen.shows(path.message)) << after.screen.all();
    EXPECT_TRUE(after.screen.shows(path.shown_after)) << after.screen.all();
    EXPECT_EQ(summary(snapshot(dir.path())), summary(before));
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WritePathFaults, ::testing::ValuesIn(write_paths()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the demo folder ----

TEST(DemoFolderFaults, AFontThatCannotBeWrittenIsToldAndTheProgramGoesOn) {
  KALVOSET_NEED_TEST_HOOKS();
  for (const Fault& fault : write_faults()) {
    SCOPED_TRACE(fault.spec());
    TempDir home, cwd;
    const std::string folder = home.path() + "/.local/share/kalvoset/demo";
    const std::map<std::string, std::string> env = {{"HOME", home.path()}};
    // The third font fails: the first two are there, nothing else is.
    const std::string spec = fault.spec() + ":2";
    const RunResult told = run_with_fault(cwd.path(), "", spec, {"--demo"}, env);
    ASSERT_EQ(told.status, 3) << told.err;
    EXPECT_TRUE(told.screen.shows("cannot write " + folder.substr(0, 20))) << told.screen.all();
    // The reason may be folded onto two lines in a narrow box: its start is looked for.
    EXPECT_TRUE(told.screen.shows(fault.reason().substr(0, 8))) << told.screen.all();
    EXPECT_EQ(entry_names(folder), (std::vector<std::string>{"SYMBOL1.F16", "SYMBOL2.F16"}));

    // Started again, the next missing font fails: the program goes on to its list of the
    // fonts that are there.
    const RunResult after = run_with_fault(cwd.path(), "<Enter>", fault.spec(), {"--demo"}, env);
    ASSERT_EQ(after.status, 3) << after.err;
    EXPECT_TRUE(after.screen.shows("-+- FONT SELECTION SCREEN -+-")) << after.screen.all();
    EXPECT_TRUE(after.screen.shows("SYMBOL1.F16  [VGA]")) << after.screen.all();
    EXPECT_TRUE(temporaries_in(folder).empty());
    // A start without the fault writes what is missing and leaves the others alone.
    auto written = snapshot(folder);
    const RunResult again = run_with_fault(cwd.path(), "", "", {"--demo"}, env);
    ASSERT_EQ(again.status, 3) << again.err;
    for (const DemoFont& f : demo_fonts()) written.emplace(f.name, f.bytes);
    EXPECT_EQ(summary(snapshot(folder)), summary(written));
  }
}

TEST(DemoFolderFaults, AFirstFontThatFailsLeavesAnEmptyFolderAndTheProgramGoesOn) {
  KALVOSET_NEED_TEST_HOOKS();
  TempDir home, cwd;
  const std::string folder = home.path() + "/.local/share/kalvoset/demo";
  const std::map<std::string, std::string> env = {{"HOME", home.path()}};
  const RunResult r = run_with_fault(cwd.path(), "<Enter>", "flush:ENOSPC", {"--demo"}, env);
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(entry_names(folder).empty());
  // The empty folder is said as such: the program went on to its list.
  EXPECT_TRUE(r.screen.shows("No valid Font Files found in Current Directory ..."))
      << r.screen.all();
}

// ---- the seam itself ----

TEST(FaultVariable, AMalformedValueIsAWrongCommandLine) {
  KALVOSET_NEED_TEST_HOOKS();
  TempDir dir;
  two_fonts(dir);
  for (const char* spec : {"write", "write:", "scribble:EIO", "write:EWHAT", "write:EIO:x",
                           "write:EIO:1:2", "write:0"}) {
    SCOPED_TRACE(spec);
    const RunResult r = run_with_fault(dir.path(), "", spec);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("KALVOSET_FAULT"), std::string::npos) << r.err;
  }
  // Numbers and several items are read.
  const RunResult r = run_with_fault(dir.path(), std::string(kFlip) + "<F10>", "erase:5,write:28");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.screen.shows(std::string("Error saving A.F16: ") + std::strerror(28)));
}

TEST(FaultVariable, AnOrdinaryBuildNeverReadsIt) {
#ifdef KALVOSET_TEST_HOOKS
  GTEST_SKIP() << "this build is made for tests and reads KALVOSET_FAULT";
#else
  TempDir dir;
  two_fonts(dir);
  // Neither a fault nor a malformed value has any effect: the save goes through.
  for (const char* spec : {"rename:ENOSPC", "write:EWHAT", "rename:pause"}) {
    SCOPED_TRACE(spec);
    write_file(dir.file("A.F16"), kFont16);
    const RunResult r = run_with_fault(dir.path(), std::string(kFlip) + "<F10>", spec);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped_first_pixel(kFont16));
  }
#endif
}

TEST(FaultVariable, SkipCountsTheCallsThatSucceedFirst) {
  KALVOSET_NEED_TEST_HOOKS();
  TempDir dir;
  two_fonts(dir);
  // Two saves: the first succeeds, the second fails.
  const std::string keys = std::string(kFlip) + "<F10><Enter><Space><Enter><F10>";
  const RunResult r = run_with_fault(dir.path(), keys, "rename:EIO:1");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.screen.shows("Error saving A.F16: Input/output error")) << r.screen.all();
  EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped_first_pixel(kFont16));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

}  // namespace
}  // namespace kalvoset
