// The editor with recovery copies, as the real program in headless runs: a script that ends
// with unsaved changes leaves a copy; the next run offers it back (Recover, Discard, Esc),
// saves it byte for byte, says when the file changed on disk, and keeps editing when the
// folder cannot be written; locks of live and of dead instances.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "kalvoset/formats/font_file.h"
#include "kalvoset/formats/gzip.h"
#include "recovery_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

// Enter on the map edits glyph 0; Space flips its top left pixel.
constexpr const char* kEditKeys = "--keys=<Enter> <Space>";

struct EditorRig {
  TempDir home, fonts;
  std::string state = home / "state";
  RecoveryStore store{state + "/kalvoset/recovery"};
  std::string original = fixture_font(16, 1);
  std::string font = fonts / "A.F16";
  std::string edited = original;

  EditorRig() {
    put_file(font, original);
    edited[0] = static_cast<char>(edited[0] ^ 0x80);
  }
  std::map<std::string, std::string> env() const {
    return {{"XDG_STATE_HOME", state}, {"HOME", home.path()}, {"TZ", "UTC"}};
  }
  ProgramRun run(const std::string& keys, const std::string& dump = "") const {
    std::vector<std::string> args = {"--ui=headless", keys};
    if (!dump.empty()) args.push_back("--dump-screen=" + dump);
    args.push_back("A.F16");
    return run_program(args, env(), fonts.path());
  }
  std::optional<RecoveryCopy> copy() {
    return stored_copy(store, RecoveryStore::canonical_path(font));
  }
  std::string screen(const std::string& dump) const { return read_file(dump).value_or(""); }
  // The first run: the script ends in the middle of the edit.
  void leave_unsaved_work() {
    const ProgramRun r = run(kEditKeys);
    ASSERT_EQ(r.status, 3) << r.err;
    ASSERT_TRUE(copy()) << "no copy after the script ran out";
    ASSERT_TRUE(same_bytes(copy()->image, edited));
  }
};

TEST(RecoveryEditor, AScriptThatEndsWithUnsavedChangesLeavesACopy) {
  EditorRig rig;
  rig.leave_unsaved_work();
  const RecoveryCopy c = *rig.copy();
  EXPECT_EQ(c.font_path, RecoveryStore::canonical_path(rig.font));
  Files files;
  EXPECT_EQ(c.stamp, files.stamp(rig.font));
  EXPECT_TRUE(same_bytes(read_file(rig.font), rig.original)) << "the file is not touched";
  EXPECT_EQ(mode_of(rig.store.folder()), 0700);
  EXPECT_EQ(mode_of(rig.store.copy_path(c.font_path)), 0600);
  EXPECT_FALSE(std::filesystem::exists(rig.store.lock_path(c.font_path)));
  // Without changes, nothing is kept.
  EditorRig clean;
  EXPECT_EQ(clean.run("--keys=<Enter> <Right>").status, 3);
  EXPECT_FALSE(clean.copy());
}

