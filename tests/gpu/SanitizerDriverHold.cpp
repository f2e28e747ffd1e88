// Under AddressSanitizer only: the software Vulkan driver (lavapipe, with
// the LLVM it loads) leaves a few small blocks unfreed when its instance is
// destroyed, and the Vulkan loader then unloads it, so the leak report at
// exit cannot name where they came from and nothing could tell them from a
// leak of ours. Keeping the driver loaded for the whole run lets the report
// name it, and scripts/lsan.supp leaves leaks inside it out.
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

namespace {
const bool isDriverHeld = [] {
  return dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}();
}  // namespace
#endif
