/*
 * Turns one Overview of the station into HTML pages and a JSON text, returned as strings; nothing
 * here writes a file. Each HTML renderer takes the head and stylesheet from pageStart, which
 * leaves the body open, appends its sections through the small row and SVG helpers, and closes the
 * body itself. Free text such as satellite names stays raw in the data and is escaped where it
 * enters the markup, by escapeHtml or escapeJson. The links between pages hold because
 * passPagePath and historyMonth are the one source of page names. Two rules rest on the caller:
 * history runs from newest to oldest, and next, when set, is an index into coming.
 */
#include "status/pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

namespace status {

namespace {

// The pattern must consume exactly one double, since nothing else is passed. A result longer than
// 63 characters is cut off by snprintf instead of overrunning the buffer.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A missing value and a NaN or infinity both show as an en dash, so a failed computation never
// prints as "nan". Otherwise the value is rounded to a whole degree: 45.4 gives 45 with the degree
// sign.
std::string degrees(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? format("%.0f\u00b0", *value) : std::string("\u2013");
}

// Two units are shown, chosen by length: 754 s gives "12 min 34 s", and 3725 s gives "1 h 02 min"
// with the odd 5 s dropped. A negative length counts as zero.
std::string duration(Seconds s) {
  if (s < 0) {
    s = 0;
  }
  char text[32];
  if (s >= 3600) {
    // The casts match the %lld of the pattern whatever integer type Seconds is.
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(s / 3600),
                  static_cast<long long>(s % 3600 / 60));
  } else {
    std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
  return text;
}

// A time in the one style of the pages: local time with its zone, UTC on hover.
std::string timeElement(Seconds t) {
  return "<time datetime=\"" + isoUtc(t) + "\" title=\"" + isoUtc(t) + "\">" + escapeHtml(localText(t)) + "</time>";
}

// Only the clock time is visible here, so the hover text carries the full local time as well as
// UTC; timeElement needs only UTC there.
std::string clockElement(Seconds t) {
  return "<time datetime=\"" + isoUtc(t) + "\" title=\"" + escapeHtml(localText(t)) + " (" + isoUtc(t) + ")\">" +
         escapeHtml(localClock(t)) + "</time>";
}

// The stylesheet is inlined because the content policy set in pageStart admits no external one.
// Its class names are a contract with the code below: outcome words such as heard become classes
// directly, "wide" marks what narrow screens hide, and "track" and "rotator" pick the solid and
// dashed lines of the plots. Colours go through the variables of :root, which the dark and print
// rules replace, so a new rule should use those variables to follow both.
constexpr std::string_view style = R"(<style>
:root{--bg:#fff;--fg:#1b1f24;--muted:#59636e;--line:#d0d7de;--card:#f6f8fa;--good:#1a7f37;--bad:#cf222e;--warn:#9a6700;--accent:#0969da;--track:#0969da}
@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--muted:#9198a1;--line:#30363d;--card:#161b22;--good:#3fb950;--bad:#f85149;--warn:#d29922;--accent:#4493f8;--track:#4493f8}}
*{box-sizing:border-box}
body{margin:0 auto;max-width:1240px;padding:12px;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,sans-serif}
h1{font-size:1.5em;margin:.2em 0}h2{font-size:1.2em;margin:1.2em 0 .4em;border-bottom:1px solid var(--line)}
a{color:var(--accent)}
.now{background:var(--card);border:1px solid var(--line);border-radius:6px;padding:10px 14px}
.now p{margin:.3em 0}.big{font-size:1.25em;font-weight:600}
table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:4px 6px;border-bottom:1px solid var(--line);vertical-align:top}
th{color:var(--muted);font-weight:600}
td.name,.name{overflow-wrap:anywhere;word-break:break-word}
tr.next td{background:var(--card);font-weight:600}
.heard{color:var(--good)}.not-heard,.fault,.missed{color:var(--bad)}.zapped,.aborted,.passed-over{color:var(--warn)}
.Delete{text-decoration:line-through;color:var(--muted)}
.plots{display:grid;grid-template-columns:repeat(auto-fill,minmax(180px,1fr));gap:10px}
figure{margin:0;background:var(--card);border:1px solid var(--line);border-radius:6px;padding:6px;break-inside:avoid}
figcaption{font-size:.85em;color:var(--muted)}
figure.trace{max-width:640px;margin-bottom:10px}figure.timeline{max-width:900px}
tr[data-pass=coming] time{white-space:nowrap}
svg{max-width:100%;height:auto;display:block}
svg text{fill:var(--fg);font:11px system-ui,sans-serif}
.grid{stroke:var(--line);fill:none}.horizon{stroke:var(--warn);fill:none;stroke-dasharray:4 3}
.mask{fill:var(--warn);fill-opacity:.18;stroke:var(--warn);stroke-width:1}
.track{stroke:var(--track);fill:none;stroke-width:2}.rotator{stroke:var(--warn);fill:none;stroke-width:1.5;stroke-dasharray:5 3}
.aos{fill:var(--good)}.los{fill:var(--bad)}.bar{fill:var(--track)}.bar.heard{fill:var(--good)}.bar.all{fill:var(--line)}
.warnings li{color:var(--warn)}.muted{color:var(--muted)}
.sats{display:grid;grid-template-columns:repeat(auto-fill,minmax(280px,1fr));gap:10px}
@media (max-width:640px){body{font-size:14px;padding:6px}.wide{display:none}th,td{padding:3px 4px}.plots{grid-template-columns:repeat(2,1fr)}}
@media print{:root{--bg:#fff;--fg:#000;--muted:#333;--line:#999;--card:#fff}body{max-width:none}a{color:#000;text-decoration:none}.countdown{display:none}figure,tr{break-inside:avoid}}
</style>)";

// Once a second this rewrites each element that has data-countdown, from the difference between
// that UTC time and the browser's clock: 3725 s ahead reads "in 1 h 2 min 5 s", and below zero it
// turns to "began ... ago". The differences are computed afresh each time, so a delayed timer does
// not add up to an error. A time that cannot be parsed keeps the text written by the server.
constexpr std::string_view countdownScript = R"(<script>
(function(){var e=document.querySelectorAll('[data-countdown]');function f(){var n=Date.now();e.forEach(function(x){var s=Math.round((Date.parse(x.getAttribute('data-countdown'))-n)/1000);if(isNaN(s))return;var a=Math.abs(s),h=Math.floor(a/3600),m=Math.floor(a%3600/60),c=a%60;x.textContent=(s<0?'began ':'in ')+(h?h+' h ':'')+(h||m?m+' min ':'')+c+' s'+(s<0?' ago':'');});}f();setInterval(f,1000);})();
</script>)";

// The policy in the head starts from default-src 'none' and then admits inline style, inline
// script and data: images. A page that needs a font, a fetch or an outside file must have the
// policy widened here first. The caller has to add the closing body and html tags.
std::string pageStart(std::string_view title, std::string_view base) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
                     "'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">"
                     "<title>";
  html += escapeHtml(title);
  html += "</title>";
  html += style;
  html += "</head><body>";
  (void)base;
  return html;
}

// Both directions share one magnitude and differ in the words around it: from 1000 to 1090 gives
// "in 1 min 30 s", from 1090 to 1000 gives "began 1 min 30 s ago". Equal times count as still to
// come.
std::string countdownText(Seconds from, Seconds to) {
  return (to >= from ? "in " : "began ") + duration(std::llabs(to - from)) + (to >= from ? "" : " ago");
}

// A coordinate to a tenth, never "-0.0".
std::string coordinate(double v) {
  // Rounding comes first because a small negative such as -0.04 becomes negative zero only then.
  // Negative zero compares equal to 0.0, so the test below swaps it for the positive one before
  // printing.
  const double tenth = std::round(v * 10.0) / 10.0;
  return format("%.1f", tenth == 0.0 ? 0.0 : tenth);
}

// The sky is drawn with the zenith at the centre and the horizon on the rim, the distance from the
// centre falling evenly with elevation. Azimuth runs clockwise from north at the top: azimuth 90
// and elevation 45 at radius 100 give r = 50 and x = 50. The clamp puts a point below the horizon
// on the rim instead of outside the circle.
double polarX(double az, double el, double radius) {
  const double r = radius * (90.0 - std::clamp(el, 0.0, 90.0)) / 90.0;
  return r * std::sin(az * std::numbers::pi / 180.0);
}
// The sign is turned because y grows downwards in SVG: azimuth 0 at elevation 0 and radius 100
// gives -100, the top of the circle. The radius must be worked out exactly as in polarX, or points
// leave their true direction.
double polarY(double az, double el, double radius) {
  const double r = radius * (90.0 - std::clamp(el, 0.0, 90.0)) / 90.0;
  return -r * std::cos(az * std::numbers::pi / 180.0);
}

// Gives plain text, not markup, so each user has to escape it. It serves as the accessible label
// and title of the plot and as the caption on the page of a pass.
std::string skyText(const Pass& pass) {
  std::string text = "Sky track of " + pass.satellite + " from " + localText(pass.aos);
  if (pass.track.empty()) {
    return text + ": no track (no elements of the satellite)";
  }
  return text + ": rises at azimuth " + degrees(pass.aosAzimuth) + ", highest elevation " + degrees(pass.highest) +
         ", sets at azimuth " + degrees(pass.losAzimuth) + ".";
}

// The cells must keep the order and the "wide" classes of the table head in renderIndex, or
// columns shift when narrow screens hide some of them. The countdown here is fixed text reckoned
// from now; it has no data-countdown, so the script leaves it alone.
std::string passRow(const Pass& p, bool next, Seconds now) {
  std::string row = next ? "<tr class=\"next\" data-pass=\"coming\">" : "<tr data-pass=\"coming\">";
  row += "<td class=\"name\"><a href=\"" + passPagePath(p) + "\">" + escapeHtml(p.satellite) + "</a>" +
         (next ? " <strong>next</strong>" : "") + "</td>";
  row += "<td class=\"" + statusWord(p.status) + "\">" + escapeHtml(statusWord(p.status)) + "</td>";
  row += "<td>" + clockElement(p.aos) + " <span class=\"wide muted\">" + escapeHtml(countdownText(now, p.aos)) +
         "</span></td>";
  row += "<td>" + clockElement(p.los) + "</td>";
  row += "<td class=\"wide\">" + duration(p.los - p.aos) + "</td>";
  row += "<td>" + degrees(p.highest) + "</td>";
  row += "<td class=\"wide\">" + degrees(p.aosAzimuth) + " \u2192 " + degrees(p.losAzimuth) + "</td></tr>\n";
  return row;
}

// The prefix up leads from the page being written back to the directory that holds passes/: empty
// for the main page, "../" for a month page under history/. The outcome word is used three times,
// as visible text, as CSS class and as data-outcome, so renaming an outcome also means renaming
// its rule in the stylesheet.
std::string historyRow(const HistoryEntry& e, std::string_view up = {}) {
  const std::string outcome(outcomeName(e.outcome));
  return "<tr data-pass=\"history\" data-outcome=\"" + outcome + "\"><td class=\"name\"><a href=\"" + std::string(up) +
         passPagePath(e.pass) + "\">" + escapeHtml(e.pass.satellite) + "</a></td><td>" + timeElement(e.pass.aos) +
         "</td><td class=\"wide\">" + clockElement(e.pass.los) + "</td><td class=\"" + outcome + "\">" + outcome +
         "</td><td class=\"name\">" + escapeHtml(e.detail) + "</td></tr>\n";
}

// Five columns in the order of historyRow. It leaves the table and its body open, and whoever
// appends it must close both after the rows.
constexpr std::string_view historyHead =
    "<table><thead><tr><th>Satellite</th><th>AOS</th><th class=\"wide\">LOS</th><th>Outcome</th><th>Detail</th>"
    "</tr></thead><tbody>\n";

// Draws one row per satellite and one bar per pass for the 24 hours from now. Passes that start at
// or after the end of that window get neither a bar nor a row.
std::string timeline(const Overview& o) {
  const Seconds start = o.now, end = o.now + 86400;
  std::vector<std::string> names;
  // Rows are gathered first, in order of first appearance, because the height of the drawing
  // depends on how many there are.
  for (const Pass& p : o.coming) {
    if (p.aos < end && std::find(names.begin(), names.end(), p.satellite) == names.end()) {
      names.push_back(p.satellite);
    }
  }
  // The left 64 units hold the names, which leaves 536 units for 86400 s. A pass that starts 6
  // hours from now therefore begins at 64 + 536 * 0.25 = 198.
  const int rowHeight = 24, left = 64, width = 600;
  // With no names the height is still that of one row, 24 + 20 = 44, so the hour scale keeps its
  // place.
  const int height = rowHeight * static_cast<int>(std::max<std::size_t>(names.size(), 1)) + 20;
  int count = 0;
  std::string bars;
  for (std::size_t i = 0; i < o.coming.size(); ++i) {
    const Pass& p = o.coming[i];
    if (p.aos >= end) {
      continue;
    }
    ++count;
    // The search always succeeds, as the loop above entered every satellite that passes the same
    // time test.
    const auto row = std::find(names.begin(), names.end(), p.satellite) - names.begin();
    // A pass already under way is cut at the left edge and one that outlasts the window at the
    // right edge, so such bars stay inside the scale.
    const double x0 = left + (width - left) * static_cast<double>(std::max(p.aos, start) - start) / 86400.0;
    const double x1 = left + (width - left) * static_cast<double>(std::min(p.los, end) - start) / 86400.0;
    // A pass of 10 minutes is only about 3.7 units wide, so a floor of 2 units keeps very short
    // ones visible. The next pass borrows the class heard merely for its colour; it says nothing
    // about an outcome.
    bars += "<rect class=\"bar" + std::string(o.next && *o.next == i ? " heard" : "") + "\" x=\"" + format("%.1f", x0) +
            "\" y=\"" + std::to_string(row * rowHeight + 4) + "\" width=\"" + format("%.1f", std::max(2.0, x1 - x0)) +
            "\" height=\"16\"><title>" + escapeHtml(p.satellite) + " " + escapeHtml(localText(p.aos)) +
            "</title></rect>";
  }
  std::string label = "Timeline of the next 24 hours: " + std::to_string(count) + " passes";
  std::string svg = "<figure class=\"timeline\"><svg role=\"img\" aria-label=\"" + escapeHtml(label) +
                    "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\" data-plot=\"timeline\"><title>" + escapeHtml(label) + "</title>";
  for (std::size_t r = 0; r < names.size(); ++r) {
    // Ten bytes are kept so that the label suits the narrow margin; the full name is in the hover
    // title of each bar.
    std::string name = names[r].substr(0, 10);
    svg += "<text x=\"0\" y=\"" + std::to_string(static_cast<int>(r) * rowHeight + 16) + "\">" + escapeHtml(name) +
           "</text>";
  }
  // Five marks, at 0, 6, 12, 18 and 24 hours. Each label starts 14 units left of its line, but the
  // last is held at 600 - 56 = 544, since at 586 it would run out of the drawing.
  for (int h = 0; h <= 24; h += 6) {
    const double x = left + (width - left) * h / 24.0;
    svg += "<line class=\"grid\" x1=\"" + format("%.1f", x) + "\" y1=\"0\" x2=\"" + format("%.1f", x) + "\" y2=\"" +
           std::to_string(height - 16) + "\"/><text x=\"" + format("%.1f", std::min(x - 14, width - 56.0)) + "\" y=\"" +
           std::to_string(height - 3) + "\">" + escapeHtml(localClock(start + h * 3600)) + "</text>";
  }
  // SVG paints in document order, so the bars are appended after the grid to lie on top of it.
  svg += bars + "</svg><figcaption>" + escapeHtml(label) + " (the next one highlighted).</figcaption></figure>";
  return svg;
}

std::string ratioChart(const SatelliteSummary& s) {
  const auto bar = [](int y, const char* label, int heard, int passes) {
    // The full 180 units stand for all passes and the heard share is painted over them: 3 of 4
    // gives 135. With no passes the share is zero, which avoids a division by zero and leaves the
    // bar empty.
    const double w = 180.0 * (passes ? static_cast<double>(heard) / passes : 0.0);
    return "<text x=\"0\" y=\"" + std::to_string(y + 11) + "\">" + label +
           "</text><rect class=\"bar all\" x=\"60\" y=\"" + std::to_string(y) +
           "\" width=\"180\" height=\"14\"/><rect class=\"bar heard\" x=\"60\" y=\"" + std::to_string(y) +
           "\" width=\"" + format("%.1f", w) + "\" height=\"14\"/><text x=\"246\" y=\"" + std::to_string(y + 11) +
           "\">" + std::to_string(heard) + "/" + std::to_string(passes) + "</text>";
  };
  const std::string label = "Heard " + std::to_string(s.heard7) + " of " + std::to_string(s.passes7) +
                            " passes in 7 days, " + std::to_string(s.heard30) + " of " + std::to_string(s.passes30) +
                            " in 30 days";
  return "<svg role=\"img\" aria-label=\"" + escapeHtml(label) +
         "\" viewBox=\"0 0 290 40\" data-plot=\"ratio\"><title>" + escapeHtml(label) + "</title>" +
         bar(2, "7 days", s.heard7, s.passes7) + bar(22, "30 days", s.heard30, s.passes30) +
         "</svg><p class=\"muted\">" + escapeHtml(label) + ".</p>";
}

// A plot of values against time: each series a polyline, with its own vertical range.
struct Series {
  // The class goes into the attribute unescaped, so it has to be a plain class name of the
  // stylesheet. The name is escaped and shows on hover.
  std::string name, cssClass;
  std::vector<std::pair<double, double>> points; // seconds from the start, value
};
// All series are drawn in one frame with one vertical range, so the satellite and the rotator can
// be compared directly. The span is the length of the time axis in seconds, and points are
// expected between 0 and span.
std::string timePlot(const std::string& label, const std::string& unit, const std::vector<Series>& series,
                     double span) {
  // The bounds start crossed over, so that the first point replaces both; if they are still
  // crossed after the loop there was no point, and the range becomes 0 to 1.
  double low = 1e300, high = -1e300;
  for (const Series& s : series) {
    for (const auto& p : s.points) {
      low = std::min(low, p.second), high = std::max(high, p.second);
    }
  }
  if (low > high) {
    low = 0, high = 1;
  }
  // A flat curve would divide by zero when scaled below. Raising the top by 1 puts it on the
  // lowest grid line: for a constant 50 the range is 50 to 51 and y is 5 + 200 = 205.
  if (high - low < 1e-9) {
    high = low + 1;
  }
  const double w = 600, h = 220, left = 60, bottom = 20;
  std::string svg = "<figure class=\"trace\"><svg role=\"img\" aria-label=\"" + escapeHtml(label) +
                    "\" viewBox=\"0 0 600 240\" " + "data-plot=\"trace\"><title>" + escapeHtml(label) + "</title>";
  // Five lines at y 5, 55, 105, 155 and 205, labelled from the highest value down; a range of 0 to
  // 40 reads 40, 30, 20, 10, 0. The 5 units on top leave room for the first label and must match
  // the offset used for the points.
  for (int i = 0; i <= 4; ++i) {
    const double y = (h - bottom) * i / 4.0 + 5;
    svg += "<line class=\"grid\" x1=\"" + format("%.0f", left) + "\" y1=\"" + format("%.1f", y) +
           "\" x2=\"600\" y2=\"" + format("%.1f", y) + "\"/><text x=\"0\" y=\"" + format("%.1f", y + 4) + "\">" +
           format("%.6g", high - (high - low) * i / 4.0) + "</text>";
  }
  for (const Series& s : series) {
    svg += "<polyline class=\"" + s.cssClass + "\" data-points=\"" + std::to_string(s.points.size()) + "\" points=\"";
    for (const auto& p : s.points) {
      // A trace of a single row has a span of zero, and its points then sit on the left edge
      // instead of dividing by zero.
      const double x = left + (w - left) * (span > 0 ? p.first / span : 0);
      const double y = 5 + (h - bottom) * (high - p.second) / (high - low);
      svg += format("%.1f", x) + "," + format("%.1f", y) + " ";
    }
    svg += "\"><title>" + escapeHtml(s.name) + "</title></polyline>";
  }
  svg += "<text x=\"" + format("%.0f", left) + "\" y=\"236\">" + escapeHtml(unit) + "</text></svg><figcaption>" +
         escapeHtml(label) + "</figcaption></figure>";
  return svg;
}

} // namespace

