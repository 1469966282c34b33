#!/bin/sh
# Puts the vmlinuz of Debian's current kernel package (the version the linux-image-amd64
# package depends on) into DIR, from the Debian archive through apt; kept for later runs.
# usage: prepare_kernel.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
[ -s "$dir/vmlinuz" ] && exit 0
package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*-amd64\)$/\1/p' | head -n 1)
if [ -z "$package" ]; then
  echo "FAIL: apt knows no linux-image-amd64 package (run the setup, or apt-get update)" >&2
  exit 1
fi
tmp=$(mktemp -d "$dir/download.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download -q "$package" >/dev/null) || {
  echo "FAIL: apt-get download $package failed" >&2
  exit 1
}
dpkg-deb -x "$tmp"/*.deb "$tmp/root"
kernel=$(ls "$tmp"/root/boot/vmlinuz-* | head -n 1)
[ -s "$kernel" ] || { echo "FAIL: no vmlinuz in $package" >&2; exit 1; }
cp "$kernel" "$dir/vmlinuz.new"
mv "$dir/vmlinuz.new" "$dir/vmlinuz"
echo "kernel: $package"
