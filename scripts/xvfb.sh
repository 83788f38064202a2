# Sourced by the scripts that run the program without a screen.

# Starts an X server of its own on a free display number and exports DISPLAY;
# sets xvfb_pid. Usage: start_xvfb DIR (DIR receives the display number and
# the server's log). On failure prints the log and returns non-zero.
start_xvfb() {
    local dir=$1 _
    # Xvfb writes the display number it chose to descriptor 3 once it is ready.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
        return 1
    fi
    export DISPLAY=":$(head -1 "$dir/display")"
}

# Ends the program (app_pid) and the X server (xvfb_pid) if they were started.
stop_app_and_xvfb() {
    if [ -n "${app_pid:-}" ]; then kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null; fi
    if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; fi
    return 0
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Fails unless every tool named is on the PATH.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
    done
}

# Makes the run's scratch folder, $work (/tmp/snowsled_NAME.*), and on exit,
# whatever the status, ends the program and the X server and removes the
# folder. A script that defines keep_on_exit STATUS gets to copy files out of
# $work first. Usage: start_run NAME
start_run() {
    work=$(mktemp -d "/tmp/snowsled_$1.XXXXXX")
    xvfb_pid=""
    app_pid=""
    trap finish_run EXIT
}

finish_run() {
    local status=$?
    set +e
    stop_app_and_xvfb
    if declare -F keep_on_exit >/dev/null; then
        keep_on_exit "$status"
    fi
    rm -rf "$work"
    exit "$status"
}

# Starts $program in DIR under the window title TITLE, with any further words
# as its options, writing to $work/out.txt and $work/err.txt; sets app_pid
# and window. Usage: start_program DIR TITLE [OPTIONS...]
start_program() {
    local dir=$1 title=$2
    shift 2
    (cd "$dir" && exec -a "$title" "$program" "$@") >"$work/out.txt" 2>"$work/err.txt" &
    app_pid=$!
    window=$(timeout 30 xdotool search --sync --name "^$title\$" | head -1) ||
        fail "no window titled $title; stderr: $(cat "$work/err.txt")"
}

# Ends the program start_program started. A sanitized build reports a fault
# on stderr and stops there: that fails the run.
stop_program() {
    if grep -E "Sanitizer|runtime error" "$work/err.txt" >&2; then
        fail "the sanitizers found a fault"
    fi
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Prints the processor ticks (user and system, CLK_TCK a second) that the
# program app_pid uses over the next SECONDS. Usage: ticks_used SECONDS
ticks_used() {
    local before
    before=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
    sleep "$1"
    echo $(($(awk '{print $14 + $15}' "/proc/$app_pid/stat") - before))
}

# Waits up to SECONDS (default 10) until a line of FILE matches the extended
# regular expression PATTERN; answers whether one did.
# Usage: wait_for_line PATTERN FILE [SECONDS]
wait_for_line() {
    local _
    for _ in $(seq $((${3:-10} * 10))); do
        grep -Eq -- "$1" "$2" && return 0
        sleep 0.1
    done
    grep -Eq -- "$1" "$2"
}
