#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tival {

struct State;

// Reads a fountain file into `state`, its grid sized for `durationSec` or
// else the duration stored in the file. The reason when it cannot be used.
// The same for a fountain file's text already in memory; `name` names it in
// the messages.
std::optional<std::string> loadShowText(const std::string& name, std::string_view text,
                                        std::optional<double> durationSec, State& state);
std::optional<std::string> loadShowFile(const std::string& path, std::optional<double> durationSec, State& state);
// A --duration value (above 0, at most two hours); the reason when not.
std::optional<std::string> parseShowDuration(const std::string& text, double& seconds);

// `tival export-ctl FILE.fountain [--duration SECONDS] [-o OUT.ctl]`: the CTL
// file of a fountain file, to OUT.ctl or standard output. 0 on success,
// otherwise a one-line reason on `err`.
int runExportCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `tival check FILE.fountain [--duration SECONDS]`: what loading the file
// would skip or mend; non-zero when the file cannot be used at all.
int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `tival verify-ctl FILE.fountain [FILE.ctl] [--duration SECONDS]`: replays
// the CTL file (without one, the show's own export) against playback of the
// show and prints "identical over N columns" (0) or the first column where
// they differ (1); 1 also for a file that cannot be read, 2 for wrong
// arguments.
int runVerifyCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tival
