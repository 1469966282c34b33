// Hostile inputs: files of wrong sizes, things named like fonts that are no regular files,
// unreadable and read-only files and folders, names with control bytes, a folder of
// thousands of fonts, and a font that another program changes while it is being edited.
// Each is answered by a clear message or handled, and nothing on disk is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "kalvoset/console/keys.h"
#include "reliability_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

const std::string kFont16 = fixture_font(16, 3);
const std::string kFont14 = fixture_font(14, 4);

std::string flipped_first_pixel(std::string image) {
  image[0] = static_cast<char>(image[0] ^ 0x80);
  return image;
}

// Edits code 0 of the font the command line opened and flips its top-left pixel.
constexpr const char* kFlipOpened = "<Enter><Space><Enter>";

bool running_as_root() {
  return ::geteuid() == 0;
}

// ---- sizes ----

TEST(HostileSizes, WrongSizesAreRefusedWithAMessageAndThenTheListFollows) {
  for (std::size_t size : {0u, 1u, 3583u, 3585u, 4095u}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string odd = fixture_font(16, 5).substr(0, size);
    write_file(dir.file("ODD.F16"), odd);
    write_file(dir.file("GOOD.F16"), kFont16);
    const RunResult told = run_app(dir.path(), "", {"ODD.F16"});
    ASSERT_EQ(told.status, 3) << told.err;
    EXPECT_TRUE(told.screen.shows("Invalid Font File ...")) << told.screen.all();
    // The program goes on to its list, which holds the real font only.
    const RunResult list = run_app(dir.path(), "<Enter>", {"ODD.F16"});
    EXPECT_TRUE(list.screen.shows("GOOD.F16")) << list.screen.all();
    EXPECT_FALSE(list.screen.shows("ODD.F16"));
    EXPECT_TRUE(read_file(dir.file("ODD.F16")) == odd);
  }
}

TEST(HostileSizes, AFolderOfWrongSizesOnlyIsSaidToHoldNoFont) {
  TempDir dir;
  for (std::size_t size : {0u, 1u, 3583u, 3585u, 4095u, 4097u}) {
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // "F" + std::to_string(...).
    std::string name = "F";
    name.append(std::to_string(size)).append(".F16");
    write_file(dir.file(name), std::string(size, '\x55'));
  }
  const auto before = snapshot(dir.path());
  const RunResult r = run_app(dir.path(), "");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.screen.shows("No Font Files found in current directory ...")) << r.screen.all();
  EXPECT_EQ(summary(snapshot(dir.path())), summary(before));
}

// A file longer than a font is edited as its first 4096 bytes; saving it would throw the rest
// away, so the save asks first and "NO" keeps the file whole.
TEST(HostileSizes, ALongerFileIsNotCutWithoutAsking) {
  TempDir dir;
  const std::string longer = kFont16 + "tail";
  write_file(dir.file("LONG.F16"), longer);
  const std::string keys = std::string(kFlipOpened) + "<F10>";
  const RunResult asking = run_app(dir.path(), keys, {"LONG.F16"});
  ASSERT_EQ(asking.status, 3) << asking.err;
  EXPECT_TRUE(asking.screen.shows("File [LONG.F16]")) << asking.screen.all();
  EXPECT_TRUE(asking.screen.shows("holds 4100 bytes: only the first 4096 are the font !"));

  const RunResult no = run_app(dir.path(), keys + "N", {"LONG.F16"});
  EXPECT_TRUE(read_file(dir.file("LONG.F16")) == longer);
  EXPECT_TRUE(no.screen.shows("-+- CHARACTER SELECTION SCREEN -+-")) << no.screen.all();
  // Leaving asks again (the change is not saved), and "NO" to the second question keeps it.
  run_app(dir.path(), keys + "N<Esc>YN", {"LONG.F16"});
  EXPECT_TRUE(read_file(dir.file("LONG.F16")) == longer);

  run_app(dir.path(), keys + "Y", {"LONG.F16"});
  EXPECT_TRUE(read_file(dir.file("LONG.F16")) == flipped_first_pixel(kFont16));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

TEST(HostileSizes, ASparseFileOfOneGibibyteIsReadQuicklyAndKept) {
  TempDir dir;
  const std::string path = dir.file("HUGE.F16");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, kFont16.data(), kFont16.size()), static_cast<ssize_t>(kFont16.size()));
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  write_file(dir.file("GOOD.F14"), kFont14);

  const auto start = std::chrono::steady_clock::now();
  // Not a font size: the list leaves it out.
  const RunResult list = run_app(dir.path(), "");
  EXPECT_FALSE(list.screen.shows("HUGE.F16")) << list.screen.all();
  EXPECT_TRUE(list.screen.shows("GOOD.F14"));
  // Named on the command line it opens as its first 4096 bytes, and the save asks.
  const RunResult r = run_app(dir.path(), std::string(kFlipOpened) + "<F10>N<Esc>N", {"HUGE.F16"});
  EXPECT_TRUE(r.screen.shows("-+- FONT SELECTION SCREEN -+-")) << r.screen.all();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t{1} << 30);
  std::string head(4096, '\0');
  const int rfd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(::read(rfd, head.data(), head.size()), 4096);
  ::close(rfd);
  EXPECT_EQ(head, kFont16);
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// ---- things named like fonts that are no regular files ----

