/*
 * Loads a computed project, fits its camera centres onto the known ones, and scores cameras, mesh
 * surface and texture coordinates in the known scene's frame. MeasureOrbitProject reads the truth
 * first, collects pairs of centres and has Align turn them into one similarity; positions are
 * compared only after passing through it, so the project's own origin, scale and orientation do
 * not count as position errors. Error figures start at -1 and keep that value when their step is
 * not reached, which Failures treats as a miss. Summary prints the figures without judging them.
 */
#include "localbatch/tests/orbit/OrbitCheck.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"
#include "localbatch/CvbProjectSession.h"
#include "localbatch/CvbCompactModel.h"
#include "localbatch/tests/orbit/ProjectModel.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zp;

namespace localbatch_test {
namespace {

using Vec = CdnVect3<double>;

// Takes a point in the truth's frame and returns its distance to the nearer of sphere and disc.
// Over the disc, radial is 0 and only the height above z = -1 counts; outside, the rim is nearest.
// The point (5, 0, -1) is about 4.1 from the sphere and 2 from the rim, giving 2.
double DistanceToObject(const Vec& p) {
  const double sphere = std::fabs(p.Length() - 1.0);
  const double radial = std::max(0.0, std::hypot(p.x, p.y) - 3.0);
  return std::min(sphere, std::hypot(radial, p.z + 1.0));
}

struct TruePhoto {
  Vec centre;
  double rotation[9] = {};  // camera to world, rows; the camera looks along +z, y down
  double focal = 0;
  // The point's position in the photo of width x height, principal point in the middle.
  bool Project(const Vec& p, double width, double height, double* pixel) const {
    const Vec d = p - centre;
    double c[3];
    // Reading the stored rows by column applies the transpose, which for a rotation is its
    // inverse: world to camera.
    for (int i = 0; i < 3; ++i)
      c[i] = rotation[i] * d.x + rotation[3 + i] * d.y + rotation[6 + i] * d.z;
    // A point level with or behind the camera has no image. The negated test also rejects NaN, and
    // pixel stays unwritten.
    if (!(c[2] > 0)) return false;
    // With focal 1000, width 800 and c = (0.5, 0, 5), x becomes 400 + 100 = 500.
    pixel[0] = width / 2 + focal * c[0] / c[2];
    pixel[1] = height / 2 + focal * c[1] / c[2];
    return true;
  }
};

// Keyed by photo file name; a repeated name keeps its last line. A file that cannot be opened
// gives an empty map, which the caller reports as an error.
std::map<std::string, TruePhoto> ReadTruth(const QString& folder) {
  std::map<std::string, TruePhoto> truth;
  std::ifstream in(folder.toStdString() + "/truth.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // The numbers use a decimal point, whatever global locale the host program has set.
    fields.imbue(std::locale::classic());
    std::string name;
    TruePhoto photo;
    if (!(fields >> name >> photo.centre.x >> photo.centre.y >> photo.centre.z)) continue;
    for (double& r : photo.rotation)
      fields >> r;
    fields >> photo.focal;
    truth[name] = photo;
  }
  return truth;
}

// The similarity taking points a onto points b in the least-squares sense
// (rotation from the quaternion of largest eigenvalue, scale from the
// spreads).
struct Similarity {
  double scale = 1;
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec from, to;
  // Order matters: centre on from, rotate, scale, then shift, so that from lands exactly on to.
  Vec operator()(const Vec& p) const {
    const Vec d = p - from;
    return to + Vec(r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
                    r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z) *
                    scale;
  }
};

// Both lists must be non-empty, equally long and paired by index, and the points of a must not all
// coincide, since their spread is a divisor.
Similarity Align(const std::vector<Vec>& a, const std::vector<Vec>& b) {
  Similarity s;
  for (std::size_t i = 0; i < a.size(); ++i)
    s.from += a[i], s.to += b[i];
  s.from = s.from / static_cast<double>(a.size());
  s.to = s.to / static_cast<double>(b.size());
  // m sums the products of centred coordinates, row from a and column from b. It carries the
  // rotation, the spreads carry the scale.
  double m[3][3] = {}, spreadA = 0, spreadB = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Vec p = a[i] - s.from, q = b[i] - s.to;
    spreadA += p.Dot(p);
    spreadB += q.Dot(q);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        m[j][k] += p[j] * q[k];
  }
  // Spreads are sums of squares, hence the root: if b is twice as large as a, its spread is four
  // times as large and the scale is 2.
  s.scale = std::sqrt(spreadB / spreadA);
  const double n[16] = {
      m[0][0] + m[1][1] + m[2][2],  m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0], m[1][2] - m[2][1],
      m[0][0] - m[1][1] - m[2][2],  m[0][1] + m[1][0], m[2][0] + m[0][2], m[2][0] - m[0][2], m[0][1] + m[1][0],
      -m[0][0] + m[1][1] - m[2][2], m[1][2] + m[2][1], m[0][1] - m[1][0], m[2][0] + m[0][2], m[1][2] + m[2][1],
      -m[0][0] - m[1][1] + m[2][2]};
  mthMat matrix = mthMatFromCArray(n, 4, 4);
  mthVect values = MTH_VECT_NIL;
  mthMat vectors = MTH_MAT_NIL;
  // If the solver reports failure, the rotation stays the identity set in Similarity.
  if (mthEigenSymmetric(matrix, &values, &vectors) == 0) {
    // Ascending: the last stored row belongs to the largest eigenvalue.
    const double w = mthMatAt(vectors, 3, 0), x = mthMatAt(vectors, 3, 1), y = mthMatAt(vectors, 3, 2),
                 z = mthMatAt(vectors, 3, 3);
    // Each entry is quadratic in the quaternion, so the eigenvector's arbitrary sign does not
    // matter. (1, 0, 0, 0) gives the identity, (0, 0, 0, 1) a half turn about z.
    const double r[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
    std::copy(&r[0][0], &r[0][0] + 9, &s.r[0][0]);
  }
  mthMatFree(&matrix);
  mthMatFree(&vectors);
  mthVectorFree(&values);
  return s;
}

}  // namespace

