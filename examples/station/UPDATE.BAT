#!/bin/sh
# UPDATE.BAT: brings the station's data up to date. zav runs it when passes run low and on Ctrl-U, and starts
# over from the pass file when it ends; STATION.BAT runs it once at its start (with the word START), and
# after an abort form nobody answered (with the word AGAIN: zav may have run out of passes).
#
#   0. sked predicts the passes of the satellites of STATION.CFG into SCHEDULE.DMP, when an element file it
#      names (or STATION.CFG) is newer than the listing (with AGAIN: always, since the listing's days may have
#      run out), and writes the bulletin that TEB.CFG names from the same elements; with an "elements url" in
#      STATION.CFG it first fetches the element file (with curl).
#      Without STATION.CFG, or without sked on PATH, this step is left out.
#   1. A new listing that an outside orbit-prediction program has left as NEW/SCHEDULE.DMP replaces
#      SCHEDULE.DMP.
#   2. drim turns SCHEDULE.DMP into the pass file AOS.DMP, when the listing or drim's settings DRIM.CFG are
#      newer than the pass file; otherwise it is not converted again, so marks made in zav's editor stay.
#   3. teb writes the Keplerian elements of the bulletin that TEB.CFG names into the tracking program's
#      orbit file IT.ORB, when that bulletin is there.
#
# Nothing new to convert when zav asked for it: in a terminal it waits for a key (Ctrl-C stops the station),
# otherwise it waits UPDATE_WAIT seconds, so that zav does not run it again and again at full speed.
# A missing drim or SCHEDULE.DMP stops the station: the pass file is moved to AOS.OLD, the restarted zav then
# stops for want of AOS.DMP and STATION.BAT ends with a message.

set -u
cd "$(dirname "$0")" || exit 1

newListing="NEW/SCHEDULE.DMP"
waitSeconds=${UPDATE_WAIT:-60}

say() { printf 'UPDATE.BAT: %s\n' "$*" >&2; }
# The station's pages (status(1)) learn of each new listing and of an update that failed.
pages() { command -v status >/dev/null 2>&1 && status "$@" </dev/null >/dev/null; return 0; }
# Stops the station; the reason goes also into the file STATION_REASON names when STATION.BAT set it.
stopStation() {
  say "$*"
  [ -z "${STATION_REASON:-}" ] || printf '%s\n' "$*" >"$STATION_REASON"
  pages --update failed --reason "$*"
  if [ -f "AOS.DMP" ]; then
    mv -f "AOS.DMP" "AOS.OLD"
    say "the pass file is now AOS.OLD: the station stops."
  fi
  exit 1
}

# The bulletin: the second setting of TEB.CFG (up to a comma, the text before its ";").
bulletin=
if [ -f "TEB.CFG" ]; then
  bulletin=$(sed -n '2{s/\r$//;s/,.*//;s/;.*//;s/^[[:blank:]]*//;s/[[:blank:]]*$//;s/\\/\//g;s/^[A-Za-z]://;p;q;}' "TEB.CFG")
fi

if [ -f "STATION.CFG" ] && command -v sked >/dev/null 2>&1; then
  newer=--when-newer
  [ "${1:-}" != AGAIN ] || newer=
  if [ -n "$bulletin" ]; then
    # shellcheck disable=SC2086 # an empty $newer is no word
    sked --fetch $newer --bulletin "$bulletin"
  else
    # shellcheck disable=SC2086
    sked --fetch $newer
  fi || {
    say "sked found wrong settings or element files (above): SCHEDULE.DMP stays as it was."
    pages --update failed --reason "sked found wrong settings or element files"
  }
fi

if [ -f "$newListing" ]; then
  mv -f "$newListing" SCHEDULE.DMP || stopStation "cannot move $newListing to SCHEDULE.DMP."
  touch "SCHEDULE.DMP"
  say "took the new listing $newListing."
fi

command -v drim >/dev/null 2>&1 || stopStation "the converter drim is not installed (it is not on PATH)."
[ -f "DRIM.CFG" ] || stopStation "DRIM.CFG is missing from $(pwd)."
[ -f "SCHEDULE.DMP" ] || stopStation "there is no listing SCHEDULE.DMP in $(pwd) (nor a new one in $newListing)."

# shellcheck disable=SC3013 # dash and bash both compare modification times with -nt
if [ ! -f "AOS.DMP" ] || [ "SCHEDULE.DMP" -nt "AOS.DMP" ] || [ "DRIM.CFG" -nt "AOS.DMP" ]; then
  drim
  pages --update done
elif [ "${1:-}" != START ]; then
  say "neither the listing SCHEDULE.DMP nor DRIM.CFG has changed since the last update: no new passes."
  say "bring new element sets (or leave a new listing in $newListing)."
  # An unattended station (STATION_UNATTENDED=1) waits the time instead of a key nobody will press.
  if [ -t 0 ] && [ "${STATION_UNATTENDED:-}" != 1 ]; then
    saved=$(stty -g)
    trap 'stty "$saved"; printf "\n"; stopStation "stopped at the operator'"'"'s request."' INT
    printf 'Press a key to go on; Ctrl-C stops the station . . . '
    stty -icanon -echo min 1 time 0
    dd bs=1 count=1 >/dev/null 2>&1
    stty "$saved"
    trap - INT
    printf '\n'
  else
    sleep "$waitSeconds"
  fi
fi

if [ -f "TEB.CFG" ]; then
  if [ -z "$bulletin" ] || [ ! -f "$bulletin" ]; then
    say "no element bulletin \"$bulletin\": the orbit file stays as it is."
  elif ! command -v teb >/dev/null 2>&1; then
    say "the updater teb is not installed (it is not on PATH): the orbit file stays as it is."
  else
    teb
  fi
fi
exit 0
