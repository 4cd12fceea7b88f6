// dwg-mesh-count <drawing>: what the project's DWG reader finds of a
// drawing's subdivision meshes, for the tests of programs outside this
// folder (the client's export): "meshes <n> faces <n> vertices <n>". Exit 1
// with the reader's reason when it refuses the file.
#include "translators/dwg/writer/CDwgFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dwg-mesh-count <drawing>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CDwgFile file;
  std::string error;
  if (!in.good() && !in.eof()) error = "cannot read the file";
  if (!error.empty() || !file.Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error)) {
    std::fprintf(stderr, "dwg-mesh-count: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::size_t meshes = 0, faces = 0, vertices = 0;
  for (const auto& object : file.objects)
    if (const auto* mesh = dynamic_cast<const CDwgMeshEntity*>(object.get())) {
      ++meshes;
      vertices += mesh->vertices.size();
      // The face list: each face's corner count, then its corners.
      for (std::size_t k = 0; k < mesh->faces.size(); k += std::size_t(mesh->faces[k]) + 1)
        ++faces;
    }
  std::printf("meshes %zu faces %zu vertices %zu\n", meshes, faces, vertices);
  return 0;
}
