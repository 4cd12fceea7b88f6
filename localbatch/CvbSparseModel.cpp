/*
 * Loads a sparse reconstruction from text or binary files into the same three containers, and
 * turns its images into the project's camera records. Text goes line by line through the CvbParse
 * functions, binary through a reader that checks each read against the bytes left. Both forms
 * clear the containers first and stop at the first problem, so after a false return they can hold
 * part of a model. An image refers to its camera by id, which is looked up in ToCamParam and not
 * while reading. The levelling rotation needs only finished camera records.
 */
#include "localbatch/CvbSparseModel.h"

#include "localbatch/CvbSymmetricEigen.h"
#include "geometry/camera/CdnCameraType.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace zp {
inline namespace localbatch {

namespace {

// Whitespace-separated fields of a line.
std::vector<std::string_view> Fields(const std::string& line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
      ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
      ++i;
    // These are views into the line, not copies, so they hold only while that string lives
    // unchanged. The test drops the empty field that trailing blanks would otherwise give.
    if (i > start) out.emplace_back(line.data() + start, i - start);
  }
  return out;
}

// The whole field must be the number: "12x" yields 12 but leaves end short of the field's end, so
// it is refused. from_chars ignores the locale, so the decimal separator is a dot whatever the
// user's settings.
template <typename T> bool Number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The first character that is not blank decides; a line of blanks alone holds no data.
bool IsDataLine(const std::string& line) {
  for (char c : line) {
    if (c == '#') return false;
    if (!std::isspace(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Reads the data lines of a model file; images.txt has two lines per image
// (the second may be empty), so empty lines are kept there.
bool ReadLines(const std::string& path, bool keepEmpty, std::vector<std::string>& lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comments go even when empty lines are kept: one left among the images would shift the
    // pairing of pose and observation lines.
    if (!line.empty() && line.front() == '#') continue;
    if (keepEmpty || IsDataLine(line)) lines.push_back(line);
  }
  return true;
}

// The bytes of a binary model file, read front to back; every read is
// checked against the bytes left.
class BinaryFile {
public:
  bool Open(const std::string& path, std::string* error) {
    m_path = path;
    m_bytes.clear();
    m_at = 0;
    // Read whole, in one call: a model's observations run to megabytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so its position is the file's size; a failed open or tellg
    // gives -1.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return Fail(error, "cannot read " + path);
    m_bytes.resize(static_cast<std::size_t>(size));
    if (!in.seekg(0) || !in.read(m_bytes.data(), size)) return Fail(error, "cannot read " + path);
    return true;
  }
  // m_at never passes the end, so the subtraction cannot wrap. The value is copied bytewise
  // because it may lie at any alignment, and its bytes are taken in the machine's own order.
  template <typename T> bool Get(T& out) {
    if (m_bytes.size() - m_at < sizeof(T)) return false;
    std::memcpy(&out, m_bytes.data() + m_at, sizeof(T));
    m_at += sizeof(T);
    return true;
  }
  // A name runs to its zero byte, which is stepped over but not stored. Without a zero in the rest
  // of the file the read fails and the position stays.
  bool GetName(std::string& out) {
    const std::size_t end = m_bytes.find('\0', m_at);
    if (end == std::string::npos) return false;
    out.assign(m_bytes, m_at, end - m_at);
    m_at = end + 1;
    return true;
  }
  // Skips count records of size bytes each.
  bool Skip(std::uint64_t count, std::size_t size) {
    // Dividing the bytes left avoids the overflow that count * size could have with a huge count.
    // With 100 bytes left and records of 24, up to 4 can be skipped.
    if (count > (m_bytes.size() - m_at) / size) return false;
    m_at += static_cast<std::size_t>(count) * size;
    return true;
  }
  // A count of records of at least size bytes each that the file can hold.
  bool Count(std::uint64_t& out, std::size_t size) { return Get(out) && out <= (m_bytes.size() - m_at) / size; }
  // Returns false in every case, so that a caller can report and leave in one statement. An empty
  // reason selects the general message with the path.
  bool Fail(std::string* error, const std::string& reason) const {
    if (error) *error = reason.empty() ? "cannot read " + m_path + ": it ends early or is not a model file" : reason;
    return false;
  }

private:
  std::string m_path;
  std::string m_bytes;
  std::size_t m_at = 0;
};

// The engine's camera models by their number in a binary model, with their
// parameter counts.
struct BinaryCameraModel {
  const char* name;
  int params;
};
// The model number read from the file indexes this table, so the order of the entries must not
// change.
constexpr BinaryCameraModel kBinaryCameraModels[] = {
    {"SIMPLE_PINHOLE", 3}, {"PINHOLE", 4},         {"SIMPLE_RADIAL", 4},         {"RADIAL", 5},
    {"OPENCV", 8},         {"OPENCV_FISHEYE", 8},  {"FULL_OPENCV", 12},          {"FOV", 5},
    {"SIMPLE_RADIAL_FISHEYE", 4}, {"RADIAL_FISHEYE", 5}, {"THIN_PRISM_FISHEYE", 12}};

}  // namespace

// The centre is the point that the pose maps to the origin: R c + t = 0. With no rotation and t =
// (0, 0, 5) it is (0, 0, -5).
CdnVect3<double> CvbModelImage::Centre() const {
  const CdnMatrix33 r = CameraToWorld();
  // c = -R^T t, and CameraToWorld is R^T.
  return {-(r(0, 0) * t[0] + r(0, 1) * t[1] + r(0, 2) * t[2]), -(r(1, 0) * t[0] + r(1, 1) * t[1] + r(1, 2) * t[2]),
          -(r(2, 0) * t[0] + r(2, 1) * t[1] + r(2, 2) * t[2])};
}

CdnMatrix33 CvbModelImage::CameraToWorld() const {
  double w = q[0], x = q[1], y = q[2], z = q[3];
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  // Rounded quaternions are brought back to unit length, without which the matrix would not be a
  // rotation. One of all zeros is left alone and gives the identity below.
  if (n > 0) {
    w /= n;
    x /= n;
    y /= n;
    z /= n;
  }
  // The world-to-camera matrix of the quaternion, transposed.
  const CdnMatrix33 r(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
                      1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x),
                      1 - 2 * (x * x + y * y));
  return {r(0, 0), r(1, 0), r(2, 0), r(0, 1), r(1, 1), r(2, 1), r(0, 2), r(1, 2), r(2, 2)};
}

namespace {}  // namespace

CdnMatrix33 CvbLevelRotation(const std::vector<CdnCamParam>& cameras) {
  const CdnMatrix33 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  CdnVect3<double> down(0, 0, 0);
  double spread[3][3] = {};
  int count = 0;
  for (const CdnCamParam& camera : cameras) {
    if (!camera.valid) continue;
    ++count;
    // Column 1 of the camera-to-world rotation is the image's y axis, its down, in the world.
    down += CdnVect3<double>(camera.rotation(0, 1), camera.rotation(1, 1), camera.rotation(2, 1));
    const double right[3] = {camera.rotation(0, 0), camera.rotation(1, 0), camera.rotation(2, 0)};
    // Summed outer products ignore the sign of an axis, so cameras facing each other across the
    // scene add up instead of cancelling.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        spread[i][j] += right[i] * right[j];
  }
  const double length = down.Length();
  // Written as a negation so that a NaN length also ends in the identity.
  if (count == 0 || !(length > 1e-9)) return identity;
  CdnVect3<double> up = -down / length;
  // Photos held level have their image's x axis horizontal: when those axes
  // span a plane (photos taken around the scene), its normal is the up
  // direction, on the side opposite the mean down. Photos all turned the same
  // way leave the mean down alone.
  double values[3];
  CdnVect3<double> vectors[3];
  CvbSymmetricEigen3(spread, values, vectors);
  // The eigenvalues ascend and, the axes being unit vectors, sum to count. Eight cameras spaced
  // evenly around a circle give about 0, 4, 4: 0 < 1 and 4 > 0.4, so the normal is used. Eight
  // facing the same way give 0, 0, 8, where the middle value is too small to define a plane.
  if (values[0] < 0.25 * values[1] && values[1] > 0.05 * count) {
    CdnVect3<double> normal = vectors[0] / vectors[0].Length();
    // An eigenvector's sign is arbitrary; the mean down settles which side is up.
    if (normal.Dot(up) < 0) normal = -normal;
    up = normal;
  }
  const CdnVect3<double> z(0, 0, 1);
  // Rodrigues' rotation of up onto z: axis up x z, cosine up . z.
  const CdnVect3<double> axis(up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x);
  const double s = axis.Length(), c = up.Dot(z);
  // With up already along z the cross product vanishes and gives no axis to divide by. Pointing up
  // needs no turn; pointing down takes a half turn about x.
  if (s < 1e-12) return c > 0 ? identity : CdnMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1);
  const CdnVect3<double> k = axis / s;
  const double t = 1 - c;
  return {c + k.x * k.x * t,       k.x * k.y * t - k.z * s, k.x * k.z * t + k.y * s,
          k.y * k.x * t + k.z * s, c + k.y * k.y * t,       k.y * k.z * t - k.x * s,
          k.z * k.x * t - k.y * s, k.z * k.y * t + k.x * s, c + k.z * k.z * t};
}

bool CvbSparseModel::ReadBinary(const std::string& folder, std::string* error) {
  cameras.clear();
  images.clear();
  points.clear();
  BinaryFile file;
  if (!file.Open(folder + "/cameras.bin", error)) return false;
  std::uint64_t count = 0;
  // A camera takes 4 + 4 + 8 + 8 = 24 bytes before its parameters.
  if (!file.Count(count, 24)) return file.Fail(error, "");
  for (std::uint64_t k = 0; k < count; ++k) {
    std::int32_t id = 0, model = 0;
    std::uint64_t width = 0, height = 0;
    if (!file.Get(id) || !file.Get(model) || !file.Get(width) || !file.Get(height)) return file.Fail(error, "");
    // Checked before the number indexes the table, which also tells how many parameters follow.
    if (model < 0 || model >= static_cast<std::int32_t>(std::size(kBinaryCameraModels)))
      return file.Fail(error, "the camera " + std::to_string(id) + " of " + folder + " has an unknown model (" +
                                  std::to_string(model) + ")");
    // The upper limit keeps both sizes within the 32-bit fields they are cast to.
    if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return file.Fail(error, "");
    CvbModelCamera camera;
    camera.model = kBinaryCameraModels[model].name;
    camera.width = static_cast<std::int32_t>(width);
    camera.height = static_cast<std::int32_t>(height);
    camera.params.resize(static_cast<std::size_t>(kBinaryCameraModels[model].params));
    for (double& value : camera.params)
      if (!file.Get(value)) return file.Fail(error, "");
    cameras[id] = std::move(camera);
  }
  if (!file.Open(folder + "/images.bin", error)) return false;
  if (!file.Count(count, 69)) return file.Fail(error, "");
  for (std::uint64_t k = 0; k < count; ++k) {
    std::int32_t id = 0;
    CvbModelImage image;
    std::uint64_t observations = 0;
    if (!file.Get(id)) return file.Fail(error, "");
    for (double& value : image.q)
      if (!file.Get(value)) return file.Fail(error, "");
    for (double& value : image.t)
      if (!file.Get(value)) return file.Fail(error, "");
    // Each observation: x, y and its point's id.
    if (!file.Get(image.cameraId) || !file.GetName(image.name) || !file.Get(observations) ||
        !file.Skip(observations, 24))
      return file.Fail(error, "");
    images[id] = std::move(image);
  }
  return ReadBinaryPoints(folder, error);
}

bool CvbSparseModel::ReadBinaryPoints(const std::string& folder, std::string* error) {
  points.clear();
  BinaryFile file;
  std::uint64_t count = 0;
  if (!file.Open(folder + "/points3D.bin", error)) return false;
  // A point with an empty track takes 8 + 24 + 3 + 8 + 8 = 51 bytes. The count is thus bounded by
  // the file's size before it sizes the reservation.
  if (!file.Count(count, 51)) return file.Fail(error, "");
  points.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) {
    std::uint64_t id = 0, track = 0;
    std::uint8_t colour[3];
    CvbModelPoint point;
    // The id and colour are read to move on and are not kept. Each track entry is 8 bytes, an
    // image id and a keypoint index, and the track's length is checked before the resize.
    if (!file.Get(id) || !file.Get(point.position.x) || !file.Get(point.position.y) || !file.Get(point.position.z) ||
        !file.Get(colour) || !file.Get(point.error) || !file.Count(track, 8))
      return file.Fail(error, "");
    point.images.resize(static_cast<std::size_t>(track));
    for (std::int32_t& image : point.images) {
      std::uint32_t keypoint = 0;
      if (!file.Get(image) || !file.Get(keypoint)) return file.Fail(error, "");
    }
    points.push_back(std::move(point));
  }
  return true;
}

