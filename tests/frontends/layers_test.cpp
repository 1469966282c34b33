// Dependencies point down only: app -> fontlib, formats, frontends -> console -> platform, base
// under all. A source of a layer includes the program's headers of its own layer and of the
// layers below, never of one above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../shared/source_files.h"

namespace {

// The "kalvoset/..." and relative ("../x.h") includes of a source text that are not under
// one of the allowed prefixes.
std::vector<std::string> includes_outside(const std::string& text,
                                          const std::vector<std::string>& allowed) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find("#include \"");
    if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
    const std::size_t start = at + 10;
    const std::size_t end = line.find('"', start);
    if (end == std::string::npos) continue;
    const std::string name = line.substr(start, end - start);
    if (name.find("..") != std::string::npos) {
      out.push_back(name);  // reaches into another folder past the include paths
      continue;
    }
    if (name.rfind("kalvoset/", 0) != 0) continue;  // a header of the layer's own folder
    bool ok = false;
    for (const std::string& prefix : allowed) ok = ok || name.rfind(prefix, 0) == 0;
    if (!ok) out.push_back(name);
  }
  return out;
}

TEST(Layers, IncludeCheckFindsWhatIsAbove) {
  const std::vector<std::string> console = {"kalvoset/base/", "kalvoset/platform/",
                                            "kalvoset/console/"};
  struct Case {
    const char* text;
    std::vector<std::string> outside;
  };
  const Case cases[] = {
      {"#include \"kalvoset/console/keys.h\"\n#include \"kalvoset/platform/adapter.h\"\n", {}},
      {"#include <curses.h>\n#include \"cups_printer.h\"\n", {}},
      {"#include \"kalvoset/frontends/headless.h\"\n", {"kalvoset/frontends/headless.h"}},
      {"#include \"kalvoset/fontlib.h\"\n", {"kalvoset/fontlib.h"}},
      {"#include \"../app/editor.h\"\n", {"../app/editor.h"}},
      {"// #include \"kalvoset/fontlib.h\" in a comment\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(includes_outside(c.text, console), c.outside) << c.text;
}

TEST(Layers, NoSourceIncludesALayerAboveIt) {
  struct Layer {
    const char* folder;
    std::vector<std::string> allowed;
    int min_sources;  // a layer found (almost) empty means the walk went wrong
  };
  const Layer layers[] = {
      {"base", {"kalvoset/base/"}, 1},
      {"platform", {"kalvoset/base/", "kalvoset/platform/"}, 4},
      {"fontlib",
       {"kalvoset/base/", "kalvoset/platform/", "kalvoset/fontlib.h", "kalvoset/value.h"},
       3},
      {"formats", {"kalvoset/base/", "kalvoset/platform/", "kalvoset/formats/"}, 10},
      {"formats", {"kalvoset/base/", "kalvoset/platform/", "kalvoset/formats/"}, 8},
      {"console", {"kalvoset/base/", "kalvoset/platform/", "kalvoset/console/"}, 10},
      {"frontends",
       {"kalvoset/base/", "kalvoset/platform/", "kalvoset/console/", "kalvoset/frontends/"},
       6},
  };
  for (const Layer& layer : layers) {
    int sources = 0;
    for (const kalvoset::testing::SourceFile& source : kalvoset::testing::sources_below(
             std::filesystem::path(KALVOSET_SOURCE_DIR) / layer.folder)) {
      ++sources;
      EXPECT_EQ(includes_outside(source.text, layer.allowed), std::vector<std::string>{})
          << source.path;
    }
    EXPECT_GE(sources, layer.min_sources) << layer.folder;
  }
}

}  // namespace
