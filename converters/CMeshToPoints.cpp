#include "converters/CMeshToPoints.h"

#include "framework/CdnByteOrder.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnNameWalk.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace converters {

namespace {

constexpr double kScale = 0.01;
constexpr double kOffset = 0.0;
const char* const kAxisNames[3] = {"x", "y", "z"};
const char* const kUsage = "usage: MeshToPoints <input.obj> [<output.las>]";

}  // namespace

/// A texture decoded on a thread of its own while the mesh is read. Its
/// messages are kept and printed where its decoding in turn would print
/// them, so the program's output is the same.
class CTexturePrefetch {
public:
  CTexturePrefetch() = default;
  CTexturePrefetch(const CTexturePrefetch&) = delete;
  CTexturePrefetch& operator=(const CTexturePrefetch&) = delete;
  ~CTexturePrefetch() {
    if (m_thread.joinable()) m_thread.join();
  }

  /// Starts decoding `path` (once); without a thread nothing is decoded.
  void Start(const std::string& path) {
    if (m_started) return;
    m_started = true;
    m_path = path;
    try {
      m_thread = std::thread([this] { Decode(); });
    } catch (const std::system_error&) {}
  }

  /// The decoding of `path`, when it is the one started and not yet taken:
  /// its texture, result and reason, its messages printed to `messages`.
  bool Take(const std::string& path, std::FILE* messages, CJpegTexture& texture, CJpegTexture::Result& result,
            std::string& reason) {
    if (!m_thread.joinable() || path != m_path) return false;
    m_thread.join();
    if (!m_decoded) return false;
    if (messages) std::fputs(m_messages.c_str(), messages);
    texture = std::move(m_texture);
    result = m_result;
    reason = m_reason;
    return true;
  }

private:
  void Decode() {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* messages = open_memstream(&text, &size);
    if (!messages) return;  // taken as not decoded: the texture is decoded in turn
    m_result = m_texture.Decode(m_path, messages, m_reason);
    std::fclose(messages);
    m_messages.assign(text, size);
    std::free(text);
    m_decoded = true;
  }

  std::thread m_thread;
  bool m_started = false;
  bool m_decoded = false;
  std::string m_path;
  CJpegTexture m_texture;
  CJpegTexture::Result m_result = CJpegTexture::Result::NoTexture;
  std::string m_reason;
  std::string m_messages;
};

std::string DefaultLasPath(const std::string& objPath) {
  const size_t slash = objPath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = objPath.find_last_of('.');
  const size_t stem = dot != std::string::npos && dot >= nameStart ? dot : objPath.size();
  return objPath.substr(0, stem) + ".las";
}

void CMeshToPoints::Warn(const char* format, ...) {
  if (!m_err) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_err, format, args);
  va_end(args);
}

namespace {

// For every float a, a / 0.01 and a * 100.0 are the same double: the product
// has at most 31 significant bits and is exact, and it lies within 2.1e-17
// (relative) of a / 0.01, less than half a unit in its last place.
static_assert(kScale == 0.01);
constexpr double kInverseScale = 100.0;

[[gnu::always_inline]] inline bool QuantizeAxis(float a, int32_t& q) {
  const double scaled = static_cast<double>(a) * kInverseScale;
  const double rounded = a > 0 ? scaled + 0.5 : scaled - 0.5;
  if (!(rounded > -2147483649.0 && rounded < 2147483648.0)) return false;
  q = static_cast<int32_t>(rounded);
  return true;
}

}  // namespace

bool CMeshToPoints::Quantize(float a, int32_t& q) { return QuantizeAxis(a, q); }

namespace {

/// What stopped the points of a group at one corner.
enum class CornerFault { None, Outside, NoTexcoord, Writer };

/// The corners of one group, with its texture (null for black points).
struct GroupCorners {
  const CObjGroup& group;
  const std::array<float, 3>* positions;
  const std::array<float, 2>* texcoords;
  size_t texcoordCount;
  size_t ownTexcoords;
  const CJpegTexture* texture;
};

/// Extremes of float coordinates, widened in point order: among equal
/// values (0 and -0) the first one stays.
struct FloatExtent {
  bool empty = true;
  float lo[3] = {}, hi[3] = {};

