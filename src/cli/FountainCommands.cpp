#include "cli/FountainCommands.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "ctl/CTLGenerator.h"
#include "ctl/CtlFile.h"
#include "document/FountainFiles.h"
#include "document/GridModel.h"
#include "document/HostFS.h"
#include "util/AtomicFile.h"
#include "util/JsonSax.h"
#include "util/Log.h"
#include "verify/CtlReplayCheck.h"



namespace tival {
namespace {

// Two hours of show: 72,000 columns, about 73 MB of cells.
constexpr double MAX_DURATION_SEC = 7200;

struct Options {
  std::string input;
  std::optional<std::string> secondInput;
  std::optional<double> durationSec;
  std::optional<std::string> output;
};

std::optional<double> parseDuration(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v > MAX_DURATION_SEC) return std::nullopt;
  return v;
}

bool parseOptions(const std::vector<std::string>& args, bool allowOutput, Options& opt, std::string& error,
                  bool allowSecondInput = false) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--duration" || (allowOutput && a == "-o")) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      const std::string& v = args[++i];
      if (a == "-o") {
        opt.output = v;
      } else if (!(opt.durationSec = parseDuration(v))) {
        error = "--duration must be a number of seconds above 0 and at most 7200, not \"" + v + "\"";
        return false;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return false;
    } else if (opt.input.empty()) {
      opt.input = a;
    } else if (allowSecondInput && !opt.secondInput) {
      opt.secondInput = a;
    } else {
      error = "more than one input file given";
      return false;
    }
  }
  if (opt.input.empty()) {
    error = "no fountain file given";
    return false;
  }
  return true;
}

bool readDocumentText(const std::string& path, std::string& text, std::string& error) {
  std::string why;
  if (readWholeFile(path, MAX_DOCUMENT_FILE_BYTES, text, &why)) return true;
  error = "cannot read " + path + ": " + why;
  return false;
}

// settings.durationSec of a document, read in a pass that builds nothing:
// the grid must be sized before the cells stream into it.
class StoredDurationReader : public JsonSaxTypes {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(number_integer_t v) { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) { return number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) { return number(v); }
  bool string(string_t&) { return true; }
  bool binary(binary_t&) { return true; }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    if (depth_ == 1) isSettingsKey_ = k == "settings";
    if (depth_ == 2) isDurationKey_ = isInSettings_ && k == "durationSec";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<double> duration;

 private:
  bool number(double v) {
    if (depth_ == 2 && isDurationKey_) duration = v;
    return true;
  }
  bool open(bool isObject) {
    if (depth_ == 0) isRootObject_ = isObject;
    if (depth_ == 1) isInSettings_ = isRootObject_ && isSettingsKey_ && isObject;
    ++depth_;
    isDurationKey_ = false;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) isInSettings_ = false;
    return true;
  }
  int depth_ = 0;
  bool isRootObject_ = false;
  bool isSettingsKey_ = false;
  bool isInSettings_ = false;
  bool isDurationKey_ = false;
};

// The duration stored with the file, when it is a sensible one.
std::optional<double> storedDuration(std::string_view text) {
  StoredDurationReader reader;
  try {
    Json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception&) {
  }
  const auto v = reader.duration;
  if (!v || !std::isfinite(*v) || *v <= 0 || *v > MAX_DURATION_SEC) return std::nullopt;
  return v;
}

// The report's first line for a file that cannot be used.
std::string unusableReason(const LoadReport& report) {
  return report.issues.empty() ? std::string("no show data") : report.issues.front();
}

// Diagnostics of the core go nowhere: the tools report through their own output.
struct QuietLog {
  QuietLog() : old(Log::setSink({})) {}
  ~QuietLog() { Log::setSink(std::move(old)); }
  Log::Sink old;
};

}  // namespace

std::optional<std::string> parseShowDuration(const std::string& text, double& seconds) {
  if (auto v = parseDuration(text)) {
    seconds = *v;
    return std::nullopt;
  }
  return "--duration must be a number of seconds above 0 and at most 7200, not \"" + text + "\"";
}

