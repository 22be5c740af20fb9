#include "simulation/gravity_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "simulation/universe.h"

// Built with -O3 -fno-math-errno -ffp-contract=off (see CMakeLists.txt): the square roots stay
// inline and nothing is fused, so the vector lanes round exactly like Universe::PairForce.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define TESSALY_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSALY_VECTOR_CLONES
#endif

namespace gravity {
namespace {

constexpr int kLanes = 16;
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

}  // namespace

TESSALY_VECTOR_CLONES
void SumForces(const GravitySources& sources, const float* px, const float* py, const float* m, const int* skip, int n,
               float* fx, float* fy) {
  const float* sx = sources.x.data();
  const float* sy = sources.y.data();
  const float* sm = sources.mass.data();
  const float* se = sources.effect.data();
  const int count = sources.size();
  for (int i0 = 0; i0 < n; i0 += kLanes) {
    const int lanes = std::min(kLanes, n - i0);
    float lx[kLanes] = {}, ly[kLanes] = {}, lm[kLanes] = {}, accx[kLanes] = {}, accy[kLanes] = {};
    int ls[kLanes];
    for (int l = 0; l < kLanes; ++l) ls[l] = -1;
    for (int l = 0; l < lanes; ++l) {
      lx[l] = px[i0 + l];
      ly[l] = py[i0 + l];
      lm[l] = m[i0 + l];
      ls[l] = skip ? skip[i0 + l] : -1;
    }
    for (int j = 0; j < count; ++j) {
      const float ax = sx[j], ay = sy[j], M = sm[j], ne = -se[j];
      for (int l = 0; l < kLanes; ++l) {
        float dx = lx[l] - ax, dy = ly[l] - ay;
        float r = std::sqrt(dx * dx + dy * dy);
        float ux = dx / r, uy = dy / r;
        float s = r * r + Universe::kSoftening;
        float s15 = s * std::sqrt(s);
        float gx = ux * ne * M * lm[l] * r / s15;
        float gy = uy * ne * M * lm[l] * r / s15;
        bool keep = (r != 0.0f) & (ls[l] != j);
        accx[l] += Keep(gx, keep);
        accy[l] += Keep(gy, keep);
      }
    }
    for (int l = 0; l < lanes; ++l) {
      fx[i0 + l] = accx[l];
      fy[i0 + l] = accy[l];
    }
  }
}

TESSALY_VECTOR_CLONES
eng::Vec2 ForceAt(const GravitySources& sources, eng::Vec2 p, float m) {
  // The pair forces are independent and vectorise; their sum must keep the list order, so it is
  // taken one pair at a time after each chunk.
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
      float s = r * r + Universe::kSoftening;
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

}  // namespace gravity
