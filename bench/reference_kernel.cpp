/*
 * Computes the softened pull of a set of source bodies on each target body, pair by pair, as
 * yardsticks for timing the simulation's own gravity step. One plain loop is compiled once per
 * instruction set and chosen by the path the caller names, while hand-written AVX-512 and AVX2
 * kernels repeat the same arithmetic and are chosen by asking the processor. Both kinds add the
 * sources in array order and overwrite the outputs, so earlier contents of fx and fy don't matter.
 * The only state kept between calls is the cached answer about processor features.
 */
#include "bench/reference_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Clang defines __GNUC__ too, so both compilers get the x86 kernels; other builds keep just the
// portable loop.
#define BENCH_X86 1
#endif

namespace bench {
namespace {
// Added to the squared distance, it keeps the divisor above zero: as r nears 0, q15 nears 0.025 *
// sqrt(0.025), about 0.004.
constexpr float kSoftening = 0.025f;
// Sixteen floats fill one 512-bit register or two 256-bit ones.
constexpr int kLanes = 16;

// A bit mask instead of a select: the compiler will not if-convert a select over a division.
inline float Keep(float v, bool keep) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // True gives 0 - 1 = 0xFFFFFFFF and leaves v as it is; false gives 0 and turns even a NaN into
  // +0.
  bits &= 0u - static_cast<std::uint32_t>(keep);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Must be inlined: each wrapper below then compiles its own copy of this body for its own
// instruction set, which a shared out-of-line function would not get.
[[gnu::always_inline]] inline void Reference(const SoABodies& t, const SoABodies& s, float* fx, float* fy) {
  for (int i0 = 0; i0 < t.count; i0 += kLanes) {
    const int lanes = std::min(kLanes, t.count - i0);
    // Zero-filled, so the unused lanes of a short last block hold massless targets; with 20
    // targets the second block has 4 real lanes.
    float px[kLanes] = {}, py[kLanes] = {}, m[kLanes] = {}, sx[kLanes] = {}, sy[kLanes] = {};
    for (int l = 0; l < lanes; ++l) {
      px[l] = t.x[i0 + l];
      py[l] = t.y[i0 + l];
      m[l] = t.mass[i0 + l];
    }
    for (int j = 0; j < s.count; ++j) {
      const float ax = s.x[j], ay = s.y[j], M = s.mass[j], ne = -s.effect[j];
      // Runs over all kLanes, not just the real ones, so that the trip count is a constant the
      // compiler can vectorize.
      for (int l = 0; l < kLanes; ++l) {
        float dx = px[l] - ax, dy = py[l] - ay;
        float r = std::sqrt(dx * dx + dy * dy);
        float ux = dx / r, uy = dy / r;
        float q = r * r + kSoftening;
        float q15 = q * std::sqrt(q);
        // For a target at (3, 4), a source at the origin and unit masses and effect: r = 5, q15 is
        // about 125.19, and the force is about (-0.024, -0.032), towards the source. The factors
        // multiply from left to right; regrouping them would change the rounding.
        float gx = ux * ne * M * m[l] * r / q15;
        float gy = uy * ne * M * m[l] * r / q15;
        // At r = 0 the unit vector is 0 / 0, and one NaN would spoil the whole sum; this also
        // drops a body's pull on itself.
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

void ReferencePortable(const SoABodies& t, const SoABodies& s, float* fx, float* fy) { Reference(t, s, fx, fy); }

#if defined(BENCH_X86)
#if defined(__clang__)
#define BENCH_V3 __attribute__((target("arch=x86-64-v3")))
// At this level compilers tend to settle for 256-bit vectors, so the full width is requested
// explicitly.
#define BENCH_V4 __attribute__((target("arch=x86-64-v4"), min_vector_width(512)))
#else
#define BENCH_V3 __attribute__((target("arch=x86-64-v3")))
#define BENCH_V4 __attribute__((target("arch=x86-64-v4,prefer-vector-width=512")))
#endif
BENCH_V3 void ReferenceV3(const SoABodies& t, const SoABodies& s, float* fx, float* fy) { Reference(t, s, fx, fy); }
BENCH_V4 void ReferenceV4(const SoABodies& t, const SoABodies& s, float* fx, float* fy) { Reference(t, s, fx, fy); }

// The zero-masked form: GCC 12 warns about the unmasked one's undefined merge operand.
BENCH_V4 inline __m512 Sqrt512(__m512 v) { return _mm512_maskz_sqrt_ps(static_cast<__mmask16>(0xFFFF), v); }

// One AVX-512 register of targets against each source in turn; the four divisions and two square
// roots per pair are the cost, and sixteen lanes keep the divider fed.
BENCH_V4 void LimitAvx512(const SoABodies& t, const SoABodies& s, float* fx, float* fy) {
  const __m512 soft = _mm512_set1_ps(kSoftening);
  const __m512 zero = _mm512_setzero_ps();
  for (int i0 = 0; i0 < t.count; i0 += 16) {
    const int lanes = std::min(16, t.count - i0);
    // One bit per real target: 4 lanes give 0xF, 16 give 0xFFFF. Masked-off lanes load as zero
    // without touching memory past the arrays.
    const auto k = static_cast<__mmask16>((1u << lanes) - 1u);
    const __m512 px = _mm512_maskz_loadu_ps(k, t.x + i0);
    const __m512 py = _mm512_maskz_loadu_ps(k, t.y + i0);
    const __m512 m = _mm512_maskz_loadu_ps(k, t.mass + i0);
    __m512 accx = zero, accy = zero;
    for (int j = 0; j < s.count; ++j) {
      const __m512 ax = _mm512_set1_ps(s.x[j]), ay = _mm512_set1_ps(s.y[j]);
      const __m512 M = _mm512_set1_ps(s.mass[j]), ne = _mm512_set1_ps(-s.effect[j]);
      const __m512 dx = _mm512_sub_ps(px, ax), dy = _mm512_sub_ps(py, ay);
      const __m512 r = Sqrt512(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)));
      const __m512 ux = _mm512_div_ps(dx, r), uy = _mm512_div_ps(dy, r);
      const __m512 q = _mm512_add_ps(_mm512_mul_ps(r, r), soft);
      const __m512 q15 = _mm512_mul_ps(q, Sqrt512(q));
      // The unordered comparison is true for NaN, just as r != 0.0f is in the plain loop, so bad
      // input still shows in the result.
      const __mmask16 keep = _mm512_cmp_ps_mask(r, zero, _CMP_NEQ_UQ);
      const __m512 gx = _mm512_div_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(ux, ne), M), m), r), q15);
      const __m512 gy = _mm512_div_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(uy, ne), M), m), r), q15);
      // Lanes with r = 0 keep their old sum, so their NaN never enters it.
      accx = _mm512_mask_add_ps(accx, keep, accx, gx);
      accy = _mm512_mask_add_ps(accy, keep, accy, gy);
    }
    _mm512_mask_storeu_ps(fx + i0, k, accx);
    _mm512_mask_storeu_ps(fy + i0, k, accy);
  }
}

