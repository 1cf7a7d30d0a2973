// tnc-sim: a simulated packet TNC on the master side of a pseudo-terminal pair. It prints the slave's path on
// its first output line; point the guard at it with COM1=<path>. It answers every command line (ended by a
// carriage return) with its echo and the prompt "cmd:", and the heard-stations command with a list of call signs
// and the times they were heard. The clear command (MHCLEAR, the guard's init command in the kit) empties the
// list, as a TNC's does, so every pass starts unheard. It runs until it is killed.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Options {
  std::string heardCommand = "MH";
  std::string clearCommand = "MHCLEAR";
  std::vector<std::string> stations = {"DB0XYZ-1", "N0CALL"};
  std::string call;      // heard from poll `fromPoll` on; empty: never
  long fromPoll = 1;     // counted from the start or the last clear command
  bool slow = false;     // every answer goes out when the next command has come
  long answerDelay = 50; // milliseconds a command takes to be answered, as a TNC on a slow line takes
  long flood = 0;        // extra bytes sent with every heard list
  bool verbose = false;  // reports each command on standard output
};

constexpr std::string_view usage =
    "Usage: tnc-sim [--heard-command MH] [--clear-command MHCLEAR] [--stations A,B,...]\n"
    "               [--call CALL [--from-poll N]] [--slow] [--flood BYTES] [--answer-delay MS] [--verbose]\n"
    "       tnc-sim --help | --version\n"
    "Opens a pseudo-terminal pair and prints the slave's path on its first line, then answers as a packet TNC:\n"
    "  every command line is echoed and followed by the prompt \"cmd:\";\n"
    "  the heard-stations command (default MH) lists the stations heard, with times;\n"
    "  --call CALL is heard from poll N on (default 1), never without --call;\n"
    "  the clear command (default MHCLEAR) empties the list: CALL is heard again from the Nth poll after it;\n"
    "  --slow sends each answer only when the next command arrives (one poll late);\n"
    "  --flood BYTES adds that many bytes of text lines to every heard list;\n"
    "  --answer-delay MS is how long each answer takes to come (default 50).\n"
    "It runs until it is killed.\n";

bool readOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        throw std::invalid_argument(std::string(option));
      }
      return argv[++i];
    };
    try {
      if (option == "--heard-command") {
        options.heardCommand = value();
      } else if (option == "--clear-command") {
        options.clearCommand = value();
      } else if (option == "--stations") {
        options.stations.clear();
        std::string list = value();
        std::size_t start = 0;
        while (start <= list.size()) {
          std::size_t comma = list.find(',', start);
          std::string station = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          if (!station.empty()) {
            options.stations.push_back(station);
          }
          if (comma == std::string::npos) {
            break;
          }
          start = comma + 1;
        }
      } else if (option == "--call") {
        options.call = value();
      } else if (option == "--from-poll") {
        options.fromPoll = std::stol(value());
      } else if (option == "--slow") {
        options.slow = true;
      } else if (option == "--flood") {
        options.flood = std::stol(value());
      } else if (option == "--answer-delay") {
        options.answerDelay = std::stol(value());
      } else if (option == "--verbose") {
        options.verbose = true;
      } else {
        return false;
      }
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

std::string heardTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
  return text;
}

std::string heardList(const Options& options, long poll) {
  std::string answer;
  std::vector<std::string> stations = options.stations;
  if (!options.call.empty() && poll >= options.fromPoll) {
    stations.insert(stations.begin(), options.call);
  }
  for (const std::string& station : stations) {
    std::string line = station;
    line.resize(10, ' ');
    answer += line + heardTime() + "\r\n";
  }
  std::string flood;
  while (static_cast<long>(flood.size()) < options.flood) {
    flood += std::string(62, 'x') + "\r\n";
  }
  flood.resize(static_cast<std::size_t>(std::max(options.flood, 0L)));
  answer += flood;
  return answer;
}

void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::write(fd, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 20);
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << usage;
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "tnc-sim " << STATION_VERSION << '\n';
    return 0;
  }
  if (!readOptions(argc, argv, options)) {
    std::cerr << usage;
    return 2;
  }
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("tnc-sim: pseudo-terminal");
    return 1;
  }
  std::string slavePath = ptsname(master);
  // The simulator holds the slave open itself, so the guard may open and close it as often as it likes; raw,
  // so nothing is echoed before the guard sets its own mode.
  int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("tnc-sim: slave");
    return 1;
  }
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  std::cout << slavePath << std::endl;

  std::string line;
  std::string held; // the late answer of a slow TNC
  long polls = 0;
  char buffer[4096];
  while (true) {
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      pollfd in{master, POLLIN, 0};
      ::poll(&in, 1, 100);
      continue;
    }
    for (ssize_t i = 0; i < got; ++i) {
      char c = buffer[i];
      if (c == '\n') {
        continue;
      }
      if (c != '\r') {
        line += c;
        continue;
      }
      std::string answer;
      if (!line.empty()) {
        answer = line + "\r\n";
      }
      if (!line.empty() && line == options.heardCommand) {
        ++polls;
        answer += heardList(options, polls);
      } else if (!line.empty() && line == options.clearCommand) {
        polls = 0;
      }
      answer += "cmd:";
      if (options.verbose) {
        std::cout << (line == options.heardCommand ? "poll " + std::to_string(polls) : "command " + line) << std::endl;
      }
      line.clear();
      if (options.slow) {
        std::swap(answer, held);
      }
      // A guard reads what has come at once after its command: the answer, a moment later, is read by its next
      // poll, as with a real TNC.
      if (options.answerDelay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.answerDelay));
      }
      sendAll(master, answer);
    }
  }
}
