// A solved point in solver coordinates with its standard deviations; set when x != NOT_SET. The
// project holds these, and the calculation hands them back in the same form.
#pragma once

#include "solver/not_set.h"

namespace korvanel {

struct WorldPoint {
  double x = NOT_SET;
  double y = NOT_SET;
  double z = NOT_SET;
  double sigmaX = NOT_SET;
  double sigmaY = NOT_SET;
  double sigmaZ = NOT_SET;
};

}  // namespace korvanel
