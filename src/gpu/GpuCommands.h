#pragma once

namespace tival {

class GpuIntegrator;
class HostCommands;

inline constexpr const char* UPDATE_PARTICLES_GPU = "update_particles_gpu";

// `update_particles_gpu {particlesData, deltaTime, gravity, damping}`: every
// particle advanced by one step on `integrator`, returned in the same order.
// Records with a missing, non-numeric or non-finite field are refused by the
// command layer before the GPU is touched; an empty list comes back empty
// without touching it.
void registerGpuCommands(HostCommands& commands, GpuIntegrator& integrator);

}  // namespace tival
