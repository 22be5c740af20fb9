#include "simulation/gravity_kernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>


// Built with -O3 -fno-math-errno -ffp-contract=off (see CMakeLists.txt): the square roots stay
// inline and nothing is fused, so the vector lanes round exactly like Universe::PairForce (simulation/universe.cpp).
//
// The loops are written once, as templates over the number of lanes, and instantiated inside
// functions that carry a processor level: the compiler vectorises each copy for its level. Lanes
// are plain arrays rather than intrinsics, so the same source vectorises for NEON and wasm SIMD128.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSALY_PORTABLE_GRAVITY)
#define TESSALY_GRAVITY_X86 1
// Generic tuning keeps to 256-bit vectors even where 512 bits are there; the file is built with
// -mprefer-vector-width=512 (see CMakeLists.txt), which GCC can also be told function by function.
#if defined(__clang__)
#define TESSALY_LEVEL_V3 __attribute__((target("arch=x86-64-v3")))
#define TESSALY_LEVEL_V4 __attribute__((target("arch=x86-64-v4"), min_vector_width(512)))
#else
#define TESSALY_LEVEL_V3 __attribute__((target("arch=x86-64-v3")))
#define TESSALY_LEVEL_V4 __attribute__((target("arch=x86-64-v4,prefer-vector-width=512")))
#endif
#endif

