#pragma once
// The inner loops of gravity over structure-of-arrays copies of the bodies. Every force is the one
// Universe::PairForce gives, bit for bit, and every sum adds the pairs in source order from +0.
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
  int size() const { return static_cast<int>(x.size()); }
};

namespace gravity {

// For each of the n targets (position px, py, mass m): the sum of the pair forces of every source
// except the one numbered skip[i] (-1 for none).
void SumForces(const GravitySources& sources, const float* px, const float* py, const float* m, const int* skip, int n,
               float* fx, float* fy);

// The total force of all sources on mass m at p.
eng::Vec2 ForceAt(const GravitySources& sources, eng::Vec2 p, float m);

}  // namespace gravity
