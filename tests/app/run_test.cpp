// The program's command line: options, exit statuses, dumps, the demo folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "demo.h"
#include "e2e_util.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {
namespace {

using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// What one call of run_kalvoset leaves behind: its exit status and the text of both streams. The
// tests that need no screen use this instead of a RunResult.
struct Plain {
  int status;
  std::string out, err;
};

// Calls the program's entry point inside the test process, with string streams in place of the
// real ones. The environment is set to an empty map, so HOME, XDG_DATA_HOME or KALVOSET_PRINTER of
// the person running the tests cannot change a result; the last Demo test counts on this to have
// no folder at all.
Plain run_plain(const std::vector<std::string>& args, const std::string& cwd = "") {
  std::ostringstream out, err;
  RunEnv env;
  env.cwd = cwd;
  env.env = std::map<std::string, std::string>{};
  const int status = run_kalvoset(args, out, err, env);
  return {status, out.str(), err.str()};
}

TEST(CommandLine, HelpAndVersion) {
  const Plain help = run_plain({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: kalvoset [options] [FONTFILE]"), std::string::npos);
  EXPECT_NE(help.out.find("--ui=auto|window|terminal|console|headless"), std::string::npos);
  EXPECT_EQ(help.err, "");
  // The version, then the libraries loaded when used: found (with their file) or not, and why.
  const Plain version = run_plain({"--version"});
  EXPECT_EQ(version.status, 0);
  // Position 0 means that nothing may come before the version line. The newline in front of SDL2
  // and CUPS below ties each name to the start of a line, and the count of three newlines leaves
  // room for those lines alone.
  EXPECT_EQ(version.out.find("kalvoset 1.1.0\n"), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 3) << version.out;
  EXPECT_NE(version.out.find("\nSDL2 "), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("\nCUPS "), std::string::npos) << version.out;
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, WrongOptionsGiveUsageAndStatusTwo) {
  // Each entry fails for its own reason: unknown options, an unknown interface, a key name that
  // does not exist, one that is never closed, keys without the headless interface, two sources of
  // keys at once, a file that cannot be read, and an empty value. All must end alike, with status
  // 2, a message on the error stream and nothing on the output stream.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"-x"},
      {"--ui=curses"},
      {"--ui=headless", "--keys=<Nope>"},
      {"--ui=headless", "--keys=<Enter"},
      {"--ui=terminal", "--keys=<Enter>"},
      {"--ui=headless", "--keys=a", "--keys-file=k.txt"},
      {"--ui=headless", "--keys-file=/nonexistent/keys.txt"},
      {"--dump-screen="},
  };
  for (const auto& args : cases) {
    const Plain r = run_plain(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("kalvoset: "), std::string::npos) << args.back();
    EXPECT_EQ(r.out, "");
  }
  EXPECT_NE(run_plain({"--bogus"}).err.find("usage: kalvoset"), std::string::npos);
  // The message names the wrong argument and what is expected; an empty file name is not
  // taken from the next argument.
  const std::vector<std::pair<std::vector<std::string>, std::string>> said = {
      {{"--ui=curses"},
       "kalvoset: --ui takes auto, window, terminal, console or headless, not "
       "'curses' (see kalvoset --help)\n"},
      {{"--dots=7"},
       "kalvoset: --dots gives an unknown cell width '7' (8 or 9) (see kalvoset --help)\n"},
      {{"--dump-screen=", "A.FNT"},
       "kalvoset: option --dump-screen needs a value (FILE) (see kalvoset --help)\n"},
      {{"--demo=yes"}, "kalvoset: option --demo takes no value (see kalvoset --help)\n"},
      {{"keytest", "--demo"},
       "kalvoset keytest: unknown option '--demo' (see kalvoset keytest "
       "--help)\n"},
  };
  for (const auto& [args, message] : said) {
    const Plain r = run_plain(args);
    EXPECT_EQ(r.status, 2) << message;
    // Only the first line is compared, its newline included. If the text held no newline, find
    // would give npos, npos + 1 wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), message);
  }
}

TEST(CommandLine, TerminalNeedsATerminal) {
  // The refusal can only be expected when standard input or output is not a terminal, as under a
  // build server or with a pipe.
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) GTEST_SKIP() << "running on a terminal";
  const Plain r = run_plain({"--ui=terminal"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

TEST(CommandLine, StatusZeroAtANormalEndAndThreeWhenTheKeysRunOut) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  // Esc in the font list ends the program normally. The two scripts below stop while it still
  // waits for a key, first in the list and then with the font open, and status 3 tells this apart
  // from a normal end. Other tests here expect 3 for the same reason.
  EXPECT_EQ(run_app(dir.path(), "<Esc>").status, 0);
  EXPECT_EQ(run_app(dir.path(), "").status, 3);
  EXPECT_EQ(run_app(dir.path(), "<Enter><Right>").status, 3);
}

TEST(CommandLine, FirstNameIsTheFontFileFurtherOnesAreIgnored) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  // The two fonts differ in height, 14 rows against 16, so the size in the status text also proves
  // which file was loaded.
  write_file(dir.file("B"), fixture_font(14, 2));
  const RunResult r = run_app(dir.path(), "", {"B", "A.FNT", "--", "x"});
  EXPECT_EQ(r.screen.text(14, 8, 16), "B - 8 x 14 - EGA");
  // After "--" a name may begin with "-".
  write_file(dir.file("-F"), fixture_font(16, 3));
  const RunResult dash = run_app(dir.path(), "", {"--", "-F"});
  EXPECT_EQ(dash.screen.text(14, 8, 17), "-F - 8 x 16 - VGA");
}

TEST(CommandLine, KeysFileIsReadFromTheStartFolder) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  TempDir dumps;
  // The line breaks and the blank between the key names must not act as keys; the cursor position
  // checked at the end would show it if they moved the cursor.
  write_file(dir.file("keys.txt"), "<Enter>\n<Right> <Right>\n", std::nullopt);
  // keys.txt is a font-sized file neither, so the list is not disturbed by it.
  std::ostringstream out, err;
  // Both file names in the call are relative and the test never changes the process's own folder,
  // so they can only be found through env.cwd.
  RunEnv env;
  env.cwd = dir.path();
  env.env = std::map<std::string, std::string>{};
  const int status =
      run_kalvoset({"--ui=headless", "--keys-file=keys.txt", "--dump-screen=s.txt"}, out, err, env);
  EXPECT_EQ(status, 3) << err.str();
  const auto screen = testing::parse_dumps(read_file(dir.file("s.txt")).value_or(""), "");
  // Opening the font puts the cursor on row 5, column 1, and two steps to the right lead to column
  // 3.
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_col, 3);
}

