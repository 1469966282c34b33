// kalvoset convert, map and render run as the program runs them: formats chosen from the
// names, tables kept or replaced, safe writing, the one-line failures and their status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "formats_support.h"
#include "map_stream.h"

namespace kalvoset {
namespace {

using testing::decode_png;
using testing::fixture_font;
using testing::lines_in;
using testing::read_file;
using testing::rom_image;
using testing::run_tool;
using testing::run_tool_with;
using testing::TempDir;
using testing::ToolRun;
using testing::write_file;

// Goes through read_font, which also unpacks gzip, so the tests can use it on .psf.gz as well as
// .psf. A file that is absent or not a font throws; GoogleTest turns that into a failure of the
// running test, so callers can use the result unchecked.
FontFile read_back(const std::string& path) {
  std::string error;
  const std::optional<std::string> bytes = read_file(path);
  if (!bytes) throw std::runtime_error("missing " + path);
  std::optional<FontFile> font = read_font(*bytes, &error);
  if (!font) throw std::runtime_error(path + ": " + error);
  return *font;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own folder
// holding just font16.raw and font14.raw. A test that counts folder entries relies on these two.
class FormatsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("font16.raw"), image16);
    write_file(dir.file("font14.raw"), image14);
  }
  // The tool resolves relative names against the temporary folder, so the tests can pass bare
  // names such as "a.psf", and messages show the name exactly as it was typed.
  ToolRun run(const std::vector<std::string>& args) { return run_tool(args, dir.path()); }

  TempDir dir;
  std::string image16 = fixture_font(16, 41);
  std::string image14 = fixture_font(14, 42);
};

