// Printing through CUPS against a private cupsd: its configuration, spool, logs and socket
// live in a temporary folder, and its one raw queue hands each job to a backend of the
// test's own that copies it to a file.
#ifdef KALVOSET_HAVE_CUPS

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../shared/cups_suite.h"
#include "../shared/result_text.h"
#include "files_test_util.h"
#include "kalvoset/console/files.h"
#include "kalvoset/console/printer.h"

namespace kalvoset {
namespace {

using testing::read_file;

using cups_test::CupsSuite;
using cups_test::jobs_written;
using cups_test::tail_of;

class PrinterCups : public CupsSuite {
 protected:
  void TearDown() override { cupsSetServer(nullptr); }

  Files files_;
  Printer printer_{files_};
};

std::string all_bytes_job() {
  std::string s = "Char #   0 -   7\r\n";
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  }
  return s + "\r\n\f";
}

TEST_F(PrinterCups, QueueIsReady) {
  printer_.set_destination("kvtest");
  Status ready = printer_.ready();
  EXPECT_TRUE(ready) << testing::failure_text(ready);
  printer_.set_destination("");  // the server's default queue
  ready = printer_.ready();
  EXPECT_TRUE(ready) << testing::failure_text(ready);
}

TEST_F(PrinterCups, UnknownQueueIsNotReady) {
  printer_.set_destination("no-such-queue");
  const Status ready = printer_.ready();
  EXPECT_FALSE(ready);
  EXPECT_EQ(testing::failure_text(ready), "printer \"no-such-queue\" does not exist");
  printer_.write("x");
  const Status sent = printer_.end_job();
  EXPECT_FALSE(sent);
  const std::string why = testing::failure_text(sent);
  EXPECT_NE(why.find("no-such-queue"), std::string::npos) << why;
}

TEST_F(PrinterCups, JobArrivesExactlyAsOneRawJob) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  printer_.set_destination("kvtest");
  // Nothing pending: no job is made.
  Status sent = printer_.end_job();
  ASSERT_TRUE(sent) << testing::failure_text(sent);

  const std::string bytes = all_bytes_job();
  printer_.write(bytes.substr(0, 5000));
  printer_.write(bytes.substr(5000));
  sent = printer_.end_job();
  ASSERT_TRUE(sent) << testing::failure_text(sent);
  const auto names = server_->wait_for_jobs(before + 1);
  ASSERT_EQ(names.size(), before + 1) << tail_of(server_->error_log());
  // The newest job is the one just sent; nothing else was sent with it.
  std::string newest;
  int newest_id = -1;
  for (const auto& n : names) {
    const int id = std::stoi(n.substr(4));
    if (id > newest_id) {
      newest_id = id;
      newest = n;
    }
  }
  EXPECT_EQ(read_file(server_->out_dir() + "/" + newest), bytes);

  // Sent jobs are not sent again.
  sent = printer_.end_job();
  ASSERT_TRUE(sent) << testing::failure_text(sent);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(jobs_written(server_->out_dir()).size(), before + 1);
}

TEST_F(PrinterCups, DefaultQueueTakesAJob) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  printer_.set_destination("");
  printer_.write("to the default queue\r\n");
  const Status sent = printer_.end_job();
  ASSERT_TRUE(sent) << testing::failure_text(sent);
  EXPECT_EQ(server_->wait_for_jobs(before + 1).size(), before + 1) << tail_of(server_->error_log());
}

TEST_F(PrinterCups, UnreachableServerIsReported) {
  point_at(server_->dir() + "/no-server.sock");
  printer_.set_destination("kvtest");
  const Status ready = printer_.ready();
  EXPECT_FALSE(ready);
  std::string why = testing::failure_text(ready);
  EXPECT_NE(why.find("cannot be reached"), std::string::npos) << why;
  EXPECT_NE(why.find("no-server.sock"), std::string::npos) << why;
  printer_.write("kept");
  Status sent = printer_.end_job();
  EXPECT_FALSE(sent);
  why = testing::failure_text(sent);
  EXPECT_NE(why.find("cannot be reached"), std::string::npos) << why;

  // The job was kept, and goes out once the server can be reached.
  const std::size_t before = jobs_written(server_->out_dir()).size();
  point_at(server_->socket());
  sent = printer_.end_job();
  ASSERT_TRUE(sent) << testing::failure_text(sent);
  const auto names = server_->wait_for_jobs(before + 1);
  ASSERT_EQ(names.size(), before + 1) << tail_of(server_->error_log());
}

}  // namespace
}  // namespace kalvoset

#endif  // KALVOSET_HAVE_CUPS
