#pragma once
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tival {

// An external program started without a shell: the arguments go to it as
// they are. Its standard input is a pipe the host holds; its standard output
// and error go to /dev/null, so it can never stall on a full pipe.
class ChildProcess {
 public:
  // How the program ended: an exit code, or none when a signal ended it.
  struct Exit {
    std::optional<int> code;
    bool success() const { return code && *code == 0; }
  };

  // Starts `program` (looked up on PATH when it holds no '/'). Nothing when
  // it cannot be started; `error` then says why.
  static std::optional<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments,
                                           std::string* error);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A process still running when its handle goes is left to run, its input
  // closed; one that has ended is reaped.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // True once the process has ended (it is then reaped), or when its state
  // cannot be read.
  bool hasEnded();
  // Writes to the process's standard input; false when that fails (for
  // example because the process has gone). Never raises SIGPIPE.
  bool writeInput(const std::string& bytes);
  // SIGKILL, then waits for the process to go; false when the kill failed.
  bool kill();
  // Waits for the end; nothing when waiting fails (`error` says why).
  std::optional<Exit> wait(std::string* error);
  // Closes the host's end of the input pipe.
  void closePipes();

 private:
  ChildProcess(pid_t pid, int input) : pid_(pid), input_(input) {}
  void release();
  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
  std::optional<Exit> exit_;
};

}  // namespace tival