TEST(HostileKinds, DirectoryFifoAndDanglingLinkAreNeverOpenedAsFonts) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("DIR.F16"));
  ASSERT_EQ(::mkfifo(dir.file("PIPE.F16").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir.file("NOWHERE"), dir.file("LINK.F16"));
  write_file(dir.file("GOOD.F16"), kFont16);

  const RunResult list = run_app(dir.path(), "");
  ASSERT_EQ(list.status, 3) << list.err;
  EXPECT_TRUE(list.screen.shows("GOOD.F16")) << list.screen.all();
  for (const char* name : {"DIR.F16", "PIPE.F16", "LINK.F16"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(list.screen.shows(name));
    // On the command line: a message, no wait for a writer of the FIFO, then the list.
    const RunResult r = run_app(dir.path(), "", {name});
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(r.screen.shows("Invalid Font File ...")) << r.screen.all();
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("DIR.F16")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("PIPE.F16")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.F16")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("NOWHERE")));
}

// ---- permissions ----

TEST(HostilePermissions, AnUnreadableFontIsRefusedWithAMessage) {
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  // Root reads a file of mode 000 all the same; the seam gives what anyone else gets.
  if (!running_as_root()) {
    ASSERT_EQ(::chmod(dir.file("A.F16").c_str(), 0), 0);
  }
  if (running_as_root()) KALVOSET_NEED_TEST_HOOKS();
  const RunResult shown =
      run_with_fault(dir.path(), "<Enter>", running_as_root() ? "open:EACCES" : "");
  ASSERT_EQ(shown.status, 3) << shown.err;
  EXPECT_TRUE(shown.screen.shows("Invalid Font File ...")) << shown.screen.all();
  // The system's reason, on a line of its own in the same box.
  EXPECT_TRUE(shown.screen.shows("Permission denied")) << shown.screen.all();
  ::chmod(dir.file("A.F16").c_str(), 0644);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == kFont16);
}

TEST(HostilePermissions, AReadOnlyFontIsNotReplacedByF10) {
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  ASSERT_EQ(::chmod(dir.file("A.F16").c_str(), 0444), 0);
  const RunResult r = run_app(dir.path(), "<Enter><Enter><Space><Enter><F10>");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.screen.shows("Error saving A.F16: Permission denied")) << r.screen.all();
  EXPECT_TRUE(read_file(dir.file("A.F16")) == kFont16);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("A.F16").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  // The list marks it read-only, and the program goes on.
  const RunResult after = run_app(dir.path(), "<Enter><Enter><Space><Enter><F10><Enter><Esc>N");
  EXPECT_TRUE(after.screen.shows("-+- FONT SELECTION SCREEN -+-")) << after.screen.all();
}

