/*
 * Binds the particle update command to the GPU integrator: the handler turns JSON records into GPU
 * particles, runs one step and turns the result back into JSON. The integrator is captured by
 * reference, so it must outlive the registered command.
 */
#include "gpu/GpuCommands.h"

#include "gpu/GpuCompute.h"
#include "gpu/ParticleRecords.h"
#include "host/HostCommands.h"

namespace tival {

void registerGpuCommands(HostCommands& commands, GpuIntegrator& integrator) {
  const std::vector<std::string> fields(PARTICLE_FIELD_NAMES.begin(), PARTICLE_FIELD_NAMES.end());
  commands.add({UPDATE_PARTICLES_GPU,
                {{"particlesData", ArgType::F32RecordArray, fields},
                 {"deltaTime", ArgType::F32},
                 {"gravity", ArgType::F32},
                 {"damping", ArgType::F32}},
                false,
                [&integrator](const Json& args) {
                  const Json& records = args["particlesData"];
                  // The answer takes the form of the request, so binary records come back packed,
                  // and so does an empty list.
                  const bool packed = records.is_binary();
                  const std::size_t count = recordCount(records);
                  if (count == 0) return CommandResult::success(recordsFromGpu(nullptr, 0, packed));
                  SimParams params;
                  params.deltaTime = args["deltaTime"].get<float>();
                  params.gravity = args["gravity"].get<float>();
                  params.damping = args["damping"].get<float>();
                  // The records widen straight into the GPU's buffer and
                  // narrow straight out of its read-back buffer.
                  Json answer;
                  // Both callbacks borrow locals of this handler, and the answer is used as soon
                  // as step() returns, so they must have finished by then.
                  const ParticleTransfer transfer{
                      count, [&records](GpuParticle* out) { writeGpuParticles(records, out); },
                      [&answer, count, packed](const GpuParticle* in) { answer = recordsFromGpu(in, count, packed); }};
                  if (std::string error = integrator.step(transfer, params); !error.empty())
                    return CommandResult::failure(error);
                  return CommandResult::success(std::move(answer));
                }});
}

}  // namespace tival
