// Helpers for the file service tests: a private folder, whole-file reads that do not go
// through the code under test, and a listing that shows hidden entries too.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../shared/fixture_files.h"
#include "../shared/temp_dir.h"

namespace kalvoset::testing {

// Every entry of a folder except "." and "..", hidden ones included, sorted.
inline std::vector<std::string> all_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline unsigned mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return static_cast<unsigned>(st.st_mode & 07777);
}

// Bytes that tell one version of a file from another, including NUL and high bytes.
inline std::string sample_bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 7 + seed * 31 + i / 251) & 0xFF);
  return s;
}

}  // namespace kalvoset::testing
