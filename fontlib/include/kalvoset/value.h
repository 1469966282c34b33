// A positional argument as the font library and the editor take them: it may be
// missing, or hold a number, a text or a logical; callers test the kinds at run time.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kalvoset {

class Value {
 public:
  Value() = default;                            // missing / no value
  Value(double n) : v_(n) {}                    // NOLINT: implicit on purpose
  Value(int n) : v_(static_cast<double>(n)) {}  // NOLINT
  Value(bool b) : v_(b) {}                      // NOLINT
  Value(std::string s) : v_(std::move(s)) {}    // NOLINT
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT

  bool is_missing() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_number() const { return std::holds_alternative<double>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_logical() const { return std::holds_alternative<bool>(v_); }

  double number() const { return is_number() ? std::get<double>(v_) : 0.0; }
  const std::string& text() const {
    static const std::string empty;
    return is_text() ? std::get<std::string>(v_) : empty;
  }
  bool logical() const { return is_logical() && std::get<bool>(v_); }

  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, double, std::string, bool> v_;
};

using Args = std::vector<Value>;

}  // namespace kalvoset