// Replaces both kinds of quote as well as the brackets and the ampersand, so the result fits into
// element text and quoted attributes alike. Bytes of 0x80 and above pass unchanged, which keeps
// UTF-8 intact; a tab passes too, but a line break becomes "?". Escaping the same text twice would
// show the entities themselves.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      // Control bytes of a station file are shown as "?".
      out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f ? '?' : c;
    }
  }
  return out;
}

// Returns the inside of a JSON string without the surrounding quotes, which the caller adds. The
// result stays valid JSON even when the input is not valid UTF-8.
std::string escapeJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", u);
      out += code;
    } else if (u < 0x80) {
      out += c;
    } else {
      // A byte of another code page (a DOS-era file) is no UTF-8: it becomes U+FFFD, so the JSON stays valid.
      const std::size_t length = u >= 0xc2 && u <= 0xdf   ? 2
                                 : u >= 0xe0 && u <= 0xef ? 3
                                 : u >= 0xf0 && u <= 0xf4 ? 4
                                                          : 0;
      // The lead byte gives the length, and a sequence that would run past the end of the text is
      // refused before its bytes are read. Each following byte must have the top bits 10.
      bool valid = length > 0 && i + length <= text.size();
      for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
      }
      // Some sequences have the right shape and are still not UTF-8: after E0 or F0 a low second
      // byte is an overlong form, after ED a high one is a surrogate, and after F4 a high one lies
      // beyond U+10FFFF. Two-byte forms need no such test, because lead bytes C0 and C1 were
      // already refused.
      if (valid && length > 2) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        valid = !(u == 0xe0 && second < 0xa0) && !(u == 0xed && second >= 0xa0) && !(u == 0xf0 && second < 0x90) &&
                !(u == 0xf4 && second >= 0x90);
      }
      if (valid) {
        out.append(text.substr(i, length));
        // One less than the length, since the loop itself moves on by one.
        i += length - 1;
      } else {
        // Only this one byte is given up, and the next is judged afresh. The bytes E2 82 41 thus
        // become two replacement characters followed by "A", and no readable character is
        // swallowed.
        out += "\\ufffd";
      }
    }
  }
  return out;
}

