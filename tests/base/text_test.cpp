// The text helpers of fields, lists and message boxes.
#include "kalvoset/base/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace kalvoset {
namespace {

TEST(Text, TrimRightDropsOnlyTrailingBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"   ", ""}, {"FONT.F16   ", "FONT.F16"}, {"  A B  ", "  A B"},
      {"tab\t", "tab\t"}, {"x", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_right(in), out) << '"' << in << '"';
}

TEST(Text, PadRightGivesExactlyTheWidth) {
  EXPECT_EQ(pad_right("AB", 5), "AB   ");
  EXPECT_EQ(pad_right("ABCDEF", 4), "ABCD");
  EXPECT_EQ(pad_right("", 3), "   ");
  EXPECT_EQ(pad_right("ABC", 3), "ABC");
  EXPECT_EQ(pad_right("ABC", 0), "");
}

TEST(Text, RightAlignedAsPrintfWritesIt) {
  const std::pair<long long, const char*> three[] = {{0, "  0"},   {7, "  7"},     {42, " 42"},
                                                     {255, "255"}, {1000, "1000"}, {-5, " -5"}};
  for (const auto& [n, text] : three) {
    EXPECT_EQ(right_aligned(n, 3), text) << n;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%3lld", n);
    EXPECT_EQ(right_aligned(n, 3), expected) << n;
  }
  EXPECT_EQ(right_aligned(5, 0), "5");
}

// Every line of a folded text fits the width.
void expect_lines_fit(const std::string& folded, std::size_t width) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t semi = folded.find(';', from);
    EXPECT_LE((semi == std::string::npos ? folded.size() : semi) - from, width) << folded;
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
}

TEST(Text, FoldForBoxBreaksAtBlanksAndLongPathsAfterASlash) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* folded;
  };
  const Case cases[] = {
      {"short", 76, "short"},
      {"a;b", 76, "a;b"},
      {"one two three", 7, "one two;three"},
      {"abcdefghij kl", 4, "abcd;efgh;ij;kl"},
      {"a  b", 10, "a b"},
      // A path goes on where the line is, broken after a "/" that leaves the line at least
      // half full ...
      {"/home/user/fonts/x", 12, "/home/user/;fonts/x"},
      {"see /home/user/fonts/x", 12, "see /home/;user/fonts/x"},
      {"the file abcdefghijklmnopqrstuvwxyz", 12, "the file;abcdefghijkl;mnopqrstuvwx;yz"},
      // ... else, like any word longer than a line, cut at the width.
      {"/a/bcdefghijklmnop", 8, "/a/bcdef;ghijklmn;op"},
      // A short word keeps its "/" and goes to the next line whole.
      {"cannot be written: Input/output error", 30, "cannot be written:;Input/output error"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fold_for_box(c.text, c.width), c.folded) << c.text << " / " << c.width;
    expect_lines_fit(fold_for_box(c.text, c.width), c.width);
  }
  const std::string path = "/srv/" + std::string(40, 'd') + "/" + std::string(50, 'e') + "/F.F16";
  const std::string folded = fold_for_box("Cannot write " + path + ": No space left on device");
  expect_lines_fit(folded, kMessageWidth);
  EXPECT_NE(folded.find(std::string(40, 'd') + "/;"), std::string::npos) << folded;
}

}  // namespace
}  // namespace kalvoset
