// A second user for the tests of other users' files and links: made with useradd when the
// tests run as root (as in CI), else none (the tests that need one skip, saying why).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvoset::testing {

struct User {
  uid_t uid;
  gid_t gid;
  std::string name;
};

inline std::optional<User> second_user() {
  if (::geteuid() != 0) return std::nullopt;
  constexpr const char* kName = "kvs-test-other";
  if (::getpwnam(kName) == nullptr) {
    const int rc = std::system(
        "useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "
        "kvs-test-other >/dev/null 2>&1");
    (void)rc;
  }
  const passwd* pw = ::getpwnam(kName);
  if (pw == nullptr) return std::nullopt;
  return User{pw->pw_uid, pw->pw_gid, kName};
}

inline std::string no_second_user_reason() {
  return "needs root to make a second user with useradd (running as uid " +
         std::to_string(::geteuid()) + "): the cases of other users' files are not tried";
}

// The process acts as another user (effective ids, no supplementary groups) until the scope
// ends.
class ActingAs {
 public:
  explicit ActingAs(const User& user) {
    groups_.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
    ::getgroups(static_cast<int>(groups_.size()), groups_.data());
    if (::setgroups(0, nullptr) != 0 || ::setegid(user.gid) != 0 || ::seteuid(user.uid) != 0) {
      throw std::runtime_error("cannot act as uid " + std::to_string(user.uid) + ": " +
                               std::strerror(errno));
    }
  }
  ~ActingAs() {
    if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
        ::setgroups(groups_.size(), groups_.data()) != 0) {
      std::abort();  // the rest of the tests would run as the wrong user
    }
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;

 private:
  std::vector<gid_t> groups_;
};

}  // namespace kalvoset::testing
