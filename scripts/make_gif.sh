#!/usr/bin/env bash
# Makes the README's animated picture: rides headless with ./run.sh (the
# ride and its --collide leg), keeps a frame every few keys, and writes them
# as a small looping GIF. Usage: scripts/make_gif.sh [OUT.gif]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/ride.gif}
frames=$(mktemp -d /tmp/snowsled_frames.XXXXXX)
trap 'rm -rf "$frames"' EXIT

env -u DISPLAY SNOWSLED_RIDE_FRAMES="$frames" "$root/run.sh"

# Scaled down and reduced to a shared palette of few colours: the snow, the
# sky and the grey trees need little more.
convert -delay 10 "$frames"/*.png -resize 360x270 -dither None -colors 32 -layers Optimize \
    -loop 0 "$frames/ride.gif"
# The last frame (the sled stopped at the tree) stays a moment.
gifsicle -O3 --colors 32 "$frames/ride.gif" '#0--2' -d 150 '#-1' >"$out"
echo "Wrote $out ($(stat -c %s "$out") bytes, $(ls "$frames"/*.png | wc -l) frames)"