// DN_SOURCE_DIR must be a string literal, as it is joined to the path at compile time.
QString OrbitPhotoFolder() { return QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/orbit"); }

OrbitMeasure MeasureOrbitProject(const QString& project, const QString& photoFolder) {
  OrbitMeasure measure;
  const std::map<std::string, TruePhoto> truth = ReadTruth(photoFolder);
  if (truth.empty()) {
    measure.error = QStringLiteral("the truth of the photo set cannot be read");
    return measure;
  }
  // The database and shot pointers used below are reached through this session, so it stays in
  // scope until the end.
  CvbProjectSession session;
  CdnDatabase* database = session.Kernel().Load(CdnString(project)) ? session.Database() : nullptr;
  if (!database) {
    measure.error = QStringLiteral("the project %1 cannot be read").arg(project);
    return measure;
  }
  std::vector<Vec> computed, expected;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    ++measure.photos;
    const QString name = QFileInfo(shot->GetImageFile().ToQString()).fileName();
    if (!shot->GetCamera().IsValid()) {
      measure.unplaced << name;
      continue;
    }
    const auto known = truth.find(name.toStdString());
    // A placed photo unknown to the truth counts in photos but not in compared, and Failures
    // reports the difference.
    if (known == truth.end()) continue;
    ++measure.compared;
    computed.push_back(shot->GetCamera().GetCentre());
    expected.push_back(known->second.centre);
    // At least 1, so that a photo without a width cannot divide by zero. A focal length of 1010
    // against 1000 at width 800 is 0.0125 off.
    const double width = std::max<std::int32_t>(shot->GetWidth(), 1);
    measure.worstFocal =
        std::max(measure.worstFocal, std::fabs(shot->GetCamera().GetFocal() - known->second.focal) / width);
  }
  // Fewer than three centres cannot fix a rotation. The centre, up and mesh figures keep their
  // initial values and so fail.
  if (computed.size() < 3) return measure;
  const Similarity align = Align(computed, expected);
  for (std::size_t i = 0; i < computed.size(); ++i)
    measure.worstCentre = std::max(measure.worstCentre, (align(computed[i]) - expected[i]).Length() / kOrbitObjectSize);
  // The project's z axis in the truth's frame against the true up, +z.
  measure.upDegrees = std::acos(std::clamp(align.r[2][2], -1.0, 1.0)) * 180 / M_PI;

  // The mesh: the compact mesh's model out of its package, as the client
  // reads it; each material's photo by its name (the mesh's name, "_" and
  // the photo's).
  std::vector<double> distances, misses;
  const ProjectModel read = ReadProjectModel(project);
  measure.meshes = read.compactMeshes + read.editableMeshes;
  if (!read.meshName.isEmpty()) measure.meshNames << read.meshName;
  if (read.model) {
    const CsgObjModel& model = *read.model;
    measure.faces = static_cast<std::size_t>(model.GetTotalTriangleCount());
    for (std::int32_t v = 0; v < model.vertexCount; ++v) {
      const float* p = &model.vertices[static_cast<std::size_t>(v) * 3];
      distances.push_back(DistanceToObject(align(Vec(p[0], p[1], p[2]))) / kOrbitObjectSize);
    }
    // Materials are matched by the shot's name, while the truth is looked up by image file name.
    // The key must be built just as the material names were.
    std::map<std::string, CdnShot*> shotOfMaterial;
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next())
      shotOfMaterial[CvbMaterialWord(read.meshName.toStdString()) + "_" +
                     CvbMaterialWord(it.Current()->GetName().ToUtf8())] = it.Current();
    for (const auto& group : model.groups) {
      // Groups skipped here or below add nothing to texturedFaces, so they lower the textured
      // share.
      if (group->materialIndex < 0 || group->materialIndex >= model.materialCount) continue;
      const CsgObjMaterial& material = model.materials[static_cast<std::size_t>(group->materialIndex)];
      const auto found = shotOfMaterial.find(material.name);
      if (material.texturePath.empty() || found == shotOfMaterial.end()) continue;
      CdnShot* shot = found->second;
      const auto known = truth.find(QFileInfo(shot->GetImageFile().ToQString()).fileName().toStdString());
      if (known == truth.end()) continue;
      measure.texturedFaces += static_cast<std::size_t>(group->triangleCount);
      // One index selects both position and texture coordinate, so the two arrays run in parallel.
      // A vertex shared by several triangles is measured once for each corner.
      for (std::int32_t corner = 0; corner < group->triangleCount * 3; ++corner) {
        const auto v = static_cast<std::size_t>(group->triangles[static_cast<std::size_t>(corner)]);
        const float* p = &model.vertices[v * 3];
        const float* uv = &model.texCoords[v * 2];
        double pixel[2];
        if (!known->second.Project(align(Vec(p[0], p[1], p[2])), shot->GetWidth(), shot->GetHeight(), pixel)) {
          // A corner the camera cannot see counts as a huge miss, so it raises the percentiles
          // instead of dropping out.
          misses.push_back(1e9);
          continue;
        }
        // Texture v runs upwards and pixel rows downwards, hence 1 - v: (0.25, 0.75) in an 800 x
        // 600 photo is pixel (200, 150).
        misses.push_back(std::hypot(uv[0] * shot->GetWidth() - pixel[0], (1 - uv[1]) * shot->GetHeight() - pixel[1]));
      }
    }
  }
  if (!distances.empty()) {
    std::sort(distances.begin(), distances.end());
    measure.medianSurface = distances[distances.size() / 2];
    // Multiplying before dividing keeps the integer index right and below the size: 100 values
    // give index 90, a single value index 0.
    measure.mostSurface = distances[distances.size() * 9 / 10];
  }
  if (!misses.empty()) {
    std::sort(misses.begin(), misses.end());
    measure.medianTexture = misses[misses.size() / 2];
    measure.mostTexture = misses[misses.size() * 9 / 10];
  }
  return measure;
}

