#!/usr/bin/env bash
# Installs the system packages Snowsled needs, or prints the exact line to
# run when that is not possible.
# Usage: scripts/deps.sh run|package|test|bench|fuzz
set -euo pipefail

run_pkgs="cmake g++ make freeglut3-dev libglu1-mesa-dev libassimp-dev libpng-dev libgl1-mesa-dri xvfb xdotool imagemagick x11-apps"
test_pkgs="$run_pkgs dpkg-dev assimp-utils assimp-testmodels libgtest-dev libbenchmark-dev libembree-dev libfcl-dev libcgal-dev libgmp-dev libmpfr-dev netpbm imagemagick valgrind gifsicle tesseract-ocr"
# Making the Debian packages: dpkg-shlibdeps and file for their dependencies.
package_pkgs="$run_pkgs dpkg-dev file"
# The tests also check the packages (lintian, desktop-file-validate) and
# build a program on the installed engine with pkg-config.
test_pkgs="$test_pkgs file lintian desktop-file-utils pkgconf"
fuzz_pkgs="$test_pkgs clang libclang-rt-14-dev"

case "${1:-test}" in
  run) pkgs=$run_pkgs ;;
  package) pkgs=$package_pkgs ;;
  test|bench) pkgs=$test_pkgs ;;
  fuzz) pkgs=$fuzz_pkgs ;;
  *) echo "usage: $0 run|package|test|bench|fuzz" >&2; exit 2 ;;
esac

missing=()
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
