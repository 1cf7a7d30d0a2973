#!/bin/sh
# STATION.BAT: the station's outer loop. Start it in the station directory's terminal and leave it running.
#
# It brings the pass file up to date once (UPDATE.BAT), then starts zav again and again. zav counts down to
# the next pass and leaves TRACK.BAT behind; this loop carries TRACK.BAT out, the way COMMAND.COM would:
#   launch form  "CALL SAT1.BAT"   runs the satellite's batch file ./SAT1.BAT, then zav starts again;
#   abort form   "CLS" "@ECHO ..." "@PAUSE"   (after Ctrl-C in zav, or when no pass is left) clears the
#                screen, shows the message and pauses: Ctrl-C ends the loop, any other key starts zav again.
# Nothing in TRACK.BAT is handed to the shell: only these commands are understood. After a satellite's batch
# file the loop lets the pass's AOS go by before it starts zav again, so that no pass is launched twice.
#
# A fault of one pass does not stop the station: when TRACK.BAT calls a batch file that is not there, or the
# satellite's batch file fails (for example because the TNC's device is missing), the loop writes a line to
# STATION.LOG (date, time, satellite, reason) and goes on to the next pass. It stops with a message only for
# what no later pass can survive: a missing program, pass file or setting file, or zav ending without writing
# TRACK.BAT (zav has shown why). Every end of the loop, a stop or an end asked for, is a line of STATION.LOG
# too, with "loop" where a pass's line has its satellite, so that the reason outlives the terminal.
#
# The station's time zone (STATION.CFG's "time zone", as sked --print-setting tells it; without one the
# machine's) is TZ for every program the loop runs, so that zav counts in the time base of sked's listing.
#
# STATION_UNATTENDED=1 (the kit's service sets it): the pause of the abort form ends by itself after
# STATION_UNATTENDED_WAIT seconds (60), so a station nobody attends goes on. An abort form nobody answered
# (zav out of passes, say) has the loop run UPDATE.BAT (with the word AGAIN: predict and convert afresh) before
# zav starts again, logged in STATION.LOG; while zav keeps ending so, no more often than every
# STATION_UPDATE_INTERVAL seconds (600).
# STATION_ROUNDS=N ends the loop, with exit status 0, once zav has run N times (for rehearsals and tests).

set -u
cd "$(dirname "$0")" || exit 1

say() { printf 'STATION.BAT: %s\n' "$*" >&2; }

# The station's pages (status(1)): brought up to date at the start, after every pass and when the loop ends. A
# station without status, or a status that fails (it says why), goes on.
pages() { command -v status >/dev/null 2>&1 && status "$@" </dev/null >/dev/null; return 0; }

# One line in STATION.LOG (a DOS text file, as the station's other logs): date, time, who, what.
logLine() {
  printf '%s  %s  %s\r\n' "$(date '+%m-%d-%Y  %H:%M:%S')" "$1" "$2" >>STATION.LOG ||
    say "STATION.LOG could not be written."
}

# The loop ends as asked (exit status 0), its reason on the terminal, in STATION.LOG and on the pages.
endLoop() {
  say "$*"
  logLine loop "$*"
  pages --loop stopped --reason "$*"
  exit 0
}
# The loop stops for what no later pass can survive (exit status 1, so a service starts it again).
stop() {
  say "$*"
  say "the station stops."
  logLine loop "the station stops: $*"
  pages --loop stopped --reason "$*"
  exit 1
}

# A fault of one pass: one line in STATION.LOG, and on.
logPass() {
  satellite=$1
  shift
  say "$*"
  logLine "$satellite" "$*"
  say "the pass of $satellite is left; the station goes on with the next pass."
}

# What every pass needs: the programs and the setting files. Missing, no later pass can run either.
checkStation() {
  for program in zav drim nux; do
    command -v "$program" >/dev/null 2>&1 || stop "the program $program is not installed (it is not on PATH)."
  done
  for file in "ZAV.CFG" "DRIM.CFG" "NUX.CFG" "UPDATE.BAT"; do
    [ -f "$file" ] || stop "$file is missing from the station directory $(pwd)."
  done
}

# TERM, HUP and INT sent to the loop are passed on to the program it runs (zav then ends as Ctrl-C ends it,
# writing the abort form of TRACK.BAT), and the loop ends: no program is left running without the loop.
# A program runs in the background of this shell and is waited for, so that the traps act while it runs; it
# keeps the loop's standard input (saved on descriptor 4) and gets INT and QUIT as signals, not ignored.
exec 4<&0
child=
# Every process below the given one (a satellite's batch file runs GUARD.BAT, which runs nux and track).
descendants() {
  for below in $(pgrep -P "$1"); do
    echo "$below"
    descendants "$below"
  done
}
passOn() {
  if [ -n "$child" ]; then
    # The whole tree is looked up before any of it ends, since an orphan is no longer found below its parent.
    for process in "$child" $(descendants "$child"); do
      kill -s "$1" "$process" 2>/dev/null
    done
    wait "$child"
  fi
  endLoop "$1 received: the loop ends."
}
trap 'passOn TERM' TERM
trap 'passOn HUP' HUP
trap 'passOn INT' INT
# With childErrors set, the program's standard error goes to that file.
childErrors=
run() {
  if [ -n "$childErrors" ]; then
    env --default-signal=INT,QUIT "$@" <&4 4<&- 2>"$childErrors" &
  else
    env --default-signal=INT,QUIT "$@" <&4 4<&- &
  fi
  child=$!
  wait "$child"
  status=$?
  child=
  return "$status"
}

