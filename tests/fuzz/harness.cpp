// The fuzzing harnesses (see harness.h). Each case runs in a fresh folder under /dev/shm
// (or TMPDIR), which is removed afterwards; the invariants are checked on what is left.
#include "harness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "../shared/fixture_files.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/formats/bdf.h"
#include "kalvoset/formats/font_file.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/png_sheet.h"
#include "kalvoset/formats/psf.h"
#include "kalvoset/formats/raw.h"
#include "kalvoset/frontends/frontends.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"
#include "run.h"
#include "screens/export_dialog.h"
#include "screens/font_edit_session.h"
#include "screens/run_state.h"

namespace kalvoset::fuzz {

namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;

// Every special key of the key script, in the order the input bytes pick them.
constexpr std::array<const char*, 55> kSpecialKeys = {
    "Enter", "Esc",  "Tab", "Space",  "BS",    "Up",     "Down",   "Left", "Right", "Home", "End",
    "PgUp",  "PgDn", "Ins", "Del",    "F1",    "F2",     "F3",     "F4",   "F5",    "F6",   "F7",
    "F8",    "F9",   "F10", "C-Home", "C-End", "C-PgUp", "C-PgDn", "C-A",  "C-B",   "C-C",  "C-D",
    "C-E",   "C-F",  "C-G", "C-H",    "C-I",   "C-J",    "C-K",    "C-L",  "C-M",   "C-N",  "C-O",
    "C-P",   "C-Q",  "C-R", "C-S",    "C-T",   "C-U",    "C-V",    "C-W",  "C-X",   "C-Y",  "C-Z"};

// A fresh folder, removed with everything in it when the object goes.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    // Memory-backed when it can be: the safe writes flush every file.
    if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = base + "/kalvoset-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The fixture folder: fonts of both heights, files of wrong sizes, a long name, a name with
// control bytes, a directory and a symlink named like fonts.
struct Fixture {
  std::string name;
  std::string bytes;
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> kFixtures = {
      {"A.F16", pattern_bytes(4096, 1)},
      {"B.F14", pattern_bytes(3584, 2)},
      {"BIG.F16", pattern_bytes(4097, 3)},
      {"ODD.F14", pattern_bytes(100, 4)},
      {"EMPTY.F16", ""},
      {"LONG_NAME_OF_A_FONT_FILE_THAT_GOES_ON_AND_ON_AND_ON.F16", pattern_bytes(4096, 5)},
      {"CTL\x1b[2J\a\x9b\n.F14", pattern_bytes(3584, 6)},
      {"ROM.F16", std::string(reinterpret_cast<const char*>(Adapter::rom_font(16)), 4096)},
  };
  return kFixtures;
}

constexpr const char* kDirName = "SUB.F16";
constexpr const char* kLinkName = "LINK.F16";  // -> A.F16

void make_fixture_folder(const std::string& dir) {
  for (const Fixture& f : fixtures()) testing::put_file(dir + "/" + f.name, f.bytes);
  fs::create_directory(dir + "/" + kDirName);
  fs::create_symlink("A.F16", dir + "/" + kLinkName);
}

// The bytes of a map file: printable text, CR, LF and form feeds.
bool looks_like_map(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 32 && c < 127) || c == 13 || c == 10 || c == 12;
  });
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