TEST(CommandLine, AKeysFileTooLongIsRefusedNotCut) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  TempDir scripts;
  // The limit is 1048576 bytes and "<Esc>" takes 5. The first script is thus kLimit - 5 + 5,
  // exactly the limit, and the second is one byte longer.
  constexpr std::size_t kLimit = 1 << 20;
  // Blanks type nothing: only the Esc at the very end ends the program.
  write_file(scripts.file("full.txt"), std::string(kLimit - 5, ' ') + "<Esc>", std::nullopt);
  write_file(scripts.file("over.txt"), std::string(kLimit - 4, ' ') + "<Esc>", std::nullopt);
  const Plain full =
      run_plain({"--ui=headless", "--keys-file=" + scripts.file("full.txt")}, dir.path());
  EXPECT_EQ(full.status, 0) << full.err;
  const Plain over =
      run_plain({"--ui=headless", "--keys-file=" + scripts.file("over.txt")}, dir.path());
  // A script cut at the limit would end in "<Esc", an unclosed key name, which gives status 2 as
  // well. The message below is what proves the length was the cause.
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(over.err.find("is longer than 1048576 bytes"), std::string::npos) << over.err;
}

TEST(CommandLine, DumpsAndScreenshotAreWrittenAtTheEnd) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  TempDir dumps;
  std::ostringstream out, err;
  RunEnv env;
  env.cwd = dir.path();
  env.env = std::map<std::string, std::string>{};
  const int status = run_kalvoset(
      {"--ui=headless", "--keys=<Enter>", "--dump-screen=" + dumps.file("s.txt"),
       "--dump-attrs=" + dumps.file("a.txt"), "--screenshot=" + dumps.file("shot.png")},
      out, err, env);
  EXPECT_EQ(status, 3);
  const std::string screen = read_file(dumps.file("s.txt")).value_or("");
  const std::string attrs = read_file(dumps.file("a.txt")).value_or("");
  EXPECT_NE(screen.find("CHARACTER MAP"), std::string::npos);
  EXPECT_NE(screen.find("\ncursor 5 1 3\n"), std::string::npos);
  // One line for each of the 25 screen rows, and no cursor line as in the screen dump.
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), '\n'), 25);
  const std::string png = read_file(dumps.file("shot.png")).value_or("");
  // The checks below read up to byte 23, and substr throws when its start lies past the end, so a
  // short or missing file has to stop the test here. Width and height are big-endian: 0x0280 is
  // 640 and 0x0190 is 400.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: width 640, height 400 (8 x 80 by 16 x 25).
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x90", 8));
}

