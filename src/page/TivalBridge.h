#pragma once
#include <functional>
#include <map>
#include <string>

#include "util/Json.h"

namespace tival {

// A table of public operations by name (`SimulatorAPI`, `AudioGridAPI`).
class OperationTable {
 public:
  using Operation = std::function<void(const Json& data)>;
  void add(const std::string& name, Operation op) { ops_[name] = std::move(op); }
  // Calls the named operation; returns false (doing nothing) when none exists.
  bool call(const std::string& name, const Json& data) const {
    auto it = ops_.find(name);
    if (it == ops_.end()) return false;
    it->second(data);
    return true;
  }
  bool has(const std::string& name) const { return ops_.count(name) != 0; }

 private:
  std::map<std::string, Operation> ops_;
};

// The direct-call alternative to the message bus.
class TivalBridge {
 public:
  TivalBridge(const OperationTable& simulatorApi, const OperationTable& audioGridApi)
      : simulator_(simulatorApi), audioGrid_(audioGridApi) {}
  bool sendToSimulator(const std::string& operation, const Json& data) const {
    return simulator_.call(operation, data);
  }
  bool sendToAudioGrid(const std::string& operation, const Json& data) const {
    return audioGrid_.call(operation, data);
  }

 private:
  const OperationTable& simulator_;
  const OperationTable& audioGrid_;
};

}  // namespace tival
