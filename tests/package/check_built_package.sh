#!/usr/bin/env bash
# Builds the package from this build folder and checks it: its files, its
# computed dependencies, the debconf question and maintainer scripts, the
# desktop entries and AppStream metadata with their validators, and each man
# page with man -l; and lintian over the whole.
#
#   check_built_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/clipsnare_*_amd64.deb)
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"

for path in usr/bin/clipsnare usr/bin/clipsnare-cli usr/bin/linkseek usr/bin/reelview \
  usr/lib/clipsnare/clipsnare usr/lib/clipsnare/clipsnare-cli usr/lib/clipsnare/linkseek usr/lib/clipsnare/reelview \
  usr/lib/clipsnare/libpktwell.so usr/lib/clipsnare/image.clx usr/lib/clipsnare/icons/1.png \
  etc/clipsnare/deployment.ini usr/share/applications/clipsnare.desktop usr/share/applications/reelview.desktop \
  usr/share/metainfo/com.vexlund.clipsnare.metainfo.xml usr/share/icons/hicolor/48x48/apps/clipsnare.png \
  usr/share/icons/hicolor/scalable/apps/clipsnare.svg usr/share/bash-completion/completions/clipsnare-cli \
  usr/share/bash-completion/completions/clipsnare usr/share/bash-completion/completions/linkseek \
  usr/share/bash-completion/completions/reelview usr/share/zsh/vendor-completions/_clipsnare-cli \
  usr/share/fish/vendor_completions.d/clipsnare-cli.fish \
  usr/share/man/man1/clipsnare.1.gz usr/share/man/man1/clipsnare-cli.1.gz usr/share/man/man1/linkseek.1.gz \
  usr/share/man/man1/reelview.1.gz; do
  [ -e "$work/root/$path" ] || [ -L "$work/root/$path" ] || fail "the package lacks /$path"
done
# The links name the installed programs, and nothing lies outside /usr and /etc.
for program in clipsnare clipsnare-cli linkseek reelview; do
  [ "$(readlink "$work/root/usr/bin/$program")" = "../lib/clipsnare/$program" ] || fail "usr/bin/$program's link"
done
outside=$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr ! -name etc)
[ -z "$outside" ] || fail "files outside /usr and /etc: $outside"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libpcap0.8 libqt6widgets6 libavformat59 libmpv2 libssl3 libpsl5 publicsuffix debconf adduser libcap2-bin; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -qx /etc/clipsnare/deployment.ini "$work/control/conffiles" || fail "deployment.ini is no conffile"
grep -q '^Template: clipsnare/capture-group' "$work/control/templates" || fail "no debconf question"
grep -q '^Default: false' "$work/control/templates" || fail "the question's default is not no"
for script in config postinst postrm; do
  [ -x "$work/control/$script" ] || fail "no executable $script"
  sh -n "$work/control/$script" || fail "$script does not parse"
done
grep -q 'folder=/usr/lib/clipsnare' "$work/control/postinst" || fail "postinst names another folder"
[ -x "$work/root/usr/lib/clipsnare/clipsnare-capture" ] || fail "no capture helper beside the programs"

desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
grep -q '^MimeType=video/x-flv;$' "$work/root/usr/share/applications/reelview.desktop" || fail "reelview's MimeType"
grep -q '^Exec="/usr/lib/clipsnare/clipsnare"$' "$work/root/usr/share/applications/clipsnare.desktop" \
  || fail "clipsnare.desktop runs another program"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.xml >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/warnings" || fail "man -l $page"
  [ ! -s "$work/warnings" ] || { cat "$work/warnings"; fail "man warns about $page"; }
  [ -s "$work/page" ] || fail "empty page $page"
done
# Every option each command's --help lists is on its page (the completion
# test holds the completions to the same list), and so are the window
# programs' own.
page() { zcat "$work/root/usr/share/man/man1/$1.1.gz"; }
for command in adapters scan fetch; do
  for option in $("$build/bin/clipsnare-cli" "$command" --help | grep -oE '^ {2,6}(-[A-Za-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -q -- "${option//-/\\\\-}" <(page clipsnare-cli) || fail "the man page lacks $command $option"
  done
done
for entry in "clipsnare -mlstart" "reelview -openbox" "clipsnare --help" "linkseek --help" "reelview --version"; do
  set -- $entry
  grep -q -- "${2//-/\\\\-}" <(page "$1") || fail "the man page of $1 lacks $2"
done
# One version wherever the programs state theirs.
[ "$(dpkg-deb -f "$deb" Version)" = 1.00 ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
for name in clipsnare clipsnare-cli linkseek reelview; do
  page "$name" | head -1 | grep -q '1\.00' || fail "the man page of $name states another version"
done
for completion in bash-completion/completions/clipsnare-cli bash-completion/completions/clipsnare \
  bash-completion/completions/linkseek bash-completion/completions/reelview; do
  bash -n "$work/root/usr/share/$completion" || fail "$completion does not parse"
done
for document in copyright changelog.gz; do
  [ -f "$work/root/usr/share/doc/clipsnare/$document" ] || fail "the package lacks its $document"
done
# Debian's own package checker finds neither errors nor warnings.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
echo "package checked: $(basename "$deb")"