std::string printable(const std::string& name) {
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// What a run may leave in the folder: every fixture unchanged, or gone (deleted), or made a
// font (saved, converted, copied onto, exported into) or a map file; new files are fonts,
// copies or map files; no temporary file; the directory and the link as they were.
std::string check_folder(const std::string& dir) {
  std::map<std::string, std::string> originals;
  for (const Fixture& f : fixtures()) originals[f.name] = f.bytes;
  std::set<std::string> original_bytes;
  for (const Fixture& f : fixtures()) original_bytes.insert(f.bytes);

  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir + "/" + kDirName, ec))) {
    return std::string(kDirName) + " is no longer a directory";
  }
  // The link may be deleted (Del on its list line removes the link, not the font it names);
  // if it is there, it is still a link: saves and copies write through it.
  const auto link = fs::symlink_status(dir + "/" + kLinkName, ec);
  if (fs::exists(link) && !fs::is_symlink(link)) {
    return std::string(kLinkName) + " is no longer a symlink";
  }
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".kvs-") != std::string::npos) return "temporary file left: " + printable(name);
    if (name == kDirName || name == kLinkName) continue;
    const auto st = fs::symlink_status(entry.path(), ec);
    if (!fs::is_regular_file(st)) return "unexpected entry " + printable(name);
    const std::optional<std::string> bytes = testing::read_file(entry.path().string());
    if (!bytes) return "unreadable " + printable(name);
    const auto it = originals.find(name);
    if (it != originals.end() && *bytes == it->second) continue;
    if (bytes->size() == 4096 || bytes->size() == 3584) continue;
    if (original_bytes.count(*bytes) != 0) continue;
    if (looks_like_map(*bytes)) continue;
    return printable(name) + " holds " + std::to_string(bytes->size()) +
           " bytes that no action of the script explains";
  }
  // The folder the link names the font through must still be reachable.
  if (!fs::is_directory(dir, ec)) return "the folder itself is gone";
  return "";
}

}  // namespace

std::string key_script_for(const std::uint8_t* data, std::size_t size) {
  std::string script;
  std::size_t start = 0;
  if (size >= 2 && data[0] == '!' && data[1] >= '0' && data[1] <= '9') start = 2;
  const std::size_t end = std::min(size, start + kMaxKeys);
  for (std::size_t i = start; i < end; ++i) {
    const std::uint8_t b = data[i];
    if (b == '<') {
      script += "<lt>";
    } else if (b == ' ') {
      script += "<Space>";
    } else if (b > 32 && b < 127) {
      script += static_cast<char>(b);
    } else {
      const std::size_t k = b < 32 ? b : static_cast<std::size_t>(b - 127) % kSpecialKeys.size();
      script += std::string("<") + kSpecialKeys[k] + ">";
    }
    script += ' ';
  }
  return script;
}

std::string run_program_case(const std::uint8_t* data, std::size_t size,
                             std::map<std::string, std::string>* left) {
  Scratch root;
  const std::string work = root.path() + "/work";
  const std::string home = root.path() + "/home";
  fs::create_directory(work);
  fs::create_directory(home);
  make_fixture_folder(work);

  std::vector<std::string> args = {"--ui=headless", "--keys=" + key_script_for(data, size),
                                   "--printer=file:" + root.path() + "/printer.out"};
  if (size >= 2 && data[0] == '!' && data[1] >= '0' && data[1] <= '9') {
    const std::size_t pick = static_cast<std::size_t>(data[1] - '0');
    args.push_back(pick < fixtures().size() ? fixtures()[pick].name : kDirName);
  }
  // KALVOSET_FUZZ_DUMP=FILE keeps the screen as the run left it (to look into a case).
  if (const char* dump = std::getenv("KALVOSET_FUZZ_DUMP"))
    args.push_back(std::string("--dump-screen=") + dump);
  RunEnv env;
  env.cwd = work;
  env.env = std::map<std::string, std::string>{{"HOME", home}, {"TZ", "UTC"}};
  // Map printing polls once per group of eight characters (32 groups); nothing else polls.
  env.idle_poll_limit = 64 * (kMaxKeys + 1);
  // Every picture is drawn from the changed cells, as the window draws it, and compared with
  // a full redraw (9-pixel cells for inputs of odd length, the cursor off at every third).
  ScreenRenderer renderer(size % 2 == 1 ? kWideDots : kNarrowDots);
  std::string drawing_fault;
  int presents = 0;
  env.present_observer = [&](const Adapter& adapter) {
    const bool cursor_on = ++presents % 3 != 0;
    renderer.update(adapter, cursor_on);
    Frame full;
    render_frame(adapter, full, cursor_on, renderer.dots());
    if (drawing_fault.empty() && full.rgba != renderer.frame().rgba) {
      drawing_fault =
          "the picture drawn from the changed cells differs from a full redraw at "
          "present " +
          std::to_string(presents);
    }
  };

  const int fds_before = open_descriptors();
  std::ostringstream out, err;
  const int status = run_kalvoset(args, out, err, env);
  const int fds_after = open_descriptors();

  if (status != 0 && status != 3) {
    return "exit status " + std::to_string(status) + ": " + err.str();
  }
  if (!drawing_fault.empty()) return drawing_fault;
  if (fds_after != fds_before) {
    return "descriptors open before " + std::to_string(fds_before) + ", after " +
           std::to_string(fds_after);
  }
  if (left != nullptr) {
    left->clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(work, ec)) {
      if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) {
        (*left)[entry.path().filename().string()] =
            testing::read_file(entry.path().string()).value_or("");
      }
    }
  }
  std::string fault = check_folder(work);
  if (!fault.empty()) return fault;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root.path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "work" && name != "home" && name != "printer.out") {
      return "written outside the folder: " + printable(name);
    }
  }
  return "";
}

