// File services: the listing of a folder's regular files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "kalvoset/console/files.h"
#include "kalvoset/platform/safe_file.h"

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

// The days from 1970-01-01 to a date, and back (the proleptic Gregorian calendar).
struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// The broken-down time of t when the local clock is offset seconds ahead of UTC.
void broken_down(std::int64_t t, std::int64_t offset, std::tm* tm) {
  const std::int64_t local = t + offset;
  const std::int64_t days = floor_div(local, 86400);
  const std::int64_t secs = local - days * 86400;
  const CivilDate date = civil_from_days(days);
  tm->tm_year = static_cast<int>(date.year - 1900);
  tm->tm_mon = date.month - 1;
  tm->tm_mday = date.day;
  tm->tm_hour = static_cast<int>(secs / 3600);
  tm->tm_min = static_cast<int>(secs / 60 % 60);
  tm->tm_sec = static_cast<int>(secs % 60);
}

bool same_fields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

void two_digits(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// The local date ("MM/DD/YY") and time ("HH:MM:SS") of the files' change times. The system's
// time zone conversion is asked twice per UTC day of the times met: where both ends of the
// day convert as UTC plus one offset (no change of clock, no leap second within), every
// second of that day does, and is converted by arithmetic.
class LocalStamps {
 public:
  void format(std::time_t t, std::string* date, std::string* time) {
    std::tm tm{};
    if (!convert(t, &tm)) return;
    date->clear();
    two_digits(*date, tm.tm_mon + 1);
    date->push_back('/');
    two_digits(*date, tm.tm_mday);
    date->push_back('/');
    two_digits(*date, ((tm.tm_year + 1900) % 100 + 100) % 100);
    time->clear();
    two_digits(*time, tm.tm_hour);
    time->push_back(':');
    two_digits(*time, tm.tm_min);
    time->push_back(':');
    two_digits(*time, tm.tm_sec);
  }

 private:
  bool convert(std::time_t t, std::tm* tm) {
    const std::int64_t day = floor_div(t, 86400);
    if (!known_ || day != day_) {
      known_ = true;
      day_ = day;
      uniform_ = false;
      std::tm first{};
      std::tm last{};
      const std::time_t start = static_cast<std::time_t>(day * 86400);
      const std::time_t end = start + 86399;
      if (::localtime_r(&start, &first) != nullptr && ::localtime_r(&end, &last) != nullptr &&
          first.tm_gmtoff == last.tm_gmtoff) {
        offset_ = first.tm_gmtoff;
        std::tm check{};
        broken_down(start, offset_, &check);
        uniform_ = same_fields(check, first);
        broken_down(end, offset_, &check);
        uniform_ = uniform_ && same_fields(check, last);
      }
    }
    if (!uniform_) return ::localtime_r(&t, tm) != nullptr;
    broken_down(t, offset_, tm);
    return true;
  }

  bool known_ = false;
  bool uniform_ = false;
  std::int64_t day_ = 0;
  long offset_ = 0;
};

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
  // Room for the entries at once, as the folder's size suggests (a few dozen bytes an entry
  // on the usual file systems), so that a large folder's list is not moved as it grows.
  struct stat folder {};
  if (::fstat(dfd, &folder) == 0 && folder.st_size > 0) {
    out.entries.reserve(static_cast<std::size_t>(std::min<off_t>(folder.st_size / 24, 1 << 16)));
  }
  LocalStamps stamps;
  // The program's temporaries seen on the way: the stale ones are removed after the pass.
  std::vector<std::string> temporaries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      if (errno != 0) out.error = listing_error(FileOp::Read, errno, path);
      break;
    }
    if (entry->d_name[0] == '.') {
      if (is_temporary_name(entry->d_name)) temporaries.emplace_back(entry->d_name);
      continue;
    }
    struct statx st {};
    // Follows symlinks: a link to a regular file is listed with its target's size; a
    // dangling link is left out.
    if (::statx(dfd, entry->d_name, AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode)) {
      continue;
    }
    DirEntry& e = out.entries.emplace_back();
    e.name = entry->d_name;
    e.size = static_cast<std::uint64_t>(st.stx_size);
    stamps.format(static_cast<std::time_t>(st.stx_mtime.tv_sec), &e.date, &e.time);
    // One character assigned as such: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // the assignment of a string literal here.
    e.attributes.assign(1, read_only(st, folder_read_only, euid, dfd, entry->d_name) ? 'R' : 'A');
  }
  if (!temporaries.empty()) remove_stale_temporaries(dfd, temporaries);
  ::closedir(d);
  return out;
}

}  // namespace kalvoset
