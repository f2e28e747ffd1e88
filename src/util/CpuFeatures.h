#pragma once

namespace tival {

// Whether this processor runs AVX2 code (asked once). Code built for it
// with __attribute__((target("avx2"))) must be called only when true.
inline bool hasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace tival
