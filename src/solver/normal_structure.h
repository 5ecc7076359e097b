// Which other parameters each world point couples with in JᵀJ, derived once per Jacobian
// structure and shared by the normal matrix and its factor.
//
// In the dense compressed layout a point row i of N and U holds all W - 3 other columns, but only
// the columns some row of its point stores can be non-zero: N(i, j) sums Jc(k, j)·Jc(k, i) over the
// point's rows, and U keeps that pattern because points never couple with each other. Each point
// keeps its coupling row packed: the columns it sees, as runs (segments) of consecutive columns.
//
//      other columns   0 ........................................................ Q - 1
//      point p sees       [cam 1 ] [cam 2 ]          [cam 5 ][cam 6 ]          [intr]
//      segments           <---- 0 -------->          <---- 1 -------->         <-2->
//      packed row         cam1 cam2 cam5 cam6 intr
//
// The other columns are also split into blocks, the coarsest split in which every row pattern is a
// union of blocks (normally one block per photograph and one per intrinsic set). For each block
// the points that see it are listed, for the sums that walk down one column of U, and its
// Jacobian rows are counted, for sharing the normal matrix's rows among threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvanel {

class CompressedJacobian;

struct NormalStructure {
  struct Segment {
    int column = 0;  // first other column, 0-based (parameter P + 1 + column)
    int length = 0;
    int packed = 0;  // offset of that column in the point's packed row
  };

  static std::shared_ptr<const NormalStructure> Build(const CompressedJacobian& jc);

  // Offset of other column `column` (0-based) in point p's packed row, or -1 if p does not see it.
  int PackedIndex(int point, int column) const;

  // At most `groups` runs of whole consecutive blocks of about equal work (work[b] per block),
  // as the other columns where each starts, then Q.
  std::vector<int> GroupsOfBlocks(const std::vector<double>& work, int groups) const;

  std::uint64_t jacobianId = 0;
  int parameters = 0;       // F
  int pointParameters = 0;  // P
  int others = 0;           // Q = F - P
  int points = 0;           // P / 3

  std::vector<int> segmentBegin;  // point p owns segments[segmentBegin[p] .. [p + 1])
  std::vector<Segment> segments;
  std::vector<int> width;                  // packed row length of each point
  std::vector<std::size_t> couplingBegin;  // point p's three packed rows start at 3·Σ width

  std::vector<int> blockBegin;       // block b is other columns blockBegin[b] .. [b + 1] - 1
  std::vector<int> blockOfColumn;    // per other column
  std::vector<int> blockEntryBegin;  // block b's entries: [blockEntryBegin[b] .. [b + 1])
  std::vector<int> entryPoint;       // points seeing the block, ascending
  std::vector<int> entryPacked;      // packed offset of the block's first column in that point
  // Jacobian rows storing block b: blockRowBegin[b + 1] - blockRowBegin[b].
  std::vector<int> blockRowBegin;
};

}  // namespace korvanel