# Runs a batch file of the station directory: as a program when it is executable, otherwise as a script.
runBatch() {
  name=$1
  shift
  if [ -x "$name" ]; then run "./$name" "$@"; else run sh "./$name" "$@"; fi
}

# Where zav writes TRACK.BAT: the first setting of ZAV.CFG (up to a comma, the text before its ";"), a DOS
# path turned into a Linux one the way the programs turn it: backslashes become slashes and a drive letter
# is dropped, so "." gives ./TRACK.BAT, "C:\SAT" /SAT/TRACK.BAT and an empty setting /TRACK.BAT.
trackFile() {
  directory=$(sed -n '1{s/\r$//;s/,.*//;s/;.*//;s/^[[:blank:]]*//;s/[[:blank:]]*$//;s/\\/\//g;s/^[A-Za-z]://;p;q;}' "ZAV.CFG")
  printf '%s/TRACK.BAT' "$directory"
}

# The launch lead, the second setting of ZAV.CFG, in whole seconds.
launchLead() {
  lead=$(sed -n '2{s/\r$//;s/^[[:blank:]]*//;s/^\(-\{0,1\}[0-9]*\).*/\1/;p;q;}' "ZAV.CFG")
  case "$lead" in "" | -) echo 0 ;; *) echo "$lead" ;; esac
}

# zav launches a pass launch-lead seconds before its AOS, and counts the pass as gone only once its AOS has
# passed: a satellite's batch file that ends sooner would have the same pass launched again at once. So the
# loop lets the AOS go by first.
waitForAos() {
  until=$(($1 + $(launchLead) + 1))
  now=$(date +%s)
  if [ "$now" -lt "$until" ]; then
    say "waiting $((until - now)) seconds for the AOS of the pass to go by."
    run sleep $((until - now))
  fi
}

# How long a pause may wait for a key at an unattended station, in seconds; empty when attended.
unattendedWait() {
  [ "${STATION_UNATTENDED:-}" = 1 ] || return 0
  case "${STATION_UNATTENDED_WAIT:-}" in
  "" | *[!0-9]*) echo 60 ;;
  *) echo "$STATION_UNATTENDED_WAIT" ;;
  esac
}

# PAUSE: waits for one key. Ctrl-C (the terminal's interrupt) ends the loop; at the end of a non-terminal
# input the loop ends too, so that nothing spins. An unattended station's pause ends by itself, and then
# `unanswered` is 1.
pause() {
  if [ -t 0 ]; then
    # Ctrl-C is caught before the prompt shows, so that no key pressed after it is lost.
    saved=$(stty -g)
    trap 'stty "$saved"; printf "\n"; endLoop "Ctrl-C at the pause: the loop ends."' INT
    trap 'stty "$saved"; printf "\n"; passOn TERM' TERM
    trap 'stty "$saved"; printf "\n"; passOn HUP' HUP
    printf 'Press any key to continue . . . '
    limit=$(unattendedWait)
    if [ -n "$limit" ]; then
      # Reads give up after a second without a key, until a key comes or the wait is over.
      stty -icanon -echo min 0 time 10
      until=$(($(date +%s) + limit))
      unanswered=1
      while [ "$(date +%s)" -lt "$until" ]; do
        if [ "$(dd bs=1 count=1 2>/dev/null | wc -c)" -ne 0 ]; then
          unanswered=0
          break
        fi
      done
    else
      stty -icanon -echo min 1 time 0
      # Waited for in the background, so that TERM and HUP end the pause at once.
      run dd bs=1 count=1 of=/dev/null status=none
    fi
    stty "$saved"
    trap 'passOn INT' INT
    trap 'passOn TERM' TERM
    trap 'passOn HUP' HUP
  else
    printf 'Press any key to continue . . . '
    if ! read -r _; then
      printf '\n'
      endLoop "the loop ends (no more input)."
    fi
  fi
  printf '\n'
}

