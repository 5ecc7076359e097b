// Initial orientation of the photographs: photograph 1 at the origin, then one photograph at a
// time, the unoriented one sharing the most points with an oriented one is oriented relative to
// it from random starts; after each, every point seen by two oriented photographs is
// triangulated. Lens distortion plays no part. Everything works on the workspace and stops at
// the next residual evaluation once `running` is cleared.
#pragma once

#include "solver/calc_workspace.h"

namespace korvanel {

void OrientPhotographs(CalcWorkspace& workspace);
// Writes alpha .. Z0 of camera newImage, oriented against the fixed camera ref.
void RelativeOrientation(CalcWorkspace& workspace, int ref, int newImage);

// Point numbers 1 .. highestPoint marked in both photographs; 0 for numbers outside 1 .. 40.
int CommonPointCount(const CalcWorkspace& workspace, int a, int b);
// Point numbers with a set world point marked in photograph b; 0 outside 1 .. 40.
int KnownPointCount(const CalcWorkspace& workspace, int b);
// Every common point, triangulated from the two photographs, lies in front of both.
bool PointsInFront(const CalcWorkspace& workspace, int a, int b);
// Largest reprojection distance (pixels, no distortion) of the triangulated common points.
double MaxPairResidual(const CalcWorkspace& workspace, int a, int b);
// Stores the triangulation of every common point as its world point.
void TriangulatePair(CalcWorkspace& workspace, int a, int b);

// Uniform in [0, 1): the process-wide subtractive generator, seeded once with -1 on first use.
double UniformRandom();

}  // namespace korvanel
