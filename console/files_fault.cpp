// File services: the fault seam (a chosen call fails as the system would make it fail) and
// the temporaries of writes in progress.
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

#include "kalvoset/console/files.h"

namespace kalvoset {

// The first armed fault for this operation decides alone: while its skip is above zero the call
// passes and uses up one, otherwise the fault is removed and fires once. Armed with
// "write:ENOSPC:2,write:EIO", writes 1 and 2 pass, the third fails with ENOSPC, the fourth with
// EIO and the fifth passes.
FileStatus Files::fault(FileOp op, const std::string& path) {
  std::unique_lock<std::mutex> held;
  // Declared outside the if so that the lock, when there is one, lasts until the return and covers
  // the search, the countdown and the removal together.
  if (shared_lock_ != nullptr) held = std::unique_lock<std::mutex>(*shared_lock_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return {};
    }
    // Copied out first, since the erase invalidates the iterator.
    const int code = it->err_no;
    faults_.erase(it);
    if (code == kPause) {
      // Stopped here until a signal ends the program; one that does not end it goes on.
      for (int waited = 0; waited < 6000; ++waited) {
        // A signal handler that returns makes usleep fail, which ends the wait early; with no
        // signal, 6000 waits of 10 ms end it after about a minute.
        if (::usleep(10000) != 0) break;
      }
      return {};
    }
    FileError injected;
    injected.code = code;
    injected.op = op;
    injected.path = path;
    errno = code;
    return file_failure(std::move(injected));
  }
  return {};
}

void Files::inject_fault(FileOp op, int err_no, int skip) {
  faults_.push_back(Fault{op, err_no, skip < 0 ? 0 : skip});
}

void Files::clear_faults() {
  faults_.clear();
}

// Items are gathered apart and added only once all have parsed, so a bad item leaves the armed
// faults as they were. An empty spec arms nothing.
Status Files::arm_faults(const std::string& spec) {
  static const std::pair<const char*, FileOp> kOps[] = {
      {"open", FileOp::Open},   {"read", FileOp::Read},   {"create", FileOp::Create},
      {"write", FileOp::Write}, {"flush", FileOp::Flush}, {"rename", FileOp::Rename},
      {"close", FileOp::Close}, {"erase", FileOp::Erase}, {"sync", FileOp::SyncFolder}};
  static const std::pair<const char*, int> kErrnos[] = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EROFS", EROFS},
      {"EPERM", EPERM},   {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT}, {"pause", kPause}};
  auto number = [](const std::string& s, int* out) {
    // Six digits at most keep std::stoi within int; signs and spaces are refused.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *out = std::stoi(s);
    return true;
  };
  std::vector<Fault> armed;
  std::istringstream items(spec);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    std::vector<std::string> parts;
    std::istringstream fields(item);
    std::string part;
    while (std::getline(fields, part, ':')) parts.push_back(part);
    const auto bad = [&] {
      return fail("bad KALVOSET_FAULT item '" + item + "' (OP:ERRNO[:SKIP])");
    };
    // getline gives no empty last part, so "write:EIO:" counts as two parts and has skip 0.
    if (parts.size() < 2 || parts.size() > 3) return bad();
    Fault f{FileOp::Open, 0, 0};
    bool op_known = false;
    for (const auto& [name, op] : kOps) {
      if (parts[0] == name) f.op = op, op_known = true;
    }
    // A plain positive number is taken as the code itself; for a name this is false and the table
    // below supplies the code.
    bool errno_known = number(parts[1], &f.err_no) && f.err_no > 0;
    for (const auto& [name, code] : kErrnos) {
      if (parts[1] == name) f.err_no = code, errno_known = true;
    }
    if (!op_known || !errno_known) return bad();
    if (parts.size() == 3 && !number(parts[2], &f.skip)) return bad();
    armed.push_back(f);
  }
  faults_.insert(faults_.end(), armed.begin(), armed.end());
  return {};
}

std::vector<std::string> Files::temporaries() const {
  return temps_;
}

void Files::remove_temporaries_on_signal() {
  // Qualified, because the bare name would find this member and call itself without end.
  kalvoset::remove_temporaries_on_signal();
}

}  // namespace kalvoset
