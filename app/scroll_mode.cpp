// Scroll mode of the character editing screen: the arrow keys shift the whole working glyph
// one pixel at a time, rotating it (wrap on) or shifting blanks in (wrap off).
#include "scroll_mode.h"

#include <cstddef>

#include "editor.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

namespace scroll_ops {

namespace {

// Takes the smaller of the two, so a height of 16 on a glyph of 14 rows shifts 14 and no row
// outside the glyph is touched.
int rows_of(const Glyph& glyph, int height) {
  return height < glyph.height() ? height : glyph.height();
}

// Filled with the same kBlankPixel that left and right shift in, so all four directions leave
// equal blanks.
PixelRow blank_row() {
  PixelRow row;
  row.fill(kBlankPixel);
  return row;
}

// Rows count from 1 but their storage from 0: row 1 is index 0. r must be at least 1, as 0 would
// become a huge unsigned index.
std::size_t at(int r) {
  return static_cast<std::size_t>(r - 1);
}

}  // namespace

// Element 8 is the leftmost pixel: moving left is moving to the next higher element.
Glyph left(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    // Saved first, because the loop overwrites element 8 at once.
    const std::uint8_t leaving = glyph.at(r, 8);
    // Runs from 8 down so that each element is read before it is overwritten; upwards, element 1
    // would be copied along the whole row. Elements 1-8 holding a-h become h, a-g with wrap.
    for (int k = 8; k >= 2; --k) glyph.at(r, k) = glyph.at(r, k - 1);
    glyph.at(r, 1) = wrap ? leaving : kBlankPixel;
  }
  return glyph;
}

Glyph right(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    const std::uint8_t leaving = glyph.at(r, 1);
    // The mirror of left, so it runs upwards: a-h become b-h and then a with wrap, or a blank
    // without.
    for (int k = 1; k <= 7; ++k) glyph.at(r, k) = glyph.at(r, k + 1);
    glyph.at(r, 8) = wrap ? leaving : kBlankPixel;
  }
  return glyph;
}

Glyph up(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  // With no rows to shift there is no first or last row to save, and at(h) below would not be a
  // valid index.
  if (h < 1) return glyph;
  const PixelRow leaving = glyph.rows[at(1)];
  // Goes from the top so that row r + 1 is still unchanged when copied. Three rows A, B, C become
  // B, C, A with wrap. Rows below h stay as they are.
  for (int r = 1; r < h; ++r) glyph.rows[at(r)] = glyph.rows[at(r + 1)];
  glyph.rows[at(h)] = wrap ? leaving : blank_row();
  return glyph;
}

Glyph down(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  if (h < 1) return glyph;
  const PixelRow leaving = glyph.rows[at(h)];
  // Goes from the bottom for the same reason: A, B, C become C, A, B with wrap, or a blank row, A,
  // B without.
  for (int r = h; r > 1; --r) glyph.rows[at(r)] = glyph.rows[at(r - 1)];
  glyph.rows[at(1)] = wrap ? leaving : blank_row();
  return glyph;
}

}  // namespace scroll_ops

namespace {

// What scroll mode covers of the editing screen, and puts back on every way out.
struct ScrollCallerState {
  int shape = 0;
  ScreenSave legend;    // rows 17-21, columns 0-53: the key legend
  ScreenSave messages;  // rows 22-24: the message rows
  ScreenSave auto_box;  // rows 8-11, columns 35-53: the auto-update box

  void put_back(Console& con) const {
    con.restore(legend);
    con.restore(messages);
    con.restore(auto_box);
    con.set_cursor(shape);
  }
};

}  // namespace

// Returns the glyph and leaves storing it to the caller. entry stays untouched throughout; the key
// loop changes only scrolled and wrap.
UntilEnd<Glyph> Editor::FE_SCROLLC(const Glyph& glyph, int height) {
  ScrollCallerState caller;
  caller.shape = con.set_cursor(0);
  const Glyph entry = glyph;
  Glyph scrolled = glyph;
  bool wrap = true;

  // Saved before the clears and messages below draw over these areas, so that put_back has the
  // editing screen to restore.
  caller.legend = con.save(17, 0, 21, 53);
  caller.messages = con.save(22, 0, 24, 79);
  caller.auto_box = con.save(8, 35, 11, 53);

  {
    const std::string kept = con.set_colour("W+/B");
    con.clear(17, 0, 21, 53);
    con.clear(8, 35, 11, 53);
    con.set_colour(kept);
  }
  FE_MESSAGE(23, "SCROLL - Use arrow keys to scroll the character                       WRAP =  ON",
             "W+/R");
  FE_MESSAGE(24, "<Tab>=Change WRAP Status  <Return>=Exit,Keep Changes  <Esc>=Exit,Discard Changes",
             "W+/R");

  for (;;) {
    KALVOSET_TRY_ASSIGN(const int code, con.key_wait());
    switch (code) {
      case key::kLeft:
        // The glyph is moved into the shift and assigned back from its result, so scrolled is
        // whole again before it is drawn.
        scrolled = scroll_ops::left(std::move(scrolled), height, wrap);
        FE_DRAWCHA(height, scrolled, 5, 57);
        break;
      case key::kRight:
        scrolled = scroll_ops::right(std::move(scrolled), height, wrap);
        FE_DRAWCHA(height, scrolled, 5, 57);
        break;
      case key::kUp:
        scrolled = scroll_ops::up(std::move(scrolled), height, wrap);
        FE_DRAWCHA(height, scrolled, 5, 57);
        break;
      case key::kDown:
        scrolled = scroll_ops::down(std::move(scrolled), height, wrap);
        FE_DRAWCHA(height, scrolled, 5, 57);
        break;
      case key::kTab: {
        // Affects later shifts only: pixels already lost with wrap off do not come back when it is
        // switched on.
        wrap = !wrap;
        const std::string kept = con.set_colour("W+/R");
        con.write_at(23, 77, wrap ? " ON" : "OFF");
        con.set_colour(kept);
        break;
      }
      case key::kEnter:
        caller.put_back(con);
        return scrolled;
      case key::kEsc:
        // The caller's cursor shape returns before the question is shown; put_back sets it once
        // more on the way out.
        con.set_cursor(caller.shape);
        if (FE_ARRDIFF(entry, scrolled, height)) {
          KALVOSET_TRY_ASSIGN(const int answer,
                              con.message_box("Save the Changed Character ?", {"Yes", "No"}));
          // Any answer but 2 ("No") falls through to the return of scrolled below.
          if (answer == 2) {
            // The grid lies outside the saved areas, so put_back would leave the scrolled glyph
            // standing there.
            FE_DRAWCHA(height, entry, 5, 57);
            caller.put_back(con);
            return entry;
          }
        }
        caller.put_back(con);
        return scrolled;
      default:
        break;
    }
  }
}

}  // namespace kalvoset
