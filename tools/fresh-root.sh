#!/usr/bin/env bash
# Proves the README's promise for a fresh Debian machine of one release:
# makes a minimal root of that release with debootstrap (--variant=minbase,
# from this machine's own Debian mirror), puts nothing in it but git, clones
# the current commit into /root/quellmoor as a newcomer working as root would
# (/root stays closed to other users), and runs there:
#   1. tools/setup.sh as a user without sudo (in a clone of their own): it
#      must end at once, in one line naming the missing packages and the
#      command that installs them;
#   2. the README's test command, tools/test.sh;
#   3. the README's run commands, tools/run.sh, tools/run-native.sh and
#      tools/run-web.sh, which without a display write a screenshot of the
#      saver, the hack and the page: each must show the scene;
#   4. the build without libopengl-dev: Quellmoor.scr must still be made, and
#      the missing package named in one line.
# Needs root (debootstrap, chroot, mounts). The root is made anew on every
# run and removed afterwards; /proc, /sys, /dev and /dev/shm are mounted
# inside and always unmounted, whatever fails.
#
#   tools/fresh-root.sh SUITE [WORK_DIR]   (bookworm, trixie, ...; WORK_DIR
#                                          default: a new folder in /var/tmp)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
suite=${1:?"usage: tools/fresh-root.sh SUITE [WORK_DIR]"}
shift

if [ "$(id -u)" -ne 0 ]; then
  echo "tools/fresh-root.sh: needs root (debootstrap, chroot and mounts)" >&2
  exit 1
fi
step() { printf '\n=== %s: %s [%s, %d s]\n' "$suite" "$1" "$(date +%T)" "$SECONDS"; }

if ! command -v debootstrap >/dev/null 2>&1; then
  step "Installing debootstrap"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends debootstrap
fi

work=${1:-$(mktemp -d /var/tmp/quellmoor-fresh-root.XXXXXX)}
mkdir -p "$work"
root="$work/root"

# --- mounts, and their undoing ----------------------------------------------
mounted=()
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target="$root$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
processes_in_root() {
  local link
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && { link=${link#/proc/}; echo "${link%/root}"; }
  done
  return 0
}
clean_up() {
  local status=$? pids i
  set +e
  # Whatever still runs inside (an X server, a wineserver) would hold the mounts.
  pids=$(processes_in_root)
  [ -n "$pids" ] && kill -9 $pids 2>/dev/null && sleep 1
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}"
  done
  # Never remove the root while anything is still mounted below it: that
  # would reach into the machine's own /dev.
  if [ -d "$root" ] && findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "tools/fresh-root.sh: mounts left below $root; not removing it" >&2
  elif [ -z "${QUELLMOOR_KEEP_ROOT:-}" ]; then
    rm -rf "$work"
  fi
  exit $status
}
trap clean_up EXIT
trap 'exit 130' INT TERM

# --- the root ----------------------------------------------------------------
# This machine's own Debian sources, taken over to the suite asked for: each
# of the machine's release, its -updates and its -security, from the same
# site and components, becomes the suite's, its -updates and its -security.
# The mirror of the release itself is debootstrap's.
sources=$(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' 2>/dev/null |
  awk '{ print $1, $2, $3 }' | sort -u)
own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
sources=$(awk -v own="$own" -v s="$suite" '
  $2 == own { print $1, s, $3 } $2 == own "-updates" { print $1, s "-updates", $3 }
  $2 == own "-security" { print $1, s "-security", $3 }' <<<"$sources" | sort -u)
mirror=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$sources")
if [ -z "$mirror" ]; then
  echo "tools/fresh-root.sh: no Debian source for $own in this machine's apt lists (run apt-get update)" >&2
  exit 1
fi

step "debootstrap --variant=minbase $suite from $mirror"
debootstrap --variant=minbase --include=git "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -20 "$work/debootstrap.log" >&2
  exit 1
}
awk '{ repo[$1 " " $2] = repo[$1 " " $2] " " $3 } END { for (r in repo) print "deb " r repo[r] }' <<<"$sources" |
  sort >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount_in /proc -t proc proc
mount_in /sys --rbind /sys
mount --make-rslave "$root/sys"
mount_in /dev --rbind /dev
mount --make-rslave "$root/dev"
mount_in /dev/shm -t tmpfs -o mode=1777 shm
mount_in /mnt/submitted --bind -o ro "$repo"

in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI="${CI:-}" "$@"; }

