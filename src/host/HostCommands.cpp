#include "host/HostCommands.h"

#include <cstdint>
#include <limits>

#include "ports/Executor.h"

namespace tival {
namespace {

const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::U32: return "an unsigned 32-bit integer";
    case ArgType::U64: return "an unsigned 64-bit integer";
    case ArgType::Bool: return "a boolean";
    case ArgType::Text: return "a string";
    case ArgType::TextArray: return "an array of strings";
    case ArgType::Any: return "a JSON value";
    case ArgType::F32:
    case ArgType::F64: return "a number";
  }
  return "a value";
}

// Non-negative whole JSON numbers only: 5.0, -1 and "5" are all refused.
bool isUnsignedAtMost(const Json& v, std::uint64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n >= 0 && static_cast<std::uint64_t>(n) <= max;
  }
  return false;
}

bool matches(const Json& v, ArgType t) {
  switch (t) {
    case ArgType::U32: return isUnsignedAtMost(v, std::numeric_limits<std::uint32_t>::max());
    case ArgType::U64: return isUnsignedAtMost(v, std::numeric_limits<std::uint64_t>::max());
    case ArgType::Bool: return v.is_boolean();
    case ArgType::Text: return v.is_string();
    case ArgType::TextArray:
      if (!v.is_array()) return false;
      for (const auto& e : v)
        if (!e.is_string()) return false;
      return true;
    case ArgType::Any: return true;
    case ArgType::F32:
    case ArgType::F64: return v.is_number();
  }
  return false;
}

}  // namespace

void HostCommands::add(CommandSpec def) {
  std::string name = def.name;
  commands_[name] = std::move(def);
}

std::vector<std::string> HostCommands::names() const {
  std::vector<std::string> out;
  for (const auto& [name, def] : commands_) out.push_back(name);
  return out;
}

std::string HostCommands::checkArgs(const std::string& command, const std::vector<ArgSpec>& specs,
                                    const Json& args) {
  if (!specs.empty() && !args.is_object())
    return "invalid args for command `" + command + "`: arguments must be an object";
  for (const ArgSpec& def : specs) {
    auto it = args.find(def.key);
    if (it == args.end()) {
      return "invalid args `" + def.key + "` for command `" + command + "`: command " + command +
             " missing required key " + def.key;
    }
    if (!matches(*it, def.type)) {
      return "invalid args `" + def.key + "` for command `" + command + "`: expected " +
             typeName(def.type) + ", got " + it->dump();
    }
  }
  return {};
}

void HostCommands::invoke(const std::string& name, const Json& args, Completion done) {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    done(CommandResult::failure("command " + name + " not found"));
    return;
  }
  const CommandSpec& def = it->second;
  if (std::string error = checkArgs(name, def.args, args); !error.empty()) {
    done(CommandResult::failure(error));
    return;
  }
  auto body = def.body;
  if (def.answersAtOnce) {
    done(body(args));
    return;
  }
  pool_.run([body, args, done = std::move(done)] { done(body(args)); });
}

}  // namespace tival