TEST_F(FormatsCli, EachCommandHasHelp) {
  for (const char* command : {"convert", "map", "render"}) {
    const ToolRun r = run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    // Comparing find() with 0 asks that the output starts with the usage line, not just that it
    // contains it. Help goes to standard output with status 0 and leaves the error stream empty.
    EXPECT_EQ(r.out.find(std::string("usage: kalvoset ") + command), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const ToolRun convert = run({"convert", "--help"});
  for (const char* documented : {".psf", ".psfu", ".bdf", ".png", "--height", "--unicode", "--psf1",
                                 "--psf2", "PSF2", "PSF1"}) {
    EXPECT_NE(convert.out.find(documented), std::string::npos) << documented;
  }
  // The editor's own usage points at them.
  EXPECT_NE(run({"--help"}).out.find("kalvoset convert|map|render"), std::string::npos);
}

TEST_F(FormatsCli, WrongCommandLinesFailWithOneLineAndStatusTwo) {
  // Each row breaks one rule: too few or too many names, a bad, absent or empty option value, an
  // unknown option, both PSF versions at once, or a PSF version asked for with a .bdf or .png
  // output. Status 2 is for such command lines; files that cannot be read or written give status
  // 1.
  const std::vector<std::vector<std::string>> cases = {
      {"convert"},
      {"convert", "font16.raw"},
      {"convert", "font16.raw", "a.psf", "b.psf"},
      {"convert", "font16.raw", "a.psf", "--height", "15"},
      {"convert", "font16.raw", "a.psf", "--height"},
      {"convert", "font16.raw", "a.psf", "--height="},
      {"convert", "font16.raw", "a.psf", "--bogus"},
      {"convert", "font16.raw", "a.psf", "--psf1", "--psf2"},
      {"convert", "font16.raw", "a.bdf", "--psf1"},
      {"convert", "font16.raw", "a.png", "--psf2"},
      {"map"},
      {"map", "font16.raw", "a.map", "b.map"},
      {"map", "--x", "font16.raw"},
      {"render", "font16.raw", "text.txt"},
      {"render", "font16.raw", "text.txt", "a.png", "--colour", "purple"},
  };
  for (const auto& args : cases) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(lines_in(r.err), 1) << r.err;
    // args[0] is the command, so each row must begin with one. The message opens with that command
    // and points to its own help page, not to the editor's.
    EXPECT_EQ(r.err.find("kalvoset " + args[0] + ": "), 0u) << r.err;
    EXPECT_NE(r.err.find("(see kalvoset " + args[0] + " --help)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Command lines are judged before any output is opened: no row may leave one of these files
  // behind, even where font16.raw itself could have been converted.
  for (const char* out : {"a.psf", "b.psf", "a.bdf", "a.png"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.file(out))) << out;
  }
}

// The message names the argument that is wrong and what it should be.
TEST_F(FormatsCli, AWrongArgumentIsNamedWithWhatIsExpected) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // The expected text is the middle of the message; the loop adds the command prefix and the help
  // hint. The --color=purple row shows that --color is accepted as a spelling of --colour, and
  // that the message uses the latter.
  const std::vector<Case> cases = {
      {{"convert", "font16.raw", "a.psf", "--height", "15"}, "--height takes 14 or 16, not '15'"},
      {{"convert", "font16.raw", "a.psf", "--height=15"}, "--height takes 14 or 16, not '15'"},
      {{"convert", "font16.raw", "a.psf", "--height"}, "option --height needs a value (14|16)"},
      {{"convert", "font16.raw", "a.psf", "--unicode="},
       "option --unicode needs a value (cp437|none|FONT|TABLE)"},
      {{"convert", "font16.raw", "a.psf", "--psf1=yes"}, "option --psf1 takes no value"},
      {{"convert", "--bogus=1", "font16.raw", "a.psf"}, "unknown option '--bogus=1'"},
      {{"map", "-x", "font16.raw"}, "unknown option '-x'"},
      {{"render", "font16.raw", "t.txt", "a.png", "--color=purple"},
       "--colour is not a colour setting: 'purple'"},
      // An empty value is not taken from the next argument.
      {{"render", "font16.raw", "t.txt", "--colour=", "a.png"},
       "option --colour needs a value (SETTING)"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.said;
    // The whole error stream is compared, including the final line break, so an extra line or a
    // second message would fail here.
    EXPECT_EQ(r.err, "kalvoset " + c.args[0] + ": " + c.said + " (see kalvoset " + c.args[0] +
                         " --help)\n");
  }
  // "--" ends the options: a file may start with a dash.
  write_file(dir.file("-font.raw"), image16);
  // Both names start with a dash and come after "--". Without it they would be read as unknown
  // options, like -x above.
  EXPECT_EQ(run({"convert", "--height", "14", "--", "-font.raw", "-out.raw"}).status, 0);
  // A raw font is nothing but glyph rows, one byte each: 256 glyphs of 14 rows make 3584 bytes,
  // and 256 of 16 rows make 4096.
  EXPECT_EQ(read_file(dir.file("-out.raw")).value().size(), 3584u);
}

TEST_F(FormatsCli, OutputFormatComesFromTheName) {
  struct Case {
    std::string out;
    std::vector<std::string> options;
    FontFormat format;
    bool gzipped;
  };
  // The name gives the default: .psf means PSF2, .psfu means PSF1, and other or absent extensions
  // mean raw. Letter case does not matter. A trailing .gz adds compression and leaves the choice
  // to the extension before it, so d.psfu.gz is a gzipped PSF1. --psf1 and --psf2 override the
  // name, even for .fnt.
  const std::vector<Case> cases = {
      {"a.psf", {}, FontFormat::Psf2, false},
      {"b.psfu", {}, FontFormat::Psf1, false},
      {"c.psf.gz", {}, FontFormat::Psf2, true},
      {"d.psfu.gz", {}, FontFormat::Psf1, true},
      {"E.PSF", {}, FontFormat::Psf2, false},
      {"f.f16", {}, FontFormat::Raw, false},
      {"g", {}, FontFormat::Raw, false},
      {"h.psf", {"--psf1"}, FontFormat::Psf1, false},
      {"i.psfu", {"--psf2"}, FontFormat::Psf2, false},
      {"j.fnt", {"--psf2"}, FontFormat::Psf2, false},
      {"k.raw.gz", {}, FontFormat::Raw, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", "font16.raw", c.out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = run(args);
    // ASSERT ends the test at the first conversion that fails, because the lines below need the
    // output file: value() on an empty optional would throw.
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::string bytes = read_file(dir.file(c.out)).value();
    // Compression is checked on the bytes as stored, since read_back unpacks them and would hide
    // the difference.
    EXPECT_EQ(is_gzip(bytes), c.gzipped) << c.out;
    const FontFile font = read_back(dir.file(c.out));
    EXPECT_EQ(font.format, c.format) << c.out;
    EXPECT_EQ(font.glyphs, image16) << c.out;
    // The source is a raw font and has no Unicode table. Raw output therefore has none either,
    // while PSF output gets the code page 437 table by default.
    if (c.format == FontFormat::Raw) {
      EXPECT_FALSE(font.unicode);
    } else {
      ASSERT_TRUE(font.unicode) << c.out;
      EXPECT_EQ(*font.unicode, cp437_unicode_table()) << c.out;
    }
  }
}

TEST_F(FormatsCli, RoundTripsThroughEveryPsfFormKeepEveryByte) {
  for (const char* raw : {"font14.raw", "font16.raw"}) {
    for (const char* psf : {"x.psf", "x.psfu", "x.psf.gz", "x.psfu.gz"}) {
      // The status is asserted before the comparisons below, because read_file returns an empty
      // optional for an absent file and two empty optionals would compare equal.
      ASSERT_EQ(run({"convert", raw, psf}).status, 0);
      ASSERT_EQ(run({"convert", psf, "back.raw"}).status, 0);
      EXPECT_EQ(read_file(dir.file("back.raw")), read_file(dir.file(raw))) << raw << " " << psf;
      // PSF to PSF keeps the file as it was.
      ASSERT_EQ(run({"convert", psf, std::string("again.") + (psf + 2)}).status, 0);
      // The bytes are compared as stored, so for the .gz names the gzip stream must come out the
      // same each time too; a changing time stamp in its header would fail here.
      EXPECT_EQ(read_file(dir.file(std::string("again.") + (psf + 2))), read_file(dir.file(psf)))
          << psf;
    }
  }
}

TEST_F(FormatsCli, HeightOptionConvertsByTheRuleOfTheFileActions) {
  ASSERT_EQ(run({"convert", "font16.raw", "to14.raw", "--height", "14"}).status, 0);
  // The second argument of convert_font is the height the image has now, not the one wanted: 16
  // gives the 14-row font and 14 gives the 16-row font. The tool must give the same bytes as that
  // function.
  EXPECT_EQ(read_file(dir.file("to14.raw")).value(), convert_font(image16, 16));
  ASSERT_EQ(run({"convert", "font14.raw", "to16.psf", "--height=16"}).status, 0);
  const FontFile tall = read_back(dir.file("to16.psf"));
  EXPECT_EQ(tall.height, 16);
  EXPECT_EQ(tall.glyphs, convert_font(image14, 14));
  // The same height changes nothing.
  ASSERT_EQ(run({"convert", "font14.raw", "same.raw", "--height", "14"}).status, 0);
  EXPECT_EQ(read_file(dir.file("same.raw")).value(), image14);
  // 14 -> 16 -> 14 gives the first font back (the blank rows go again).
  ASSERT_EQ(run({"convert", "to16.psf", "back14.raw", "--height", "14"}).status, 0);
  EXPECT_EQ(read_file(dir.file("back14.raw")).value().size(), 3584u);
}

TEST_F(FormatsCli, UnicodeTableKeptReplacedOrDropped) {
  // The table has one entry per glyph code. Singles are separate code points that show the glyph;
  // a sequence is several code points that together show it, here e followed by a combining acute
  // accent.
  UnicodeTable own(256);
  own[65].singles = {0x391};  // a Greek capital alpha on code 65
  own[66].sequences = {{0x65, 0x301}};
  FontFile psf_font;
  psf_font.glyphs = image16;
  psf_font.unicode = own;
  write_file(dir.file("own.psf"), write_psf2(psf_font).value());

  ASSERT_EQ(run({"convert", "own.psf", "kept.psfu"}).status, 0);
  // The source is PSF2 and the output PSF1, so this shows that single code points and sequences
  // both survive the change from one table encoding to the other.
  EXPECT_EQ(*read_back(dir.file("kept.psfu")).unicode, own);
  ASSERT_EQ(run({"convert", "own.psf", "cp.psf", "--unicode", "cp437"}).status, 0);
  EXPECT_EQ(*read_back(dir.file("cp.psf")).unicode, cp437_unicode_table());
  ASSERT_EQ(run({"convert", "own.psf", "none.psf", "--unicode=none"}).status, 0);
  EXPECT_FALSE(read_back(dir.file("none.psf")).unicode);
  ASSERT_EQ(run({"convert", "font16.raw", "none.psfu", "--unicode", "none"}).status, 0);
  // With the table dropped, a PSF1 file is its 4-byte header and 256 * 16 = 4096 glyph bytes, with
  // nothing after them.
  EXPECT_EQ(read_file(dir.file("none.psfu")).value().size(), 4u + 4096u);
  // A raw font given back the table of the font it came from.
  ASSERT_EQ(run({"convert", "own.psf", "plain.raw"}).status, 0);
  ASSERT_EQ(run({"convert", "plain.raw", "again.psf", "--unicode", "own.psf"}).status, 0);
  // Raw output loses the table but not the glyphs, so taking the table from own.psf must rebuild
  // that file byte for byte.
  EXPECT_EQ(read_file(dir.file("again.psf")), read_file(dir.file("own.psf")));
  // A table that is no PSF font's, or a missing one: the file and the reason, nothing written.
  ToolRun r = run({"convert", "font16.raw", "t1.psf", "--unicode", "font14.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalvoset convert: font14.raw: not a PSF font, so it has no Unicode table\n");
  // Only cp437 and none are words with a meaning of their own here; cp850 is taken as a file name,
  // so the failure is a read error with status 1 and not a wrong command line with status 2.
  r = run({"convert", "font16.raw", "t2.psf", "--unicode", "cp850"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalvoset convert: cannot read cp850: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("t1.psf")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("t2.psf")));
}

TEST_F(FormatsCli, BdfAndPngOutputs) {
  ASSERT_EQ(run({"convert", "font14.raw", "sheet.png"}).status, 0);
  const auto sheet = decode_png(read_file(dir.file("sheet.png")).value());
  ASSERT_TRUE(sheet);
  // The sheet is 16 by 16 glyphs with one-pixel lines between and around them, so 17 lines each
  // way: 16 * 8 + 17 = 145 wide and, for 14 rows, 16 * 14 + 17 = 241 high.
  EXPECT_EQ(sheet->width, 145);
  EXPECT_EQ(sheet->height, 16 * 14 + 17);
  ASSERT_EQ(run({"convert", "font14.raw", "sheet16.png", "--height", "16"}).status, 0);
  EXPECT_EQ(decode_png(read_file(dir.file("sheet16.png")).value())->height, 16 * 16 + 17);

  ASSERT_EQ(run({"convert", "font16.raw", "My.Font.bdf"}).status, 0);
  testing::BdfFont bdf = testing::parse_bdf(read_file(dir.file("My.Font.bdf")).value());
  // Named after the font it was made from, not after the output file.
  EXPECT_EQ(bdf.header["FAMILY_NAME"], "\"font16\"");
  ASSERT_EQ(bdf.glyphs.size(), 256u);
  // Code 1 is the white smiling face in code page 437, U+263A, and the glyph takes its name from
  // that code point.
  EXPECT_EQ(bdf.glyphs[1].name, "uni263A");
  std::string rows;
  // Joining the rows of all glyphs in file order must give the raw image again, which checks the
  // glyph order and the bitmaps together.
  for (const auto& g : bdf.glyphs) rows += g.rows;
  EXPECT_EQ(rows, image16);
}

TEST_F(FormatsCli, FailuresNameTheFileAndTheReason) {
  // The directory serves both as an input that cannot be read and as an output that cannot be
  // written.
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  write_file(dir.file("junk.txt"), "hello\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // These command lines are well formed, so they get past the argument checks and fail on a file,
  // with status 1. The message names the file at fault, which for render may be the font or the
  // text, and gives the system's reason or the size that rules out a raw font.
  const std::vector<Case> cases = {
      {{"convert", "missing.raw", "a.psf"},
       "kalvoset convert: cannot read missing.raw: No such file or directory\n"},
      {{"convert", "folder", "a.psf"}, "kalvoset convert: cannot read folder: Is a directory\n"},
      {{"convert", "junk.txt", "a.psf"},
       "kalvoset convert: junk.txt: not a font: 6 bytes, and no PSF header (a raw font has "
       "4096 or 3584 bytes)\n"},
      {{"convert", "font16.raw", "nodir/a.psf"},
       "kalvoset convert: cannot write nodir/a.psf: No such file or directory\n"},
      {{"convert", "font16.raw", "folder"},
       "kalvoset convert: cannot write folder: Is a directory\n"},
      {{"map", "junk.txt"},
       "kalvoset map: junk.txt: not a font: 6 bytes, and no PSF header (a raw font has 4096 or "
       "3584 bytes)\n"},
      {{"map", "font16.raw", "nodir/x.map"},
       "kalvoset map: cannot write nodir/x.map: No such file or directory\n"},
      {{"render", "font16.raw", "missing.txt", "a.png"},
       "kalvoset render: cannot read missing.txt: No such file or directory\n"},
      {{"render", "missing.raw", "junk.txt", "a.png"},
       "kalvoset render: cannot read missing.raw: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.psf")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.png")));
  // A directory named as output must still be one afterwards, not removed or replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
}

TEST_F(FormatsCli, AFailedWriteLeavesTheTargetAsItWas) {
  write_file(dir.file("old.psf"), "keep me");
  write_file(dir.file("old.map"), "old map");
  write_file(dir.file("text.txt"), "Hi");
  write_file(dir.file("old.png"), "old png");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"convert", "font16.raw", "old.psf"}, "old.psf"},
      {{"map", "font16.raw", "old.map"}, "old.map"},
      {{"render", "font16.raw", "text.txt", "old.png"}, "old.png"},
  };
  for (const auto& [args, target] : cases) {
    // The three faults hit different stages of a write. By the rename the new content has been
    // written in full, yet the old target must still be intact.
    for (FileOp op : {FileOp::Write, FileOp::Flush, FileOp::Rename}) {
      // A new Files for each round keeps one injected fault from reaching the next. Its base must
      // be set here, because run_tool_with takes no folder as run does.
      Files files;
      files.set_base(dir.path());
      files.inject_fault(op, ENOSPC);
      const std::string before = read_file(dir.file(target)).value();
      const ToolRun r = run_tool_with(args, files);
      EXPECT_EQ(r.status, 1) << target;
      EXPECT_EQ(r.err,
                "kalvoset " + args[0] + ": cannot write " + target + ": No space left on device\n");
      EXPECT_EQ(read_file(dir.file(target)).value(), before) << target;
      // A failed write must also clean up after itself, so no temporary file may still be on
      // record.
      EXPECT_TRUE(files.temporaries().empty());
    }
  }
  // Nothing but the files written by the test is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Six entries: font16.raw and font14.raw from SetUp, and old.psf, old.map, text.txt and old.png
  // from this test. A forgotten temporary file would raise the count.
  EXPECT_EQ(entries, 6);
}

TEST_F(FormatsCli, OutputThatIsTheInputIsReplacedByItsConvertedForm) {
  ASSERT_EQ(::chmod(dir.file("font16.raw").c_str(), 0640), 0);
  // Input and output are the same file, so the font must be read in full before its replacement
  // takes the name.
  ASSERT_EQ(run({"convert", "font16.raw", "font16.raw", "--height", "14"}).status, 0);
  EXPECT_EQ(read_file(dir.file("font16.raw")).value(), convert_font(image16, 16));
  // The word struct is needed because stat is also the name of a function.
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("font16.raw").c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds as well, and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the target's permissions are kept
}

TEST_F(FormatsCli, OutputThroughASymlinkWritesTheFileItNames) {
  write_file(dir.file("real.psf"), "old");
  // The link holds a relative name, which the system resolves from the link's own folder, so it
  // points to real.psf beside it.
  ASSERT_EQ(::symlink("real.psf", dir.file("link.psf").c_str()), 0);
  ASSERT_EQ(run({"convert", "font16.raw", "link.psf"}).status, 0);
  // Renaming a new file onto the link's own name would put a plain file in place of the link and
  // leave real.psf old. The link has to be followed first.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.psf")));
  EXPECT_EQ(read_back(dir.file("real.psf")).glyphs, image16);
}

TEST_F(FormatsCli, MapIsTheEditorsMapByteForByte) {
  ToolRun r = run({"map", "font16.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, map_stream(image16));
  // A literal first line is checked as well, because the comparison above would still pass if
  // map_stream changed its heading.
  EXPECT_EQ(r.out.substr(0, 51), "Char #   0 -   7             Kalvoset v1.1 - Page 1");
  EXPECT_EQ(r.err, "");
  // "-" as the output name means standard output, the same as giving no name.
  r = run({"map", "font14.raw", "-"});
  EXPECT_EQ(r.out, map_stream(image14));
  ASSERT_EQ(run({"map", "font14.raw", "font14.map"}).status, 0);
  EXPECT_EQ(read_file(dir.file("font14.map")).value(), map_stream(image14));
  // The name is used as given: no capitals, no ".MAP" added.
  ASSERT_EQ(run({"map", "font16.raw", "plain"}).status, 0);
  EXPECT_EQ(read_file(dir.file("plain")).value(), map_stream(image16));
  // A PSF font's map is that of its glyphs.
  ASSERT_EQ(run({"convert", "font14.raw", "f.psf.gz"}).status, 0);
  EXPECT_EQ(run({"map", "f.psf.gz"}).out, map_stream(image14));
}

// The cell (row, col) of a rendered screen: each pixel ink (fg) or paper (bg), as the glyph
// rows say.
void expect_cell(const testing::Picture& p, int row, int col, const std::string& image, int h,
                 std::uint8_t code, std::uint32_t fg, std::uint32_t bg) {
  for (int y = 0; y < h; ++y) {
    const auto bits = static_cast<std::uint8_t>(image[static_cast<std::size_t>(code * h + y)]);
    for (int x = 0; x < 8; ++x) {
      // The highest bit is the leftmost pixel: 0x80 shifted right by x picks column x. The & binds
      // tighter than the ?:, so the masked bit is what chooses the colour.
      const std::uint32_t want = bits & (0x80 >> x) ? fg : bg;
      ASSERT_EQ(p.at(col * 8 + x, row * h + y), want)
          << "cell " << row << "," << col << " code " << int(code) << " pixel " << x << "," << y;
    }
  }
}

TEST_F(FormatsCli, RenderDrawsTheTextWithTheFont) {
  // The byte 0xDB followed by a tab is not valid UTF-8, so the bytes of this text are taken as
  // glyph codes directly.
  write_file(dir.file("text.txt"), std::string("AB\r\n\x01\xDB") + "\tC\n");
  ToolRun r = run({"render", "font16.raw", "text.txt", "screen.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto p = decode_png(read_file(dir.file("screen.png")).value());
  ASSERT_TRUE(p);
  // A screen is 80 columns of 8 pixels and 25 rows of 16, so 640 by 400. With a 14-row font the
  // height below is 25 * 14 = 350.
  EXPECT_EQ(p->width, 640);
  EXPECT_EQ(p->height, 400);
  const std::uint32_t grey = kTextPalette[7], black = kTextPalette[0];
  expect_cell(*p, 0, 0, image16, 16, 'A', grey, black);
  expect_cell(*p, 0, 1, image16, 16, 'B', grey, black);
  expect_cell(*p, 0, 2, image16, 16, ' ', grey, black);  // the CR is no glyph
  expect_cell(*p, 1, 0, image16, 16, 0x01, grey, black);
  expect_cell(*p, 1, 1, image16, 16, 0xDB, grey, black);
  expect_cell(*p, 1, 7, image16, 16, ' ', grey, black);
  expect_cell(*p, 1, 8, image16, 16, 'C', grey, black);  // the tab stops at column 8
  // The last cell of the screen, far beyond the text: unused cells are drawn with the space glyph
  // in the same colours.
  expect_cell(*p, 24, 79, image16, 16, ' ', grey, black);

  // A 14-row font shows as an EGA screen, in the colours asked for.
  r = run({"render", "font14.raw", "text.txt", "ega.png", "--colour", "W+/B"});
  ASSERT_EQ(r.status, 0) << r.err;
  p = decode_png(read_file(dir.file("ega.png")).value());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->height, 350);
  // W+/B is bright white ink, palette entry 15, on blue paper, entry 1. Without --colour the cells
  // are entry 7 on entry 0.
  expect_cell(*p, 0, 0, image14, 14, 'A', kTextPalette[15], kTextPalette[1]);
  expect_cell(*p, 3, 3, image14, 14, ' ', kTextPalette[15], kTextPalette[1]);
}

TEST_F(FormatsCli, RenderReadsUtf8ThroughTheFontsTable) {
  // A byte order mark, then e acute, U+263A and a Chinese character, all in UTF-8. The mark takes
  // no cell, so e acute lands in column 0.
  write_file(dir.file("utf8.txt"), "\xEF\xBB\xBF\xC3\xA9\xE2\x98\xBA\xE4\xB8\xAD");
  ASSERT_EQ(run({"render", "font16.raw", "utf8.txt", "a.png"}).status, 0);
  auto p = decode_png(read_file(dir.file("a.png")).value());
  ASSERT_TRUE(p);
  const std::uint32_t grey = kTextPalette[7], black = kTextPalette[0];
  expect_cell(*p, 0, 0, image16, 16, 0x82, grey, black);  // e acute in code page 437
  expect_cell(*p, 0, 1, image16, 16, 0x01, grey, black);
  expect_cell(*p, 0, 2, image16, 16, '?', grey, black);  // no such character

  // A PSF font's own table decides.
  UnicodeTable own(256);
  own[200].singles = {0xE9};
  // The replacement question mark is looked up in the font's table too. This table has no U+263A,
  // so that character shows as glyph 201 and not as glyph 63.
  own[201].singles = {'?'};
  FontFile f;
  f.glyphs = image16;
  f.unicode = own;
  write_file(dir.file("own.psf"), write_psf2(f).value());
  ASSERT_EQ(run({"render", "own.psf", "utf8.txt", "b.png"}).status, 0);
  p = decode_png(read_file(dir.file("b.png")).value());
  ASSERT_TRUE(p);
  expect_cell(*p, 0, 0, image16, 16, 200, grey, black);
  expect_cell(*p, 0, 1, image16, 16, 201, grey, black);
}

TEST(FormatsScreenText, LinesTabsAndLimits) {
  const UnicodeTable cp = cp437_unicode_table();
  // Thirty lines of 100 letters overrun the screen both ways. Rows are cut at 80 columns without
  // wrapping, and the lines after the 25th are dropped; a wrapped row would repeat its letter in
  // the next one.
  std::string long_text;
  for (int i = 0; i < 30; ++i)
    long_text += std::string(100, static_cast<char>('a' + i % 26)) + "\n";
  const std::vector<std::string> rows = screen_text_rows(long_text, cp);
  ASSERT_EQ(rows.size(), 25u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], std::string(80, static_cast<char>('a' + i % 26)));
  }
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // Tabs fill with spaces up to the next multiple of 8: in the fifth case the first goes from
  // column 7 to 8, one space, and the second from 9 to 16, seven. In the last case the final line
  // break opens another, empty row.
  const std::vector<Case> cases = {
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a\rb"}},  // a lone CR is the glyph of code 13
      {"\tx", {"        x"}},
      {"1234567\tx\t", {"1234567 x       "}},
      {"\x80\xFF", {"\x80\xFF"}},      // not UTF-8: the bytes are the codes
      {"\xC3\xA9", {"\x82"}},          // UTF-8 e acute
      {"\xCE\xB2\x01", {"\xE1\x01"}},  // beta shares the sharp s glyph; controls stay
      {"\xE2\x82\xAC", {"?"}},         // the euro sign: no glyph in code page 437
      {"\xC2\xA0 \n", {"\xFF ", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_text_rows(c.text, cp), c.rows) << c.text;
}

TEST(FormatsDispatch, OnlyTheToolNamesLeaveTheEditor) {
  for (const char* name : {"convert", "map", "render"}) EXPECT_TRUE(is_cli_command(name));
  // The command must match exactly, in lower case and without a path, so that a font file name or
  // an option still reaches the editor.
  for (const char* name : {"Convert", "font.f16", "--help", "./convert", ""}) {
    EXPECT_FALSE(is_cli_command(name)) << name;
  }
  std::ostringstream out, err;
  // A false result means the line was not a tool command and nothing was run. An empty argument
  // list must be handled too, as there is no first argument to look at.
  EXPECT_FALSE(run_cli_command({"font.f16"}, out, err, RunEnv{}));
  EXPECT_FALSE(run_cli_command({}, out, err, RunEnv{}));
}

// Which command lines skip the command-line reader: exactly "convert IN OUT", neither name
// empty or taken for an option. The reader's own results for them are compared with the
// program's (ProgramStart tests).
TEST(FormatsDispatch, OnlyAConvertOfTwoPlainNamesSkipsTheCommandLineReader) {
  TempDir dir;
  write_file(dir.file("a.F16"), fixture_font(16, 8));
  Files files;
  files.set_base(dir.path());
  const std::optional<ToolOutcome> plain = run_plain_convert({"convert", "a.F16", "b.psf"}, files);
  // The optional says whether the shortcut took the command line at all. A conversion that fails
  // still yields a result, with its status and message; an empty optional leaves the line to the
  // full reader.
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 0);
  EXPECT_EQ(plain->message, "");
  EXPECT_TRUE(std::filesystem::exists(dir.file("b.psf")));
  const std::optional<ToolOutcome> failed =
      run_plain_convert({"convert", "missing", "b.psf"}, files);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 1);
  EXPECT_EQ(failed->message, "kalvoset convert: cannot read missing: No such file or directory\n");
  // Each list differs from the plain form in one way: the count of names, a leading dash, an empty
  // name or another command. A lone "-" counts as a dash too.
  const std::vector<std::vector<std::string>> others = {
      {"convert", "a.F16"},
      {"convert", "a.F16", "c.psf", "d.psf"},
      {"convert", "--", "a.F16", "c.psf"},
      {"convert", "a.F16", "--height=14"},
      {"convert", "-h", "c.psf"},
      {"convert", "a.F16", "-"},
      {"convert", "", "c.psf"},
      {"convert", "a.F16", ""},
      {"map", "a.F16", "c.psf"},
      {"render", "a.F16", "c.psf"},
      {},
  };
  for (const std::vector<std::string>& args : others) {
    EXPECT_FALSE(run_plain_convert(args, files)) << args.size();
  }
  // Refusing a line must have no side effects, since the full reader handles it next: none of the
  // lists above may have written c.psf.
  EXPECT_FALSE(std::filesystem::exists(dir.file("c.psf")));
}

}  // namespace
}  // namespace kalvoset
