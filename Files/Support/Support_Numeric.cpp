// Single-precision trigonometry with the small-result snap, and the median.
#include "Files/Support/Support_Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Results this close to 0 are taken as 0, so that sin(pi) and dcos(90) come out exact.
constexpr float kTrigSnap = 1e-05f;

double Snap(float f) { return std::fabs(f) < kTrigSnap ? 0.0 : static_cast<double>(f); }

// The library functions run in double on the narrowed argument; the result is narrowed again.
float Narrow(double x) { return static_cast<float>(x); }
double Wide(double x) { return static_cast<double>(static_cast<float>(x)); }

double DegreesToRadians(double degrees) { return Wide(Wide(degrees) * kPiSingle / 180.0); }
float RadiansToDegrees(float radians) { return Narrow(static_cast<double>(radians) * 180.0 / kPiSingle); }

bool InUnitRange(double x) {
  float f = Narrow(x);
  return f >= -1.0f && f <= 1.0f;
}

}  // namespace

double Numeric_Sin(double x) { return Snap(Narrow(std::sin(Wide(x)))); }
double Numeric_Cos(double x) { return Snap(Narrow(std::cos(Wide(x)))); }
double Numeric_Tan(double x) { return Snap(Narrow(std::tan(Wide(x)))); }
double Numeric_ArcTan(double x) { return Snap(Narrow(std::atan(Wide(x)))); }
double Numeric_ArcTan2(double y, double x) { return Snap(Narrow(std::atan2(Wide(y), Wide(x)))); }

double Numeric_DegSin(double x) { return Snap(Narrow(std::sin(DegreesToRadians(x)))); }
double Numeric_DegCos(double x) { return Snap(Narrow(std::cos(DegreesToRadians(x)))); }
double Numeric_DegTan(double x) { return Snap(Narrow(std::tan(DegreesToRadians(x)))); }
double Numeric_DegArcTan(double x) { return Snap(RadiansToDegrees(Narrow(std::atan(Wide(x))))); }
double Numeric_DegArcTan2(double y, double x) {
  return Snap(RadiansToDegrees(Narrow(std::atan2(Wide(y), Wide(x)))));
}

bool Numeric_ArcSin(double x, double* out) {
  if (!InUnitRange(x)) return false;
  *out = Snap(Narrow(std::asin(Wide(x))));
  return true;
}

bool Numeric_ArcCos(double x, double* out) {
  if (!InUnitRange(x)) return false;
  *out = Snap(Narrow(std::acos(Wide(x))));
  return true;
}

bool Numeric_DegArcSin(double x, double* out) {
  if (!InUnitRange(x)) return false;
  *out = Snap(RadiansToDegrees(Narrow(std::asin(Wide(x)))));
  return true;
}

bool Numeric_DegArcCos(double x, double* out) {
  if (!InUnitRange(x)) return false;
  *out = Snap(RadiansToDegrees(Narrow(std::acos(Wide(x)))));
  return true;
}

double Numeric_Median(double* values, int32_t count) {
  if (count <= 0) return 0.0;
  // With a NaN among them plain < is no ordering, and the sort may then run past the array: NaNs go last.
  std::sort(values, values + count, [](double a, double b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
  return values[count / 2];
}
