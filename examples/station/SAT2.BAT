#!/bin/sh
# SAT2.BAT: a pass of SAT2. zav writes TRACK.BAT holding "CALL SAT2.BAT" when the pass is about to begin (the
# satellite's name from AOS.DMP followed by .BAT), and STATION.BAT runs it from the station directory.
# Start here what the pass needs; GUARD.BAT then watches the pass with nux. When STATION.CFG names a rotator or a
# rig, track follows the pass in the background (it writes only to TRACK.LOG while nux owns the terminal) and
# ends by itself at LOS, parking the rotator; this file waits for it after the guard, so the antenna follows the
# whole pass even when nux hears the satellite early. Stopped itself (TERM, HUP or INT: the loop is being
# stopped), it stops track too, which parks first.
# Another satellite gets a copy of this file under its own name.

cd "$(dirname "$0")" || exit 1
[ -f "GUARD.BAT" ] || {
  echo "SAT2.BAT: GUARD.BAT is missing from $(pwd)." >&2
  exit 1
}
tracker=
# A job in the background ignores INT, so track is stopped with TERM.
trap '[ -z "$tracker" ] || { kill "$tracker" 2>/dev/null; wait "$tracker"; }; exit 1' TERM HUP INT
if command -v track >/dev/null 2>&1 && [ -f STATION.CFG ] &&
  grep -Eq '^[[:blank:]]*(rotator|rig)[[:blank:]]*=' STATION.CFG; then
  # Its trace (every cycle: where the satellite was, what the rotator was sent, both links' Doppler) goes to
  # traces/, where the station's pages (status) find it.
  mkdir -p traces
  track --trace "traces/SAT2-$(date -u +%Y%m%dT%H%M%SZ).csv" SAT2 </dev/null &
  tracker=$!
fi
sh ./GUARD.BAT SAT2
status=$?
[ -z "$tracker" ] || wait "$tracker"
exit "$status"
