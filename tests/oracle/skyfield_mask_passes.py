"""Stretches above a horizon mask from skyfield, for the predictor's tests (run by /usr/bin/python3), found on its
own: the window sampled every 10 s and every second wherever the satellite comes within 15 degrees of the mask,
each change of side bisected to a millisecond, each stretch's highest elevation searched every half second and then
every 10 ms around its best sample.

Reads requests from standard input, one a line, fields separated by "|":
  ID|LINE1|LINE2|LAT|LON|HEIGHT_M|START|END|AZ:EL AZ:EL ...
Instants are seconds since 1970 (UTC). Writes, for each stretch above the mask that overlaps [START, END):
  stretch ID AOS LOS HIGHEST_ELEVATION AOS_AZIMUTH LOS_AZIMUTH
The mask is linear in azimuth between neighbouring points and wraps from the last to the first. UT1 is taken as
UTC (a fixed delta T of TT - UTC), as the station's frames take it.
"""

import datetime
import sys

import numpy

from skyfield.api import EarthSatellite, load, wgs84

timescale = load.timescale(delta_t=69.184)
MARGIN = 3600.0  # a stretch in progress at either end of the window is followed this far


def main():
    for request in sys.stdin:
        request = request.rstrip("\n")
        if not request:
            continue
        ident, line1, line2, lat, lon, height, start, end, mask_text = request.split("|")
        satellite = EarthSatellite(line1, line2, "", timescale)
        site = wgs84.latlon(float(lat), float(lon), elevation_m=float(height))
        start, end = float(start), float(end)
        points = sorted((float(a), float(e)) for a, e in (p.split(":") for p in mask_text.split()))
        azimuths = [points[-1][0] - 360.0] + [a for a, _ in points] + [points[0][0] + 360.0]
        elevations = [points[-1][1]] + [e for _, e in points] + [points[0][1]]
        base = timescale.from_datetime(datetime.datetime.fromtimestamp(start - MARGIN, tz=datetime.timezone.utc))

        def look(seconds):
            """Elevation above the mask, elevation and azimuth at instants (seconds since 1970)."""
            offsets = numpy.atleast_1d(numpy.asarray(seconds, dtype=float)) - (start - MARGIN)
            t = timescale.tt_jd(base.tt + offsets / 86400.0)
            alt, az, _ = (satellite - site).at(t).altaz()
            skyline = numpy.interp(az.degrees % 360.0, azimuths, elevations)
            return alt.degrees - skyline, alt.degrees, az.degrees

        def crossing(a, b):
            up = look(b)[0][0] > 0.0
            while b - a > 0.001:
                middle = (a + b) / 2.0
                if (look(middle)[0][0] > 0.0) == up:
                    b = middle
                else:
                    a = middle
            return (a + b) / 2.0

        coarse = numpy.arange(start - MARGIN, end + MARGIN, 10.0)
        near = numpy.abs(look(coarse)[0]) < 15.0
        near = near[:-1] | near[1:]
        seconds = [coarse[k] + numpy.arange(1.0, 10.0) for k in numpy.nonzero(near)[0]]
        grid = numpy.sort(numpy.concatenate([coarse] + seconds))
        above, elevation, _ = look(grid)
        up = above > 0.0
        changes = numpy.nonzero(up[:-1] != up[1:])[0]
        rises = [crossing(grid[k], grid[k + 1]) for k in changes if up[k + 1]]
        sets = [crossing(grid[k], grid[k + 1]) for k in changes if not up[k + 1]]
        for aos in rises:
            later = [s for s in sets if s > aos]
            if not later:
                continue
            los = later[0]
            if los <= start or aos >= end:
                continue
            inside = (grid > aos) & (grid < los)
            best = grid[inside][numpy.argmax(elevation[inside])] if inside.any() else aos
            for half_width, step in ((10.0, 0.5), (0.5, 0.01)):
                fine = numpy.arange(max(aos, best - half_width), min(los, best + half_width), step)
                if len(fine):
                    best = fine[numpy.argmax(look(fine)[1])]
            tops = [look(best)[1][0], look(aos)[1][0], look(los)[1][0]]
            print("stretch %s %.3f %.3f %.4f %.3f %.3f" % (ident, aos, los, max(tops), look(aos)[2][0], look(los)[2][0]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