// The path depends only on the name and the AOS, so the main page, the history, the JSON and
// whoever stores the page all reach the same file. A byte other than an ASCII letter, digit or
// hyphen becomes an underscore: "SAT 1/B" gives "SAT_1_B". Hyphens and colons are taken out of the
// time, and an empty name becomes "_". Changing any of this breaks links to pages already written.
std::string passPagePath(const Pass& pass) {
  std::string name;
  for (const char c : pass.satellite) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    name += plain ? c : '_';
  }
  std::string when = isoUtc(pass.aos);
  when.erase(std::remove_if(when.begin(), when.end(), [](char c) { return c == '-' || c == ':'; }), when.end());
  return "passes/" + (name.empty() ? std::string("_") : name) + "-" + when + ".html";
}

// Geometry is fixed at a radius of 100 in a box of 236 units, which leaves 18 around the rim for
// the compass letters; size changes only the displayed pixels. Points of the horizon and of the
// track are joined in the order given, so the horizon has to go round the compass and the track
// has to follow time.
std::string skyPlot(const Pass& pass, const std::vector<SkyPoint>& horizon, int size) {
  const double R = 100;
  const std::string label = skyText(pass);
  std::string svg = "<svg role=\"img\" aria-label=\"" + escapeHtml(label) +
                    "\" viewBox=\"-118 -118 236 236\" width=\"" + std::to_string(size) + "\" height=\"" +
                    std::to_string(size) + "\" data-plot=\"sky\" data-track-points=\"" +
                    std::to_string(pass.track.size()) + "\"><title>" + escapeHtml(label) + "</title>";
  // Rings for elevations 0, 30 and 60, at radii 100, 66.7 and 33.3.
  for (const double el : {0.0, 30.0, 60.0}) {
    svg += "<circle class=\"grid\" r=\"" + format("%.1f", R * (90 - el) / 90) + "\"/>";
  }
  svg += "<line class=\"grid\" x1=\"0\" y1=\"-100\" x2=\"0\" y2=\"100\"/><line class=\"grid\" x1=\"-100\" y1=\"0\" "
         "x2=\"100\" y2=\"0\"/>";
  // With no point the horizon is the rim, and with one point it is a circle at that elevation. The
  // clamp at 89 keeps a radius of at least 1.1, so the circle never shrinks to nothing, while the
  // title gives the elevation as it was set.
  if (horizon.size() < 2) {
    const double el = horizon.empty() ? 0.0 : horizon.front().elevation;
    svg += "<circle class=\"horizon\" r=\"" + coordinate(R * (90 - std::clamp(el, 0.0, 89.0)) / 90) +
           "\"><title>horizon " + format("%.0f", el) + "\u00b0</title></circle>";
  } else {
    // The skyline: the sky it hides, between the rim and the mask, shaded.
    std::string line;
    for (const SkyPoint& p : horizon) {
      line += (line.empty() ? "M" : "L") + coordinate(polarX(p.azimuth, p.elevation, R)) + "," +
              coordinate(polarY(p.azimuth, p.elevation, R));
    }
    // The even-odd rule fills what lies inside the circle but outside the mask line, which is the
    // hidden sky; the open sky is enclosed twice and stays clear. The circle is made of two half
    // arcs because one arc that ends where it starts draws nothing.
    svg += "<path class=\"mask\" fill-rule=\"evenodd\" d=\"M-100,0A100,100 0 1,0 100,0A100,100 0 1,0 -100,0Z" + line +
           "Z\"><title>the horizon mask</title></path>";
  }
  svg += "<text x=\"-4\" y=\"-104\">N</text><text x=\"104\" y=\"4\">E</text><text x=\"-4\" y=\"114\">S</text>"
         "<text x=\"-116\" y=\"4\">W</text>";
  if (!pass.track.empty()) {
    svg += "<polyline class=\"track\" points=\"";
    for (const SkyPoint& p : pass.track) {
      svg += coordinate(polarX(p.azimuth, p.elevation, R)) + "," + coordinate(polarY(p.azimuth, p.elevation, R)) + " ";
    }
    // Each point ends with a space, and the track is not empty here, so the last space can be
    // turned into the closing quote of the attribute.
    svg.back() = '"';
    svg += "/>";
    const SkyPoint& a = pass.track.front();
    const SkyPoint& l = pass.track.back();
    svg += "<circle class=\"aos\" r=\"5\" cx=\"" + coordinate(polarX(a.azimuth, a.elevation, R)) + "\" cy=\"" +
           coordinate(polarY(a.azimuth, a.elevation, R)) + "\"><title>AOS</title></circle>";
    svg += "<text x=\"" + coordinate(polarX(a.azimuth, a.elevation, R) + 6) + "\" y=\"" +
           coordinate(polarY(a.azimuth, a.elevation, R) - 4) + "\">AOS</text>";
    // A rectangle is placed by its corner, so half of its 9 units is taken off to centre it on the
    // last point.
    svg += "<rect class=\"los\" width=\"9\" height=\"9\" x=\"" + coordinate(polarX(l.azimuth, l.elevation, R) - 4.5) +
           "\" y=\"" + coordinate(polarY(l.azimuth, l.elevation, R) - 4.5) + "\"><title>LOS</title></rect>";
    // This label sits below its mark and the AOS label above, which helps to keep them apart when
    // both points lie close together.
    svg += "<text x=\"" + coordinate(polarX(l.azimuth, l.elevation, R) + 6) + "\" y=\"" +
           coordinate(polarY(l.azimuth, l.elevation, R) + 12) + "\">LOS</text>";
  }
  return svg + "</svg>";
}

