#pragma once
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page/MessageBus.h"
#include "util/Json.h"

namespace tival {

class EventHub;
class Simulator;

// One level control's commands: the off command and the five level commands.
struct CtlMapping {
  std::string controlId;
  std::string off;
  std::array<std::string, 5> levels;
};

// Searched in this order; the first entry whose off or level command equals
// the command text wins.
extern const std::vector<CtlMapping> CTL_CODES;

// The simulator's command interface: turns CTL command batches and in-page
// messages into control changes, light colours and wave-valve state, and
// sends back what the editor needs to know (`wave_cycle_length`).
class SimulatorCTL {
 public:
  struct ControlLevel {
    std::string controlId;
    int level = 0;
  };

  // Registers on the bus (and on the host's `ctl-commands` event when a hub
  // is given); unregisters from the bus on destruction.
  SimulatorCTL(Simulator& simulator, MessageBus& bus, EventHub* hub = nullptr);
  ~SimulatorCTL();
  SimulatorCTL(const SimulatorCTL&) = delete;
  SimulatorCTL& operator=(const SimulatorCTL&) = delete;

  // ---- code tables -----------------------------------------------------------
  static std::optional<std::string> getCTLCode(const std::string& controlId,
                                                std::optional<int> level);
  std::optional<std::string> getCurrentCTLCode(const std::string& controlId) const;
  Json getAllCurrentCTLCodes() const;
  static const CtlMapping* getMapping(const std::string& controlId);
  static const std::vector<CtlMapping>& getAllMappings() { return CTL_CODES; }
  static std::optional<ControlLevel> findControlFromCTL(const std::string& command);

  // ---- commands ----------------------------------------------------------------
  bool executeCTL(const std::string& command);
  bool executeSweepCTL(const std::string& command);
  // Why a batch would pass over `command` without acting on it (unknown
  // code, a value its code does not take, a colour that is not RRGGBB), or
  // nothing when the simulator acts on it.
  static std::optional<std::string> whyIgnored(const std::string& command);
  // One `ctl_commands` batch (the message's data).
  void applyBatch(const Json& data);

  // ---- messages ----------------------------------------------------------------
  // Looks the message's type up in the message table and runs its handler.
  void handleMessage(const Json& message);

  // The brightness dialog belongs to the view; it hooks in here.
  std::function<void()> onShowBrightnessDialog;

  const std::optional<std::string>& lastSweepDirection() const { return lastSweepDirection_; }

 private:
  // One row of the message table: a type, whether the message must be
  // addressed to the water, and its handler (message, data).
  struct Route {
    std::string_view type;
    bool isWaterOnly;
    void (SimulatorCTL::*handler)(const Json& message, const Json& data);
  };
  static std::span<const Route> routes();
  static const Route* findRoute(std::string_view type);

  void handleSetPerformanceMode(const Json& message, const Json& data);
  void handleStopPlayback(const Json& message, const Json& data);
  void handleApplyCtlCommand(const Json& message, const Json& data);
  void handleCtlCommands(const Json& message, const Json& data);
  void handleResetAll(const Json& message, const Json& data);
  void handleResetFountain(const Json& message, const Json& data);
  void handleResetAnimation(const Json& message, const Json& data);
  void handleWaterSync(const Json& message, const Json& data);
  void handleWaterCellUpdate(const Json& message, const Json& data);
  void handleControlUpdate(const Json& message, const Json& data);
  void handleSetModuleLighting(const Json& message, const Json& data);
  void handlePeacockLighting(const Json& message, const Json& data);
  void handleWaveAnimation(const Json& message, const Json& data);
  void handleWaveStop(const Json& message, const Json& data);
  void handleShowBrightnessDialog(const Json& message, const Json& data);

  void resetLights(const Json& lightRecords);
  void applyLightRecords(const Json& lightRecords, bool isPlayback, bool hasPeacockChildren);
  void setValveFromCommand(int address, const Json& value);

  Simulator& simulator_;
  MessageBus& bus_;
  MessageBus::ListenerId listenerId_ = 0;
  std::optional<std::string> lastSweepDirection_;
};

}  // namespace tival
