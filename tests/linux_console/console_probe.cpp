// A small static helper run inside the test machine: it reads what a virtual console holds
// (font, Unicode map, screen, keyboard mode, terminal settings) and prints it on one line for
// the test on the host, and starts programs as another user.
//
//   console_probe font TTY        font WIDTH HEIGHT COUNT HEX (32 rows a glyph, row bytes)
//   console_probe unimap TTY      unimap COUNT HEX (unicode:glyph pairs, sorted)
//   console_probe screen N        screen ROWS COLS CURSOR-ROW CURSOR-COL HEX (/dev/vcsaN)
//   console_probe tty TTY         tty KEYBOARD-MODE IFLAG OFLAG CFLAG LFLAG
//   console_probe active          active N (the console in front)
//   console_probe asuser UID TTY PROGRAM ARGS...  PROGRAM as UID, TTY its standard input and
//                                 output, without a controlling terminal
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

int open_tty(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    std::printf("error open %s: %s\n", path, std::strerror(errno));
    std::exit(1);
  }
  return fd;
}

std::string hex(const unsigned char* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

int font(const char* tty) {
  const int fd = open_tty(tty);
  std::vector<unsigned char> data(512 * 4 * 32);
  console_font_op op{};
  op.op = KD_FONT_OP_GET;
  op.width = 32;
  op.height = 32;
  op.charcount = 512;
  op.data = data.data();
  if (::ioctl(fd, KDFONTOP, &op) != 0) {
    std::printf("error font: %s\n", std::strerror(errno));
    return 1;
  }
  const std::size_t bytes = (op.width + 7) / 8 * 32 * op.charcount;
  std::printf("font %u %u %u %s\n", op.width, op.height, op.charcount,
              hex(data.data(), bytes).c_str());
  return 0;
}

int unimap(const char* tty) {
  const int fd = open_tty(tty);
  unimapdesc d{};
  d.entry_ct = 0;
  d.entries = nullptr;
  if (::ioctl(fd, GIO_UNIMAP, &d) != 0 && errno != ENOMEM) {
    std::printf("error unimap: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<unipair> e(d.entry_ct);
  d.entries = e.data();
  if (!e.empty() && ::ioctl(fd, GIO_UNIMAP, &d) != 0) {
    std::printf("error unimap: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<std::pair<unsigned, unsigned>> pairs;
  for (const unipair& p : e) pairs.emplace_back(p.unicode, p.fontpos);
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  char buf[32];
  for (const auto& [u, g] : pairs) {
    std::snprintf(buf, sizeof buf, "%x:%x,", u, g);
    out += buf;
  }
  std::printf("unimap %zu %s\n", pairs.size(), out.c_str());
  return 0;
}

int screen(const char* n) {
  const std::string path = std::string("/dev/vcsa") + n;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::printf("error open %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<unsigned char> data(4 + 2 * 256 * 256);
  std::size_t got = 0;
  for (;;) {
    const ssize_t r = ::read(fd, data.data() + got, data.size() - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (got < 4) {
    std::printf("error short read of %s\n", path.c_str());
    return 1;
  }
  std::printf("screen %u %u %u %u %s\n", data[0], data[1], data[3], data[2],
              hex(data.data() + 4, got - 4).c_str());
  return 0;
}

int tty_state(const char* tty) {
  const int fd = open_tty(tty);
  int mode = -1;
  ::ioctl(fd, KDGKBMODE, &mode);
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    std::printf("error tcgetattr: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("tty %d %x %x %x %x\n", mode, t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
  return 0;
}

int active() {
  const int fd = open_tty("/dev/tty0");
  vt_stat s{};
  if (::ioctl(fd, VT_GETSTATE, &s) != 0) {
    std::printf("error VT_GETSTATE: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("active %u\n", s.v_active);
  return 0;
}

int as_user(int argc, char** argv) {
  const int uid = std::atoi(argv[2]);
  const int fd = open_tty(argv[3]);
  ::dup2(fd, 0);
  ::dup2(fd, 1);  // standard error stays where the caller put it
  if (fd > 2) ::close(fd);
  ::setsid();  // a session of its own: no controlling terminal
  if (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0) {
    std::perror("setuid");
    return 1;
  }
  (void)argc;
  ::execv(argv[4], argv + 4);
  std::perror("execv");
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "font" && argc == 3) return font(argv[2]);
  if (cmd == "unimap" && argc == 3) return unimap(argv[2]);
  if (cmd == "screen" && argc == 3) return screen(argv[2]);
  if (cmd == "tty" && argc == 3) return tty_state(argv[2]);
  if (cmd == "active" && argc == 2) return active();
  if (cmd == "asuser" && argc >= 5) return as_user(argc, argv);
  std::fprintf(
      stderr,
      "usage: console_probe font|unimap|tty TTY | screen N | active | asuser UID TTY PROGRAM...\n");
  return 2;
}
