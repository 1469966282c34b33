// Build tool: turns the text pictures of the built-in fonts (one file per font)
// into the C++ source of the built-in font table.
//
//   kalvoset_fontgen OUTPUT.cpp FONT1.txt [FONT2.txt ...]
//
// Input format, line by line:
//   ; ...              a comment (also blank lines are skipped)
//   signature TEXT     exactly 7 ASCII characters, stored as they are
//   name TEXT          up to 24 ASCII characters, stored padded with blanks to 24, then a zero byte
//   code N [; note]    starts the picture of character N (0-255), which must follow
//                      as 16 lines of 8 characters: '#' ink, '.' blank, leftmost pixel first
// Every code 0-255 must have exactly one picture. Any fault stops the build with
// FILE:LINE: message.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kSignatureSize = 7;
constexpr std::size_t kNameSize = 24;
constexpr int kRows = 16;
constexpr std::size_t kEntrySize = kSignatureSize + kNameSize + 1 + 256 * kRows;

struct Font {
  std::string signature;
  std::string name;
  std::array<std::uint8_t, 256 * kRows> glyphs{};
};

class Parser {
 public:
  explicit Parser(std::string path) : path_(std::move(path)) {}

  std::optional<Font> parse() {
    std::ifstream in(path_);
    if (!in) return fail("cannot be opened");
    Font font;
    std::array<bool, 256> seen{};
    bool have_signature = false, have_name = false;
    std::string line;
    while (next_line(in, line)) {
      if (line.rfind("signature ", 0) == 0) {
        font.signature = line.substr(10);
        if (font.signature.size() != kSignatureSize || !printable(font.signature))
          return fail("the signature must be 7 printable ASCII characters");
        have_signature = true;
      } else if (line.rfind("name ", 0) == 0) {
        font.name = line.substr(5);
        if (font.name.empty() || font.name.size() > kNameSize || !printable(font.name))
          return fail("the name must be 1 to 24 printable ASCII characters");
        have_name = true;
      } else if (line.rfind("code ", 0) == 0) {
        int code = -1;
        std::istringstream num(line.substr(
            5, line.find(';') == std::string::npos ? std::string::npos : line.find(';') - 5));
        if (!(num >> code) || !(num >> std::ws).eof() || code < 0 || code > 255)
          return fail("expected `code N` with N from 0 to 255");
        if (seen[static_cast<std::size_t>(code)])
          return fail("code " + std::to_string(code) + " given twice");
        seen[static_cast<std::size_t>(code)] = true;
        for (int row = 0; row < kRows; ++row) {
          if (!next_line(in, line))
            return fail("the picture of code " + std::to_string(code) + " ends early");
          if (line.size() != 8) return fail("a picture row must be 8 characters of '#' and '.'");
          unsigned byte = 0;
          for (char c : line) {
            if (c != '#' && c != '.')
              return fail("a picture row must be 8 characters of '#' and '.'");
            byte = (byte << 1) | (c == '#' ? 1u : 0u);
          }
          font.glyphs[static_cast<std::size_t>(code) * kRows + static_cast<std::size_t>(row)] =
              static_cast<std::uint8_t>(byte);
        }
      } else {
        return fail("unknown line `" + line + "`");
      }
    }
    if (!have_signature) return fail("no signature line");
    if (!have_name) return fail("no name line");
    for (int c = 0; c < 256; ++c)
      if (!seen[static_cast<std::size_t>(c)])
        return fail("no picture for code " + std::to_string(c));
    return font;
  }

 private:
  // The next line that is neither blank nor a comment, without trailing blanks and CR
  // (a name's trailing blanks are padding anyway).
  bool next_line(std::ifstream& in, std::string& line) {
    while (std::getline(in, line)) {
      ++line_no_;
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      return true;
    }
    return false;
  }

  static bool printable(const std::string& s) {
    for (char c : s)
      if (c < 0x20 || c > 0x7E) return false;
    return true;
  }

  std::nullopt_t fail(const std::string& message) {
    std::cerr << path_ << ":" << line_no_ << ": " << message << "\n";
    return std::nullopt;
  }

  std::string path_;
  int line_no_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kalvoset_fontgen OUTPUT.cpp FONT.txt...\n";
    return 2;
  }
  std::vector<std::uint8_t> table;
  std::string sources;
  for (int i = 2; i < argc; ++i) {
    std::optional<Font> font = Parser(argv[i]).parse();
    if (!font) return 1;
    table.insert(table.end(), font->signature.begin(), font->signature.end());
    std::string name = font->name;
    name.resize(kNameSize, ' ');
    table.insert(table.end(), name.begin(), name.end());
    table.push_back(0);
    table.insert(table.end(), font->glyphs.begin(), font->glyphs.end());
    std::string base = argv[i];
    base = base.substr(base.find_last_of('/') + 1);
    sources += (sources.empty() ? "" : ", ") + base;
  }

  std::ostringstream out;
  out << "// Generated by kalvoset_fontgen from " << sources << ". Do not edit: change the text\n"
      << "// pictures and rebuild.\n"
      << "#include <cstdint>\n\n#include \"kalvoset/fontlib.h\"\n\nnamespace kalvoset "
         "{\n\nnamespace {\n\n"
      << "constexpr std::size_t kTableSize = " << table.size() << ";\n"
      << "static_assert(kTableSize == FontLib::kBuiltinCount * FontLib::kBuiltinEntrySize,\n"
      << "              \"the built-in font table must hold kBuiltinCount entries\");\n"
      << "static_assert(FontLib::kBuiltinEntrySize == " << kEntrySize << ");\n\n"
      << "constexpr std::uint8_t kTable[kTableSize] = {";
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", table[i]);
    out << hex;
  }
  out << "\n};\n\n}  // namespace\n\nconst std::uint8_t* builtin_font_table() { return kTable; "
         "}\n\n"
      << "}  // namespace kalvoset\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::cerr << argv[1] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
