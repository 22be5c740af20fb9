#pragma once
// Yardsticks for the gravity step.
//
// The reference: the softened force summed over a structure-of-arrays copy of the bodies, in the
// same order of operations as Universe::PairForce, written plainly for the compiler to vectorise
// across the moving bodies. It is built for the same processor levels as the game's own loops, so
// that each path is compared with the plain loop built for that same path.
//
// The exact-order limit: the same operations in the same order, written by hand with the widest
// vectors this processor has (AVX-512, else AVX2). No loop that keeps the game's bits can do much
// better on this machine: it is what the gravity step is measured against.
#include "simulation/gravity_kernel.h"

namespace bench {

struct SoABodies {
  const float* x;
  const float* y;
  const float* mass;
  const float* effect;
  int count;
};

// fx[i], fy[i] = the sum over every source j, in order, of the force on target i.
void ReferenceForces(gravity::Path path, const SoABodies& targets, const SoABodies& sources, float* fx, float* fy);

// The name of the hand-written loop this processor runs ("" when it has neither AVX2 nor AVX-512).
const char* ExactOrderLimitName();
// The same sums as ReferenceForces by the hand-written loop; false when there is none here.
bool ExactOrderLimitForces(const SoABodies& targets, const SoABodies& sources, float* fx, float* fy);

}  // namespace bench
