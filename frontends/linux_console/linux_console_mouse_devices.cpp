// The event devices of the Linux console front-end's mouse (see linux_console_mouse_devices.h).
#include "linux_console_mouse_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

namespace kalvoset::vt {

// The decoder uses its own copies of the kernel's codes; these checks stop the build if one
// differs from linux/input.h.
static_assert(input_code::kEvSyn == EV_SYN && input_code::kEvKey == EV_KEY &&
              input_code::kEvRel == EV_REL && input_code::kEvAbs == EV_ABS);
static_assert(input_code::kSynReport == SYN_REPORT && input_code::kSynDropped == SYN_DROPPED);
static_assert(input_code::kRelX == REL_X && input_code::kRelY == REL_Y &&
              input_code::kRelWheel == REL_WHEEL);
static_assert(input_code::kAbsX == ABS_X && input_code::kAbsY == ABS_Y);
static_assert(input_code::kBtnLeft == BTN_LEFT && input_code::kBtnRight == BTN_RIGHT &&
              input_code::kBtnMiddle == BTN_MIDDLE && input_code::kBtnTouch == BTN_TOUCH);

namespace {

constexpr std::size_t kLongBits = sizeof(unsigned long) * CHAR_BIT;

// The bits of one of a device's capability sets (event types, keys, axes), large enough for
// the largest (the keys).
using BitSet = std::array<unsigned long, (KEY_MAX + kLongBits) / kLongBits>;

bool has(const BitSet& set, unsigned bit) {
  // A bit beyond the set counts as absent instead of reading past the array.
  return bit / kLongBits < set.size() && ((set[bit / kLongBits] >> (bit % kLongBits)) & 1UL) != 0;
}

bool read_bits(int fd, unsigned type, BitSet& set) {
  // Cleared first, since the kernel may fill only part of the array. Type 0 asks for the event
  // types themselves.
  set.fill(0);
  return ::ioctl(fd, EVIOCGBIT(type, sizeof(set)), set.data()) >= 0;
}

std::optional<AxisRange> axis_range(int fd, unsigned axis) {
  input_absinfo info{};
  if (::ioctl(fd, EVIOCGABS(axis), &info) != 0 || info.maximum <= info.minimum) {
    return std::nullopt;
  }
  return AxisRange{info.minimum, info.maximum, info.resolution};
}

// The decoder for a device that moves a pointer, or nullopt for any other device (a
// keyboard, a touchpad, a joystick).
std::optional<DeviceDecoder> pointer_device(int fd) {
  BitSet types, keys;
  // The types are asked first, then the keys: without a left button a device is no pointer here,
  // whatever axes it has.
  if (!read_bits(fd, 0, types) || !has(types, EV_KEY) || !read_bits(fd, EV_KEY, keys) ||
      !has(keys, BTN_LEFT)) {
    return std::nullopt;
  }
  // Relative motion is tried first, so a device with both kinds of axes is decoded as a mouse.
  if (has(types, EV_REL)) {
    BitSet rel;
    if (read_bits(fd, EV_REL, rel) && has(rel, REL_X) && has(rel, REL_Y)) return DeviceDecoder();
  }
  if (has(types, EV_ABS)) {
    BitSet abs;
    if (read_bits(fd, EV_ABS, abs) && has(abs, ABS_X) && has(abs, ABS_Y)) {
      // Both axes need a usable range; with only one the device is passed over.
      const std::optional<AxisRange> x = axis_range(fd, ABS_X), y = axis_range(fd, ABS_Y);
      // A touchpad reports where the finger is on the pad, not where the pointer should be.
      if (x && y) {
        return has(keys, BTN_TOOL_FINGER) ? DeviceDecoder::touchpad(*x, *y) : DeviceDecoder(*x, *y);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void MouseDevices::open_all() {
  // Makes a repeated call start afresh, without leaking descriptors or listing a device twice.
  close_all();
  DIR* dir = ::opendir("/dev/input");
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    const std::string path = std::string("/dev/input/") + entry->d_name;
    // O_NONBLOCK is essential: read_ready reads until nothing is left, and would otherwise hang
    // there.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    std::optional<DeviceDecoder> decoder = pointer_device(fd);
    if (!decoder) {
      ::close(fd);
      continue;
    }
    // Event times from the clock the double clicks are counted on, whatever the devices
    // of other programs use.
    int clock = CLOCK_MONOTONIC;
    ::ioctl(fd, EVIOCSCLOCKID, &clock);
    // From here devices_ owns the descriptor; close_all or read_ready closes it.
    devices_.push_back(Device{fd, *decoder});
  }
  ::closedir(dir);
}

void MouseDevices::close_all() {
  // Device has no destructor of its own, so clearing the list alone would leave the descriptors
  // open.
  for (const Device& d : devices_) ::close(d.fd);
  devices_.clear();
}

void MouseDevices::add_poll_entries(std::vector<pollfd>& entries) const {
  for (const Device& d : devices_) entries.push_back(pollfd{d.fd, POLLIN, 0});
}

// Entries are matched to devices by position, so the list must not change between add_poll_entries
// and this call.
void MouseDevices::read_ready(const pollfd* entries, bool deliver, std::vector<MouseEvent>& out) {
  // Closing waits until the loop is over: erasing at once would shift later devices away from
  // their entries.
  std::vector<int> gone;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const short revents = entries[i].revents;
    // Any flag leads to a read, errors and hang-ups included; the failing read then marks the
    // device as gone.
    if (revents == 0) continue;
    Device& device = devices_[i];
    for (;;) {
      std::array<input_event, 64> buf{};
      const ssize_t got = ::read(device.fd, buf.data(), sizeof(buf));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      if (got <= 0) {  // unplugged (ENODEV) or broken
        gone.push_back(device.fd);
        break;
      }
      const std::size_t count = static_cast<std::size_t>(got) / sizeof(input_event);
      for (std::size_t k = 0; k < count; ++k) {
        const input_event& e = buf[k];
        DeviceEvent event;
        event.type = e.type;
        event.code = e.code;
        event.value = e.value;
        // Seconds and microseconds become milliseconds: 12 s and 345678 us give 12345.
        event.time_ms = static_cast<long>(e.input_event_sec) * 1000 +
                        static_cast<long>(e.input_event_usec) / 1000;
        const std::optional<PointerReport> report = device.decoder.feed(event);
        // The decoder is fed even when nothing is delivered, so its touch state and half-gathered
        // reports stay in step with the device. The pointer and its held buttons do not change
        // meanwhile.
        if (!report || !deliver) continue;
        for (const MouseEvent& m : pointer_.apply(*report)) out.push_back(m);
      }
      // A partly filled buffer means the queue was emptied, which saves a further read; a full one
      // may have left events behind.
      if (count < buf.size()) break;
    }
  }
  for (int fd : gone) {
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
      // Found by descriptor, because each erase moves the positions of the devices after it.
      if (it->fd == fd) {
        ::close(fd);
        devices_.erase(it);
        break;
      }
    }
  }
}

}  // namespace kalvoset::vt
