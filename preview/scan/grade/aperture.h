// The measuring aperture: its size for the X, and the blur that a circular
// aperture puts on a profile of bars that are taller than it.
#pragma once

#include <vector>

namespace lumvar::grade {

struct Aperture {
  int number = 0;       // the reference number: the diameter in mils
  double diameter = 0;  // mm
};

// ISO/IEC 15416 (aperture for the X dimension, the annex on choosing the
// aperture): 03 (0.075 mm) for X from 0.100 to 0.180 mm, 05 (0.125 mm) up
// to 0.330 mm, 10 (0.250 mm) up to 0.635 mm, 20 (0.500 mm) above. An X
// below 0.100 mm takes 03 as well.
Aperture ApertureForX(double x);

// An aperture of a stated diameter in mils (the reference number).
Aperture ApertureOfMils(double mils);

// The reflectance that the aperture sees centred on each sample: the mean
// over the circle, the samples taken as vertical strips one pitch wide.
// Beyond the profile's ends, its end samples continue.
std::vector<double> BlurWithAperture(const std::vector<double>& reflectance, double pitch, double diameter);

}  // namespace lumvar::grade
