#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The .deb where users are: installed with apt-get into a throwaway root, it
# must be found, with no setting changed, by Ardour's VST 2 and VST3
# scanners, by lv2ls and by Qtractor's scanner (the CLAP module), all in the
# folders they search by default; the installed renderer must render the demo
# through the installed VST library; and apt-get remove --purge must leave
# none of the package's files.
#   scripts/test-install.sh [DEB]
# DEB defaults to the one scripts/test-package.sh leaves in
# build-package/dist. The throwaway root is this machine's own root under an
# overlay, in a mount namespace of its own: the packages the checks use are
# there already, apt and dpkg run for real on its copy of the package
# database, and every write lands in a tmpfs that goes when the script ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != --inside ]; then
  deb="${1:-}"
  if [ -z "$deb" ]; then
    found=("$root"/build-package/dist/mossgarden_*_amd64.deb)
    deb="${found[0]}"
  fi
  [ -f "$deb" ] || { echo "no package $deb: run scripts/test-package.sh first" >&2; exit 1; }
  deb="$(realpath "$deb")"
  [ "$(id -u)" -eq 0 ] || { echo "the throwaway root needs root (mount namespaces, chroot)" >&2; exit 1; }
  exec unshare --mount --propagation private "$0" --inside "$deb"
fi
deb="$2"
start=$SECONDS

# --- outside the root: build it
scratch="$(mktemp -d)"
mount -t tmpfs tmpfs "$scratch"
mkdir "$scratch/upper" "$scratch/overlay-work" "$scratch/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/overlay-work" "$scratch/root"
new="$scratch/root"
mount --rbind /proc "$new/proc"
mount --rbind /dev "$new/dev"
mount --rbind /sys "$new/sys"
mount -t tmpfs tmpfs "$new/tmp"
cp "$deb" "$new/tmp/"
package_file="/tmp/$(basename "$deb")"
# What the package would add that the root does not hold yet: after the
# purge none of it may be left. Shared folders (/usr/lib, /usr/share/man/man1)
# stay, as dpkg leaves them.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' |
  while read -r path; do [ -e "$new$path" ] || echo "$path"; done >"$new/tmp/added-paths"

status=0
chroot "$new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home \
  DEBIAN_FRONTEND=noninteractive /bin/bash -s "$package_file" "$root" <<'INSIDE' || status=$?
set -euo pipefail
package_file="$1" source="$2"
mkdir -p "$HOME"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Checks that would pass without the package prove nothing.
if lv2ls | grep -qx 'urn:zemno:mossgarden' || command -v mossgarden-render >/dev/null; then
  echo "FAILED: the root holds a Mossgarden before the package is installed" >&2
  exit 1
fi

echo "== apt-get install $package_file"
apt-get install -y --no-install-recommends "$package_file" 2>&1 | grep -vE '^(Reading|Building|\(Reading database)' || true
dpkg-query -W -f='${Package} ${Version} ${Status}\n' mossgarden
dpkg-query -W -f='${Status}' mossgarden | grep -q 'install ok installed' || { echo "FAILED: not installed" >&2; exit 1; }

echo "== Ardour's VST 2 scanner on /usr/lib/vst, one of Ardour's default VST folders"
"$source/tests/hosts/ardour_scan.sh" vst2 /usr/lib/vst/Mossgarden.so 'name="Mossgarden"' 'n_inputs="1"' \
  'n_outputs="1"' || fail "Ardour's VST 2 scanner"
echo "== Ardour's VST3 scanner on /usr/lib/vst3, Ardour's default VST3 folder"
"$source/tests/hosts/ardour_scan.sh" vst3 /usr/lib/vst3/Mossgarden.vst3 'name="Mossgarden"' 'vendor="Mossgarden"' \
  'category="Fx|Reverb"' || fail "Ardour's VST3 scanner"
echo "== lv2ls, no LV2_PATH"
lv2ls | grep -x 'urn:zemno:mossgarden' || fail "lv2ls does not list urn:zemno:mossgarden"
echo "== Qtractor's scanner on /usr/lib/clap"
"$source/tests/clap/qtractor_scan.sh" /usr/lib/clap/Mossgarden.clap || fail "Qtractor's scanner"

echo "== the installed renderer, no --plugin"
mossgarden-render --version
mossgarden-render --list | head -n 2
mossgarden-render --list | grep -qx 'plug-in *\(/usr/bin/\.\./lib/vst\|/usr/lib/vst\)/Mossgarden.so' ||
  fail "the renderer did not find /usr/lib/vst/Mossgarden.so"
settings=(--set bypass=1 --set res=0.8 --set wet=0.35)
mossgarden-render --demo "${settings[@]}" /tmp/demo.wav || fail "the demo render"
mossgarden-render --plugin /usr/lib/vst/Mossgarden.so --quiet --demo "${settings[@]}" /tmp/demo-named.wav
cmp /tmp/demo.wav /tmp/demo-named.wav || fail "the default render is not the installed library's"
mossgarden-render --quiet --demo /tmp/demo-dry.wav
cmp -s /tmp/demo.wav /tmp/demo-dry.wav && fail "the reverb changed nothing"

echo "== apt-get remove --purge mossgarden"
apt-get remove --purge -y mossgarden 2>&1 | grep -vE '^(Reading|Building|\(Reading database)' || true
dpkg-query -W mossgarden >/dev/null 2>&1 && fail "dpkg still knows mossgarden"
left=0
while read -r path; do
  if [ -e "$path" ]; then echo "left behind: $path" >&2; left=$((left + 1)); fi
done </tmp/added-paths
echo "$(wc -l </tmp/added-paths) paths the package added, $left left after the purge"
[ "$left" -eq 0 ] || fail "the purge left files"
mossgarden-render --quiet --demo /tmp/after.wav 2>/dev/null && fail "a renderer still runs after the purge"
exit "$failures"
INSIDE

# --- outside again: nothing but apt's and dpkg's own records may have been
# written outside /tmp (the overlay's upper layer holds every write).
left_outside="$(cd "$scratch/upper" && find . \( -type f -o -type l \) ! -path './tmp/*' ! -path './var/*' | sort)"
if [ -n "$left_outside" ]; then
  echo "written outside /var and /tmp:" >&2
  echo "$left_outside" >&2
  status=$((status + 1))
fi
echo "install stage: $((SECONDS - start)) s, status $status"
exit "$status"
