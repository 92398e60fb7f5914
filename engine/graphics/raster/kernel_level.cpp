/*
 * Works out the kernel level: the CPU's highest level, probed once, capped by a limit kept in an
 * atomic int so that any thread can change it.
 */
#include "engine/graphics/raster/kernel_level.h"

#include <algorithm>
#include <atomic>

namespace Kivo::raster {

namespace {
std::atomic<int> gLimit{static_cast<int>(KernelLevel::kAvx512)};

KernelLevel DetectCpu() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  // The AVX-512 level also runs AVX2 code, so a CPU without AVX2 stays at baseline.
  if (!__builtin_cpu_supports("avx2")) return KernelLevel::kBaseline;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl"))
    return KernelLevel::kAvx512;
  return KernelLevel::kAvx2;
#else
  return KernelLevel::kBaseline;
#endif
}
}  // namespace

KernelLevel CpuKernelLevel() {
  static const KernelLevel kCpu = DetectCpu();
  return kCpu;
}

KernelLevel SetKernelLevelLimit(KernelLevel limit) {
  return static_cast<KernelLevel>(gLimit.exchange(static_cast<int>(limit)));
}

KernelLevel ActiveKernelLevel() {
  return std::min(CpuKernelLevel(), static_cast<KernelLevel>(gLimit.load(std::memory_order_relaxed)));
}

}  // namespace Kivo::raster