// The number of parameters is not compared with the model here; ToCamParam does that.
bool CvbParseCameraLine(const std::string& line, std::int32_t& id, CvbModelCamera& camera) {
  const auto fields = Fields(line);
  if (fields.size() < 4 || !Number(fields[0], id) || !Number(fields[2], camera.width) ||
      !Number(fields[3], camera.height) || camera.width <= 0 || camera.height <= 0)
    return false;
  camera.model.assign(fields[1]);
  camera.params.clear();
  for (std::size_t i = 4; i < fields.size(); ++i) {
    double value = 0;
    if (!Number(fields[i], value)) return false;
    camera.params.push_back(value);
  }
  return true;
}

// Exactly ten fields: id, four of the quaternion, three of the translation, camera id and name. A
// name containing a blank makes eleven and is refused.
bool CvbParseImageLine(const std::string& line, std::int32_t& id, CvbModelImage& image) {
  const auto fields = Fields(line);
  if (fields.size() != 10 || !Number(fields[0], id) || !Number(fields[8], image.cameraId)) return false;
  for (int i = 0; i < 4; ++i)
    if (!Number(fields[1 + i], image.q[i])) return false;
  for (int i = 0; i < 3; ++i)
    if (!Number(fields[5 + i], image.t[i])) return false;
  image.name.assign(fields[9]);
  return true;
}

