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