// The order of the sections is the order of the page. Everything is reckoned from o.now, not from
// the clock, so the same Overview gives the same page for a given time zone.
std::string renderIndex(const Overview& o) {
  std::string html = pageStart("Satellite station", "");
  html.reserve(256 * 1024);
  html += "<header><h1>Satellite station</h1><p class=\"muted\">Written " + timeElement(o.now) + ". Times are local (" +
          escapeHtml(zoneText(o.now)) +
          "), UTC on hover; <a href=\"status.json\">status.json</a> holds the same facts.</p>"
          "</header>";
  // Now.
  html += "<section class=\"now\" aria-label=\"Now\"><p class=\"big\" data-state=\"" + escapeHtml(o.state) + "\">" +
          escapeHtml(o.stateText) + "</p>";
  // The index is used without a bounds check, so it must lie within coming. The countdown is
  // written out as text as well, with the time it held, so that it still makes sense when no
  // script runs.
  if (o.next) {
    const Pass& p = o.coming[*o.next];
    html += "<p>Next pass: <strong class=\"name\">" + escapeHtml(p.satellite) + "</strong>, AOS " +
            escapeHtml(localText(p.aos)) + " (" + isoUtc(p.aos) + "), <span class=\"countdown\" data-countdown=\"" +
            isoUtc(p.aos) + "\">" + escapeHtml(countdownText(o.now, p.aos)) + "</span> (as of " +
            escapeHtml(localClock(o.now)) + "), highest " + degrees(p.highest) + ".</p>";
  }
  if (!o.history.empty()) {
    int heard = 0, passes = 0;
    for (const HistoryEntry& e : o.history) {
      // Stopping at the first older entry is right only because history runs from newest to
      // oldest; in another order the count would end too early.
      if (e.pass.aos < o.now - 86400) {
        break;
      }
      // Every entry of the day counts as a pass here, whatever its outcome.
      ++passes;
      heard += e.outcome == Outcome::heard ? 1 : 0;
    }
    html += "<p>Last 24 hours: " + std::to_string(heard) + " of " + std::to_string(passes) + " passes heard.</p>";
  }
  html += "<p>Listing: " +
          (o.listingDaysLeft ? format("%.1f", *o.listingDaysLeft) + " days of passes left" : std::string("no passes")) +
          (o.lastUpdate ? "; last update " + timeElement(*o.lastUpdate) : std::string()) +
          (o.updateFailed ? " <strong class=\"fault\">failed: " + escapeHtml(o.updateText) + "</strong>" : "") +
          ".</p>";
  if (!o.warnings.empty()) {
    html += "<ul class=\"warnings\">";
    for (const std::string& w : o.warnings) {
      html += "<li>" + escapeHtml(w) + "</li>";
    }
    html += "</ul>";
  }
  if (!o.missing.empty()) {
    html += "<p class=\"muted\">Missing from the station directory: ";
    for (std::size_t i = 0; i < o.missing.size(); ++i) {
      html += (i ? ", " : "") + escapeHtml(o.missing[i]);
    }
    html += ".</p>";
  }
  html += "</section>";

  // Coming passes.
  html += "<section><h2>Coming passes (" + std::to_string(o.coming.size()) + ")</h2>";
  if (o.coming.empty()) {
    html += "<p>No passes to come: the listing has run out.</p>";
  } else {
    html += timeline(o);
    html += "<table><thead><tr><th>Satellite</th><th>Status</th><th>AOS</th><th>LOS</th><th class=\"wide\">Duration"
            "</th><th>Highest</th><th class=\"wide\">Azimuth</th></tr></thead><tbody>\n";
    // Passes are walked by index because the next one is identified by its position, not by its
    // name, which may occur several times.
    for (std::size_t i = 0; i < o.coming.size(); ++i) {
      html += passRow(o.coming[i], o.next && *o.next == i, o.now);
    }
    html += "</tbody></table><h2>Sky plots</h2><div class=\"plots\">";
    for (const Pass& p : o.coming) {
      html += "<figure data-pass=\"sky\">" + skyPlot(p, o.horizon, 180) + "<figcaption><a href=\"" + passPagePath(p) +
              "\">" + escapeHtml(p.satellite) + "</a> " + clockElement(p.aos) + " " + escapeHtml(statusWord(p.status)) +
              "</figcaption></figure>";
    }
    html += "</div>";
  }
  html += "</section>";

  // History of the last days.
  html += "<section><h2>History of the last " + std::to_string(mainPageHistoryDays) +
          " days</h2><p><a href=\"history.html\">Every pass, month by month</a> (" + std::to_string(o.history.size()) +
          ").</p>";
  html += historyHead;
  // Rows end at the day limit, but the number beside the link above counts the whole history.
  for (const HistoryEntry& e : o.history) {
    if (e.pass.aos < o.now - mainPageHistoryDays * 86400) {
      break;
    }
    html += historyRow(e);
  }
  html += "</tbody></table></section>";

  // Satellites.
  html += "<section><h2>Satellites</h2><div class=\"sats\">";
  for (const SatelliteSummary& s : o.satellites) {
    html += "<figure data-satellite><h3 class=\"name\">" + escapeHtml(s.name) + " <span class=\"muted\">" +
            std::to_string(s.catalogNumber) + "</span></h3>" + ratioChart(s) + "<p>Elements: ";
    if (s.elementAgeDays) {
      // Only an age above the limit is marked as a fault: with a limit of 14 days, exactly 14.0 is
      // still plain and 14.1 is marked. Elements that are absent altogether are marked too.
      const bool old = *s.elementAgeDays > o.ageLimitDays;
      html += std::string(old ? "<strong class=\"fault\">" : "<span>") + format("%.1f", *s.elementAgeDays) +
              " days old" + (old ? "</strong>" : "</span>");
    } else {
      html += "<strong class=\"fault\">none</strong>";
    }
    html += ". Downlink " + (s.downlink.empty() ? std::string("not set") : escapeHtml(s.downlink)) + ", uplink " +
            (s.uplink.empty() ? std::string("not set") : escapeHtml(s.uplink)) + ".</p></figure>";
  }
  html += "</div></section>";
  // The script looks up its elements once, when it is read, so it has to come after all of them.
  html += countdownScript;
  html += "</body></html>\n";
  return html;
}

