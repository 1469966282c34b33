#!/usr/bin/env bash
# The Debian package of this build: made by cpack, its control fields and contents checked,
# lintian without errors, installed with dpkg -i into a scratch root, used from there
# (--version, man -w, the desktop entry, the completion) and removed again.
# usage: deb_package_test.sh BUILD-DIR KALVOSET
set -u
build=$(realpath "$1")
kalvoset=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
debs=("$work"/out/kalvoset_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single kalvoset_*.deb"; exit 1; }
deb=${debs[0]}
version=$("$kalvoset" --version | head -1 | awk '{print $2}')
echo "package: $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kalvoset ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version '$(field Version)' is not the program's $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture '$(field Architecture)'"
depends=$(field Depends)
# What the program links at start, found by dpkg-shlibdeps; SDL2 and CUPS only recommended.
for lib in libc6 libstdc++6 libpng16-16 libncursesw6 zlib1g; do
  grep -q "\\(^\\|, \\)$lib\\( (\\|,\\|\$\\)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for lib in libsdl2 libcups; do
  grep -q "$lib" <<<"$depends" && fail "Depends names $lib, loaded only when used: $depends"
done
recommends=$(field Recommends)
for lib in libsdl2-2.0-0 libcups2; do
  grep -q "$lib" <<<"$recommends" || fail "Recommends lacks $lib: '$recommends'"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/kalvoset /usr/share/man/man1/kalvoset.1.gz /usr/share/man/man3/kalvoset-font.3.gz \
  /usr/share/applications/kalvoset.desktop /usr/share/icons/hicolor/48x48/apps/kalvoset.png \
  /usr/share/icons/hicolor/256x256/apps/kalvoset.png /usr/share/bash-completion/completions/kalvoset \
  /usr/share/doc/kalvoset/copyright /usr/share/doc/kalvoset/changelog.gz \
  /usr/share/doc/kalvoset/README.md /usr/share/doc/kalvoset/docs/usage.md \
  /usr/share/doc/kalvoset/builtin-fonts-OFL.txt /usr/share/doc/kalvoset/rom-fonts-LICENSE.txt \
  /usr/include/kalvoset/fontlib.h; do
  grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -q '^/usr/lib/.*pkgconfig/kalvoset-font.pc$' <<<"$contents" || fail "the package lacks kalvoset-font.pc"
grep -q '^/usr/local' <<<"$contents" && fail "the package installs under /usr/local"

# lintian: no errors. The warnings are printed for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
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
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
dpkg_root -s kalvoset 2>/dev/null | grep -q '^Status: install ok installed' || fail "dpkg -s: not installed"
"$root/usr/bin/kalvoset" --version | grep -qx "kalvoset $version" || fail "the installed kalvoset --version"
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
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(head -1 "$work/display")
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

dpkg_root -r kalvoset >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
left=$(cd "$root" && find usr -type f 2>/dev/null)
[ -z "$left" ] || fail "dpkg -r left files: $left"

[ $failures -eq 0 ] && echo "Debian package: all checks passed"
exit $((failures > 0))
