// A test suite with one private CUPS scheduler for all its tests: started before the first
// test, ended after the last, and libcups and the program pointed at it for each test. The
// tests are skipped, saying why, where no scheduler can be run here.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cups_server.h"

namespace kalvoset::cups_test {

class CupsSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new CupsServer;
    why_not_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }
  // A suite with more to set up calls this first and returns when IsSkipped().
  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << "a private cupsd cannot be run: " << why_not_;
    point_at(server_->socket());
  }

  // The program reaches the server that CUPS_SERVER names; libcups also keeps the name it
  // found first, so that is set too.
  static void point_at(const std::string& socket) {
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
  }

  static inline CupsServer* server_ = nullptr;
  static inline std::string why_not_;
};

}  // namespace kalvoset::cups_test
