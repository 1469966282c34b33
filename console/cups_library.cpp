// libcups is loaded when the program first prints to a queue, not when it starts. Linked in,
// it brings some twenty libraries of its own (TLS, Kerberos, Avahi) that cost every run about
// 10 ms and 5 MiB before the first screen. The functions below are the CUPS functions the
// printer calls, each passed on to the library; when the library cannot be loaded, no
// connection is made and the reason is the "last error" the printer reports.
#include <cups/cups.h>

#include <cerrno>
#include <string>

#include "kalvoset/base/shared_library.h"
#include "kalvoset/console/printer.h"

namespace {

const kalvoset::SharedLibrary& cups_library() {
  static const kalvoset::SharedLibrary lib("libcups.so.2", "the CUPS library");
  return lib;
}

template <typename Fn>
Fn symbol(const char* name) {
  return cups_library().template symbol<Fn>(name);
}

}  // namespace

// Defines name with the header's declaration, passing every call on; without the library the
// call answers fallback (nothing for the functions that return nothing).
#define KALVOSET_CUPS_FORWARD(ret, name, params, args, fallback) \
  extern "C" ret name params {                                   \
    using Fn = ret(*) params;                                    \
    static const Fn fn = symbol<Fn>(#name);                      \
    if (fn == nullptr) return fallback;                          \
    return fn args;                                              \
  }

KALVOSET_CUPS_FORWARD(const char*, cupsServer, (void), (), "")
KALVOSET_CUPS_FORWARD(void, cupsSetServer, (const char* server), (server), )
KALVOSET_CUPS_FORWARD(int, ippPort, (void), (), 631)
KALVOSET_CUPS_FORWARD(http_encryption_t, cupsEncryption, (void), (), HTTP_ENCRYPTION_IF_REQUESTED)
KALVOSET_CUPS_FORWARD(ipp_status_t, cupsLastError, (void), (), IPP_STATUS_ERROR_INTERNAL)
KALVOSET_CUPS_FORWARD(int, httpError, (http_t * http), (http), ELIBACC)
KALVOSET_CUPS_FORWARD(int, httpReconnect2, (http_t * http, int msec, int* cancel),
                      (http, msec, cancel), -1)
KALVOSET_CUPS_FORWARD(void, httpClose, (http_t * http), (http), )
KALVOSET_CUPS_FORWARD(cups_dest_t*, cupsGetNamedDest,
                      (http_t * http, const char* name, const char* instance),
                      (http, name, instance), nullptr)
KALVOSET_CUPS_FORWARD(void, cupsFreeDests, (int num_dests, cups_dest_t* dests),
                      (num_dests, dests), )
KALVOSET_CUPS_FORWARD(const char*, cupsGetOption,
                      (const char* name, int num_options, cups_option_t* options),
                      (name, num_options, options), nullptr)
KALVOSET_CUPS_FORWARD(int, cupsCreateJob,
                      (http_t * http, const char* name, const char* title, int num_options,
                       cups_option_t* options),
                      (http, name, title, num_options, options), 0)
KALVOSET_CUPS_FORWARD(http_status_t, cupsStartDocument,
                      (http_t * http, const char* name, int job_id, const char* docname,
                       const char* format, int last_document),
                      (http, name, job_id, docname, format, last_document), HTTP_STATUS_ERROR)
KALVOSET_CUPS_FORWARD(http_status_t, cupsWriteRequestData,
                      (http_t * http, const char* buffer, size_t length), (http, buffer, length),
                      HTTP_STATUS_ERROR)
KALVOSET_CUPS_FORWARD(ipp_status_t, cupsFinishDocument, (http_t * http, const char* name),
                      (http, name), IPP_STATUS_ERROR_INTERNAL)
KALVOSET_CUPS_FORWARD(ipp_status_t, cupsCancelJob2,
                      (http_t * http, const char* name, int job_id, int purge),
                      (http, name, job_id, purge), IPP_STATUS_ERROR_INTERNAL)

// Without the library no connection is made, and errno says why.
extern "C" http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                                http_encryption_t encryption, int blocking, int msec, int* cancel) {
  using Fn =
      http_t* (*)(const char*, int, http_addrlist_t*, int, http_encryption_t, int, int, int*);
  static const Fn fn = symbol<Fn>("httpConnect2");
  if (fn == nullptr) {
    errno = ELIBACC;
    return nullptr;
  }
  return fn(host, port, addrlist, family, encryption, blocking, msec, cancel);
}

// The reason the library could not be loaded comes first; after that, CUPS' own.
extern "C" const char* cupsLastErrorString(void) {
  if (!cups_library().loaded()) return cups_library().error().c_str();
  using Fn = const char* (*)(void);
  static const Fn fn = symbol<Fn>("cupsLastErrorString");
  return fn != nullptr ? fn() : "unknown error";
}

namespace kalvoset {

// The library has no call that tells its version: the file it was loaded from is told, and
// the version of the headers the program was built with.
std::string printing_library_version() {
  const std::string built = "built with CUPS " + std::to_string(CUPS_VERSION_MAJOR) + "." +
                            std::to_string(CUPS_VERSION_MINOR) + "." +
                            std::to_string(CUPS_VERSION_PATCH);
  if (!cups_library().loaded()) {
    return "CUPS not found (" + cups_library().error() + "; " + built + ")";
  }
  return "CUPS libcups.so.2 (" + cups_library().path() + "; " + built + ")";
}

}  // namespace kalvoset
