// Instruction-set levels of the software pixel kernels (row operations and the filtered
// stretch). Every level writes identical bytes; a higher one is only faster. The
// dispatch takes the highest level the CPU runs, capped by a limit that tests and
// benchmarks lower to measure or check the narrower kernels on a wider machine.
#pragma once

namespace Kivo::raster {

// Ordered: each level includes the ones below it. kBaseline is SSE2 on x86-64 and plain
// C++ elsewhere; kAvx512 means AVX-512 F, BW and VL together with AVX2.
enum class KernelLevel { kBaseline = 0, kAvx2 = 1, kAvx512 = 2 };

// Highest level this CPU (and build) runs. Constant for the process.
KernelLevel CpuKernelLevel();

// Caps the level the dispatch chooses (default kAvx512, i.e. no cap). Any thread; calls
// already running finish on the kernels they started with. Returns the previous limit.
KernelLevel SetKernelLevelLimit(KernelLevel limit);

// min(CpuKernelLevel(), the limit): the level the kernels run at now.
KernelLevel ActiveKernelLevel();

}  // namespace Kivo::raster