// Gives year and month in the form YYYY-MM. The text serves as grouping key, as file name under
// history/ and as the argument month of renderHistoryMonth, so these uses must keep sharing this
// one function.
std::string historyMonth(Seconds t) {
  return timeText(t, "%Y-%m", false);
}

std::string renderHistoryIndex(const Overview& o) {
  std::string html = pageStart("Satellite station: every pass", "");
  html += "<h1>Every pass</h1><p><a href=\"index.html\">The station now</a>. Written " + timeElement(o.now) +
          ".</p><table><thead><tr><th>Month</th><th>Passes</th><th>Heard</th></tr></thead><tbody>\n";
  // The loop head does not advance i; the inner loop does. Its first test always holds, since
  // month was taken from that very entry, so each round makes progress. Entries of one month have
  // to be adjacent, or the month would get more than one row.
  for (std::size_t i = 0; i < o.history.size();) {
    const std::string month = historyMonth(o.history[i].pass.aos);
    int passes = 0, heard = 0;
    for (; i < o.history.size() && historyMonth(o.history[i].pass.aos) == month; ++i) {
      // The comparisons add 0 or 1. Entries passed over are left out of the passes: ten entries
      // with two passed over and five heard show 8 and 5.
      passes += o.history[i].outcome != Outcome::passedOver;
      heard += o.history[i].outcome == Outcome::heard;
    }
    html += "<tr><td><a href=\"history/" + month + ".html\">" + month + "</a></td><td>" + std::to_string(passes) +
            "</td><td>" + std::to_string(heard) + "</td></tr>\n";
  }
  html += "</tbody></table></body></html>\n";
  return html;
}

