#!/usr/bin/env bash
# Proof that the packages install and run on a fresh Debian 12: builds them
# (scripts/package.sh), makes a minimal bookworm root with debootstrap in a
# temporary folder, installs them there with apt-get (so their dependencies
# come from Debian's archive), and runs in it:
#   systemd-analyze verify of the logger's unit,
#   kv4870 --version, kv4870-setting --version,
#   kv4870 read against the simulated meter (run from build/ on the host,
#   on a pseudo-terminal the root sees through /dev/pts),
#   the window on the offscreen platform for a few seconds.
# Needs root (debootstrap, chroot, mounts) and Debian's archive; about
# 3 minutes on a quiet machine with a warm build.
#   scripts/package-proof.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
say() { printf '\n== %s (%ss)\n' "$*" "$(($(date +%s) - start))"; }

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=PATH "$0" "$@"
fi
command -v debootstrap >/dev/null || scripts/install-deps.sh

say "packages"
scripts/package.sh "$@"

# The mirror this machine's apt uses for bookworm, else Debian's own.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -m1 '/debian/*$' || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

work=$(mktemp -d /var/tmp/kv4870-proof.XXXXXX)
root="$work/root"
sim=""
cleanup() {
  [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
  for m in dev/pts proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount "$root/$m"
  done
  # Nothing of the host may still be mounted in the root it removes.
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "package-proof.sh: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

say "debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -30 "$work/debootstrap.log"; exit 1; }
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/debs"
cp build/packages/*.deb "$root/tmp/debs/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

say "apt-get install ./kv4870*.deb"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
in_root sh -c 'cd /tmp/debs && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends ./*.deb' >>"$work/apt.log" 2>&1 ||
  { tail -40 "$work/apt.log"; exit 1; }
grep -E '^(Setting up|Unpacking) kv4870' "$work/apt.log"
echo "$(grep -c '^Setting up' "$work/apt.log") packages set up in all"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' kv4870 kv4870-setting kv4870-logger
in_root sh -c 'cat /var/lib/dpkg/info/kv4870-logger.conffiles'

say "the logger's unit as systemd reads it"
in_root systemd-analyze verify --man=no /lib/systemd/system/kv4870-log.service
echo "kv4870-log.service verified"

say "kv4870 --version"
in_root kv4870 --version
say "kv4870-setting --version"
in_root env QT_QPA_PLATFORM=offscreen kv4870-setting --version

say "kv4870 read against the simulated meter"
link="$work/meter"
build/tools/meter-sim/kv4870-meter-sim --link "$link" >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 600); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "the simulated meter did not start:"; cat "$work/sim.log"; exit 1; }
pty=$(readlink -f "$link")
echo "simulated meter on $pty"
in_root timeout 120 kv4870 read --port "$pty"

say "the window on the offscreen platform for 5 seconds"
status=0
in_root env QT_QPA_PLATFORM=offscreen timeout 5 kv4870-setting --port "3=$pty" \
  >"$work/window.log" 2>&1 || status=$?
cat "$work/window.log"
# 124: still running when timeout stopped it, as a window should be.
if [ "$status" -ne 124 ]; then
  echo "package-proof.sh: the window ended early with status $status" >&2
  exit 1
fi
echo "the window ran until stopped"
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
sim=""

say "proof passed in $(($(date +%s) - start)) s"
