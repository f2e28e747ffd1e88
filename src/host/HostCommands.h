#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "util/Json.h"

namespace tival {

class Executor;

// How a command completed: a JSON result, or an error text.
struct CommandResult {
  bool ok = true;
  Json value;  // null for commands without a result
  std::string error;

  static CommandResult success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static CommandResult failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

// F32 takes finite numbers that fit a 32-bit float. F32RecordArray is an
// array of objects, each with every one of the argument's `fields` as such a
// number (extra members are ignored), or the same records packed: a binary
// value of such numbers as 32-bit floats, the fields of each record in
// their order.
enum class ArgType { U32, U64, Bool, Text, TextArray, Any, F32, F64, F32RecordArray };

struct ArgSpec {
  std::string key;  // camel case, exactly as callers send it
  ArgType type;
  std::vector<std::string> fields = {};  // F32RecordArray only
  // May be left out or null; when given, it must be of `type`.
  bool optional = false;
};

using CommandCompletion = std::function<void(const CommandResult&)>;

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  // Answers on the calling thread instead of the background pool.
  bool answersAtOnce = false;
  // Receives the validated argument object.
  std::function<CommandResult(const Json& args)> body;
  // Used instead of `body` by commands that finish later (after a wait that
  // must not hold a pool thread): it calls `done` exactly once, from any
  // thread.
  std::function<void(const Json& args, CommandCompletion done)> asyncBody = {};
};

// The host's named command surface. `invoke` checks the name and every
// declared argument before the body runs, then completes exactly once, on
// the background pool (or at once for immediate commands; or, for a command
// with an `asyncBody`, from whichever thread that body finishes on).
class HostCommands {
 public:
  explicit HostCommands(Executor& pool) : pool_(pool) {}

  void add(CommandSpec def);
  bool has(const std::string& name) const { return commands_.count(name) != 0; }
  std::vector<std::string> names() const;

  using Completion = CommandCompletion;
  // `args` is taken by value: a caller done with its arguments moves them
  // in, and they reach the pool without a copy.
  void invoke(const std::string& name, Json args, Completion done);

  // The argument check on its own; returns the error text or "".
  static std::string checkArgs(const std::string& command, const std::vector<ArgSpec>& specs,
                               const Json& args);

 private:
  Executor& pool_;
  std::map<std::string, CommandSpec> commands_;
};

}  // namespace tival
