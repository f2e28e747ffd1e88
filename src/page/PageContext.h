#pragma once
#include "page/MessageBus.h"
#include "page/StatusBarModel.h"
#include "page/TivalBridge.h"
#include "page/TivalState.h"
#include "document/CommandCache.h"
#include "document/State.h"
#include "document/WaveConfig.h"
#include "ports/Scheduler.h"
#include "ports/SettingsStore.h"

namespace tival {

// The single instances of the editor page, owned here and handed to the
// modules that need them (no globals).
struct PageContext {
  PageContext(Scheduler& scheduler, SettingsStore& settings)
      : scheduler(scheduler), settings(settings), bus(&scheduler), bridge(simulatorApi, audioGridApi) {}
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

  Scheduler& scheduler;
  SettingsStore& settings;
  State state;
  CommandCache commandCache;
  WaveConfigCache waveConfigs;
  MessageBus bus;
  TivalState tivalState;
  StatusBarModel statusBar;
  OperationTable simulatorApi;  // SimulatorAPI
  OperationTable audioGridApi;  // AudioGridAPI
  TivalBridge bridge;
};

}  // namespace tival
