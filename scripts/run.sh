#!/usr/bin/env bash
# Sets up, builds and starts TORVELIN on the simulated machine (a virtual cable,
# speakers, FlexASIO installed) with a demo tone playing into the default
# playback device, which the start-up routing turns into the cable.
#
# The run keeps its own home folder (build/run-home, or $TORVELIN_RUN_HOME), so it
# never touches the user's settings. Quit with Ctrl-C: the original playback
# device is restored, the session is written, and what the speakers played is
# saved as a WAV file in the run's recordings folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The app alone: the tests, fixtures and benchmarks are built by scripts/test.sh.
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -- TORVELIN

app="$PWD/build/TORVELIN_artefacts/Release/TORVELIN"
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

# The X server still needs the real user's credentials.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$run_home" XDG_CONFIG_HOME="$run_home/.config"

echo "TORVELIN: simulated machine in $data/torvelin_machine.json"
echo "          log in $data/torvelin_debug.log; Ctrl-C quits, recordings go to $recordings"

if [ -z "${DISPLAY:-}" ]; then
    echo "No display found: running under Xvfb (xvfb-run -a $app). Use a desktop session to see the window."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$@"
fi
exec "$app" "$@"