TEST(HostilePermissions, AReadOnlyFolderKeepsItsFonts) {
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  const std::string keys = "<Enter><Enter><Space><Enter><F10>";
  RunResult r;
  if (running_as_root()) {
    // Root may write into a folder of mode 555: the seam fails the temporary file as a
    // read-only file system does.
    KALVOSET_NEED_TEST_HOOKS();
    r = run_with_fault(dir.path(), keys, "create:EROFS");
    EXPECT_TRUE(r.screen.shows("Error saving A.F16: Read-only file system")) << r.screen.all();
  } else {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    r = run_app(dir.path(), keys);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(r.screen.shows("Error saving A.F16: Permission denied")) << r.screen.all();
  }
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"A.F16"});
  EXPECT_TRUE(read_file(dir.file("A.F16")) == kFont16);
}

// ---- names ----

TEST(HostileNames, ControlBytesUtf8AndLongNamesAreListedEditedAndSavedUnderTheirOwnName) {
  const std::vector<std::string> names = {"\x1b[31mRED.F16", "NEW\nLINE.F16",
                                          "\xc3\x9c"
                                          "BER.F16",
                                          std::string(196, 'L') + ".F16", "BELL\a;SEMI.F14"};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    TempDir dir;
    const std::string font = name.back() == '4' ? kFont14 : kFont16;
    write_file(dir.file(name), font);
    // The only font: the list shows its line, Enter opens it, the save writes it.
    const RunResult list = run_app(dir.path(), "");
    ASSERT_EQ(list.status, 3) << list.err;
    EXPECT_EQ(list.screen.text(5, 19, 12), name.size() <= 12
                                               ? name + std::string(12 - name.size(), ' ')
                                               : name.substr(0, 11) + "~");
    const RunResult saved = run_app(dir.path(), "<Enter><Enter><Space><Enter><F10><Esc>");
    ASSERT_EQ(saved.status, 3) << saved.err;
    EXPECT_TRUE(saved.screen.shows("-+- FONT SELECTION SCREEN -+-")) << saved.screen.all();
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{name});
    EXPECT_TRUE(read_file(dir.file(name)) == flipped_first_pixel(font));
    // No cell holds anything but a glyph code: the dump reads back as 25 rows of 80.
    ASSERT_EQ(saved.screen.cells.size(), 25u);
    for (const auto& row : saved.screen.cells) EXPECT_EQ(row.size(), 80u);
  }
}

// ---- many fonts ----

TEST(HostileFolders, AListOfFiveThousandFontsStaysQuick) {
  TempDir dir;
  for (int i = 0; i < 5000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%05d.%s", i, i % 2 ? "F14" : "F16");
    write_file(dir.file(name), i % 2 ? kFont14 : kFont16, std::nullopt);
  }
  const auto start = std::chrono::steady_clock::now();
  // The list, its last line, a page up, a first-letter jump, and the font edit of the last.
  const RunResult r = run_app(dir.path(), "<C-PgDn><PgUp><C-PgUp><C-PgDn><Enter><Esc>");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.screen.shows("F04999.F14")) << r.screen.all();
  EXPECT_LT(took, std::chrono::seconds(10));
  // A run of many list keys costs little more.
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "<PgDn>";
  const auto start2 = std::chrono::steady_clock::now();
  const RunResult paged = run_app(dir.path(), keys);
  EXPECT_LT(std::chrono::steady_clock::now() - start2, std::chrono::seconds(10));
  EXPECT_TRUE(paged.screen.shows("-+- FONT SELECTION SCREEN -+-"));
}

// ---- another program changes the font while it is being edited ----

// The headless keys, with an action run just before a chosen key is delivered: another
// program's change of the file at that moment.
class ScriptedFrontEnd : public FrontEnd {
 public:
  ScriptedFrontEnd(std::vector<int> keys, std::size_t at, std::function<void()> action)
      : keys_(std::move(keys)), at_(at), action_(std::move(action)) {}
  void present(const Adapter&) override {}
  std::optional<int> wait_key() override {
    if (pos_ == at_ && action_) std::exchange(action_, nullptr)();
    if (pos_ >= keys_.size()) return std::nullopt;
    return keys_[pos_++];
  }
  int poll_key() override { return pos_ < keys_.size() ? keys_[pos_++] : 0; }

 private:
  std::vector<int> keys_;
  std::size_t pos_ = 0, at_;
  std::function<void()> action_;
};

