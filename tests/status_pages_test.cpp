// The pages' pieces: escaping of every text from a station file, the file name of a pass page, the geometry of
// the sky plot, and the store's track form.

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "status/pages.h"
#include "status/store.h"

namespace {

TEST(StatusPagesTest, TextFromStationFilesNeverBecomesMarkup) {
  EXPECT_EQ(status::escapeHtml("<script>x</script>"), "&lt;script&gt;x&lt;/script&gt;");
  EXPECT_EQ(status::escapeHtml("\"&'"), "&quot;&amp;&#39;");
  EXPECT_EQ(status::escapeHtml("a\rb\x1b[2J"), "a?b?[2J");
  EXPECT_EQ(status::escapeJson("\"&'\\</script>\n"), "\\\"\\u0026'\\\\\\u003c/script\\u003e\\u000a");
  // UTF-8 passes; a byte of a DOS code page, a cut sequence or an encoded surrogate becomes U+FFFD.
  EXPECT_EQ(status::escapeJson("N\xc3\xa9 \xe2\x82\xac\xf0\x9f\x9b\xb0"), "N\xc3\xa9 \xe2\x82\xac\xf0\x9f\x9b\xb0");
  EXPECT_EQ(status::escapeJson("N\x82 \xe2\x82 \xed\xa0\x80\xc0\xaf"),
            "N\\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd\\ufffd\\ufffd");

  status::Overview o;
  o.now = 1797811200;
  status::Pass p = status::passOf("<script>x</script>", o.now + 600, o.now + 1200);
  p.highest = std::numeric_limits<double>::quiet_NaN();
  o.coming.push_back(p);
  o.next = 0;
  status::HistoryEntry e;
  e.pass = status::passOf("\"&'", o.now - 3600, o.now - 3000);
  e.outcome = status::Outcome::fault;
  e.detail = "<b>reason</b>";
  o.history.push_back(e);
  o.warnings.push_back("<i>unreadable</i>");
  for (const std::string& page :
       {status::renderIndex(o), status::renderPassPage(o, p, nullptr, status::TraceReading{}),
        status::renderHistoryIndex(o), status::renderHistoryMonth(o, "2026-12"), status::renderJson(o)}) {
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    EXPECT_EQ(page.find("\"&'"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("nan"), std::string::npos);
  }
  EXPECT_NE(status::renderJson(o).find("\"highest_elevation\": null"), std::string::npos);
}

TEST(StatusPagesTest, PassPagesStayInTheirDirectory) {
  struct Case {
    const char* satellite;
    const char* path;
  };
  for (const Case& c :
       {Case{"SAT1", "passes/SAT1-20261221T000000Z.html"}, Case{"../../etc", "passes/______etc-20261221T000000Z.html"},
        Case{"<script>x</script>", "passes/_script_x__script_-20261221T000000Z.html"},
        Case{"", "passes/_-20261221T000000Z.html"}}) {
    EXPECT_EQ(status::passPagePath(status::passOf(c.satellite, 1797811200, 1797811800)), c.path) << c.satellite;
  }
}

TEST(StatusPagesTest, SkyPlotNorthUpElevationFromRimToCentre) {
  status::Pass p = status::passOf("SAT1", 0, 20);
  // Rising in the north on the horizon, overhead, setting in the east at 45 degrees.
  p.track = {{0, 0}, {200, 90}, {90, 45}};
  const std::string svg = status::skyPlot(p, {{0, 10}}, 200);
  EXPECT_NE(svg.find("data-track-points=\"3\""), std::string::npos);
  EXPECT_NE(svg.find("points=\"0.0,-100.0 0.0,0.0 50.0,0.0\""), std::string::npos) << svg;
  // AOS and LOS marked where the track begins and ends; the horizon at 10 degrees.
  EXPECT_NE(svg.find("<circle class=\"aos\" r=\"5\" cx=\"0.0\" cy=\"-100.0\">"), std::string::npos);
  EXPECT_NE(svg.find("x=\"45.5\" y=\"-4.5\"><title>LOS"), std::string::npos);
  EXPECT_NE(svg.find("<circle class=\"horizon\" r=\"88.9\">"), std::string::npos);
  EXPECT_NE(svg.find("aria-label=\"Sky track of SAT1"), std::string::npos);
  // A skyline mask: the hidden sky between the rim and the mask's points.
  const std::string masked = status::skyPlot(p, {{0, 10}, {90, 45}, {180, 0}, {270, 90}}, 200);
  EXPECT_NE(masked.find("A100,100 0 1,0 -100,0ZM0.0,-88.9L50.0,0.0L0.0,100.0L0.0,0.0Z\""), std::string::npos) << masked;
  EXPECT_EQ(masked.find("class=\"horizon\""), std::string::npos);
}

TEST(StatusPagesTest, TracksKeepTheirPointsInTheStore) {
  const std::vector<status::SkyPoint> track = {{359.9f, 0.0f}, {12.3f, 45.6f}, {180.0f, -0.5f}};
  EXPECT_EQ(status::encodeTrack(track), "359.9 0.0;12.3 45.6;180.0 -0.5");
  EXPECT_EQ(status::decodeTrack(status::encodeTrack(track)), track);
  EXPECT_TRUE(status::decodeTrack("").empty());
}

} // namespace