  /// Widens by `other`, of points that come after these.
  void Merge(const FloatExtent& other) {
    if (other.empty) return;
    if (empty) {
      *this = other;
      return;
    }
    for (int a = 0; a < 3; ++a) {
      lo[a] = other.lo[a] < lo[a] ? other.lo[a] : lo[a];
      hi[a] = other.hi[a] > hi[a] ? other.hi[a] : hi[a];
    }
  }
};

/// Where the points of corners [from, to) of a group (corner 3t + k is
/// corner k of triangle t) stopped: at `to`, or at the corner of `fault`.
struct CornerRun {
  CornerFault fault = CornerFault::None;
  size_t stoppedAt = 0;
  uint32_t position = 0;  // the position index of the faulty corner
};

/// The point of every corner from `from` to `to`, in order, handed to
/// `put(xyz, rgb)`, which returns false to stop at that corner; `extent`
/// is widened by each point before it is handed on.
template <typename Put> [[gnu::always_inline]] inline CornerRun EncodeCorners(const GroupCorners& g, size_t from,
                                                                              size_t to, FloatExtent& extent,
                                                                              Put&& put) {
  const std::array<uint32_t, 3>* triangles = g.group.triangles.data();
  const std::array<uint32_t, 3>* ownUv = g.group.texcoordIndices.data();
  const size_t count = g.group.triangles.size();
  // The extremes are kept in locals, out of the way of the point stores.
  float lo[3], hi[3];
  bool empty = extent.empty;
  for (int a = 0; a < 3; ++a) {
    lo[a] = extent.lo[a];
    hi[a] = extent.hi[a];
  }
  CornerRun run;
  // Texels are fetched ahead of use: the points of neighbouring triangles
  // lie on rows of the image far apart.
  constexpr size_t kAhead = 8;
  size_t corner = from;
  for (; corner < to; ++corner) {
    const size_t t = corner / 3;
    const int k = static_cast<int>(corner % 3);
    if (g.texture && (k == 0 || corner == from) && t + kAhead < count) {
      const size_t ahead = t + kAhead;
      for (int c = 0; c < 3; ++c) {
        const uint32_t uv = ahead < g.ownTexcoords ? ownUv[ahead][c] : triangles[ahead][c];
        if (uv < g.texcoordCount) __builtin_prefetch(g.texture->Texel(g.texcoords[uv][0], g.texcoords[uv][1]));
      }
    }
    const uint32_t i = triangles[t][k];
    const uint32_t uv = t < g.ownTexcoords ? ownUv[t][k] : i;
    const std::array<float, 3>& p = g.positions[i];
    int32_t xyz[3];
    if (!QuantizeAxis(p[0], xyz[0]) || !QuantizeAxis(p[1], xyz[1]) || !QuantizeAxis(p[2], xyz[2])) {
      run.fault = CornerFault::Outside;
      run.position = i;
      break;
    }
    if (empty) {
      for (int a = 0; a < 3; ++a)
        lo[a] = hi[a] = p[a];
      empty = false;
    } else {
      for (int a = 0; a < 3; ++a) {
        lo[a] = p[a] < lo[a] ? p[a] : lo[a];
        hi[a] = p[a] > hi[a] ? p[a] : hi[a];
      }
    }
    uint8_t rgb[3] = {0, 0, 0};
    if (g.texture) {
      if (uv >= g.texcoordCount) {
        run.fault = CornerFault::NoTexcoord;
        run.position = i;
        break;
      }
      const uint8_t* texel = g.texture->Texel(g.texcoords[uv][0], g.texcoords[uv][1]);
      rgb[0] = texel[0];
      rgb[1] = texel[1];
      rgb[2] = texel[2];
    }
    if (!put(xyz, rgb)) {
      run.fault = CornerFault::Writer;
      break;
    }
  }
  run.stoppedAt = corner;
  extent.empty = empty;
  for (int a = 0; a < 3; ++a) {
    extent.lo[a] = lo[a];
    extent.hi[a] = hi[a];
  }
  return run;
}

/// One piece of a group's points encoded on its own: into the writer's
/// current block (the first piece) or into a block of its own.
struct PointPiece {
  size_t from = 0, to = 0;
  uint8_t* out = nullptr;  // where its records go
  CornerRun run;
  FloatExtent extent;
  int32_t lo[3] = {}, hi[3] = {};
  bool done = false;
};

/// Encodes the records of `piece` at piece.out, with their extremes.
void EncodePiece(const GroupCorners& g, PointPiece& piece) {
  uint8_t* out = piece.out;
  int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  piece.run = EncodeCorners(g, piece.from, piece.to, piece.extent, [&](const int32_t xyz[3], const uint8_t rgb[3]) {
    CLasWriter::EncodeColouredPoint(out, xyz, rgb);
    out += CLasPointRecord::kFormat2Size;
    for (int a = 0; a < 3; ++a) {
      lo[a] = xyz[a] < lo[a] ? xyz[a] : lo[a];
      hi[a] = xyz[a] > hi[a] ? xyz[a] : hi[a];
    }
    return true;
  });
  for (int a = 0; a < 3; ++a) {
    piece.lo[a] = lo[a];
    piece.hi[a] = hi[a];
  }
}

/// The error text and exit code of a corner fault.
int CornerError(const CornerRun& run, const CObjGroup& group, const CLasWriter& writer, std::string& error) {
  switch (run.fault) {
    case CornerFault::None: return kExitOk;
    case CornerFault::Outside:
      error = "position " + std::to_string(run.position + 1) + " lies outside what LAS coordinates at 0.01 hold";
      return kExitExportFailed;
    case CornerFault::NoTexcoord:
      error = "position " + std::to_string(run.position + 1) + " of textured group \"" + group.name +
              "\" has no texture coordinate";
      return kExitBadInput;
    case CornerFault::Writer: error = writer.LastError(); return kExitExportFailed;
  }
  return kExitOk;
}

/// The points of corners [0, corners) encoded by `threads` threads (this one
/// among them), one block of the writer each at a time, and handed to the
/// writer in order: the writer's current block first, then one block after
/// the other, as WriteColouredPoint() would fill and flush them. A fault
/// stops the points at the first faulty corner in order.
CornerRun WriteCornersInBlocks(CLasWriter& writer, const GroupCorners& g, size_t corners, unsigned threads,
                               FloatExtent& extent) {
  const size_t room = std::min(writer.BlockRoom(), corners);
  std::vector<PointPiece> pieces;
  auto addPiece = [&](size_t from, size_t to, uint8_t* out) {
    PointPiece& piece = pieces.emplace_back();
    piece.from = from;
    piece.to = to;
    piece.out = out;
  };
  if (room > 0) addPiece(0, room, writer.BlockTail());
  for (size_t from = room; from < corners; from += CLasWriter::kBlockPoints)
    addPiece(from, std::min(from + CLasWriter::kBlockPoints, corners), nullptr);

  // Blocks in use at once: the ones being encoded and those done ahead of
  // the one the writer takes next.
  const size_t window = 2 * static_cast<size_t>(threads) + 2;
  std::vector<std::vector<uint8_t>> blocks(window);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;       // the first piece not yet taken by a thread
  size_t committed = 0;  // the first piece not yet handed to the writer
  bool stop = false;

  // Takes and encodes the next piece; false when there is none (yet).
  auto encodeNext = [&](std::unique_lock<std::mutex>& lock) {
    if (stop || next >= pieces.size() || next >= committed + window) return false;
    PointPiece& piece = pieces[next];
    std::vector<uint8_t>& block = blocks[next % window];
    const bool own = piece.out == nullptr;
    ++next;
    lock.unlock();
    if (own) {
      if (block.size() != CLasWriter::kBlockBytes) block.assign(CLasWriter::kBlockBytes, 0);
      piece.out = block.data();
    }
    EncodePiece(g, piece);
    lock.lock();
    piece.done = true;
    changed.notify_all();
    return true;
  };
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= pieces.size() || next < committed + window; });
      if (!encodeNext(lock)) return;
    }
  };
  std::vector<std::thread> workers;
  for (unsigned w = 1; w < threads && w < pieces.size(); ++w) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads started (this one at least) do the rest
    }
  }

  CornerRun result;
  result.stoppedAt = corners;
  {
    std::unique_lock<std::mutex> lock(mutex);
    for (; committed < pieces.size(); ++committed) {
      PointPiece& piece = pieces[committed];
      // This thread encodes pieces of its own while it waits for the next.
      while (!piece.done)
        if (!encodeNext(lock)) changed.wait(lock);
      lock.unlock();
      const size_t points = piece.run.stoppedAt - piece.from;
      bool taken = true;
      if (committed == 0 && room > 0)
        writer.AppendEncoded(points, piece.lo, piece.hi);
      else if (points > 0)
        taken = writer.TakeBlock(blocks[committed % window], points, piece.lo, piece.hi);
      if (taken) {
        extent.Merge(piece.extent);
      } else {
        // One by one, the block's first point would have been refused.
        EncodeCorners(g, piece.from, piece.from + 1, extent, [](const int32_t*, const uint8_t*) { return false; });
      }
      lock.lock();
      if (!taken) {
        result.fault = CornerFault::Writer;
        result.stoppedAt = piece.from;
      } else if (piece.run.fault != CornerFault::None) {
        result = piece.run;
      }
      if (result.fault != CornerFault::None) {
        stop = true;
        break;
      }
      changed.notify_all();
    }
    stop = true;
    changed.notify_all();
  }
  for (std::thread& worker : workers)
    worker.join();
  return result;
}

}  // namespace

