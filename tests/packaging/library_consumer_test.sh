#!/usr/bin/env bash
# The display font library as another program uses it: installed into a scratch prefix, the
# example of kalvoset-font(3) is built with the compiler's default standard, with the
# pkg-config file's flags (against the shared library) and as a CMake project that finds the
# package (against the static and the shared library), and run. The shared library has its
# soname and exports only versioned symbols of its own; a C program built against it checks
# the C interface.
# usage: library_consumer_test.sh BUILD-DIR SOURCE-DIR CXX CC [FLAGS]
# FLAGS: compiler flags the build's own objects need of the programs that link them (the
# sanitizers of a sanitized build).
set -eu
build=$1
source=$2
cxx=$3
cc=$4
read -r -a flags_of_build <<<"${5:-}"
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

libdir=$(dirname "$(dirname "$pc")")
export LD_LIBRARY_PATH=$libdir

# The shared library: its soname, the names that lead to it, its exports.
so=$libdir/libkalvoset_font.so
[ "$(readlink "$so")" = libkalvoset_font.so.1 ] || { echo "FAIL: $so -> $(readlink "$so")"; exit 1; }
soname=$(readelf -d "$so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libkalvoset_font.so.1 ] || { echo "FAIL: soname '$soname'"; exit 1; }
exports=$(objdump -T "$so" | awk '$2 ~ /^[gw]$/ || $3 ~ /^[gw]$/' | grep -v '\*UND\*')
unversioned=$(grep -v ' KALVOSET_FONT_1 ' <<<"$exports" || true)
[ -z "$unversioned" ] || { echo "FAIL: exports outside KALVOSET_FONT_1:"; echo "$unversioned"; exit 1; }
foreign=$(objdump -TC "$so" | grep ' KALVOSET_FONT_1 ' | grep -v '\*UND\*' |
  grep -v 'KALVOSET_FONT_1 \(kalvoset_font_\|kalvoset::\|vtable for kalvoset::\|typeinfo\( name\)\? for kalvoset::\|KALVOSET_FONT_1$\)' || true)
[ -z "$foreign" ] || { echo "FAIL: exports not of the library:"; echo "$foreign" | head; exit 1; }
for f in kalvoset_font_new kalvoset_font_load_builtin kalvoset_font_glyph; do
  grep -q " $f\$" <<<"$exports" || { echo "FAIL: $f not exported"; exit 1; }
done
echo "ok: libkalvoset_font.so.1, $(wc -l <<<"$exports") symbols, all KALVOSET_FONT_1"

# The C interface from C, against the installed shared library.
k_rows=
while read -r row; do
  k_rows+=$(printf '%02x' "$((2#$(tr '#.' '10' <<<"$row")))")
done < <(sed -n '/^code 75 /,+16p' "$source/fontlib/builtin/font1.txt" | tail -16)
[ ${#k_rows} -eq 32 ] || { echo "FAIL: glyph 75 of font1.txt: '$k_rows'"; exit 1; }
version=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --modversion kalvoset-font)
"$cc" "${flags_of_build[@]}" -std=c99 -pedantic -Wall -Wextra -Werror -D_POSIX_C_SOURCE=200809L \
  -DKALVOSET_EXPECTED_VERSION="\"$version\"" -I"$work/prefix/include" \
  -o "$work/fontlib_c_test" "$source/tests/packaging/fontlib_c_test.c" -L"$libdir" -lkalvoset_font ||
  { echo "FAIL: the C program does not build"; exit 1; }
ldd "$work/fontlib_c_test" | grep -q "libkalvoset_font.so.1 => $libdir/" ||
  { echo "FAIL: the C program does not use the installed shared library"; exit 1; }
mkdir "$work/c"
"$work/fontlib_c_test" "$expected" "$k_rows" "$work/c" || { echo "FAIL: the C program"; exit 1; }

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
"$cxx" "${flags_of_build[@]}" -o "$work/by_pkgconfig" "$work/main.cpp" $flags ||
  { echo "FAIL: $cxx main.cpp $flags"; exit 1; }
ldd "$work/by_pkgconfig" | grep -q "libkalvoset_font.so.1 => $libdir/" ||
  { echo "FAIL: pkg-config's flags do not link the shared library"; exit 1; }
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
add_executable(consumer_shared main.cpp)
target_link_libraries(consumer_shared PRIVATE kalvoset::font_shared)
CMAKE
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="${5:-}" -DCMAKE_EXE_LINKER_FLAGS="${5:-}" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/project/build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; echo "FAIL: the CMake project"; exit 1; }
check_output "CMake package, static" "$work/project/build/consumer"
ldd "$work/project/build/consumer" | grep -q libkalvoset_font && { echo "FAIL: kalvoset::font is not static"; exit 1; }
check_output "CMake package, shared" "$work/project/build/consumer_shared"
