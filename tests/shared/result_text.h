// What a failed Result says, for the message of a failing check: the message of an Error, the
// reason of a FileError; "" when the Result holds a value.
#pragma once

#include <string>

#include "kalvoset/base/result.h"

namespace kalvoset::testing {

template <class T, class E>
std::string failure_text(const Result<T, E>& result) {
  if (result) return "";
  if constexpr (requires { result.error().reason(); }) {
    return result.error().reason();
  } else {
    return result.error().message;
  }
}

}  // namespace kalvoset::testing
