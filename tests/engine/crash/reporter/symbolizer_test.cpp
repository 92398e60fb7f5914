// Resolving addresses of this very test program: a function of its own gives its module,
// section, demangled name and source line; addresses outside every module give nothing.
#include "engine/crash/reporter/symbolizer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace Kivo {
namespace {

__attribute__((noinline)) int SymbolizerProbe(int x) {
  asm volatile("" ::: "memory");
  return x * 3 + 1;
}

std::string SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(SymbolizerTest, OwnFunctionResolvesToNameFileAndLine) {
  Symbolizer symbolizer(getpid());
  ASSERT_TRUE(symbolizer.IsValid()) << symbolizer.GetError();
  const uint64_t address = reinterpret_cast<uint64_t>(&SymbolizerProbe) + 1;
  const ResolvedFrame frame = symbolizer.Resolve(address, false);
  EXPECT_EQ(frame.mPc, address);
  EXPECT_EQ(frame.mModule, SelfPath());
  EXPECT_TRUE(frame.mHasSection);
  EXPECT_GT(frame.mSection, 0);
  EXPECT_EQ(frame.mSymbol, "Kivo::(anonymous namespace)::SymbolizerProbe(int)");
  EXPECT_EQ(frame.mSymbolOffset, 1u);
  EXPECT_NE(frame.mFile.find("symbolizer_test.cpp"), std::string::npos) << frame.mFile;
  EXPECT_GE(frame.mLine, 14) << "the probe's first lines";
  EXPECT_LE(frame.mLine, 16);
}

TEST(SymbolizerTest, ReturnAddressIsLookedUpInsideTheCall) {
  Symbolizer symbolizer(getpid());
  // The byte after the probe's last instruction may start another function: as a return
  // address it still belongs to the probe.
  const uint64_t start = reinterpret_cast<uint64_t>(&SymbolizerProbe);
  const ResolvedFrame exact = symbolizer.Resolve(start, true);
  EXPECT_NE(exact.mSymbol, "Kivo::(anonymous namespace)::SymbolizerProbe(int)")
      << "one byte before the start is not the probe";
  const ResolvedFrame inside = symbolizer.Resolve(start + 2, true);
  EXPECT_EQ(inside.mSymbol, "Kivo::(anonymous namespace)::SymbolizerProbe(int)");
  EXPECT_EQ(inside.mSymbolOffset, 2u) << "offsets are of the address itself";
}

TEST(SymbolizerTest, UnknownAddressesAndProcessesGiveEmptyFrames) {
  Symbolizer symbolizer(getpid());
  for (uint64_t address : {uint64_t{0}, uint64_t{0x10}, uint64_t{0x1000}}) {
    const ResolvedFrame frame = symbolizer.Resolve(address, false);
    EXPECT_EQ(frame.mPc, address);
    EXPECT_TRUE(frame.mModule.empty()) << address;
    EXPECT_TRUE(frame.mSymbol.empty()) << address;
    EXPECT_EQ(frame.mLine, 0);
  }
  Symbolizer gone(-5);
  EXPECT_FALSE(gone.IsValid());
  EXPECT_FALSE(gone.GetError().empty());
  EXPECT_TRUE(gone.Resolve(reinterpret_cast<uint64_t>(&SymbolizerProbe), false).mSymbol.empty());
}

}  // namespace
}  // namespace Kivo