// Runs the program on dir with A.F16 named on the command line, its keys from frontend, to
// where they run out; before_replace, when given, runs in the last moment of the first save.
// The screen at the end.
std::string edit_a_f16(const TempDir& dir, FrontEnd& frontend,
                       std::function<void()> before_replace = nullptr) {
  Adapter adapter;
  FontLib lib(adapter);
  Console con(adapter, &frontend);
  con.files().set_base(dir.path());
  if (before_replace) con.files().before_next_replace(std::move(before_replace));
  RunState run_state;
  // The run ends where the keys run out.
  EXPECT_FALSE(FontSelectionScreen(con, lib, run_state).run("A.F16").has_value());
  return dump_screen(adapter);
}

// Runs the program on dir with A.F16 named on the command line; before key number at the
// other program writes other into A.F16.
std::string run_with_change(const TempDir& dir, const std::string& script, std::size_t at,
                            const std::string& other) {
  ScriptedFrontEnd frontend(parse_key_script(script).value(), at,
                            [&] { write_file(dir.file("A.F16"), other, kFixedTime + 3600); });
  return edit_a_f16(dir, frontend);
}

TEST(ChangedOnDisk, F10AsksBeforeReplacingAnotherProgramsVersion) {
  const std::string other = fixture_font(16, 77);
  // Keys: open code 0, flip, keep (3 keys), then F10 — the change comes before the F10.
  const std::string keys = std::string(kFlipOpened) + "<F10>";
  {
    TempDir dir;
    write_file(dir.file("A.F16"), kFont16);
    const std::string screen = run_with_change(dir, keys, 3, other);
    EXPECT_NE(screen.find("File [A.F16]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("was changed by another program since it was read !"), std::string::npos);
    EXPECT_NE(screen.find("Replace it ?"), std::string::npos);
    EXPECT_TRUE(read_file(dir.file("A.F16")) == other);
  }
  for (const char* answer : {"N", "<Enter>", "<Esc>"}) {
    SCOPED_TRACE(answer);
    TempDir dir;
    write_file(dir.file("A.F16"), kFont16);
    run_with_change(dir, keys + answer, 3, other);
    EXPECT_TRUE(read_file(dir.file("A.F16")) == other);
  }
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  const std::string screen = run_with_change(dir, keys + "Y", 3, other);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped_first_pixel(kFont16));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  // Once replaced, the font edit owns the file again: a second F10 asks nothing.
  TempDir again;
  write_file(again.file("A.F16"), kFont16);
  const std::string twice = run_with_change(again, keys + "Y" + kFlipOpened + "<F10>", 3, other);
  EXPECT_EQ(twice.find("was changed by another program"), std::string::npos) << twice;
  EXPECT_TRUE(read_file(again.file("A.F16")) == kFont16);
}

// Runs the program on dir with A.F16 named on the command line; the other program writes
// other into A.F16 in the last moment of the first save: after the new version is flushed,
// just before the rename.
std::string run_with_last_moment_change(const TempDir& dir, const std::string& script,
                                        const std::string& other) {
  HeadlessFrontEnd frontend(parse_key_script(script).value());
  return edit_a_f16(dir, frontend,
                    [&] { write_file(dir.file("A.F16"), other, kFixedTime + 7200); });
}

TEST(ChangedOnDisk, AChangeWhileTheSaveIsWrittenIsAskedAboutToo) {
  const std::string other = fixture_font(16, 79);
  const std::string keys = std::string(kFlipOpened) + "<F10>";
  {
    TempDir dir;
    write_file(dir.file("A.F16"), kFont16);
    const std::string screen = run_with_last_moment_change(dir, keys, other);
    EXPECT_NE(screen.find("was changed by another program since it was read !"), std::string::npos)
        << screen;
    EXPECT_TRUE(read_file(dir.file("A.F16")) == other);
  }
  {
    TempDir dir;
    write_file(dir.file("A.F16"), kFont16);
    run_with_last_moment_change(dir, keys + "N", other);
    EXPECT_TRUE(read_file(dir.file("A.F16")) == other);
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
  }
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  run_with_last_moment_change(dir, keys + "Y", other);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped_first_pixel(kFont16));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

TEST(ChangedOnDisk, TheSaveOnLeavingAsksToo) {
  const std::string other = fixture_font(16, 78);
  const std::string keys = std::string(kFlipOpened) + "<Esc>Y";
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  const std::string screen = run_with_change(dir, keys, 3, other);
  EXPECT_NE(screen.find("was changed by another program since it was read !"), std::string::npos)
      << screen;
  write_file(dir.file("A.F16"), kFont16);
  const std::string kept = run_with_change(dir, keys + "N", 3, other);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == other);
  // The other program's file is kept and so are the edits: the font edit goes on, and
  // leaving asks again.
  EXPECT_NE(kept.find("-+- CHARACTER SELECTION SCREEN -+-"), std::string::npos) << kept;
  write_file(dir.file("A.F16"), kFont16);
  const std::string again = run_with_change(dir, keys + "N<Esc>", 3, other);
  EXPECT_NE(again.find("Save (modified) font file ?"), std::string::npos) << again;
  write_file(dir.file("A.F16"), kFont16);
  const std::string yes = run_with_change(dir, keys + "Y", 3, other);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped_first_pixel(kFont16)) << yes;
}

