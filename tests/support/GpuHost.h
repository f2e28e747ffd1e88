#pragma once
// The GPU command as the host serves it, answered on the calling thread:
// the command table with `update_particles_gpu` over one integrator.
#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "host/HostCommands.h"
#include "ports/Executor.h"

namespace tival {

struct GpuHost {
  InlineExecutor pool;
  HostCommands commands{pool};
  GpuIntegrator integrator;
  GpuHost() { registerGpuCommands(commands, integrator); }

  CommandResult call(Json args) {
    CommandResult out = CommandResult::failure("no answer");
    commands.invoke(UPDATE_PARTICLES_GPU, std::move(args), [&out](const CommandResult& r) { out = r; });
    return out;
  }
};

}  // namespace tival
