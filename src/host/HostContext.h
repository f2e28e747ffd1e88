#pragma once
#include <filesystem>

#include "host/EventHub.h"
#include "host/FileService.h"
#include "host/HostCommands.h"
#include "host/HostConfig.h"
#include "host/ShellCommands.h"

namespace tival {

// What the host offers the page: its configuration, the command surface, the
// event channel and scoped file access.
struct HostContext {
  HostContext(Executor& pool, const std::filesystem::path& home, AppDataDirResolver appDataDir)
      : config(hostConfig()), commands(pool), files(FileService::defaultScope(home)),
        appDataDir(std::move(appDataDir)) {}

  void registerCommands() { registerShellCommands(commands, events, appDataDir); }

  const HostConfig& config;
  HostCommands commands;
  EventHub events;
  FileService files;
  AppDataDirResolver appDataDir;
};

}  // namespace tival
