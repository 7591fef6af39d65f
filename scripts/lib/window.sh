# Shared by the scripts that work the window on a virtual display (source it; bash only).

# require_programs FILE...: stops with a hint when one of them has not been built.
require_programs() {
    local needed
    for needed in "$@"; do
        if [ ! -x "$needed" ]; then
            echo "$needed not found: build first (scripts/build.sh)" >&2
            exit 1
        fi
    done
}

# start_window PROGRAM: starts the window in the background ($window_pid) and returns once it is
# shown and painted. Without a window manager it stands at the top left of the screen.
start_window() {
    "$1" &
    window_pid=$!
    for _ in $(seq 100); do
        xwininfo -name Padwright > /dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 1
}

window_library=$(realpath "${BASH_SOURCE[0]}")

# on_virtual_display SETTINGS_FOLDER SCRIPT NAME ARGS...: runs `bash -c SCRIPT NAME ARGS...`, with
# this file's functions at hand, on a fresh 800x700 virtual display at 96 dpi, with a settings
# folder of its own so that the user's settings stay untouched.
on_virtual_display() {
    local settings=$1 script=$2
    shift 2
    XDG_CONFIG_HOME=$settings XDG_RUNTIME_DIR=$settings \
        xvfb-run --auto-servernum --server-args="-screen 0 800x700x24 -dpi 96" \
        bash -c "source $(printf %q "$window_library"); $script" "$@"
}
