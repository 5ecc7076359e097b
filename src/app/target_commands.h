// Model > Find Targets... and File > Print Targets...: the coded targets' two commands in the
// application, each a small dialog of its choices over the code the batch tool runs too.
#pragma once

class QWidget;

namespace korvanel {

class CKorvanelDoc;
class Prompts;

// Asks for the dictionary, the numbering and the smallest size, searches every photograph
// (side by side on the cores, with a progress dialog over the photographs that can stop it),
// places the marks as one user action and tells what was found. Does nothing on Cancel or Stop.
void FindTargetsCommand(CKorvanelDoc& doc, QWidget* parent);

// Asks for the dictionary, the ids, the printed size and the first point number, then for a
// PDF file, and writes the sheet.
void PrintTargetsCommand(Prompts& prompts, QWidget* parent);

}  // namespace korvanel
