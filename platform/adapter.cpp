#include "kalvoset/platform/adapter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kalvoset {

namespace {

std::uint64_t new_identity() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

Adapter::Adapter(AdapterKind kind)
    : kind_(kind),
      font_(static_cast<std::size_t>(kSlots) * kBlocks * kSlotRows, 0),
      identity_(new_identity()) {
  cell_height_ = kind_ == AdapterKind::EgaOnly ? 14 : 16;
  text_.fill(Cell{32, 0x07});
  // Power-on state: the ROM font of the text mode's cell height, nothing marked.
  load_glyphs(rom_font(cell_height_), cell_height_, 0, kSlots);
  font_generation_ = 0;
  slot_stamps_.fill(0);
  font_stamp_ = 0;
}

Adapter::Adapter(const Adapter& other)
    : kind_(other.kind_),
      text_(other.text_),
      font_(other.font_),
      cell_height_(other.cell_height_),
      cursor_row_(other.cursor_row_),
      cursor_col_(other.cursor_col_),
      cursor_shape_(other.cursor_shape_),
      font_generation_(other.font_generation_),
      text_generation_(other.text_generation_),
      cell_stamps_(other.cell_stamps_),
      row_stamps_(other.row_stamps_),
      slot_stamps_(other.slot_stamps_),
      font_stamp_(other.font_stamp_),
      map_clear_(other.map_clear_),
      map_set_(other.map_set_),
      maps_stamp_(other.maps_stamp_),
      identity_(new_identity()) {}

Adapter& Adapter::operator=(const Adapter& other) {
  if (this == &other) return *this;
  kind_ = other.kind_;
  text_ = other.text_;
  font_ = other.font_;
  cell_height_ = other.cell_height_;
  cursor_row_ = other.cursor_row_;
  cursor_col_ = other.cursor_col_;
  cursor_shape_ = other.cursor_shape_;
  font_generation_ = other.font_generation_;
  text_generation_ = other.text_generation_;
  cell_stamps_ = other.cell_stamps_;
  row_stamps_ = other.row_stamps_;
  slot_stamps_ = other.slot_stamps_;
  font_stamp_ = other.font_stamp_;
  map_clear_ = other.map_clear_;
  map_set_ = other.map_set_;
  maps_stamp_ = other.maps_stamp_;
  // Whatever was drawn from this adapter before no longer matches its marks.
  identity_ = new_identity();
  return *this;
}

void Adapter::set_cell(int row, int col, Cell c) {
  if (!in_screen(row, col)) return;
  const std::size_t i = index(row, col);
  Cell& dst = text_[i];
  if (dst == c) return;
  dst = c;
  ++text_generation_;
  cell_stamps_[i] = text_generation_;
  row_stamps_[static_cast<std::size_t>(row)] = text_generation_;
}

void Adapter::set_cursor_pos(int row, int col) {
  row = std::clamp(row, 0, kRows - 1);
  col = std::clamp(col, 0, kCols - 1);
  if (row == cursor_row_ && col == cursor_col_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  ++text_generation_;
}

void Adapter::set_cursor_shape(int shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  ++text_generation_;
}

void Adapter::set_character_maps(int block_bit3_clear, int block_bit3_set) {
  if (block_bit3_clear < 0 || block_bit3_clear >= kBlocks || block_bit3_set < 0 ||
      block_bit3_set >= kBlocks)
    return;
  if (block_bit3_clear == map_clear_ && block_bit3_set == map_set_) return;
  map_clear_ = block_bit3_clear;
  map_set_ = block_bit3_set;
  ++font_generation_;
  maps_stamp_ = font_generation_;
}

void Adapter::load_glyphs(const std::uint8_t* data, int height, int first, int count, int block) {
  if (data == nullptr || height <= 0 || height > kSlotRows) return;
  if (block < 0 || block >= kBlocks || first < 0) return;
  ++font_generation_;
  for (int i = 0; i < count && first + i < kSlots; ++i) {
    const auto code = static_cast<std::size_t>(block * kSlots + first + i);
    std::uint8_t* slot = &font_[code * kSlotRows];
    const std::uint8_t* rows = data + static_cast<std::size_t>(i) * height;
    // Rows beyond the height keep what they held.
    if (std::memcmp(slot, rows, static_cast<std::size_t>(height)) == 0) continue;
    std::memcpy(slot, rows, static_cast<std::size_t>(height));
    slot_stamps_[code] = font_generation_;
    font_stamp_ = font_generation_;
  }
}

void Adapter::int10(BiosRegs& r) {
  const bool ega_class = kind_ != AdapterKind::None;
  const bool vga = kind_ == AdapterKind::Vga;
  if (r.ax == 0x1A00) {  // read display combination
    if (vga) {
      r.set_al(0x1A);
      r.bx = 0x0008;  // active display: VGA with analogue colour monitor
    }
    return;
  }
  if (r.ah() == 0x12 && r.bl() == 0x10) {  // alternate select: EGA information
    if (ega_class) {
      r.bx = 0x0003;  // colour mode, 256K of video memory
      r.cx = 0x0009;
    }
    return;
  }
  if (!ega_class) return;
  switch (r.ax) {
    case 0x1100:  // load user font: CX glyphs of BH bytes from ES:BP into block BL, from slot DX
      load_glyphs(r.es_bp, r.bh(), r.dx, r.cx, r.bl());
      return;
    case 0x1103: {  // set block specifier: BL is the character map select register's value
      // Bits 1-0 and 4: the block of cells whose attribute bit 3 is clear; bits 3-2 and 5:
      // of those where it is set. Only blocks 0 and 1 exist; a value naming another changes
      // nothing.
      const int bl = r.bl();
      set_character_maps((bl & 0x03) | ((bl >> 2) & 0x04), ((bl >> 2) & 0x03) | ((bl >> 3) & 0x04));
      return;
    }
    case 0x1101:  // load ROM 8x14 font
      load_glyphs(rom_font(14), 14, 0, kSlots, r.bl());
      return;
    case 0x1104:  // load ROM 8x16 font
      if (vga) load_glyphs(rom_font(16), 16, 0, kSlots, r.bl());
      return;
    case 0x1130:  // get font information
      // Only the 8x14 and 8x16 tables exist here; any other request gets no table
      // rather than whatever pointer the caller left in ES:BP.
      if (r.bh() == 2)
        r.es_bp = rom_font(14);
      else if (r.bh() == 6)
        r.es_bp = rom_font(16);
      else
        r.es_bp = nullptr;
      r.cx = static_cast<std::uint16_t>(cell_height_);
      r.dx = kRows - 1;
      return;
    default:
      return;
  }
}

}  // namespace kalvoset
