// The fixed places of the editor's screen (25 rows of 80 columns).
#pragma once

namespace kalvoset::layout {

inline constexpr int kTitleRow = 0;        // the title bar
inline constexpr int kScreenTitleRow = 1;  // the name of the screen shown
inline constexpr int kPromptRow = 23;      // what to do
inline constexpr int kKeysRow = 24;        // which keys do it

// The character map: code 0 in the top-left cell, 32 codes a row, 8 rows.
inline constexpr int kMapTop = 5;
inline constexpr int kMapLeft = 1;
inline constexpr int kMapBottom = 12;
inline constexpr int kMapRight = 32;

// The enlarged grids of the character editing screen: their first pixel row and the
// column of their leftmost pixel.
inline constexpr int kGridTop = 5;
inline constexpr int kEditedGridLeft = 57;
inline constexpr int kEditedGridRight = 64;
inline constexpr int kOriginalGridLeft = 70;

// The status box's sample character and its value.
inline constexpr int kSampleRow = 5;
inline constexpr int kSampleCol = 51;
inline constexpr int kValueRow = 6;
inline constexpr int kValueCol = 49;

// Where the status box names the map's page in view (fonts of 512 glyphs), in its bottom line.
inline constexpr int kPageRow = 7;
inline constexpr int kPageCol = 36;

// The Unicode values of the glyph under the cursor (PSF fonts): rows 9-12 right of the map.
inline constexpr int kUnicodeTop = 9;
inline constexpr int kUnicodeBottom = 12;
inline constexpr int kUnicodeLeft = 35;

// The auto-update box of the character editing screen and its ON/OFF figure.
inline constexpr int kAutoBoxTop = 8;
inline constexpr int kAutoBoxLeft = 35;
inline constexpr int kAutoBoxBottom = 11;
inline constexpr int kAutoBoxRight = 53;
inline constexpr int kAutoRow = 9;
inline constexpr int kAutoCol = 49;

// The key legend of the character editing screen.
inline constexpr int kLegendTop = 17;
inline constexpr int kLegendBottom = 21;
inline constexpr int kLegendRight = 53;

}  // namespace kalvoset::layout