// Picks its entries by comparing keys over the whole history, without relying on order. A month
// that matches no entry gives a page with an empty table.
std::string renderHistoryMonth(const Overview& o, const std::string& month) {
  std::string html = pageStart("Satellite station: the passes of " + month, "");
  html += "<h1>The passes of " + escapeHtml(month) + "</h1><p><a href=\"../index.html\">The station now</a>, " +
          "<a href=\"../history.html\">every month</a>. Written " + timeElement(o.now) + ".</p>";
  html += historyHead;
  for (const HistoryEntry& e : o.history) {
    if (historyMonth(e.pass.aos) == month) {
      html += historyRow(e, "../");
    }
  }
  html += "</tbody></table></body></html>\n";
  return html;
}

// A null outcome simply leaves out the rows for outcome and detail. The trace may be empty while
// the list of unreadable places is not, so the two are handled separately.
std::string renderPassPage(const Overview& o, const Pass& p, const HistoryEntry* outcome, const TraceReading& reading) {
  const std::vector<TraceRow>& trace = reading.rows;
  std::string html = pageStart("Pass of " + p.satellite, "");
  html += "<p><a href=\"../index.html\">The station now</a></p><h1 class=\"name\">Pass of " + escapeHtml(p.satellite) +
          "</h1><table><tbody>";
  html += "<tr><th>AOS</th><td>" + timeElement(p.aos) + " (" + isoUtc(p.aos) + ")</td></tr>";
  html += "<tr><th>LOS</th><td>" + timeElement(p.los) + " (" + isoUtc(p.los) + ")</td></tr>";
  html += "<tr><th>Duration</th><td>" + duration(p.los - p.aos) + "</td></tr>";
  html += "<tr><th>Status</th><td>" + escapeHtml(statusWord(p.status)) + "</td></tr>";
  html += "<tr><th>Highest</th><td>" + degrees(p.highest) + "</td></tr>";
  html += "<tr><th>Azimuth</th><td>" + degrees(p.aosAzimuth) + " \u2192 " + degrees(p.losAzimuth) + "</td></tr>";
  if (outcome) {
    const std::string name(outcomeName(outcome->outcome));
    html += "<tr><th>Outcome</th><td class=\"" + name + "\" data-outcome=\"" + name + "\">" + name + "</td></tr>";
    html += "<tr><th>Detail</th><td class=\"name\">" + escapeHtml(outcome->detail) + "</td></tr>";
  }
  html += "</tbody></table><h2>Sky</h2><figure>" + skyPlot(p, o.horizon, 320) + "<figcaption>" +
          escapeHtml(skyText(p)) + "</figcaption></figure>";
  if (!trace.empty()) {
    // Time is kept as whole seconds plus a fraction. All plots count from the first row, and the
    // span is taken from the last, so the rows must be in order of time.
    const double t0 = static_cast<double>(trace.front().time) + trace.front().fraction;
    const double span = static_cast<double>(trace.back().time) + trace.back().fraction - t0;
    Series az{"satellite azimuth", "track", {}}, el{"satellite elevation", "track", {}};
    Series raz{"rotator azimuth", "rotator", {}}, rel{"rotator elevation", "rotator", {}};
    Series down{"downlink", "track", {}}, up{"uplink", "rotator", {}};
    // Frequencies are plotted as the difference from the first one of their own link, because a
    // shift of a few kHz would vanish on a scale of many MHz. With a first value of 145900000 Hz,
    // a later 145903000 Hz is drawn as 3000.
    std::optional<double> down0, up0;
    for (const TraceRow& r : trace) {
      const double t = static_cast<double>(r.time) + r.fraction - t0;
      az.points.push_back({t, r.azimuth});
      raz.points.push_back({t, r.rotatorAzimuth});
      el.points.push_back({t, r.elevation});
      rel.points.push_back({t, r.rotatorElevation});
      // A row without a frequency adds no point, and the line runs straight from the point before
      // it to the one after.
      if (r.downlinkHz) {
        down0 = down0 ? down0 : r.downlinkHz;
        down.points.push_back({t, *r.downlinkHz - *down0});
      }
      if (r.uplinkHz) {
        up0 = up0 ? up0 : r.uplinkHz;
        up.points.push_back({t, *r.uplinkHz - *up0});
      }
    }
    html += "<h2>Trace</h2><p>" + std::to_string(trace.size()) + " cycles of the tracker from " +
            timeElement(trace.front().time) + " to " + timeElement(trace.back().time) + ".</p>";
    html += timePlot("Azimuth against time: the satellite (solid) and what the rotator was sent (dashed), " +
                         std::to_string(trace.size()) + " rows",
                     "degrees over " + duration(static_cast<Seconds>(span)), {az, raz}, span);
    html += timePlot("Elevation against time: the satellite (solid) and the rotator (dashed)",
                     "degrees over " + duration(static_cast<Seconds>(span)), {el, rel}, span);
    // Only links that have points are passed on, so no empty curve is drawn; the plot is left out
    // when neither has any. A link without a frequency shows as 0 Hz in the label.
    if (!down.points.empty() || !up.points.empty()) {
      std::vector<Series> links;
      if (!down.points.empty()) {
        links.push_back(down);
      }
      if (!up.points.empty()) {
        links.push_back(up);
      }
      html += timePlot("Doppler: the frequency set, less the first one, for the downlink (solid, from " +
                           format("%.0f", down0.value_or(0)) + " Hz) and the uplink (dashed, from " +
                           format("%.0f", up0.value_or(0)) + " Hz)",
                       "Hz", links, span);
    }
  } else {
    html += "<p class=\"muted\">No trace of the tracker for this pass.</p>";
  }
  // Shown whether or not any row could be read, so a trace that failed entirely still says why.
  if (!reading.unreadable.empty()) {
    html += "<ul class=\"warnings\">";
    for (const Unreadable& u : reading.unreadable) {
      html += "<li>" + escapeHtml(unreadableText(u)) + "</li>";
    }
    html += "</ul>";
  }
  html += "</body></html>\n";
  return html;
}

