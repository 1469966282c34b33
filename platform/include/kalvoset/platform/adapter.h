// The emulated display adapter: text memory, cursor, character generator and the
// video BIOS service table through which the font library reaches it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kalvoset {

// One text cell: a code page 437 glyph code and an attribute byte
// (background in the high nibble, foreground in the low nibble; no blink).
struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// What the emulated adapter answers as. Vga answers everything; EgaOnly does not
// answer the display combination query; None answers neither query.
enum class AdapterKind { Vga, EgaOnly, None };

// Registers of a video BIOS call. es_bp stands for the far pointer ES:BP: the
// caller sets it for "load user font", the service sets it for "get font information".
struct BiosRegs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  const std::uint8_t* es_bp = nullptr;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
};

// The font library's only door to the adapter (interrupt 10h).
class VideoBios {
 public:
  virtual ~VideoBios() = default;
  virtual void int10(BiosRegs& regs) = 0;
};

class Adapter : public VideoBios {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  static constexpr int kSlots = 256;  // glyph slots of a font block
  static constexpr int kBlocks = 2;   // font blocks in font memory
  static constexpr int kSlotRows = 32;

  explicit Adapter(AdapterKind kind = AdapterKind::Vga);
  // A copy is a screen of its own: it takes a new identity (see identity()).
  Adapter(const Adapter& other);
  Adapter& operator=(const Adapter& other);

  AdapterKind kind() const { return kind_; }
  void set_kind(AdapterKind kind) { kind_ = kind; }

  // Text memory.
  // Outside the screen: a blank cell.
  Cell cell(int row, int col) const {
    return in_screen(row, col) ? text_[index(row, col)] : Cell{};
  }
  void set_cell(int row, int col, Cell c);
  const std::array<Cell, kCols * kRows>& text() const { return text_; }

  // Cursor: position and shape (0 hidden, 1 underline, 3 full block).
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  int cursor_shape() const { return cursor_shape_; }
  void set_cursor_pos(int row, int col);
  void set_cursor_shape(int shape);

  // Character generator: blocks 0 and 1 of 256 slots of 32 rows each; the text mode's cell
  // height says how many rows of each slot are shown (16 in the 80x25 VGA mode,
  // 14 in the 80x25 EGA mode). A glyph's number counts through both blocks: 0-255 are the
  // slots of block 0, 256-511 those of block 1.
  int cell_height() const { return cell_height_; }
  const std::uint8_t* glyph(int number) const {
    return &font_[static_cast<std::size_t>(number & 0x1FF) * kSlotRows];
  }

  // Character map select (the sequencer register): the block a cell's glyph comes from when
  // its attribute's bit 3 is clear, and when it is set. At power-on both are block 0. When
  // they differ the adapter is in the 512-character mode, as the Linux console sets it up:
  // bit 3 of the attribute selects the block and no longer brightens the foreground (the
  // colour plane enable register then holds planes 0-2 only), so 8 foreground colours remain.
  void set_character_maps(int block_bit3_clear, int block_bit3_set);
  int block_bit3_clear() const { return map_clear_; }
  int block_bit3_set() const { return map_set_; }
  bool two_character_sets() const { return map_clear_ != map_set_; }
  // The glyph number (0-511) a cell shows.
  int glyph_number(Cell c) const {
    return ((c.attr & 0x08) != 0 ? map_set_ : map_clear_) * kSlots + c.ch;
  }
  // The palette index of the foreground a cell is drawn in.
  int foreground(Cell c) const { return two_character_sets() ? c.attr & 0x07 : c.attr & 0x0F; }
  // Raised on every load into font memory (also one that changes no byte).
  std::uint64_t font_generation() const { return font_generation_; }
  // Raised on every change of text memory or cursor.
  std::uint64_t text_generation() const { return text_generation_; }

  // Dirty marks. A cell that changes is stamped with the text generation its change raised;
  // a glyph slot whose rows a load changes is stamped with the font generation that load
  // raised (a load that leaves a slot as it was does not stamp it). Whoever draws the screen
  // remembers both generations at its last picture and redraws exactly the cells stamped
  // later and the cells that show a slot stamped later; the cursor is not a cell and raises
  // only the text generation.
  std::uint64_t cell_stamp(int row, int col) const {
    return in_screen(row, col) ? cell_stamps_[index(row, col)] : 0;
  }
  // The latest stamp of the cells of a row (0 outside the screen).
  std::uint64_t row_stamp(int row) const {
    return row >= 0 && row < kRows ? row_stamps_[static_cast<std::size_t>(row)] : 0;
  }
  // A slot by its glyph number (0-511).
  std::uint64_t slot_stamp(int number) const {
    return slot_stamps_[static_cast<std::size_t>(number & 0x1FF)];
  }
  // The latest stamp of any slot: no slot changed after a font generation at least this.
  std::uint64_t font_stamp() const { return font_stamp_; }
  // The font generation raised by the last change of the character map select (0: none):
  // every cell may show another glyph or colour since.
  std::uint64_t maps_stamp() const { return maps_stamp_; }
  // Tells two adapters apart, also one and its copy, for as long as the program runs: marks
  // are only comparable between pictures of the same identity.
  std::uint64_t identity() const { return identity_; }

  // Video BIOS (interrupt 10h), the services the font library relies on.
  void int10(BiosRegs& regs) override;

  // The ROM font tables of the adapter (256 glyphs of 14 or 16 bytes).
  static const std::uint8_t* rom_font(int height);

 private:
  static bool in_screen(int row, int col) {
    return row >= 0 && row < kRows && col >= 0 && col < kCols;
  }
  static std::size_t index(int row, int col) { return static_cast<std::size_t>(row * kCols + col); }
  // Loads count glyphs into block from slot first on.
  void load_glyphs(const std::uint8_t* data, int height, int first, int count, int block = 0);

  AdapterKind kind_;
  std::array<Cell, kCols * kRows> text_{};
  std::vector<std::uint8_t> font_;
  int cell_height_ = 16;
  int cursor_row_ = 0, cursor_col_ = 0, cursor_shape_ = 1;
  std::uint64_t font_generation_ = 0;
  std::uint64_t text_generation_ = 0;
  std::array<std::uint64_t, kCols * kRows> cell_stamps_{};
  std::array<std::uint64_t, kRows> row_stamps_{};
  std::array<std::uint64_t, kSlots * kBlocks> slot_stamps_{};
  std::uint64_t font_stamp_ = 0;
  int map_clear_ = 0, map_set_ = 0;
  std::uint64_t maps_stamp_ = 0;
  std::uint64_t identity_;
};

}  // namespace kalvoset
