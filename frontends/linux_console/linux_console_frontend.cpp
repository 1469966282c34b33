// The Linux virtual console front-end (system calls only; the logic is in
// linux_console_logic.cpp).
//
// The console's state is read before anything is changed and kept in one static record,
// so that a signal handler can give it back with async-signal-safe calls only (ioctl,
// write, tcsetattr). VT switches are taken in process mode: the kernel asks before the
// console is left (the console's own font goes back, then the switch is allowed) and tells
// when it comes back (the edited font is loaded again and every cell redrawn). The mouse
// comes from the kernel's event devices (linux_console_mouse_devices.cpp), where they can
// be read.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kalvoset/base/write_all.h"
#include "kalvoset/console/files.h"
#include "kalvoset/frontends/exit_restore.h"
#include "kalvoset/frontends/linux_console.h"
#include "kalvoset/frontends/linux_console_logic.h"
#include "linux_console_mouse_devices.h"

namespace kalvoset {

namespace {

// The largest font the console can hand over through the font query: 512 glyphs, up to 32
// dots wide (4 bytes a row), 32 rows.
constexpr std::size_t kSavedFontBytes = 512 * 4 * 32;
constexpr int kReleaseSignal = SIGUSR1;
constexpr int kAcquireSignal = SIGUSR2;

// What the console had before the front-end started.
struct SavedConsole {
  volatile sig_atomic_t active = 0;
  int fd = -1;      // the console as standard input: keys and ioctls
  int out_fd = -1;  // the console for output (standard output, or the console opened again)
  termios tio{};
  int keyboard_mode = K_UNICODE;
  vt_mode switching{};
  bool switching_saved = false;
  console_font_op font{};
  std::array<unsigned char, kSavedFontBytes> font_data{};
  unimapdesc unimap{};
  std::vector<unipair> unimap_entries;
  bool unimap_saved = false;
  std::array<unsigned short, E_TABSZ> screen_map{};
  bool screen_map_saved = false;
  std::array<char, 128> end{};
  std::size_t end_len = 0;
  // Set by the switch signals, taken up by the front-end outside the handler.
  volatile sig_atomic_t release_asked = 0;
  volatile sig_atomic_t acquire_told = 0;
};

SavedConsole g_saved;

// Puts the console's own font back (also when it is left for another console).
void put_back_font() {
  console_font_op op = g_saved.font;
  op.op = KD_FONT_OP_SET;
  op.data = g_saved.font_data.data();
  ::ioctl(g_saved.fd, KDFONTOP, &op);
}

// Gives the console back as it was; async-signal-safe.
void restore_console_raw() {
  if (!g_saved.active) return;
  g_saved.active = 0;
  const int fd = g_saved.fd;
  write_all(g_saved.out_fd, g_saved.end.data(), g_saved.end_len);
  put_back_font();
  if (g_saved.unimap_saved) {
    unimapinit init{};
    ::ioctl(fd, PIO_UNIMAPCLR, &init);
    if (g_saved.unimap.entry_ct > 0) ::ioctl(fd, PIO_UNIMAP, &g_saved.unimap);
  }
  if (g_saved.screen_map_saved) ::ioctl(fd, PIO_UNISCRNMAP, g_saved.screen_map.data());
  ::ioctl(fd, KDSKBMODE, g_saved.keyboard_mode);
  if (g_saved.switching_saved) ::ioctl(fd, VT_SETMODE, &g_saved.switching);
  ::tcsetattr(fd, TCSANOW, &g_saved.tio);
}

void on_switch_signal(int sig) {
  if (sig == kReleaseSignal) g_saved.release_asked = 1;
  if (sig == kAcquireSignal) g_saved.acquire_told = 1;
}

void install_handlers() {
  exit_restore::save_actions({kReleaseSignal, kAcquireSignal});
  exit_restore::arm({&restore_console_raw, &restore_console_raw});
  for (int sig : {kReleaseSignal, kAcquireSignal}) {
    struct sigaction sa {};
    sa.sa_handler = &on_switch_signal;  // no SA_RESTART: a waiting read wakes up
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

void remove_handlers() {
  exit_restore::put_back_actions();
}

std::string reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Reads the font of the console on fd into g_saved.font; false when it cannot be read.
bool read_console_font(int fd) {
  console_font_op op{};
  op.op = KD_FONT_OP_GET;
  op.width = 32;
  op.height = 32;
  op.charcount = 512;
  op.data = g_saved.font_data.data();
  if (::ioctl(fd, KDFONTOP, &op) != 0) return false;
  g_saved.font = op;
  return true;
}

// The console for output: standard output when it is the same console as standard input,
// else the console opened again for writing; -1 when it cannot be opened.
int open_output(int fd) {
  struct stat in {
  }, out{};
  if (::fstat(fd, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) &&
      out.st_rdev == in.st_rdev) {
    return STDOUT_FILENO;
  }
  const char* name = ::ttyname(fd);
  if (name == nullptr) return -1;
  return ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// The console's columns and rows; nullopt when the kernel does not tell them.
std::optional<vt::ConsoleSize> console_size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return vt::ConsoleSize{ws.ws_col, ws.ws_row};
}

// The text of a small system file without its line end; empty when it cannot be read.
std::string read_system_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::array<char, 256> buf{};
  const ssize_t got = ::read(fd, buf.data(), buf.size());
  ::close(fd);
  if (got <= 0) return "";
  std::string text(buf.data(), static_cast<std::size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

// The console drivers the kernel has registered (at most 16), bound or not.
std::vector<vt::ConsoleDriver> console_drivers() {
  std::vector<vt::ConsoleDriver> drivers;
  for (int i = 0; i < 16; ++i) {
    const std::string dir = "/sys/class/vtconsole/vtcon" + std::to_string(i) + "/";
    std::string name = read_system_file(dir + "name");
    if (name.empty()) continue;
    drivers.push_back(vt::ConsoleDriver{read_system_file(dir + "bind") == "1", std::move(name)});
  }
  return drivers;
}

// Loads a blank font of the editor's tallest cells and tells why the console cannot show
// the editor with it: the load refused, or the size the kernel gives the console then too
// small; empty when it can.
std::string try_editor_cells(int fd) {
  std::vector<std::uint8_t> blank(static_cast<std::size_t>(vt::kFontGlyphs * vt::kFontRowsPerGlyph),
                                  0);
  console_font_op op{};
  op.op = KD_FONT_OP_SET;
  op.width = vt::kEditorCellWidth;
  op.height = vt::kEditorCellHeight;
  op.charcount = vt::kFontGlyphs;
  op.data = blank.data();
  if (::ioctl(fd, KDFONTOP, &op) != 0) return reason("cannot load a font into the console");
  const std::optional<vt::ConsoleSize> loaded = console_size(fd);
  return loaded ? vt::loaded_size_refusal(*loaded) : "";
}

bool is_virtual_console(int fd) {
  char type = 0;
  return ::isatty(fd) == 1 && ::ioctl(fd, KDGKBTYPE, &type) == 0;
}

vt::KeyboardMap read_keyboard_map(int fd) {
  vt::KeyboardMap map = vt::us_keyboard_map();
  // Kernel keymap tables: 0 plain, 1 Shift, 2 AltGr, 3 Shift+AltGr.
  std::array<std::uint16_t, vt::KeyboardMap::kKeys>* tables[] = {&map.plain, &map.shift, &map.altgr,
                                                                 &map.shift_altgr};
  for (int t = 0; t < 4; ++t) {
    for (int k = 0; k < vt::KeyboardMap::kKeys; ++k) {
      kbentry e{};
      e.kb_table = static_cast<unsigned char>(t);
      e.kb_index = static_cast<unsigned char>(k);
      if (::ioctl(fd, KDGKBENT, &e) != 0) return vt::us_keyboard_map();
      (*tables[t])[static_cast<std::size_t>(k)] = e.kb_value;
    }
  }
  return map;
}

class LinuxConsoleFrontEnd : public FrontEnd {
 public:
  LinuxConsoleFrontEnd(int fd, int out_fd, vt::KeyboardMap map, bool num_lock, bool caps_lock)
      : fd_(fd), out_fd_(out_fd), keys_(map, num_lock, caps_lock) {
    mouse_.open_all();
  }

  ~LinuxConsoleFrontEnd() override {
    restore_console_raw();
    remove_handlers();
    if (out_fd_ != STDOUT_FILENO) ::close(out_fd_);
  }

  void present(const Adapter& adapter) override {
    adapter_ = &adapter;
    take_switch_requests();
    if (!shown_) return;
    show(adapter);
  }

  std::optional<int> wait_key() override {
    for (;;) {
      const std::optional<InputEvent> event = next_input(-1);
      if (event) {
        if (const int* code = std::get_if<int>(&*event)) return *code;
        continue;  // a mouse event, passed over
      }
      if (ended_) return std::nullopt;
    }
  }

  int poll_key() override {
    while (const std::optional<InputEvent> event = next_input(0)) {
      if (const int* code = std::get_if<int>(&*event)) return *code;
    }
    return 0;
  }

  std::optional<InputEvent> wait_input() override {
    for (;;) {
      if (std::optional<InputEvent> event = next_input(-1)) return event;
      if (ended_) return std::nullopt;
    }
  }

  std::optional<InputEvent> poll_input() override { return next_input(0); }

 private:
  void show(const Adapter& adapter) {
    if (!font_loaded_ || adapter.font_generation() != font_generation_) {
      // One font load for every change of font memory, however many glyphs changed.
      std::vector<std::uint8_t> data = vt::console_font_buffer(adapter);
      console_font_op op{};
      op.op = KD_FONT_OP_SET;
      op.width = 8;
      op.height = static_cast<unsigned>(adapter.cell_height());
      op.charcount = static_cast<unsigned>(vt::console_font_glyphs(adapter));
      op.data = data.data();
      ::ioctl(fd_, KDFONTOP, &op);
      font_generation_ = adapter.font_generation();
      font_loaded_ = true;
    }
    const std::string bytes = screen_.update(adapter, mouse_.pointer().cell_index());
    write_all(out_fd_, bytes.data(), bytes.size());
  }

  // Answers the kernel's questions about VT switches.
  void take_switch_requests() {
    if (g_saved.release_asked) {
      g_saved.release_asked = 0;
      // The other console gets this console's own font back (the VGA text console's font
      // is one for all consoles).
      put_back_font();
      font_loaded_ = false;
      shown_ = false;
      ::ioctl(fd_, VT_RELDISP, 1);
    }
    if (g_saved.acquire_told) {
      g_saved.acquire_told = 0;
      ::ioctl(fd_, VT_RELDISP, VT_ACKACQ);
      shown_ = true;
      keys_.release_all();
      mouse_.pointer().release_all();
      // A mouse plugged in meanwhile is taken up; one unplugged is let go.
      mouse_.open_all();
      screen_.invalidate();
      const std::string start = vt::start_bytes();
      write_all(out_fd_, start.data(), start.size());
      if (adapter_ != nullptr) show(*adapter_);
    }
  }

  // Reads the mouse devices that have input; the pointer is drawn again where it moved.
  void read_mouse(const pollfd* entries) {
    const int before = mouse_.pointer().cell_index();
    std::vector<MouseEvent> events;
    mouse_.read_ready(entries, shown_, events);
    for (const MouseEvent& e : events) pending_.emplace_back(e);
    if (shown_ && adapter_ != nullptr && mouse_.pointer().cell_index() != before) show(*adapter_);
  }

  // The next key or mouse event, waiting up to timeout_ms (-1: as long as it takes); nullopt
  // when none came.
  std::optional<InputEvent> next_input(int timeout_ms) {
    for (;;) {
      take_switch_requests();
      if (!pending_.empty()) {
        const InputEvent event = pending_.front();
        pending_.pop_front();
        return event;
      }
      if (ended_) return std::nullopt;
      std::vector<pollfd> entries{pollfd{fd_, POLLIN, 0}};
      mouse_.add_poll_entries(entries);
      const int n = ::poll(entries.data(), entries.size(), timeout_ms);
      if (n < 0 && errno == EINTR) continue;
      const pollfd& p = entries[0];
      if (n < 0 || (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
                    (p.revents & POLLIN) == 0)) {
        ended_ = true;
        return std::nullopt;
      }
      if (n == 0) return std::nullopt;
      if (entries.size() > 1) read_mouse(&entries[1]);
      if ((p.revents & POLLIN) == 0) {
        if (pending_.empty() && timeout_ms == 0) return std::nullopt;
        continue;
      }
      std::array<std::uint8_t, 64> buf{};
      const ssize_t got = ::read(fd_, buf.data(), buf.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        ended_ = true;
        return std::nullopt;
      }
      for (ssize_t i = 0; i < got; ++i) {
        const vt::KeyEvent ev = keys_.feed(buf[static_cast<std::size_t>(i)]);
        if (ev.kind == vt::KeyEvent::Kind::Key) pending_.emplace_back(ev.value);
        if (ev.kind == vt::KeyEvent::Kind::SwitchConsole) ::ioctl(fd_, VT_ACTIVATE, ev.value);
      }
      if (pending_.empty() && timeout_ms == 0) return std::nullopt;
    }
  }

  int fd_;
  int out_fd_;
  vt::KeyDecoder keys_;
  vt::ScreenWriter screen_;
  vt::MouseDevices mouse_;
  const Adapter* adapter_ = nullptr;
  std::deque<InputEvent> pending_;
  bool shown_ = true;  // the console is in front (not switched away)
  bool font_loaded_ = false;
  std::uint64_t font_generation_ = 0;
  bool ended_ = false;
};

}  // namespace

bool linux_console_available() {
  const int fd = STDIN_FILENO;
  if (!is_virtual_console(fd)) return false;
  console_font_op op{};
  op.op = KD_FONT_OP_GET;
  op.width = 32;
  op.height = 32;
  op.charcount = 512;
  op.data = nullptr;  // the font's size only
  return ::ioctl(fd, KDFONTOP, &op) == 0;
}

Result<std::unique_ptr<FrontEnd>> make_linux_console_frontend() {
  if (g_saved.active) return fail("the Linux console front-end is already running");
  const int fd = STDIN_FILENO;
  if (!is_virtual_console(fd)) return fail("standard input is not a Linux virtual console");

  // Everything is read before anything is changed.
  if (!read_console_font(fd)) return fail(reason("cannot read the console's font"));
  int mode = 0;
  if (::ioctl(fd, KDGKBMODE, &mode) != 0) return fail(reason("cannot read the keyboard mode"));
  // Setting the mode it has changes nothing and tells whether the program may change the
  // console at all (its controlling terminal, or CAP_SYS_TTY_CONFIG).
  if (::ioctl(fd, KDSKBMODE, mode) != 0) {
    if (errno == EPERM || errno == EACCES) {
      return fail(
          "no right to change this console (it is not the program's controlling terminal and "
          "the program lacks CAP_SYS_TTY_CONFIG)");
    }
    return fail(reason("cannot set the keyboard mode"));
  }
  // The console's size as the editor's font will make it: on a framebuffer console the
  // cells follow the font (a console of 64x24 cells of 16x32 dots has 128x48 of 8x16). One
  // too small even at the most it can have is refused here, before anything is changed; the
  // font load below has the last word.
  const std::optional<vt::ConsoleSize> own_size = console_size(fd);
  if (own_size) {
    const vt::ConsoleKind kind =
        vt::console_kind(static_cast<int>(g_saved.font.width), console_drivers());
    const std::string refusal =
        vt::console_size_refusal(kind, *own_size, static_cast<int>(g_saved.font.width),
                                 static_cast<int>(g_saved.font.height));
    if (!refusal.empty()) return fail(refusal);
  }
  if (::tcgetattr(fd, &g_saved.tio) != 0) return fail(reason("cannot read the terminal settings"));
  const int out_fd = open_output(fd);
  if (out_fd < 0) return fail(reason("cannot open the console for output"));
  g_saved.keyboard_mode = mode;

  g_saved.unimap_saved = false;
  unimapdesc probe{};
  probe.entry_ct = 0;
  probe.entries = nullptr;
  // The first query only tells how many entries there are.
  if (::ioctl(fd, GIO_UNIMAP, &probe) == 0 || errno == ENOMEM) {
    g_saved.unimap_entries.assign(probe.entry_ct, unipair{});
    g_saved.unimap.entry_ct = probe.entry_ct;
    g_saved.unimap.entries = g_saved.unimap_entries.data();
    if (probe.entry_ct == 0 || ::ioctl(fd, GIO_UNIMAP, &g_saved.unimap) == 0) {
      g_saved.unimap_saved = true;
    }
  }
  g_saved.screen_map_saved = ::ioctl(fd, GIO_UNISCRNMAP, g_saved.screen_map.data()) == 0;
  g_saved.switching_saved = ::ioctl(fd, VT_GETMODE, &g_saved.switching) == 0;
  char leds = 0;
  const bool leds_known = ::ioctl(fd, KDGKBLED, &leds) == 0;
  const vt::KeyboardMap map = read_keyboard_map(fd);

  // The console goes back to UTF-8 output when its keyboard was in Unicode mode (the two
  // are set together by the console setup).
  const std::string end = vt::end_bytes(mode == K_UNICODE);
  std::memcpy(g_saved.end.data(), end.data(), end.size());
  g_saved.fd = fd;
  g_saved.out_fd = out_fd;
  g_saved.release_asked = 0;
  g_saved.acquire_told = 0;

  install_handlers();
  g_saved.end_len = 0;  // nothing sent yet that the end would undo
  g_saved.active = 1;
  // The size the kernel really gives the console with a font of the editor's tallest cells
  // (a blank one until the first screen): a console that comes out smaller (the kernel
  // refused the resize, a framebuffer too small) is given back before anything is drawn.
  if (const std::string why = try_editor_cells(fd); !why.empty()) {
    restore_console_raw();
    remove_handlers();
    if (out_fd != STDOUT_FILENO) ::close(out_fd);
    return fail(why);
  }
  g_saved.end_len = end.size();
  termios raw = g_saved.tio;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
  if (::ioctl(fd, KDSKBMODE, K_MEDIUMRAW) != 0) {
    const std::string why = reason("cannot switch the keyboard to key codes");
    restore_console_raw();
    remove_handlers();
    if (out_fd != STDOUT_FILENO) ::close(out_fd);
    return fail(why);
  }
  ::tcflush(fd, TCIFLUSH);
  vt_mode process{};
  process.mode = VT_PROCESS;
  process.relsig = static_cast<short>(kReleaseSignal);
  process.acqsig = static_cast<short>(kAcquireSignal);
  ::ioctl(fd, VT_SETMODE, &process);
  const std::string start = vt::start_bytes();
  write_all(out_fd, start.data(), start.size());
  return std::make_unique<LinuxConsoleFrontEnd>(
      fd, out_fd, map, leds_known && (leds & LED_NUM) != 0, leds_known && (leds & LED_CAP) != 0);
}

}  // namespace kalvoset
