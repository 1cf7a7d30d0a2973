#!/bin/sh
# SAT1.BAT: a pass of SAT1. zav writes TRACK.BAT holding "CALL SAT1.BAT" when the pass is about to begin (the
# satellite's name from AOS.DMP followed by .BAT), and STATION.BAT runs it from the station directory.
# Start here what the pass needs (the tracking program, the radio); GUARD.BAT then watches the pass with nux.
# Another satellite gets a copy of this file under its own name.

cd "$(dirname "$0")" || exit 1
[ -f "GUARD.BAT" ] || {
  echo "SAT1.BAT: GUARD.BAT is missing from $(pwd)." >&2
  exit 1
}
exec sh ./GUARD.BAT SAT1
