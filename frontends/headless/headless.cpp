// The headless front-end: keys and mouse events from a key script, the screen read back as
// text dumps.
#include "kalvoset/frontends/headless.h"

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

// Replays a fixed list of events through one read position and turns the adapter's cells into
// text. The waiting and polling calls, for keys or for any input, all advance that position, so an
// event is handed out once. Only a wait that finds the list used up marks the run as ended.
HeadlessFrontEnd::HeadlessFrontEnd(std::vector<int> keys) {
  events_.reserve(keys.size());
  for (int code : keys) events_.emplace_back(code);
}

std::optional<InputEvent> HeadlessFrontEnd::wait_input() {
  if (pos_ >= events_.size()) {
    ran_out_ = true;
    return std::nullopt;
  }
  return events_[pos_++];
}

std::optional<InputEvent> HeadlessFrontEnd::poll_input() {
  if (pos_ >= events_.size()) return std::nullopt;
  return events_[pos_++];
}

std::optional<int> HeadlessFrontEnd::wait_key() {
  for (;;) {
    // Mouse events met on the way to a key are used up and dropped. Going through wait_input also
    // sets ran_out_ at the end.
    const std::optional<InputEvent> event = wait_input();
    if (!event) return std::nullopt;
    if (const int* code = std::get_if<int>(&*event)) return *code;
  }
}

int HeadlessFrontEnd::poll_key() {
  for (;;) {
    // Drops mouse events as wait_key does, but an empty script gives key::kNone and leaves
    // ran_out_ alone.
    const std::optional<InputEvent> event = poll_input();
    if (!event) return key::kNone;
    if (const int* code = std::get_if<int>(&*event)) return *code;
  }
}

std::string dump_screen(const Adapter& adapter) {
  std::string out;
  for (int r = 0; r < Adapter::kRows; ++r) {
    for (int c = 0; c < Adapter::kCols; ++c)
      out += utf8_encode(cp437_to_unicode(adapter.cell(r, c).ch));
    out += '\n';
  }
  out += "cursor " + std::to_string(adapter.cursor_row()) + " " +
         std::to_string(adapter.cursor_col()) + " " + std::to_string(adapter.cursor_shape()) + "\n";
  return out;
}

std::string dump_attrs(const Adapter& adapter) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Two digits per cell and a newline per row.
  out.reserve(static_cast<std::size_t>(Adapter::kRows) * (Adapter::kCols * 2 + 1));
  for (int r = 0; r < Adapter::kRows; ++r) {
    for (int c = 0; c < Adapter::kCols; ++c) {
      const std::uint8_t a = adapter.cell(r, c).attr;
      // High half first: attribute 0x1F becomes "1F".
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

}  // namespace kalvoset
