// Printer output through libcups: the job goes to the queue unfiltered (raw), as one job.
// The server is reached through a connection of our own, so that a server that does not
// answer is told apart from a queue it does not know.
#include "cups_printer.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

namespace kalvoset::cups {

namespace {

constexpr int kConnectTimeoutMs = 10000;

std::string queue_label(const std::string& queue) {
  return queue.empty() ? std::string("the default printer") : "printer \"" + queue + "\"";
}

std::string last_error() {
  const char* text = cupsLastErrorString();
  return (text != nullptr && *text != '\0') ? std::string(text) : std::string("unknown error");
}

class Connection {
 public:
  explicit Connection(std::string* error) {
    const char* server = cupsServer();
    std::string where = server != nullptr ? server : "";
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // ":" + std::to_string(...).
    if (!where.empty() && where[0] != '/') where.append(":").append(std::to_string(ippPort()));
    // Made without connecting, then connected, so that the reason of a failure is kept.
    http_ = httpConnect2(server != nullptr ? server : "", ippPort(), nullptr, AF_UNSPEC,
                         cupsEncryption(), 1, 0, nullptr);
    int code = http_ == nullptr ? errno : 0;
    if (http_ != nullptr && httpReconnect2(http_, kConnectTimeoutMs, nullptr) != 0) {
      code = httpError(http_);
      httpClose(http_);
      http_ = nullptr;
    }
    if (http_ == nullptr && error != nullptr) {
      *error = "the print server " + where + " cannot be reached" +
               (code != 0 ? std::string(": ") + std::strerror(code) : std::string());
    }
  }
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_ = nullptr;
};

// The destination, or nullptr with the reason.
cups_dest_t* find_dest(http_t* http, const std::string& queue, std::string* error) {
  cups_dest_t* dest = cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (dest == nullptr && error != nullptr) {
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND) {
      *error = queue_label(queue) + " does not exist";
    } else {
      *error = queue_label(queue) + " cannot be reached: " + last_error();
    }
  }
  return dest;
}

}  // namespace

bool queue_ready(const std::string& queue, std::string* error) {
  Connection http(error);
  if (http.get() == nullptr) return false;
  cups_dest_t* dest = find_dest(http.get(), queue, error);
  if (dest == nullptr) return false;
  bool ok = true;
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) {
    ok = false;
    if (error != nullptr) *error = queue_label(queue) + " is not accepting jobs";
  } else if (state != nullptr && std::strcmp(state, "5") == 0) {
    ok = false;
    if (error != nullptr) *error = queue_label(queue) + " is stopped";
  }
  cupsFreeDests(1, dest);
  return ok;
}

bool send_raw_job(const std::string& queue, std::string_view bytes, std::string* error) {
  Connection http(error);
  if (http.get() == nullptr) return false;
  cups_dest_t* dest = find_dest(http.get(), queue, error);
  if (dest == nullptr) return false;
  const std::string name = dest->name;
  cupsFreeDests(1, dest);

  auto failed = [&](const char* step) {
    if (error != nullptr) *error = queue_label(queue) + ": " + step + ": " + last_error();
    return false;
  };
  const int job = cupsCreateJob(http.get(), name.c_str(), "Kalvoset", 0, nullptr);
  if (job <= 0) return failed("the job cannot be created");
  if (cupsStartDocument(http.get(), name.c_str(), job, "Kalvoset", CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    failed("the job cannot be started");
    cupsCancelJob2(http.get(), name.c_str(), job, 0);
    return false;
  }
  if (!bytes.empty() &&
      cupsWriteRequestData(http.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    failed("the job cannot be sent");
    cupsFinishDocument(http.get(), name.c_str());
    cupsCancelJob2(http.get(), name.c_str(), job, 0);
    return false;
  }
  if (cupsFinishDocument(http.get(), name.c_str()) != IPP_STATUS_OK) {
    return failed("the job was not accepted");
  }
  return true;
}

}  // namespace kalvoset::cups
