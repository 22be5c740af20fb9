/*
 * Decides whether a body, universe or level holds values that can be played, without changing it.
 * Validate starts the check for the record's type at an empty root path; nested checks extend that
 * path on the stack and share one Problems. The first failed test ends the whole walk, so a single
 * problem is reported, in the caller's string or as a logged warning.
 */
#include "records/records.h"

#include <cmath>

#include "engine/log.h"
#include "records/record_path.h"

using records_detail::Path;
using records_detail::Problems;

namespace {

bool CheckFinite(float value, const Path& p, Problems& problems) {
  return std::isfinite(value) || problems.Fail(p, eng::Format("must be a finite number (is {0})", value));
}

bool CheckPositive(float value, const Path& p, Problems& problems) {
  // Infinity is greater than 0, so the comparison below would let it through; NaN would fail there
  // with a misleading reason.
  if (!CheckFinite(value, p, problems)) return false;
  return value > 0.0f || problems.Fail(p, eng::Format("must be greater than 0 (is {0})", value));
}

bool CheckVec(eng::Vec2 v, const Path& p, Problems& problems) {
  return CheckFinite(v.x, Path{&p, "x"}, problems) && CheckFinite(v.y, Path{&p, "y"}, problems);
}

template <typename E>
bool CheckEnum(E value, E last, const Path& p, Problems& problems) {
  const int i = static_cast<int>(value);
  // The readers in records.cpp cast any int to the enum, so unknown numbers do arrive here. The
  // caller must pass the enumerator with the highest value as last: one added beyond it is refused
  // until the call is changed.
  return (i >= 0 && i <= static_cast<int>(last)) || problems.Fail(p, eng::Format("unknown value {0}", i));
}

bool CheckBody(const BodyData& b, const Path& p, Problems& problems) {
  const eng::Color& c = b.color;
  return CheckEnum(b.type, BodyType::InertPlanet, Path{&p, "type"}, problems) &&
         CheckVec(b.position, Path{&p, "position"}, problems) &&
         CheckVec(b.velocity, Path{&p, "velocity"}, problems) && CheckFinite(b.effect, Path{&p, "effect"}, problems) &&
         CheckPositive(b.mass, Path{&p, "mass"}, problems) && CheckFinite(c.r, Path{&p, "color.r"}, problems) &&
         CheckFinite(c.g, Path{&p, "color.g"}, problems) && CheckFinite(c.b, Path{&p, "color.b"}, problems) &&
         CheckFinite(c.a, Path{&p, "color.a"}, problems) && CheckPositive(b.radius, Path{&p, "radius"}, problems) &&
         (b.goal >= 0 || problems.Fail(Path{&p, "goal"}, eng::Format("must not be negative (is {0})", b.goal)));
}

bool CheckUniverse(const UniverseData& u, const Path& p, Problems& problems) {
  const Path bodies{&p, "bodies"};
  for (std::size_t i = 0; i < u.bodies.size(); ++i) {
    if (!CheckBody(u.bodies[i], Path{&bodies, nullptr, i}, problems)) return false;
  }
  const Path radius{&p, "boundary.radius"};
  if (!CheckFinite(u.boundary.radius, radius, problems)) return false;
  // Zero passes here, unlike a body's radius, which must be greater than 0.
  return u.boundary.radius >= 0.0f ||
         problems.Fail(radius, eng::Format("must not be negative (is {0})", u.boundary.radius));
}

bool CheckLevel(const LevelData& l, const Path& p, Problems& problems) {
  return CheckEnum(l.creationType, LevelCreationType::Exhibit, Path{&p, "creationType"}, problems) &&
         CheckEnum(l.visibility, LevelVisibility::Default, Path{&p, "visibility"}, problems) &&
         CheckUniverse(l.universe, Path{&p, "universe"}, problems) &&
         CheckBody(l.bodyTemplate, Path{&p, "bodyTemplate"}, problems);
}

template <typename T, typename Check>
bool Validate(const T& record, std::string* error, Check check) {
  Problems problems;
  // Paths are relative to the record passed in: a bad mass in the first body reads "mass" for a
  // body, "bodies[0].mass" for a universe and "universe.bodies[0].mass" for a level.
  if (check(record, Path{}, problems)) return true;
  if (error != nullptr) {
    *error = problems.text();
  } else {
    eng::Log::warn("Record cannot be played: {0}", problems.text());
  }
  return false;
}

}  // namespace

bool ValidateForPlay(const BodyData& data, std::string* error) { return Validate(data, error, CheckBody); }
bool ValidateForPlay(const UniverseData& data, std::string* error) { return Validate(data, error, CheckUniverse); }
bool ValidateForPlay(const LevelData& data, std::string* error) { return Validate(data, error, CheckLevel); }
