#!/usr/bin/env bash
# Installs the package into a bare Debian 12 root made with debootstrap (from
# the Debian registry: several hundred MB; not run by CI), answers the
# capture question both ways, checks the group, the modes and the
# capabilities, that man finds the page, and that a purge leaves none of the
# package's own files.
#
#   scripts/check-package.sh [PACKAGE.deb]     (root; default: what scripts/package.sh built)
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/package/clipsnare_*_amd64.deb 2>/dev/null | head -1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "no package: run scripts/package.sh first" >&2; exit 1; }
deb=$(realpath "$deb")
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null

root=$(mktemp -d /var/tmp/clipsnare-root-XXXXXX)
cleanup() {
  for m in proc sys dev; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
echo "making a bare Debian 12 root in $root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
cp "$deb" "$root/tmp/clipsnare.deb"
inroot() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
folder=/usr/lib/clipsnare

echo "installing, answering yes"
echo "clipsnare clipsnare/capture-group boolean true" | inroot debconf-set-selections
inroot apt-get update -qq
inroot apt-get install -y -qq man-db /tmp/clipsnare.deb >/dev/null
inroot getent group clipsnare >/dev/null || fail "no group clipsnare"
[ "$(inroot stat -c '%U:%G %a' $folder/clipsnare-capture)" = "root:clipsnare 750" ] || fail "the helper's owner or mode"
inroot getcap $folder/clipsnare-capture | grep -q 'cap_net_raw=eip' || fail "the helper has no capability"
# The helper alone: no other file of the package holds any.
[ "$(inroot getcap -r /usr | grep -c .)" = 1 ] || fail "files besides the helper hold capabilities: $(inroot getcap -r /usr)"
for program in clipsnare clipsnare-cli linkseek reelview; do
  [ "$(inroot stat -c '%U:%G %a' $folder/$program)" = "root:root 755" ] || fail "$program's owner or mode"
done
inroot man -w clipsnare-cli >/dev/null || fail "man clipsnare-cli"
inroot clipsnare-cli --help >/dev/null || fail "clipsnare-cli does not start"

echo "answering no with dpkg-reconfigure"
echo "clipsnare clipsnare/capture-group boolean false" | inroot debconf-set-selections
inroot dpkg-reconfigure -fnoninteractive clipsnare
[ "$(inroot stat -c '%U:%G %a' $folder/clipsnare-capture)" = "root:root 700" ] || fail "the helper after no"
[ -z "$(inroot getcap -r /usr)" ] || fail "capabilities kept after no: $(inroot getcap -r /usr)"

echo "purging"
inroot apt-get purge -y -qq clipsnare >/dev/null
left=$(inroot sh -c 'ls -d /usr/lib/clipsnare /etc/clipsnare /usr/share/man/man1/clipsnare-cli.1.gz 2>/dev/null' || true)
[ -z "$left" ] || fail "the purge left $left"
! inroot getent group clipsnare >/dev/null || fail "the purge left the group"
echo "package checked in a bare Debian 12 root"
