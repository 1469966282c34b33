// The adapter font services: default font, loading a font image or a font file,
// reading the ROM fonts, and the adapter tests. Every adapter access is a video
// BIOS call; every file access goes through open, read and close.
#include "kalvoset/fontlib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

namespace kalvoset {

namespace {

constexpr std::size_t kVgaSize = 256 * 16;  // 4096 bytes, 16 rows per glyph
constexpr std::size_t kEgaSize = 256 * 14;  // 3584 bytes, 14 rows per glyph
constexpr std::size_t kReadBuffer = 4096;

// Video BIOS register values.
constexpr std::uint16_t kReadDisplayCombination = 0x1A00;
constexpr std::uint8_t kDisplayCombinationAnswer = 0x1A;
constexpr std::uint16_t kAlternateSelect = 0x1200;
constexpr std::uint8_t kEgaInformation = 0x10;
constexpr std::uint16_t kLoadUserFont = 0x1100;
constexpr std::uint16_t kLoadRom8x14 = 0x1101;
constexpr std::uint16_t kLoadRom8x16 = 0x1104;
constexpr std::uint16_t kGetFontInformation = 0x1130;
constexpr std::uint16_t kSetBlockSpecifier = 0x1103;
// Character map select values: block 0 for every cell; block 0 where attribute bit 3 is
// clear and block 1 where it is set.
constexpr std::uint8_t kOneBlock = 0x00;
constexpr std::uint8_t kBit3SelectsBlockOne = 0x04;

int height_for(std::size_t bytes) {
  return bytes == kVgaSize ? 16 : 14;
}

bool answers_display_combination(VideoBios& bios) {
  BiosRegs r;
  r.ax = kReadDisplayCombination;
  bios.int10(r);
  return r.al() == kDisplayCombinationAnswer;
}

bool answers_ega_information(VideoBios& bios) {
  BiosRegs r;
  r.ax = kAlternateSelect;
  r.bx = kEgaInformation;
  bios.int10(r);
  return r.bl() != kEgaInformation;
}

void load_rom_font(VideoBios& bios, std::uint16_t service) {
  BiosRegs r;
  r.ax = service;
  r.bx = 0;  // block 0
  bios.int10(r);
}

// Reads up to `size` bytes, going on after short reads; -1 on a read error.
long read_fully(int fd, std::uint8_t* buf, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

// Closes the file on every way out once it is open.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::unique_ptr<std::uint8_t[]> default_buffer(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

}  // namespace

void FontLib::set_name(std::string_view name) {
  name_.assign(name.substr(0, std::min(name.size(), kMaxName)));
}

void FontLib::load_user_font(const std::uint8_t* data, int height) {
  BiosRegs r;
  r.ax = kLoadUserFont;
  r.bx = static_cast<std::uint16_t>(height << 8);  // BH = height, BL = block 0
  r.cx = 256;
  r.dx = 0;
  r.es_bp = data;
  bios_.int10(r);
}

void FontLib::load_second_set(const std::string& glyphs, int height) {
  if (height <= 0 || height > Adapter::kSlotRows) return;
  const std::size_t size = static_cast<std::size_t>(height) * 256;
  std::vector<std::uint8_t> rows(size, 0);
  std::copy_n(glyphs.begin(), std::min(glyphs.size(), size), rows.begin());
  BiosRegs r;
  r.ax = kLoadUserFont;
  r.bx = static_cast<std::uint16_t>((height << 8) | 1);  // BH = height, BL = block 1
  r.cx = 256;
  r.dx = 0;
  r.es_bp = rows.data();
  bios_.int10(r);
  BiosRegs select;
  select.ax = kSetBlockSpecifier;
  select.bx = kBit3SelectsBlockOne;
  bios_.int10(select);
}

void FontLib::one_set() {
  BiosRegs select;
  select.ax = kSetBlockSpecifier;
  select.bx = kOneBlock;
  bios_.int10(select);
}

Value FontLib::K_DEFFNT(const Args& /*args*/) {
  if (answers_display_combination(bios_)) {
    load_rom_font(bios_, kLoadRom8x16);
  } else if (answers_ega_information(bios_)) {
    load_rom_font(bios_, kLoadRom8x14);
  }
  // Set also when no adapter answered and nothing was loaded.
  set_name(kDefaultName);
  source_ = -1;
  return {};
}

Value FontLib::K_FNTSTR(const Args& args) {
  if (args.size() > 2) return 1;
  if (args.size() == 2) {
    if (!args[1].is_text()) return 1;
    set_name(args[1].text());
  } else {
    set_name(kStringName);
  }
  // The name set above stays even when the image turns out to be wrong.
  if (args.empty() || !args[0].is_text()) return 1;
  const std::string& image = args[0].text();
  const int height = height_for(image.size());
  if (image.size() >= kEgaSize) {
    // 4096 bytes load 16 rows; any longer or in-between image loads its first 3584 as 14 rows.
    load_user_font(reinterpret_cast<const std::uint8_t*>(image.data()), height);
  } else {
    // A short image is never read past its end: it is copied into a blank 3584-byte font,
    // so the glyph rows it does not supply load as blank, as a short font file does.
    std::vector<std::uint8_t> padded(kEgaSize, 0);
    std::copy(image.begin(), image.end(), padded.begin());
    load_user_font(padded.data(), height);
  }
  source_ = 0;
  return 0;
}

Value FontLib::K_ROMFNT(const Args& args) {
  if (args.empty() || !args[0].is_number()) return std::string();
  const double h = args[0].number();
  if (h != 14.0 && h != 16.0) return std::string();
  BiosRegs r;
  r.ax = kGetFontInformation;
  r.bx = static_cast<std::uint16_t>((h == 16.0 ? 6 : 2) << 8);
  r.es_bp = nullptr;
  bios_.int10(r);
  // An adapter without the service leaves the pointer unset: there is no ROM font to copy.
  if (r.es_bp == nullptr) return std::string();
  const std::size_t size = h == 16.0 ? kVgaSize : kEgaSize;
  return std::string(reinterpret_cast<const char*>(r.es_bp), size);
}

Value FontLib::K_FNTFILE(const Args& args) {
  std::unique_ptr<std::uint8_t[]> buffer =
      buffer_source_ ? buffer_source_(kReadBuffer) : default_buffer(kReadBuffer);
  if (!buffer) return 2;
  // Cleared, so the glyph rows that a short file does not supply load as blank.
  std::fill_n(buffer.get(), kReadBuffer, std::uint8_t{0});
  if (args.size() != 1 || !args[0].is_text()) return 1;
  const std::string& file_name = args[0].text();
  set_name(file_name);

  // A name with a zero byte in it names no file.
  if (file_name.find('\0') != std::string::npos) return 3;
  // O_NONBLOCK so that opening a FIFO never waits for a writer; only a regular file is a font.
  FileHandle file(::open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return 3;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 3;

  const long got = read_fully(file.get(), buffer.get(), kReadBuffer);
  if (got < 0) return 4;
  load_user_font(buffer.get(), height_for(static_cast<std::size_t>(got)));
  source_ = 0;
  return 0;
}

Value FontLib::K_FNTNAME(const Args& /*args*/) {
  return name_;
}

Value FontLib::K_FNTSRC(const Args& /*args*/) {
  return source_;
}

Value FontLib::K_ISEGA(const Args& /*args*/) {
  return answers_ega_information(bios_);
}

Value FontLib::K_ISVGA(const Args& /*args*/) {
  return answers_display_combination(bios_);
}

}  // namespace kalvoset
