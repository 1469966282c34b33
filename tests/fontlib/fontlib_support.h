// Shared helpers of the font library tests: a video BIOS that records the calls
// it forwards to an emulated adapter, font images with a tell-tale pattern, and
// snapshots of the adapter's font memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kalvoset/fontlib.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset::test {

// One recorded video BIOS call: the registers as the library set them, and for
// "load user font" a copy of the glyph data it pointed to.
struct BiosCall {
  BiosRegs regs;
  std::vector<std::uint8_t> data;
};

class RecordingBios : public VideoBios {
 public:
  explicit RecordingBios(Adapter& adapter) : adapter_(adapter) {}
  void int10(BiosRegs& regs) override {
    BiosCall call{regs, {}};
    if (regs.ax == 0x1100 && regs.es_bp != nullptr)
      call.data.assign(regs.es_bp, regs.es_bp + static_cast<std::size_t>(regs.bh()) * regs.cx);
    calls.push_back(call);
    adapter_.int10(regs);
  }
  std::vector<BiosCall> calls;

 private:
  Adapter& adapter_;
};

// A font image whose bytes differ from their neighbours, so that glyphs read with
// the wrong height or from the wrong offset never match.
inline std::string pattern_image(std::size_t size, unsigned seed = 0) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7 + seed) % 253);
  return s;
}

inline std::string filled_image(std::size_t size, std::uint8_t byte) {
  return std::string(size, static_cast<char>(byte));
}

// The whole font memory: 256 slots of 32 rows.
inline std::vector<std::uint8_t> font_memory(const Adapter& a) {
  std::vector<std::uint8_t> out;
  for (int c = 0; c < Adapter::kSlots; ++c)
    out.insert(out.end(), a.glyph(c), a.glyph(c) + Adapter::kSlotRows);
  return out;
}

// Rows 0..height-1 of every slot against a font image of that height; the first
// mismatch as "code C row R: got X want Y", or "" when all match.
inline std::string compare_font(const Adapter& a, const std::uint8_t* image, int height) {
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < height; ++r) {
      const int got = a.glyph(c)[r];
      const int want = image[c * height + r];
      if (got != want) {
        return "code " + std::to_string(c) + " row " + std::to_string(r) + ": got " +
               std::to_string(got) + " want " + std::to_string(want);
      }
    }
  }
  return "";
}

inline std::string compare_font(const Adapter& a, const std::string& image, int height) {
  return compare_font(a, reinterpret_cast<const std::uint8_t*>(image.data()), height);
}

// A fresh adapter of the given kind with the library on top of it.
struct Rig {
  explicit Rig(AdapterKind kind = AdapterKind::Vga) : adapter(kind), bios(adapter), lib(bios) {}
  Adapter adapter;
  RecordingBios bios;
  FontLib lib;
};

}  // namespace kalvoset::test
