// Scalar arithmetic with the precision rules scripts rely on: trigonometry in single precision with tiny
// results snapped to 0, degree conversions with the single-precision pi, and the median of a list.
#pragma once

#include <cstdint>

// pi as a float, widened: every degree conversion of the scripts uses this value, not the double pi.
constexpr double kPiSingle = 3.1415927410125732;

// Radians (float(x)) in; the float result, or exactly 0 when its magnitude is below 1e-05.
double Numeric_Sin(double x);
double Numeric_Cos(double x);
double Numeric_Tan(double x);
double Numeric_ArcTan(double x);
double Numeric_ArcTan2(double y, double x);
// The same with degrees: the argument converted as float(float(x) * pi / 180), the inverse functions'
// results as float(result * 180 / pi).
double Numeric_DegSin(double x);
double Numeric_DegCos(double x);
double Numeric_DegTan(double x);
double Numeric_DegArcTan(double x);
double Numeric_DegArcTan2(double y, double x);
// The inverse sine and cosine: false, leaving *out alone, when float(x) lies outside [-1, 1].
bool Numeric_ArcSin(double x, double* out);
bool Numeric_ArcCos(double x, double* out);
bool Numeric_DegArcSin(double x, double* out);
bool Numeric_DegArcCos(double x, double* out);

// Sorts values ascending in place and returns the one at count / 2 (the upper middle for an even count);
// 0 for no values.
double Numeric_Median(double* values, int32_t count);
