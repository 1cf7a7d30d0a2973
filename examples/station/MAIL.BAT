#!/bin/sh
# MAIL.BAT: a call for help by mail. status runs the notify command of STATION.CFG once for every new event of
# the station (a pass heard or not, a fault, a missed pass, the loop stopped, out of passes, old elements, the
# listing ending, an update that failed), with the event in STATION_EVENT, STATION_SATELLITE, STATION_AOS and
# STATION_TEXT and its line on standard input. To be told by mail, put in STATION.CFG:
#   notify = sh ./MAIL.BAT operator@example.org
# It needs a mail transfer agent that provides sendmail (Debian: exim4, postfix, msmtp-mta, ...).

to=${1:-${STATION_MAIL_TO:-}}
[ -n "$to" ] || {
  echo "MAIL.BAT: name the address to write to, for example: notify = sh ./MAIL.BAT operator@example.org" >&2
  exit 1
}
# Every event would fill a mailbox: only those that ask for the operator are sent.
case "${STATION_EVENT:-}" in heard) exit 0 ;; esac
line=$(cat)
{
  printf 'To: %s\n' "$to"
  printf 'Subject: station: %s %s\n' "${STATION_EVENT:-event}" "${STATION_SATELLITE:-}"
  printf 'Content-Type: text/plain; charset=utf-8\n\n'
  printf '%s\n' "$line"
} | /usr/sbin/sendmail -i -- "$to"