TEST(Demo, WritesItsSampleFontsAndStartsThere) {
  TempDir home;
  TempDir cwd;
  // Only HOME is given, so the samples must land under .local/share there, while the start folder
  // is a separate one that has to stay empty.
  const RunResult r = run_app(cwd.path(), "", {"--demo"},
                              std::map<std::string, std::string>{{"HOME", home.path()}});
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string folder = home.path() + "/.local/share/kalvoset/demo";
  for (const DemoFont& f : demo_fonts()) {
    // read_file gives an optional, so a sample that was not written compares unequal instead of
    // passing as empty.
    EXPECT_EQ(read_file(folder + "/" + f.name), f.bytes) << f.name;
  }
  EXPECT_EQ(read_file(folder + "/ROM8X16.F16"),
            std::string(reinterpret_cast<const char*>(Adapter::rom_font(16)), 4096));
  EXPECT_EQ(read_file(folder + "/ROM8X14.F14"),
            std::string(reinterpret_cast<const char*>(Adapter::rom_font(14)), 3584));
  EXPECT_EQ(read_file(folder + "/SYMBOL1.F16")->size(), 4096u);
  EXPECT_NE(read_file(folder + "/SYMBOL1.F16"), read_file(folder + "/SYMBOL2.F16"));
  // The list shows the samples in order of name from row 5 on. Raw fonts are labelled by height,
  // 14 rows as EGA and 16 as VGA, and PSF files by their format.
  EXPECT_EQ(r.screen.text(5, 19, 19), "ROM8X14.F14  [EGA] ");
  EXPECT_EQ(r.screen.text(6, 19, 19), "ROM8X16.F16  [VGA] ");
  EXPECT_EQ(r.screen.text(7, 19, 19), "SYMBOL1.F16  [VGA] ");
  EXPECT_EQ(r.screen.text(8, 19, 19), "SYMBOL2.F16  [VGA] ");
  EXPECT_EQ(r.screen.text(9, 19, 19), "UNI8X16.PSF  [PSF] ");
  EXPECT_EQ(r.screen.text(10, 19, 19), "VGA512.PSF   [PSF] ");
  // The PSF samples: the ROM font with code page 437's table; 512 glyphs, the built-in
  // font as the second 256.
  const Result<FontFile> uni = read_font_file(read_file(folder + "/UNI8X16.PSF").value_or(""));
  ASSERT_TRUE(uni);
  EXPECT_EQ(uni->format, FontFormat::Psf2);
  EXPECT_EQ(uni->glyphs, read_file(folder + "/ROM8X16.F16"));
  EXPECT_EQ(uni->unicode, cp437_unicode_table());
  const Result<FontFile> big = read_font_file(read_file(folder + "/VGA512.PSF").value_or(""));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->format, FontFormat::Psf1);
  EXPECT_EQ(big->glyph_count, 512);
  // Glyph 256 starts at byte 256 * 16 = 4096, so this is the whole second set.
  EXPECT_EQ(big->glyphs.substr(4096), read_file(folder + "/SYMBOL1.F16"));
  ASSERT_TRUE(big->unicode);
  // Glyph 65 of the first set stands for U+0041 alone, while glyph 300, from the second set, has
  // no Unicode value.
  EXPECT_EQ((*big->unicode)[65].singles, std::vector<char32_t>{U'A'});
  EXPECT_TRUE((*big->unicode)[300].empty());
  // Nothing was written where the program was started.
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

