// The video BIOS services of the emulated adapter, as the font library relies on them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {
namespace {

// Drives an emulated adapter through int10 with filled register blocks and checks what comes back
// in the registers and what font memory then holds. The font tests that load take a snapshot of
// block 0, make one call, take a second snapshot and compare the two byte by byte, so rows that
// must survive are checked as strictly as rows that must change. The parameterised suites carry
// the expected answer next to the adapter kind, which lets one body cover carried out and refused
// requests. The last test leaves the BIOS aside and calls the text cell and cursor methods
// directly.
constexpr int kSlotRows = Adapter::kSlotRows;

// The result becomes part of generated test names, where GoogleTest accepts only letters, digits
// and underscores, so a new kind needs a name of that form. The "?" after the switch would not be
// accepted.
std::string kind_name(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::Vga:
      return "Vga";
    case AdapterKind::EgaOnly:
      return "EgaOnly";
    case AdapterKind::None:
      return "None";
  }
  return "?";
}

// All 32 rows of every slot of block 0.
std::vector<std::uint8_t> font_memory(const Adapter& a) {
  std::vector<std::uint8_t> out;
  for (int code = 0; code < Adapter::kSlots; ++code) {
    // Slots are appended in code order, kSlotRows bytes each, which is the layout slot_byte
    // indexes. The bytes are copied, so a snapshot stays as it was when the adapter loads another
    // font.
    out.insert(out.end(), a.glyph(code), a.glyph(code) + kSlotRows);
  }
  return out;
}

// Code 65, row 3 is byte 65 * 32 + 3 = 2083. Nothing checks the range: code and row must lie
// inside the snapshot.
std::uint8_t slot_byte(const std::vector<std::uint8_t>& mem, int code, int row) {
  return mem[static_cast<std::size_t>(code) * kSlotRows + static_cast<std::size_t>(row)];
}

// A font image whose every byte tells its code and row apart from the ROM fonts.
std::vector<std::uint8_t> pattern_font(int height, std::uint8_t salt) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(256 * height));
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < height; ++row) {
      // Code 1, row 2, salt 0x33 gives 7 + 62 + 51 = 120 = 0x78, and 0x78 ^ 0x5A = 0x22. Larger
      // sums wrap modulo 256. As 7 is odd, the 256 codes differ from one another in any given row,
      // and two different salts never give the same byte for the same code and row.
      img[static_cast<std::size_t>(code * height + row)] =
          static_cast<std::uint8_t>((code * 7 + row * 31 + salt) ^ 0x5A);
    }
  }
  return img;
}

// The data must hold count * height bytes, glyph after glyph without gaps, and the first glyph
// goes to the slot of code first. The height has to fit in BH: 16 becomes BX = 0x1000.
void load_user_font(Adapter& a, const std::uint8_t* data, int height, int count = 256,
                    int first = 0) {
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = static_cast<std::uint16_t>(height << 8);  // BH = height, BL = block 0
  r.cx = static_cast<std::uint16_t>(count);
  r.dx = static_cast<std::uint16_t>(first);
  r.es_bp = data;
  a.int10(r);
}

// Fills all 32 rows of every slot with a known pattern through the BIOS itself (where
// there is one); returns what font memory then holds.
std::vector<std::uint8_t> fill_font_memory(Adapter& a) {
  // At the full slot height no row keeps its earlier content, so a later load of fewer rows shows
  // exactly where it stopped.
  const auto img = pattern_font(kSlotRows, 0x33);
  load_user_font(a, img.data(), kSlotRows);
  // Read back rather than returning img, because without an adapter the load does nothing and
  // memory still holds what it held before.
  return font_memory(a);
}

// --- read display combination, EGA information --------------------------------------

struct QueryCase {
  AdapterKind kind;
  bool answers_vga;
  bool answers_ega;
};

class AdapterQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(AdapterQueries, DisplayCombinationAnswersOnlyOnVga) {
  Adapter a(GetParam().kind);
  BiosRegs r;
  // AH = 1Ah, AL = 00h. A BIOS that has the service reports it by returning 1Ah in AL, so a caller
  // needs no other sign of success.
  r.ax = 0x1A00;
  a.int10(r);
  if (GetParam().answers_vga) {
    EXPECT_EQ(r.al(), 0x1A);
  } else {
    EXPECT_NE(r.al(), 0x1A);
    EXPECT_EQ(r.ax, 0x1A00) << "a missing service leaves the registers alone";
  }
}

TEST_P(AdapterQueries, EgaInformationChangesBlOnEgaClassAdapters) {
  Adapter a(GetParam().kind);
  BiosRegs r;
  r.ax = 0x1200;
  // BL = 10h selects the information call and is also the marker: a BIOS that answers overwrites
  // BL, so finding 10h there afterwards means nobody answered.
  r.bx = 0x0010;
  a.int10(r);
  if (GetParam().answers_ega) {
    EXPECT_NE(r.bl(), 0x10);
  } else {
    EXPECT_EQ(r.bl(), 0x10);
  }
}

// EgaOnly is the row that needs both queries: it fails the first and answers the second, while Vga
// answers both and None neither.
INSTANTIATE_TEST_SUITE_P(Kinds, AdapterQueries,
                         ::testing::Values(QueryCase{AdapterKind::Vga, true, true},
                                           QueryCase{AdapterKind::EgaOnly, false, true},
                                           QueryCase{AdapterKind::None, false, false}),
                         [](const auto& tp) { return kind_name(tp.param.kind); });

// --- load ROM fonts ---------------------------------------------------------------

struct RomLoadCase {
  AdapterKind kind;
  std::uint16_t ax;
  int height;  // rows the ROM table has
  bool loads;  // whether the adapter carries out the request
};

class RomFontLoad : public ::testing::TestWithParam<RomLoadCase> {};

TEST_P(RomFontLoad, PutsTheRomTableIntoBlockZero) {
  const RomLoadCase& c = GetParam();
  Adapter a(c.kind);
  const int cell_height = a.cell_height();
  const auto before = fill_font_memory(a);  // 32 rows per slot
  // Read after the fill, which is itself a font load and may raise the count. Read earlier, it
  // would make a refused request look like a load.
  const std::uint64_t gen = a.font_generation();

  BiosRegs r;
  r.ax = c.ax;
  r.bx = 0x0000;
  a.int10(r);

  const auto mem = font_memory(a);
  // The table is looked up by height alone, so the refused cases get one too and can show that
  // none of it was copied.
  const std::uint8_t* rom = Adapter::rom_font(c.height);
  ASSERT_NE(rom, nullptr);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < kSlotRows; ++row) {
      const std::uint8_t old = slot_byte(before, code, row);
      // For a carried out 14-row load, code 65 row 13 must be rom[65 * 14 + 13], byte 923, while
      // row 14 must still be the fill pattern. For a refused load every row must be the pattern.
      const std::uint8_t want =
          c.loads && row < c.height ? rom[static_cast<std::size_t>(code * c.height + row)] : old;
      ASSERT_EQ(slot_byte(mem, code, row), want) << "code " << code << " row " << row;
    }
  }
  // Compared as two truth values, so the count must rise for a load and must not rise for a
  // refusal.
  EXPECT_EQ(a.font_generation() > gen, c.loads);
  EXPECT_EQ(a.cell_height(), cell_height) << "loading a font keeps the text mode";
}

INSTANTIATE_TEST_SUITE_P(Services, RomFontLoad,
                         ::testing::Values(RomLoadCase{AdapterKind::Vga, 0x1101, 14, true},
                                           RomLoadCase{AdapterKind::Vga, 0x1104, 16, true},
                                           RomLoadCase{AdapterKind::EgaOnly, 0x1101, 14, true},
                                           // An EGA has no 8x16 ROM font.
                                           RomLoadCase{AdapterKind::EgaOnly, 0x1104, 16, false},
                                           RomLoadCase{AdapterKind::None, 0x1101, 14, false},
                                           RomLoadCase{AdapterKind::None, 0x1104, 16, false}),
                         [](const auto& tp) {
                           return kind_name(tp.param.kind) + "_8x" +
                                  std::to_string(tp.param.height);
                         });