namespace {

// The headless keys of a loader case: none, so that the first key wait ends the run there.
struct Rig {
  explicit Rig(std::vector<int> keys) : frontend(std::move(keys)) {}
  Adapter adapter;
  FontLib lib{adapter};
  HeadlessFrontEnd frontend;
  Console con{adapter, &frontend};
  RunState run;
  bool shows(const std::string& text) const {
    for (int r = 0; r < Adapter::kRows; ++r) {
      std::string row;
      for (int c = 0; c < Adapter::kCols; ++c) row += static_cast<char>(adapter.cell(r, c).ch);
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace

namespace {

// The name a font's file gets so that reading it back takes it for what it is.
std::string name_for(const FontFile& font) {
  std::string name = font.format == FontFormat::Raw    ? "X.F16"
                     : font.format == FontFormat::Psf1 ? "X.PSFU"
                     : font.format == FontFormat::Psf2 ? "X.PSF"
                                                       : "X.BDF";
  return font.gzipped ? name + ".GZ" : name;
}

// The formats library on the bytes: read under each kind of name, then every writer on what
// was read.
std::string formats_case(const std::string& bytes) {
  const bool raw_size = has_raw_font_size(bytes.size());
  FontRequirements tools;
  tools.glyph_count = 256;
  tools.cell_8x14_or_8x16 = true;
  for (const char* name : {"", "X.F16", "X.PSF", "X.psfu", "X.PSF.GZ", "X.BDF"}) {
    const Result<FontFile> font = read_font_file(bytes, name);
    const Result<FontFile> for_tools = read_font_file(bytes, name, tools);
    if (for_tools && !font) return std::string("a font the tools take is refused: ") + name;
    if (for_tools && !(*for_tools == *font))
      return std::string("requirements changed a font: ") + name;
    const bool raw_name = !has_font_format_ending(name);
    if (raw_size && raw_name) {
      // A raw font's size under a raw name: always the raw font, byte for byte.
      if (!font || font->format != FontFormat::Raw || font->glyphs != bytes || font->gzipped)
        return std::string("a file of a raw font's size was not read as raw: ") + name;
    }
    if (!font) {
      if (font.error().message.empty()) return std::string("a refusal without a reason: ") + name;
      continue;
    }
    if (font->glyphs.size() != static_cast<std::size_t>(font->glyph_count) * font->glyph_bytes())
      return "the glyphs do not fill the font";
    if (font->unicode && font->unicode->size() != static_cast<std::size_t>(font->glyph_count))
      return "the table is not one entry per glyph";
    // Every writer: a refusal is fine (PSF1 and BDF hold less), a crash is not; what PSF2
    // writes is read back with the same glyphs and table.
    static_cast<void>(write_raw_font(*font));
    static_cast<void>(write_psf1(*font));
    static_cast<void>(write_bdf(*font, "fuzz"));
    static_cast<void>(write_png_sheet(*font));
    const Result<std::string> v2 = write_psf2(*font);
    if (!v2) return "PSF2 refused a font that was read: " + v2.error().message;
    const Result<FontFile> back = read_font_file(*v2, "X.PSF");
    if (!back || back->glyphs != font->glyphs || back->unicode != font->unicode)
      return "PSF2 written from a font read does not read back the same";
    const Result<std::string> packed = gzip_compress(*v2);
    if (!packed) return "gzip refused to compress";
    const Result<std::string> unpacked = gzip_decompress(*packed, v2->size());
    if (!unpacked || *unpacked != *v2) return "gzip did not give back its bytes";
  }
  return "";
}

}  // namespace

std::string run_roundtrip_case(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"", "X.PSF", "X.PSF.GZ", "X.BDF"}) {
    const Result<FontFile> font = read_font_file(bytes, name);
    if (!font) continue;
    const Result<std::string> written = write_font_file(*font);
    if (!written) return "a font read is not written in its own format: " + written.error().message;
    const Result<FontFile> back = read_font_file(*written, name_for(*font));
    if (!back) return "what was written is not read back: " + back.error().message;
    if (!(*back == *font))
      return std::string("the round trip changed the font (") + format_name(font->format) + ")";
    // Written again, the bytes are the same.
    const Result<std::string> again = write_font_file(*back);
    if (!again || *again != *written) return "a second write gave other bytes";
  }
  return "";
}

std::string run_loader_case(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (std::string fault = formats_case(bytes); !fault.empty()) return fault;
  Scratch root;
  const std::string path = root.path() + "/X.F16";
  testing::put_file(path, bytes);
  const bool font_size = size == 4096 || size == 3584;

  // The library's loader: any regular file loads (short files leave blank rows).
  {
    Adapter adapter;
    FontLib lib(adapter);
    const Value result = lib.K_FNTFILE({path});
    if (!result.is_number() || result.number() != 0) return "K_FNTFILE refused a regular file";
    // The bytes as a name: never a crash, a number in every case.
    const Value odd = lib.K_FNTFILE({bytes});
    if (!odd.is_number()) return "K_FNTFILE gave no number for a strange name";
  }
  // The font edit's reader: a file without a PSF or gzip header opens when it has 3584 or
  // 4096 bytes or more (a raw font's first bytes); a PSF font (plain or compressed) opens
  // when it is one the editor edits. Whatever is refused is told.
  {
    Rig rig({});
    rig.con.files().set_base(root.path());
    // The edit ends where the keys run out, or by itself.
    static_cast<void>(K_FNTEDIT(rig.con, rig.lib, rig.run, "X.F16"));
    const bool opened = rig.shows("CHARACTER MAP");
    const bool headed = is_psf1(bytes) || is_psf2(bytes) || is_gzip(bytes);
    const Result<FontFile> editable = editable_font(bytes, "X.F16");
    const bool should_open = headed && !font_size ? editable.has_value() : font_size || size > 4096;
    if (opened != should_open)
      return "font edit opened " + std::to_string(size) + " bytes: " + (opened ? "yes" : "no");
    if (!should_open) {
      const std::string& message = editable.error().message;
      if (!rig.shows(message.substr(0, std::min<std::size_t>(message.find(';'), 40))))
        return "no message for a file that is no font: " + printable(message);
    }
    if (opened && headed && !font_size && editable->format != FontFormat::Raw &&
        !rig.shows(std::string("- ") + format_name(editable->format))) {
      return "the font line does not name the format";
    }
  }
  // The export's destination reader: a wrong size is refused with a message; a font goes on
  // to the range entry, and is written back as it was when nothing is exported.
  testing::put_file(root.path() + "/DEST.F16", bytes);
  for (const char* keys : {"DEST.F16<Enter>", "DEST.F16<Enter><Esc>"}) {
    Rig rig(parse_key_script(keys).value());
    rig.con.files().set_base(root.path());
    static_cast<void>(ExportDialog(rig.con, rig.run).run(pattern_bytes(4096, 9), 65));
    if (std::string(keys).find("Esc") == std::string::npos) {
      const bool refused = rig.shows("Invalid Font File !");
      if (refused == font_size) {
        return std::string("export ") + (font_size ? "refused" : "took") + " a destination of " +
               std::to_string(size) + " bytes";
      }
    }
    if (testing::read_file(root.path() + "/DEST.F16") != bytes)
      return "export changed its destination";
  }
  if (testing::read_file(path) != bytes) return "a reader changed the file";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root.path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "X.F16" && name != "DEST.F16") return "left behind: " + printable(name);
  }
  return "";
}

}  // namespace kalvoset::fuzz
