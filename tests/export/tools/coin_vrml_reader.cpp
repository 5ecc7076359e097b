// Reads a VRML 2.0 world with Coin3D and prints what it found, one "name count" per line:
// read errors, face sets, faces, face coordinates, texture coordinates, image textures, those
// whose file exists beside the world, line sets, lines, line-set points, and face or line indices
// that point past their coordinate list. Exits 1 when the file cannot be read at all.
#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoNode.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

int readErrors = 0;
int otherMessages = 0;

void OnReadError(const SoError* error, void*) {
  ++readErrors;
  std::fprintf(stderr, "read error: %s\n", error->getDebugString().getString());
}

void OnDebugMessage(const SoError* error, void*) {
  ++otherMessages;
  std::fprintf(stderr, "message: %s\n", error->getDebugString().getString());
}

// Calls visit for every node of the type below root, while the search still holds the paths.
template <class Visit>
void ForEachNode(SoNode* root, SoType type, Visit&& visit) {
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  const SoPathList& paths = search.getPaths();
  // A VRML node inside a field (a Shape's geometry) is a hidden child: only the full path ends
  // there.
  for (int i = 0; i < paths.getLength(); ++i) visit(static_cast<SoFullPath*>(paths[i])->getTail());
}

// Polygons (or polylines) of an index list: runs ended by -1, and a last run without one.
int CountRuns(const SoMFInt32& indices, int coordinates, int& badIndices) {
  int runs = 0;
  bool open = false;
  for (int i = 0; i < indices.getNum(); ++i) {
    const int index = indices[i];
    if (index < 0) {
      if (open) ++runs;
      open = false;
    } else {
      if (index >= coordinates) ++badIndices;
      open = true;
    }
  }
  return runs + (open ? 1 : 0);
}

int PointCount(SoNode* coordinate) {
  if (coordinate == nullptr) return 0;
  if (coordinate->isOfType(SoVRMLCoordinate::getClassTypeId())) {
    return static_cast<SoVRMLCoordinate*>(coordinate)->point.getNum();
  }
  if (coordinate->isOfType(SoVRMLTextureCoordinate::getClassTypeId())) {
    return static_cast<SoVRMLTextureCoordinate*>(coordinate)->point.getNum();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: coin_vrml_reader WORLD.wrl\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);

  SoDB::init();
  SoReadError::setHandlerCallback(OnReadError, nullptr);
  SoDebugError::setHandlerCallback(OnDebugMessage, nullptr);
  // Textures are checked on disk below; Coin needs no image library for that.
  SoVRMLImageTexture::setDelayFetchURL(TRUE);

  SoInput input;
  if (!input.openFile(path.c_str())) return 1;
  SoVRMLGroup* root = SoDB::readAllVRML(&input);
  if (root == nullptr) return 1;
  root->ref();

  int faceSets = 0, faces = 0, faceCoordinates = 0, textureCoordinates = 0, badIndices = 0;
  ForEachNode(root, SoVRMLIndexedFaceSet::getClassTypeId(), [&](SoNode* node) {
    auto* set = static_cast<SoVRMLIndexedFaceSet*>(node);
    ++faceSets;
    const int coordinates = PointCount(set->coord.getValue());
    faceCoordinates += coordinates;
    faces += CountRuns(set->coordIndex, coordinates, badIndices);
    textureCoordinates += PointCount(set->texCoord.getValue());
  });

  int lineSets = 0, lines = 0, linePoints = 0;
  ForEachNode(root, SoVRMLIndexedLineSet::getClassTypeId(), [&](SoNode* node) {
    auto* set = static_cast<SoVRMLIndexedLineSet*>(node);
    ++lineSets;
    const int coordinates = PointCount(set->coord.getValue());
    linePoints += coordinates;
    lines += CountRuns(set->coordIndex, coordinates, badIndices);
  });

  int textures = 0, texturesOnDisk = 0;
  ForEachNode(root, SoVRMLImageTexture::getClassTypeId(), [&](SoNode* node) {
    auto* texture = static_cast<SoVRMLImageTexture*>(node);
    for (int k = 0; k < texture->url.getNum(); ++k) {
      ++textures;
      struct stat status;
      const std::string file = folder + texture->url[k].getString();
      if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ++texturesOnDisk;
    }
  });

  std::printf("read_errors %d\nmessages %d\nface_sets %d\nfaces %d\nface_coordinates %d\n",
              readErrors, otherMessages, faceSets, faces, faceCoordinates);
  std::printf("texture_coordinates %d\ntextures %d\ntextures_on_disk %d\n", textureCoordinates,
              textures, texturesOnDisk);
  std::printf("line_sets %d\nlines %d\nline_points %d\nbad_indices %d\n", lineSets, lines,
              linePoints, badIndices);
  root->unref();
  return 0;
}
