#pragma once
// Programs and daemons in the background of an end-to-end test: started with their output in files (under
// libfaketime when asked), polled for with a deadline, reached on a free port of 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace station::test {

// Polls until the condition holds or the deadline passes; the condition's last answer.
inline bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A port of 127.0.0.1 that nothing listens on just now.
inline int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

inline bool accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// Starts a program with its standard output and error going to a file; the environment with TZ=UTC (unless the
// extra variables set TZ) and the extra variables.
inline pid_t spawnLogged(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                         const std::filesystem::path& output, const std::filesystem::path& errors,
                         const std::vector<std::string>& extraEnvironment = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> environment;
  if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(),
                   [](const std::string& e) { return e.starts_with("TZ="); }))
    environment.emplace_back("TZ=UTC");
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = entry.starts_with("TZ=");
    for (const std::string& extra : extraEnvironment)
      replaced = replaced || entry.starts_with(extra.substr(0, extra.find('=') + 1));
    if (!replaced)
      environment.emplace_back(entry);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// LD_PRELOAD of Debian's libfaketime, wherever the machine's architecture keeps it.
inline const std::string fakeTimeLibrary = [] {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", ignored)) {
    const std::filesystem::path library = entry.path() / "faketime" / "libfaketime.so.1";
    if (std::filesystem::exists(library, ignored))
      return "LD_PRELOAD=" + library.string();
  }
  return std::string("LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
}();

} // namespace station::test
