#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/ParticleRecords.h"

namespace tival {

class GpuCompute;

// Where one integrator call spent its time (milliseconds).
struct GpuStepTimings {
  double uploadMs = 0;    // per-call buffers created and filled
  double dispatchMs = 0;  // kernel and copy recorded, submitted, waited for
  double readBackMs = 0;  // the staging buffer mapped and copied out
};

// A step's particles as the caller holds them. `write` puts the `count`
// storage records into the GPU's upload buffer and `read` takes the stepped
// ones from its read-back buffer, so records go straight between the
// caller's form and the device's memory with no storage copy in between.
struct ParticleTransfer {
  std::size_t count = 0;
  std::function<void(GpuParticle* out)> write;
  std::function<void(const GpuParticle* in)> read;
};

// The host's GPU particle integrator. Nothing touches Vulkan until the first
// step: that call picks the device and builds the pipeline, which are then
// kept for the integrator's life. A failed start leaves nothing behind, so
// the next step tries again. Steps are served one at a time.
//
// TIVAL_GPU_DISABLE=1 in the environment hides every device (tests of the
// path without one).
class GpuIntegrator {
 public:
  GpuIntegrator();
  ~GpuIntegrator();
  GpuIntegrator(const GpuIntegrator&) = delete;
  GpuIntegrator& operator=(const GpuIntegrator&) = delete;

  // Advances every particle by one step (params.particleCount is set here).
  // "" on success, otherwise the error text for the page.
  std::string step(std::vector<GpuParticle>& particles, SimParams params, GpuStepTimings* timings = nullptr);
  std::string step(const ParticleTransfer& particles, SimParams params, GpuStepTimings* timings = nullptr);

  // The device that runs the steps ("llvmpipe (LLVM 15.0.6, 256 bits)"), or
  // "" before the first successful start.
  std::string deviceName() const;
  // How many compute pipelines this integrator has built (1 once started).
  int pipelineCreations() const { return pipelineCreations_.load(); }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<GpuCompute> compute_;
  std::atomic<int> pipelineCreations_{0};
};

}  // namespace tival
