#pragma once
#include <vector>

#include "gpu/ParticleRecords.h"

namespace tival {

// The particle kernel's rule on the CPU, the reference the GPU result is
// checked against: live particles (age < life) gain gravity, are damped,
// move and age by one step; dead ones stay exactly as they are.
void stepParticlesCpu(std::vector<ParticleData>& particles, const SimParams& params);

// The page's own update that the GPU test times against the integrator: the
// same motion for every particle, with life running down instead of age up.
void stepParticlesPage(std::vector<ParticleData>& particles, const SimParams& params);

// The largest relative difference |a − b| / max(|a|, |b|) over every field of
// two equally long lists (0 where both values are 0); infinity when their
// lengths differ.
double maxRelativeDifference(const std::vector<ParticleData>& a, const std::vector<ParticleData>& b);

}  // namespace tival
