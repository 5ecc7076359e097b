/*
 * Derives from the column ranges stored by a compressed Jacobian which other parameters each point
 * couples with, and lays this out as flat index arrays. The steps of Build depend on their order:
 * cuts make blocks, blocks give each point its segments and packed offsets, and these are then
 * inverted into a list of points per block. The result is handed out as const, and the two lookups
 * only read it.
 */
#include "solver/normal_structure.h"

#include "solver/compressed_jacobian.h"

namespace korvanel {

std::shared_ptr<const NormalStructure> NormalStructure::Build(const CompressedJacobian& jc) {
  auto s = std::make_shared<NormalStructure>();
  s->jacobianId = jc.StructureId();
  s->parameters = jc.Parameters();
  s->pointParameters = jc.PointParameters();
  s->others = s->parameters - s->pointParameters;
  s->points = s->pointParameters / 3;
  const int q = s->others;
  const int rows = jc.Rows();

  // Blocks: cut the other columns wherever some stored range starts or ends.
  std::vector<char> cut(static_cast<std::size_t>(q) + 1, 0);
  cut[0] = 1;
  cut[q] = 1;
  int lastPattern = -1;
  for (int k = 1; k <= rows; ++k) {
    if (jc.PatternOfRow(k) == lastPattern) continue;
    lastPattern = jc.PatternOfRow(k);
    for (const ColumnRange& r : jc.RowRanges(k)) {
      // Compressed column 4 is other column 0: a range with first 10 and count 6 cuts at 6 and 12.
      // A range reaching the last column cuts at q, hence the extra element.
      cut[r.first - 4] = 1;
      cut[r.first - 4 + r.count] = 1;
    }
  }
  s->blockOfColumn.assign(q, 0);
  for (int c = 0; c < q; ++c) {
    if (cut[c]) s->blockBegin.push_back(c);
    s->blockOfColumn[c] = static_cast<int>(s->blockBegin.size()) - 1;
  }
  s->blockBegin.push_back(q);
  const int blocks = static_cast<int>(s->blockBegin.size()) - 1;

  // Each point sees the union of its rows' blocks; runs of seen blocks make its segments.
  std::vector<int> seenBy(blocks, -1);
  std::vector<int> pointBlocks;  // (block, packed) pairs, point by point
  std::vector<int> pointBlocksBegin{0};
  std::vector<int> blockCount(blocks, 0);
  s->segmentBegin.push_back(0);
  s->couplingBegin.push_back(0);
  for (int p = 0; p < s->points; ++p) {
    const CompressedJacobian::RowSpan span = jc.PointRows(p);
    // Without this reset, a point whose first row repeats the previous point's last pattern would
    // skip it and miss those blocks.
    lastPattern = -1;
    for (int k = span.first; k < span.last; ++k) {
      if (jc.PatternOfRow(k) == lastPattern) continue;
      lastPattern = jc.PatternOfRow(k);
      for (const ColumnRange& r : jc.RowRanges(k))
        for (int b = s->blockOfColumn[r.first - 4];
             b <= s->blockOfColumn[r.first - 4 + r.count - 1]; ++b)
          seenBy[b] = p;
    }
    int packed = 0;
    for (int b = 0; b < blocks; ++b) {
      // Stamping with p saves clearing seenBy for each point.
      if (seenBy[b] != p) continue;
      const int length = s->blockBegin[b + 1] - s->blockBegin[b];
      // With blocks starting at 0, 6, 12, 18 and q = 24, a point seeing blocks 0, 1 and 3 gets
      // segments (0, 12, 0) and (18, 6, 12), and width 18.
      if (b > 0 && seenBy[b - 1] == p)
        s->segments.back().length += length;
      else
        s->segments.push_back({s->blockBegin[b], length, packed});
      pointBlocks.push_back(b);
      pointBlocks.push_back(packed);
      ++blockCount[b];
      packed += length;
    }
    pointBlocksBegin.push_back(static_cast<int>(pointBlocks.size()));
    s->segmentBegin.push_back(static_cast<int>(s->segments.size()));
    s->width.push_back(packed);
    s->couplingBegin.push_back(s->couplingBegin.back() + 3 * static_cast<std::size_t>(packed));
  }

  // Per block, the points that see it, ascending.
  s->blockEntryBegin.assign(static_cast<std::size_t>(blocks) + 1, 0);
  for (int b = 0; b < blocks; ++b)
    s->blockEntryBegin[b + 1] = s->blockEntryBegin[b] + blockCount[b];
  s->entryPoint.resize(s->blockEntryBegin[blocks]);
  s->entryPacked.resize(s->blockEntryBegin[blocks]);
  // Write cursors, copied so that blockEntryBegin keeps the starts.
  std::vector<int> fill(s->blockEntryBegin.begin(), s->blockEntryBegin.end() - 1);
  for (int p = 0; p < s->points; ++p) {
    for (int e = pointBlocksBegin[p]; e < pointBlocksBegin[p + 1]; e += 2) {
      const int b = pointBlocks[e];
      s->entryPoint[fill[b]] = p;
      s->entryPacked[fill[b]] = pointBlocks[e + 1];
      ++fill[b];
    }
  }

  // Per block, the rows storing it.
  s->blockRowBegin.assign(static_cast<std::size_t>(blocks) + 1, 0);
  // Repeated patterns are not skipped here, since every row counts.
  for (int k = 1; k <= rows; ++k)
    for (const ColumnRange& r : jc.RowRanges(k))
      for (int b = s->blockOfColumn[r.first - 4]; b <= s->blockOfColumn[r.first - 4 + r.count - 1];
           ++b)
        ++s->blockRowBegin[b + 1];
  for (int b = 0; b < blocks; ++b) s->blockRowBegin[b + 1] += s->blockRowBegin[b];
  return s;
}

int NormalStructure::PackedIndex(int point, int column) const {
  for (int g = segmentBegin[point]; g < segmentBegin[point + 1]; ++g) {
    const Segment& seg = segments[g];
    // Segments ascend by column, so the column lies in a gap.
    if (column < seg.column) return -1;
    if (column < seg.column + seg.length) return seg.packed + (column - seg.column);
  }
  return -1;
}

std::vector<int> NormalStructure::GroupsOfBlocks(const std::vector<double>& work,
                                                 int groups) const {
  const int blocks = static_cast<int>(blockBegin.size()) - 1;
  double total = 0.0;
  for (int b = 0; b < blocks; ++b) total += work[b];
  std::vector<int> begin{0};
  double done = 0.0;
  for (int b = 0; b < blocks; ++b) {
    done += work[b];
    const int cuts = static_cast<int>(begin.size());
    // At most one cut follows each block, and none follows the last, so fewer groups can result:
    // work 1, 1, 10 in three groups has its first target at 4 and yields a single group.
    if (cuts < groups && b + 1 < blocks && done >= total * cuts / groups)
      begin.push_back(blockBegin[b + 1]);
  }
  begin.push_back(others);
  return begin;
}

}  // namespace korvanel
