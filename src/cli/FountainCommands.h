#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tival {

// `tival export-ctl FILE.fountain [--duration SECONDS] [-o OUT.ctl]`: the CTL
// file of a fountain file, to OUT.ctl or standard output. 0 on success,
// otherwise a one-line reason on `err`.
int runExportCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `tival check FILE.fountain [--duration SECONDS]`: what loading the file
// would skip or mend; non-zero when the file cannot be used at all.
int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tival