// Four AVX2 registers of targets: with fewer the divisions of one pair wait on the last.
BENCH_V3 void LimitAvx2(const SoABodies& t, const SoABodies& s, float* fx, float* fy) {
  constexpr int kRegs = 4;
  const __m256 soft = _mm256_set1_ps(kSoftening);
  const __m256 zero = _mm256_setzero_ps();
  for (int i0 = 0; i0 < t.count; i0 += 8 * kRegs) {
    // Padded copies stand in for masked loads: 40 targets make a block of 32 and one of 8 real
    // lanes plus 24 zeros.
    float bx[8 * kRegs] = {}, by[8 * kRegs] = {}, bm[8 * kRegs] = {}, ox[8 * kRegs], oy[8 * kRegs];
    const int lanes = std::min(8 * kRegs, t.count - i0);
    std::copy(t.x + i0, t.x + i0 + lanes, bx);
    std::copy(t.y + i0, t.y + i0 + lanes, by);
    std::copy(t.mass + i0, t.mass + i0 + lanes, bm);
    __m256 px[kRegs], py[kRegs], m[kRegs], accx[kRegs], accy[kRegs];
    for (int u = 0; u < kRegs; ++u) {
      px[u] = _mm256_loadu_ps(bx + 8 * u);
      py[u] = _mm256_loadu_ps(by + 8 * u);
      m[u] = _mm256_loadu_ps(bm + 8 * u);
      accx[u] = accy[u] = zero;
    }
    for (int j = 0; j < s.count; ++j) {
      const __m256 ax = _mm256_set1_ps(s.x[j]), ay = _mm256_set1_ps(s.y[j]);
      const __m256 M = _mm256_set1_ps(s.mass[j]), ne = _mm256_set1_ps(-s.effect[j]);
      for (int u = 0; u < kRegs; ++u) {
        const __m256 dx = _mm256_sub_ps(px[u], ax), dy = _mm256_sub_ps(py[u], ay);
        const __m256 r = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
        const __m256 ux = _mm256_div_ps(dx, r), uy = _mm256_div_ps(dy, r);
        const __m256 q = _mm256_add_ps(_mm256_mul_ps(r, r), soft);
        const __m256 q15 = _mm256_mul_ps(q, _mm256_sqrt_ps(q));
        const __m256 keep = _mm256_cmp_ps(r, zero, _CMP_NEQ_UQ);
        const __m256 gx =
            _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(ux, ne), M), m[u]), r), q15);
        const __m256 gy =
            _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(uy, ne), M), m[u]), r), q15);
        // ANDing with an all-zero mask turns the NaN of a coincident pair into +0, as Keep does.
        accx[u] = _mm256_add_ps(accx[u], _mm256_and_ps(gx, keep));
        accy[u] = _mm256_add_ps(accy[u], _mm256_and_ps(gy, keep));
      }
    }
    for (int u = 0; u < kRegs; ++u) {
      _mm256_storeu_ps(ox + 8 * u, accx[u]);
      _mm256_storeu_ps(oy + 8 * u, accy[u]);
    }
    // Copies the real lanes alone, so nothing is written past the caller's t.count results.
    std::copy(ox, ox + lanes, fx + i0);
    std::copy(oy, oy + lanes, fy + i0);
  }
}

