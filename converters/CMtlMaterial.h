#pragma once
// One material of an MTL material library.

#include <array>
#include <string>

namespace converters {

/// A "newmtl" record. The converter uses only the name and the texture path;
/// the colours and the shininess are read and kept.
struct CMtlMaterial {
  std::string name;
  std::array<float, 4> diffuse{0.8f, 0.8f, 0.8f, 1.0f};
  std::array<float, 4> ambient{0.2f, 0.2f, 0.2f, 1.0f};
  std::array<float, 4> specular{0.0f, 0.0f, 0.0f, 1.0f};
  std::array<float, 4> emission{0.0f, 0.0f, 0.0f, 1.0f};  // never read from the file
  float shininess = 1.0f;
  std::string texturePath;  // OBJ folder + the rest of the map line, blanks kept inside; empty: no texture
};

}  // namespace converters
