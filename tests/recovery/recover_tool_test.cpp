// `kalvoset recover` run as the real program: the list of copies with their states, a copy
// written out byte for byte, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "recovery_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

// The program is started with XDG_STATE_HOME set to state and finds its copies in folder below it,
// so what a test writes through store is what the program lists and recovers. Members are
// initialised in the order they stand: folder and env need state, store needs folder.
struct ToolRig {
  TempDir state, fonts;
  std::string folder = state / "kalvoset/recovery";
  RecoveryStore store{folder};
  // A fixed zone keeps the expected times independent of the machine: 1766232000 prints as
  // 12/20/25 12:00:00.
  std::map<std::string, std::string> env{{"XDG_STATE_HOME", state.path()}, {"TZ", "UTC"}};

  // A font on disk and a copy of it with other glyphs; the copy's stamp is the file's.
  std::string font_with_copy(const std::string& name, int height, unsigned seed,
                             std::int64_t time) {
    const std::string path = fonts / name;
    put_file(path, fixture_font(height, seed));
    RecoveryCopy c;
    // The copy is stored under the canonical form, which is also returned, since the tests compare
    // it with the printed path and pass it to copy_path and lock_path.
    c.font_path = RecoveryStore::canonical_path(path);
    Files files;
    // Taken after put_file, so the file counts as unchanged until a test writes or removes it.
    c.stamp = files.stamp(path);
    c.time = time;
    c.pid = 1;
    // Seed 1 puts seed 1 on disk and seed 101 in the copy, so the bytes of a result tell which of
    // the two it came from.
    c.image = fixture_font(height, seed + 100);
    if (!store.write(c)) throw std::runtime_error("cannot store the copy");
    return c.font_path;
  }
};