// The id and colour fields are skipped unparsed. A line of 12 fields has 12 - 8 = 4 left for the
// track, hence two observations.
bool CvbParsePointLine(const std::string& line, CvbModelPoint& point) {
  const auto fields = Fields(line);
  // id, x, y, z, r, g, b, error, then (image id, point index) pairs.
  if (fields.size() < 8 || (fields.size() - 8) % 2 != 0) return false;
  if (!Number(fields[1], point.position.x) || !Number(fields[2], point.position.y) ||
      !Number(fields[3], point.position.z) || !Number(fields[7], point.error))
    return false;
  point.images.clear();
  for (std::size_t i = 8; i < fields.size(); i += 2) {
    std::int32_t image = 0;
    if (!Number(fields[i], image)) return false;
    point.images.push_back(image);
  }
  return true;
}

bool CvbSparseModel::Read(const std::string& folder, std::string* error) {
  cameras.clear();
  images.clear();
  points.clear();
  std::vector<std::string> lines;
  if (!ReadLines(folder + "/cameras.txt", false, lines, error)) return false;
  for (const std::string& line : lines) {
    std::int32_t id = 0;
    CvbModelCamera camera;
    if (!CvbParseCameraLine(line, id, camera)) {
      if (error) *error = "cannot read the camera line \"" + line + "\"";
      return false;
    }
    // A repeated id replaces the earlier camera.
    cameras[id] = camera;
  }
  // ReadLines appends, so the camera lines must go before the image lines are read.
  lines.clear();
  if (!ReadLines(folder + "/images.txt", true, lines, error)) return false;
  // Pose lines alternate with observation lines; a blank line at the end is
  // not an image.
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    if (!IsDataLine(lines[i])) continue;
    std::int32_t id = 0;
    CvbModelImage image;
    if (!CvbParseImageLine(lines[i], id, image)) {
      if (error) *error = "cannot read the image line \"" + lines[i] + "\"";
      return false;
    }
    images[id] = image;
  }
  lines.clear();
  if (!ReadLines(folder + "/points3D.txt", false, lines, error)) return false;
  points.reserve(lines.size());
  for (const std::string& line : lines) {
    CvbModelPoint point;
    if (!CvbParsePointLine(line, point)) {
      // Cut to 80 characters because a long track makes a very long line.
      if (error) *error = "cannot read the point line \"" + line.substr(0, 80) + "\"";
      return false;
    }
    points.push_back(std::move(point));
  }
  return true;
}

