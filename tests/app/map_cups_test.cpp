// The font map printed through the editor (F7, PRINTER) to a queue of a private CUPS server:
// the queue receives exactly the bytes of the map file, and a server or queue that cannot
// be reached is told in a message box with nothing sent.
#ifdef KALVOSET_HAVE_CUPS

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../shared/cups_suite.h"
#include "dialog_text.h"
#include "e2e_util.h"
#include "map_stream.h"

namespace kalvoset {
namespace {

using cups_test::CupsSuite;
using cups_test::jobs_written;
using cups_test::newest_job;
using cups_test::tail_of;
using testing::box_words;
using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

class MapCups : public CupsSuite {
 protected:
  void SetUp() override {
    CupsSuite::SetUp();
    if (IsSkipped()) return;
    write_file(dir.file("F16"), f16);
    write_file(dir.file("F14"), f14);
  }
  void TearDown() override {
    if (server_ != nullptr) point_at(server_->socket());
  }

  RunResult run(const std::string& keys, const std::string& font, const std::string& queue) {
    return run_app(dir.path(), keys, {"--printer=" + queue, font});
  }

  // The job that arrived after `before` jobs, or nothing within the time allowed.
  static std::optional<std::string> next_job(std::size_t before) {
    const auto names = server_->wait_for_jobs(before + 1);
    if (names.size() != before + 1) return std::nullopt;
    return read_file(server_->out_dir() + "/" + newest_job(server_->out_dir()));
  }

  TempDir dir;
  const std::string f16 = fixture_font(16, 51);
  const std::string f14 = fixture_font(14, 52);
};

TEST_F(MapCups, TheQueueReceivesExactlyTheMapFileBytes) {
  for (const char* font : {"F16", "F14"}) {
    const std::size_t before = jobs_written(server_->out_dir()).size();
    const RunResult printed = run("<F7>P", font, "kvtest");
    EXPECT_EQ(printed.status, 3);
    EXPECT_EQ(box_words(printed.screen), "") << printed.screen.all();
    EXPECT_TRUE(printed.screen.shows("CHARACTER MAP"));
    const std::optional<std::string> job = next_job(before);
    ASSERT_TRUE(job) << tail_of(server_->error_log());

    run("<F7>Dmap<Enter>", font, "kvtest");
    const std::optional<std::string> map = read_file(dir.file("MAP.MAP"));
    ASSERT_TRUE(map);
    EXPECT_EQ(*job, *map) << font;
    EXPECT_EQ(*job, map_stream(std::string(font) == "F16" ? f16 : f14)) << font;
    // Exactly one job per map.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(jobs_written(server_->out_dir()).size(), before + 1);
  }
}

TEST_F(MapCups, EscAfterTheFirstGroupPrintsThatGroup) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  run("<F7>P<Esc>", "F16", "");  // the server's default queue
  const std::optional<std::string> job = next_job(before);
  ASSERT_TRUE(job) << tail_of(server_->error_log());
  EXPECT_EQ(*job, map_group(f16, 0));
}

TEST_F(MapCups, AnUnreachableServerIsToldAndNothingIsSent) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  const std::string gone = server_->dir() + "/no-server.sock";
  point_at(gone);
  const RunResult r = run("<F7>P", "F16", "kvtest");
  const std::string words = box_words(r.screen);
  EXPECT_EQ(
      words.rfind("The Printer is not ready ! the print server " + gone + " cannot be reached", 0),
      0u)
      << r.screen.all();
  EXPECT_EQ(words.substr(words.size() - 3), " Ok");
  EXPECT_FALSE(r.screen.shows("Press <Esc> to Abort"));
  // Answered, the selection screen is back as it was.
  const RunResult after = run("<F7>P<Enter>", "F16", "kvtest");
  EXPECT_EQ(box_words(after.screen), "");
  EXPECT_TRUE(after.screen.shows("Select a Character to EDIT; <Esc>=Cancel"));
  point_at(server_->socket());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(jobs_written(server_->out_dir()).size(), before);
}

TEST_F(MapCups, AnUnknownQueueIsTold) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  const RunResult r = run("<F7>P", "F14", "no-such-queue");
  EXPECT_EQ(box_words(r.screen),
            "The Printer is not ready ! printer \"no-such-queue\" does not exist Ok")
      << r.screen.all();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(jobs_written(server_->out_dir()).size(), before);
}

}  // namespace
}  // namespace kalvoset

#endif  // KALVOSET_HAVE_CUPS