step "Cloning $commit into /root/quellmoor"
in_root git config --global --add safe.directory '*'
in_root git clone -q /mnt/submitted /root/quellmoor
in_root git -C /root/quellmoor checkout -q --detach "$commit"
if [ "$(stat -c %a "$root/root")" != 700 ]; then
  echo "FAILED: /root in the fresh root should be closed to other users (mode 700)" >&2
  exit 1
fi

# --- 1. a user without sudo ---------------------------------------------------
step "tools/setup.sh as a user without sudo"
in_root useradd -m newcomer
# Their own clone: they cannot enter /root.
in_root git clone -q /root/quellmoor /home/newcomer/quellmoor
in_root chown -R newcomer: /home/newcomer/quellmoor
set +e
in_root runuser -u newcomer -- bash -c 'cd ~/quellmoor && tools/setup.sh' >"$work/no-sudo.out" 2>&1
status=$?
set -e
in_root userdel -r newcomer 2>/dev/null || true
cat "$work/no-sudo.out"
lines=$(grep -c . "$work/no-sudo.out" || true)
if [ "$status" -eq 0 ] || [ "$lines" -ne 1 ] || ! grep -q 'libopengl-dev.*apt-get install' "$work/no-sudo.out"; then
  echo "FAILED: without sudo, tools/setup.sh should end at once (exit $status) in one line (got $lines) naming the packages and the install command" >&2
  exit 1
fi

# --- 2. the README's test command ---------------------------------------------
step "tools/test.sh"
in_root bash -c 'cd /root/quellmoor && tools/test.sh'

# --- 3. the README's run commands ---------------------------------------------
# The scene: a dark starry sky in the top fifth, the lit (on Wine's device,
# deep blue) ground in the bottom 30%; the hack and the page draw the same.
check_scene() {  # check_scene COMMAND SHOT-IN-ROOT
  local top bottom
  top=$(in_root convert "$2" -crop 100%x20%+0+0 -format '%[fx:mean*255]' info:)
  bottom=$(in_root convert "$2" -gravity south -crop 100%x30%+0+0 -format '%[fx:mean.b*255]' info:)
  echo "$1's screenshot: mean level of the top fifth $top, blue of the bottom 30% $bottom"
  if ! awk -v t="$top" -v b="$bottom" 'BEGIN { exit !(t < 30 && b > 60) }'; then
    echo "FAILED: $1's screenshot does not show the scene (dark sky above, lit ground below)" >&2
    exit 1
  fi
  cp "$root$2" "/var/tmp/quellmoor-fresh-root-$suite-$(basename "$2")" &&
    echo "The screenshot: /var/tmp/quellmoor-fresh-root-$suite-$(basename "$2")"
}
for run in run:screenshot run-native:screenshot-native run-web:screenshot-web; do
  step "tools/${run%%:*}.sh (no display: a screenshot)"
  in_root rm -f "/root/quellmoor/build/${run#*:}.png"
  in_root bash -c "cd /root/quellmoor && tools/${run%%:*}.sh"
  check_scene "tools/${run%%:*}.sh" "/root/quellmoor/build/${run#*:}.png"
done

# --- 4. the build without libopengl-dev --------------------------------------
step "The build without libopengl-dev"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q libopengl-dev >/dev/null
# As a developer meets it, not under CI, where a group that cannot run is an error.
CI= in_root bash -c 'cd /root/quellmoor && cmake -S . -B /root/no-opengl -DCMAKE_BUILD_TYPE=Release' >"$work/no-opengl.log" 2>&1
grep -i 'hack is not built' "$work/no-opengl.log"
if [ "$(grep -c -i 'hack is not built' "$work/no-opengl.log")" -ne 1 ] || ! grep -q 'libopengl-dev' "$work/no-opengl.log"; then
  echo "FAILED: without libopengl-dev the build should say in one line that the hack is not built, naming libopengl-dev" >&2
  exit 1
fi
in_root cmake --build /root/no-opengl -j"$(nproc)" --target quellmoor_win >"$work/no-opengl-build.log" 2>&1 || {
  tail -20 "$work/no-opengl-build.log" >&2
  exit 1
}
test -s "$root/root/no-opengl/win/app/Quellmoor.scr"
echo "Quellmoor.scr built without libopengl-dev"

step "All passed on a fresh $suite root ($(cat "$root/etc/debian_version"))"
