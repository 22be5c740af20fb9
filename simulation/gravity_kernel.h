#pragma once
// The inner loops of gravity over structure-of-arrays copies of the bodies. Every force is the one
// Universe::PairForce gives, bit for bit, and every sum adds the pairs in source order from +0.
//
// Each loop is built more than once: a portable form that any compiler vectorises for the machine it
// targets (SSE2, NEON, wasm SIMD128), and on x86-64 forms for the AVX2 and AVX-512 levels, chosen
// at run time by what the processor has. All of them compute the same bits; only their speed differs.
#include <span>
#include <vector>

#include "engine/math.h"

// The pulling bodies of one moment, in the universe's list order.
struct GravitySources {
  std::vector<float> x, y, mass, effect;

  void clear() {
    x.clear();
    y.clear();
    mass.clear();
    effect.clear();
  }
  void add(eng::Vec2 p, float m, float e) {
    x.push_back(p.x);
    y.push_back(p.y);
    mass.push_back(m);
    effect.push_back(e);
  }
  void resize(std::size_t n) {
    x.resize(n);
    y.resize(n);
    mass.resize(n);
    effect.resize(n);
  }
  int size() const { return static_cast<int>(x.size()); }
};

namespace gravity {

// Softening term of the force law: the square of a softening length of about 0.158 units.
inline constexpr float kSoftening = 0.025f;

// The builds of the loops, slowest first.
enum class Path { Portable, X86_64_V3, X86_64_V4 };
const char* PathName(Path path);
// The paths this build has that this processor can run, slowest first (Portable always).
std::span<const Path> AvailablePaths();
// The path the loops take: the fastest available, unless UsePath chose another.
Path CurrentPath();
// Makes every loop take `path` (tests and benchmarks compare them); false, and nothing changed,
// when this processor cannot run it. Not for use while another thread is in a loop.
bool UsePath(Path path);

// For each of the n targets (position px, py, mass m): the sum of the pair forces of every source.
// A target that is itself a source meets itself at distance 0, a pair that adds +0, so the sum is
// the one that leaves it out. (At a non-finite place every pair of the target is NaN, and so is the
// sum, with or without itself.)
void SumForces(const GravitySources& sources, const float* px, const float* py, const float* m, int n, float* fx,
               float* fy);

// The total force of all sources on mass m at p.
eng::Vec2 ForceAt(const GravitySources& sources, eng::Vec2 p, float m);

}  // namespace gravity
