// The page server: the page directory over HTTP, GET and HEAD only, nothing outside the directory, no
// listing; and the pages written anew when a station file changes.

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "runtime/failure.h"
#include "status/program.h"
#include "status/station.h"

namespace status {

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) {
  stopRequested = true;
}

std::string contentType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") {
    return "text/html; charset=utf-8";
  }
  if (ext == ".json") {
    return "application/json; charset=utf-8";
  }
  if (ext == ".csv") {
    return "text/csv; charset=utf-8";
  }
  if (ext == ".svg") {
    return "image/svg+xml";
  }
  return "application/octet-stream";
}

// What the station files looked like: their times and sizes.
std::string stationStamp() {
  std::string stamp;
  for (const std::filesystem::path& file : watchedFiles()) {
    struct stat s {};
    if (::stat(file.c_str(), &s) == 0) {
      stamp += std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec) + ":" +
               std::to_string(s.st_size) + ";";
    } else {
      stamp += "-;";
    }
  }
  struct stat s {};
  if (::stat("traces", &s) == 0) {
    stamp += std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec);
  }
  return stamp;
}

// The file inside `root` that a request path names, or nothing: a path with "..", a NUL or a backslash, a
// directory other than the root (no listing), or a file whose real place lies outside the root.
std::optional<std::filesystem::path> servedFile(const std::filesystem::path& root, const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
    return std::nullopt;
  }
  std::filesystem::path relative;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty() && part != ".") {
      relative /= part;
    }
    start = end + 1;
  }
  if (relative.empty()) {
    relative = "index.html";
  }
  std::error_code error;
  const std::filesystem::path realRoot = std::filesystem::canonical(root, error);
  if (error) {
    return std::nullopt;
  }
  const std::filesystem::path real = std::filesystem::canonical(realRoot / relative, error);
  if (error || !std::filesystem::is_regular_file(real, error)) {
    return std::nullopt;
  }
  const std::string inside = realRoot.string() + "/";
  if (real.string().compare(0, inside.size(), inside) != 0) {
    return std::nullopt;
  }
  return real;
}

} // namespace

void StatusProgram::serve() {
  if (!options_.serve) {
    return;
  }
  std::string address = "127.0.0.1";
  std::string portText = *options_.serve;
  if (const auto colon = portText.rfind(':'); colon != std::string::npos) {
    address = portText.substr(0, colon);
    portText = portText.substr(colon + 1);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
  }
  int port = 0;
  try {
    port = std::stoi(portText);
  } catch (const std::exception&) {
    port = -1;
  }
  if (port < 0 || port > 65535 || portText.find_first_not_of("0123456789") != std::string::npos) {
    station::failWrongInput("--serve takes [ADDRESS:]PORT, not \"" + *options_.serve + "\"");
  }

  httplib::Server server;
  // A small page's body must not wait for the acknowledgement of its headers.
  server.set_tcp_nodelay(true);
  const std::filesystem::path root = options_.output;
  server.Get(R"(/.*)", [root](const httplib::Request& request, httplib::Response& response) {
    const auto file = servedFile(root, request.path);
    if (!file) {
      response.status = 404;
      response.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The JSON is for scripts that poll it: never from a cache. The pages change as passes come and go.
    response.set_header("Cache-Control", file->extension() == ".json" ? "no-store" : "no-cache");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(std::move(body), contentType(*file).c_str());
  });
  const auto refuse = [](const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("only GET and HEAD\n", "text/plain; charset=utf-8");
  };
  server.Post(R"(/.*)", refuse);
  server.Put(R"(/.*)", refuse);
  server.Delete(R"(/.*)", refuse);
  server.Patch(R"(/.*)", refuse);
  server.Options(R"(/.*)", refuse);

  if (!server.bind_to_port(address.c_str(), port)) {
    station::fail("cannot listen on " + address + ":" + std::to_string(port));
  }
  errors_ << "status: serving " << std::filesystem::absolute(root).string() << " on http://" << address << ":" << port
          << "/\n"
          << std::flush;
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  std::thread listener([&server] { server.listen_after_bind(); });
  std::string written = stationStamp();
  Seconds lastRun = systemNow();
  while (!stopRequested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Seconds now = systemNow();
    const std::string stamp = stationStamp();
    // At most once a second, and once a minute anyway: passes come and go with the clock.
    if ((stamp != written && now > lastRun) || now >= lastRun + 60) {
      try {
        run(now);
      } catch (const station::Failure& failure) {
        errors_ << "status: " << failure.message() << "\n" << std::flush;
      }
      written = stamp;
      lastRun = now;
    }
  }
  server.stop();
  listener.join();
}

} // namespace status
