// The local processing road on the committed photo set with the real engine:
// a project made as the client's photo intake makes it, the program run with
// the client's capture command line, and the result read back and compared
// with the rendering's truth (tests/data/orbit/truth.txt; the set is made by
// tests/data/render_orbit.py): every photo placed, camera centres within 1 %
// of the object's size after a similarity transform, and a mesh of a few
// hundred faces or more on the true surface.
#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"
#include "localbatch/tests/LocalBatchTestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace localbatch_test;

namespace {

using Vec = CdnVect3<double>;

// The object: a sphere of radius 1 at the origin on a ground disc z = -1 of
// radius 3. Its size for the tolerances is the sphere's diameter.
constexpr double kObjectSize = 2.0;

double DistanceToObject(const Vec& p) {
  const double sphere = std::fabs(p.Length() - 1.0);
  const double radial = std::max(0.0, std::hypot(p.x, p.y) - 3.0);
  return std::min(sphere, std::hypot(radial, p.z + 1.0));
}

std::map<std::string, Vec> TrueCentres() {
  std::map<std::string, Vec> centres;
  std::ifstream in(PhotoSetFolder().toStdString() + "/truth.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::string name;
    Vec c;
    if (fields >> name >> c.x >> c.y >> c.z) centres[name] = c;
  }
  return centres;
}

// The similarity taking points a onto points b in the least-squares sense
// (rotation from the quaternion of largest eigenvalue, scale from the
// spreads).
struct Similarity {
  double scale = 1;
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec from, to;
  Vec operator()(const Vec& p) const {
    const Vec d = p - from;
    return to + Vec(r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
                    r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z) *
                    scale;
  }
};

Similarity Align(const std::vector<Vec>& a, const std::vector<Vec>& b) {
  Similarity s;
  for (std::size_t i = 0; i < a.size(); ++i)
    s.from += a[i], s.to += b[i];
  s.from = s.from / static_cast<double>(a.size());
  s.to = s.to / static_cast<double>(b.size());
  double m[3][3] = {}, spreadA = 0, spreadB = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Vec p = a[i] - s.from, q = b[i] - s.to;
    spreadA += p.Dot(p);
    spreadB += q.Dot(q);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        m[j][k] += p[j] * q[k];
  }
  s.scale = std::sqrt(spreadB / spreadA);
  const double n[16] = {
      m[0][0] + m[1][1] + m[2][2],  m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0], m[1][2] - m[2][1],
      m[0][0] - m[1][1] - m[2][2],  m[0][1] + m[1][0], m[2][0] + m[0][2], m[2][0] - m[0][2], m[0][1] + m[1][0],
      -m[0][0] + m[1][1] - m[2][2], m[1][2] + m[2][1], m[0][1] - m[1][0], m[2][0] + m[0][2], m[1][2] + m[2][1],
      -m[0][0] - m[1][1] + m[2][2]};
  mthMat matrix = mthMatFromCArray(n, 4, 4);
  mthVect values = MTH_VECT_NIL;
  mthMat vectors = MTH_MAT_NIL;
  if (mthEigenSymmetric(matrix, &values, &vectors) == 0) {
    // Ascending: the last stored row belongs to the largest eigenvalue.
    const double w = mthMatAt(vectors, 3, 0), x = mthMatAt(vectors, 3, 1), y = mthMatAt(vectors, 3, 2),
                 z = mthMatAt(vectors, 3, 3);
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

TEST(LocalBatchEndToEnd, TheCapturedPhotosGiveTheTrueCamerasAndSurface) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
      << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The photos beside the project, as the client keeps them.
  QStringList photos;
  for (const QString& photo : PhotoSet()) {
    const QString copy = folder.filePath(QFileInfo(photo).fileName());
    ASSERT_TRUE(QFile::copy(photo, copy));
    photos << copy;
  }
  const std::map<std::string, Vec> truth = TrueCentres();
  ASSERT_EQ(truth.size(), static_cast<std::size_t>(photos.size()));
  const QString project = folder.filePath(QStringLiteral("Orbit.3dp"));
  const QString status = folder.filePath(QStringLiteral("s.progress.txt"));
  ASSERT_TRUE(MakeProject(photos, project));

  // A thousand features a photo of 640 x 480 are plenty and keep matching short.
  const RunResult run = RunProgram(CaptureArguments(project, status), QString(), {}, 1200000, 1000);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  // Its photos, triangles and the engine's share of its time, for the log.
  std::printf("%s", qPrintable(run.output));
  const QStringList lines = FileLines(status);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines.mid(0, 3), (QStringList{"0", "1", "99"}));

  CvbProjectSession session;
  ASSERT_TRUE(session.Kernel().Load(CdnString(project)));
  CdnDatabase* database = session.Database();
  ASSERT_NE(database, nullptr);
  std::vector<Vec> computed, expected;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    const std::string name = QFileInfo(shot->GetImageFile().ToQString()).fileName().toStdString();
    EXPECT_TRUE(shot->GetCamera().IsValid()) << name << " was not placed";
    if (!shot->GetCamera().IsValid() || !truth.count(name)) continue;
    computed.push_back(shot->GetCamera().GetCentre());
    expected.push_back(truth.at(name));
    // The engine's focal length, near the rendering's (622 pixels).
    EXPECT_NEAR(shot->GetCamera().GetFocal(), 640.0 * 28.0 / 36.0, 0.02 * 640) << name;
  }
  ASSERT_EQ(computed.size(), truth.size());
  const Similarity align = Align(computed, expected);
  double worst = 0;
  for (std::size_t i = 0; i < computed.size(); ++i)
    worst = std::max(worst, (align(computed[i]) - expected[i]).Length());
  EXPECT_LT(worst, 0.01 * kObjectSize);

  int meshes = 0;
  std::size_t faces = 0;
  std::vector<double> distances;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
    if (!mesh) continue;
    ++meshes;
    EXPECT_EQ(mesh->GetName().ToQString(), QStringLiteral("Orbit"));
    faces += mesh->GetTopoMesh().faces.size();
    for (const CdnVertex* vertex : mesh->GetTopoMesh().vertices) {
      const auto p = vertex->GetPosition();
      distances.push_back(DistanceToObject(align(Vec(p.x, p.y, p.z))));
    }
  }
  EXPECT_EQ(meshes, 1);
  EXPECT_GE(faces, 300u);
  ASSERT_FALSE(distances.empty());
  std::sort(distances.begin(), distances.end());
  const double median = distances[distances.size() / 2], most = distances[distances.size() * 9 / 10];
  EXPECT_LT(median, 0.01 * kObjectSize) << "90 % within " << most;
  EXPECT_LT(most, 0.03 * kObjectSize) << "median " << median;
}
