#!/bin/sh
# GUARD.BAT: watches one pass with the guard nux and acts on what it leaves behind. A satellite's batch file
# calls it with the satellite's name (./GUARD.BAT SAT1), which labels the pass in LOG.NUX.
#
# nux polls the TNC (NUX.CFG) until an expected call sign is heard, the operator aborts (A) or zaps (Z), or
# its polls are used up; it appends one line to LOG.NUX and, when the pass was not heard, writes ABORT.NUX.
# This file then tests for ABORT.NUX, keeps its text as ABORT.OLD and removes it. An ABORT.NUX that is a
# symbolic link stays one: it is emptied instead of removed, and an empty one means no marker.
#
# It fails (exit status 1; STATION.BAT logs the pass's fault in STATION.LOG and goes on) when nux, NUX.CFG or
# the TNC's serial device is missing or cannot be read and written, or when nux ended without logging the pass.
# The reason goes to standard error, and also into the file STATION_REASON names when STATION.BAT set it.

set -u
cd "$(dirname "$0")" || exit 1

say() { printf 'GUARD.BAT: %s\n' "$*" >&2; }
fail() {
  say "$*"
  [ -n "${STATION_REASON:-}" ] && printf '%s\n' "$*" >"$STATION_REASON"
  exit 1
}

satellite=${1:-}
[ -n "$satellite" ] || fail "call it with the satellite's name, for example ./GUARD.BAT SAT1."
command -v nux >/dev/null 2>&1 || fail "the guard nux is not installed (it is not on PATH)."
[ -f "NUX.CFG" ] || fail "NUX.CFG is missing from $(pwd)."

# The TNC's device: the port that the first line of NUX.CFG names, COM1 or COM2.
port=$(sed -n '1{s/\r$//;s/^[[:blank:]]*//;s/[:;[:blank:]].*//;p;q;}' "NUX.CFG" | tr '[:lower:]' '[:upper:]')
case "$port" in
COM1) device=${COM1:-/dev/ttyS0} ;;
COM2) device=${COM2:-/dev/ttyS1} ;;
*) fail "the first line of NUX.CFG names no port COM1 or COM2." ;;
esac
[ -c "$device" ] || fail "the TNC's serial device $device ($port) is missing: set $port to the TNC's device, for example $port=/dev/ttyUSB0."
# A device the station's user may not use: who owns it and how, and the way to access. Its group is the way
# when that group may read and write it and is not root's (joining root's group would open far more than a
# port); otherwise a udev rule gives the device such a group.
if [ ! -r "$device" ] || [ ! -w "$device" ]; then
  user=$(id -un 2>/dev/null || id -u)
  owner=$(stat -L -c %U:%G "$device" 2>/dev/null)
  mode=$(stat -L -c %A "$device" 2>/dev/null)
  group=${owner#*:}
  case "$group:$mode" in
  root:* | *:????[!r]* | *:?????[!w]*)
    advice="give it a group of its own with a udev rule, for example the line SUBSYSTEM==\"tty\", KERNEL==\"${device##*/}\", GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/70-tnc.rules (then sudo udevadm trigger), add $user to that group (sudo usermod -a -G dialout $user) and log in again."
    ;;
  *) advice="add $user to its group $group (sudo usermod -a -G $group $user) and log in again." ;;
  esac
  fail "the user $user may not read and write the TNC's serial device $device ($port), owned by $owner with mode $mode: $advice"
fi

# A marker left from an earlier pass must not count for this one.
clearMarker() {
  if [ -L "ABORT.NUX" ]; then : >"ABORT.NUX"; else rm -f "ABORT.NUX"; fi
}
clearMarker
logged=0
[ -f "LOG.NUX" ] && logged=$(wc -c <"LOG.NUX")

NUX=$satellite nux

now=0
[ -f "LOG.NUX" ] && now=$(wc -c <"LOG.NUX")
[ "$now" -gt "$logged" ] || fail "nux ended without logging the pass of $satellite (its message is above)."

if [ -s "ABORT.NUX" ]; then
  # The pass was not heard, or was zapped. Put here what the station does then (switch the radio off, ...).
  say "the pass of $satellite was not heard: the TNC's text is kept in ABORT.OLD."
  cp -f "ABORT.NUX" "ABORT.OLD" && clearMarker
fi
exit 0
