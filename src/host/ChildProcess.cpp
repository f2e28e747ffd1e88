/*
 * Starts a program with posix_spawn, feeds its standard input through a pipe and collects how it
 * ended. hasEnded() and wait() share reaped_: once it is set, neither they nor kill() pass the pid
 * to the system again, since it may by then belong to another process. The destructor and move
 * assignment both go through release(), which never blocks on a running child.
 */
#include "host/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tival {
namespace {

// An exit with status 3 gives code 3; an end by SIGKILL gives no code.
ChildProcess::Exit exitOf(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status)};
  return {std::nullopt};
}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                                                std::string* error) {
  auto fail = [error](int code) -> std::optional<ChildProcess> {
    if (error) *error = std::strerror(code);
    return std::nullopt;
  };
  // Close-on-exec keeps both ends out of other programs the host starts; a stray copy of the write
  // end would keep this child from seeing end of input. The dup2 below gives the child a standard
  // input without that flag.
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return fail(errno);

  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  // The pointers are taken only once argvText is complete, as growing it could move the strings.
  // "cat" with {"-n"} becomes "cat", "-n", null.
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child starts with default signal handling and no blocked signals,
  // whatever this thread has set up.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags the mask and the default set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const bool searchPath = program.find('/') == std::string::npos;
  // The spawn functions return the error code instead of setting errno, so `code` itself goes to
  // fail().
  const int code = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                              : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  // The host's read end is closed as well: while it stayed open, writing to a child that has gone
  // would not fail with EPIPE.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  if (code != 0) {
    ::close(input[1]);
    return fail(code);
  }
  return ChildProcess(pid, input[1]);
}

// The members' defaults of -1 make the release() inside the assignment a no-op here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    input_ = other.input_;
    reaped_ = other.reaped_;
    exit_ = other.exit_;
    // The source gives up pid and pipe, so its destructor neither closes nor reaps what now
    // belongs here.
    other.pid_ = -1;
    other.input_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  closePipes();
  // The pid check matters: waitpid with -1 would reap any child of the host.
  if (pid_ > 0 && !reaped_) hasEnded();
  pid_ = -1;
}

bool ChildProcess::hasEnded() {
  if (reaped_) return true;
  int status = 0;
  // WNOHANG returns 0 while the child runs. On an error exit_ stays empty, which wait() later
  // reports as an unknown state.
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  reaped_ = true;
  if (r == pid_) exit_ = exitOf(status);
  return true;
}

bool ChildProcess::writeInput(const std::string& bytes) {
  if (input_ < 0) return false;
  // A write to a pipe whose reader has gone raises SIGPIPE, which would end
  // the host: it is blocked for this thread and a pending one is taken back.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  bool ok = true;
  std::size_t written = 0;
  // A pipe may take only part: of 100 bytes, 60 now and the other 40 on the next round.
  while (written < bytes.size()) {
    const ssize_t n = ::write(input_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      if (errno == EPIPE) {
        const timespec zero{0, 0};
        // Must happen before the old mask returns, or the pending SIGPIPE would be delivered then.
        while (sigtimedwait(&pipeSignal, nullptr, &zero) == SIGPIPE) {
        }
      }
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

bool ChildProcess::kill() {
  if (reaped_) return false;
  if (::kill(pid_, SIGKILL) != 0) return false;
  // Waiting here reaps the child, so later calls no longer use its pid.
  std::string ignored;
  wait(&ignored);
  return true;
}

std::optional<ChildProcess::Exit> ChildProcess::wait(std::string* error) {
  if (reaped_) {
    if (exit_) return exit_;
    if (error) *error = "the process's state is unknown";
    return std::nullopt;
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  if (r != pid_) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  exit_ = exitOf(status);
  return exit_;
}

// Can be called repeatedly. The child then reads end of input, and writeInput() returns false.
void ChildProcess::closePipes() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

}  // namespace tival
