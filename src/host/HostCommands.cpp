/*
 * Looks up a command by name, checks its arguments against the declared specs and then runs its
 * body, either on the calling thread or on the pool. The check stops at the first fault and turns
 * it into an error text, which reaches the caller through the same completion as a result would.
 * Bodies can therefore read their required arguments without testing them again. Record arrays
 * have their own check, since they arrive either as JSON objects or as packed floats.
 */
#include "host/HostCommands.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ports/Executor.h"

namespace tival {
namespace {

// The phrases are worded to follow "expected " in the error texts.
const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::U32: return "an unsigned 32-bit integer";
    case ArgType::U64: return "an unsigned 64-bit integer";
    case ArgType::Bool: return "a boolean";
    case ArgType::Text: return "a string";
    case ArgType::TextArray: return "an array of strings";
    case ArgType::Any: return "a JSON value";
    case ArgType::F32: return "a finite 32-bit number";
    case ArgType::F64: return "a number";
    case ArgType::F32RecordArray: return "an array of records";
  }
  return "a value";
}

// NaN and infinities cannot come from JSON text, but in-process callers can
// build them; they, and numbers a float cannot hold, are refused.
bool isFiniteF32(const Json& v) {
  return v.is_number() && std::isfinite(static_cast<float>(v.get<double>()));
}

// The first fault of packed records: each record `fields.size()` 32-bit
// floats one after another, in the order of `fields`.
std::string packedRecordsFault(const Json::binary_t& bytes, const std::vector<std::string>& fields) {
  // With three fields a record takes 12 bytes: 36 bytes are three records, 30 bytes are refused.
  // An empty field list is refused first, as it would divide by zero. An empty buffer passes as
  // zero records.
  const std::size_t recordBytes = fields.size() * sizeof(float);
  if (recordBytes == 0 || bytes.size() % recordBytes != 0)
    return "expected packed records of " + std::to_string(fields.size()) + " 32-bit numbers, got " +
           std::to_string(bytes.size()) + " bytes";
  // A float is finite unless its exponent bits are all set: one test per
  // number, over the whole buffer first, eight numbers a step.
  const std::uint8_t* data = bytes.data();
  const std::size_t numbers = bytes.size() / sizeof(float);
  std::size_t i = 0;
  bool anyNotFinite = false;
#if defined(__SSE2__)
  // A lane of the comparison becomes all ones where the exponent is full. `full` gathers such
  // lanes over the whole buffer, so a single test after the loop replaces a branch per number.
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  __m128i full = _mm_setzero_si128();
  for (; i + 8 <= numbers; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i * sizeof(float)));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (i + 4) * sizeof(float)));
    full = _mm_or_si128(full, _mm_cmpeq_epi32(_mm_and_si128(a, exponent), exponent));
    full = _mm_or_si128(full, _mm_cmpeq_epi32(_mm_and_si128(b, exponent), exponent));
  }
  anyNotFinite = _mm_movemask_epi8(full) != 0;
#endif
  // Takes what is left over, or everything where SSE2 is absent: of 21 numbers the loop above
  // handles 16 and this one 5. The memcpy avoids assuming that the bytes are aligned for 32-bit
  // reads.
  for (; i < numbers; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, data + i * sizeof(float), sizeof bits);
    anyNotFinite |= (bits & 0x7F800000u) == 0x7F800000u;
  }
  if (!anyNotFinite) return {};
  // Reached only when a bad number exists, so the slower search for its place costs valid input
  // nothing. With three fields, a NaN at byte 32 is number 8, which is record 32 / 12 = 2 and
  // field 8 % 3 = 2.
  for (std::size_t at = 0; at < bytes.size(); at += sizeof(float)) {
    float value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    if (std::isfinite(value)) continue;
    const std::size_t field = at / sizeof(float) % fields.size();
    return "record " + std::to_string(at / recordBytes) + ": field `" + fields[field] + "` expected " +
           typeName(ArgType::F32) + ", got " + (std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
  }
  return {};
}

// The first fault of a record array, or "".
std::string recordArrayFault(const Json& v, const std::vector<std::string>& fields) {
  // Both forms report a fault as "record N: ...", counting from 0, so the caller sees the same
  // wording whichever form was sent.
  if (v.is_binary()) return packedRecordsFault(v.get_binary(), fields);
  if (!v.is_array()) return "expected an array of records, got " + v.dump();
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Json& record = v[i];
    const std::string where = "record " + std::to_string(i) + ": ";
    if (!record.is_object()) return where + "expected an object, got " + record.dump();
    for (const std::string& field : fields) {
      auto it = record.find(field);
      if (it == record.end()) return where + "missing field `" + field + "`";
      if (!isFiniteF32(*it))
        return where + "field `" + field + "` expected " + typeName(ArgType::F32) + ", got " + it->dump();
    }
  }
  return {};
}

// Non-negative whole JSON numbers only: 5.0, -1 and "5" are all refused.
bool isUnsignedAtMost(const Json& v, std::uint64_t max) {
  // Parsed JSON stores 5 as unsigned, but a value built in C++ from an int is stored as signed, so
  // both kinds are tested. For U32, 4294967295 passes and 4294967296 does not.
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
    case ArgType::F32: return isFiniteF32(v);
    case ArgType::F64: return v.is_number();
    case ArgType::F32RecordArray: return v.is_array();  // the records: recordArrayFault
  }
  return false;
}

}  // namespace

void HostCommands::add(CommandSpec def) {
  // Copied first because `def`, which holds the name, is moved into the map. Adding a name again
  // replaces the earlier command.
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
  // A command without declared arguments accepts whatever is passed, even null.
  if (!specs.empty() && !args.is_object())
    return "invalid args for command `" + command + "`: arguments must be an object";
  for (const ArgSpec& def : specs) {
    auto it = args.find(def.key);
    // Null counts as left out for optional arguments only. For a required one it goes on to the
    // type check, where Any alone accepts it.
    if (def.optional && (it == args.end() || it->is_null())) continue;
    if (it == args.end()) {
      return "invalid args `" + def.key + "` for command `" + command + "`: command " + command +
             " missing required key " + def.key;
    }
    const std::string prefix = "invalid args `" + def.key + "` for command `" + command + "`: ";
    if (def.type == ArgType::F32RecordArray) {
      if (std::string fault = recordArrayFault(*it, def.fields); !fault.empty()) return prefix + fault;
    } else if (!matches(*it, def.type)) {
      return prefix + "expected " + typeName(def.type) + ", got " + it->dump();
    }
  }
  return {};
}

void HostCommands::invoke(const std::string& name, Json args, Completion done) {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    done(CommandResult::failure("command " + name + " not found"));
    return;
  }
  const CommandSpec& def = it->second;
  // An unknown name or a bad argument completes on the calling thread before invoke returns, even
  // for commands that otherwise answer from the pool.
  if (std::string error = checkArgs(name, def.args, args); !error.empty()) {
    done(CommandResult::failure(error));
    return;
  }
  // Tested before answersAtOnce, so an asyncBody takes precedence over both the flag and `body`.
  // The task owns copies of the function and the completion, and does not refer back to the map
  // entry.
  if (def.asyncBody) {
    pool_.run([body = def.asyncBody, args = std::move(args), done = std::move(done)] { body(args, done); });
    return;
  }
  auto body = def.body;
  // Runs to the end before invoke returns, so such a body should be short: it holds up the caller.
  if (def.answersAtOnce) {
    done(body(args));
    return;
  }
  pool_.run([body, args = std::move(args), done = std::move(done)] { done(body(args)); });
}

}  // namespace tival
