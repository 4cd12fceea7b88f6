// MeshToPoints <input.obj> [<output.las>]: one coloured LAS point per corner
// of every triangle of an OBJ mesh.

#include "converters/CMeshToPoints.h"

#include <cstdio>

int main(int argc, char** argv) {
  converters::CMeshToPoints program(stdout, stderr);
  const int code = program.Run(argc, argv);
  std::fflush(stdout);
  return code;
}
