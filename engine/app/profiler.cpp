/*
 * Times named sections against a nanosecond clock: Start empties the section map and notes the
 * run's start, each outermost Begin/End pair of a name adds its span to that name's total and
 * longest, Stop fixes the run's length in ms, and Report turns the totals into lines with their
 * share of that length. Begin and End return at once unless a run is going.
 */
#include "engine/app/profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Kivo {

Profiler::Profiler(NanoClock clock) : mClock(std::move(clock)) {}

uint64_t Profiler::Now() const {
  // A clock handed to the constructor wins over steady_clock.
  if (mClock) return mClock();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void Profiler::Start() {
  mSections.clear();
  mElapsedMs = 0;
  mRunStart = Now();
  mRunning = true;
}

void Profiler::Stop() {
  if (!mRunning) return;
  mElapsedMs = static_cast<double>(Now() - mRunStart) / 1e6;
  mRunning = false;
}

void Profiler::Begin(const std::string& name) {
  if (!mRunning) return;
  Section& section = mSections[name];
  // Only the outermost Begin counts a call and takes the start time: Begin, Begin, End, End of "a"
  // is one call spanning from the first Begin to the last End.
  if (section.mDepth++ == 0) {
    ++section.mCalls;
    section.mStart = Now();
  }
}

void Profiler::End(const std::string& name) {
  if (!mRunning) return;
  auto it = mSections.find(name);
  // An unmatched End is ignored, including one whose Begin came before a Start cleared the map.
  if (it == mSections.end() || it->second.mDepth == 0) return;  // End without Begin
  Section& section = it->second;
  // An inner End only unwinds the depth; the time is added once, at the outermost End.
  if (--section.mDepth > 0) return;
  const uint64_t spent = Now() - section.mStart;
  section.mTotal += spent;
  section.mLongest = std::max(section.mLongest, spent);
}

std::string Profiler::Report() const {
  const double totalMs =
      mRunning ? static_cast<double>(Now() - mRunStart) / 1e6 : mElapsedMs;
  char line[512];
  snprintf(line, sizeof line, "Total Time: %.2f\n", totalMs);
  std::string text = line;
  for (const auto& [name, section] : mSections) {
    const double ms = static_cast<double>(section.mTotal) / 1e6;
    // A zero-length run gives 0% instead of dividing by zero.
    const double share = totalMs > 0 ? ms * 100.0 / totalMs : 0.0;
    const double average = section.mCalls > 0 ? ms / section.mCalls : 0.0;
    // "%%" prints a literal percent sign before the share; snprintf cuts a line longer than 511
    // characters.
    snprintf(line, sizeof line, "%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n",
             name.c_str(), section.mCalls, share, ms, average,
             static_cast<double>(section.mLongest) / 1e6);
    text += line;
  }
  return text;
}

}  // namespace Kivo
