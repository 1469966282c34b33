// The result type and the two macros that pass a failure up: the error that reaches the
// caller is the one the failing call gave, and nothing after the failing call runs.
#include "kalvoset/base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kalvoset {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c, 22);
  return c - '0';
}

// Adds two digits; counts how far it got, so that a test sees where a failure stopped it.
Result<int> add_digits(char a, char b, int* steps) {
  KALVOSET_TRY_ASSIGN(const int first, parse_digit(a));
  ++*steps;
  int second = 0;
  KALVOSET_TRY_ASSIGN(second, parse_digit(b));  // into a variable declared before
  ++*steps;
  return first + second;
}

Status check_digits(char a, char b, int* steps) {
  KALVOSET_TRY(parse_digit(a));
  ++*steps;
  KALVOSET_TRY(parse_digit(b));
  ++*steps;
  return {};
}

TEST(ResultTest, TryAssignGivesTheValueOrPassesTheFirstFailureUp) {
  struct Case {
    char a, b;
    bool ok;
    int value_or_steps;  // the sum when ok, else the steps done before the failure
    std::string message;
  };
  const Case cases[] = {
      {'3', '4', true, 7, ""},
      {'x', '4', false, 0, "not a digit: x"},
      {'3', 'y', false, 1, "not a digit: y"},
      {'x', 'y', false, 0, "not a digit: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.a) + c.b);
    int steps = 0;
    const Result<int> sum = add_digits(c.a, c.b, &steps);
    ASSERT_EQ(sum.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*sum, c.value_or_steps);
      EXPECT_EQ(steps, 2);
    } else {
      EXPECT_EQ(sum.error().message, c.message);
      EXPECT_EQ(sum.error().code, 22);
      EXPECT_EQ(steps, c.value_or_steps);
    }
    steps = 0;
    const Status checked = check_digits(c.a, c.b, &steps);
    EXPECT_EQ(checked.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(checked.error().message, c.message);
    }
    EXPECT_EQ(steps, c.ok ? 2 : c.value_or_steps);
  }
}

// An error type of its own (as the file services carry what failed, where and why) goes up
// whole, and a value that can only be moved is moved out.
struct WhereError {
  std::string path;
  int code = 0;
};

Result<std::unique_ptr<int>, WhereError> open_box(bool ok) {
  if (!ok) return Failure(WhereError{"/box", 13});
  return std::make_unique<int>(5);
}

Result<int, WhereError> box_plus_one(bool ok) {
  KALVOSET_TRY_ASSIGN(std::unique_ptr<int> box, open_box(ok));
  return *box + 1;
}

TEST(ResultTest, AnErrorTypeOfItsOwnAndMoveOnlyValuesPassThrough) {
  const auto good = box_plus_one(true);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 6);
  const auto bad = box_plus_one(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().path, "/box");
  EXPECT_EQ(bad.error().code, 13);
}

}  // namespace
}  // namespace kalvoset
