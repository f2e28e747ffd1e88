#pragma once
#include <filesystem>

#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "host/EventHub.h"
#include "host/FileService.h"
#include "host/HostCommands.h"
#include "host/HostConfig.h"
#include "host/ScreenRecorder.h"
#include "host/ShellCommands.h"

namespace tival {

// What the host offers the page: its configuration, the command surface, the
// event channel, scoped file access, the GPU particle integrator (which
// touches no GPU before its first use) and the screen recorder.
struct HostContext {
  HostContext(Executor& pool, const std::filesystem::path& home, AppDataDirResolver appDataDir)
      : config(hostConfig()), commands(pool), files(FileService::defaultScope(home)),
        appDataDir(std::move(appDataDir)) {}

  void registerCommands() {
    registerShellCommands(commands, events, appDataDir);
    registerGpuCommands(commands, gpu);
    registerScreenRecorderCommands(commands, recorder);
  }

  const HostConfig& config;
  HostCommands commands;
  EventHub events;
  FileService files;
  AppDataDirResolver appDataDir;
  GpuIntegrator gpu;
  // The screen recorder's slot; its encoder download is set up by the
  // application once the settings store exists.
  ScreenRecorder recorder;
};

}  // namespace tival
