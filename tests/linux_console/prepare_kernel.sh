#!/bin/sh
# Puts the vmlinuz of Debian's current kernel package (the version the linux-image-amd64
# package depends on) into DIR, from the Debian archive through apt, its configuration into
# DIR/config (what the cases read of the drivers built in), and into DIR/modules the modules
# the mice need (the USB host, the tablet's HID driver, the PS/2 mouse's driver, the event
# devices) and those of the standard VGA's DRM driver (bochs-drm); kept for later runs.
# usage: prepare_kernel.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
# The modules of the mice: the USB tablet's and the PS/2 mouse's drivers, the event devices;
# the DRM driver of QEMU's standard VGA with the DRM modules it needs.
modules="usb-common usbcore uhci-hcd hid usbhid hid-generic psmouse evdev
  drm drm_kms_helper ttm drm_ttm_helper drm_vram_helper bochs"
have=yes
for m in $modules; do [ -s "$dir/modules/$m.ko" ] || have=no; done
[ -s "$dir/vmlinuz" ] && [ -s "$dir/config" ] && [ $have = yes ] && exit 0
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
config=$(ls "$tmp"/root/boot/config-* | head -n 1)
[ -s "$config" ] || { echo "FAIL: no kernel configuration in $package" >&2; exit 1; }
rm -rf "$dir/modules.new"
mkdir "$dir/modules.new"
for m in $modules; do
  found=$(find "$tmp/root/lib/modules" -name "$m.ko" | head -n 1)
  [ -n "$found" ] || { echo "FAIL: no module $m.ko in $package" >&2; exit 1; }
  cp "$found" "$dir/modules.new/"
done
rm -rf "$dir/modules"
mv "$dir/modules.new" "$dir/modules"
cp "$config" "$dir/config.new"
mv "$dir/config.new" "$dir/config"
cp "$kernel" "$dir/vmlinuz.new"
mv "$dir/vmlinuz.new" "$dir/vmlinuz"
echo "kernel: $package"
