#!/usr/bin/env bash
# The display font library as another program uses it: installed into a scratch prefix, the
# example of kalvoset-font(3) is built with the compiler's default standard twice, once with
# the pkg-config file's flags and once as a CMake project that finds the package, and run.
# usage: library_consumer_test.sh BUILD-DIR SOURCE-DIR CXX
set -eu
build=$1
source=$2
cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
pc=$(find "$work/prefix" -name kalvoset-font.pc)
[ -n "$pc" ] || { echo "FAIL: no kalvoset-font.pc installed"; exit 1; }

# The example of the manual page, roff escapes undone.
sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source/man/kalvoset-font.3" |
  sed -n '/^\.EX/,/^\.EE/p' | sed '/^\.E[XE]/d; s/\\e/\\/g; s/\\-/-/g' >"$work/main.cpp"
grep -q 'int main' "$work/main.cpp" || { echo "FAIL: no example in kalvoset-font(3)"; exit 1; }
expected=$(sed -n 's/^name Qox Symbol1 \(.*\)$/Qox Symbol1 \1/p' "$source/fontlib/builtin/font1.txt")
[ -n "$expected" ] || { echo "FAIL: no name in font1.txt"; exit 1; }

check_output() {  # check_output HOW PROGRAM
  local got
  got=$("$2") || { echo "FAIL: $1: the example ended with status $?"; exit 1; }
  # The name field is 24 characters, blank-padded.
  [ "$(sed 's/ *$//' <<<"$got")" = "$expected" ] ||
    { echo "FAIL: $1: printed '$got', not '$expected'"; exit 1; }
  echo "ok: $1"
}

# pkg-config, with no -std of our own.
flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs kalvoset-font)
"$cxx" -o "$work/by_pkgconfig" "$work/main.cpp" $flags ||
  { echo "FAIL: $cxx main.cpp $flags"; exit 1; }
check_output "pkg-config" "$work/by_pkgconfig"

# CMake, with no CMAKE_CXX_STANDARD of our own.
mkdir "$work/project"
cp "$work/main.cpp" "$work/project/"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
find_package(kalvoset 1 REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE kalvoset::font)
CMAKE
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/project/build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; echo "FAIL: the CMake project"; exit 1; }
check_output "CMake package" "$work/project/build/consumer"
