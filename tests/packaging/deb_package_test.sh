#!/usr/bin/env bash
# The Debian packages of this build: the program (kalvoset), the shared display font library
# (libkalvoset-font1) and its development files (libkalvoset-font-dev), made by cpack, their
# control fields and contents checked, lintian without errors, all three installed with
# dpkg -i into a scratch root, used from there (--version, man -w, the desktop entry, the
# completion, a program built against the installed library) and removed again.
# usage: deb_package_test.sh BUILD-DIR KALVOSET
set -u
build=$(realpath "$1")
kalvoset=$(realpath "$2")
# shellcheck source=../shared/count_failures.sh
. "$(dirname "$0")/../shared/count_failures.sh"
scratch_folder

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
version=$("$kalvoset" --version | head -1 | awk '{print $2}')
arch=$(dpkg --print-architecture)
[ "$(cd "$work/out" && ls ./*.deb | sort | tr '\n' ' ')" = \
  "./kalvoset_${version}_$arch.deb ./libkalvoset-font-dev_${version}_$arch.deb ./libkalvoset-font1_${version}_$arch.deb " ] ||
  { echo "FAIL: cpack made $(cd "$work/out" && ls ./*.deb | tr '\n' ' ')"; exit 1; }
deb=$work/out/kalvoset_${version}_$arch.deb
lib_deb=$work/out/libkalvoset-font1_${version}_$arch.deb
dev_deb=$work/out/libkalvoset-font-dev_${version}_$arch.deb
echo "packages: $(basename "$deb") $(basename "$lib_deb") $(basename "$dev_deb")"

field() { dpkg-deb --field "${2:-$deb}" "$1"; }
for d in "$deb" "$lib_deb" "$dev_deb"; do
  name=$(basename "$d" | cut -d_ -f1)
  [ "$(field Package "$d")" = "$name" ] || fail "Package of $d is '$(field Package "$d")'"
  [ "$(field Version "$d")" = "$version" ] || fail "Version of $name '$(field Version "$d")' is not the program's $version"
  [ "$(field Architecture "$d")" = "$arch" ] || fail "Architecture of $name '$(field Architecture "$d")'"
  # The synopsis is the package's own, not repeated as the first line of the long text.
  synopsis=$(field Description "$d" | head -1)
  [ "$(field Description "$d" | sed -n 2p | sed 's/^ //')" != "$synopsis" ] || fail "$name repeats its synopsis"
done
[ "$(field Section)" = graphics ] || fail "kalvoset's Section '$(field Section)'"
[ "$(field Section "$lib_deb")" = libs ] || fail "libkalvoset-font1's Section '$(field Section "$lib_deb")'"
[ "$(field Section "$dev_deb")" = libdevel ] || fail "libkalvoset-font-dev's Section '$(field Section "$dev_deb")'"
# The program links the library statically; the development files need the shared library
# of the same version; the library says which package gives its soname.
grep -q libkalvoset <<<"$(field Depends)" && fail "kalvoset depends on the library"
[ "$(field Depends "$dev_deb")" = "libkalvoset-font1 (= $version)" ] ||
  fail "libkalvoset-font-dev Depends '$(field Depends "$dev_deb")'"
dpkg-deb --ctrl-tarfile "$lib_deb" | tar -xO ./shlibs 2>/dev/null | grep -qx "libkalvoset_font 1 libkalvoset-font1 (= $version)" ||
  fail "libkalvoset-font1 has no shlibs line for libkalvoset_font.so.1"
dpkg-deb --ctrl-tarfile "$lib_deb" | tar -xO ./triggers 2>/dev/null | grep -qx "activate-noawait ldconfig" ||
  fail "libkalvoset-font1 does not activate the ldconfig trigger"
depends=$(field Depends)
# What the program needs: the C library it links (found by dpkg-shlibdeps) and the libraries
# it loads when first used (the C++ run-time is linked in); SDL2 and CUPS only recommended.
for lib in libc6 libpng16-16 libncursesw6 zlib1g; do
  grep -q "\\(^\\|, \\)$lib\\( (\\|,\\|\$\\)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for lib in libsdl2 libcups; do
  grep -q "$lib" <<<"$depends" && fail "Depends names $lib, loaded only when used: $depends"
done
recommends=$(field Recommends)
for lib in libsdl2-2.0-0 libcups2; do
  grep -q "$lib" <<<"$recommends" || fail "Recommends lacks $lib: '$recommends'"
