// File services: the listing of a folder's regular files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "kalvoset/console/files.h"

namespace kalvoset {

namespace {

void set_error(FileError* err, FileOp op, int code, const std::string& path) {
  if (err == nullptr) return;
  err->code = code;
  err->op = op;
  err->path = path;
}

// Read-only as the listing shows it: no write permission for anyone, or none for this user.
// Such a file is neither replaced nor erased (a rename or unlink would bypass its mode).
bool read_only(const struct stat& st, int dir_fd, const char* path) {
  return (st.st_mode & 0222) == 0 || ::faccessat(dir_fd, path, W_OK, AT_EACCESS) != 0;
}

}  // namespace

std::vector<DirEntry> Files::list(const std::string& dir, FileError* err) const {
  std::vector<DirEntry> out;
  const std::string path = resolve(dir);
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) {
    set_error(err, FileOp::Open, errno, path);
    return out;
  }
  const int dfd = ::dirfd(d);
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      if (errno != 0) set_error(err, FileOp::Read, errno, path);
      break;
    }
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // Follows symlinks: a link to a regular file is listed with its target's size; a
    // dangling link is left out.
    if (::fstatat(dfd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    DirEntry e;
    e.name = entry->d_name;
    e.size = static_cast<std::uint64_t>(st.st_size);
    std::tm tm{};
    const std::time_t t = st.st_mtim.tv_sec;
    if (::localtime_r(&t, &tm) != nullptr) {
      char buf[32];
      std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
      e.date = buf;
      std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
      e.time = buf;
    }
    // One character assigned as such: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // the assignment of a string literal here.
    e.attributes.assign(1, read_only(st, dfd, entry->d_name) ? 'R' : 'A');
    out.push_back(std::move(e));
  }
  remove_stale_temporaries(dfd);
  ::closedir(d);
  return out;
}

}  // namespace kalvoset
