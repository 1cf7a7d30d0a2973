"""Reference passes and look angles from skyfield, for the orbit tests (run by /usr/bin/python3).

Reads requests from standard input, one a line, fields separated by "|":
  pass ID|LINE1|LINE2|LAT|LON|HEIGHT_M|START|END|HORIZON   every event of find_events from half a day
                                                          before START to half a day after END
  look ID|LINE1|LINE2|LAT|LON|HEIGHT_M|INSTANT             azimuth, elevation, range, range rate
Instants are seconds since 1970 (UTC). Writes one line per answer:
  event ID INSTANT KIND ELEVATION   (KIND 0 rise, 1 culmination, 2 set)
  look ID AZIMUTH ELEVATION RANGE_KM RANGE_RATE_KM_S
UT1 is taken as UTC (a fixed delta T of TT - UTC), as the station's frames take it.
"""

import datetime
import sys

import numpy

from skyfield.api import EarthSatellite, load, wgs84

# TT - UTC: 32.184 s and the 37 leap seconds since 2017.
timescale = load.timescale(delta_t=69.184)


def instant(seconds):
    return timescale.from_datetime(
        datetime.datetime.fromtimestamp(float(seconds), tz=datetime.timezone.utc))


def seconds_of(t):
    return t.utc_datetime().timestamp()


for request in sys.stdin:
    request = request.rstrip("\n")
    if not request:
        continue
    head, line1, line2, lat, lon, height, *rest = request.split("|")
    kind, ident = head.split(" ")
    satellite = EarthSatellite(line1, line2, "", timescale)
    site = wgs84.latlon(float(lat), float(lon), elevation_m=float(height))
    if kind == "pass":
        start, end, horizon = rest
        # find_events can miss a set after the last culmination of its window (and a rise before the
        # first), so it is asked for half a day more on either side; the caller keeps what lies in the
        # window.
        times, events = satellite.find_events(site, instant(float(start) - 43200.0),
                                              instant(float(end) + 43200.0), altitude_degrees=float(horizon))
        for t, event in zip(times, events):
            # find_events places its events only to some seconds (its own altitude at a set can still be
            # 0.05 degrees off the horizon); each is pinned down from skyfield's own positions: first every
            # half second within 12 s of it, then every 10 ms around the best of those. A rise or a set is
            # the horizon crossing (interpolated), a culmination the highest elevation (a parabola through
            # the three highest).
            moment = t.tt
            for half_width, count in ((12.0, 49), (0.5, 101)):
                offsets = numpy.linspace(-half_width, half_width, count)
                around = timescale.tt_jd(moment + offsets / 86400.0)
                heights = (satellite - site).at(around).altaz()[0].degrees - float(horizon)
                if event == 1:
                    k = min(max(int(numpy.argmax(heights)), 1), count - 2)
                    a, b, c = heights[k - 1], heights[k], heights[k + 1]
                    curvature = a - 2.0 * b + c
                    shift = 0.5 * (a - c) / curvature if curvature < 0.0 else 0.0
                    top = b - (a - c) ** 2 / (8.0 * curvature) if curvature < 0.0 else b
                    step = offsets[1] - offsets[0]
                    moment += (offsets[k] + shift * step) / 86400.0
                    elevation = top + float(horizon)
                else:
                    crossings = numpy.nonzero(numpy.sign(heights[:-1]) != numpy.sign(heights[1:]))[0]
                    if len(crossings) == 0:
                        break
                    k = crossings[numpy.argmin(numpy.abs(offsets[crossings]))]
                    fraction = heights[k] / (heights[k] - heights[k + 1])
                    moment += (offsets[k] + fraction * (offsets[k + 1] - offsets[k])) / 86400.0
                    elevation = float(horizon)
            print("event %s %.3f %d %.4f" % (ident, seconds_of(timescale.tt_jd(moment)), event, elevation))
    else:
        t = instant(rest[0])
        el, az, distance, _, _, rate = (satellite - site).at(t).frame_latlon_and_rates(site)
        print("look %s %.6f %.6f %.6f %.9f" % (ident, az.degrees, el.degrees, distance.km, rate.km_per_s))
    sys.stdout.flush()