int CMeshToPoints::WriteGroupPoints(CLasWriter& writer, const CObjMesh& mesh, const CObjGroup& group,
                                    const CJpegTexture* texture, CPointExtent& extent, std::string& error,
                                    unsigned threads) {
  if (texture && texture->rgb.empty()) texture = nullptr;
  const GroupCorners corners{
      group,  mesh.positions.data(), mesh.texcoords.data(), mesh.texcoords.size(), group.texcoordIndices.size(),
      texture};
  FloatExtent floats;
  floats.empty = extent.empty;
  for (int a = 0; a < 3; ++a) {
    floats.lo[a] = extent.min[a];
    floats.hi[a] = extent.max[a];
  }
  // The writer takes one block at a time: more threads than this keep up
  // with it and, on a busy machine, only take the processors it needs.
  if (threads == 0) threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  const size_t count = 3 * group.triangles.size();
  CornerRun run;
  // A few blocks are not worth the threads; past the writer's count limit
  // the points go one by one, to fail where it stops taking them.
  if (threads > 1 && count >= 4 * CLasWriter::kBlockPoints && count <= UINT32_MAX - writer.PointCount()) {
    run = WriteCornersInBlocks(writer, corners, count, threads, floats);
  } else {
    auto put = [&](const int32_t xyz[3], const uint8_t rgb[3]) { return writer.WriteColouredPoint(xyz, rgb); };
    run = EncodeCorners(corners, 0, count, floats, put);
  }
  extent.empty = floats.empty;
  for (int a = 0; a < 3; ++a) {
    extent.min[a] = floats.lo[a];
    extent.max[a] = floats.hi[a];
  }
  return CornerError(run, group, writer, error);
}

