// What the program loads before its first instruction: the shared libraries its file names
// (readelf -d), checked against the C library alone (with its mathematics part). The C++ run-time
// is linked in, and zlib, libpng and the terminal library are loaded when first used; a change that
// links one of them again (or another library) costs every run its loading and relocation, and
// shows here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../shared/fixture_files.h"
#include "../shared/temp_dir.h"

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

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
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

// The program's dynamic symbols that it defines itself, as readelf --dyn-syms lists them.
std::vector<std::string> exported_symbols(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& line : lines_of(output_of("readelf --dyn-syms -W '" + path + "'"))) {
    // "  12: 0000000000012345     8 OBJECT  GLOBAL DEFAULT   27 stdout@GLIBC_2.2.5 (2)"
    if (line.find(": ") == std::string::npos || line.find(" UND ") != std::string::npos ||
        line.find("Symbol table") != std::string::npos || line.find(" Name") != std::string::npos) {
      continue;
    }
    std::size_t name_at = line.find_last_not_of(' ');
    if (line.back() == ')') name_at = line.rfind(' ', line.rfind('(') - 1) - 1;
    const std::size_t start = line.rfind(' ', name_at) + 1;
    const std::string name = line.substr(start, name_at + 1 - start);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// The library with that name as the dynamic loader finds it (ldconfig -p), or "".
std::string library_path(const std::string& soname) {
  const std::string cache = output_of("ldconfig -p");
  const std::size_t at = cache.find("\t" + soname + " (");
  if (at == std::string::npos) return "";
  const std::size_t arrow = cache.find("=> ", at);
  const std::size_t end = cache.find('\n', arrow);
  return arrow == std::string::npos ? "" : cache.substr(arrow + 3, end - arrow - 3);
}

// A symbol's name without its version ("stdout@GLIBC_2.2.5" -> "stdout").
std::string unversioned(const std::string& name) {
  return name.substr(0, name.find('@'));
}

// The libraries loaded when first used (ncurses, libpng, zlib) are stood in for by functions
// and variables of their names in the program. Exported, they would take the place of the
// library's own when it is loaded (the terminal front-end then draws nothing).
TEST(ProgramStart, ExportsNoneOfTheNamesOfTheLibrariesItLoadsLater) {
  // A program may export nothing at all (clang's build keeps no copies of the C library's
  // variables); readelf must still have read its table of dynamic symbols.
  ASSERT_NE(output_of("readelf --dyn-syms -W '" + kProgram + "'").find("Symbol table '.dynsym'"),
            std::string::npos)
      << "readelf read no dynamic symbols of " << kProgram;
  std::set<std::string> exported;
  for (const std::string& name : exported_symbols(kProgram)) exported.insert(unversioned(name));
  for (const char* soname : {"libncursesw.so.6", "libtinfo.so.6", "libpng16.so.16", "libz.so.1"}) {
    const std::string path = library_path(soname);
    ASSERT_FALSE(path.empty()) << soname << " is not in ldconfig's cache";
    const std::vector<std::string> defined = exported_symbols(path);
    ASSERT_GT(defined.size(), 10u) << "readelf listed no symbol of " << path;
    for (const std::string& name : defined) {
      EXPECT_EQ(exported.count(unversioned(name)), 0u)
          << unversioned(name) << " of " << soname << " is exported by the program";
    }
  }
}

// The check itself: a program linked the ordinary way names its libraries.
TEST(ProgramStart, TheCheckSeesTheLibrariesOfAnOrdinaryProgram) {
  const std::set<std::string> needed = needed_libraries("/bin/ls");
  EXPECT_TRUE(needed.count("libc.so.6")) << "readelf -d /bin/ls gave no libc";
  EXPECT_GT(needed.size(), 1u);
}

// ---- The standard streams: set up only by runs that use them ----

// The symbols an ELF file defines or uses, as nm lists them ("U name", "T name").
std::set<std::string> symbols_of(const std::string& path) {
  std::set<std::string> names;
  for (const std::string& line : lines_of(output_of("nm '" + path + "' 2>/dev/null"))) {
    const std::size_t blank = line.find_last_of(' ');
    // Without the version a shared library's symbol carries ("_ZSt4cout@GLIBCXX_3.4").
    if (blank != std::string::npos)
      names.insert(line.substr(blank + 1, line.find('@') - blank - 1));
  }
  return names;
}

// std::ios_base::Init's constructor (which sets up std::cout and the others, and with them the
// C++ locale) and the four narrow standard streams.
const std::vector<std::string> kStreamSetUp = {"_ZNSt8ios_base4InitC1Ev",
                                               "_ZNSt8ios_base4InitC2Ev",
                                               "_ZSt4cout",
                                               "_ZSt4cerr",
                                               "_ZSt3cin",
                                               "_ZSt4clog"};

TEST(ProgramStart, SetsUpNoStandardStreamBeforeMain) {
  const std::set<std::string> program = symbols_of(kProgram);
  ASSERT_GT(program.size(), 100u) << "nm listed no symbols of " << kProgram;
  for (const std::string& name : kStreamSetUp) {
    EXPECT_EQ(program.count(name), 0u)
        << name << " is in the program: a file that includes <iostream> (or CLI11 other than "
        << "through app/tools/cli11.h) sets up the streams at every start";
  }
  // The check itself: this test program includes <iostream> (GoogleTest does).
  const std::set<std::string> test =
      symbols_of(std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(test.count("_ZNSt8ios_base4InitC1Ev")) << "nm shows no stream set-up in a program "
                                                        "that includes <iostream>";
}

// ---- kalvoset convert IN OUT, run before any stream is set up ----

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// The real program run in cwd; its standard output and error read back.
ProgramRun run_program(std::vector<std::string> args, const std::string& cwd) {
  args.insert(args.begin(), kProgram);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out_file = cwd + "/../out.txt", err_file = cwd + "/../err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  ProgramRun run;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = kalvoset::testing::read_file(out_file).value_or("<none>");
  run.err = kalvoset::testing::read_file(err_file).value_or("<none>");
  return run;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contents_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    files[e.path().filename().string()] =
        e.is_directory() ? "<folder>" : kalvoset::testing::read_file(e.path().string()).value();
  }
  return files;
}

// The form without options is run before the command-line reader; "--" sends the same names
// through the reader. Both must give the same status, messages and files.
TEST(ProgramStart, AFontConvertedWithoutOptionsGivesWhatTheCommandLineReaderGives) {
  struct Case {
    std::string in, out;
    int status;
  };
  const std::vector<Case> cases = {
      {"font.F16", "new.psf", 0},     {"font.F16", "old.psf", 0},
      {"font.F16", "new.psfu.gz", 0}, {"font.F16", "new.bdf", 0},
      {"font.F16", "new.png", 0},     {"font.F16", "new.F14", 0},
      {"font.psf", "again.psfu", 0},  {"font.F14", "font.F14", 0},
      {"missing.F16", "new.psf", 1},  {"junk.txt", "new.psf", 1},
      {"folder", "new.psf", 1},       {"font.F16", "nodir/new.psf", 1},
      {"font.F16", "folder", 1},      {"\x1b]2;T\a.F16", "new.psf", 1},
  };
  for (const Case& c : cases) {
    ProgramRun runs[2];
    std::map<std::string, std::string> after[2];
    for (int via_reader = 0; via_reader < 2; ++via_reader) {
      kalvoset::testing::TempDir top;
      const std::string dir = top.file("fonts");
      std::filesystem::create_directory(dir);
      std::filesystem::create_directory(dir + "/folder");
      kalvoset::testing::put_file(dir + "/font.F16", kalvoset::testing::fixture_font(16, 3));
      kalvoset::testing::put_file(dir + "/font.F14", kalvoset::testing::fixture_font(14, 4));
      kalvoset::testing::put_file(dir + "/old.psf", "an old file");
      kalvoset::testing::put_file(dir + "/junk.txt", "not a font\n");
      ASSERT_EQ(run_program({"convert", "font.F16", "font.psf"}, dir).status, 0);
      std::vector<std::string> args = {"convert", c.in, c.out};
      if (via_reader == 1) args.insert(args.begin() + 1, "--");
      runs[via_reader] = run_program(args, dir);
      after[via_reader] = contents_of(dir);
    }
    const std::string name = c.in + " -> " + c.out;
    EXPECT_EQ(runs[0].status, c.status) << name << ": " << runs[0].err;
    EXPECT_EQ(runs[0].status, runs[1].status) << name;
    EXPECT_EQ(runs[0].err, runs[1].err) << name;
    EXPECT_EQ(runs[0].out, "") << name;
    EXPECT_EQ(runs[1].out, "") << name;
    EXPECT_EQ(after[0], after[1]) << name;
    // A failure is told in one line, its names escaped.
    if (c.status != 0) {
      EXPECT_EQ(runs[0].err.rfind("kalvoset convert: ", 0), 0u) << runs[0].err;
      EXPECT_EQ(std::count(runs[0].err.begin(), runs[0].err.end(), '\n'), 1) << runs[0].err;
      EXPECT_EQ(runs[0].err.find('\x1b'), std::string::npos) << runs[0].err;
    } else {
      EXPECT_EQ(runs[0].err, "") << name;
    }
  }
}

}  // namespace
