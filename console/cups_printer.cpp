// Printer output through libcups: the job goes to the queue unfiltered (raw), as one job.
// The server is reached through a connection of our own, so that a server that does not
// answer is told apart from a queue it does not know.
#include "cups_printer.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <utility>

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

// A connection to the print server, closed when it goes.
class Connection {
 public:
  // Connects, or says why the server cannot be reached.
  static Result<Connection> open() {
    const char* server = cupsServer();
    std::string where = server != nullptr ? server : "";
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // ":" + std::to_string(...).
    if (!where.empty() && where[0] != '/') where.append(":").append(std::to_string(ippPort()));
    // Made without connecting, then connected, so that the reason of a failure is kept.
    http_t* http = httpConnect2(server != nullptr ? server : "", ippPort(), nullptr, AF_UNSPEC,
                                cupsEncryption(), 1, 0, nullptr);
    int code = http == nullptr ? errno : 0;
    if (http != nullptr && httpReconnect2(http, kConnectTimeoutMs, nullptr) != 0) {
      code = httpError(http);
      httpClose(http);
      http = nullptr;
    }
    if (http == nullptr) {
      return fail("the print server " + where + " cannot be reached" +
                      (code != 0 ? std::string(": ") + std::strerror(code) : std::string()),
                  code);
    }
    return Connection(http);
  }
  Connection(Connection&& other) noexcept : http_(std::exchange(other.http_, nullptr)) {}
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  http_t* get() const { return http_; }

 private:
  explicit Connection(http_t* http) : http_(http) {}
  http_t* http_ = nullptr;
};

// The destination (to be freed with cupsFreeDests), or the reason there is none.
Result<cups_dest_t*> find_dest(http_t* http, const std::string& queue) {
  cups_dest_t* dest = cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (dest != nullptr) return dest;
  const ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND) {
    return fail(queue_label(queue) + " does not exist");
  }
  return fail(queue_label(queue) + " cannot be reached: " + last_error());
}

}  // namespace

Status queue_ready(const std::string& queue) {
  KALVOSET_TRY_ASSIGN(const Connection http, Connection::open());
  KALVOSET_TRY_ASSIGN(cups_dest_t* const dest, find_dest(http.get(), queue));
  Status ready;
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) {
    ready = fail(queue_label(queue) + " is not accepting jobs");
  } else if (state != nullptr && std::strcmp(state, "5") == 0) {
    ready = fail(queue_label(queue) + " is stopped");
  }
  cupsFreeDests(1, dest);
  return ready;
}

Status send_raw_job(const std::string& queue, std::string_view bytes) {
  KALVOSET_TRY_ASSIGN(const Connection http, Connection::open());
  KALVOSET_TRY_ASSIGN(cups_dest_t* const dest, find_dest(http.get(), queue));
  const std::string name = dest->name;
  cupsFreeDests(1, dest);

  auto failed = [&](const char* step) {
    return fail(queue_label(queue) + ": " + step + ": " + last_error());
  };
  const int job = cupsCreateJob(http.get(), name.c_str(), "Kalvoset", 0, nullptr);
  if (job <= 0) return failed("the job cannot be created");
  if (cupsStartDocument(http.get(), name.c_str(), job, "Kalvoset", CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    Status not_started = failed("the job cannot be started");
    cupsCancelJob2(http.get(), name.c_str(), job, 0);
    return not_started;
  }
  if (!bytes.empty() &&
      cupsWriteRequestData(http.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    Status not_sent = failed("the job cannot be sent");
    cupsFinishDocument(http.get(), name.c_str());
    cupsCancelJob2(http.get(), name.c_str(), job, 0);
    return not_sent;
  }
  if (cupsFinishDocument(http.get(), name.c_str()) != IPP_STATUS_OK) {
    return failed("the job was not accepted");
  }
  return {};
}

}  // namespace kalvoset::cups
