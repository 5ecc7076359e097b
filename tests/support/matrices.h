// Small matrices written out in tests: row by row, or as a column of three.
#pragma once

#include <initializer_list>

#include "solver/matrix.h"

namespace korvanel::test {

// rows x cols, the values row after row.
inline Matrix MakeMatrix(int rows, int cols, std::initializer_list<double> values) {
  Matrix m(rows, cols);
  auto it = values.begin();
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) m.Set(i, j, *it++);
  return m;
}

inline Matrix Column(double a, double b, double c) {
  return MakeMatrix(3, 1, {a, b, c});
}

}  // namespace korvanel::test
