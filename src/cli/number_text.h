// The batch tool's numbers are the CSV readers' (framework/whole_number.h).
#pragma once

#include "framework/whole_number.h"

namespace korvanel::cli {

using korvanel::ParseWholeCount;
using korvanel::ParseWholeNumber;

}  // namespace korvanel::cli
