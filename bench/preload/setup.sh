# Sourced by the timing scripts in bench/ after they set build (the build
# directory): finds the program and the generator, makes a scratch folder
# ($work, removed on exit), starts a private X server and builds the
# glXSwapBuffers wrapper as $work/first_swap_shim.so.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$build/snowsled
generator=$(find "$build" -maxdepth 3 -type f -name snowscene -perm -u+x | head -1)
[ -x "$program" ] && [ -n "$generator" ] || { echo "build snowsled and snowscene first" >&2; exit 1; }

source "$here/../scripts/xvfb.sh"
start_run timing
start_xvfb "$work"
c++ -O2 -shared -fPIC -o "$work/first_swap_shim.so" "$here/preload/first_swap_shim.cpp" -ldl
