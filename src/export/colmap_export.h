// The solved cameras as a COLMAP text model (cameras.txt, images.txt, points3D.txt in one folder),
// so that COLMAP's dense reconstruction (image_undistorter, patch_match_stereo, stereo_fusion)
// can run on the photographs with our orientation instead of its own.
//
// World coordinates are the model frame in millimetres, as the table and the OBJ export give them
// (ExportFrame::Model), so the dense result lines up with the other exports. Every photograph with
// a solved camera becomes one camera and one image, both with its photograph number as id;
// point ids are our point numbers.
//
//   cameras.txt   ID RADIAL W H f cx cy k1 k2
//                 f = c, (cx, cy) = (W/2, H/2), k1 = our k1 c^2, k2 = our k2 c^4. Both models
//                 distort on the way from the world into the image, ours in pixels about the
//                 centre (r^2 in px^2), COLMAP's in normalised coordinates (r^2 in px^2 / f^2),
//                 so the conversion is exact.
//   images.txt    ID QW QX QY QZ TX TY TZ CAMERA_ID NAME, then X Y POINT3D_ID per mark
//                 World-to-camera with camera x right, y down, z forward. Our camera's y runs
//                 up and our solver frame is the world's mirror image; both flips together give
//                 a proper rotation: with F = diag(1, -1, 1), M = diag(1, 1, -1), the model frame
//                 X = s (Rm M Xs + tm), and Xc = R Xs + t,
//                   R_colmap = F R M Rm^T,   t_colmap = s (F t - R_colmap tm)
//                 (the camera coordinates are scaled by s > 0, which no projection sees).
//                 Marks go out as they are: like COLMAP, a mark's pixel (i, j) spans [i, i + 1) x
//                 [j, j + 1) (the image views draw pixels so and clicks land so), whose centre is
//                 (i + 0.5, j + 0.5). POINT3D_ID is -1 for a mark without a world point.
//   points3D.txt  ID X Y Z R G B ERROR TRACK[] as IMAGE_ID POINT2D_IDX
//                 Every world point seen on a written photograph. The colour is the point's
//                 (point_colour.h), as in the PLY export; ERROR is the mean, over the marks of
//                 the track, of their distances from the projection (px), as COLMAP defines a
//                 point's reprojection error.
//
// NAME is the photograph's path relative to the deepest folder holding all photographs of the
// project (ColmapImageFolder), so their base names when they lie together; that folder is what
// COLMAP needs as --image_path. Numbers are written in the shortest form that reads back to the
// same double, whatever the locale. Line ends are "\n", as COLMAP writes them.
#pragma once

#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The folder the image names in images.txt are relative to: absolute, without a trailing slash
// (except for "/").
std::string ColmapImageFolder(const CKorvanelDoc& doc);

// Writes the three files into `folder`, which is created when it does not exist (its parent must).
// Refuses, with a message through the document's prompts and nothing written, without a solved
// camera, with a scale that is not a positive number, and when two photographs would have the
// same name or a name holds white space (COLMAP's text reader splits at spaces). "Unable to open
// file" when a file cannot be written; the three replace their previous versions together or not
// at all, and a folder made for the export goes again when it fails.
ExportStatus ExportColmapToFolder(const CKorvanelDoc& doc, const std::string& folder);

}  // namespace korvanel
