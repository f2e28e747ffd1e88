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
                  const bool packed = records.is_binary();
                  std::vector<GpuParticle> particles = gpuParticlesFromJson(records);
                  if (particles.empty()) return CommandResult::success(jsonFromGpuParticles({}, packed));
                  SimParams params;
                  params.deltaTime = args["deltaTime"].get<float>();
                  params.gravity = args["gravity"].get<float>();
                  params.damping = args["damping"].get<float>();
                  if (std::string error = integrator.step(particles, params); !error.empty())
                    return CommandResult::failure(error);
                  return CommandResult::success(jsonFromGpuParticles(particles, packed));
                }});
}

}  // namespace tival