namespace gravity {
namespace {

constexpr int kChunk = 256;

// v where keep holds, +0 elsewhere; a bit mask rather than a branch so that the loop vectorises.
// Adding +0 leaves a sum that started at +0 unchanged, so a dropped pair is as good as skipped.
inline float Keep(float v, bool keep) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0u - static_cast<std::uint32_t>(keep);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Up to Lanes targets (`lanes` of them) against every source; idle lanes hold mass 0 at the origin
// and are never written back.
template <int Lanes>
[[gnu::always_inline]] inline void SumForcesBlock(const GravitySources& sources, const float* px, const float* py,
                                                  const float* m, int lanes, float* fx, float* fy) {
  const float* sx = sources.x.data();
  const float* sy = sources.y.data();
  const float* sm = sources.mass.data();
  const float* se = sources.effect.data();
  const int count = sources.size();
  float lx[Lanes] = {}, ly[Lanes] = {}, lm[Lanes] = {}, accx[Lanes] = {}, accy[Lanes] = {};
  for (int l = 0; l < lanes; ++l) {
    lx[l] = px[l];
    ly[l] = py[l];
    lm[l] = m[l];
  }
  for (int j = 0; j < count; ++j) {
    const float ax = sx[j], ay = sy[j], M = sm[j], ne = -se[j];
    for (int l = 0; l < Lanes; ++l) {
      float dx = lx[l] - ax, dy = ly[l] - ay;
      float r = std::sqrt(dx * dx + dy * dy);
      float ux = dx / r, uy = dy / r;
      float s = r * r + kSoftening;
      float s15 = s * std::sqrt(s);
      float gx = ux * ne * M * lm[l] * r / s15;
      float gy = uy * ne * M * lm[l] * r / s15;
      accx[l] += Keep(gx, r != 0.0f);
      accy[l] += Keep(gy, r != 0.0f);
    }
  }
  for (int l = 0; l < lanes; ++l) {
    fx[l] = accx[l];
    fy[l] = accy[l];
  }
}

// The last `lanes` targets: a half-width block when they fit in one, down to four lanes, so that a
// small universe does not pay for a register of idle lanes.
template <int Lanes>
[[gnu::always_inline]] inline void SumForcesTail(const GravitySources& sources, const float* px, const float* py,
                                                 const float* m, int lanes, float* fx, float* fy) {
  if constexpr (Lanes > 4) {
    if (lanes <= Lanes / 2) {
      SumForcesTail<Lanes / 2>(sources, px, py, m, lanes, fx, fy);
      return;
    }
  }
  SumForcesBlock<Lanes>(sources, px, py, m, lanes, fx, fy);
}

template <int Lanes>
[[gnu::always_inline]] inline void SumForcesLoop(const GravitySources& sources, const float* px, const float* py,
                                                 const float* m, int n, float* fx, float* fy) {
  int i0 = 0;
  for (; i0 + Lanes <= n; i0 += Lanes) SumForcesBlock<Lanes>(sources, px + i0, py + i0, m + i0, Lanes, fx + i0, fy + i0);
  if (i0 < n) SumForcesTail<Lanes>(sources, px + i0, py + i0, m + i0, n - i0, fx + i0, fy + i0);
}

// The pair forces are independent and vectorise; their sum must keep the list order, so it is taken
// one pair at a time after each chunk.
[[gnu::always_inline]] inline eng::Vec2 ForceAtLoop(const GravitySources& sources, eng::Vec2 p, float m) {
  float gx[kChunk], gy[kChunk];
  float totalx = 0.0f, totaly = 0.0f;
  const int count = sources.size();
  for (int j0 = 0; j0 < count; j0 += kChunk) {
    const int len = std::min(kChunk, count - j0);
    const float* sx = sources.x.data() + j0;
    const float* sy = sources.y.data() + j0;
    const float* sm = sources.mass.data() + j0;
    const float* se = sources.effect.data() + j0;
    for (int j = 0; j < len; ++j) {
      float dx = p.x - sx[j], dy = p.y - sy[j];
      float r = std::sqrt(dx * dx + dy * dy);
      float ux = dx / r, uy = dy / r;
      float s = r * r + kSoftening;
      float s15 = s * std::sqrt(s);
      float ne = -se[j];
      gx[j] = Keep(ux * ne * sm[j] * m * r / s15, r != 0.0f);
      gy[j] = Keep(uy * ne * sm[j] * m * r / s15, r != 0.0f);
    }
    for (int j = 0; j < len; ++j) {
      totalx += gx[j];
      totaly += gy[j];
    }
  }
  return {totalx, totaly};
}

using SumForcesFn = void (*)(const GravitySources&, const float*, const float*, const float*, int, float*, float*);
using ForceAtFn = eng::Vec2 (*)(const GravitySources&, eng::Vec2, float);

struct Kernels {
  Path path;
  SumForcesFn sumForces;
  ForceAtFn forceAt;
};

// Sixteen lanes fill four SSE2, NEON or SIMD128 registers: enough independent work to keep the
// divider busy without running out of registers.
void SumForcesPortable(const GravitySources& s, const float* px, const float* py, const float* m, int n, float* fx,
                       float* fy) {
  SumForcesLoop<16>(s, px, py, m, n, fx, fy);
}
eng::Vec2 ForceAtPortable(const GravitySources& s, eng::Vec2 p, float m) { return ForceAtLoop(s, p, m); }

#if defined(TESSALY_GRAVITY_X86)
// Thirty-two lanes are four AVX2 registers; with two the divisions wait on each other.
TESSALY_LEVEL_V3 void SumForcesV3(const GravitySources& s, const float* px, const float* py, const float* m, int n,
                                  float* fx, float* fy) {
  SumForcesLoop<32>(s, px, py, m, n, fx, fy);
}
TESSALY_LEVEL_V3 eng::Vec2 ForceAtV3(const GravitySources& s, eng::Vec2 p, float m) { return ForceAtLoop(s, p, m); }

// Sixteen lanes are one AVX-512 register.
TESSALY_LEVEL_V4 void SumForcesV4(const GravitySources& s, const float* px, const float* py, const float* m, int n,
                                  float* fx, float* fy) {
  SumForcesLoop<16>(s, px, py, m, n, fx, fy);
}
TESSALY_LEVEL_V4 eng::Vec2 ForceAtV4(const GravitySources& s, eng::Vec2 p, float m) { return ForceAtLoop(s, p, m); }

bool HasV3() {
  __builtin_cpu_init();
#if defined(__clang__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
#else
  return __builtin_cpu_supports("x86-64-v3");
#endif
}
bool HasV4() {
  __builtin_cpu_init();
#if defined(__clang__)
  return HasV3() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd");
#else
  return __builtin_cpu_supports("x86-64-v4");
#endif
}
#endif

constexpr Kernels kPortable{Path::Portable, &SumForcesPortable, &ForceAtPortable};
#if defined(TESSALY_GRAVITY_X86)
constexpr Kernels kV3{Path::X86_64_V3, &SumForcesV3, &ForceAtV3};
constexpr Kernels kV4{Path::X86_64_V4, &SumForcesV4, &ForceAtV4};
#endif

struct Registry {
  std::array<Path, 3> paths{};
  int count = 0;
  std::array<const Kernels*, 3> kernels{};
  Registry() {
    auto add = [this](const Kernels& k) {
      paths[static_cast<size_t>(count)] = k.path;
      kernels[static_cast<size_t>(count)] = &k;
      ++count;
    };
    add(kPortable);
#if defined(TESSALY_GRAVITY_X86)
    if (HasV3()) add(kV3);
    if (HasV4()) add(kV4);
#endif
  }
};

const Registry& Paths() {
  static const Registry registry;
  return registry;
}

std::atomic<const Kernels*>& Current() {
  static std::atomic<const Kernels*> current{Paths().kernels[static_cast<size_t>(Paths().count - 1)]};
  return current;
}

}  // namespace

const char* PathName(Path path) {
  switch (path) {
    case Path::Portable: return "portable";
    case Path::X86_64_V3: return "x86-64-v3";
    case Path::X86_64_V4: return "x86-64-v4";
  }
  return "?";
}

std::span<const Path> AvailablePaths() {
  const Registry& r = Paths();
  return {r.paths.data(), static_cast<size_t>(r.count)};
}

Path CurrentPath() { return Current().load(std::memory_order_relaxed)->path; }

bool UsePath(Path path) {
  const Registry& r = Paths();
  for (int i = 0; i < r.count; ++i) {
    if (r.paths[static_cast<size_t>(i)] == path) {
      Current().store(r.kernels[static_cast<size_t>(i)], std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

void SumForces(const GravitySources& sources, const float* px, const float* py, const float* m, int n, float* fx,
               float* fy) {
  if (n <= 0) return;
  Current().load(std::memory_order_relaxed)->sumForces(sources, px, py, m, n, fx, fy);
}

eng::Vec2 ForceAt(const GravitySources& sources, eng::Vec2 p, float m) {
  return Current().load(std::memory_order_relaxed)->forceAt(sources, p, m);
}

}  // namespace gravity
