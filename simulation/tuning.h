#pragma once
// Tuned numbers of the simulation that several subsystems must agree on. The designers' values that
// can change while the game runs live in the Constants resource instead.

namespace tuning {

// Launch velocity per world unit of pull: a release gives the impulse (start − finger) × mass × this,
// so every mass leaves at the same speed. The slingshot, the solver, the tools and the benchmarks
// all launch with it.
inline constexpr float kSlingshotFactor = 1.15f;

}  // namespace tuning
