// File services: the listing of a folder's regular files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "kalvoset/console/files.h"

namespace kalvoset {

namespace {

FileError listing_error(FileOp op, int code, const std::string& path) {
  FileError err;
  err.code = code;
  err.op = op;
  err.path = path;
  return err;
}

// Read-only as the listing shows it: no write permission for anyone, or none for this user.
// Such a file is neither replaced nor erased (a rename or unlink would bypass its mode).
// The system's access check is asked only when the file's own facts do not decide it: a file
// of this user with the owner's write bit, on a folder not mounted read-only, that is neither
// immutable nor append-only, is writable whatever else holds (access lists give the owner the
// owner's bits), so a folder of the user's fonts costs one call a file, not two.
bool read_only(const struct statx& st, bool folder_read_only, uid_t euid, int dir_fd,
               const char* path) {
  if ((st.stx_mode & 0222) == 0 || folder_read_only) return true;
  constexpr std::uint64_t kUnwritable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  const bool flags_known = (st.stx_attributes_mask & kUnwritable) == kUnwritable;
  if (flags_known && (st.stx_attributes & kUnwritable) != 0) return true;
  if (flags_known && st.stx_uid == euid && (st.stx_mode & S_IWUSR) != 0) return false;
  return ::faccessat(dir_fd, path, W_OK, AT_EACCESS) != 0;
}

}  // namespace

FolderListing Files::list(const std::string& dir) const {
  FolderListing out;
  const std::string path = resolve(dir);
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) {
    out.error = listing_error(FileOp::Open, errno, path);
    return out;
  }
  const int dfd = ::dirfd(d);
  struct statvfs volume {};
  const bool folder_read_only = ::fstatvfs(dfd, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
  const uid_t euid = ::geteuid();
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      if (errno != 0) out.error = listing_error(FileOp::Read, errno, path);
      break;
    }
    if (entry->d_name[0] == '.') continue;
    struct statx st {};
    // Follows symlinks: a link to a regular file is listed with its target's size; a
    // dangling link is left out.
    if (::statx(dfd, entry->d_name, AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode)) {
      continue;
    }
    DirEntry e;
    e.name = entry->d_name;
    e.size = static_cast<std::uint64_t>(st.stx_size);
    std::tm tm{};
    const std::time_t t = st.stx_mtime.tv_sec;
    if (::localtime_r(&t, &tm) != nullptr) {
      char buf[32];
      std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
      e.date = buf;
      std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
      e.time = buf;
    }
    // One character assigned as such: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // the assignment of a string literal here.
    e.attributes.assign(1, read_only(st, folder_read_only, euid, dfd, entry->d_name) ? 'R' : 'A');
    out.entries.push_back(std::move(e));
  }
  remove_stale_temporaries(dfd);
  ::closedir(d);
  return out;
}

}  // namespace kalvoset
