// status end to end: the real program on a fixture station under a faked clock, its status.json read by
// Python's own parser, the store shared and rebuilt, the calls for help, the server's rules through an HTTP
// client, and the pages in a real browser (headless chromium) at a desktop's and a phone's width.

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/wait.h>

#include <regex>
#include <set>
#include <sstream>

#include "status_station.h"
#include "support/background.h"
#include "support/process.h"

namespace {

using station::test::accepts;
using station::test::fakeTimeLibrary;
using station::test::fileText;
using station::test::freePort;
using station::test::pollUntil;
using station::test::ProcessOptions;
using station::test::ProcessResult;
using station::test::spawnLogged;
using station::test::StationDirectory;
using namespace status::test;

ProcessResult runStatus(const StationDirectory& station, std::vector<std::string> arguments = {}) {
  ProcessOptions options;
  options.directory = station.path();
  options.arguments = std::move(arguments);
  options.fakeStart = fixtureNow;
  options.freezeClock = true;
  options.deadline = std::chrono::seconds(20);
  return station::test::runProcess(station::test::programPath("status"), options);
}

// status.json as Python's json module reads it: one line a pass, "satellite aos outcome" for the history and
// "satellite aos status next|- points" for the coming passes, then the warnings.
std::string summary(const StationDirectory& station) {
  const std::string script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "for h in d['history']: print('H', h['satellite'], h['aos'], h['outcome'])\n"
      "for c in d['coming']: print('C', c['satellite'], c['aos'], c['status'], 'next' if c['next'] else '-',"
      " c['track_points'])\n"
      "for w in d['warnings']: print('W', w)\n";
  station.write("summary.py", script);
  ProcessOptions options;
  options.directory = station.path();
  options.arguments = {"summary.py", "status/status.json"};
  const ProcessResult r = station::test::runProcess("/usr/bin/python3", options);
  EXPECT_EQ(r.exitStatus, 0) << r.errorOutput;
  return r.output;
}

std::string expectedSummary() {
  std::string s;
  for (const std::string& h : fixtureHistory) {
    s += "H " + h + "\n";
  }
  for (const std::string& c : fixtureComing) {
    s += "C " + c + "\n";
  }
  return s + "W unreadable line 5 of LOG.NUX\n";
}

TEST(StatusEndToEndTest, StatusJsonHoldsTheStationAndOutlivesTheListing) {
  StationDirectory station;
  writeFixtureStation(station);
  const ProcessResult first = runStatus(station);
  ASSERT_EQ(first.exitStatus, 0) << first.errorOutput;
  EXPECT_EQ(summary(station), expectedSummary());
  const std::string json = station.read("status/status.json");
  EXPECT_NE(json.find("\"generated\": \"2026-12-21T12:00:00Z\""), std::string::npos);
  EXPECT_NE(json.find("\"detail\": \"not heard in 40 polls; the TNC sent: cmd:MH \\u003cb\\u003eSAT9"),
            std::string::npos);
  EXPECT_NE(json.find("\"detail\": \"SAT1.BAT failed (exit status 1): the TNC's serial device"), std::string::npos);
  EXPECT_NE(json.find("\"detail\": \"zav took the Priority pass of SAT1 instead\""), std::string::npos);
  EXPECT_NE(json.find("\"downlink\": \"437.8000 MHz FM\""), std::string::npos);
  for (const char* page : {"index.html", "history.html", "passes/SAT1-20261221T020000Z.html",
                           "passes/_script_x__script_-20261221T150000Z.html"}) {
    EXPECT_TRUE(station.exists(std::string("status/") + page)) << page;
  }

  // A new listing of the coming passes only: the passes gone stay in the history, from the store.
  station.write("AOS.DMP", passFileOf({fixturePasses.begin() + 9, fixturePasses.end()}));
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  EXPECT_EQ(summary(station), expectedSummary());

  // The store lost: rebuilt from the logs and the listing at hand, which tells nothing of the passes only the old
  // listing held (the one missed, those passed over); the logs tell the rest.
  std::filesystem::remove(station.file("status/status.db"));
  station.write("AOS.DMP", passFileOf(fixturePasses));
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  EXPECT_EQ(summary(station), expectedSummary());
  // A store that is no database any more is lost too: put aside and built anew, never the end of the pages.
  station.write("status/status.db", std::string(4096, 'x'));
  const ProcessResult broken = runStatus(station);
  ASSERT_EQ(broken.exitStatus, 0) << broken.errorOutput;
  EXPECT_EQ(summary(station), expectedSummary());
  EXPECT_EQ(station.read("status/status.db.broken"), std::string(4096, 'x'));

  // A record cut short at the end of AOS.DMP is named, and the rest of the page stays right.
  station.write("AOS.DMP", passFileOf(fixturePasses) + "SAT1,219916423");
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  std::string expected = expectedSummary();
  expected.insert(expected.find("W "), "W unreadable line 15 of AOS.DMP\n");
  EXPECT_EQ(summary(station), expected);

  // An output directory that cannot be made is said so, and the file in its way is left as it was.
  const std::string listing = station.read("AOS.DMP");
  const ProcessResult refused = runStatus(station, {"--output", "AOS.DMP"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.errorOutput.find("status: cannot make the directory AOS.DMP/passes: Not a directory"),
            std::string::npos)
      << refused.errorOutput;
  EXPECT_EQ(station.read("AOS.DMP"), listing);
}

// A wrong command line ends with 2, as sked's and track's do, and says why.
TEST(StatusEndToEndTest, AWrongCommandLineEndsWithTwo) {
  StationDirectory station;
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"--output"}, {"--loop", "paused"}, {"--update", "maybe"}, {"--serve", "port80"}};
  for (const auto& arguments : cases) {
    const ProcessResult run = runStatus(station, arguments);
    EXPECT_EQ(run.exitStatus, 2) << arguments.front() << ": " << run.errorOutput;
    EXPECT_EQ(run.errorOutput.rfind("status: ", 0), 0u) << arguments.front() << ": " << run.errorOutput;
  }
}

