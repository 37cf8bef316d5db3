#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The first minute of a new user, on a freshly bootstrapped Debian 12
# (minbase) root: the checkout's committed state is cloned in, scripts/deps.sh
# test runs as root, scripts/install.sh as a plain user, then
# scripts/test.sh as root, as CI runs it (the package stage's install check
# needs root), in a clone of its own so that the user's build stays the
# user's. This is how to see that deps.sh installs everything the tests need;
# it needs root (debootstrap, chroot, mounts) and Debian's archive.
#   scripts/test-fresh-root.sh FOLDER [MIRROR]
# FOLDER is made with debootstrap unless it holds a root already. The
# output of each step goes to FOLDER/fresh-root-*.log; the last lines of
# scripts/test.sh's are printed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="$(realpath -m "${1:?usage: scripts/test-fresh-root.sh FOLDER [MIRROR]}")"
mirror="${2:-http://deb.debian.org/debian}"
user=mossgarden-user
[ "$(id -u)" -eq 0 ] || { echo "test-fresh-root.sh needs root (debootstrap, chroot, mounts)" >&2; exit 1; }

if [ ! -x "$target/usr/bin/apt-get" ]; then
  command -v debootstrap >/dev/null || { echo "debootstrap not found: apt-get install debootstrap" >&2; exit 1; }
  debootstrap --variant=minbase bookworm "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
    { tail -n 20 "$target.debootstrap.log" >&2; exit 1; }
fi

mounted=()
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do umount "${mounted[index]}" || true; done
}
trap unmount_all EXIT
mount_into() {  # mount_into POINT MOUNT-ARGUMENTS...
  local point="$target/$1"; shift
  mkdir -p "$point"
  mountpoint -q "$point" && return 0
  mount "$@" "$point"
  mounted+=("$point")
}
# The root is a mount of its own, as on a booted machine, so that programs
# that make a private mount namespace (the package stage's install check)
# can change the propagation of /.
if ! mountpoint -q "$target"; then
  mount --bind "$target" "$target"
  mounted+=("$target")
fi
mount_into proc -t proc proc
mount_into sys -t sysfs sysfs
mount_into dev --bind /dev
mount_into dev/pts --bind /dev/pts
cp /etc/resolv.conf "$target/etc/resolv.conf"

in_root() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
as_user() {
  chroot "$target" /usr/sbin/runuser -u "$user" -- /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME="/home/$user" LANG=C.UTF-8 ${MOSSGARDEN_JOBS:+MOSSGARDEN_JOBS=$MOSSGARDEN_JOBS} "$@"
}

in_root id "$user" >/dev/null 2>&1 || in_root useradd --create-home --shell /bin/bash "$user"
checkout="/home/$user/mossgarden" root_checkout=/root/mossgarden
rm -rf "${target:?}$checkout" "${target:?}$root_checkout"
git clone --quiet --no-hardlinks "$root" "$target$checkout"
git clone --quiet --no-hardlinks "$root" "$target$root_checkout"
in_root chown -R "$user:$user" "$checkout"

step() {  # step NAME COMMAND...: runs a step, its output in a log of its own
  local log="$target/fresh-root-$1.log"; shift
  echo "== $(basename "$log" .log): $*"
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "failed; the whole output is in $log" >&2
    return 1
  fi
}
step deps in_root bash -c "cd $checkout && scripts/deps.sh test"
step install as_user bash -c "cd $checkout && scripts/install.sh"
tail -n 12 "$target/fresh-root-install.log"
status=0
step test in_root env ${MOSSGARDEN_JOBS:+MOSSGARDEN_JOBS=$MOSSGARDEN_JOBS} bash -c "cd $root_checkout && scripts/test.sh" ||
  status=1
grep '^failed: ' "$target/fresh-root-test.log" || true
tail -n 1 "$target/fresh-root-test.log"
exit "$status"
