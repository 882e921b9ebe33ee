// The built halvora run as a user runs it: its own process with a scratch
// settings folder (and HOME, so ALSA reads our .asoundrc, not the
// machine's), stdout and stderr in files the test reads while it runs.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace player_test {

using test_support::readText;

class PlayerProcess {
public:
  // home: HOME and XDG_CONFIG_HOME (its .config) for the player.
  PlayerProcess(const std::string& home, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnvironment = {})
      : out_(home + "/player.out"), err_(home + "/player.err") {
    std::vector<std::string> argv = {HALVORA_PLAYER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
          entry.rfind("ASAN_OPTIONS=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    // Built with AddressSanitizer, the program still runs its leak check
    // at exit, but not over the audio and X libraries' process-wide caches
    // (alsa-lib's configuration tree, JACK's and Xlib's connections' state),
    // which they keep until the process ends; our own code's leaks are
    // checked in-process by test_standalone and the other tests.
    if (const char* asan = getenv("ASAN_OPTIONS"))
      env.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~PlayerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  std::string out() const { return readText(out_); }
  std::string err() const { return readText(err_); }

  // Whether the process still runs.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }

  // Waits until stdout holds the text (true) or time runs out.
  bool waitForOutput(const std::string& text, double seconds = 10.0) const {
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < limit) {
      if (out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Sends the signal and waits for the exit; the exit status, or -1 when it
  // did not exit normally within the time limit.
  int stop(int signal = SIGTERM, double seconds = 10.0) {
    if (pid_ > 0) kill(pid_, signal);
    return wait(seconds);
  }

  int wait(double seconds = 10.0) {
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (running()) {
      if (std::chrono::steady_clock::now() > limit) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitStatus_;
  }

private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
};

} // namespace player_test
