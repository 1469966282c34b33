// The built-in fonts: K_VGAFNT, K_VGACNT, K_VGANAME and the table they come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fontlib_support.h"

namespace kalvoset {
namespace {

using test::compare_font;
using test::font_memory;
using test::pattern_image;
using test::Rig;

// Checks two 8x16 fonts at byte level, then the calls that load and name them, then the program
// that turns font text into a table. The helpers below address the raw table by font number and
// character code, and the table tests compare those bytes with fixed rows, with lists of codes and
// with the text pictures parsed by read_text_font. The K_ tests give each case its own Rig or
// share one where nothing is loaded, and look at result, name, source number, adapter memory and
// recorded BIOS calls together. The generator tests run a separate process in a temporary
// directory.
const std::string kName1 = "Qox Symbol1 (8x16-VGA)  ";
// Both names carry two trailing spaces, because the field is 24 characters wide and the visible
// text has 22. The padding is part of what the library returns, so it must stay in these
// constants.
const std::string kName2 = "Qox Symbol2 (8x16-VGA)  ";

// Font numbers count from 1, so font 2 starts 1 * 4128 bytes into the table. Nothing checks n;
// callers pass only 1 or 2.
const std::uint8_t* entry(int n) {
  return builtin_font_table() + static_cast<std::size_t>(n - 1) * FontLib::kBuiltinEntrySize;
}
// The glyphs follow a 32-byte header: 7 signature bytes, 24 name bytes and a zero. With 16 bytes a
// glyph, code 65 starts at 32 + 65 * 16 = 1072, and code 255 ends exactly at 4128.
const std::uint8_t* glyph(int font, int code) {
  return entry(font) + 32 + code * 16;
}
std::vector<std::uint8_t> glyph_bytes(int font, int code) {
  return std::vector<std::uint8_t>(glyph(font, code), glyph(font, code) + 16);
}
// A glyph as a key of a set. A fixed size, because GCC 12 at -O3 warns falsely
// (-Wstringop-overread) on comparing vectors of bytes in a set.
using GlyphKey = std::array<std::uint8_t, 16>;
GlyphKey glyph_key(int font, int code) {
  GlyphKey key{};
  std::copy(glyph(font, code), glyph(font, code) + 16, key.begin());
  return key;
}
bool blank(int font, int code) {
  for (int r = 0; r < 16; ++r)
    if (glyph(font, code)[r] != 0) return false;
  return true;
}
// Compares one code across the two fonts, all 16 rows; the tests of shared and differing glyphs
// rest on it.
bool same(int code) {
  return std::memcmp(glyph(1, code), glyph(2, code), 16) == 0;
}

// ---------------------------------------------------------------- the table

TEST(BuiltinTable, EntryLayout) {
  ASSERT_EQ(FontLib::kBuiltinEntrySize, 4128u);
  const char* signatures[] = {"VGAINT1", "VGAINT2"};
  const std::string names[] = {kName1, kName2};
  // Reads the raw header first and then asks the library for the same name and glyph pointer, so a
  // header offset that moves on one side only shows up here.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(n)), 7), signatures[n - 1]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(n)) + 7, 24), names[n - 1]);
    EXPECT_EQ(entry(n)[31], 0) << "the name field ends in a zero byte";
    EXPECT_EQ(FontLib::builtin_name(n), names[n - 1]);
    EXPECT_EQ(FontLib::builtin_glyphs(n), entry(n) + 32);
  }
  EXPECT_EQ(entry(2) - entry(1), 4128);
}

// Expected rows of one code in both fonts, top row first, with bit 0x80 as the leftmost pixel.
struct TellingGlyph {
  int code;
  std::array<std::uint8_t, 16> font1, font2;
};

// A few codes are spelled out by hand so that swapped fonts, shifted rows or a wrong code offset
// fail with readable bytes. Codes 65, 48 and 1 differ between the fonts, while 179 and 219 must be
// equal in both.
TEST(BuiltinTable, TellingGlyphs) {
  using R = std::array<std::uint8_t, 16>;
  const R all18{0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
                0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
  R allFF;
  allFF.fill(0xFF);
  const TellingGlyph cases[] = {
      {65,
       {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0},
       {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xFF, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
      {48,
       {0x00, 0x00, 0x3C, 0x66, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x3C, 0, 0, 0, 0},
       {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xDE, 0xF6, 0xC6, 0xC6, 0x7C, 0, 0, 0, 0}},
      {1,
       {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0},
       {0x00, 0x00, 0x3C, 0x42, 0x81, 0xE7, 0xA5, 0x99, 0x81, 0x99, 0x42, 0x3C, 0, 0, 0, 0}},
      {179, all18, all18},
      {219, allFF, allFF},
  };
  for (const TellingGlyph& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(glyph_bytes(1, c.code), std::vector<std::uint8_t>(c.font1.begin(), c.font1.end()));
    EXPECT_EQ(glyph_bytes(2, c.code), std::vector<std::uint8_t>(c.font2.begin(), c.font2.end()));
  }
}

TEST(BuiltinTable, BlankCodesAreBlankAndNoOtherIs) {
  for (int n = 1; n <= 2; ++n) {
    for (int code = 0; code < 256; ++code) {
      // Compared as a boolean for each code, so the test fails both when a blank gets ink and when
      // another glyph has lost its picture.
      const bool should_be_blank = code == 0 || code == 32 || code == 255;
      EXPECT_EQ(blank(n, code), should_be_blank) << "font " << n << " code " << code;
    }
  }
}

TEST(BuiltinTable, Exactly69GlyphsAreShared) {
  // Blanks, shades and single-line drawing, the pictograms, blocks and 242-254.
  std::set<int> expected = {0, 32, 255, 202, 203};
  for (int c = 176; c <= 182; ++c) expected.insert(c);
  for (int c = 191; c <= 199; ++c) expected.insert(c);
  for (int c = 207; c <= 254; ++c) expected.insert(c);
  // Guards the list itself: 5 single codes + 7 (176-182) + 9 (191-199) + 48 (207-254) = 69. A set
  // drops duplicates, so ranges edited to overlap would give a smaller size and stop here.
  ASSERT_EQ(expected.size(), 69u);
  std::set<int> shared;
  for (int c = 0; c < 256; ++c)
    if (same(c)) shared.insert(c);
  // Comparing whole sets catches a glyph that became shared as well as one that stopped being
  // shared.
  EXPECT_EQ(shared, expected);
}

TEST(BuiltinTable, LettersDigitsAndDoubleLinesDiffer) {
  std::vector<int> codes;
  for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
  for (int c = 'a'; c <= 'z'; ++c) codes.push_back(c);
  for (int c = '0'; c <= '9'; ++c) codes.push_back(c);
  // These 13 codes fill the gaps between the shared ranges of the test above, so moving a code
  // from one list to the other means changing both tests.
  for (int c : {183, 184, 185, 186, 187, 188, 189, 190, 200, 201, 204, 205, 206})
    codes.push_back(c);
  for (int c : codes) EXPECT_FALSE(same(c)) << "code " << c;
  // And the single-line drawing characters are shared.
  for (int c : {179, 180, 191, 192, 193, 194, 195, 196, 197, 217, 218}) EXPECT_TRUE(same(c)) << c;
}

TEST(BuiltinTable, PrintableCharactersAreDistinctInEachFont) {
  for (int n = 1; n <= 2; ++n) {
    // A new set for each font, since a glyph may repeat between fonts but not within one. The
    // insert reports false when the same 16 rows are already there. Code 32 is left out because it
    // is blank.
    std::set<GlyphKey> seen;
    for (int c = 33; c <= 126; ++c)
      EXPECT_TRUE(seen.insert(glyph_key(n, c)).second) << "font " << n << " code " << c;
  }
}

// Only font 1 is examined. The codes used here all belong to the shared set checked earlier, so
// the result holds for font 2 as long as that test passes.
TEST(BuiltinTable, PictogramsAreDistinct) {
  std::set<GlyphKey> seen;
  std::vector<int> codes = {181, 182, 198, 199, 202, 203};
  for (int c = 207; c <= 216; ++c) codes.push_back(c);
  for (int c = 224; c <= 241; ++c) codes.push_back(c);
  for (int c : codes) EXPECT_TRUE(seen.insert(glyph_key(1, c)).second) << c;
  // Thin arrows point opposite ways: one is the mirror of the other.
  for (int r = 0; r < 16; ++r) {
    std::uint8_t m = 0;
    // Reverses the bits of a row: bit b moves to 0x80 >> b, so 0x10 (bit 4) becomes 0x08 and 0x81
    // stays 0x81.
    for (int b = 0; b < 8; ++b)
      if (glyph(1, 181)[r] & (1 << b)) m = static_cast<std::uint8_t>(m | (0x80 >> b));
    EXPECT_EQ(glyph(1, 182)[r], m) << "row " << r;
  }
}

TEST(BuiltinTable, TwoCellPictogramsJoinAcrossTheirHalves) {
  // The frame's top edge runs from the left half's last column into the right half's first.
  for (int left : {198, 202, 207, 209, 211, 213, 215}) {
    SCOPED_TRACE(left);
    // One row is enough: ink in bit 0x01 of the left glyph and in bit 0x80 of the right one, at
    // the same height, touches when the cells stand side by side.
    bool joined = false;
    for (int r = 0; r < 16; ++r)
      joined = joined || ((glyph(1, left)[r] & 0x01) && (glyph(1, left + 1)[r] & 0x80));
    EXPECT_TRUE(joined);
    EXPECT_NE(glyph_bytes(1, left), glyph_bytes(1, left + 1));
  }
}

// Reads a glyph picture file the way a person reads it: "code N" then 16 rows.
struct TextFont {
  std::string signature, name;
  std::vector<std::uint8_t> glyphs = std::vector<std::uint8_t>(4096, 0);
  int pictures = 0;
};

// A second, independent reader of the font text, so the table is not judged by the generator that
// reads the same format. It is lenient: a pixel other than '#' counts as blank, and lines it does
// not know are passed over. A file that cannot be opened yields no lines, which leaves pictures at
// 0 and fails the caller's count.
TextFont read_text_font(const std::string& path) {
  TextFont f;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // A search with rfind at position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind("signature ", 0) == 0) f.signature = line.substr(10);
    if (line.rfind("name ", 0) == 0) f.name = line.substr(5);
    if (line.rfind("code ", 0) != 0) continue;
    // The conversion stops at the first character that is not a digit, so "code 65 ; A" still
    // gives 65.
    const int code = std::atoi(line.c_str() + 5);
    // The rows are consumed here, so the outer loop sees the next header line and never a pixel
    // row. Column b sets 0x80 >> b: "#......#" becomes 0x80 | 0x01 = 0x81.
    for (int r = 0; r < 16 && std::getline(in, line); ++r) {
      int byte = 0;
      for (int b = 0; b < 8 && b < static_cast<int>(line.size()); ++b)
        if (line[static_cast<std::size_t>(b)] == '#') byte |= 0x80 >> b;
      f.glyphs[static_cast<std::size_t>(code * 16 + r)] = static_cast<std::uint8_t>(byte);
    }
    ++f.pictures;
  }
  return f;
}

TEST(BuiltinTable, TableIsTheTextPictures) {
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const TextFont f = read_text_font(std::string(KALVOSET_SOURCE_DIR) + "/fontlib/builtin/font" +
                                      std::to_string(n) + ".txt");
    // Counts the pictures read, not the distinct codes; a code given twice in place of another is
    // left to the byte comparison below.
    EXPECT_EQ(f.pictures, 256);
    EXPECT_EQ(f.signature, "VGAINT" + std::to_string(n));
    // The text file holds the name without its padding, so the two spaces are added before
    // comparing.
    EXPECT_EQ(f.name + "  ", n == 1 ? kName1 : kName2);
    EXPECT_EQ(std::memcmp(f.glyphs.data(), FontLib::builtin_glyphs(n), 4096), 0);
  }
}

// ---------------------------------------------------------------- K_VGAFNT

struct VgaFontCase {
  const char* label;
  Args args;
  int font;  // 0: wrong argument
};

// GoogleTest finds this by argument-dependent lookup and prints the label on failure instead of
// the raw bytes of the case. It has to stay in the namespace of the type.
void PrintTo(const VgaFontCase& c, std::ostream* os) {
  *os << c.label;
}

class VgaFont : public ::testing::TestWithParam<VgaFontCase> {};

TEST_P(VgaFont, LoadsTheBuiltinFontOfTheNumber) {
  const VgaFontCase& p = GetParam();
  for (AdapterKind kind : {AdapterKind::Vga, AdapterKind::EgaOnly}) {
    Rig rig(kind);
    // Gives the library a state that no built-in font could produce, so a rejected call can be
    // shown to keep name, source and font memory. Source 0 is what a font loaded from a string
    // leaves behind.
    ASSERT_EQ(rig.lib.K_FNTSTR({pattern_image(4096), "BEFORE"}), Value(0));
    const auto memory = font_memory(rig.adapter);
    // Drops the call recorded by the load above; otherwise neither the empty list nor the count of
    // one below would hold.
    rig.bios.calls.clear();

    const Value result = rig.lib.K_VGAFNT(p.args);
    // A wrong argument must return 1 before anything is sent: no BIOS call, and the earlier font
    // still in place.
    if (p.font == 0) {
      EXPECT_EQ(result, Value(1));
      EXPECT_EQ(rig.lib.K_FNTNAME(), Value("BEFORE"));
      EXPECT_EQ(rig.lib.K_FNTSRC(), Value(0));
      EXPECT_EQ(font_memory(rig.adapter), memory);
      EXPECT_TRUE(rig.bios.calls.empty());
      continue;
    }
    EXPECT_EQ(result, Value(0));
    EXPECT_EQ(rig.lib.K_FNTSRC(), Value(p.font));
    EXPECT_EQ(rig.lib.K_FNTNAME(), Value(p.font == 1 ? kName1 : kName2));
    // 16 rows, also into a 14-row EGA text mode.
    EXPECT_EQ(compare_font(rig.adapter, FontLib::builtin_glyphs(p.font), 16), "");
    ASSERT_EQ(rig.bios.calls.size(), 1u);
    // AX 0x1100 is the video BIOS request to load a user font: BH holds the bytes per character,
    // BL the block, CX the number of characters and DX the first code. Here that is all 256 glyphs
    // of 16 rows into block 0.
    EXPECT_EQ(rig.bios.calls[0].regs.ax, 0x1100);
    EXPECT_EQ(rig.bios.calls[0].regs.bh(), 16);
    EXPECT_EQ(rig.bios.calls[0].regs.bl(), 0);
    EXPECT_EQ(rig.bios.calls[0].regs.cx, 256);
    EXPECT_EQ(rig.bios.calls[0].regs.dx, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgaFont,
    ::testing::Values(VgaFontCase{"One", {1}, 1}, VgaFontCase{"Two", {2}, 2},
                      VgaFontCase{"TwoPointNine", {2.9}, 2}, VgaFontCase{"OnePointFive", {1.5}, 1},
                      VgaFontCase{"Three", {3}, 0}, VgaFontCase{"Zero", {0}, 0},
                      VgaFontCase{"MinusOne", {-1}, 0}, VgaFontCase{"PointFive", {0.5}, 0},
                      VgaFontCase{"MinusPointFive", {-0.5}, 0},
                      VgaFontCase{"ThreePointOne", {3.1}, 0}, VgaFontCase{"Text", {"1"}, 0},
                      VgaFontCase{"Logical", {true}, 0}, VgaFontCase{"None", {}, 0},
                      VgaFontCase{"Missing", {Value()}, 0}, VgaFontCase{"TwoArguments", {1, 1}, 0},
                      VgaFontCase{"NaN", {std::nan("")}, 0}, VgaFontCase{"Huge", {1e300}, 0},
                      VgaFontCase{"Infinity", {std::numeric_limits<double>::infinity()}, 0}),
    [](const auto& tp) { return std::string(tp.param.label); });

TEST(VgaFontNoAdapter, StateChangesEvenWhenNoAdapterTakesTheFont) {
  // The adapter is not asked what it is: the load goes out, and the state follows.
  Rig rig(AdapterKind::None);
  EXPECT_EQ(rig.lib.K_VGAFNT({1}), Value(0));
  EXPECT_EQ(rig.lib.K_FNTSRC(), Value(1));
  // A generation of 0 shows that no font reached the adapter although the call reported success.
  EXPECT_EQ(rig.adapter.font_generation(), 0u);
}

// ---------------------------------------------------------------- K_VGACNT, K_VGANAME

TEST(VgaCount, IsTwoWhateverTheArguments) {
  Rig rig;
  EXPECT_EQ(rig.lib.K_VGACNT(), Value(2));
  EXPECT_EQ(rig.lib.K_VGACNT({5, "x"}), Value(2));
}

TEST(VgaName, NameOfAValidNumberElseTheEmptyText) {
  struct Case {
    Args args;
    std::string name;
  };
  const Case cases[] = {{{1}, kName1},   {{2}, kName2}, {{2.9}, kName2}, {{3}, ""},
                        {{0}, ""},       {{-1}, ""},    {{"2"}, ""},     {{}, ""},
                        {{Value()}, ""}, {{1, 2}, ""}};
  // One Rig serves all the cases, because asking for a name must not change anything; the checks
  // after the loop depend on that.
  Rig rig;
  for (const Case& c : cases) {
    const Value got = rig.lib.K_VGANAME(c.args);
    ASSERT_TRUE(got.is_text());
    EXPECT_EQ(got.text(), c.name);
  }
  // After valid and invalid requests alike, the library still reports its initial name and source
  // -1, and no BIOS call was made.
  EXPECT_EQ(rig.lib.K_FNTNAME(), Value("Default ROM font"));
  EXPECT_EQ(rig.lib.K_FNTSRC(), Value(-1));
  EXPECT_TRUE(rig.bios.calls.empty());
  EXPECT_EQ(rig.lib.K_VGANAME({2}).text().size(), 24u);
}

// ---------------------------------------------------------------- the generator

class FontGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, which keeps the tests of this fixture out of each
    // other's directory.
    dir_ =
        std::filesystem::temp_directory_path() /
        ("kalvoset-fontgen-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A valid font text: every code blank except code 65, with one modification applied.
  static std::string font_text(const std::string& name = "Test Font") {
    std::ostringstream s;
    s << "; test\nsignature TESTSIG\nname " << name << "\n";
    for (int c = 0; c < 256; ++c) {
      s << "code " << c << (c == 65 ? " ; A" : "") << "\n";
      // Only row 3 of code 65 has ink, and it encodes to 0x81, a value that the blank rows cannot
      // supply.
      for (int r = 0; r < 16; ++r) s << (c == 65 && r == 3 ? "#......#" : "........") << "\n";
    }
    return s.str();
  }

  // Returns the raw status of std::system, which is 0 when the generator succeeds, so callers
  // compare it only with 0. Error text is discarded because most runs are meant to fail.
  int run(const std::string& text) {
    const auto in = dir_ / "font.txt";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the generator starts.
    std::ofstream(in) << text;
    const std::string cmd = std::string(KALVOSET_BINARY_DIR) + "/fontlib/kalvoset_fontgen '" +
                            (dir_ / "out.cpp").string() + "' '" + in.string() + "' 2>/dev/null";
    return std::system(cmd.c_str());
  }

  std::string output() const {
    std::ifstream in(dir_ / "out.cpp");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
};

TEST_F(FontGenerator, WritesTheEntryBytes) {
  ASSERT_EQ(run(font_text()), 0);
  const std::string out = output();
  // "TESTSIG" then "Test Font" padded to 24 and a zero byte.
  EXPECT_NE(out.find("0x54, 0x45, 0x53, 0x54, 0x53, 0x49, 0x47, 0x54, 0x65, 0x73, 0x74"),
            std::string::npos);
  // "Test Font" has 9 characters, so 15 spaces fill the field to 24; this matches the last three
  // and the closing zero.
  EXPECT_NE(out.find("0x20, 0x20, 0x20, 0x00,"), std::string::npos);
  EXPECT_NE(out.find("0x81"), std::string::npos) << "the one inked row of code 65";
  EXPECT_NE(out.find("builtin_font_table()"), std::string::npos);
}

TEST_F(FontGenerator, RejectsFaultyPictures) {
  std::string text = font_text();
  struct Case {
    const char* label;
    std::string text;
  };
  // Edits a fresh copy of the valid text at the first match, so changes do not pile up from case
  // to case. The check on the position catches a pattern that font_text no longer produces.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  // The long name is 25 characters, one more than the field holds. The cut removes 27 characters,
  // three rows of 8 pixels and a newline, which leaves code 255 with 13 rows.
  const Case cases[] = {
      {"missing code", replace("code 200\n", "code 65\n")},
      {"short row", replace("#......#", "#.....#")},
      {"bad pixel", replace("#......#", "#..x...#")},
      {"code out of range", replace("code 200\n", "code 256\n")},
      {"name too long", font_text(std::string(25, 'n'))},
      {"picture cut short", text.substr(0, text.size() - 9 * 3)},
      {"unknown line", replace("; test\n", "hello\n")},
  };
  for (const Case& c : cases) EXPECT_NE(run(c.text), 0) << c.label;
}

}  // namespace
}  // namespace kalvoset