// Splits at newlines and drops them. A final newline adds no empty entry, so two ended lines give
// two entries, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t nl = text.find('\n', from);
    // With no newline left, nl is npos and the length is far too large; substr cuts it at the end
    // of the text.
    out.push_back(text.substr(from, nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return out;
}

TEST(RecoverTool, ListTellsPathTimeAndStateOfEveryCopy) {
  ToolRig rig;
  EXPECT_EQ(run_program({"recover", "--list"}, rig.env).out, "") << "no copies, no lines";

  const std::string same = rig.font_with_copy("SAME.F16", 16, 1, 1766232000);
  const std::string changed = rig.font_with_copy("CHANGED.F14", 14, 2, 1766232061);
  const std::string gone = rig.font_with_copy("GONE.F16", 16, 3, 1766235600);
  // ESC [2J clears a terminal, so the list must spell the byte out as \x1B.
  const std::string odd = rig.font_with_copy("ODD\x1b[2Jname.F16", 16, 4, 1766232000);
  put_file(changed, fixture_font(14, 99));  // another program wrote the file since
  std::filesystem::remove(gone);
  // The first line is intact but the rest is cut short, so the row names the copy file itself and
  // has a dash for the time.
  put_file(rig.folder + "/broken-0123456789abcdef.copy", "KALVOSET-RECOVERY 1\ncut");

  const ProgramRun r = run_program({"recover", "--list"}, rig.env);
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> got;
  for (const std::string& line : lines_of(r.out)) got.insert(line);
  const std::set<std::string> want = {
      same + "\t12/20/25 12:00:00\tunsaved changes",
      changed + "\t12/20/25 12:01:01\tunsaved changes, file changed since",
      gone + "\t12/20/25 13:00:00\tunsaved changes, file gone",
      rig.fonts.path() + "/ODD\\x1B[2Jname.F16\t12/20/25 12:00:00\tunsaved changes",
      rig.folder +
          "/broken-0123456789abcdef.copy\t-\tdamaged: the recovery copy is damaged (cut short)",
  };
  EXPECT_EQ(got, want) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
}

TEST(RecoverTool, ACopyInUseIsListedWithItsOwner) {
  ToolRig rig;
  const std::string font = rig.font_with_copy("BUSY.F16", 16, 1, 1766232000);
  RecoveryLock lock;
  std::int64_t other = 0;
  Error error;
  // The test process holds the lock while the program runs, so the owner printed is this process.
  ASSERT_EQ(lock.take(rig.store.lock_path(font), &other, &error), RecoveryLock::Take::Owned);
  const ProgramRun r = run_program({"recover", "--list"}, rig.env);
  EXPECT_EQ(r.out,
            font + "\t12/20/25 12:00:00\tbeing edited (pid " + std::to_string(::getpid()) + ")\n");
}

TEST(RecoverTool, ToWritesTheCopyAsTheFontFileAndLeavesTheRestAlone) {
  ToolRig rig;
  const std::string font = rig.font_with_copy("VGA.F16", 16, 1, 1766232000);
  const std::string copy_before = read_file(rig.store.copy_path(font)).value();
  // The font named relatively from the folder the program starts in; OUT as well.
  const ProgramRun r =
      run_program({"recover", "VGA.F16", "--to=OUT.F16"}, rig.env, rig.fonts.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(rig.fonts / "OUT.F16"), fixture_font(16, 101));
  EXPECT_EQ(read_file(font), fixture_font(16, 1)) << "the font on disk is not touched";
  EXPECT_EQ(read_file(rig.store.copy_path(font)), copy_before) << "the copy stays";
  // --to OUT works as well, and onto the font itself.
  const ProgramRun again = run_program({"recover", font, "--to", font}, rig.env);
  ASSERT_EQ(again.status, 0) << again.err;
  // The first run left seed 1 here, so seed 101 shows that this run replaced the file.
  EXPECT_EQ(read_file(font), fixture_font(16, 101));
}

TEST(RecoverTool, ErrorsAreOneLineAndExitOneOrTwoForAWrongCommandLine) {
  ToolRig rig;
  const std::string font = rig.font_with_copy("VGA.F16", 16, 1, 1766232000);
  put_file(rig.fonts / "NOCOPY.F16", fixture_font(16, 5));
  struct Case {
    std::vector<std::string> args;
    std::string err_part;
    int status;  // 2 for a wrong command line, 1 when the work fails
  };
  // The wrong command lines come first; the last two are well formed and fail at the work. In
  // those, / binds tighter than +, so the path is joined before --to= is put in front.
  const std::vector<Case> cases = {
      {{"recover"}, "give --list, or one FONT and --to=OUT", 2},
      {{"recover", font}, "give --list, or one FONT and --to=OUT", 2},
      {{"recover", font, "--to="}, "give --list, or one FONT and --to=OUT", 2},
      {{"recover", "--list", font}, "--list takes no font", 2},
      {{"recover", "--bogus"}, "unknown option '--bogus'", 2},
      {{"recover", "--list=all"}, "option --list takes no value", 2},
      {{"recover", rig.fonts / "NOCOPY.F16", "--to=" + rig.fonts / "X"},
       "no recovery copy of " + RecoveryStore::canonical_path(rig.fonts / "NOCOPY.F16"),
       1},
      {{"recover", font, "--to=" + rig.fonts / "missing/dir/X"}, "cannot write", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "none");
    const ProgramRun r = run_program(c.args, rig.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(rig.fonts / "X"));
  // A damaged copy is told, not written out.
  put_file(rig.store.copy_path(font), "KALVOSET-RECOVERY 1\nbroken");
  // This comes after the loop because the loop's last case needs the intact copy to get as far as
  // writing.
  const ProgramRun r = run_program({"recover", font, "--to=" + rig.fonts / "Y"}, rig.env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(rig.fonts / "Y"));
  // Help that was asked for goes to standard output with status 0, unlike the errors above.
  const ProgramRun help = run_program({"recover", "--help"}, rig.env);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: kalvoset recover --list"), std::string::npos);
}

}  // namespace
}  // namespace kalvoset