// Detection runs once, on the first call. Passing it implies passing HasAvx2, so callers must test
// this one first.
bool HasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
  }();
  return has;
}
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    // FMA and BMI2 count as well, since code compiled for the v3 level may contain them even where
    // no intrinsic asks for them.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
  }();
  return has;
}
#endif

}  // namespace

// Trusts the caller to name a path this processor can run; nothing is checked here. Any path
// without its own case gets the portable build.
void ReferenceForces(gravity::Path path, const SoABodies& t, const SoABodies& s, float* fx, float* fy) {
  switch (path) {
#if defined(BENCH_X86)
    case gravity::Path::X86_64_V4: ReferenceV4(t, s, fx, fy); return;
    case gravity::Path::X86_64_V3: ReferenceV3(t, s, fx, fy); return;
#endif
    default: ReferencePortable(t, s, fx, fy); return;
  }
}

// Tests in the same order as ExactOrderLimitForces, so the name is that of the kernel which runs
// there.
const char* ExactOrderLimitName() {
#if defined(BENCH_X86)
  if (HasAvx512()) return "AVX-512 by hand";
  if (HasAvx2()) return "AVX2 by hand";
#endif
  return "";
}

// Returns false and leaves fx and fy untouched when no hand-written kernel fits the processor.
bool ExactOrderLimitForces(const SoABodies& t, const SoABodies& s, float* fx, float* fy) {
#if defined(BENCH_X86)
  if (HasAvx512()) {
    LimitAvx512(t, s, fx, fy);
    return true;
  }
  if (HasAvx2()) {
    LimitAvx2(t, s, fx, fy);
    return true;
  }
#endif
  (void)t, (void)s, (void)fx, (void)fy;
  return false;
}

}  // namespace bench