# CALL: the satellite's batch file, named by zav after the satellite of the pass. What goes wrong here is the
# pass's own fault: it is logged, and the loop goes on once the pass's AOS has gone by. A batch file that
# fails may leave its reason in the file STATION_REASON names (GUARD.BAT does).
callBatch() {
  name=$1
  satellite=${name%.[Bb][Aa][Tt]}
  launched=1
  case "$name" in
  "" | .* | *[!A-Za-z0-9_.-]*)
    logPass "$satellite" "TRACK.BAT calls \"$name\", which is not a plain batch file name."
    return
    ;;
  esac
  if [ ! -f "$name" ]; then
    logPass "$satellite" "there is no batch file $name in $(pwd)."
    return
  fi
  : >"$STATION_REASON"
  runBatch "$name" 3<&-
  status=$?
  if [ "$status" -ne 0 ]; then
    reason=$(sed -n '$p' "$STATION_REASON" 2>/dev/null)
    logPass "$satellite" "$name failed (exit status $status)${reason:+: $reason}"
    checkStation
  fi
}

# Carries out TRACK.BAT line by line. It is read on channel 3 so that the batch files keep the terminal.
runTrack() {
  while IFS= read -r line <&3 || [ -n "$line" ]; do
    line=$(printf '%s' "$line" | tr -d '\r')
    command=${line#@}
    word=${command%%[[:blank:]]*}
    rest=$(printf '%s' "${command#"$word"}" | sed 's/^[[:blank:]]*//;s/[[:blank:]]*$//')
    case $(printf '%s' "$word" | tr '[:lower:]' '[:upper:]') in
    CALL) callBatch "$rest" ;;
    CLS) [ -t 1 ] && printf '\033[H\033[2J' ;;
    ECHO) case $(printf '%s' "$rest" | tr '[:lower:]' '[:upper:]') in ON | OFF) ;; *) printf '%s\n' "$rest" ;; esac ;;
    PAUSE) pause ;;
    "") ;;
    *) stop "TRACK.BAT holds a line this loop does not carry out: $line" ;;
    esac
  done 3<"$1"
}

# The station's time zone for every program: STATION.CFG's, as sked reads it; none given, the machine's.
stationTimeZone() {
  [ -f STATION.CFG ] && command -v sked >/dev/null 2>&1 || return 0
  zone=$(sked --print-setting "time zone") || stop "STATION.CFG holds wrong settings (sked's message is above)."
  if [ -n "$zone" ]; then
    TZ=$zone
    export TZ
  else
    unset TZ
  fi
}

# UPDATE.BAT after an abort form nobody answered, at most once every STATION_UPDATE_INTERVAL seconds.
updateAgain() {
  interval=${STATION_UPDATE_INTERVAL:-600}
  case "$interval" in "" | *[!0-9]*) interval=600 ;; esac
  now=$(date +%s)
  [ -z "$updated" ] || [ $((now - updated)) -ge "$interval" ] || return 0
  updated=$now
  logLine loop "the abort form went unanswered: UPDATE.BAT runs before zav starts again."
  runBatch UPDATE.BAT AGAIN || logLine loop "UPDATE.BAT failed (exit status $?); zav starts again."
}

checkStation
stationTimeZone
STATION_REASON=$(mktemp) || stop "no temporary file could be made."
export STATION_REASON
zavErrors=$(mktemp) || stop "no temporary file could be made."
trap 'rm -f "$STATION_REASON" "$zavErrors"' EXIT

: >"$STATION_REASON"
if ! runBatch UPDATE.BAT START; then
  reason=$(sed -n '$p' "$STATION_REASON" 2>/dev/null)
  stop "UPDATE.BAT could not bring the pass file up to date${reason:+: $reason}."
fi
[ -f "AOS.DMP" ] || stop "there is no pass file AOS.DMP in $(pwd)."
pages --loop started

track=$(trackFile)
rounds=0
updated=
while :; do
  # A TRACK.BAT left from the round before must never run twice. A TRACK.BAT that is a symbolic link stays
  # one: the file it points to is emptied instead, and zav writes through the link.
  if [ -L "$track" ]; then : >"$track"; else rm -f "$track"; fi
  # zav's standard error is kept, so that the reason of a stop reaches STATION.LOG with its last line.
  childErrors=$zavErrors
  run zav
  childErrors=
  ended=$(date +%s)
  rounds=$((rounds + 1))
  cat "$zavErrors" >&2
  if [ ! -s "$track" ]; then
    reason=$(sed -n '$p' "$zavErrors")
    [ -n "$reason" ] || reason="its message is above"
    stop "zav ended without writing $track ($reason)."
  fi
  launched=0
  unanswered=0
  runTrack "$track"
  pages
  if [ -n "${STATION_ROUNDS:-}" ] && [ "$rounds" -ge "$STATION_ROUNDS" ]; then
    endLoop "zav has run $rounds times, as STATION_ROUNDS asks: the loop ends."
  fi
  if [ "$launched" -ne 0 ]; then
    updated=
    waitForAos "$ended"
  elif [ "$unanswered" -eq 1 ]; then
    updateAgain
  fi
done
