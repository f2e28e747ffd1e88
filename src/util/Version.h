#pragma once

namespace tival {

// The program's version, from the build (the project version in
// CMakeLists.txt): the CTL header, the fountain file and the host's
// configuration all name it.
inline constexpr const char* PROGRAM_VERSION = TIVAL_VERSION;

}  // namespace tival
