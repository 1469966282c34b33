// Printer output: a byte stream that goes to a CUPS queue as one raw job, or to a named
// file (the map file) that replaces its target only when complete.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/console/files.h"

namespace kalvoset {

// The CUPS library that printing to a queue loads, as --version tells it: the file it was
// found in, or why it cannot be loaded. Loads the library.
std::string printing_library_version();

class Printer {
 public:
  explicit Printer(Files& files) : files_(files) {}

  // Where the printer is: "file:PATH" or a CUPS queue name; "" means the default queue.
  void set_destination(std::string dest) { destination_ = std::move(dest); }
  const std::string& destination() const { return destination_; }
  // Whether the printer can take a job now; the reason when it cannot be reached.
  Status ready();

  // Printer output to a named file: the file is created (or emptied) and receives what is
  // printed until output returns to the printer. Fails when it cannot be created; what is
  // printed then goes nowhere (never to the printer) and to_printer reports the failure again.
  FileStatus to_file(const std::string& name);
  // Output returns to the printer: a map file is completed and put in place. Reports a
  // failure to complete it.
  FileStatus to_printer();

  // Printer output on/off (the console's print services send to the printer only when on).
  void set_on(bool on) { on_ = on; }
  bool on() const { return on_; }

  // Bytes into the stream (a file, or the job being collected for the printer).
  void write(std::string_view bytes);
  // Sends the collected job to the printer as one raw job; success when nothing was pending.
  // A job that could not be sent stays pending.
  Status end_job();
  // Drops a collected job that could not be sent, so that it does not go out with the next.
  void discard_job() { job_.clear(); }

 private:
  Files& files_;
  std::string destination_;
  bool on_ = false;
  std::optional<Files::Writer> file_;
  std::string job_;
  bool file_failed_ = false;
  FileError file_error_;
};

}  // namespace kalvoset
