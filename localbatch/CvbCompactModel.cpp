/*
 * Turns a triangle mesh with a photo chosen per face into a model with one material and one
 * triangle group per photo. Faces are first sorted by camera, then each camera's group is filled
 * in turn, so the vertices of one material lie together. A map from mesh vertex and camera to
 * model vertex makes neighbouring faces of one photo share vertices and splits them where two
 * photos meet. The model must come in empty, because new vertices are numbered from its current
 * vertex count.
 */
#include "localbatch/CvbCompactModel.h"

#include "scenegraph/meshes/CsgObjModel.h"

#include <cctype>
#include <map>
#include <utility>

namespace zp {
inline namespace localbatch {

std::string CvbMaterialWord(const std::string& text) {
  std::string word;
  // Read as unsigned char because isalnum is undefined for negative values. The test goes byte by
  // byte, so a letter of two bytes in UTF-8 becomes two underscores.
  for (unsigned char c : text)
    word += (std::isalnum(c) && c < 0x80) || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
  return word.empty() ? std::string("photo") : word;
}

std::vector<int> CvbFillCompactModel(const CvbTriangleMesh& mesh, const std::vector<CvbFaceTexture>& textures,
                                     const std::vector<std::string>& materialNames, const std::string& textureFolder,
                                     CsgObjModel& model) {
  // The cameras that texture triangles, ascending, then the untextured faces.
  std::map<int, std::vector<std::size_t>> facesOfCamera;
  for (std::size_t f = 0; f < mesh.triangles.size(); ++f) {
    // A face without a texture entry, or with a camera that has no material name, counts as
    // untextured, so the lookups by camera below stay in range.
    const int camera = f < textures.size() && textures[f].camera >= 0 &&
                               static_cast<std::size_t>(textures[f].camera) < materialNames.size()
                           ? textures[f].camera
                           : -1;
    facesOfCamera[camera].push_back(f);
  }
  std::vector<int> cameraOfMaterial;
  for (const auto& [camera, faces] : facesOfCamera)
    if (camera >= 0) cameraOfMaterial.push_back(camera);
  // The map sorts -1 first, but the untextured material must come last, so it is added apart.
  if (facesOfCamera.count(-1)) cameraOfMaterial.push_back(-1);

  model.materials.clear();
  model.materials.resize(cameraOfMaterial.size());
  model.materialCount = static_cast<std::int32_t>(cameraOfMaterial.size());
  std::map<std::pair<std::int32_t, int>, std::int32_t> vertexOf;
  std::vector<float>& positions = model.vertices;
  std::vector<float>& uvs = model.texCoords;
  positions.clear();
  uvs.clear();
  int textured = 0;
  for (std::size_t m = 0; m < cameraOfMaterial.size(); ++m) {
    const int camera = cameraOfMaterial[m];
    CsgObjMaterial& material = model.materials[m];
    material.hasName = true;
    if (camera >= 0) {
      material.name = materialNames[static_cast<std::size_t>(camera)];
      // Numbered by textured materials and not by camera: cameras 2, 5 and 9 give tex0.jpg,
      // tex1.jpg and tex2.jpg.
      material.texturePath = textureFolder + "tex" + std::to_string(textured++) + ".jpg";
      // The photo's colours as they are.
      for (int k = 0; k < 3; ++k)
        material.diffuse[k] = 1.0f;
    } else {
      material.name = "untextured";
    }
    CsgObjGroup* group = model.FindOrAddGroup(material.name);
    group->materialIndex = static_cast<std::int32_t>(m);
    const std::vector<std::size_t>& faces = facesOfCamera[camera];
    group->triangles.reserve(faces.size() * 3);
    for (std::size_t f : faces) {
      for (int k = 0; k < 3; ++k) {
        const std::int32_t source = mesh.triangles[f][static_cast<std::size_t>(k)];
        // emplace changes nothing when the vertex already exists for this camera; at then points
        // to the earlier number, and the first face's texture coordinate stands.
        const auto [at, added] = vertexOf.emplace(std::make_pair(source, camera), model.vertexCount);
        if (added) {
          const CdnVect3<double>& p = mesh.vertices[static_cast<std::size_t>(source)];
          positions.insert(positions.end(),
                           {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
          const CdnVect2<double> uv = camera >= 0 ? textures[f].uv[static_cast<std::size_t>(k)] : CdnVect2<double>();
          uvs.insert(uvs.end(), {static_cast<float>(uv.x), static_cast<float>(uv.y)});
          ++model.vertexCount;
        }
        group->triangles.push_back(at->second);
      }
      ++group->triangleCount;
    }
  }
  model.texCoordCount = model.vertexCount;
  model.normalCount = 0;
  model.normals.clear();
  model.hasMaterialLibrary = true;
  model.materialLibraryName = "tex.mtl";
  model.texturesPending = textured > 0 ? 1 : 0;
  // Nothing of it is on disk yet: every writer writes.
  model.modified = 1;
  return cameraOfMaterial;
}

}  // namespace localbatch
}  // namespace zp
