#!/usr/bin/env bash
# Makes the README's animated pictures: rides headless with ./run.sh, keeps
# a frame every few keys of the ride and its --collide leg, and frames as
# fast as they can be taken while the --ride leg slides and while the course
# leg rides the default course; writes each as a small looping GIF.
# Usage: scripts/make_gif.sh [OUT.gif [SLIDE_OUT.gif [COURSE_OUT.gif]]]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/ride.gif}
slide_out=${2:-$root/docs/slide.gif}
course_out=${3:-$root/docs/course.gif}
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

# The slide, at the pace its frames were taken (each import takes about a
# quarter of a second); the sled at rest stays a moment.
convert -delay 15 "$frames"/slide/*.png -resize 360x270 -dither None -colors 32 \
    -layers Optimize -loop 0 "$frames/slide.gif"
gifsicle -O3 --colors 32 "$frames/slide.gif" '#0--2' -d 150 '#-1' >"$slide_out"
echo "Wrote $slide_out ($(stat -c %s "$slide_out") bytes, $(ls "$frames"/slide/*.png | wc -l) frames)"

# The course, at about the pace its frames were taken (a window dump takes
# some 60 ms); the finish stays a moment.
convert -delay 6 "$frames"/course/*.png -resize 400x300 -dither None -colors 32 \
    -layers Optimize -loop 0 "$frames/course.gif"
gifsicle -O3 --colors 32 "$frames/course.gif" '#0--2' -d 200 '#-1' >"$course_out"
echo "Wrote $course_out ($(stat -c %s "$course_out") bytes, $(ls "$frames"/course/*.png | wc -l) frames)"
