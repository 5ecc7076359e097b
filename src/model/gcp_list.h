// The ground control file of OpenDroneMap and OpenSfM, gcp_list.txt:
//
//   <coordinate system>                        the first line: "WGS84 UTM 32N", "EPSG:32632",
//                                              or a PROJ string
//   geo_x geo_y geo_z im_x im_y image_name [name [...]]    one mark of a control point a line
//
// Coordinates are in the system's units (metres for the projected systems): millimetres here.
// Its pixel centres lie at integers, Korvanel's at .5: 0.5 px is added on reading and taken off
// on writing. A point is known by its name (a point number 1 .. 5000), else by its coordinates.
// Geographic systems (latitude and longitude) are refused. The reader is as strict as the marks
// import: every bad line is named, and a file with one gives nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/control_points.h"

namespace korvanel {

class CKorvanelDoc;

struct GcpMark {
  int image = 0;
  int point = 0;
  double x = 0.0, y = 0.0;  // Korvanel pixels
};

struct GcpList {
  std::string coordinateSystem;
  std::vector<ControlPoint> points;  // control points, millimetres, in the order first named
  std::vector<GcpMark> marks;        // in file order
  // "line 4: no photograph 'IMG_9.JPG'", in line order; a whole-file problem without a line.
  std::vector<std::string> errors;
};

// Photographs are matched by their stored path or file name; points without a number as their
// name take the numbers after the project's highest.
GcpList ReadGcpListText(const CKorvanelDoc& doc, std::string_view text);
GcpList ReadGcpListFile(const CKorvanelDoc& doc, const std::string& path);

// Why the system of this first line cannot be taken (it is geographic, or not in metres); empty
// when it can.
std::string RefusedCoordinateSystem(std::string_view line);

}  // namespace korvanel
