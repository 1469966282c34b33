// The kernel's event devices that move the Linux console front-end's pointer: every mouse
// (relative motion) and tablet (absolute positions) that can be read. Without any (none
// attached, or no right to read them) the front-end simply has no mouse.
#pragma once

#include <poll.h>

#include <vector>

#include "kalvoset/frontends/linux_console_mouse.h"

namespace kalvoset::vt {

class MouseDevices {
 public:
  MouseDevices() = default;
  MouseDevices(const MouseDevices&) = delete;
  MouseDevices& operator=(const MouseDevices&) = delete;
  ~MouseDevices() { close_all(); }

  // Opens every event device under /dev/input that has X and Y axes (relative or absolute)
  // and a left button; those it cannot open are passed over.
  void open_all();
  void close_all();
  bool empty() const { return devices_.empty(); }

  // One poll entry for each device, appended in the devices' order.
  void add_poll_entries(std::vector<pollfd>& entries) const;
  // Reads every device whose entry (entries[0] is the first device's) has input. With
  // `deliver` the reports move the pointer and their mouse events go to `out`; without it
  // (the console is not in front) they are read and dropped. A device that went away is
  // closed.
  void read_ready(const pollfd* entries, bool deliver, std::vector<MouseEvent>& out);

  Pointer& pointer() { return pointer_; }
  const Pointer& pointer() const { return pointer_; }

 private:
  struct Device {
    int fd = -1;
    DeviceDecoder decoder;
  };
  std::vector<Device> devices_;
  Pointer pointer_;
};

}  // namespace kalvoset::vt
