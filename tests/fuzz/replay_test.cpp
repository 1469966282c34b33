// Replays the fuzzers' seed corpora and every regression case (an input that once broke an
// invariant) with the ordinary build, so that a fault once found stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset::fuzz {
namespace {

namespace fs = std::filesystem;

// If the folder cannot be opened, ec takes the error and the loop runs zero times, so the result
// is an empty list; replay's minimum count is what turns that into a failure.
std::vector<fs::path> inputs_in(const std::string& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // Names starting with a dot are neither replayed nor counted towards the minimum.
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      out.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order; sorting makes the replay order the same on each
  // run.
  std::sort(out.begin(), out.end());
  return out;
}

// A file that cannot be opened reads as an empty string, without an error of its own.
std::string bytes_of(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const std::string kDir = KALVOSET_FUZZ_DIR;

// Default arguments are not part of a function's type, so replay could not call run_program_case
// itself with two arguments; this wrapper fixes left at nullptr.
std::string program_case(const std::uint8_t* data, std::size_t size) {
  return run_program_case(data, size);
}

template <typename Case>
void replay(const std::string& dir, Case run_case, std::size_t at_least) {
  const std::vector<fs::path> inputs = inputs_in(dir);
  // The minimum keeps a missing or emptied folder from passing with nothing run. As an EXPECT it
  // still lets the inputs that were found be replayed.
  EXPECT_GE(inputs.size(), at_least) << dir;
  for (const fs::path& input : inputs) {
    const std::string bytes = bytes_of(input);
    const std::string fault =
        run_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(fault, "") << input.filename() << ": "
                         << key_script_for(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  }
}

TEST(FuzzReplay, ProgramCorpus) {
  replay(kDir + "/corpus/program", program_case, 10);
}
TEST(FuzzReplay, ProgramRegressions) {
  replay(kDir + "/regressions/program", program_case, 1);
}
TEST(FuzzReplay, LoaderCorpus) {
  replay(kDir + "/corpus/loaders", run_loader_case, 5);
}
TEST(FuzzReplay, LoaderRegressions) {
  // A minimum of 0 lets this pass while the folder is empty or absent.
  replay(kDir + "/regressions/loaders", run_loader_case, 0);
}
TEST(FuzzReplay, RoundTripOnTheLoaderCorpus) {
  replay(kDir + "/corpus/loaders", run_roundtrip_case, 15);
}
TEST(FuzzReplay, RoundTripRegressions) {
  replay(kDir + "/regressions/roundtrip", run_roundtrip_case, 1);
}

// The font seeds are fonts of the formats their names say, so the round trip is reached.
TEST(FuzzReplay, FontSeedsAreReadAsTheirFormats) {
  const std::pair<const char*, FontFormat> seeds[] = {
      {"psf1_8x8_table", FontFormat::Psf1}, {"psf1_8x14", FontFormat::Psf1},
      {"psf1_512", FontFormat::Psf1},       {"psf2_12x6_table", FontFormat::Psf2},
      {"psf2_8x8", FontFormat::Psf2},       {"gzip_psf2", FontFormat::Psf2},
      {"gzip_raw", FontFormat::Raw},        {"raw_gzip_magic", FontFormat::Raw},
      {"raw_psf1_magic", FontFormat::Raw},  {"raw_psf2_magic", FontFormat::Raw},
      {"bdf_two_glyphs", FontFormat::Bdf},
  };
  for (const auto& [name, format] : seeds) {
    const Result<FontFile> font = read_font_file(bytes_of(kDir + "/corpus/loaders/" + name));
    // This must be an ASSERT: the next line dereferences font, which holds a value only when the
    // read succeeded.
    ASSERT_TRUE(font) << name << ": " << font.error().message;
    EXPECT_EQ(font->format, format) << name;
  }
}

// The seeds do what their names say: each reaches its action.
TEST(FuzzReplay, SeedsReachTheirActions) {
  auto run_seed = [](const std::string& name) {
    const std::string bytes = bytes_of(kDir + "/corpus/program/" + name);
    std::map<std::string, std::string> left;
    const std::string fault =
        run_program_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &left);
    EXPECT_EQ(fault, "") << name;
    return left;
  };
  // This run is the baseline: the files it leaves are what the later seeds' files are compared
  // with.
  const auto untouched = run_seed("list_moves");
  ASSERT_EQ(untouched.count("A.F16"), 1u);
  // Comparing down to a bool keeps a failure message from printing two whole binary fonts.
  const auto same = [](const std::string& a, const std::string& b) { return a == b; };
  EXPECT_FALSE(same(run_seed("save_f10").at("A.F16"), untouched.at("A.F16")));
  EXPECT_TRUE(same(run_seed("save_leaving_no").at("A.F16"), untouched.at("A.F16")));
  EXPECT_EQ(run_seed("delete").count("A.F16"), 0u);
  // Where at() throws for a missing file, [] yields an empty string, which then fails the
  // comparison.
  EXPECT_TRUE(same(run_seed("copy_new")["NEW.F16"], untouched.at("A.F16")));
  EXPECT_EQ(run_seed("map_disk").count("MAP1.MAP"), 1u);
  EXPECT_EQ(run_seed("convert")["A.KSE"].size(), 3584u);
  EXPECT_FALSE(same(run_seed("export_to_b").at("B.F14"), untouched.at("B.F14")));
  EXPECT_TRUE(same(run_seed("cmdline_big").at("BIG.F16"), untouched.at("BIG.F16")));
  EXPECT_EQ(run_seed("cmdline_big_yes").at("BIG.F16").size(), 4096u);
}

// The key mapping: printable bytes type themselves, the others pick special keys.
TEST(FuzzReplay, KeyScriptOfAnInput) {
  // The leading "!1" chooses fixture font 1 and types nothing. Bytes 0, 1 and 24 index the special
  // keys directly; 127 starts the table again at <Enter>, and 255 is index 128, wrapped round to
  // <F4>. A typed '<' becomes <lt>, since '<' opens a key name.
  const std::uint8_t input[] = {'!', '1', 0, 1, 'a', '<', ' ', 24, 127, 255};
  EXPECT_EQ(key_script_for(input, sizeof input),
            "<Enter> <Esc> a <lt> <Space> <F10> <Enter> <F4> ");
  // Of the 350 bytes only 300 are used, each giving "x " (two characters), so the script is 600
  // long.
  std::vector<std::uint8_t> many(kMaxKeys + 50, 'x');
  EXPECT_EQ(key_script_for(many.data(), many.size()).size(), kMaxKeys * 2);
}

}  // namespace
}  // namespace kalvoset::fuzz
