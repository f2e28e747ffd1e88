/*
 * Registers the shell's commands: relays that turn their arguments into an event, two log writers
 * and a greeting. The relays come from one static table, and a single loop builds the argument
 * list and body of each from its row. Relay bodies hold the event hub by reference, so the hub
 * must outlive the registered commands, while each log command keeps its own copy of the folder
 * resolver. The failures handled here come back as a CommandResult with a prefix naming the step
 * that failed.
 */
#include "host/ShellCommands.h"

#include <cstdlib>
#include <system_error>

#include "host/EventHub.h"
#include "host/HostCommands.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

// How a relay turns its (camel-case) arguments into its (snake-case) record.
struct RecordField {
  const char* argKey;
  const char* fieldName;
  ArgType type;
};

struct RelaySpec {
  const char* command;
  const char* event;
  // Put directly before the exception's text, hence the colon and space at its end.
  const char* errorText;
  std::vector<RecordField> fields;  // empty: the payload is the bare timestamp
};

// The table is built on the first call and stays unchanged until the program exits, which lets the
// relay bodies keep references to its rows.
const std::vector<RelaySpec>& relaySpecs() {
  static const std::vector<RelaySpec> specs = {
      {"send_ctl_commands", "ctl-commands", "Failed to emit CTL commands: ",
       {{"column", "column", ArgType::U32}, {"commands", "commands", ArgType::TextArray}}},
      {"send_water_sync", "water-sync", "Failed to emit water sync: ",
       {{"syncData", "sync_data", ArgType::Any}}},
      {"send_water_cell_update", "water-cell-update", "Failed to emit water cell update: ",
       {{"cellData", "cell_data", ArgType::Any}}},
      {"send_wave_animation", "wave-animation", "Failed to emit wave animation: ",
       {{"waveData", "wave_data", ArgType::Any}}},
      {"send_reset_animation", "reset-animation", "Failed to emit reset animation: ", {}},
      {"send_stop_playback", "stop-playback", "Failed to emit stop playback: ", {}},
      {"send_audio_ended", "audio-ended", "Failed to emit audio ended: ", {}},
      {"update_playback_state", "playback-state", "Failed to emit playback state: ",
       {{"isPlaying", "is_playing", ArgType::Bool}}},
      {"send_status_update", "status-update", "Failed to emit status update: ",
       {{"message", "message", ArgType::Text}}},
      {"send_performance_mode", "performance-mode", "Failed to emit performance mode: ",
       {{"mode", "mode", ArgType::Text}}},
      {"send_fps_hover", "fps-hover", "Failed to emit FPS hover: ",
       {{"hovering", "hovering", ArgType::Bool}}},
  };
  return specs;
}

// Resolves the folder, creates it where needed, then replaces the file. The first step that fails
// ends the call with its own message, so nothing is written unless the folder is there.
CommandResult writeLog(const AppDataDirResolver& resolve, const char* fileName,
                       const char* writeError, const Json& args) {
  std::string error;
  auto dir = resolve(&error);
  if (!dir) return CommandResult::failure("Failed to get app data dir: " + error);
  std::error_code ec;
  // A folder that already exists leaves ec clear, so repeated writes pass this step.
  std::filesystem::create_directories(*dir, ec);
  if (ec) return CommandResult::failure("Failed to create app data dir: " + ec.message());
  // Borrows the string inside args without copying it. get_ref throws if the value is not a
  // string, so a command using this function has to declare content as Text.
  const auto& content = args["content"].get_ref<const std::string&>();
  if (!writeFileAtomically(*dir / fileName, content, &error))
    return CommandResult::failure(std::string(writeError) + error);
  return CommandResult::success();
}

}  // namespace

AppDataDirResolver defaultAppDataDirResolver(const std::string& identifier) {
  // The identifier is captured by value, as the resolver outlives this call. The environment is
  // read anew each time the resolver runs.
  return [identifier](std::string* error) -> std::optional<std::filesystem::path> {
    // A relative XDG_DATA_HOME counts as unset: with the value "data", HOME "/home/u" and
    // identifier "app", the result is /home/u/.local/share/app.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
      return std::filesystem::path(xdg) / identifier;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      if (error) *error = "the home folder is unknown (HOME is not set)";
      return std::nullopt;
    }
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  };
}

void registerRelayCommands(HostCommands& commands, EventHub& events) {
  for (const RelaySpec& relay : relaySpecs()) {
    CommandSpec def;
    def.name = relay.command;
    for (const RecordField& f : relay.fields) def.args.push_back({f.argKey, f.type});
    // Every relay takes a timestamp after its own fields, so the table leaves it out:
    // send_fps_hover ends up with hovering and timestamp.
    def.args.push_back({"timestamp", ArgType::U64});
    // Capturing relay by reference works only because it names a row of the static table; a copy
    // local to the loop would dangle once the command ran.
    def.body = [&events, &relay](const Json& args) {
      Json payload;
      // With timestamp 5, send_stop_playback emits the bare 5, while send_fps_hover with hovering
      // true emits {"hovering": true, "timestamp": 5}.
      if (relay.fields.empty()) {
        payload = args["timestamp"];
      } else {
        payload = Json::object();
        for (const RecordField& f : relay.fields) payload[f.fieldName] = args[f.argKey];
        payload["timestamp"] = args["timestamp"];
      }
      // An exception from the emit becomes a failed result with the relay's prefix, so the caller
      // gets an answer either way.
      try {
        events.emitEvent(relay.event, payload);
      } catch (const std::exception& e) {
        return CommandResult::failure(std::string(relay.errorText) + e.what());
      }
      return CommandResult::success();
    };
    commands.add(std::move(def));
  }
}

void registerLogCommands(HostCommands& commands, AppDataDirResolver appDataDir) {
  commands.add({"write_crash_log", {{"content", ArgType::Text}}, false,
                [appDataDir](const Json& args) {
                  return writeLog(appDataDir, "crash_log.txt", "Failed to write crash log: ", args);
                }});
  commands.add({"write_drift_log", {{"content", ArgType::Text}}, false,
                [appDataDir](const Json& args) {
                  return writeLog(appDataDir, "drift.txt", "Failed to write drift log: ", args);
                }});
}

void registerGreet(HostCommands& commands) {
  commands.add({"greet", {{"name", ArgType::Text}}, true, [](const Json& args) {
                  return CommandResult::success(
                      "Hello, " + args["name"].get<std::string>() + "! Greetings from Tival-Desktop.");
                }});
}

void registerShellCommands(HostCommands& commands, EventHub& events,
                           AppDataDirResolver appDataDir) {
  registerRelayCommands(commands, events);
  // The resolver is moved because this is its last use here.
  registerLogCommands(commands, std::move(appDataDir));
  registerGreet(commands);
}

}  // namespace tival
