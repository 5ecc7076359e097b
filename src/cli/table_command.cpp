// korvanel-cli table: the table viewer's cells as text, either in aligned columns for reading, in
// the viewer's number format, or, with --csv, one comma-separated line per table row for other
// programs, in full precision so that the numbers read back give the solution.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "model/korvanel_doc.h"
#include "model/table_layout.h"

namespace korvanel::cli {
namespace {

constexpr const char* kColumnGap = "  ";

// Characters, not bytes: "±" is one.
std::size_t Width(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// cells[row - 1][column - 1], null where a cell is empty.
using Grid = std::vector<std::vector<const TableCell*>>;

Grid MakeGrid(const TableLayout& layout) {
  Grid grid(static_cast<std::size_t>(layout.rowCount),
            std::vector<const TableCell*>(static_cast<std::size_t>(layout.columnCount), nullptr));
  for (const TableCell& cell : layout.cells) {
    if (cell.row >= 1 && cell.row <= layout.rowCount && cell.column >= 1 &&
        cell.column <= layout.columnCount) {
      grid[cell.row - 1][cell.column - 1] = &cell;
    }
  }
  return grid;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string Csv(const TableLayout& layout) {
  std::string out;
  for (const std::vector<const TableCell*>& row : MakeGrid(layout)) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += ',';
      if (row[c] != nullptr) out += CsvField(row[c]->text);
    }
    out += '\n';
  }
  return out;
}

// Each column as wide as its widest text. As in the window, decimal-aligned cells line up on
// their first "." (or their end), the block of numbers centred in the column; centred and other
// cells are centred or set to the left and right as their alignment says.
std::string Aligned(const TableLayout& layout) {
  const Grid grid = MakeGrid(layout);
  const std::size_t columns = static_cast<std::size_t>(layout.columnCount);
  std::vector<std::size_t> before(columns, 0), after(columns, 0), width(columns, 0);
  for (const auto& row : grid) {
    for (std::size_t c = 0; c < columns; ++c) {
      const TableCell* cell = row[c];
      if (cell == nullptr) continue;
      if (cell->alignment == CellAlignment::kDecimalPoint) {
        const std::size_t b = Width(TextBeforePoint(cell->text));
        before[c] = std::max(before[c], b);
        after[c] = std::max(after[c], Width(cell->text) - b);
      } else {
        width[c] = std::max(width[c], Width(cell->text));
      }
    }
  }
  for (std::size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], before[c] + after[c]);

  std::string out;
  for (const auto& row : grid) {
    std::string line;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) line += kColumnGap;
      const TableCell* cell = row[c];
      std::size_t left = width[c];
      if (cell != nullptr) {
        const std::size_t w = Width(cell->text);
        switch (cell->alignment) {
          case CellAlignment::kDecimalPoint: {
            const std::size_t block = before[c] + after[c];
            left = (width[c] - block) / 2 + before[c] - Width(TextBeforePoint(cell->text));
            break;
          }
          case CellAlignment::kCentre:
            left = (width[c] - w) / 2;
            break;
          case CellAlignment::kLeft:
            left = 0;
            break;
          case CellAlignment::kRight:
            left = width[c] - w;
            break;
        }
        line.append(left, ' ');
        line += cell->text;
        line.append(width[c] - left - w, ' ');
      } else {
        line.append(left, ' ');
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace

int RunTable(const Arguments& args) {
  Arguments rest;
  const bool csv = TakeFlag(args, "--csv", rest);
  const ArgumentRules rules{.pathCount = 1, .takesSettings = true};
  return RunOnProject(rest, rules, [csv](BatchSession&, CKorvanelDoc& doc, const ParsedArguments&) {
    const std::string out =
        csv ? Csv(LayOutTable(doc, kFullPrecisionFormat)) : Aligned(LayOutTable(doc));
    return WriteStandardOutput(out);
  });
}

}  // namespace korvanel::cli
