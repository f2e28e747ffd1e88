/*
 * Loads a show file without a window and exports it as CTL, reports what loading it found, or
 * replays CTL text against it. The load functions share one order: settle the duration, size and
 * build the grid, then stream the cells into it. A duration from the command line wins over the
 * one stored in the file. The commands return 0 on success, 1 when the input or result is not
 * good, and 2 for wrong arguments; load errors travel as optional strings, where nothing means
 * success.
 */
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



namespace tival {
namespace {

// Two hours of show: 72,000 columns, about 73 MB of cells.
constexpr double MAX_DURATION_SEC = 7200;

// An unset durationSec means the file's own duration is used, and an unset output means the text
// goes to the output stream. secondInput is filled only for verify-ctl.
struct Options {
  std::string input;
  std::optional<std::string> secondInput;
  std::optional<double> durationSec;
  std::optional<std::string> output;
};

// The whole text must be a number: "90" and "1e3" pass, while "90s" stops at the s and is refused.
// strtod also reads "inf" and "nan", hence the isfinite test. The limit itself is allowed, so 7200
// passes and 7200.5 does not.
std::optional<double> parseDuration(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v > MAX_DURATION_SEC) return std::nullopt;
  return v;
}

// The three commands share this parser. Where allowOutput is false, -o is reported as an unknown
// option; where allowSecondInput is false, a second file name is an error.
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
        // Assigns and tests in one step: a refused value leaves durationSec empty and ends the
        // parse.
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

// settings.durationSec of a document when it is a sensible one, read in a
// pass that builds nothing: the grid must be sized before the cells stream
// into it.
std::optional<double> sensible(std::optional<double> v) {
  // Uses the command line's bounds, so a stored duration of 0, or one above two hours, counts as
  // no duration at all.
  if (!v || !std::isfinite(*v) || *v <= 0 || *v > MAX_DURATION_SEC) return std::nullopt;
  return v;
}
std::optional<double> storedDuration(std::string_view text) { return sensible(readStoredDuration(text)); }

// The show file opened for reading a block at a time, its stored duration
// read; false with the tools' "cannot read" error.
// (Not read when `readStored` is false: a duration given on the command
// line spares a pass over the file.)
bool openShowFile(const std::string& path, FileDocumentSource& source, std::optional<double>& stored,
                  std::string& error, bool readStored = true) {
  std::string why;
  if (source.open(path, MAX_DOCUMENT_FILE_BYTES, &why)) {
    if (!readStored) return true;
    stored = sensible(readStoredDuration(source));
    // Finding the duration has read through the source, so it must go back to the start before the
    // cells are loaded. The error is tested first because a failed read could otherwise pass for a
    // file without a duration.
    if (source.error().empty() && source.rewind()) return true;
    why = source.error().empty() ? std::string("cannot read it again") : source.error();
  }
  error = "cannot read " + path + ": " + why;
  return false;
}

// The report's first line for a file that cannot be used.
std::string unusableReason(const LoadReport& report) {
  return report.issues.empty() ? std::string("no show data") : report.issues.front();
}

// Diagnostics of the core go nowhere: the tools report through their own output.
struct QuietLog {
  // Installs an empty sink and keeps the previous one, which the destructor puts back on every way
  // out of the command, early returns included.
  QuietLog() : old(Log::setSink({})) {}
  ~QuietLog() { Log::setSink(std::move(old)); }
  Log::Sink old;
};

}  // namespace

// Returns the error text, or nothing on success. `seconds` is written only on success.
std::optional<std::string> parseShowDuration(const std::string& text, double& seconds) {
  if (auto v = parseDuration(text)) {
    seconds = *v;
    return std::nullopt;
  }
  return "--duration must be a number of seconds above 0 and at most 7200, not \"" + text + "\"";
}

