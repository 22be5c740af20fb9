#pragma once
// The yardstick for the gravity step: the softened force summed over a structure-of-arrays copy of
// the bodies, in the same order of operations as Universe::PairForce, written for the compiler to
// vectorise across the moving bodies.
namespace bench {

struct SoABodies {
  const float* x;
  const float* y;
  const float* mass;
  const float* effect;
  int count;
};

// fx[i], fy[i] = the sum over every source j, in order, of the force on target i.
void ReferenceForces(const SoABodies& targets, const SoABodies& sources, float* fx, float* fy);

}  // namespace bench
