#!/usr/bin/env bash
# Measures how much CPU TORVELIN's threads use while it runs on the simulated
# machine (a virtual cable, speakers, FlexASIO, a demo tone playing), once with
# the main window shown and once started hidden (--minimized), each under an
# Xvfb server of its own. Reads every thread's CPU time from /proc before and
# after a measuring window and prints it in percent of one core.
#
#   scripts/measure-idle-cpu.sh [seconds to measure, default 30]
#
# TORVELIN_MEASURE_SETTLE (default 5) sets the seconds left for start-up before
# measuring; TORVELIN_SKIP_BUILD=1 uses the existing release build as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
settle="${TORVELIN_MEASURE_SETTLE:-5}"

if [ "${TORVELIN_SKIP_BUILD:-0}" != "1" ]; then
    scripts/build.sh build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi

app="$PWD/build/TORVELIN_artefacts/Release/TORVELIN"
[ -x "$app" ] || { echo "no build at $app" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d -t torvelin-idle.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Each thread as "tid name nanoseconds wake-ups": CPU time from schedstat
# where the kernel keeps it (nanoseconds), else from stat (clock ticks); the
# wake-ups are the times it went to sleep of its own accord.
thread_times() {
    local pid="$1" ticks ns wakes
    ticks="$(getconf CLK_TCK)"
    for task in /proc/"$pid"/task/*; do
        local tid name
        tid="${task##*/}"
        name="$(tr ' ' '_' < "$task/comm" 2>/dev/null)" || continue
        if [ -r "$task/schedstat" ]; then
            ns="$(cut -d' ' -f1 < "$task/schedstat" 2>/dev/null)" || continue
        else
            # Fields 14 and 15 (user and system time) after the name's closing parenthesis.
            ns="$(sed 's/.*) //' "$task/stat" 2>/dev/null | awk -v t="$ticks" '{ printf "%.0f", ($12 + $13) * 1e9 / t }')" || continue
        fi
        wakes="$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)" || continue
        echo "$tid $name $ns ${wakes:-0}"
    done
}

# measure LABEL [app arguments...]
measure() {
    local label="$1"; shift
    local home="$work/${label// /-}"
    mkdir -p "$home/.config/TORVELIN" "$home/recordings"
    cat > "$home/.config/TORVELIN/torvelin_machine.json" <<JSON
{
  "endpoints": [ { "name": "Speakers (Realtek(R) Audio)" } ],
  "cable": true,
  "flexAsio": true,
  "default": "Speakers (Realtek(R) Audio)",
  "player": { "type": "sine", "frequency": 440, "amplitude": 0.25 },
  "recordings": "$home/recordings",
  "maxRecordSeconds": 1
}
JSON

    # Xvfb picks a free display and writes its number to the file.
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > "$home/display" 2>/dev/null &
    local xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 100); do
        [ -s "$home/display" ] && break
        sleep 0.1
    done
    [ -s "$home/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

    HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY=":$(head -n1 "$home/display")" \
        "$app" "$@" > "$home/app.log" 2>&1 &
    local pid=$!
    pids+=("$pid")

    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { echo "TORVELIN ended early; its output:" >&2; cat "$home/app.log" >&2; exit 1; }
    thread_times "$pid" > "$home/before"
    sleep "$seconds"
    thread_times "$pid" > "$home/after"

    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true

    echo "$label:"
    # The simulated FlexASIO driver calls the engine on its "<device> clock"
    # thread: that is the audio callback. Everything else is the app's own.
    awk -v seconds="$seconds" '
        NR == FNR { before[$1] = $3; wakesBefore[$1] = $4; next }
        {
            used = ($3 - ($1 in before ? before[$1] : 0)) / 1e9 / seconds * 100
            wakes = ($4 - ($1 in wakesBefore ? wakesBefore[$1] : 0)) / seconds
            name = $2; gsub ("_", " ", name)
            if (name ~ / clock$/) { audio += used; audioWakes += wakes; name = name " (audio callback)" }
            else { others += used; otherWakes += wakes }
            printf "  %-44s %7.3f %%  %7.1f wake-ups/s\n", name " [" $1 "]", used, wakes
        }
        END {
            printf "  %-44s %7.3f %%  %7.1f wake-ups/s\n", "= audio callback", audio, audioWakes
            printf "  %-44s %7.3f %%  %7.1f wake-ups/s\n", "= all other threads", others, otherWakes
        }' "$home/before" "$home/after"
}

echo "TORVELIN CPU use in percent of one core, over ${seconds} s after ${settle} s to start ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
measure "window shown"
measure "window hidden" --minimized
