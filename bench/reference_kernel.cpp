#include "bench/reference_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace bench {
namespace {
constexpr float kSoftening = 0.025f;
constexpr int kLanes = 16;

// A bit mask instead of a select: the compiler will not if-convert a select over a division.
inline float Keep(float v, bool keep) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0u - static_cast<std::uint32_t>(keep);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
}  // namespace

__attribute__((target_clones("avx2", "default")))
void ReferenceForces(const SoABodies& t, const SoABodies& s, float* fx, float* fy) {
  for (int i0 = 0; i0 < t.count; i0 += kLanes) {
    const int lanes = std::min(kLanes, t.count - i0);
    float px[kLanes] = {}, py[kLanes] = {}, m[kLanes] = {}, sx[kLanes] = {}, sy[kLanes] = {};
    for (int l = 0; l < lanes; ++l) {
      px[l] = t.x[i0 + l];
      py[l] = t.y[i0 + l];
      m[l] = t.mass[i0 + l];
    }
    for (int j = 0; j < s.count; ++j) {
      const float ax = s.x[j], ay = s.y[j], M = s.mass[j], ne = -s.effect[j];
      for (int l = 0; l < kLanes; ++l) {
        float dx = px[l] - ax, dy = py[l] - ay;
        float r = std::sqrt(dx * dx + dy * dy);
        float ux = dx / r, uy = dy / r;
        float q = r * r + kSoftening;
        float q15 = q * std::sqrt(q);
        float gx = ux * ne * M * m[l] * r / q15;
        float gy = uy * ne * M * m[l] * r / q15;
        sx[l] += Keep(gx, r != 0.0f);
        sy[l] += Keep(gy, r != 0.0f);
      }
    }
    for (int l = 0; l < lanes; ++l) {
      fx[i0 + l] = sx[l];
      fy[i0 + l] = sy[l];
    }
  }
}

}  // namespace bench
