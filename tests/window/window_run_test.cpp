#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run.h"

namespace kalvoset {
namespace {

namespace fs = std::filesystem;

TEST(WindowRun, ClosingTheWindowEndsTheProgramCleanlyAndTouchesNoFile) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  const fs::path dir = fs::temp_directory_path() / ("kv-window-run-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string font(4096, '\x5A');
  std::ofstream(dir / "A.F16", std::ios::binary) << font;

  // The event queue lives while SDL's video is up; the close request waits there for the
  // program's first key wait (inside the font edit opened from the command line).
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);

  std::ostringstream out, err;
  RunEnv env;
  env.cwd = dir.string();
  const int status = run_kalvoset({"--ui=window", "A.F16"}, out, err, env);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);

  EXPECT_EQ(status, 0) << err.str();
  std::ifstream in(dir / "A.F16", std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, font);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);  // nothing left behind
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kalvoset