bool CvbSparseModel::ToCamParam(const CvbModelImage& image, CdnCamParam& out) const {
  const auto found = cameras.find(image.cameraId);
  if (found == cameras.end()) return false;
  const CvbModelCamera& camera = found->second;
  const std::vector<double>& p = camera.params;
  double fx = 0, fy = 0, cx = 0, cy = 0, k1 = 0, k2 = 0;
  // Direct laws, applied when projecting as the engine's radial models are.
  std::int32_t law = kDistortionP3Direct;
  // Both the name and the parameter count must match, so that no branch reads past the end of
  // params.
  if (camera.model == "SIMPLE_PINHOLE" && p.size() == 3) {
    fx = fy = p[0], cx = p[1], cy = p[2];
  } else if (camera.model == "PINHOLE" && p.size() == 4) {
    fx = p[0], fy = p[1], cx = p[2], cy = p[3];
  } else if (camera.model == "SIMPLE_RADIAL" && p.size() == 4) {
    fx = fy = p[0], cx = p[1], cy = p[2], k1 = p[3];
  } else if (camera.model == "RADIAL" && p.size() == 5) {
    fx = fy = p[0], cx = p[1], cy = p[2], k1 = p[3], k2 = p[4];
    law = kDistortionP35Direct;
  } else {
    // Models the binary reader accepts beyond these four end here: a folder can load and still
    // give no record for an image.
    return false;
  }
  // The negated tests refuse NaN as well as zero and negative focal lengths, before the division
  // by fx.
  if (!(fx > 0) || !(fy > 0)) return false;
  out.Init(MakeCameraType(kProjectionRectilinear, law), camera.width, camera.height);
  out.valid = true;
  out.focal = fx;
  // The record holds one focal length and a ratio: fx 1000 and fy 1010 give focal 1000 and aspect
  // 1.01.
  out.aspect = fy / fx;
  out.principalX = cx;
  out.principalY = cy;
  out.k[0] = k1;
  out.k[1] = k2;
  out.k[2] = 0;
  out.position = image.Centre();
  out.rotation = image.CameraToWorld();
  return true;
}

}  // namespace localbatch
}  // namespace zp