int CMeshToPoints::WriteLas(const CObjMesh& mesh, const std::string& lasPath, std::string& error) {
  error.clear();
  // Written beside the destination and renamed over it whole: a failure
  // leaves an existing LAS file as it was and nothing new behind.
  CdnReplacedFile out;
  if (!out.CreateAtPath(lasPath, CdnReplacedFile::Fallback::Fail)) {
    error = "cannot write LAS file " + out.GetFailure();
    return kExitExportFailed;
  }
  std::FILE* file = out.Get();
  CLasWriter writer;
  auto fail = [&](int code, const std::string& what) {
    writer.Stop();
    out.Abandon();
    error = what;
    return code;
  };
  auto ioError = [&](const char* what) {
    out.Fail(errno);
    return std::string(what) + " LAS file " + out.GetFailure();
  };

  if (!writer.Open(file, CLasHeader::ForPointFormat2()))
    return fail(kExitExportFailed, writer.LastError() + " ('" + lasPath + "')");

  // A library that did not open leaves every group that names a material
  // without one.
  if (!mesh.materialLibraryFailure.empty()) {
    size_t black = 0;
    for (const CObjGroup& group : mesh.groups)
      if (group.named) black += 3 * group.triangles.size();
    Warn("WARNING: cannot open material library %s (%s); %zu points are black\n",
         (mesh.folder + mesh.materialLibrary).c_str(), mesh.materialLibraryFailure.c_str(), black);
  }

  // Textures that do not open, in order of first use, with the points of
  // all the groups that use them.
  struct MissingTexture {
    std::string path, reason;
    size_t points = 0;
  };
  std::vector<MissingTexture> missing;

  CPointExtent extent;
  CJpegTexture texture;
  for (const CObjGroup& group : mesh.groups) {
    // Each group decodes its texture, also when another group shares it.
    const CJpegTexture* groupTexture = nullptr;
    if (group.material >= 0 && static_cast<size_t>(group.material) < mesh.materials.size()) {
      const std::string& path = mesh.materials[static_cast<size_t>(group.material)].texturePath;
      std::string reason;
      CJpegTexture::Result result;
      if (!m_prefetch || !m_prefetch->Take(path, m_out, texture, result, reason))
        result = texture.Decode(path, m_out, reason);
      switch (result) {
        case CJpegTexture::Result::Decoded:
          groupTexture = &texture;
          if (!texture.damage.empty()) {
            // The decoder made up what the file does not hold (grey rows
            // past the end of a cut file).
            size_t damaged = 0;
            for (size_t t = 0; t < group.triangles.size(); ++t)
              for (int k = 0; k < 3; ++k) {
                const uint32_t uv =
                    t < group.texcoordIndices.size() ? group.texcoordIndices[t][k] : group.triangles[t][k];
                if (uv < mesh.texcoords.size() && texture.IsDamagedAt(mesh.texcoords[uv][1])) ++damaged;
              }
            Warn("WARNING: texture %s is damaged (%s); %zu points lie where its image is missing and are grey\n",
                 path.c_str(), texture.damage.c_str(), damaged);
          }
          break;
        case CJpegTexture::Result::NoTexture: break;
        case CJpegTexture::Result::NotRgb:
          Warn("WARNING: texture %s is %s; %zu points are black\n", path.c_str(), reason.c_str(),
               3 * group.triangles.size());
          break;
        case CJpegTexture::Result::Missing: {
          auto known =
              std::find_if(missing.begin(), missing.end(), [&](const MissingTexture& m) { return m.path == path; });
          if (known == missing.end()) known = missing.insert(missing.end(), {path, reason, 0});
          known->points += 3 * group.triangles.size();
          break;
        }
        case CJpegTexture::Result::Corrupt:
          Warn("WARNING: cannot decode texture %s (%s); its points are black\n", path.c_str(), reason.c_str());
          break;
      }
    }
    std::string what;
    const int code = WriteGroupPoints(writer, mesh, group, groupTexture, extent, what, m_threads);
    if (code != kExitOk) return fail(code, what);
    texture.rgb.clear();
    texture.rgb.shrink_to_fit();
  }
  for (const MissingTexture& m : missing)
    Warn("WARNING: cannot open texture %s (%s); %zu points are black\n", m.path.c_str(), m.reason.c_str(), m.points);
  if (!writer.Close(true)) return fail(kExitExportFailed, writer.LastError() + " ('" + lasPath + "')");

  // Header bounds from the quantised points, so that they contain them.
  double lo[3] = {}, hi[3] = {};
  if (writer.PointCount() > 0) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = writer.MinimumXYZ()[a] * kScale + kOffset;
      hi[a] = writer.MaximumXYZ()[a] * kScale + kOffset;
      if ((extent.min[a] > 0) != (lo[a] > 0))
        Warn("WARNING: quantization sign flip for %s min coord %g -> %g. use offset or scale up\n", kAxisNames[a],
             static_cast<double>(extent.min[a]), lo[a]);
      if ((extent.max[a] > 0) != (hi[a] > 0))
        Warn("WARNING: quantization sign flip for %s max coord %g -> %g. use offset or scale up\n", kAxisNames[a],
             static_cast<double>(extent.max[a]), hi[a]);
    }
  }

  // The count, the counts by return (every point has return number 0) and
  // the bounds, written over the header once more.
  uint8_t counts[4 * 6] = {};
  PutLe32(counts, writer.PointCount());
  uint8_t bounds[8 * 6];
  const double values[6] = {hi[0], lo[0], hi[1], lo[1], hi[2], lo[2]};
  for (int i = 0; i < 6; ++i)
    PutLeF64(bounds + 8 * i, values[i]);
  if (std::fseek(file, CLasHeader::kPointCountOffset, SEEK_SET) != 0 || !out.Write(counts, sizeof counts) ||
      std::fseek(file, CLasHeader::kBoundsOffset, SEEK_SET) != 0 || !out.Write(bounds, sizeof bounds))
    return fail(kExitExportFailed, ioError("cannot update the header of"));
  if (!out.Commit()) return fail(kExitExportFailed, "cannot write LAS file " + out.GetFailure());
  return kExitOk;
}

