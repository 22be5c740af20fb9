/*
 * Plain float value types with their arithmetic, defined inline so that other code can pass them
 * by value and, for the constexpr parts, use them in constants. Operators return new values,
 * except the compound assignments of Vec2, which change it in place. The Lerp overloads for
 * vectors and colours all rest on the scalar one, applied to each component. Only Color::FromHex
 * has its body elsewhere.
 */
#pragma once
// Small value types shared by the engine and the game: positions, velocities, forces and colours.
#include <cmath>
#include <cstdint>

namespace eng {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Exact comparison with no tolerance: 0 equals -0, and a vector holding NaN is not equal even to
  // itself.
  constexpr bool operator==(const Vec2&) const = default;

  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Saves the square root; compare it with a squared limit, so a distance of 3 is tested against
  // 9.
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  Vec2 normalized() const {
    float m = magnitude();
    // Lengths up to 1e-5 give the zero vector, which avoids dividing by zero, so callers can't
    // count on a result of length 1. A NaN length fails the test and gives zero too.
    return m > 1e-5f ? Vec2{x / m, y / m} : Vec2{};
  }
};

constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }
inline float Distance(Vec2 a, Vec2 b) { return (a - b).magnitude(); }
constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 passes wherever a Vec3 is expected, with z = 0.
  constexpr Vec3(Vec2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 xy() const { return {x, y}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
};

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  // A default Color is fully transparent, while the constructor from three channels makes an
  // opaque one.
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }

  // "#RRGGBB" or "#RRGGBBAA"; anything else gives opaque black and false.
  static bool FromHex(const char* hex, Color& out);
  // Drops the success flag, so malformed text can't be told from a real "#000000".
  static Color Hex(const char* hex) { Color c{0, 0, 0, 1}; FromHex(hex, c); return c; }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
};

constexpr float kPi = 3.14159265358979f;

// t is not clamped: Lerp(2, 4, 1.5) gives 5, beyond b.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }
inline Color Lerp(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

}  // namespace eng