// The parameterised tests run under the suite name Services/RomFontLoad, so these plain tests can
// share the name without mixing two fixture classes in one suite.
TEST(RomFontLoad, OtherBlocksDoNotTouchBlockZero) {
  Adapter a(AdapterKind::Vga);
  const auto before = font_memory(a);
  BiosRegs r;
  r.ax = 0x1104;
  r.bx = 0x0001;  // block 1
  a.int10(r);
  EXPECT_EQ(font_memory(a), before);
}

TEST(RomFontLoad, PowerOnFontIsTheRomFontOfTheCellHeight) {
  for (AdapterKind kind : {AdapterKind::Vga, AdapterKind::EgaOnly}) {
    Adapter a(kind);
    const int h = a.cell_height();
    // With 25 text rows these heights make the 400 lines of a VGA text screen and the 350 lines of
    // an EGA one.
    EXPECT_EQ(h, kind == AdapterKind::Vga ? 16 : 14);
    const std::uint8_t* rom = Adapter::rom_font(h);
    for (int code = 0; code < 256; ++code) {
      for (int row = 0; row < h; ++row) {
        ASSERT_EQ(a.glyph(code)[row], rom[code * h + row]) << kind_name(kind) << " " << code;
      }
    }
  }
}

// --- load user font ---------------------------------------------------------------

struct UserFontCase {
  AdapterKind kind;
  int height;
};

class UserFontLoad : public ::testing::TestWithParam<UserFontCase> {};

TEST_P(UserFontLoad, StoresHeightRowsPerSlotAndKeepsTheRest) {
  const UserFontCase& c = GetParam();
  Adapter a(c.kind);
  const int cell_height = a.cell_height();
  const auto before = fill_font_memory(a);
  // The salt differs from the one in fill_font_memory, so at each code and row the new byte
  // differs from the old one and a skipped row cannot pass as loaded.
  const auto img = pattern_font(c.height, 0x91);

  load_user_font(a, img.data(), c.height);

  const auto mem = font_memory(a);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < kSlotRows; ++row) {
      const std::uint8_t want = row < c.height
                                    ? img[static_cast<std::size_t>(code * c.height + row)]
                                    : slot_byte(before, code, row);
      ASSERT_EQ(slot_byte(mem, code, row), want) << "code " << code << " row " << row;
    }
  }
  // Sending 16-row glyphs to the EGA must leave its cells 14 rows high: the extra rows are stored,
  // but the mode does not follow the font.
  EXPECT_EQ(a.cell_height(), cell_height);
}

INSTANTIATE_TEST_SUITE_P(Heights, UserFontLoad,
                         ::testing::Values(UserFontCase{AdapterKind::Vga, 16},
                                           UserFontCase{AdapterKind::Vga, 14},
                                           UserFontCase{AdapterKind::Vga, 8},
                                           UserFontCase{AdapterKind::EgaOnly, 14},
                                           // VGA glyphs sent to an EGA text mode.
                                           UserFontCase{AdapterKind::EgaOnly, 16}),
                         [](const auto& tp) {
                           return kind_name(tp.param.kind) + "_" + std::to_string(tp.param.height);
                         });

TEST(UserFontLoad, CountAndFirstCodeSelectTheSlots) {
  Adapter a(AdapterKind::Vga);
  const auto before = font_memory(a);
  const std::array<std::uint8_t, 32> two = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81,
                                            0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                            0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F};
  load_user_font(a, two.data(), 16, 2, 65);
  const auto mem = font_memory(a);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < kSlotRows; ++row) {
      std::uint8_t want = slot_byte(before, code, row);
      // The data starts at the first selected code, not at code 0: code 66, row 0 is two[16],
      // which is 0x11.
      if ((code == 65 || code == 66) && row < 16)
        want = two[static_cast<std::size_t>((code - 65) * 16 + row)];
      ASSERT_EQ(slot_byte(mem, code, row), want) << "code " << code << " row " << row;
    }
  }
}

