#!/usr/bin/env bash
# Installs what is missing (Debian 12), then configures and builds into build/.
# Arguments name the build targets (none: every target).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

missing=()
# The last line counts even without its line feed.
while read -r pkg || [ -n "$pkg" ]; do
  [ -z "$pkg" ] && continue
  # Compared whole: an early exit of grep -q could fail the pipe under pipefail.
  if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)" != "install ok installed" ]; then
    missing+=("$pkg")
  fi
done < scripts/debian-packages.txt

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Not root and sudo is missing: as root, run apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  # coturn's package starts a STUN/TURN server on every interface at install;
  # the tests start their own on loopback, so the system one stays off.
  made_policy=0
  installs_coturn=0
  for pkg in "${missing[@]}"; do
    if [ "$pkg" = coturn ]; then installs_coturn=1; fi
  done
  if [ "$installs_coturn" = 1 ]; then
    if [ -d /run/systemd/system ]; then
      "${sudo_cmd[@]}" systemctl mask coturn.service
    elif [ ! -e /usr/sbin/policy-rc.d ]; then
      printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
      "${sudo_cmd[@]}" chmod 755 /usr/sbin/policy-rc.d
      made_policy=1
    fi
  fi
  # sudo drops the caller's environment, so the front end is passed through env.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ "$made_policy" = 1 ]; then
    "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d
  fi
fi
if [ -d /run/systemd/system ] && systemctl is-active --quiet coturn.service 2>/dev/null; then
  echo "Stopping the system's coturn service (the tests run their own on loopback)."
  if [ "$(id -u)" -eq 0 ]; then systemctl disable --now coturn.service; else sudo systemctl disable --now coturn.service; fi
fi

build_dir=${KORV_BUILD_DIR:-build}
export CCACHE_BASEDIR="$root"
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
