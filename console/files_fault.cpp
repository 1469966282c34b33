// File services: the fault seam (a chosen call fails as the system would make it fail) and
// the temporaries of writes in progress.
#include <cerrno>

#include "kalvoset/console/files.h"

namespace kalvoset {

bool Files::fault(FileOp op, FileError* err, const std::string& path) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    const int code = it->err_no;
    faults_.erase(it);
    if (err != nullptr) {
      *err = FileError{};
      err->code = code;
      err->op = op;
      err->path = path;
    }
    errno = code;
    return true;
  }
  return false;
}

void Files::inject_fault(FileOp op, int err_no, int skip) {
  faults_.push_back(Fault{op, err_no, skip < 0 ? 0 : skip});
}

void Files::clear_faults() {
  faults_.clear();
}

std::vector<std::string> Files::temporaries() const {
  return temps_;
}

void Files::remove_temporaries_on_signal() {
  kalvoset::remove_temporaries_on_signal();
}

}  // namespace kalvoset
