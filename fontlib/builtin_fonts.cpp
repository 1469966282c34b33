// The built-in fonts: loading one by number, their count and their names. The
// table itself is generated at build time from the text pictures in builtin/.
#include <cmath>

#include "kalvoset/fontlib.h"

namespace kalvoset {

namespace {

constexpr std::size_t kNameOffset = 7;
constexpr std::size_t kNameLength = 24;  // blanks included; a zero byte follows in the entry
constexpr std::size_t kGlyphOffset = 32;

const std::uint8_t* entry(int n) {
  return builtin_font_table() + static_cast<std::size_t>(n - 1) * FontLib::kBuiltinEntrySize;
}

}  // namespace

std::string FontLib::builtin_name(int n) {
  return std::string(reinterpret_cast<const char*>(entry(n) + kNameOffset), kNameLength);
}

const std::uint8_t* FontLib::builtin_glyphs(int n) {
  return entry(n) + kGlyphOffset;
}

int FontLib::builtin_number(const Args& args) {
  if (args.size() != 1 || !args[0].is_number()) return 0;
  // The fraction is dropped; comparing as a double keeps huge values and NaN out.
  const double n = std::trunc(args[0].number());
  if (!(n >= 1.0 && n <= static_cast<double>(kBuiltinCount))) return 0;
  return static_cast<int>(n);
}

Value FontLib::K_VGAFNT(const Args& args) {
  const int n = builtin_number(args);
  if (n == 0) return 1;
  source_ = n;
  set_name(builtin_name(n));
  // Always 16 rows: the adapter is not asked which text mode it is in.
  load_user_font(builtin_glyphs(n), 16);
  return 0;
}

Value FontLib::K_VGACNT(const Args& /*args*/) {
  return kBuiltinCount;
}

Value FontLib::K_VGANAME(const Args& args) {
  const int n = builtin_number(args);
  if (n == 0) return std::string();
  return builtin_name(n);
}

}  // namespace kalvoset