// The JSON is put together by hand, so every text must go through str and every measured value
// through num. Times are written in UTC, without the local forms of the pages.
std::string renderJson(const Overview& o) {
  std::string json;
  json.reserve(o.history.size() * 200 + o.coming.size() * 200 + 4096);
  const auto str = [](std::string_view s) { return "\"" + escapeJson(s) + "\""; };
  // A figure no computation could give (an orbit that failed) is null, never "nan" that no parser reads.
  const auto num = [](const std::optional<double>& v) {
    // One decimal is kept, so 12.34 is written 12.3; a reader must expect null in any of these
    // fields.
    return v && std::isfinite(*v) ? format("%.1f", *v) : std::string("null");
  };
  json += "{\n\"generated\": " + str(isoUtc(o.now)) + ",\n";
  json += "\"state\": " + str(o.state) + ",\n\"state_text\": " + str(o.stateText) + ",\n";
  json += "\"next\": " + (o.next ? str(o.coming[*o.next].satellite) : std::string("null")) + ",\n";
  json += "\"coming\": [";
  // The separator goes in front of each entry but the first, which avoids a trailing comma that
  // JSON does not allow. The other arrays follow the same pattern.
  for (std::size_t i = 0; i < o.coming.size(); ++i) {
    const Pass& p = o.coming[i];
    json += std::string(i ? ",\n " : "\n ") + "{\"satellite\": " + str(p.satellite) +
            ", \"aos\": " + str(isoUtc(p.aos)) + ", \"los\": " + str(isoUtc(p.los)) +
            ", \"highest_elevation\": " + num(p.highest) + ", \"aos_azimuth\": " + num(p.aosAzimuth) +
            ", \"los_azimuth\": " + num(p.losAzimuth) + ", \"status\": " + str(statusWord(p.status)) +
            ", \"next\": " + (o.next && *o.next == i ? "true" : "false") +
            ", \"track_points\": " + std::to_string(p.track.size()) + ", \"page\": " + str(passPagePath(p)) + "}";
  }
  json += "],\n\"history\": [";
  for (std::size_t i = 0; i < o.history.size(); ++i) {
    const HistoryEntry& e = o.history[i];
    // The break comes before anything of the entry is written, so the array can be closed
    // correctly at any point. It needs the newest-first order too, and has its own limit of days,
    // apart from that of the main page.
    if (e.pass.aos < o.now - jsonHistoryDays * 86400) {
      break;
    }
    json += std::string(i ? ",\n " : "\n ") + "{\"satellite\": " + str(e.pass.satellite) +
            ", \"aos\": " + str(isoUtc(e.pass.aos)) + ", \"los\": " + str(isoUtc(e.pass.los)) +
            ", \"outcome\": " + str(outcomeName(e.outcome)) + ", \"detail\": " + str(e.detail) + ", \"calls\": [";
    for (std::size_t c = 0; c < e.calls.size(); ++c) {
      json += (c ? ", " : "") + str(e.calls[c]);
    }
    json += "]}";
  }
  json += "],\n\"satellites\": [";
  for (std::size_t i = 0; i < o.satellites.size(); ++i) {
    const SatelliteSummary& s = o.satellites[i];
    json += std::string(i ? ",\n " : "\n ") + "{\"name\": " + str(s.name) +
            ", \"catalog_number\": " + std::to_string(s.catalogNumber) +
            ", \"element_age_days\": " + num(s.elementAgeDays) + ", \"downlink\": " + str(s.downlink) +
            ", \"uplink\": " + str(s.uplink) + ", \"heard_7_days\": " + std::to_string(s.heard7) +
            ", \"passes_7_days\": " + std::to_string(s.passes7) + ", \"heard_30_days\": " + std::to_string(s.heard30) +
            ", \"passes_30_days\": " + std::to_string(s.passes30) + "}";
  }
  // A time of the last update that is not set is written as null, which a reader can tell apart
  // from a failed update, given by its own flag and text.
  json += "],\n\"station\": {\"listing_days_left\": " + num(o.listingDaysLeft) +
          ", \"last_update\": " + (o.lastUpdate ? str(isoUtc(*o.lastUpdate)) : std::string("null")) +
          ", \"update_failed\": " + (o.updateFailed ? "true" : "false") + ", \"update_text\": " + str(o.updateText) +
          "},\n";
  json += "\"warnings\": [";
  for (std::size_t i = 0; i < o.warnings.size(); ++i) {
    json += (i ? ", " : "") + str(o.warnings[i]);
  }
  json += "],\n\"missing\": [";
  for (std::size_t i = 0; i < o.missing.size(); ++i) {
    json += (i ? ", " : "") + str(o.missing[i]);
  }
  json += "]\n}\n";
  return json;
}

} // namespace status