std::optional<std::string> loadShowText(const std::string& name, std::string_view text,
                                        std::optional<double> durationSec, State& state) {
  // The text is searched for a stored duration only when the caller gives none.
  const auto duration = durationSec ? durationSec : storedDuration(text);
  // A missing duration does not stop the load here: the default sizes the grid, so an unusable
  // document is reported as such before the missing duration is. The state has then already been
  // rebuilt, so a caller must not take it as untouched after an error.
  setDuration(state, duration.value_or(DEFAULT_DURATION_SEC));
  build(state);
  // Streamed: cells beyond the grid or in unknown rows are never built.
  const LoadReport report = loadFountainTextIntoState(state, text);
  if (!report.isUsable) return name + " cannot be used: " + unusableReason(report);
  if (!duration) return name + " has no usable settings.durationSec; pass --duration SECONDS";
  return std::nullopt;
}

// Does for a file what loadShowText does for text in memory, with the same order of checks after
// the load.
std::optional<std::string> loadShowFile(const std::string& path, std::optional<double> durationSec, State& state) {
  FileDocumentSource source;
  std::optional<double> stored;
  std::string error;
  if (!openShowFile(path, source, stored, error, !durationSec)) return error;
  const auto duration = durationSec ? durationSec : stored;
  setDuration(state, duration.value_or(DEFAULT_DURATION_SEC));
  build(state);
  // Read a block at a time: the file's text is never held whole.
  const LoadReport report = loadFountainSourceIntoState(state, source);
  // Comes before the report is looked at: a read that broke off halfway could make the document
  // look unusable for the wrong reason.
  if (!source.error().empty()) return "cannot read " + path + ": " + source.error();
  if (!report.isUsable) return path + " cannot be used: " + unusableReason(report);
  if (!duration) return path + " has no usable settings.durationSec; pass --duration SECONDS";
  return std::nullopt;
}

int runExportCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  std::string error;
  if (!parseOptions(args, true, opt, error)) {
    err << "tival export-ctl: " << error << "\n";
    return 2;
  }
  // Has to exist before the load, and stays until the command returns, so that messages from
  // loading and generating are both silenced.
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
    // Output may sit in a buffer until the flush, so only now does the stream's state show whether
    // writing worked.
    return out ? 0 : 1;
  }
  if (!writeFileAtomically(*opt.output, text, &error)) {
    err << "tival export-ctl: cannot write " << *opt.output << ": " << error << "\n";
    return 1;
  }
  return 0;
}

// Unlike the load functions, this accepts a file without a usable duration: it says so and checks
// against the default. Issues in a usable file are listed but still return 0; only an unusable
// file returns 1.
int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  std::string error;
  if (!parseOptions(args, false, opt, error)) {
    err << "tival check: " << error << "\n";
    return 2;
  }
  QuietLog quiet;
  // Writes the reason to both streams, so the report on `out` is complete by itself, and returns
  // the exit code for the caller to pass on.
  auto unusable = [&](const std::string& why) {
    out << opt.input << ": unusable: " << why << "\n";
    err << "tival check: " << opt.input << ": unusable: " << why << "\n";
    return 1;
  };
  FileDocumentSource source;
  std::optional<double> stored;
  if (!openShowFile(opt.input, source, stored, error, !opt.durationSec)) return unusable(error);
  auto duration = opt.durationSec ? opt.durationSec : stored;
  if (!duration) {
    out << opt.input << ": no usable settings.durationSec; checked against " << DEFAULT_DURATION_SEC << " s\n";
    duration = DEFAULT_DURATION_SEC;
  }
  State state;
  setDuration(state, *duration);
  build(state);
  const LoadReport report = loadFountainSourceIntoState(state, source);
  if (!source.error().empty()) return unusable("cannot read " + opt.input + ": " + source.error());
  if (!report.isUsable) {
    // Starts at 1 because the first issue is the reason that unusable() prints. With three issues,
    // the second and third are listed first and the first closes the report.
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
    // Without a CTL file the text is generated just as export-ctl does it, so the show's own
    // export is put to the test.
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
  // A check that ended in an error goes to `err` with the name of the text; a plain difference is
  // a result and goes to `out`. Both return 1.
  if (result.error) err << "tival verify-ctl: " << name << ": " << result.summary() << "\n";
  else out << result.summary() << "\n";
  return 1;
}

}  // namespace tival