TEST(Demo, APrinterFileIsNamedFromTheStartFolderAsTheDumpsAre) {
  // The map of the first demo font printed (F7, P) to a printer file given by a relative name,
  // on the command line and in the environment.
  for (bool by_option : {true, false}) {
    SCOPED_TRACE(by_option);
    TempDir home;
    TempDir cwd;
    std::map<std::string, std::string> env = {{"HOME", home.path()}};
    std::vector<std::string> extra = {"--demo"};
    if (by_option) {
      extra.push_back("--printer=file:out.prn");
    } else {
      env["KALVOSET_PRINTER"] = "file:out.prn";
    }
    // With --demo the fonts lie in a folder other than the start folder, so a relative printer
    // name could be resolved against either. The file must appear in cwd, and the last check makes
    // sure that none appears beside the fonts.
    const RunResult r = run_app(cwd.path(), "<Enter><F7>P", extra, env);
    EXPECT_EQ(r.status, 3) << r.err;
    const std::optional<std::string> printed = read_file(cwd.file("out.prn"));
    ASSERT_TRUE(printed);
    EXPECT_NE(printed->find("Char #   0 -   7"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/.local/share/kalvoset/demo/out.prn"));
  }
}

TEST(Demo, LeavesTheUsersFilesAlone) {
  TempDir data;
  TempDir cwd;
  const std::string folder = data.path() + "/kalvoset/demo";
  std::filesystem::create_directories(folder);
  const std::string mine = fixture_font(16, 99);
  // One file bears the name of a sample but holds other bytes, the other has a name no sample
  // uses. The first must not be overwritten, and the second must still be listed.
  write_file(folder + "/SYMBOL1.F16", mine);
  write_file(folder + "/OWN.F16", mine);
  // HOME names a folder that does not exist, so the run can only succeed by way of XDG_DATA_HOME.
  const std::map<std::string, std::string> env = {{"XDG_DATA_HOME", data.path()},
                                                  {"HOME", "/nonexistent"}};
  const RunResult r = run_app(cwd.path(), "", {"--demo"}, env);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(read_file(folder + "/SYMBOL1.F16"), mine);
  // The sample that was missing is still written: a file already present holds back its own
  // sample, not the others.
  EXPECT_EQ(read_file(folder + "/SYMBOL2.F16")->size(), 4096u);
  EXPECT_TRUE(r.screen.shows("OWN.F16"));
}

TEST(Demo, FolderFollowsTheEnvironment) {
  // Turns a map into the lookup function demo_folder takes. The inner lambda captures the map by
  // value, because the parameter m is gone once env_of returns.
  auto env_of = [](std::map<std::string, std::string> m) {
    return [m](const std::string& name) -> std::optional<std::string> {
      const auto it = m.find(name);
      if (it == m.end()) return std::nullopt;
      return it->second;
    };
  };
  // An absolute XDG_DATA_HOME wins over HOME, a relative one is passed over in favour of HOME, and
  // with neither set the result is the empty string.
  EXPECT_EQ(demo_folder(env_of({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}})),
            "/data/kalvoset/demo");
  EXPECT_EQ(demo_folder(env_of({{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}})),
            "/home/u/.local/share/kalvoset/demo");
  EXPECT_EQ(demo_folder(env_of({{"HOME", "/home/u"}})), "/home/u/.local/share/kalvoset/demo");
  EXPECT_EQ(demo_folder(env_of({})), "");
  // The empty environment of run_plain leads to that last case. The command line itself is valid,
  // so the status is 1, not the 2 of a wrong option.
  const Plain r = run_plain({"--ui=headless", "--demo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("demo"), std::string::npos);
}

}  // namespace
}  // namespace kalvoset
