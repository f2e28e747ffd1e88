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
#include "util/Log.h"
#include "verify/CtlReplayCheck.h"

#include <filesystem>
#include <system_error>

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

std::optional<Json> readDocument(const std::string& path, std::string& error) {
  std::string text, why;
  if (!readWholeFile(path, text, &why)) {
    error = "cannot read " + path + ": " + why;
    return std::nullopt;
  }
  auto data = parseDocumentJson(text, &why);
  if (!data) error = path + " is not JSON: " + why;
  return data;
}

// The duration stored with the file, when it is a sensible one.
std::optional<double> storedDuration(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  auto s = data.find("settings");
  if (s == data.end() || !s->is_object()) return std::nullopt;
  auto d = s->find("durationSec");
  if (d == s->end() || !d->is_number()) return std::nullopt;
  const double v = d->get<double>();
  if (!std::isfinite(v) || v <= 0 || v > MAX_DURATION_SEC) return std::nullopt;
  return v;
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

std::optional<std::string> loadShowFile(const std::string& path, std::optional<double> durationSec, State& state) {
  std::string error;
  const auto data = readDocument(path, error);
  if (!data) return error;
  if (!data->is_object())
    return path + " cannot be used: it is " + data->type_name() + ", not a fountain document";
  const auto duration = durationSec ? durationSec : storedDuration(*data);
  if (!duration) return path + " has no usable settings.durationSec; pass --duration SECONDS";
  setDuration(state, *duration);
  build(state);
  const LoadReport report = loadFountainIntoState(state, *data);
  if (!report.isUsable)
    return path + " cannot be used: " + (report.issues.empty() ? std::string("no show data") : report.issues.front());
  return std::nullopt;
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
  const auto data = readDocument(opt.input, error);
  if (!data) {
    out << opt.input << ": unusable: " << error << "\n";
    return 1;
  }
  auto duration = opt.durationSec ? opt.durationSec : storedDuration(*data);
  if (!duration) {
    out << opt.input << ": no usable settings.durationSec; checked against " << DEFAULT_DURATION_SEC << " s\n";
    duration = DEFAULT_DURATION_SEC;
  }
  State state;
  setDuration(state, *duration);
  build(state);
  const LoadReport report = loadFountainIntoState(state, *data);
  for (const std::string& issue : report.issues) out << opt.input << ": " << issue << "\n";
  if (!report.isUsable) {
    out << opt.input << ": unusable\n";
    return 1;
  }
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
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
      err << "tival verify-ctl: " << path << " is not a readable file\n";
      return 1;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && static_cast<long long>(size) > MAX_CTL_FILE_BYTES) {
      err << "tival verify-ctl: " << path << " is larger than 64 MiB\n";
      return 1;
    }
    if (!readWholeFile(path, text, &error)) {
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
