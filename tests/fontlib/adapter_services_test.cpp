// The adapter font services: default font, loading a font image, ROM fonts, the
// adapter tests and the library state they leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../shared/source_files.h"
#include "fontlib_support.h"

namespace kalvoset {
namespace {

using test::compare_font;
using test::font_memory;
using test::pattern_image;
using test::Rig;

// These names also become test name suffixes, where GoogleTest accepts only letters, digits and
// underscores. The switch has no default, which lets a compiler warn when a new kind is not
// handled.
const char* kind_name(AdapterKind k) {
  switch (k) {
    case AdapterKind::Vga:
      return "Vga";
    case AdapterKind::EgaOnly:
      return "EgaOnly";
    case AdapterKind::None:
      return "None";
  }
  return "?";
}

TEST(FontLibState, StartsWithTheDefaultRomFont) {
  Rig rig;
  // The name and the source -1 together mark the ROM font; the failing and resetting calls below
  // are checked against this pair.
  EXPECT_EQ(rig.lib.K_FNTNAME(), Value("Default ROM font"));
  EXPECT_EQ(rig.lib.K_FNTSRC(), Value(-1));
  EXPECT_EQ(rig.lib.K_VGACNT(), Value(2));
  EXPECT_TRUE(rig.bios.calls.empty()) << "constructing the library must not touch the adapter";
}

TEST(FontLibState, TwoLibrariesKeepSeparateState) {
  Rig a, b;
  // Only library a loads, so any state shared between objects would show in b's name or source.
  ASSERT_EQ(a.lib.K_FNTSTR({pattern_image(4096), "ONE"}), Value(0));
  EXPECT_EQ(a.lib.font_name(), "ONE");
  EXPECT_EQ(b.lib.font_name(), "Default ROM font");
  EXPECT_EQ(b.lib.font_source(), -1);
}

// ---------------------------------------------------------------- K_DEFFNT

struct DefaultFontCase {
  AdapterKind kind;
  int loaded_height;                    // 0: nothing is loaded
  std::vector<std::uint16_t> services;  // AX of every BIOS call, in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type.
void PrintTo(const DefaultFontCase& c, std::ostream* os) {
  *os << kind_name(c.kind);
}

class DefaultFont : public ::testing::TestWithParam<DefaultFontCase> {};

TEST_P(DefaultFont, LoadsTheRomFontTheAdapterAnswersFor) {
  const DefaultFontCase& p = GetParam();
  Rig rig(p.kind);
  // Something else in the adapter and in the state first.
  rig.lib.K_FNTSTR({pattern_image(4096), "SOMETHING"});
  // This holds for AdapterKind::None too: a string load is recorded as source 0 whether or not an
  // adapter answers.
  ASSERT_EQ(rig.lib.font_source(), 0);
  const auto before = font_memory(rig.adapter);
  // The generation tells whether a font was loaded at all, which a comparison of glyph bytes alone
  // would miss if the same font were loaded again.
  const auto generation = rig.adapter.font_generation();
  // Drops the calls of the preparing load, so that the list compared below holds only those made
  // by K_DEFFNT.
  rig.bios.calls.clear();

  EXPECT_EQ(rig.lib.K_DEFFNT({"ignored", 5}), Value());

  // The state goes back to the ROM font even when no adapter answered and the glyph memory was
  // left as it was.
  EXPECT_EQ(rig.lib.K_FNTNAME(), Value("Default ROM font"));
  EXPECT_EQ(rig.lib.K_FNTSRC(), Value(-1));
  if (p.loaded_height == 0) {
    EXPECT_EQ(rig.adapter.font_generation(), generation);
    EXPECT_EQ(font_memory(rig.adapter), before);
  } else {
    // compare_font() answers with an empty text when the glyphs match, so a failure prints what it
    // returned.
    EXPECT_EQ(compare_font(rig.adapter, Adapter::rom_font(p.loaded_height), p.loaded_height), "");
  }
  std::vector<std::uint16_t> services;
  for (const auto& call : rig.bios.calls) services.push_back(call.regs.ax);
  // The order matters as well as the set: the VGA query 0x1A00 comes first, and the EGA query
  // 0x1200 follows only if that is not answered. A VGA then loads 16 rows with 0x1104, an EGA 14
  // rows with 0x1101, and with no adapter the two queries are all.
  EXPECT_EQ(services, p.services);
  for (const auto& call : rig.bios.calls) {
    if (call.regs.ax == 0x1104 || call.regs.ax == 0x1101) {
      EXPECT_EQ(call.regs.bl(), 0) << "block 0";
    }
    // Function 0x12 is a group of services chosen by BL; 0x10 picks the one that returns EGA
    // information.
    if (call.regs.ah() == 0x12) {
      EXPECT_EQ(call.regs.bl(), 0x10);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, DefaultFont,
                         ::testing::Values(DefaultFontCase{AdapterKind::Vga, 16, {0x1A00, 0x1104}},
                                           DefaultFontCase{
                                               AdapterKind::EgaOnly, 14, {0x1A00, 0x1200, 0x1101}},
                                           DefaultFontCase{AdapterKind::None, 0, {0x1A00, 0x1200}}),
                         [](const auto& tp) { return kind_name(tp.param.kind); });

// ---------------------------------------------------------------- K_ISEGA, K_ISVGA

TEST(AdapterTests, AnswerWhatTheAdapterIs) {
  struct Case {
    AdapterKind kind;
    bool ega, vga;
  };
  // A VGA answers yes to both questions, so K_ISEGA means "EGA or better" and cannot be used alone
  // to tell an EGA from a VGA.
  for (const Case& c : {Case{AdapterKind::Vga, true, true}, Case{AdapterKind::EgaOnly, true, false},
                        Case{AdapterKind::None, false, false}}) {
    SCOPED_TRACE(kind_name(c.kind));
    Rig rig(c.kind);
    EXPECT_EQ(rig.lib.K_ISEGA(), Value(c.ega));
    EXPECT_EQ(rig.lib.K_ISVGA(), Value(c.vga));
    EXPECT_EQ(rig.adapter.font_generation(), 0u) << "the tests load nothing";
    EXPECT_EQ(rig.lib.font_name(), "Default ROM font");
  }
}

// ---------------------------------------------------------------- K_FNTSTR

struct FontStringCase {
  // The label becomes the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  Args args;
  int result;
  // The name expected after the call, also when it fails: some wrong calls still change the name.
  std::string name;
  int height;                   // 0: nothing loaded
  std::size_t image_bytes = 0;  // how many bytes of the first argument the glyphs come from
};

// The lengths lie on and around the rule for the height. Exactly 4096 bytes (256 glyphs of 16
// rows) load as 16 rows; each other length here, even 4095 or 5000, loads as 14 rows, of which
// 3584 bytes (256 * 14) are used at most.
const std::string kImage4096 = pattern_image(4096, 1);
const std::string kImage3584 = pattern_image(3584, 2);
const std::string kImage4000 = pattern_image(4000, 3);
const std::string kImage5000 = pattern_image(5000, 4);
const std::string kImage4095 = pattern_image(4095, 5);
const std::string kImage100 = pattern_image(100, 6);
// 79 characters is the longest name kept whole.
const std::string kName79(79, 'N');
// The cut falls where the letters change, so a single X in the stored name shows that it was made
// too late.
const std::string kName100 = std::string(79, 'L') + std::string(21, 'X');

// A text as first argument loads whatever its length, even empty. The name is the second argument,
// or "Font loaded from string" when there is none; an empty name is a name and is kept.
std::vector<FontStringCase> font_string_cases() {
  // The failing cases differ in what they do to the name. With a wrong or absent first argument it
  // is still set, so {42, "NUMBER FIRST"} returns 1 but leaves "NUMBER FIRST". A second argument
  // that is not text, or a third argument, leaves the name alone.
  return {
      {"Vga4096", {kImage4096}, 0, "Font loaded from string", 16, 4096},
      {"Vga4096Named", {kImage4096, "MY FONT"}, 0, "MY FONT", 16, 4096},
      {"Ega3584", {kImage3584, "EGA"}, 0, "EGA", 14, 3584},
      {"Odd4000LoadsFirst3584As14Rows", {kImage4000}, 0, "Font loaded from string", 14, 4000},
      {"Long5000Loads14Rows", {kImage5000}, 0, "Font loaded from string", 14, 5000},
      {"Short4095Loads14Rows", {kImage4095}, 0, "Font loaded from string", 14, 4095},
      {"Short100PadsBlank", {kImage100}, 0, "Font loaded from string", 14, 100},
      {"EmptyImageIsBlankFont", {std::string()}, 0, "Font loaded from string", 14, 0},
      {"EmptyName", {kImage4096, ""}, 0, "", 16, 4096},
      {"Name79Kept", {kImage4096, kName79}, 0, kName79, 16, 4096},
      {"Name100CutTo79", {kImage4096, kName100}, 0, std::string(79, 'L'), 16, 4096},
      {"NoArguments", {}, 1, "Font loaded from string", 0},
      {"NumberThenText", {42, "NUMBER FIRST"}, 1, "NUMBER FIRST", 0},
      {"MissingThenText", {Value(), "X"}, 1, "X", 0},
      {"LogicalAlone", {true}, 1, "Font loaded from string", 0},
      {"NumberAlone", {4096}, 1, "Font loaded from string", 0},
      {"NameNotText", {kImage4096, 7}, 1, "Default ROM font", 0},
      {"NameMissing", {kImage4096, Value()}, 1, "Default ROM font", 0},
      {"ThreeArguments", {kImage4096, "A", "B"}, 1, "Default ROM font", 0},
  };
}

void PrintTo(const FontStringCase& c, std::ostream* os) {
  *os << c.label;
}

class FontString : public ::testing::TestWithParam<FontStringCase> {};

TEST_P(FontString, LoadsAndNamesAsTheArgumentsSay) {
  const FontStringCase& p = GetParam();
  Rig rig;
  // Every slot row inked first, so rows that load blank are seen; then a library in
  // its initial state on the same adapter.
  rig.lib.K_FNTSTR({test::filled_image(4096, 0xFF)});
  // rig.lib has just recorded a load of its own. With it, the cases that expect "Default ROM font"
  // and source -1 would see that load's name and source 0 instead.
  FontLib lib(rig.bios);
  const auto before = font_memory(rig.adapter);
  const auto generation = rig.adapter.font_generation();
  rig.bios.calls.clear();

  EXPECT_EQ(lib.K_FNTSTR(p.args), Value(p.result));
  EXPECT_EQ(lib.K_FNTNAME(), Value(p.name));
  // A refused call must be turned down before the BIOS is reached: no call, no new generation, the
  // same glyph memory, and the source still that of the ROM font.
  if (p.height == 0) {
    EXPECT_EQ(lib.K_FNTSRC(), Value(-1));
    EXPECT_EQ(rig.adapter.font_generation(), generation);
    EXPECT_EQ(font_memory(rig.adapter), before);
    EXPECT_TRUE(rig.bios.calls.empty());
    return;
  }
  EXPECT_EQ(lib.K_FNTSRC(), Value(0));
  // The glyphs: the image's bytes as far as they go, blank after that.
  std::string expect =
      p.args[0].text().substr(0, std::min<std::size_t>(p.image_bytes, 256u * p.height));
  // For the 100 byte image at 14 rows, seven glyphs are whole (98 bytes), the eighth has two rows,
  // and the other 3484 bytes are blank. For 5000 bytes the text was already cut to 3584, so
  // nothing is added.
  expect.resize(256u * static_cast<std::size_t>(p.height), '\0');
  EXPECT_EQ(compare_font(rig.adapter, expect, p.height), "");
  // One "load user font" call: block 0, 256 glyphs from code 0, of the height.
  ASSERT_EQ(rig.bios.calls.size(), 1u);
  // In this service BH is the number of rows per glyph, CX the count of glyphs, DX the first code
  // and BL the block.
  const BiosRegs& r = rig.bios.calls[0].regs;
  EXPECT_EQ(r.ax, 0x1100);
  EXPECT_EQ(r.bl(), 0);
  EXPECT_EQ(r.bh(), p.height);
  EXPECT_EQ(r.cx, 256);
  EXPECT_EQ(r.dx, 0);
  // The library pads or cuts before the call: the BIOS gets a full 4096 or 3584 bytes even when
  // the argument was shorter or longer.
  EXPECT_EQ(rig.bios.calls[0].data.size(), 256u * static_cast<std::size_t>(p.height));
}

INSTANTIATE_TEST_SUITE_P(Cases, FontString, ::testing::ValuesIn(font_string_cases()),
                         [](const auto& tp) { return std::string(tp.param.label); });

TEST(FontStringName, LastNameGivenWins) {
  Rig rig;
  ASSERT_EQ(rig.lib.K_FNTSTR({kImage4096, "MY FONT"}), Value(0));
  // The shorter name must replace the longer one whole, with nothing of "MY FONT" left behind it.
  ASSERT_EQ(rig.lib.K_FNTSTR({kImage4096, "AB"}), Value(0));
  EXPECT_EQ(rig.lib.K_FNTNAME(), Value("AB"));
  // A call without a name does not keep "AB"; it brings back the standard text.
  ASSERT_EQ(rig.lib.K_FNTSTR({kImage3584}), Value(0));
  EXPECT_EQ(rig.lib.K_FNTNAME(), Value("Font loaded from string"));
}

TEST(FontStringName, WrongCallAfterALoadKeepsTheSourceAndTheFont) {
  Rig rig;
  // Gives a source of 2, which is neither the initial -1 nor the 0 of a string load, so a change
  // in either direction would be seen.
  ASSERT_EQ(rig.lib.K_VGAFNT({2}), Value(0));
  const auto before = font_memory(rig.adapter);
  // Only the name changes here, so after a failed call the name and the source can speak of
  // different loads.
  EXPECT_EQ(rig.lib.K_FNTSTR({}), Value(1));
  EXPECT_EQ(rig.lib.K_FNTNAME(), Value("Font loaded from string"));
  EXPECT_EQ(rig.lib.K_FNTSRC(), Value(2));
  EXPECT_EQ(font_memory(rig.adapter), before);
}

TEST(FontStringTyped, LoadImageIsKFntstrWithOneArgument) {
  Rig rig;
  // The typed call must leave the same height rule, name and source as K_FNTSTR: 3584 bytes give
  // 14 rows and source 0.
  EXPECT_EQ(rig.lib.load_image(kImage3584), 0);
  EXPECT_EQ(compare_font(rig.adapter, kImage3584, 14), "");
  EXPECT_EQ(rig.lib.font_name(), "Font loaded from string");
  EXPECT_EQ(rig.lib.font_source(), 0);
}

TEST(SecondSet, LoadsBlockOneAndSelectsItForBitThreeThenOneSetAgain) {
  for (const int height : {16, 14}) {
    SCOPED_TRACE(height);
    Rig rig;
    const std::string first = pattern_image(height == 16 ? 4096 : 3584, 3);
    const std::string second = pattern_image(height == 16 ? 4096 : 3584, 9);
    rig.lib.load_image(first);
    // Copies the whole of block 0, 256 slots of 32 bytes, because glyph() points into memory that
    // the next load could change.
    const std::string block0(reinterpret_cast<const char*>(rig.adapter.glyph(0)), 256 * 32);
    rig.lib.load_second_set(second, height);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.adapter.glyph(0)), 256 * 32), block0);
    // Block 1 starts at slot 256, and just the rows of the height are compared. At height 14, code
    // 65 takes bytes 910 to 923 of the image and is looked for in slot 321.
    for (int code = 0; code < 256; ++code) {
      ASSERT_EQ(
          std::string(reinterpret_cast<const char*>(rig.adapter.glyph(256 + code)),
                      static_cast<std::size_t>(height)),
          second.substr(static_cast<std::size_t>(code * height), static_cast<std::size_t>(height)))
          << code;
    }
    // Bit 3 of a character's attribute picks the set: clear shows block 0, the first font, and set
    // shows block 1.
    EXPECT_EQ(rig.adapter.block_bit3_clear(), 0);
    EXPECT_EQ(rig.adapter.block_bit3_set(), 1);
    // Only video BIOS calls reach the adapter: load into block 1, then the block specifier.
    ASSERT_GE(rig.bios.calls.size(), 2u);
    // Counted from the end, because the list also holds the call made by load_image(). The glyphs
    // are in place before 0x1103 makes block 1 visible.
    EXPECT_EQ(rig.bios.calls[rig.bios.calls.size() - 2].regs.ax, 0x1100);
    EXPECT_EQ(rig.bios.calls.back().regs.ax, 0x1103);
    rig.lib.one_set();
    EXPECT_FALSE(rig.adapter.two_character_sets());
  }
  // A short image loads blank rows past its end.
  Rig rig;
  // 16 bytes at 16 rows are exactly one glyph: slot 256 is filled, and slot 257 is the first past
  // the end of the image.
  rig.lib.load_second_set(std::string(16, '\xFF'), 16);
  EXPECT_EQ(rig.adapter.glyph(256)[0], 0xFF);
  EXPECT_EQ(rig.adapter.glyph(257)[0], 0x00);
}

TEST(FontStringEga, EgaAdapterTakesBothHeights) {
  Rig rig(AdapterKind::EgaOnly);
  // The 16 row font is not refused on an EGA: the height follows from the length of the image, not
  // from the kind of adapter. The 14 row load then replaces it.
  ASSERT_EQ(rig.lib.K_FNTSTR({kImage4096}), Value(0));
  EXPECT_EQ(compare_font(rig.adapter, kImage4096, 16), "");
  ASSERT_EQ(rig.lib.K_FNTSTR({kImage3584}), Value(0));
  EXPECT_EQ(compare_font(rig.adapter, kImage3584, 14), "");
}

// ---------------------------------------------------------------- K_ROMFNT

struct RomFontCase {
  const char* label;
  Args args;
  // Zero stands for a refused argument, for which K_ROMFNT gives an empty text and not an error
  // value.
  int height;  // 0: the empty text
};

void PrintTo(const RomFontCase& c, std::ostream* os) {
  *os << c.label;
}

class RomFont : public ::testing::TestWithParam<RomFontCase> {};

TEST_P(RomFont, ReturnsTheRomImageOfTheHeight) {
  const RomFontCase& p = GetParam();
  // Both kinds must give both heights, so 16 rows are also expected from the EGA rig.
  for (AdapterKind kind : {AdapterKind::Vga, AdapterKind::EgaOnly}) {
    SCOPED_TRACE(kind_name(kind));
    Rig rig(kind);
    // Sets a name and a source that differ from the initial ones, so that a read which reset the
    // library's state would be noticed.
    rig.lib.K_FNTSTR({kImage4096, "KEEP"});
    rig.bios.calls.clear();
    const auto generation = rig.adapter.font_generation();

    const Value got = rig.lib.K_ROMFNT(p.args);
    ASSERT_TRUE(got.is_text());
    if (p.height == 0) {
      EXPECT_EQ(got.text(), "");
      // A height other than 14 or 16 is turned down before the BIOS is asked.
      EXPECT_TRUE(rig.bios.calls.empty());
    } else {
      // The length has to be given: glyph rows are often zero, and a string built from the pointer
      // alone would end at the first of them.
      const std::string want(reinterpret_cast<const char*>(Adapter::rom_font(p.height)),
                             256u * static_cast<std::size_t>(p.height));
      EXPECT_EQ(got.text().size(), want.size());
      EXPECT_EQ(got.text(), want);
      ASSERT_EQ(rig.bios.calls.size(), 1u);
      EXPECT_EQ(rig.bios.calls[0].regs.ax, 0x1130);
      // Service 0x1130 returns the address of the table that BH names: 6 is the 8x16 ROM font and
      // 2 the 8x14 one.
      EXPECT_EQ(rig.bios.calls[0].regs.bh(), p.height == 16 ? 6 : 2);
    }
    EXPECT_EQ(rig.adapter.font_generation(), generation) << "reading the ROM loads nothing";
    EXPECT_EQ(rig.lib.font_name(), "KEEP");
    EXPECT_EQ(rig.lib.font_source(), 0);
  }
}

// The height must be a number equal to 14 or 16. The double 16.0 passes, 14.5 is not rounded to
// 14, and NaN equals neither. The text "16" and a logical are not converted, and arguments after
// the first are not looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, RomFont,
    ::testing::Values(RomFontCase{"Height14", {14}, 14}, RomFontCase{"Height16", {16}, 16},
                      RomFontCase{"Height16AsDouble", {16.0}, 16},
                      RomFontCase{"ExtraArgumentIgnored", {14, "x"}, 14},
                      RomFontCase{"Height15", {15}, 0}, RomFontCase{"Fraction14_5", {14.5}, 0},
                      RomFontCase{"Zero", {0}, 0}, RomFontCase{"NoArgument", {}, 0},
                      RomFontCase{"Missing", {Value()}, 0}, RomFontCase{"Text16", {"16"}, 0},
                      RomFontCase{"Logical", {true}, 0}, RomFontCase{"NaN", {std::nan("")}, 0}),
    [](const auto& tp) { return std::string(tp.param.label); });

TEST(RomFontNoAdapter, NoAdapterAnswersWithTheEmptyText) {
  // Without the get-font-information service there is no ROM table to copy.
  Rig rig(AdapterKind::None);
  // Both heights are valid, so the empty text comes from the adapter here and not from the check
  // of the argument.
  EXPECT_EQ(rig.lib.K_ROMFNT({16}), Value(""));
  EXPECT_EQ(rig.lib.K_ROMFNT({14}), Value(""));
  EXPECT_EQ(rig.lib.rom_image(16), "");
}

TEST(RomFontTyped, RomImageMatchesTheAdapterTable) {
  Rig rig;
  const std::string rom = rig.lib.rom_image(14);
  // 256 glyphs of 14 rows; the size is asserted first so that a short image stops the test before
  // its content is compared.
  ASSERT_EQ(rom.size(), 3584u);
  EXPECT_EQ(rom, std::string(reinterpret_cast<const char*>(Adapter::rom_font(14)), 3584));
  // Round trip: loading the ROM image gives the font K_DEFFNT gives.
  ASSERT_EQ(rig.lib.K_FNTSTR({rig.lib.rom_image(16)}), Value(0));
  EXPECT_EQ(compare_font(rig.adapter, Adapter::rom_font(16), 16), "");
}

// ---------------------------------------------------------------- layering

TEST(Layering, OnlyTheFontLibraryCallsTheVideoBiosAndReadsTheRomTables) {
  // The editor, its font tools, the console and the front-ends reach the adapter's fonts through
  // this library: none of their sources calls a video BIOS service or reads a ROM table itself.
  const char* calls[] = {"int10(", "BiosRegs", "rom_font("};
  // Counts the files read, for the check at the end.
  int sources = 0;
  for (const char* module : {"app", "console", "frontends"}) {
    for (const testing::SourceFile& source :
         testing::sources_below(std::filesystem::path(KALVOSET_SOURCE_DIR) / module)) {
      ++sources;
      for (const char* call : calls) {
        // A plain text search: the word in a comment or a string counts as a use too, and the
        // message names the file and the word found.
        EXPECT_EQ(source.text.find(call), std::string::npos) << source.path << " uses " << call;
      }
      // And the editor writes its screen through the console only.
      if (std::string(module) == "app") {
        // Applies to "app" alone; the other two modules may contain set_cell().
        EXPECT_EQ(source.text.find("set_cell("), std::string::npos) << source.path;
      }
    }
  }
  // Without this a wrong source folder or an empty listing would pass, since no file would have
  // been searched.
  EXPECT_GT(sources, 10);
}

}  // namespace
}  // namespace kalvoset