done

# The files and links of a package (not its folders).
contents_of() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$'; }
contents=$(contents_of "$deb")
lib_contents=$(contents_of "$lib_deb")
dev_contents=$(contents_of "$dev_deb")
for path in /usr/bin/kalvoset /usr/share/man/man1/kalvoset.1.gz /usr/share/man/man3/kalvoset-font.3.gz \
  /usr/share/applications/kalvoset.desktop /usr/share/icons/hicolor/48x48/apps/kalvoset.png \
  /usr/share/icons/hicolor/256x256/apps/kalvoset.png /usr/share/bash-completion/completions/kalvoset \
  /usr/share/doc/kalvoset/copyright /usr/share/doc/kalvoset/changelog.gz \
  /usr/share/doc/kalvoset/README.md /usr/share/doc/kalvoset/docs/usage.md \
  /usr/share/doc/kalvoset/builtin-fonts-OFL.txt /usr/share/doc/kalvoset/rom-fonts-LICENSE.txt; do
  grep -qx -- "$path" <<<"$contents" || fail "kalvoset lacks $path"
done
grep -q '^/usr/lib/\|^/usr/include/' <<<"$contents" && fail "kalvoset carries library files: $(grep '^/usr/lib/\|^/usr/include/' <<<"$contents" | head -3)"
multiarch=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for path in $multiarch/libkalvoset_font.so.1 $multiarch/libkalvoset_font.so.$version \
  /usr/share/doc/libkalvoset-font1/copyright /usr/share/doc/libkalvoset-font1/changelog.gz \
  /usr/share/doc/libkalvoset-font1/builtin-fonts-OFL.txt /usr/share/doc/libkalvoset-font1/rom-fonts-LICENSE.txt; do
  grep -qx -- "$path" <<<"$lib_contents" || fail "libkalvoset-font1 lacks $path"
done
[ "$(grep -c '^/usr/lib/\|^/usr/bin/\|^/usr/include/' <<<"$lib_contents")" -eq 2 ] ||
  fail "libkalvoset-font1 carries more than the library: $(echo $lib_contents)"
for path in /usr/include/kalvoset/fontlib.h /usr/include/kalvoset/platform/adapter.h \
  /usr/include/kalvoset/formats/psf.h $multiarch/libkalvoset_font.so $multiarch/libkalvoset_font.a \
  $multiarch/libkalvoset_formats.a $multiarch/pkgconfig/kalvoset-font.pc \
  $multiarch/pkgconfig/kalvoset-formats.pc $multiarch/cmake/kalvoset/kalvosetConfig.cmake \
  /usr/share/doc/libkalvoset-font-dev/copyright /usr/share/doc/libkalvoset-font-dev/changelog.gz; do
  grep -qx -- "$path" <<<"$dev_contents" || fail "libkalvoset-font-dev lacks $path"
done
grep -q 'libkalvoset_font\.so\.' <<<"$dev_contents" && fail "libkalvoset-font-dev carries the shared library itself"
grep -q '^/usr/local' <<<"$contents$lib_contents$dev_contents" && fail "a package installs under /usr/local"

# lintian: no errors. The warnings are printed for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" "$lib_deb" "$dev_deb" >"$work/lintian.txt" 2>&1
rc=$?
grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/  lintian: /'
case $rc in
  0) ;;
  2) fail "lintian reports errors" ;;
  *) fail "lintian did not run (status $rc)" ;;
esac

# dpkg -i into a scratch root with its own package database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The maintainer scripts run outside the scratch root, which has no shell of its own.
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-script-chrootless "$@"; }
dpkg_root -i "$deb" "$lib_deb" "$dev_deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
for p in kalvoset libkalvoset-font1 libkalvoset-font-dev; do
  dpkg_root -s $p 2>/dev/null | grep -q '^Status: install ok installed' || fail "dpkg -s $p: not installed"
