#pragma once
// The MeshToPoints program: an OBJ mesh with JPEG or PNG textures to LAS 1.1 points.

#include "converters/CJpegTexture.h"
#include "converters/CLasWriter.h"
#include "converters/CObjMesh.h"

#include <cstdio>
#include <string>

namespace converters {

class CTexturePrefetch;

/// Exit codes, as the translators use them.
enum MeshToPointsExit : int {
  kExitOk = 0,
  kExitNoInput = -1,       // no input path given, or more arguments than it takes
  kExitBadInput = -2,      // the OBJ cannot be read, or its content cannot be converted
  kExitExportFailed = -3,  // the LAS file cannot be written
};

/// Extremes of the float coordinates of the points written, per axis.
struct CPointExtent {
  bool empty = true;
  float min[3] = {};
  float max[3] = {};
};

/// One point per corner of every triangle, coloured with the group's texture
/// at the corner's texture coordinate (black without a texture). The steps
/// are public so that they can be timed apart.
class CMeshToPoints {
public:
  /// Messages go to `out`, warnings and errors to `err`; either may be null.
  CMeshToPoints(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

  /// The whole program: argv[1] the OBJ file, argv[2] the LAS file (default:
  /// the input's path with its extension replaced by ".las"); "--help" (or
  /// "-h") alone prints the usage line to `out`. Returns one of
  /// MeshToPointsExit; an OBJ without a face is refused; on failure one line
  /// goes to `err`, no new file is left behind and an existing LAS file is
  /// as it was.
  int Run(int argc, char** argv);

  /// Writes the LAS file of `mesh` beside `lasPath` and renames it over it
  /// when whole; returns kExitOk or an exit code with `error` set (naming
  /// the file and the reason), the destination then untouched. A material
  /// library or texture that does not open, or a texture that does not
  /// decode, is warned on `err` with its path; the first two warnings count
  /// the points they leave black.
  int WriteLas(const CObjMesh& mesh, const std::string& lasPath, std::string& error);

  /// Writes the points of one group; `texture` null (or empty) gives black
  /// points. Returns kExitOk or an exit code with `error` set. A large group
  /// is encoded by `threads` threads (0: one per processor, 4 at the most), a
  /// block of the writer each; the file, `extent` and the error are those of
  /// one thread.
  static int WriteGroupPoints(CLasWriter& writer, const CObjMesh& mesh, const CObjGroup& group,
                              const CJpegTexture* texture, CPointExtent& extent, std::string& error,
                              unsigned threads = 0);

  /// Threads that encode the points of WriteLas() and Run(); 0 (the
  /// default): as WriteGroupPoints() takes it.
  void SetThreads(unsigned threads) { m_threads = threads; }

  /// Rounds half away from zero of `a` / 0.01, from the float value; false
  /// when the result does not fit a LAS coordinate.
  static bool Quantize(float a, int32_t& q);

private:
  void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* m_out;
  std::FILE* m_err;
  unsigned m_threads = 0;
  /// The first texture, decoded while Run() reads the mesh; null otherwise.
  CTexturePrefetch* m_prefetch = nullptr;
};

/// The input's drive, folder and file name without its extension, + ".las".
std::string DefaultLasPath(const std::string& objPath);

}  // namespace converters
