// The computed mesh as the model of the project's compact mesh: one material
// per photo that textures triangles, each with its group of triangles and the
// photo as its texture image "tex<k>.jpg", and one vertex per mesh vertex and
// photo that meet in a triangle (the model keeps one texture coordinate per
// vertex, so a vertex on the seam of two photos is one vertex of each).
// Triangles that no photo textures go to one more material without texture,
// drawn and written in plain colour.
#pragma once

#include "localbatch/CvbMeshTexturer.h"
#include "localbatch/CvbPointMesher.h"

#include <string>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CsgObjModel;
}  // namespace scenegraph
inline namespace localbatch {

// Fills the empty model from the mesh and its triangles' textures.
// materialNames[c] names the material of camera c (one word each, unique);
// the texture of the k-th material made (cameras in ascending order) is
// textureFolder + "tex<k>.jpg" (textureFolder ends with a separator) and the
// model's material library is "tex.mtl". Returns, for each material in model
// order, the camera whose photo is its texture (-1: the untextured one).
std::vector<int> CvbFillCompactModel(const CvbTriangleMesh& mesh, const std::vector<CvbFaceTexture>& textures,
                                     const std::vector<std::string>& materialNames, const std::string& textureFolder,
                                     CsgObjModel& model);

// A material name made of the text: letters, digits, '-', '_' and '.' kept,
// every other character '_'; "photo" when nothing is left.
std::string CvbMaterialWord(const std::string& text);

}  // namespace localbatch
}  // namespace zp
