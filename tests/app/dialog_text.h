// For the tests of the file actions, the export and the map printing: the message box of a
// screen dump read back as words, two screens compared, a file's inode, and a folder of its
// own to run the program in.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "e2e_util.h"

namespace kalvoset::testing {

// The words inside the message box on the screen (the centred double-line frame), its lines
// joined by single blanks, so that a text folded onto several lines reads as one. Empty when
// no box is shown.
inline std::string box_words(const Screen& s) {
  int top = -1, left = -1, right = -1;
  for (int r = 0; r < 25 && top < 0; ++r) {
    const std::string row = s.text(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != '\xC9') continue;
      const std::size_t end = row.find('\xBB', c);
      // The box stands in the middle of the row; the character map's frame does not.
      if (end != std::string::npos && (c + end == 78 || c + end == 79)) {
        top = r, left = static_cast<int>(c), right = static_cast<int>(end);
        break;
      }
    }
  }
  if (top < 0) return "";
  std::string words;
  for (int r = top + 1; r < 25; ++r) {
    if (s.code(r, left) == 0xC8) break;
    std::string inside = s.text(r, left + 1, right - left - 1);
    const std::size_t a = inside.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    inside = inside.substr(a, inside.find_last_not_of(' ') - a + 1);
    if (!words.empty()) words += ' ';
    words += inside;
  }
  return words;
}

// Every row of the two screens has the same glyphs and attributes.
inline void expect_same_screen(const Screen& a, const Screen& b) {
  ASSERT_EQ(a.cells.size(), b.cells.size());
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(a.text(r), b.text(r)) << "row " << r;
    EXPECT_EQ(a.attrs.at(static_cast<std::size_t>(r)), b.attrs.at(static_cast<std::size_t>(r)))
        << "row " << r;
  }
}

// The font list's first line is the highlighted one (black on grey across the line) and the
// lines under it are not.
inline void expect_first_line_highlighted(const Screen& s) {
  EXPECT_EQ(s.attr(5, 19), 0x70) << s.all();
  EXPECT_EQ(s.attr(5, 60), 0x70);
  for (int r = 6; r <= 18; ++r) EXPECT_EQ(s.attr(r, 19), 0x1F) << r;
}

// The inode of the file at path (0 when there is none): a file replaced gets a new one.
inline ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A test with a folder of its own: runs of the whole program in it with keys, and its files
// read back.
class FolderRun : public ::testing::Test {
 protected:
  RunResult run(const std::string& keys) { return run_app(dir.path(), keys); }
  std::optional<std::string> file(const std::string& name) const {
    return read_file(dir.file(name));
  }
  TempDir dir;
};

}  // namespace kalvoset::testing