std::optional<std::string> loadShowText(const std::string& name, std::string_view text,
                                        std::optional<double> durationSec, State& state) {
  const auto duration = durationSec ? durationSec : storedDuration(text);
  setDuration(state, duration.value_or(DEFAULT_DURATION_SEC));
  build(state);
  // Streamed: cells beyond the grid or in unknown rows are never built.
  const LoadReport report = loadFountainTextIntoState(state, text);
  if (!report.isUsable) return name + " cannot be used: " + unusableReason(report);
  if (!duration) return name + " has no usable settings.durationSec; pass --duration SECONDS";
  return std::nullopt;
}

std::optional<std::string> loadShowFile(const std::string& path, std::optional<double> durationSec, State& state) {
  std::string text, error;
  if (!readDocumentText(path, text, error)) return error;
  return loadShowText(path, text, durationSec, state);
}

int runExportCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  std::string error;
  if (!parseOptions(args, true, opt, error)) {
    err << "tival export-ctl: " << error << "\n";
    return 2;
  }
  QuietLog quiet;
  State state;
  if (auto why = loadShowFile(opt.input, opt.durationSec, state)) {
    err << "tival export-ctl: " << *why << "\n";
    return 1;
  }
  CommandCache cache;
  WaveConfigCache waves;
  const std::string text = CTLGenerator(state, cache, waves).generateCTLFile();
  if (!opt.output) {
    out << text;
    out.flush();
    return out ? 0 : 1;
  }
  if (!writeFileAtomically(*opt.output, text, &error)) {
    err << "tival export-ctl: cannot write " << *opt.output << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  std::string error;
  if (!parseOptions(args, false, opt, error)) {
    err << "tival check: " << error << "\n";
    return 2;
  }
  QuietLog quiet;
  std::string text;
  auto unusable = [&](const std::string& why) {
    out << opt.input << ": unusable: " << why << "\n";
    err << "tival check: " << opt.input << ": unusable: " << why << "\n";
    return 1;
  };
  if (!readDocumentText(opt.input, text, error)) return unusable(error);
  auto duration = opt.durationSec ? opt.durationSec : storedDuration(text);
  if (!duration) {
    out << opt.input << ": no usable settings.durationSec; checked against " << DEFAULT_DURATION_SEC << " s\n";
    duration = DEFAULT_DURATION_SEC;
  }
  State state;
  setDuration(state, *duration);
  build(state);
  const LoadReport report = loadFountainTextIntoState(state, text);
  if (!report.isUsable) {
    for (std::size_t i = 1; i < report.issues.size(); ++i) out << opt.input << ": " << report.issues[i] << "\n";
    return unusable(unusableReason(report));
  }
  for (const std::string& issue : report.issues) out << opt.input << ": " << issue << "\n";
  out << opt.input << ": " << report.cellsApplied << " cell(s), " << state.markers.size() << " marker(s) over "
      << state.gridEls.cols() << " columns; " << report.issues.size() << " issue(s)\n";
  return 0;
}


int runVerifyCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  std::string error;
  if (!parseOptions(args, false, opt, error, true)) {
    err << "tival verify-ctl: " << error << "\n";
    return 2;
  }
  QuietLog quiet;
  State state;
  if (auto why = loadShowFile(opt.input, opt.durationSec, state)) {
    err << "tival verify-ctl: " << *why << "\n";
    return 1;
  }
  std::string text;
  if (opt.secondInput) {
    const std::string& path = *opt.secondInput;
    if (!readWholeFile(path, MAX_TEXT_FILE_BYTES, text, &error)) {
      err << "tival verify-ctl: cannot read " << path << ": " << error << "\n";
      return 1;
    }
  } else {
    CommandCache cache;
    WaveConfigCache waves;
    text = CTLGenerator(state, cache, waves).generateCTLFile();
  }
  const std::string name = opt.secondInput ? *opt.secondInput : std::string("the show's export");
  const CtlCheckResult result = checkCtlTextAgainstShow(state, text);
  if (result.isIdentical()) {
    out << result.summary() << "\n";
    return 0;
  }
  if (result.error) err << "tival verify-ctl: " << name << ": " << result.summary() << "\n";
  else out << result.summary() << "\n";
  return 1;
}

}  // namespace tival
