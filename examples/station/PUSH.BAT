#!/bin/sh
# PUSH.BAT: a call for help as an HTTP push (a phone's push service, a chat's webhook: any URL that takes a
# POST of plain text). status runs the notify command of STATION.CFG once for every new event of the station,
# with the event in STATION_EVENT, STATION_SATELLITE, STATION_AOS and STATION_TEXT and its line on standard
# input. Put in STATION.CFG:
#   notify = sh ./PUSH.BAT https://push.example.org/station
# curl gives up after 20 seconds (status ends a command after 30); a push that fails is named in STATION.LOG.

url=${1:-${STATION_PUSH_URL:-}}
[ -n "$url" ] || {
  echo "PUSH.BAT: name the URL to push to, for example: notify = sh ./PUSH.BAT https://push.example.org/station" >&2
  exit 1
}
curl --silent --show-error --fail --max-time 20 \
  -H "Title: station: ${STATION_EVENT:-event} ${STATION_SATELLITE:-}" \
  -H "Content-Type: text/plain; charset=utf-8" \
  --data-binary @- "$url" >/dev/null