QStringList OrbitMeasure::Failures() const {
  // After a read error nothing was measured, so the other lines would only repeat it.
  if (!error.isEmpty()) return {error};
  QStringList failures;
  if (photos == 0) failures << QStringLiteral("the project holds no photo");
  if (!unplaced.isEmpty()) failures << QStringLiteral("photos not placed: %1").arg(unplaced.join(QLatin1Char(' ')));
  if (compared != photos)
    failures << QStringLiteral("%1 of %2 photos are of the set and placed").arg(compared).arg(photos);
  // Here and below a negative figure means not measured, and a figure equal to its tolerance
  // already fails.
  if (worstCentre < 0 || worstCentre >= kOrbitCentreTolerance)
    failures << QStringLiteral("worst camera centre %1 object sizes off").arg(worstCentre);
  if (worstFocal < 0 || worstFocal >= kOrbitFocalTolerance)
    failures << QStringLiteral("worst focal length %1 photo widths off").arg(worstFocal);
  if (upDegrees < 0 || upDegrees >= kOrbitUpToleranceDegrees)
    failures << QStringLiteral("the project's up axis %1 degrees off the true up").arg(upDegrees);
  if (meshes != 1) failures << QStringLiteral("%1 meshes").arg(meshes);
  if (faces < kOrbitMinimumFaces) failures << QStringLiteral("%1 faces").arg(faces);
  if (medianSurface < 0 || medianSurface >= kOrbitMedianSurfaceTolerance)
    failures << QStringLiteral("median vertex %1 object sizes off the surface").arg(medianSurface);
  if (mostSurface < 0 || mostSurface >= kOrbitMostSurfaceTolerance)
    failures << QStringLiteral("90 % of the vertices within %1 object sizes of the surface").arg(mostSurface);
  // Exactly the required share passes: 270 of 300 faces are enough. With no faces this test is
  // silent, and the minimum above reports it.
  if (static_cast<double>(texturedFaces) < kOrbitTexturedShare * static_cast<double>(faces))
    failures << QStringLiteral("%1 of %2 faces textured from a photo of the set").arg(texturedFaces).arg(faces);
  if (medianTexture < 0 || medianTexture >= kOrbitMedianTexturePixels)
    failures << QStringLiteral("median texture corner %1 pixels off the true projection").arg(medianTexture);
  if (mostTexture < 0 || mostTexture >= kOrbitMostTexturePixels)
    failures << QStringLiteral("90 % of the texture corners within %1 pixels of the true projection").arg(mostTexture);
  return failures;
}

QString OrbitMeasure::Summary() const {
  // Each arg call fills the lowest-numbered marker left, so the argument order follows the
  // numbers, not the text. That is why upDegrees, shown fifth as %12, comes last.
  return QStringLiteral(
             "photos: %1\nplaced: %2\nworst centre: %3\nworst focal: %4\nup off: %12\nmeshes: %5\nfaces: %6\n"
             "median surface: %7\n90% surface: %8\ntextured faces: %9\nmedian texture: %10\n"
             "90% texture: %11\n")
      .arg(photos)
      .arg(photos - unplaced.size())
      .arg(worstCentre)
      .arg(worstFocal)
      .arg(meshes)
      .arg(faces)
      .arg(medianSurface)
      .arg(mostSurface)
      .arg(texturedFaces)
      .arg(medianTexture)
      .arg(mostTexture)
      .arg(upDegrees);
}

}  // namespace localbatch_test