TEST(UserFontLoad, RaisesTheFontGeneration) {
  Adapter a(AdapterKind::Vga);
  const auto img = pattern_font(16, 1);
  const std::uint64_t gen = a.font_generation();
  load_user_font(a, img.data(), 16);
  EXPECT_GT(a.font_generation(), gen);
}

TEST(UserFontLoad, NoAdapterNoLoad) {
  Adapter a(AdapterKind::None);
  const auto before = font_memory(a);
  const auto img = pattern_font(16, 2);
  load_user_font(a, img.data(), 16);
  EXPECT_EQ(font_memory(a), before);
}

// --- get font information ---------------------------------------------------------

struct FontInfoCase {
  AdapterKind kind;
  int bh;
  int rom_height;  // 0: no table
};

class FontInformation : public ::testing::TestWithParam<FontInfoCase> {};

TEST_P(FontInformation, PointsEsBpAtTheRomTable) {
  const FontInfoCase& c = GetParam();
  Adapter a(c.kind);
  // An address that is neither null nor a ROM table, so an untouched pointer can be told from one
  // that was set to null.
  static const std::uint8_t sentinel = 0;
  BiosRegs r;
  r.ax = 0x1130;
  r.bx = static_cast<std::uint16_t>(c.bh << 8);
  r.es_bp = &sentinel;
  a.int10(r);
  // Tested before the height, because the None case also has rom_height 0 and would otherwise be
  // expected to return null.
  if (c.kind == AdapterKind::None) {
    EXPECT_EQ(r.es_bp, &sentinel) << "no BIOS service, no change";
  } else if (c.rom_height == 0) {
    EXPECT_EQ(r.es_bp, nullptr);
  } else {
    EXPECT_EQ(r.es_bp, Adapter::rom_font(c.rom_height));
  }
}

// The EGA case with BH = 6 expects the 16-row table although the same adapter refuses to load that
// font: asking where a table is and loading it are separate answers.
INSTANTIATE_TEST_SUITE_P(
    Tables, FontInformation,
    ::testing::Values(FontInfoCase{AdapterKind::Vga, 2, 14}, FontInfoCase{AdapterKind::Vga, 6, 16},
                      FontInfoCase{AdapterKind::EgaOnly, 2, 14},
                      FontInfoCase{AdapterKind::EgaOnly, 6, 16},
                      FontInfoCase{AdapterKind::Vga, 3, 0}, FontInfoCase{AdapterKind::None, 6, 0}),
    [](const auto& tp) { return kind_name(tp.param.kind) + "_bh" + std::to_string(tp.param.bh); });

// --- text memory and cursor -------------------------------------------------------

TEST(TextMemory, ChangesRaiseTheTextGenerationAndOutsideIsIgnored) {
  Adapter a;
  std::uint64_t gen = a.text_generation();
  // The last cell of the 25 by 80 screen, so an upper limit that is one too small would drop this
  // write.
  a.set_cell(24, 79, Cell{65, 0x1F});
  EXPECT_EQ(a.cell(24, 79), (Cell{65, 0x1F}));
  EXPECT_GT(a.text_generation(), gen);

  gen = a.text_generation();
  a.set_cell(25, 0, Cell{66, 0x1F});
  a.set_cell(0, -1, Cell{66, 0x1F});
  EXPECT_EQ(a.text_generation(), gen);
  EXPECT_EQ(a.cell(25, 0), Cell{});

  a.set_cursor_shape(3);
  EXPECT_EQ(a.cursor_shape(), 3);
  EXPECT_GT(a.text_generation(), gen) << "front-ends redraw when the cursor shape changes";
  gen = a.text_generation();
  // A cursor position outside the screen is pulled to the nearest edge, here 30 to 24 and 100 to
  // 79, unlike a cell write outside, which is dropped.
  a.set_cursor_pos(30, 100);
  EXPECT_EQ(a.cursor_row(), 24);
  EXPECT_EQ(a.cursor_col(), 79);
  EXPECT_GT(a.text_generation(), gen);
}

}  // namespace
}  // namespace kalvoset
