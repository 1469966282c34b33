// What the program loads before its first instruction: the shared libraries its file names
// (readelf -d), checked against the C library alone (with its mathematics part). The C++ run-time
// is linked in, and zlib, libpng and the terminal library are loaded when first used; a change that
// links one of them again (or another library) costs every run its loading and relocation, and
// shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

const std::string kProgram = KALVOSET_PROGRAM;

// The output of a shell command.
std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// The libraries an ELF file names as needed: readelf's "(NEEDED) Shared library: [NAME]".
std::set<std::string> needed_libraries(const std::string& path) {
  const std::string dynamic = output_of("readelf -d '" + path + "'");
  std::set<std::string> needed;
  const std::string tag = "(NEEDED)";
  for (std::size_t at = dynamic.find(tag); at != std::string::npos;
       at = dynamic.find(tag, at + tag.size())) {
    const std::size_t open = dynamic.find('[', at);
    const std::size_t close = dynamic.find(']', open);
    const std::size_t line_end = dynamic.find('\n', at);
    if (open == std::string::npos || close == std::string::npos || close > line_end) continue;
    needed.insert(dynamic.substr(open + 1, close - open - 1));
  }
  return needed;
}

TEST(ProgramStart, NeedsOnlyTheCLibrary) {
  std::set<std::string> needed = needed_libraries(kProgram);
  ASSERT_FALSE(needed.empty()) << "readelf found no dynamic section in " << kProgram;
  // The dynamic loader, which runs every program anyway, may be named for the unwinder's
  // look-up of the loaded objects, and the C library's mathematics part for the C++ run-time
  // linked in (clang's link names it).
  needed.erase("ld-linux-x86-64.so.2");
  needed.erase("libm.so.6");
  EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"});
}

// The check itself: a program linked the ordinary way names its libraries.
TEST(ProgramStart, TheCheckSeesTheLibrariesOfAnOrdinaryProgram) {
  const std::set<std::string> needed = needed_libraries("/bin/ls");
  EXPECT_TRUE(needed.count("libc.so.6")) << "readelf -d /bin/ls gave no libc";
  EXPECT_GT(needed.size(), 1u);
}

}  // namespace
