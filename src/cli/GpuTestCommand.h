#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tival {

// `tival gpu-test [--particles N] [--runs K]`: the GPU Acceleration Test
// without a window. After one untimed warm-up call it times K page-side
// updates and K `update_particles_gpu` calls on N random particles and
// checks every GPU result against the CPU reference step. Prints the device,
// the median times and the largest relative difference. 0 when every result
// is within the tolerance, 1 when one is not or no GPU device works, 2 for
// wrong arguments.
int runGpuTest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr const char* GPU_TEST_USAGE =
    "gpu-test [--particles N] [--runs K]   time the GPU particle step against the CPU and check its results";

}  // namespace tival
