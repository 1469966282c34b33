// Draws the adapter's text memory with its current font, as a VGA text screen shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {

// The 16 standard text-mode colours as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kTextPalette;

// An RGBA picture: 4 bytes per pixel (R, G, B, A), rows top first.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The whole 80 x 25 screen: 8 pixels per column, cell_height() pixels per row.
// cursor_on says whether the cursor is drawn (front-ends blink it by passing false).
void render_frame(const Adapter& adapter, Frame& out, bool cursor_on = true);

// A PNG file's bytes for a Frame; std::nullopt and *error with the reason on failure.
std::optional<std::string> encode_png(const Frame& frame, std::string* error = nullptr);

// Writes a Frame as a PNG file (through a temporary file in the same folder).
// Returns false and fills *error with the reason on failure.
bool write_png(const std::string& path, const Frame& frame, std::string* error = nullptr);

}  // namespace kalvoset
