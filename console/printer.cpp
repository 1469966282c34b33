// Printer output: a map file filled through a safe writer, or a job collected in memory and
// sent whole to a "file:PATH" destination or a CUPS queue.
#include "kalvoset/console/printer.h"

#include <unistd.h>

#include "cups_printer.h"

namespace kalvoset {

namespace {

constexpr std::string_view kFilePrefix = "file:";

bool is_file_destination(const std::string& dest) {
  return dest.rfind(kFilePrefix, 0) == 0;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Status Printer::ready() {
  if (is_file_destination(destination_)) {
    const std::string path = files_.resolve(destination_.substr(kFilePrefix.size()));
    const std::string folder = folder_of(path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      FileError e;
      e.code = errno;
      return fail("the printer file \"" + path + "\" cannot be written: " + e.reason(), e.code);
    }
    return {};
  }
#ifdef KALVOSET_HAVE_CUPS
  return cups::queue_ready(destination_);
#else
  return fail("printing through CUPS is not built in");
#endif
}

FileStatus Printer::to_file(const std::string& name) {
  // A map file still open is completed first: its output is finished.
  if (file_ || file_failed_) {
    FileStatus previous = to_printer();
    if (!previous) {
      // Reported now and again when output returns to the printer; nothing printed
      // meanwhile goes anywhere.
      file_failed_ = true;
      file_error_ = previous.error();
      return previous;
    }
  }
  file_failed_ = false;
  file_error_ = FileError{};
  FileResult<Files::Writer> writer = files_.begin_write(name);
  if (!writer) {
    // Output meant for the file must not reach the printer: until output returns to the
    // printer it is dropped, and the return reports the failure again.
    file_failed_ = true;
    file_error_ = writer.error();
    return file_failure(file_error_);
  }
  file_ = std::move(*writer);
  return {};
}

FileStatus Printer::to_printer() {
  if (!file_ && !file_failed_) return {};
  FileStatus done;
  if (file_failed_) {
    done = file_failure(file_error_);
    if (file_) file_->abort();
  } else {
    done = file_->commit();
  }
  file_.reset();
  file_failed_ = false;
  return done;
}

void Printer::write(std::string_view bytes) {
  if (file_failed_) return;
  if (file_) {
    if (FileStatus appended = file_->append(bytes); !appended) {
      file_failed_ = true;
      file_error_ = std::move(appended).error();
    }
    return;
  }
  job_.append(bytes);
}

Status Printer::end_job() {
  if (job_.empty()) return {};
  Status sent;
  if (is_file_destination(destination_)) {
    const std::string path = destination_.substr(kFilePrefix.size());
    if (const FileStatus written = files_.write(path, job_); !written) {
      const FileError& e = written.error();
      sent =
          fail("the printer file \"" + files_.resolve(path) + "\" cannot be written: " + e.reason(),
               e.code);
    }
  } else {
#ifdef KALVOSET_HAVE_CUPS
    sent = cups::send_raw_job(destination_, job_);
#else
    sent = fail("printing through CUPS is not built in");
#endif
  }
  // A job that could not be sent stays pending: it is reported, not dropped.
  if (sent) job_.clear();
  return sent;
}

#ifndef KALVOSET_HAVE_CUPS
std::string printing_library_version() {
  return "CUPS not used (this build of kalvoset prints to files only)";
}
#endif

}  // namespace kalvoset
