#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/Json.h"

namespace tival {

class EventHub;
class HostCommands;

// Resolves the per-user application data folder, or says why it cannot.
using AppDataDirResolver =
    std::function<std::optional<std::filesystem::path>(std::string* error)>;

// The default resolver: $XDG_DATA_HOME (or ~/.local/share) / identifier.
AppDataDirResolver defaultAppDataDirResolver(const std::string& identifier);

// The eleven relay commands: each emits its event with the payload record,
// passing every value through unchanged, then completes with null.
void registerRelayCommands(HostCommands& commands, EventHub& events);

// `write_crash_log` and `write_drift_log`: whole-file replacements of
// crash_log.txt / drift.txt in the application data folder.
void registerLogCommands(HostCommands& commands, AppDataDirResolver appDataDir);

// `greet`, the diagnostic command.
void registerGreet(HostCommands& commands);

// Every command of the shell, in one call.
void registerShellCommands(HostCommands& commands, EventHub& events,
                           AppDataDirResolver appDataDir);

}  // namespace tival
