#!/usr/bin/env bash
# Sets up everything Kalvoset needs on Debian 12, builds it, and then
#   run    starts the editor on the demo folder of fonts (default)
#   test   runs every test: a build with warnings as errors, then one with
#          AddressSanitizer + UndefinedBehaviorSanitizer, then the fuzzers (clang)
#          for a bounded time each
#   build  only builds
#   packages  only installs the packages
#   install  builds the Debian packages (build-package/kalvoset_VERSION_ARCH.deb, the
#          display font library libkalvoset-font1 and its development files
#          libkalvoset-font-dev) with Debian's hardening flags and installs them with
#          apt-get, which brings what they depend on
# Safe to run again: packages already present are not installed twice.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
action=${1:-run}
shift || true
jobs=${KALVOSET_JOBS:-$(nproc 2>/dev/null || echo 2)}

packages=(
  build-essential cmake pkg-config git lld valgrind
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libncurses-dev libsdl2-dev libpng-dev libcups2-dev libcli11-dev
  cups tmux python3 clang clang-format-14 libclang-rt-14-dev xfonts-terminus-dos xfonts-terminus
  zlib1g-dev libsixel-dev xterm x11-apps kbd bdf2psf console-setup-linux xvfb xdotool
  libx11-dev openbox wmctrl
  qemu-system-x86 busybox-static cpio console-setup
  man-db mandoc groff-base desktop-file-utils bash-completion lintian dpkg-dev fakeroot file
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

install_packages

case "$action" in
  packages)
    ;;
  run)
    build "$here/build" -DKALVOSET_TEST_HOOKS=OFF
    exec "$here/build/app/kalvoset" --demo "$@"
    ;;
  build)
    build "$here/build" -DKALVOSET_WERROR=ON -DKALVOSET_TEST_HOOKS=OFF
    ;;
  test)
    # Builds made for tests: the fault seam may be armed from the environment.
    build "$here/build" -DKALVOSET_WERROR=ON -DKALVOSET_TEST_HOOKS=ON
    (cd "$here/build" && ctest --output-on-failure -j "$jobs" "$@")
    build "$here/build-asan" -DKALVOSET_WERROR=ON -DKALVOSET_SANITIZE=ON -DKALVOSET_BUILD_BENCH=OFF \
      -DKALVOSET_TEST_HOOKS=ON
    (cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs" "$@")
    # The fuzzers (clang, libFuzzer): each runs for a bounded time (KALVOSET_FUZZ_SECONDS).
    # The warnings gate is the two builds above; this one looks for faults only.
    CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKALVOSET_FUZZ=ON -DKALVOSET_BUILD_BENCH=OFF \
      -DKALVOSET_FUZZ_SECONDS="${KALVOSET_FUZZ_SECONDS:-60}" >/dev/null
    cmake --build "$here/build-fuzz" -j "$jobs" --target kalvoset_fuzz_program kalvoset_fuzz_loaders kalvoset_fuzz_roundtrip
    (cd "$here/build-fuzz" && ctest --output-on-failure -L fuzz -j 2)
    ;;
  install)
    # Installed under /usr with Debian's build flags; the tests are run by "test".
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      LDFLAGS=$(dpkg-buildflags --get LDFLAGS) cmake -S "$here" -B "$here/build-package" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_INSTALL_PREFIX=/usr -DKALVOSET_BUILD_TESTS=OFF -DKALVOSET_BUILD_BENCH=OFF >/dev/null
    cmake --build "$here/build-package" -j "$jobs"
    (cd "$here/build-package" && cpack -G DEB)
    debs=("$here"/build-package/kalvoset_*.deb "$here"/build-package/libkalvoset-font1_*.deb
      "$here"/build-package/libkalvoset-font-dev_*.deb)
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]}"
    echo "Installed ${debs[*]}: run kalvoset, man kalvoset; remove with"
    echo "  apt-get remove kalvoset libkalvoset-font1 libkalvoset-font-dev"
    ;;
  *)
    echo "usage: scripts/setup.sh [run|test|build|packages|install] [arguments]" >&2
    exit 2
    ;;
esac
