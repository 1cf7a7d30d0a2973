#!/bin/sh
# QO100.BAT: a geostationary satellite (QO-100 and the like). It is always up, so the listing has no pass of it
# and zav never calls this file: run it by hand, "sh QO100.BAT [MINUTES]" (60 by default). track points the
# antenna at it once (again should it drift by more than the rotator threshold), keeps the rig on its
# Doppler-shifted downlink and uplink for that time, parks the rotator and ends; on a terminal it shows what it
# is doing on one status line. STATION.CFG names the satellite and its links, e.g.
#   satellite = 43700 QO100
#   downlink QO100 = 10489.550 USB
#   uplink QO100 = 2400.050 USB
# Another such satellite gets a copy of this file under its own name.

cd "$(dirname "$0")" || exit 1
minutes=${1:-60}
# Its trace goes to traces/, where the station's pages (status) find it.
mkdir -p traces
exec track --for "$minutes" --trace "traces/QO100-$(date -u +%Y%m%dT%H%M%SZ).csv" QO100