TEST(RecoveryEditor, RecoverThenSaveWritesTheRecoveredFontByteForByte) {
  EditorRig rig;
  rig.leave_unsaved_work();
  // The question first, with the copy's date and time.
  const std::string dump = rig.fonts / "screen.txt";
  EXPECT_EQ(rig.run("--keys=", dump).status, 3);
  const std::string screen = rig.screen(dump);
  EXPECT_NE(screen.find("File [A.F16]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("has unsaved changes of " + local_date_time(rig.copy()->time) +
                        " in a recovery copy."),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Recover"), std::string::npos);
  EXPECT_NE(screen.find("Discard"), std::string::npos);
  EXPECT_EQ(screen.find("changed on disk"), std::string::npos);
  EXPECT_TRUE(rig.copy()) << "a question unanswered keeps the copy";

  // Recover (Enter: the first option), leave the map (Esc): the save question is asked, as
  // for any changed font; Yes saves.
  const ProgramRun r = rig.run("--keys=<Enter> <Esc> <Enter>", dump);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(same_bytes(read_file(rig.font), rig.edited));
  EXPECT_FALSE(rig.copy()) << "saved work needs no copy";
  EXPECT_NE(rig.screen(dump).find("FONT SELECTION SCREEN"), std::string::npos);
}

TEST(RecoveryEditor, TheRecoveredEditCountsAsChangedAndKeepsItsCopyUntilSavedOrGivenUp) {
  struct Case {
    const char* what;
    const char* keys;  // after Recover
    bool copy_stays;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"the script ends in the recovered edit", "--keys=R", true, false},
      {"No to saving gives the work up", "--keys=R <Esc> N", false, false},
      {"Esc on the save question leaves, the copy stays", "--keys=R <Esc> <Esc>", true, false},
      {"saved with F10, then more work that a script end keeps", "--keys=R <F10> <Enter> <Space>",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorRig rig;
    rig.leave_unsaved_work();
    const ProgramRun r = rig.run(c.keys);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(rig.copy().has_value(), c.copy_stays);
    EXPECT_EQ(read_file(rig.font), c.saved ? rig.edited : rig.original);
  }
  // The last case: the copy holds the work after the save, with the stamp of the save.
  EditorRig rig;
  rig.leave_unsaved_work();
  EXPECT_EQ(rig.run("--keys=R <F10> <Enter> <Space>").status, 3);
  std::string twice = rig.original;  // flipped back by the second Space
  Files files;
  EXPECT_TRUE(same_bytes(rig.copy()->image, twice));
  EXPECT_EQ(rig.copy()->stamp, files.stamp(rig.font));
}

TEST(RecoveryEditor, DiscardRemovesTheCopyAndOpensTheFileAsOnDisk) {
  EditorRig rig;
  rig.leave_unsaved_work();
  const std::string dump = rig.fonts / "screen.txt";
  // Discard, then leave the map: nothing changed, nothing asked, nothing kept.
  EXPECT_EQ(rig.run("--keys=D <Esc>", dump).status, 3);
  EXPECT_FALSE(rig.copy());
  EXPECT_TRUE(same_bytes(read_file(rig.font), rig.original));
  EXPECT_NE(rig.screen(dump).find("FONT SELECTION SCREEN"), std::string::npos);
  // Esc on the question opens nothing and keeps the copy.
  rig.leave_unsaved_work();
  EXPECT_EQ(rig.run("--keys=<Esc>", dump).status, 3);
  EXPECT_TRUE(rig.copy());
  const std::string screen = rig.screen(dump);
  EXPECT_NE(screen.find("FONT SELECTION SCREEN"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("CHARACTER"), std::string::npos) << screen;
}

TEST(RecoveryEditor, AFileChangedOnDiskSinceTheCopyIsSaidInTheQuestionAndAtTheSave) {
  EditorRig rig;
  rig.leave_unsaved_work();
  const std::string theirs = fixture_font(16, 77);
  put_file(rig.font, theirs);  // another program wrote the file meanwhile
  const std::string dump = rig.fonts / "screen.txt";
  EXPECT_EQ(rig.run("--keys=", dump).status, 3);
  EXPECT_NE(rig.screen(dump).find("The file was changed on disk since the copy was taken !"),
            std::string::npos)
      << rig.screen(dump);
  // Recovered and saved: the save asks before replacing the other program's version; NO
  // (the first option) keeps it, and the edit goes on.
  EXPECT_EQ(rig.run("--keys=R <F10> <Enter>").status, 3);
  EXPECT_TRUE(same_bytes(read_file(rig.font), theirs));
  EXPECT_TRUE(rig.copy());
  // YES replaces it with the recovered work.
  EXPECT_EQ(rig.run("--keys=R <F10> Y").status, 3);
  EXPECT_TRUE(same_bytes(read_file(rig.font), rig.edited));
  // A file that is gone is said so, and the copy still brings the work back.
  put_file(rig.font, rig.original);
  rig.leave_unsaved_work();
  std::filesystem::remove(rig.font);
  EXPECT_EQ(rig.run("--keys=", dump).status, 3);
  EXPECT_NE(rig.screen(dump).find("The file is gone from the disk since !"), std::string::npos)
      << rig.screen(dump);
  EXPECT_EQ(rig.run("--keys=R <F10>").status, 3);
  EXPECT_TRUE(same_bytes(read_file(rig.font), rig.edited));
}

TEST(RecoveryEditor, AStaleLockIsTakenOverAndALiveOneIsTold) {
  EditorRig rig;
  rig.leave_unsaved_work();
  const std::string font = RecoveryStore::canonical_path(rig.font);
  const std::string lock = rig.store.lock_path(font);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  int status = 0;
  ::waitpid(dead, &status, 0);
  put_file(lock, std::to_string(dead) + "\n");
  const std::string dump = rig.fonts / "screen.txt";
  // A dead owner's copy is offered as any other.
  EXPECT_EQ(rig.run("--keys=", dump).status, 3);
  EXPECT_NE(rig.screen(dump).find("in a recovery copy."), std::string::npos) << rig.screen(dump);
  EXPECT_EQ(rig.run("--keys=R <Enter> <Right> <Space>").status, 3);
  std::string more = rig.edited;
  more[0] = static_cast<char>(more[0] ^ 0x40);
  EXPECT_TRUE(same_bytes(rig.copy()->image, more)) << "the recovered edit goes on keeping its copy";
  EXPECT_FALSE(std::filesystem::exists(lock)) << "the taker let its lock go at its end";

  // An instance that is alive (this test holds the lock as it would) keeps its copy: the
  // second one is told and opens the file as on disk, and its changes never replace it.
  ASSERT_TRUE(rig.store.remove(font));
  rig.leave_unsaved_work();
  RecoveryLock held;
  std::int64_t other = 0;
  Error error;
  ASSERT_EQ(held.take(lock, &other, &error), RecoveryLock::Take::Owned);
  EXPECT_EQ(rig.run("--keys=", dump).status, 3);
  const std::string screen = rig.screen(dump);
  EXPECT_NE(screen.find("has unsaved changes in another instance (pid " +
                        std::to_string(::getpid()) + ") !"),
            std::string::npos)
      << screen;
  EXPECT_EQ(rig.run("--keys=<Enter> <Enter> <Right> <Space>").status, 3);
  EXPECT_TRUE(same_bytes(rig.copy()->image, rig.edited))
      << "the other instance's copy is left alone";
}

TEST(RecoveryEditor, AStateFolderThatCannotBeWrittenNeverStopsEditing) {
  struct Case {
    const char* what;
    bool file_in_the_way;
    const char* fault;
    const char* notice;  // shown at once when the edit opens, or "" (found at the first write)
  };
  const std::vector<Case> cases = {
      {"a file where the folder should be", true, "", "Recovery copies are off: Not a directory"},
      {"full disk", false, "write:ENOSPC", ""},
      {"read-only", false, "create:EROFS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorRig rig;
    if (c.file_in_the_way) put_file(rig.state, "not a folder");
    std::map<std::string, std::string> env = rig.env();
#ifndef KALVOSET_TEST_HOOKS
    // Only builds made for tests read the fault variable: the case would prove nothing.
    if (*c.fault != '\0') continue;
#endif
    if (*c.fault != '\0') env["KALVOSET_RECOVERY_FAULT"] = c.fault;
    const std::string dump = rig.fonts / "screen.txt";
    ProgramRun r = run_program({"--ui=headless", "--keys=", "--dump-screen=" + dump, "A.F16"}, env,
                               rig.fonts.path());
    EXPECT_EQ(r.status, 3) << r.err;
    if (*c.notice != '\0') {
      EXPECT_NE(rig.screen(dump).find(c.notice), std::string::npos) << rig.screen(dump);
    }
    // Editing and saving go on.
    r = run_program({"--ui=headless", "--keys=<Enter> <Space> <Enter> <Esc> Y", "A.F16"}, env,
                    rig.fonts.path());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(same_bytes(read_file(rig.font), rig.edited));
    EXPECT_FALSE(rig.copy());
  }
}

TEST(RecoveryEditor, APsfEditIsKeptWithItsHeaderAndTableAndRecoveredAsThatPsfFont) {
  // A gzip-compressed PSF2 font of 512 glyphs with a table: the copy holds every glyph and the
  // file's bytes around them; the recover tool and a recovered edit write that font back,
  // compressed, with only the flipped dot changed.
  TempDir home, fonts;
  const std::string state = home / "state";
  RecoveryStore store{state + "/kalvoset/recovery"};
  FontFile font;
  font.format = FontFormat::Psf2;
  font.gzipped = true;
  font.glyph_count = 512;
  font.glyphs = fixture_font(16, 3) + fixture_font(16, 4);
  font.psf.psf2_flags = 1;
  font.unicode = UnicodeTable(512);
  for (int g = 0; g < 512; ++g)
    (*font.unicode)[static_cast<std::size_t>(g)].singles = {U'a' + static_cast<char32_t>(g)};
  const std::string plain = write_font_as(font, FontFormat::Psf2).value();
  const std::string path = fonts / "L.psf.gz";
  put_file(path, gzip_compress(plain).value());
  const std::map<std::string, std::string> env = {
      {"XDG_STATE_HOME", state}, {"HOME", home.path()}, {"TZ", "UTC"}};
  auto run = [&](const std::string& keys) {
    return run_program({"--ui=headless", keys, "L.psf.gz"}, env, fonts.path());
  };
  ASSERT_EQ(run(kEditKeys).status, 3);
  std::string expected = plain;
  expected[32] = static_cast<char>(expected[32] ^ 0x80);  // glyph 0's top row, after the header

  const std::optional<RecoveryCopy> copy = stored_copy(store, RecoveryStore::canonical_path(path));
  ASSERT_TRUE(copy) << "no copy after the script ran out";
  EXPECT_EQ(copy->format, "psf2+gzip");
  EXPECT_EQ(copy->header, plain.substr(0, 32));
  EXPECT_TRUE(same_bytes(copy->image, expected.substr(32, 512 * 16)));
  EXPECT_TRUE(same_bytes(copy->unicode_table, plain.substr(32 + 512 * 16)));

  const std::string out = fonts / "out.psf.gz";
  ASSERT_EQ(run_program({"recover", path, "--to=" + out}, env, fonts.path()).status, 0);
  EXPECT_TRUE(
      same_bytes(gzip_decompress(read_file(out).value_or(""), 1 << 20).value_or(""), expected));

  // Recover (Enter), leave (Esc), Yes: the file is the PSF font, compressed, as edited.
  ASSERT_EQ(run("--keys=<Enter> <Esc> <Enter>").status, 3);
  const std::string saved = read_file(path).value_or("");
  EXPECT_TRUE(is_gzip(saved));
  EXPECT_TRUE(same_bytes(gzip_decompress(saved, 1 << 20).value_or(""), expected));
  EXPECT_FALSE(stored_copy(store, RecoveryStore::canonical_path(path)));
}

}  // namespace
}  // namespace kalvoset
