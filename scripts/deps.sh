#!/usr/bin/env bash
# Checks that every Debian package the build needs is installed. As root it installs
# what is missing (one apt-get update, then apt-get install -y); otherwise it prints
# the install line and fails.
set -eu
pkgs=(build-essential cmake pkg-config clang libclang-rt-14-dev
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      libncurses-dev libsdl2-dev libpng-dev libfreetype-dev fonts-dejavu-core libcairo2-dev
      tmux locales
      pybind11-dev python3-dev python3-numpy python3-pytest python3-pandas)
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
