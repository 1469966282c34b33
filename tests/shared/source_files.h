// The program's own sources, for the tests that check what the layers may use: every .cpp
// and .h file below a folder, with its text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kalvoset::testing {

struct SourceFile {
  std::string path;
  std::string text;
};

inline std::vector<SourceFile> sources_below(const std::filesystem::path& dir) {
  std::vector<SourceFile> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    out.push_back({entry.path().string(), text.str()});
  }
  return out;
}

}  // namespace kalvoset::testing