int CMeshToPoints::Run(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    if (m_out) std::fprintf(m_out, "%s\n", kUsage);
    return kExitOk;
  }
  // An option this program does not have, unless a name of the folder (a
  // link too, even one that leads nowhere) is that argument.
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (std::strncmp(argv[i], "--", 2) == 0 && ::lstat(argv[i], &info) != 0) {
      Warn("MeshToPoints: no such option or file '%s'; %s\n", argv[i], kUsage);
      return kExitNoInput;
    }
  }
  if (argc < 2 || argv[1][0] == '\0') {
    Warn("MeshToPoints: no input file given; %s\n", kUsage);
    return kExitNoInput;
  }
  if (argc > 3) {
    Warn("MeshToPoints: too many arguments; %s\n", kUsage);
    return kExitNoInput;
  }
  const std::string input = argv[1];
  const std::string output = argc > 2 && argv[2][0] != '\0' ? std::string(argv[2]) : DefaultLasPath(input);
  // Through another user's link on the way to it, the points would go where
  // that user points them, over a file of ours there.
  // Nor over a read-only file of the user's, which the client's save keeps.
  std::string refusal = CdnOthersLinkOnTheWay(output);
  if (refusal.empty()) refusal = CdnOutputFileRefusal(output);
  if (!refusal.empty()) {
    Warn("MeshToPoints: cannot write LAS file '%s': %s\n", output.c_str(), refusal.c_str());
    return kExitExportFailed;
  }
  // Written over its own input, the mesh would be lost.
  {
    std::error_code failure;
    if (std::filesystem::equivalent(input, output, failure)) {
      Warn("MeshToPoints: cannot write LAS file '%s': it is the input OBJ file\n", output.c_str());
      return kExitExportFailed;
    }
  }

  // The first texture is decoded while the rest of the mesh is read.
  CTexturePrefetch prefetch;
  m_prefetch = &prefetch;
  struct Forget {
    CTexturePrefetch*& prefetch;
    ~Forget() { prefetch = nullptr; }
  } forget{m_prefetch};
  CObjMesh mesh;
  mesh.onFirstTexture = [&prefetch](const std::string& path) { prefetch.Start(path); };
  std::string error;
  if (!mesh.Read(input, m_out, error)) {
    Warn("MeshToPoints: %s\n", error.c_str());
    return kExitBadInput;
  }
  // A file without a face (an empty file, a picture under an OBJ name) has
  // no point to give: refused rather than written as an empty LAS file.
  // One whose last line has no line end was cut short, maybe before its
  // faces.
  if (mesh.TriangleCount() == 0) {
    const bool cut = !mesh.cutLastLine.empty() || !mesh.unendedLastLine.empty();
    const size_t last = mesh.cutLastLine.empty() ? mesh.unendedLastLineNumber : mesh.cutLastLineNumber;
    if (cut)
      Warn("MeshToPoints: %s: no face to convert: the file is cut short (its last line, %zu, has no line end)\n",
           input.c_str(), last);
    else if (!mesh.positions.empty())
      Warn("MeshToPoints: %s: no face to convert: the file holds %zu points but no face (it may be cut short)\n",
           input.c_str(), mesh.positions.size());
    else
      Warn("MeshToPoints: %s: no face to convert: not an OBJ mesh\n", input.c_str());
    return kExitBadInput;
  }
  if (!mesh.cutLastLine.empty())
    Warn(
        "WARNING: %s: the last line (%zu, \"%s\") is incomplete and has no line end: the file is cut short; the "
        "line is left out\n",
        input.c_str(), mesh.cutLastLineNumber, mesh.cutLastLine.c_str());
  else if (!mesh.unendedLastLine.empty())
    Warn("WARNING: %s: the last line (%zu, \"%s\") has no line end: the file may be cut short\n", input.c_str(),
         mesh.unendedLastLineNumber, mesh.unendedLastLine.c_str());
  // Nor over a file the mesh reads: its material library or a texture.
  {
    std::error_code failure;
    const char* taken = nullptr;
    if (!mesh.materialLibrary.empty() &&
        std::filesystem::equivalent(mesh.folder + mesh.materialLibrary, output, failure))
      taken = "the material library of the OBJ file";
    for (const CMtlMaterial& material : mesh.materials)
      if (!taken && !material.texturePath.empty() && std::filesystem::equivalent(material.texturePath, output, failure))
        taken = "a texture of the OBJ file";
    if (taken) {
      Warn("MeshToPoints: cannot write LAS file '%s': it is %s\n", output.c_str(), taken);
      return kExitExportFailed;
    }
  }
  // Points under another extension would pass for a file of that format.
  if (strcasecmp(std::filesystem::path(output).extension().c_str(), ".las") != 0) {
    Warn(
        "MeshToPoints: cannot write LAS file '%s': MeshToPoints writes only files of the extension .las; nothing "
        "written\n",
        output.c_str());
    return kExitExportFailed;
  }
  const int code = WriteLas(mesh, output, error);
  if (code != kExitOk) {
    if (code == kExitBadInput) error = input + ": " + error;
    Warn("MeshToPoints: %s\n", error.c_str());
  }
  return code;
}

}  // namespace converters
