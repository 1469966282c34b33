// The bound on idle key polls of a headless run (RunEnv::idle_poll_limit), with which the
// fuzzer tells a polling loop that never ends from a long but finite one.
#include <gtest/gtest.h>

#include "reliability_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

int run_with_limit(const TempDir& dir, const std::string& keys, std::uint64_t limit,
                   std::string* err) {
  TempDir home;
  RunEnv env;
  env.cwd = dir.path();
  env.env = std::map<std::string, std::string>{{"HOME", home.path()}};
  env.idle_poll_limit = limit;
  std::ostringstream out, errs;
  const int status = run_kalvoset(
      {"--ui=headless", "--keys=" + keys, "--printer=file:" + home.file("PRN")}, out, errs, env);
  *err = errs.str();
  return status;
}

TEST(PollLimit, MapPrintingPollsOncePerGroupAndStaysWithinTheBound) {
  TempDir dir;
  write_file(dir.file("A.F16"), fixture_font(16, 21));
  std::string err;
  // 32 groups: 32 polls that find no key.
  EXPECT_EQ(run_with_limit(dir, "<Enter><F7>P", 33, &err), 3) << err;
  EXPECT_EQ(run_with_limit(dir, "<Enter><F7>P", 32, &err), 4);
  EXPECT_NE(err.find("the key polls found no key 32 times"), std::string::npos) << err;
  // Without a limit, and with keys only for waits, a run is never stopped for its polls.
  EXPECT_EQ(run_with_limit(dir, "<Enter><F7>P<Esc><Esc>", 0, &err), 3) << err;
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"A.F16"});
}

}  // namespace
}  // namespace kalvoset
