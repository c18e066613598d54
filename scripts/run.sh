#!/usr/bin/env bash
# Sets up, builds and starts TORVELIN on the simulated machine (a virtual cable,
# speakers, FlexASIO installed) with a demo tone playing into the default
# playback device, which the start-up routing turns into the cable.
#
# The run keeps its own home folder (build/run-home, or $TORVELIN_RUN_HOME), so it
# never touches the user's settings. Quit with Ctrl-C: the original playback
# device is restored, the session is written, and what the speakers played is
# saved as a WAV file in the run's recordings folder.
#
# TORVELIN_APP=<path to a built TORVELIN> skips the set-up and the build and
# runs that executable instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${TORVELIN_APP:-}" ]; then
    app="$TORVELIN_APP"
else
    scripts/setup.sh
    # The app alone: the tests, fixtures and benchmarks are built by scripts/test.sh.
    scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -- TORVELIN
    app="$PWD/build/TORVELIN_artefacts/Release/TORVELIN"
fi

run_home="${TORVELIN_RUN_HOME:-$PWD/build/run-home}"
data="$run_home/.config/TORVELIN"
recordings="$run_home/recordings"
mkdir -p "$data" "$recordings"

if [ ! -f "$data/torvelin_machine.json" ]; then
    cat > "$data/torvelin_machine.json" <<JSON
{
  "endpoints": [ { "name": "Speakers (Realtek(R) Audio)" } ],
  "cable": true,
  "flexAsio": true,
  "default": "Speakers (Realtek(R) Audio)",
  "player": { "type": "sine", "frequency": 440, "amplitude": 0.25 },
  "recordings": "$recordings",
  "maxRecordSeconds": 60
}
JSON
fi

echo "TORVELIN: simulated machine in $data/torvelin_machine.json"
echo "          log in $data/torvelin_debug.log; Ctrl-C quits, recordings go to $recordings"

if [ -n "${DISPLAY:-}" ]; then
    # The X server still needs the real user's credentials.
    export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
    export HOME="$run_home" XDG_CONFIG_HOME="$run_home/.config"
    exec "$app" "$@"
fi

# No display: an X server of our own, which must outlive the app. A terminal's
# Ctrl-C goes to its whole foreground process group; were the X server in it,
# it would end while the app quits, and the app's quit sequence (restoring the
# playback device, writing the session and the recording) would be cut short
# with its display gone. So the server runs in a session of its own, and is
# ended here once the app has quit.
for tool in Xvfb xauth mcookie setsid; do
    if ! command -v "$tool" >/dev/null; then
        echo "No display found, and $tool is missing to run an Xvfb: run scripts/setup.sh, or use a desktop session." >&2
        exit 1
    fi
done
echo "No display found: running under an Xvfb of its own. Use a desktop session to see the window."

x_dir="$(mktemp -d "${TMPDIR:-/tmp}/torvelin-x.XXXXXX")" # private (0700): the cookie and the display number
xvfb_pid=""
app_pid=""

stop_x_server() {
    # Only our own server: its pid is known to be Xvfb's until it is collected.
    if [ -n "$xvfb_pid" ] && [ "$(cat "/proc/$xvfb_pid/comm" 2>/dev/null)" = "Xvfb" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$x_dir"
}
trap stop_x_server EXIT

# Only clients holding this run's cookie may connect, and only on this machine.
cookie="$(mcookie)"
touch "$x_dir/auth"
xauth -q -f "$x_dir/auth" add ":0" . "$cookie"

# -displayfd: the server picks a free display and writes its number once it
# accepts connections.
mkfifo "$x_dir/display"
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$x_dir/auth" \
    3>"$x_dir/display" </dev/null >"$x_dir/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
read -r -t 60 display <"$x_dir/display" || true
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
    echo "Xvfb did not start:" >&2
    cat "$x_dir/xvfb.log" >&2 || true
    exit 1
fi

# The server read the cookie at its start; clients look it up by display number.
xauth -q -f "$x_dir/auth" add ":$display" . "$cookie"

export DISPLAY=":$display" XAUTHORITY="$x_dir/auth"
export HOME="$run_home" XDG_CONFIG_HOME="$run_home/.config"

# Ctrl-C reaches the app as well: keep waiting for it to finish quitting.
trap ':' INT

# The app stays in this script's process group, so that a terminal's Ctrl-C
# reaches it; started in the background only so that this script can go on
# waiting for it whatever signals arrive (a background command of a script
# would otherwise ignore Ctrl-C).
( trap - INT QUIT; exec "$app" "$@" ) &
app_pid=$!

# A termination meant for this script alone is passed on to the app.
trap 'kill -TERM "$app_pid" 2>/dev/null || true' TERM HUP

# wait returns early whenever a trapped signal arrives.
while kill -0 "$app_pid" 2>/dev/null; do
    wait "$app_pid" || true
done
status=0
wait "$app_pid" || status=$?
exit "$status"