TEST(StatusEndToEndTest, RunsAtOnceShareTheStore) {
  StationDirectory station;
  writeFixtureStation(station);
  std::vector<pid_t> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(spawnLogged({station::test::programPath("status").string()}, station.path(),
                               station.file("out" + std::to_string(i)), station.file("err" + std::to_string(i)),
                               {fakeTimeLibrary, std::string("FAKETIME=@") + fixtureNow}));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    int status = 0;
    waitpid(runs[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << station.read("err" + std::to_string(i));
  }
  EXPECT_EQ(summary(station), expectedSummary());
}

TEST(StatusEndToEndTest, EachEventCallsForHelpOnceAcrossRuns) {
  StationDirectory station;
  writeFixtureStation(station, "notify = sh ./record.sh\n");
  station.write("record.sh", "line=$(cat)\n"
                             "printf '%s|%s|%s|%s\\n' \"$STATION_EVENT\" \"$STATION_SATELLITE\" \"$STATION_AOS\" "
                             "\"$line\" >>calls.txt\n"
                             "ls -l /proc/self/fd | grep -c -e socket: -e status/ >descriptors.txt\n"
                             "ignored=$(awk '/^SigIgn/ {print $2}' /proc/self/status)\n"
                             "echo $((0x$ignored & 0x1000)) >>descriptors.txt\n");
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  // The command holds no socket and no file of status's own, and a broken pipe ends it as it would a shell's.
  EXPECT_EQ(station.read("descriptors.txt"), "0\n0\n");
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  std::multiset<std::string> calls;
  std::istringstream recorded(station.read("calls.txt"));
  for (std::string line; std::getline(recorded, line);) {
    calls.insert(line.substr(0, line.find('|', line.find('|', line.find('|') + 1) + 1)));
  }
  // The day's passes that were heard, not heard, a fault or missed, and the listing ending at 22:10 today.
  const std::multiset<std::string> expected = {"heard|\"&'|2026-12-21T10:00:00Z",
                                               "heard|SAT1|2026-12-21T08:05:00Z",
                                               "missed|SAT2|2026-12-21T07:00:00Z",
                                               "fault|SAT1|2026-12-21T06:00:00Z",
                                               "not-heard|SAT2|2026-12-21T03:00:00Z",
                                               "heard|SAT1|2026-12-21T02:00:00Z",
                                               "listing-ends||"};
  EXPECT_EQ(calls, expected);
  // The line on standard input is the event's line, its text readable.
  EXPECT_NE(station.read("calls.txt")
                .find("|fault SAT1 2026-12-21T06:00:00Z: pass of SAT1 at 2026-12-21 06:00:00 "
                      "UTC: fault, SAT1.BAT failed (exit status 1)"),
            std::string::npos);

  // A command that fails is named in STATION.LOG, and the history stays as it was.
  station.write("STATION.CFG", station.read("STATION.CFG") + "");
  std::string settings = station.read("STATION.CFG");
  settings.replace(settings.find("notify = sh ./record.sh"), 23, "notify = exit 3");
  station.write("STATION.CFG", settings);
  station.write("LOG.NUX", station.read("LOG.NUX") +
                               "SAT2    12-21-2026  11:59:00 - 12:00:00 : Retries =  0 : Status = Pass OK\r\n");
  station.write("AOS.DMP", station.read("AOS.DMP") + station::formatPassLine("SAT2", 1, 60, "", 0) + "\r\n");
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  EXPECT_NE(station.read("STATION.LOG")
                .find("  status  notify: the command for the event heard of SAT2 failed (exit "
                      "status 3)\r\n"),
            std::string::npos)
      << station.read("STATION.LOG");
  EXPECT_NE(summary(station).find("H SAT1 2026-12-21T06:00:00Z fault\n"), std::string::npos);
}

TEST(StatusEndToEndTest, TheLoopsEndIsShownAndCalledForOnce) {
  StationDirectory station;
  writeFixtureStation(station, "notify = sh ./record.sh\n");
  station.write("record.sh", "printf '%s|%s\\n' \"$STATION_EVENT\" \"$STATION_TEXT\" >>calls.txt\n");
  const auto state = [&] {
    const std::string json = station.read("status/status.json");
    const auto at = json.find("\"state\": \"");
    return json.substr(at + 10, json.find('"', at + 10) - at - 10);
  };
  const auto stoppedCalls = [&] {
    std::istringstream calls(station.read("calls.txt"));
    int count = 0;
    for (std::string line; std::getline(calls, line);) {
      count += line.starts_with("stopped|The station's loop stopped at 2026-12-21 12:00:00 UTC: ") ? 1 : 0;
    }
    return count;
  };
  ASSERT_EQ(runStatus(station, {"--loop", "stopped", "--reason", "zav ended without writing TRACK.BAT"}).exitStatus, 0);
  EXPECT_EQ(state(), "stopped");
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  EXPECT_EQ(stoppedCalls(), 1);
  ASSERT_EQ(runStatus(station, {"--loop", "started"}).exitStatus, 0);
  EXPECT_EQ(state(), "counting-down");
  // The loop's own line in STATION.LOG tells of its end too, and is no pass's fault.
  station.write("STATION.LOG",
                station.read("STATION.LOG") + "12-21-2026  12:00:00  loop  TERM received: the loop ends.\r\n");
  ASSERT_EQ(runStatus(station).exitStatus, 0);
  EXPECT_EQ(state(), "stopped");
  EXPECT_EQ(summary(station), expectedSummary());
  EXPECT_EQ(stoppedCalls(), 2);
}

TEST(StatusEndToEndTest, TheEventsTextIsOneLineInTheEnvironmentAndOnInput) {
  StationDirectory station;
  writeFixtureStation(station, "notify = sh ./record.sh\n");
  station.write("record.sh", "[ \"$STATION_EVENT\" = stopped ] || exit 0\n"
                             "line=$(cat)\n"
                             "printf '%s|%s\\n' \"$STATION_TEXT\" \"$line\" >>calls.txt\n");
  // A reason of several lines, as a batch file's message may be, with a byte for the terminal in it.
  ASSERT_EQ(runStatus(station, {"--loop", "stopped", "--reason", "no TNC\nSubject: x\r\x1b[2J"}).exitStatus, 0);
  const std::string text = "The station's loop stopped at 2026-12-21 12:00:00 UTC: no TNC Subject: x  [2J";
  EXPECT_EQ(station.read("calls.txt"), text + "|stopped: " + text + "\n");
}

TEST(StatusEndToEndTest, AHangingCommandIsCutAtItsLimit) {
  StationDirectory station;
  writeFixtureStation(station, "notify = sleep 1000\n");
  // One pass missed an hour ago and nothing to come: two events.
  station.write("AOS.DMP", passFileOf({{"SAT2", 11, 0, 10, 0}}));
  for (const char* log : {"LOG.NUX", "STATION.LOG", "TRACK.LOG", "ABORT.OLD"}) {
    std::filesystem::remove(station.file(log));
  }
  // The clock runs twenty times as fast: the limit of 30 s passes in 1.5 s.
  const auto start = std::chrono::steady_clock::now();
  const pid_t run =
      spawnLogged({station::test::programPath("status").string()}, station.path(), station.file("out"),
                  station.file("err"), {fakeTimeLibrary, std::string("FAKETIME=@") + fixtureNow + " x20"});
  int status = 0;
  ASSERT_TRUE(pollUntil([&] { return waitpid(run, &status, WNOHANG) == run; }, std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << station.read("err");
  const std::string log = station.read("STATION.LOG");
  for (const char* event : {"missed of SAT2", "out-of-passes"}) {
    EXPECT_NE(log.find(std::string("notify: the command for the event ") + event + " still running after 30 s: ended"),
              std::string::npos)
        << log;
  }
}

// status --serve on a free port of 127.0.0.1, its clock running from the fixture's time.
class Server {
public:
  explicit Server(const StationDirectory& station) : port_(freePort()) {
    pid_ = spawnLogged({station::test::programPath("status").string(), "--serve", "127.0.0.1:" + std::to_string(port_)},
                       station.path(), station.file("serve.out"), station.file("serve.err"),
                       {fakeTimeLibrary, std::string("FAKETIME=@") + fixtureNow});
    EXPECT_TRUE(pollUntil([&] { return accepts(port_); }, std::chrono::seconds(10)))
        << fileText(station.file("serve.err"));
  }
  ~Server() {
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
  int port_;
  pid_t pid_ = -1;
};

TEST(StatusEndToEndTest, TheServerServesThePageDirectoryAndNothingElse) {
  StationDirectory station;
  writeFixtureStation(station);
  station.write("secret.txt", "not for the web\n");
  const Server server(station);
  std::filesystem::create_directory_symlink(station.path(), station.file("status/out"));
  std::filesystem::create_symlink(station.file("secret.txt"), station.file("status/secret.html"));
  httplib::Client client("127.0.0.1", server.port());

  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* type;
  };
  for (const Case& c : {
           Case{"GET", "/", 200, "text/html; charset=utf-8"},
           Case{"GET", "/index.html", 200, "text/html; charset=utf-8"},
           Case{"HEAD", "/index.html", 200, "text/html; charset=utf-8"},
           Case{"GET", "/status.json", 200, "application/json; charset=utf-8"},
           Case{"GET", "/passes/SAT1-20261221T020000Z.html", 200, "text/html; charset=utf-8"},
           Case{"GET", "/passes/", 404, nullptr},
           Case{"GET", "/passes", 404, nullptr},
           Case{"GET", "/../secret.txt", 404, nullptr},
           Case{"GET", "/passes/../../secret.txt", 404, nullptr},
           Case{"GET", "/%2e%2e/secret.txt", 404, nullptr},
           Case{"GET", "/%2E%2E%2Fsecret.txt", 404, nullptr},
           Case{"GET", "/..%5csecret.txt", 404, nullptr},
           Case{"GET", "/out/secret.txt", 404, nullptr},
           Case{"GET", "/secret.html", 404, nullptr},
           Case{"GET", "/status.db", 200, "application/octet-stream"},
           Case{"GET", "/nothing.html", 404, nullptr},
           Case{"POST", "/index.html", 405, nullptr},
           Case{"PUT", "/index.html", 405, nullptr},
           Case{"DELETE", "/index.html", 405, nullptr},
       }) {
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    const httplib::Result r = client.send(request);
    ASSERT_TRUE(r) << c.method << " " << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
    if (c.type) {
      EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    }
    if (c.status == 200 && std::string(c.method) == "HEAD") {
      EXPECT_TRUE(r->body.empty());
    }
    if (c.status == 404) {
      EXPECT_EQ(r->body.find("not for the web"), std::string::npos) << c.path;
    }
  }
  EXPECT_EQ(client.Get("/status.json")->get_header_value("Cache-Control"), "no-store");

  // A station file changes: the pages are written anew.
  station.write("STATION.LOG", station.read("STATION.LOG") + "12-21-2026  06:59:30  SAT2  no batch file SAT2.BAT\r\n");
  EXPECT_TRUE(pollUntil(
      [&] {
        const auto r = client.Get("/status.json");
        return r && r->body.find("\"outcome\": \"fault\", \"detail\": \"no batch file SAT2.BAT\"") != std::string::npos;
      },
      std::chrono::seconds(10)));
}

// Headless chromium with a profile of its own; its standard error (with the console's messages) beside.
ProcessResult chromium(const StationDirectory& station, std::vector<std::string> arguments) {
  const std::filesystem::path profile = station.file("chromium-profile-" + std::to_string(arguments.size()));
  std::filesystem::remove_all(profile);
  ProcessOptions options;
  options.directory = station.path();
  options.arguments = {"--headless",
                       "--disable-gpu",
                       "--disable-quic",
                       "--no-first-run",
                       "--disable-background-networking",
                       "--disable-component-update",
                       "--disable-sync",
                       "--hide-scrollbars",
                       "--enable-logging=stderr",
                       "--v=0",
                       "--user-data-dir=" + profile.string()};
  if (geteuid() == 0) {
    options.arguments.push_back("--no-sandbox");
  }
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.deadline = std::chrono::seconds(60);
  return station::test::runProcess("/usr/bin/chromium", options);
}

int count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

TEST(StatusEndToEndTest, ThePageInARealBrowserAtTwoWidths) {
  StationDirectory station;
  writeFixtureStation(station);
  const Server server(station);
  std::filesystem::create_directories(STATUS_ARTIFACT_DIR);
  for (const char* size : {"1280,800", "390,844"}) {
    const ProcessResult dom = chromium(station, {"--window-size=" + std::string(size), "--dump-dom", server.url("/")});
    ASSERT_EQ(dom.exitStatus, 0) << dom.errorOutput;
    const std::string& html = dom.output;
    // Every coming pass and every history entry, and nothing a name holds became markup.
    EXPECT_EQ(count(html, std::regex("<tr (class=\"next\" )?data-pass=\"coming\"")), 5) << size;
    EXPECT_EQ(count(html, std::regex("<tr data-pass=\"history\"")), 10) << size;
    for (const char* outcome : {"heard", "not-heard", "zapped", "aborted", "fault", "missed", "passed-over"}) {
      EXPECT_GE(count(html, std::regex(std::string("data-outcome=\"") + outcome + "\"")), 1) << outcome;
    }
    EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find(">\"&amp;'<"), std::string::npos);
    EXPECT_EQ(html.find("<script>x"), std::string::npos);
    // Each sky plot an SVG whose track has the points the pass's length gives.
    std::vector<std::string> points;
    const std::regex sky(R"re(<figure data-pass="sky"><svg [^>]*data-track-points="(\d+)"[^]*?</svg>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), sky); it != std::sregex_iterator(); ++it) {
      const std::string svg = (*it)[0];
      std::smatch polyline;
      int drawn = 0;
      if (std::regex_search(svg, polyline, std::regex(R"re(class="track" points="([^"]*)")re"))) {
        drawn = count(polyline[1], std::regex(R"(-?[\d.]+,-?[\d.]+)"));
      }
      EXPECT_EQ(std::to_string(drawn), std::string((*it)[1]));
      // The station's skyline drawn on each.
      EXPECT_NE(svg.find("<path class=\"mask\""), std::string::npos);
      points.push_back((*it)[1]);
    }
    std::vector<std::string> expected;
    for (const std::string& c : fixtureComing) {
      expected.push_back(c.substr(c.rfind(' ') + 1));
    }
    EXPECT_EQ(points, expected) << size;
    // The page asks for nothing outside itself, and the console stays silent.
    EXPECT_EQ(count(html, std::regex(R"(\ssrc=|<link|url\()")), 0);
    EXPECT_EQ(count(html, std::regex(R"re(href="(https?:)?//)re")), 0);
    EXPECT_EQ(dom.errorOutput.find(":CONSOLE"), std::string::npos) << dom.errorOutput;

    const std::string shot = std::string(STATUS_ARTIFACT_DIR) + "/status-" +
                             std::string(size).substr(0, std::string(size).find(',')) + ".png";
    std::filesystem::remove(shot);
    const ProcessResult picture =
        chromium(station, {"--window-size=" + std::string(size), "--screenshot=" + shot, server.url("/")});
    EXPECT_EQ(picture.exitStatus, 0) << picture.errorOutput;
    EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0, 10000u) << shot;
  }
  // The page of a traced pass: azimuth, elevation and Doppler against time, five rows each.
  const ProcessResult pass =
      chromium(station, {"--window-size=390,844", "--dump-dom", server.url("/passes/SAT1-20261221T020000Z.html")});
  EXPECT_EQ(count(pass.output, std::regex(R"(data-plot="trace")")), 3);
  EXPECT_EQ(count(pass.output, std::regex(R"re(<polyline class="(track|rotator)" data-points="5")re")), 6);
  EXPECT_EQ(pass.errorOutput.find(":CONSOLE"), std::string::npos) << pass.errorOutput;
}

} // namespace