TEST(ChangedOnDisk, AFileRemovedMeanwhileIsWrittenAnewWithoutAsking) {
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  const std::vector<int> keys = parse_key_script(std::string(kFlipOpened) + "<F10>").value();
  ScriptedFrontEnd frontend(keys, 3, [&] { std::filesystem::remove(dir.file("A.F16")); });
  EXPECT_EQ(edit_a_f16(dir, frontend).find("Replace it ?"), std::string::npos);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped_first_pixel(kFont16));
}

}  // namespace
}  // namespace kalvoset

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

// ---- targets of the other write paths that are no regular files ----

struct OddTarget {
  const char* name;
  std::function<void(const TempDir&)> make;
};

std::vector<OddTarget> odd_targets() {
  return {
      {"DIR.F16", [](const TempDir& d) { std::filesystem::create_directory(d.file("DIR.F16")); }},
      {"PIPE.F16",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("PIPE.F16").c_str(), 0644), 0); }},
  };
}

TEST(HostileTargets, CopyConversionExportAndMapNeverWriteIntoADirectoryOrAFifo) {
  const std::string font = fixture_font(16, 11);
  for (const OddTarget& target : odd_targets()) {
    const std::string name = target.name;
    const struct {
      const char* path;
      std::string keys;
    } paths[] = {
        {"copy", "<Ins>" + name + "<Enter>Y"},
        {"conversion", "<Tab>Y" + name + "<Enter>Y"},
        {"export", "<Enter><F8>" + name + "<Enter>"},
        {"map file", "<Enter><F7>D<C-Y>" + name + "<Enter>"},
    };
    for (const auto& p : paths) {
      SCOPED_TRACE(name + " as the target of the " + p.path);
      TempDir dir;
      write_file(dir.file("A.F16"), font);
      target.make(dir);
      const RunResult r = run_app(dir.path(), p.keys);
      ASSERT_EQ(r.status, 3) << r.err;
      // A message box says why (the run ends on its key wait), and nothing else changed.
      EXPECT_TRUE(r.screen.shows("Ok")) << r.screen.all();
      EXPECT_TRUE(read_file(dir.file("A.F16")) == font);
      EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{"A.F16", name}));
      EXPECT_EQ(std::filesystem::is_directory(dir.file(name)), name == "DIR.F16");
      EXPECT_EQ(std::filesystem::is_fifo(dir.file(name)), name == "PIPE.F16");
    }
  }
}

TEST(HostileTargets, ADanglingLinkAsCopyTargetIsRefusedAndNothingIsMade) {
  TempDir dir;
  const std::string font = fixture_font(16, 12);
  write_file(dir.file("A.F16"), font);
  std::filesystem::create_symlink("MADE.F16", dir.file("LINK.F16"));
  const RunResult r = run_app(dir.path(), "<Ins>LINK.F16<Enter>Y");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.screen.shows("not followed"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.F16")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("MADE.F16")));
  EXPECT_TRUE(read_file(dir.file("A.F16")) == font);
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

}  // namespace
}  // namespace kalvoset
