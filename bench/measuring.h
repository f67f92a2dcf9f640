// What the benchmarks' reports measure with: the clock, megabytes, and the
// built program they run whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>

namespace tarnik::bench {

// 10^6 bytes.
inline double mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

// The seconds f takes, by the clock.
inline double secondsOf(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The tarnik program of the build the running benchmark belongs to.
inline std::filesystem::path tarnikBinary() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarnik";
}

}  // namespace tarnik::bench
