// File dialogs through zenity or kdialog, and opening addresses through
// xdg-open: child processes that never make the host wait.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_widgets.h"

// The process's environment, handed unchanged to every child that spawn starts.
extern char** environ;

namespace platform::x11 {

namespace {

// Searches each folder of $PATH in order for an executable named program and returns the first
// full path that passes access(X_OK). It returns empty when PATH is unset or nothing matches.
// Empty fields, as in "a::b" or a trailing colon, are skipped rather than read as the current
// folder.
std::string onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string folders = path;
  size_t start = 0;
  // The loop runs while start <= size so the last field, which has no colon after it, is still
  // read; "/usr/bin:/bin" (13 chars) gives "/usr/bin", then "/bin", then start is 14 and the loop
  // ends.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Starts argv[0] with stdin from /dev/null and stdout into outFd (or
// /dev/null when outFd < 0); the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& args, int outFd) {
  // argv points into the strings of args, so args must outlive the posix_spawn call; the trailing
  // nullptr ends the list as exec requires.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // dup2 in the child leaves descriptor 1 without close-on-exec while both O_CLOEXEC pipe ends
    // close at exec, so the child's stdout is its only write end and the reader sees end of file
    // when the child exits.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn takes argv[0] as a path and does not search PATH, which is why callers pass full
  // paths from onPath. A non-zero result is an error number, and -1 is returned.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Case-insensitive suffix test: "take.WAV" has extension "wav". The path must be longer than
// ".ext", so a bare ".wav" does not count.
bool hasExtension(const std::string& path, const std::string& ext) {
  const std::string suffix = "." + ext;
  return path.size() > suffix.size() &&
         strcasecmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) == 0;
}

} // namespace

// zenity is tried before kdialog; the result is a full path ready for spawn, or empty when neither
// is on PATH.
std::string FileDialogProcess::findProgram() {
  for (const char* program : {"zenity", "kdialog"}) {
    std::string found = onPath(program);
    if (!found.empty()) return found;
  }
  return "";
}

// Starts one dialog and returns at once; the chosen path reaches ended later, through takeAnswer,
// once the pipe reports end of output. It returns false with no child left running when the pipe,
// the spawn or the main-loop registration fails.
bool FileDialogProcess::start(const std::string& program, qm::gfx::EFileAction action,
                              const std::string& folder, const std::string& fileName,
                              const std::string& ext, qm::IMainLoop* mainLoop, Ended ended) {
  if (!mainLoop) return false;
  mainLoop_ = mainLoop;
  save_ = action == qm::gfx::EFileAction::Save;
  ext_ = ext;
  // A save starts at the folder plus the suggested name, so "/home/u" and "a.wav" give
  // "/home/u/a.wav". An open starts at the folder alone, with a trailing slash so the dialog opens
  // inside it.
  std::string start = folder;
  if (!start.empty() && start.back() != '/') start += '/';
  if (save_) start += fileName;
  const std::string filter = ext.empty() ? "*" : "*." + ext;
  std::vector<std::string> args{program};
  // With no slash rfind gives npos, and npos + 1 wraps to 0, so a bare program name is kept whole.
  const std::string base = program.substr(program.rfind('/') + 1);
  // kdialog takes the start path (or ".") and the filter as positional arguments; zenity takes
  // named options.
  if (base == "kdialog") {
    args.push_back(save_ ? "--getsavefilename" : "--getopenfilename");
    args.push_back(start.empty() ? "." : start);
    args.push_back(filter);
  } else {
    args.push_back("--file-selection");
    args.push_back(save_ ? "--title=Save file" : "--title=Open file");
    if (save_) args.push_back("--save");
    if (save_) args.push_back("--confirm-overwrite");
    if (!start.empty()) args.push_back("--filename=" + start);
    args.push_back("--file-filter=" + filter);
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_ = spawn(args, fds[1]);
  // The write end is closed here right after the spawn so the child holds the only writer;
  // otherwise end of file would never arrive.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return false;
  }
  fd_ = fds[0];
  // Non-blocking, so onReadable can drain what is there and return on EAGAIN instead of stalling
  // the main loop.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ended_ = std::move(ended);
  // The callback captures this, so the object must stay where it is while registered; reap removes
  // the registration.
  handle_ = mainLoop_->AddFileDescriptor(fd_, [this] { onReadable(); });
  if (!handle_) {
    // Kills and waits for the child just started, so a failed registration leaves nothing running.
    reap(true);
    return false;
  }
  return true;
}

FileDialogProcess::~FileDialogProcess() {
  reap(true);
}

// Runs when the main loop reports the pipe readable. It collects output until end of file, then
// unregisters, closes the pipe and stores the answer without calling it, so the owner runs it
// after its own handler returns.
void FileDialogProcess::onReadable() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      // A path is short; anything longer than this is not one.
      if (output_.size() < 64 * 1024) output_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break; // end of output (or an error): the dialog is done
  }
  if (handle_) mainLoop_->Remove(handle_);
  handle_ = 0;
  close(fd_);
  fd_ = -1;
  int status = 0;
  // The child may not have exited yet at end of file. Then pid_ stays set, the output alone
  // decides the answer, and reap collects the child later.
  const bool exited = pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_;
  if (exited) pid_ = -1;
  const bool cancelled = exited && (!WIFEXITED(status) || WEXITSTATUS(status) != 0);
  // Only the first line counts, and a result not starting with '/' is rejected, so ended only ever
  // gets an absolute path or an empty string.
  std::string path = output_.substr(0, output_.find('\n'));
  if (cancelled || path.empty() || path.front() != '/') path.clear();
  // On save the filter's extension is added when missing: "/tmp/take" with ext "wav" becomes
  // "/tmp/take.wav", while "/tmp/take.WAV" is kept.
  if (!path.empty() && save_ && !ext_.empty() && !hasExtension(path, ext_)) path += "." + ext_;
  finished_ = true;
  answer_ = [ended = std::move(ended_), path] {
    if (ended) ended(path);
  };
}

// A dialog still up when the editor closes is ended; every child is waited
// for, so none is left behind as a zombie.
void FileDialogProcess::reap(bool wait) {
  if (handle_ && mainLoop_) mainLoop_->Remove(handle_);
  handle_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ <= 0) return;
  // waitpid with WNOHANG returns 0 while the child still runs; with wait false the pid is kept so
  // a later call can collect it.
  if (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (!wait) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

// The stored answer is moved out, so the owner takes it once, after the dialog has finished.
std::function<void()> FileDialogProcess::takeAnswer() {
  return std::move(answer_);
}

// Returns whether the shell started and exited with 0; whether the address actually opens is not
// reported, since xdg-open runs in the background.
bool openUrlDetached(const std::string& url) {
  // Never an option of xdg-open, never a control character.
  if (url.empty() || url.front() == '-') return false;
  for (const char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  // Falls back to /bin/sh when no sh is found on PATH.
  const std::string shell = onPath("sh").empty() ? "/bin/sh" : onPath("sh");
  // The shell starts xdg-open in the background and returns at once, so
  // the browser is nobody's child here.
  const pid_t pid = spawn({shell, "-c", "xdg-open \"$1\" &", "sh", url}, -1);
  if (pid < 0) return false;
  int status = 0;
  // This wait is short because the shell exits as soon as xdg-open is in the background; EINTR
  // only restarts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform::x11