done
# A program built against the installed development files and run with the installed library.
printf '#include <kalvoset/fontlib.h>\n#include <stdio.h>\nint main(void) { puts(kalvoset_font_version()); return 0; }\n' >"$work/uses_lib.c"
read -r -a sanitizer_flags <<<"${KALVOSET_SANITIZER_FLAGS:-}"
if cc -std=c99 "${sanitizer_flags[@]}" -I"$root/usr/include" -o "$work/uses_lib" "$work/uses_lib.c" -L"$root$multiarch" -lkalvoset_font 2>"$work/cc.log"; then
  [ "$(LD_LIBRARY_PATH=$root$multiarch "$work/uses_lib")" = "$version" ] || fail "the installed library tells version '$(LD_LIBRARY_PATH=$root$multiarch "$work/uses_lib")'"
else
  fail "a C program does not build against the installed packages: $(cat "$work/cc.log")"
fi
[ "$("$root/usr/bin/kalvoset" --version | head -1)" = "kalvoset $version" ] || fail "the installed kalvoset --version"
page=$(man -w -M "$root/usr/share/man" kalvoset 2>&1)
[ "$page" = "$root/usr/share/man/man1/kalvoset.1.gz" ] || fail "man -w kalvoset: '$page'"
page=$(man -w -M "$root/usr/share/man" 3 kalvoset-font 2>&1)
[ "$page" = "$root/usr/share/man/man3/kalvoset-font.3.gz" ] || fail "man -w 3 kalvoset-font: '$page'"
MANWIDTH=80 MANPAGER=cat man -M "$root/usr/share/man" kalvoset 2>/dev/null | grep -q '^EXIT STATUS' ||
  fail "man kalvoset does not show the page"
out=$(desktop-file-validate "$root/usr/share/applications/kalvoset.desktop" 2>&1) ||
  fail "desktop-file-validate of the installed entry: $out"
bash -c ". /usr/share/bash-completion/bash_completion; . '$root/usr/share/bash-completion/completions/kalvoset';
  COMP_WORDS=(kalvoset --ui = h); COMP_CWORD=3; COMP_LINE='kalvoset --ui=h'; COMP_POINT=15;
  _kalvoset kalvoset h =; [ \"\${COMPREPLY[*]}\" = headless ]" || fail "the installed completion"

# Started as a desktop menu starts it: the entry's Exec line with a font for %f, no terminal,
# on an X display (Xvfb). A window named Kalvoset of class kalvoset (the entry's name) opens;
# Esc leaves the font and then the program, which ends with status 0.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null; then
  # Displays started at the same moment by other tests may race for a number: a display that
  # cannot be reached once started is started again.
  for _ in $(seq 5); do
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=:$(head -1 "$work/display")
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  head -c 4096 /dev/urandom >"$work/menu.f16"
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/kalvoset.desktop")
  read -r -a argv <<<"${exec_line//%f/$work/menu.f16}"
  argv[0]=$root/usr/bin/${argv[0]}
  (cd "$work" && exec env -u TERM DISPLAY="$display" ASAN_OPTIONS=detect_leaks=0 "${argv[@]}" \
    </dev/null >"$work/menu.log" 2>&1) &
  app=$!
  window=
  for _ in $(seq 100); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$app" --name '^Kalvoset$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "started from the desktop entry, no Kalvoset window opened: $(cat "$work/menu.log")"
    kill "$app" 2>/dev/null
  else
    DISPLAY=$display xprop -id "$window" WM_CLASS | grep -q '"kalvoset"' ||
      fail "the window's class is not kalvoset: $(DISPLAY=$display xprop -id "$window" WM_CLASS)"
    for _ in $(seq 20); do
      kill -0 "$app" 2>/dev/null || break
      DISPLAY=$display xdotool key Escape 2>/dev/null
      sleep 0.3
    done
  fi
  wait "$app"
  status=$?
  [ -z "$window" ] || [ $status -eq 0 ] || fail "the window run ended with status $status: $(cat "$work/menu.log")"
  [ -n "$window" ] && echo "ok: the desktop entry opens the Kalvoset window, Esc Esc ends it with 0"
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
else
  echo "note: no Xvfb/xdotool/xprop, the start from the desktop entry is not tried"
fi

dpkg_root -r kalvoset libkalvoset-font-dev libkalvoset-font1 >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
for p in kalvoset libkalvoset-font1 libkalvoset-font-dev; do
  dpkg_root -s $p 2>/dev/null | grep -q '^Status: install ok installed' && fail "dpkg -r left $p installed"
done
left=$(cd "$root" && find usr -type f 2>/dev/null)
[ -z "$left" ] || fail "dpkg -r left files: $left"

finish "Debian package: all checks passed"
