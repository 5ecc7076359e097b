// The normal equations (JᵀJ)·δ = Jᵀ·(−r) of the bundle adjustment, with thousands of point
// coordinates and a few hundred camera and intrinsic parameters, and the diagonal of (JᵀJ)⁻¹ for
// the precisions.
//
// N = JᵀJ is F x F with the P point parameters first. Entries between two different points are
// zero, so with the upper Cholesky factor U (N = UᵀU) nothing fills in between points either. In
// the compressed layout (F x W, W = F - P + 3) a point row keeps its 3x3 point block and its
// coupling with the other parameters, an other row keeps the dense upper triangle:
//
//            point block   other parameters P+1 .. F
//   rows     [ N_pp  .  .     N_pc                    ]   3 rows of point 1
//   1 .. P   [  .   N_pp .    N_pc                    ]   3 rows of point 2 ...
//   rows     [       --       N_cc (upper triangle)    ]
//   P+1 .. F
//
// A point's coupling N_pc is non-zero only in the columns of the photographs that see it and of
// their intrinsics, and so is its row of U; both are stored packed (normal_structure.h). The
// other parameters' rows, dense, are factored in place after every point row has been
// subtracted from them: the Schur complement N_cc − U_pcᵀ·U_pc, summed point by point.
//
// Every value is the one the dense compressed layout gives with the same sums in the same order:
// element sums run over rows k ascending (h = N − t₁ − t₂ − …), the forward substitution of the
// solve runs k = i − 1 down to 1, the back substitution j ascending. A skipped term is a product
// with an exact zero, which changes no finite value (at most the sign of a zero result). The
// dense layout would still turn 0·∞ into NaN, so a non-finite Jacobian entry or m(k) leaves the
// same entries of g, Nc, L and D non-finite here as there (unstored entries of Nc and L read NaN
// then), and the singular flag of CholeskySolve is the dense layout's. For a right-hand side
// with non-finite elements the solution is non-finite wherever the stored terms carry them,
// which need not be every element the dense layout would spoil.
//
// Calling order per iteration: BuildNormalMatrix, CholeskyFactor, BuildGradient (m = −r),
// CholeskySolve; for the precisions CholeskyInverseDiagonal on the last factor. The matrices keep
// their storage from call to call and rebuild their layout only when the Jacobian's structure
// changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "solver/compressed_jacobian.h"
#include "solver/matrix.h"
#include "solver/normal_structure.h"

namespace korvanel {

class CompressedFactor;

// Nc: F x W in the compressed numbering, storing only what the Jacobian's structure can make
// non-zero. Filled by BuildNormalMatrix, which keeps the storage while that structure stays.
class CompressedNormalMatrix {
 public:
  int Parameters() const { return structure_ ? structure_->parameters : 0; }
  int PointParameters() const { return structure_ ? structure_->pointParameters : 0; }
  int Width() const { return Parameters() - PointParameters() + 3; }

  // Nc(row, column), 1-based: for a point row, columns 1 .. 3 the upper triangle of its point
  // block and 4 .. W its coupling; for another row, column j >= row - P + 3 the upper triangle.
  // Positions the layout never fills read 0.
  double Get(int row, int column) const;

 private:
  friend void BuildNormalMatrix(const CompressedJacobian& jc, CompressedNormalMatrix& nc);
  friend void CholeskyFactor(const CompressedNormalMatrix& nc, CompressedFactor& l, Matrix& d);
  friend void DampNormalMatrix(const CompressedNormalMatrix& nc, double lambda,
                               CompressedNormalMatrix& damped, Matrix& diagonal);

  std::shared_ptr<const NormalStructure> structure_;
  std::vector<double> point_;     // per point N11 N12 N13 N22 N23 N33
  std::vector<double> coupling_;  // per point three packed rows
  std::vector<double> others_;    // Q x Q, upper triangle
  // Per point row: a non-finite derivative of that coordinate makes its unstored couplings NaN.
  std::vector<unsigned char> spoilt_;
  std::vector<int> packedOf_;  // scratch: other column -> packed index of the current point
  std::vector<unsigned char> spoiltColumn_;  // scratch
  std::vector<int> groupBegin_;  // other columns summed together: [groupBegin_[g] .. [g + 1])
};

// L: the off-diagonal part of U, W x F in the compressed numbering (column i of L is row i of
// U), stored like Nc. The diagonal D is a separate F x 1 Matrix.
class CompressedFactor {
 public:
  int Parameters() const { return structure_ ? structure_->parameters : 0; }
  int PointParameters() const { return structure_ ? structure_->pointParameters : 0; }
  int Width() const { return Parameters() - PointParameters() + 3; }

  // L(j, i), 1-based: for a point row i, j = 1 .. 3 within its point block right of the diagonal
  // and j = 4 .. W its coupling; for another row i, j > i - P + 3. Other positions read 0.
  double Get(int j, int i) const;

 private:
  friend void CholeskyFactor(const CompressedNormalMatrix& nc, CompressedFactor& l, Matrix& d);
  friend bool CholeskySolve(const CompressedFactor& l, const Matrix& d, const Matrix& b, Matrix& x);
  friend bool CholeskyInverseDiagonal(const CompressedFactor& l, const Matrix& d, Matrix& q);

  std::shared_ptr<const NormalStructure> structure_;
  std::vector<double> point_;              // per point U12 U13 U23 of its block
  std::vector<double> coupling_;           // per point three packed rows of U
  std::vector<double> upper_;              // Q x Q: U of the other rows, strictly upper
  std::vector<double> lower_;              // the same transposed, for the forward substitution
  std::vector<unsigned char> spoilt_;      // per point row: its unstored couplings are NaN
  std::vector<unsigned char> needsSpoil_;  // per point: a spoilt or non-finite row (scratch)
  std::vector<int> groupBegin_;  // other rows subtracted together: [groupBegin_[g] .. [g + 1])
};

// g (F x 1) = Jcᵀ·m in the full parameter numbering; m is E x 1.
void BuildGradient(const CompressedJacobian& jc, const Matrix& m, Matrix& g);

// Nc = JᵀJ from Jc.
void BuildNormalMatrix(const CompressedJacobian& jc, CompressedNormalMatrix& nc);

// damped = N + lambda·diag(N), Marquardt's scaling, which the datum rows' weight of 1e6 needs; its
// storage is reused from call to call. diagonal (F x 1) receives diag(N).
void DampNormalMatrix(const CompressedNormalMatrix& nc, double lambda,
                      CompressedNormalMatrix& damped, Matrix& diagonal);

// L and D of N = UᵀU. Reports nothing: a negative pivot gives a NaN diagonal, a zero pivot
// infinite entries, both of which CholeskySolve detects through D.
void CholeskyFactor(const CompressedNormalMatrix& nc, CompressedFactor& l, Matrix& d);

// Solves UᵀU·x = b (x may be b). Returns the singular flag: a diagonal element that is 0 or NaN
// stops the solve there, leaving x partly solved.
[[nodiscard]] bool CholeskySolve(const CompressedFactor& l, const Matrix& d, const Matrix& b,
                                 Matrix& x);

// q (F x 1): element i of CholeskySolve with the unit vector eᵢ, for every i, that is the
// diagonal of N⁻¹; each value is that solve's own. Returns the singular flag of those solves
// (every one of them stops at the same pivot); q is then NaN throughout.
[[nodiscard]] bool CholeskyInverseDiagonal(const CompressedFactor& l, const Matrix& d, Matrix& q);

}  // namespace korvanel
