"""Azimuth, elevation, range and range rate of a satellite from a site, computed by skyfield for the tracker's
tests, independently of the station's own orbit code.

Usage: python3 track_look_angles.py TLE-FILE LAT LON HEIGHT-M < instants
The element file holds the two lines of one set. Each input line is an instant in seconds since 1970 (UTC);
each output line is "azimuth elevation range-km range-rate-km/s" for it.
The time scale takes UT1 as UTC, as the station does (the Earth's rotation counted from UTC), so the two
compare the same geometry rather than a forecast of the Earth's rotation for a future date.
"""

import sys
from datetime import datetime, timezone

from skyfield.api import EarthSatellite, load, wgs84


def main():
    path, lat, lon, height = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    lines = [line.rstrip("\r\n") for line in open(path) if line.startswith(("1 ", "2 "))]
    # TT - UT1 equal to TT - UTC: 32.184 s and the 37 leap seconds in force since 2017.
    ts = load.timescale(delta_t=69.184)
    satellite = EarthSatellite(lines[0], lines[1], "satellite", ts)
    site = wgs84.latlon(lat, lon, elevation_m=height)
    for text in sys.stdin:
        text = text.strip()
        if not text:
            continue
        t = ts.from_datetime(datetime.fromtimestamp(float(text), tz=timezone.utc))
        alt, az, distance, _, _, range_rate = (satellite - site).at(t).frame_latlon_and_rates(site)
        print("%.6f %.6f %.6f %.9f" % (az.degrees, alt.degrees, distance.km, range_rate.km_per_s))


if __name__ == "__main__":
    main()
