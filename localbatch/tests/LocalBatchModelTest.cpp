// The engine's text model, its conversion to the project's camera records,
// the meshing helpers and the progress files.
#include "localbatch/CvbBatchJob.h"
#include "localbatch/CvbMeshSimplifier.h"
#include "localbatch/CvbPointMesher.h"
#include "localbatch/CvbProgressFile.h"
#include "localbatch/CvbSparseModel.h"
#include "localbatch/tests/LocalBatchTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <sched.h>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

QStringList ReadLinesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

// The engine's own projection of a world point: x_c = R X + t, then the
// radial factor 1 + k1 r^2 + k2 r^4 on the normalised coordinates.
void EngineProject(const CvbModelImage& image, double f, double cx, double cy, double k1, double k2, const Vec& p,
                   double* pixel) {
  const CdnMatrix33 toWorld = image.CameraToWorld();
  double c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = toWorld(0, i) * p.x + toWorld(1, i) * p.y + toWorld(2, i) * p.z + image.t[i];
  const double x = c[0] / c[2], y = c[1] / c[2], r2 = x * x + y * y;
  const double radial = 1 + k1 * r2 + k2 * r2 * r2;
  pixel[0] = f * x * radial + cx;
  pixel[1] = f * y * radial + cy;
}

}  // namespace

TEST(LocalBatchModel, CameraRecordsProjectAsTheEngineDoes) {
  struct Case {
    const char* camera;
    double f, cx, cy, k1, k2;
  };
  const Case cases[] = {
      {"1 SIMPLE_RADIAL 640 480 622.5 321 239.5 -0.08", 622.5, 321, 239.5, -0.08, 0},
      {"1 RADIAL 1600 1200 1500 800 600 0.05 -0.02", 1500, 800, 600, 0.05, -0.02},
      {"1 SIMPLE_PINHOLE 640 480 700 320 240", 700, 320, 240, 0, 0},
  };
  CvbModelImage image;
  std::int32_t id = 0;
  // A turned camera away from the origin: the record holds the transposed
  // rotation and the centre -R^T t.
  ASSERT_TRUE(CvbParseImageLine("7 0.9 0.2 -0.3 0.1 0.5 -0.25 4 1 g2/p00003.jpg", id, image));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(image.name, "g2/p00003.jpg");
  const Vec points[] = {{0.3, -0.2, 1.0}, {-1.0, 0.5, 2.0}, {0.0, 0.0, 0.0}};
  for (const Case& k : cases) {
    CvbSparseModel model;
    CvbModelCamera camera;
    ASSERT_TRUE(CvbParseCameraLine(k.camera, id, camera)) << k.camera;
    model.cameras[id] = camera;
    CdnCamParam record;
    ASSERT_TRUE(model.ToCamParam(image, record)) << k.camera;
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.width, camera.width);
    EXPECT_EQ(record.height, camera.height);
    for (const Vec& p : points) {
      double expected[2], got[2] = {0, 0};
      EngineProject(image, k.f, k.cx, k.cy, k.k1, k.k2, p, expected);
      const double world[3] = {p.x, p.y, p.z};
      ASSERT_TRUE(record.ProjectWorldPoint(world, got)) << k.camera;
      EXPECT_NEAR(got[0], expected[0], 1e-6) << k.camera;
      EXPECT_NEAR(got[1], expected[1], 1e-6) << k.camera;
    }
  }
  CvbSparseModel model;
  CvbModelCamera fisheye;
  ASSERT_TRUE(CvbParseCameraLine("1 OPENCV_FISHEYE 640 480 500 500 320 240 0 0 0 0", id, fisheye));
  model.cameras[1] = fisheye;
  CdnCamParam record;
  EXPECT_FALSE(model.ToCamParam(image, record));
}

TEST(LocalBatchModel, LinesThatAreNotTheFormatAreRefused) {
  std::int32_t id = 0;
  CvbModelCamera camera;
  CvbModelImage image;
  CvbModelPoint point;
  EXPECT_FALSE(CvbParseCameraLine("1 SIMPLE_RADIAL 0 480 600 320 240 0", id, camera));
  EXPECT_FALSE(CvbParseCameraLine("1 SIMPLE_RADIAL 640 480 600 3,2 240 0", id, camera));
  EXPECT_FALSE(CvbParseImageLine("1 1 0 0 0 0 0 0 1", id, image));
  EXPECT_FALSE(CvbParseImageLine("1 1 0 0 0 0 0 0 1 a b", id, image));
  EXPECT_FALSE(CvbParsePointLine("1 0 0 0 1 2 3 0.5 4", point));
  ASSERT_TRUE(CvbParsePointLine("1 1e-1 -2 3.5 1 2 3 0.5 4 10 6 2", point));
  EXPECT_EQ(point.position.x, 0.1);
  EXPECT_EQ(point.images, (std::vector<std::int32_t>{4, 6}));
}

TEST(LocalBatchModel, ReadsAModelFolderWithCommentsAndEmptyObservationLines) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string base = folder.path().toStdString();
  ASSERT_TRUE(
      WriteFile(base + "/cameras.txt", "# Camera list\n# Number of cameras: 1\n1 SIMPLE_RADIAL 64 48 60 32 24 0\n"));
  ASSERT_TRUE(WriteFile(base + "/images.txt",
                        "# Image list\n1 1 0 0 0 0 0 5 1 g0/p00000.jpg\n\n2 1 0 0 0 1 0 5 1 g0/p00001.jpg\n10 20 "
                        "1\n"));
  ASSERT_TRUE(WriteFile(base + "/points3D.txt", "# 3D point list\n1 0 0 0 9 9 9 0.1 1 0 2 0\n\n"));
  CvbSparseModel model;
  std::string error;
  ASSERT_TRUE(model.Read(base, &error)) << error;
  EXPECT_EQ(model.cameras.size(), 1u);
  ASSERT_EQ(model.images.size(), 2u);
  EXPECT_EQ(model.images[2].name, "g0/p00001.jpg");
  EXPECT_EQ(model.images[2].Centre().x, -1.0);
  ASSERT_EQ(model.points.size(), 1u);

  ASSERT_TRUE(WriteFile(base + "/points3D.txt", "1 0 0 0 9 9 9\n"));
  EXPECT_FALSE(model.Read(base, &error));
  EXPECT_NE(error.find("point line"), std::string::npos) << error;
  QFile::remove(folder.filePath(QStringLiteral("cameras.txt")));
  EXPECT_FALSE(model.Read(base, &error));
  EXPECT_NE(error.find("cameras.txt"), std::string::npos) << error;
}

// The engine's binary form of a model reads as the same model as its text
// form, value for value; a file cut short or an unknown camera model is
// refused with the reason.
TEST(LocalBatchModel, BinaryModelReadsAsItsTextForm) {
  const QString engine = QStandardPaths::findExecutable(QStringLiteral("colmap"));
  if (engine.isEmpty()) GTEST_SKIP() << "colmap is not installed";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string text = folder.filePath(QStringLiteral("text")).toStdString();
  const std::string binary = folder.filePath(QStringLiteral("binary")).toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(text)) && QDir().mkpath(QString::fromStdString(binary)));
  ASSERT_TRUE(WriteFile(text + "/cameras.txt", "1 SIMPLE_RADIAL 800 600 621.99984846092173 400 300 "
                                               "0.0004967013148258389\n2 PINHOLE 640 480 500.5 501.25 320.125 "
                                               "239.875\n"));
  ASSERT_TRUE(WriteFile(text + "/images.txt",
                        "3 1 0 0 0 -1.2345678901234567 2.5 0.15067049519179823 1 "
                        "g0/p00000.jpg\n10.5 20.25 7 11 12 9 13 14 -1\n8 0.5 0.5 0.5 0.5 0.1 0.2 0.3 2 g1/p00001.jpg\n1 2 9 "
                        "3 4 7\n"));
  ASSERT_TRUE(WriteFile(text + "/points3D.txt", "7 0.67275851055883185 -2.1474782826145913 3 1 2 3 0.26465 3 0 8 "
                                                "1\n9 1e-3 2 -3 0 0 0 1.5 3 1 8 0\n"));
  QProcess convert;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  convert.setProcessEnvironment(environment);
  convert.start(engine, {"model_converter", "--input_path", QString::fromStdString(text), "--output_path",
                         QString::fromStdString(binary), "--output_type", "BIN"});
  ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0) << convert.readAll().toStdString();

  CvbSparseModel fromText, fromBinary;
  std::string error;
  ASSERT_TRUE(fromText.Read(text, &error)) << error;
  ASSERT_TRUE(fromBinary.ReadBinary(binary, &error)) << error;
  ASSERT_EQ(fromBinary.cameras.size(), 2u);
  for (const auto& [id, camera] : fromText.cameras) {
    const CvbModelCamera& other = fromBinary.cameras[id];
    EXPECT_EQ(other.model, camera.model);
    EXPECT_EQ(other.width, camera.width);
    EXPECT_EQ(other.height, camera.height);
    EXPECT_EQ(other.params, camera.params);
  }
  ASSERT_EQ(fromBinary.images.size(), 2u);
  for (const auto& [id, image] : fromText.images) {
    const CvbModelImage& other = fromBinary.images[id];
    EXPECT_EQ(other.name, image.name);
    EXPECT_EQ(other.cameraId, image.cameraId);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(other.q[i], image.q[i]);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(other.t[i], image.t[i]);
  }
  ASSERT_EQ(fromBinary.points.size(), fromText.points.size());
  std::vector<CvbModelPoint> sorted = fromBinary.points;
  const auto byX = [](const CvbModelPoint& a, const CvbModelPoint& b) { return a.position.x < b.position.x; };
  std::sort(sorted.begin(), sorted.end(), byX);
  std::vector<CvbModelPoint> expected = fromText.points;
  std::sort(expected.begin(), expected.end(), byX);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(sorted[k].position.x, expected[k].position.x);
    EXPECT_EQ(sorted[k].position.y, expected[k].position.y);
    EXPECT_EQ(sorted[k].position.z, expected[k].position.z);
    EXPECT_EQ(sorted[k].error, expected[k].error);
    EXPECT_EQ(sorted[k].images, expected[k].images);
  }

  // Cut short, then an unknown camera model.
  QFile points(QString::fromStdString(binary + "/points3D.bin"));
  ASSERT_TRUE(points.resize(points.size() - 3));
  EXPECT_FALSE(fromBinary.ReadBinary(binary, &error));
  EXPECT_NE(error.find("points3D.bin"), std::string::npos) << error;
  QFile cameras(QString::fromStdString(binary + "/cameras.bin"));
  ASSERT_TRUE(cameras.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cameras.seek(12));
  const char model[4] = {99, 0, 0, 0};
  ASSERT_EQ(cameras.write(model, 4), 4);
  cameras.close();
  EXPECT_FALSE(fromBinary.ReadBinary(binary, &error));
  EXPECT_NE(error.find("unknown model"), std::string::npos) << error;
}

TEST(LocalBatchMesher, NormalsFaceTheCamerasThatSeeThePoints) {
  // Points on a unit sphere seen from outside, and on a plane seen from below.
  std::vector<Vec> sphere, plane;
  std::vector<std::vector<Vec>> sphereViewers, planeViewers;
  for (int i = 0; i < 400; ++i) {
    const double z = -0.95 + 1.9 * (i + 0.5) / 400, angle = i * 2.39996323;
    const double r = std::sqrt(1 - z * z);
    const Vec p(r * std::cos(angle), r * std::sin(angle), z);
    sphere.push_back(p);
    // Cameras off to one side of the point's outward direction.
    sphereViewers.push_back({p * 4.0 + Vec(0.5, 0.2, 0), p * 3.0 - Vec(0.3, 0, 0.4)});
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      plane.push_back({x * 0.1, y * 0.1, 2.0});
      planeViewers.push_back({{x * 0.1 + 3, 0, -4}});
    }
  const auto onSphere = CvbOrientNormals(sphere, sphereViewers);
  ASSERT_EQ(onSphere.size(), sphere.size());
  for (const CvbOrientedPoint& p : onSphere)
    EXPECT_GT(p.normal.Dot(p.position), 0.98);
  const auto onPlane = CvbOrientNormals(plane, planeViewers);
  ASSERT_EQ(onPlane.size(), plane.size());
  for (const CvbOrientedPoint& p : onPlane)
    EXPECT_NEAR(p.normal.z, -1.0, 1e-9);
  // A point nobody sees gives no oriented point.
  planeViewers[5].clear();
  EXPECT_EQ(CvbOrientNormals(plane, planeViewers).size(), plane.size() - 1);
}

// Sets large enough to be searched on several threads: the sphere's normals
// face out, the strip is trimmed where its support ends, the spacing is the
// support's, and all of it is the same on one processor as on every one.
TEST(LocalBatchMesher, LargeSetsGiveTheSameNormalsAndTrimOnOneProcessorAsOnAll) {
  constexpr int kPoints = 9000, kSquares = 3000, kSupport = 12000;
  std::vector<Vec> sphere;
  std::vector<std::vector<Vec>> viewers;
  for (int i = 0; i < kPoints; ++i) {
    const double z = -0.95 + 1.9 * (i + 0.5) / kPoints, angle = i * 2.39996323;
    const double r = std::sqrt(1 - z * z);
    const Vec p(r * std::cos(angle), r * std::sin(angle), z);
    sphere.push_back(p);
    viewers.push_back({p * 4.0 + Vec(0.5, 0.2, 0)});
  }
  CvbTriangleMesh strip;
  for (int x = 0; x <= kSquares; ++x) {
    strip.vertices.push_back({static_cast<double>(x), 0, 0});
    strip.vertices.push_back({static_cast<double>(x), 1, 0});
  }
  for (int x = 0; x < kSquares; ++x) {
    const std::int32_t a = 2 * x;
    strip.triangles.push_back({a, a + 2, a + 3});
    strip.triangles.push_back({a, a + 3, a + 1});
  }
  // Support along the first 1,200 squares, a little off a straight line.
  std::vector<Vec> support;
  for (int i = 0; i < kSupport; ++i)
    support.push_back({i * 0.1, 0.5 + 0.01 * std::sin(i), 0.05 * std::cos(0.7 * i)});
  struct Result {
    std::vector<CvbOrientedPoint> normals;
    CvbTriangleMesh trimmed;
    double spacing = 0;
  };
  const auto compute = [&] {
    Result result{CvbOrientNormals(sphere, viewers), strip, CvbMedianSpacing(support)};
    CvbTrimMesh(result.trimmed, support, 0.4);
    return result;
  };
  const Result all = compute();
  cpu_set_t every, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof(every), &every), 0);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &every)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const Result single = compute();
  ASSERT_EQ(sched_setaffinity(0, sizeof(every), &every), 0);

  ASSERT_EQ(all.normals.size(), sphere.size());
  for (const CvbOrientedPoint& p : all.normals)
    EXPECT_GT(p.normal.Dot(p.position), 0.98);
  EXPECT_NEAR(all.spacing, 0.1, 0.01);
  EXPECT_EQ(all.trimmed.triangles.size(), 2400u);
  for (const auto& t : all.trimmed.triangles)
    for (std::int32_t i : t)
      EXPECT_LE(all.trimmed.vertices[i].x, 1200.0);
  ASSERT_EQ(single.normals.size(), all.normals.size());
  for (std::size_t i = 0; i < all.normals.size(); ++i) {
    EXPECT_TRUE(single.normals[i].position == all.normals[i].position) << i;
    EXPECT_TRUE(single.normals[i].normal == all.normals[i].normal) << i;
  }
  EXPECT_EQ(single.spacing, all.spacing);
  EXPECT_TRUE(single.trimmed.triangles == all.trimmed.triangles);
  EXPECT_TRUE(single.trimmed.vertices == all.trimmed.vertices);
}

TEST(LocalBatchMesher, MeshFilesReadInBothEncodingsAndBadOnesAreRefused) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string ascii = folder.filePath(QStringLiteral("a.ply")).toStdString();
  // A quad (fanned into two triangles), an extra vertex value and a second list.
  ASSERT_TRUE(
      WriteFile(ascii,
                "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 4\nproperty float x\nproperty "
                "float y\nproperty float z\nproperty float value\nelement face 1\nproperty list uchar int "
                "vertex_indices\nproperty list uchar float texcoord\nend_header\n0 0 0 1\n1 0 0 1\n1 1 0 1\n0 1 "
                "0 1\n4 0 1 2 3 2 0.5 0.5\n"));
  CvbTriangleMesh mesh;
  std::string error;
  ASSERT_TRUE(CvbReadMeshPly(ascii, mesh, &error)) << error;
  ASSERT_EQ(mesh.vertices.size(), 4u);
  ASSERT_EQ(mesh.triangles.size(), 2u);
  EXPECT_EQ(mesh.triangles[1], (std::array<std::int32_t, 3>{0, 2, 3}));

  // Binary little-endian: the engine's own output form.
  const std::string binary = folder.filePath(QStringLiteral("b.ply")).toStdString();
  {
    std::ofstream out(binary, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty double x\nproperty double y\nproperty "
           "double z\nproperty uchar red\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < 3; ++i) {
      const double xyz[3] = {static_cast<double>(i), 2.0 * i, -1.0};
      out.write(reinterpret_cast<const char*>(xyz), sizeof(xyz));
      out.put(static_cast<char>(200));
    }
    out.put(3);
    const std::int32_t face[3] = {2, 1, 0};
    out.write(reinterpret_cast<const char*>(face), sizeof(face));
  }
  ASSERT_TRUE(CvbReadMeshPly(binary, mesh, &error)) << error;
  ASSERT_EQ(mesh.vertices.size(), 3u);
  EXPECT_EQ(mesh.vertices[2].y, 4.0);
  EXPECT_EQ(mesh.triangles.front(), (std::array<std::int32_t, 3>{2, 1, 0}));

  struct Bad {
    const char* text;
    const char* problem;
  };
  const Bad bad[] = {
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nelement face "
       "1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n3 0 1 2\n",
       "does not exist"},
      {"ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\nproperty float "
       "z\nend_header\n0 0 0\n",
       "beyond the file's size"},
      {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\nend_header\n0 "
       "0 0\n",
       "ends early"},
      {"ply\nformat binary_big_endian 1.0\nend_header\n", "unsupported"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n0\n", "without x y z"},
      {"solid\n", "not a PLY file"},
  };
  for (const Bad& b : bad) {
    ASSERT_TRUE(WriteFile(ascii, b.text));
    EXPECT_FALSE(CvbReadMeshPly(ascii, mesh, &error)) << b.problem;
    EXPECT_NE(error.find(b.problem), std::string::npos) << error;
  }

  // What the mesher is given reads back as points.
  const std::string oriented = folder.filePath(QStringLiteral("o.ply")).toStdString();
  ASSERT_TRUE(CvbWriteOrientedPly(oriented, {{{1, 2, 3}, {0, 0, 1}}, {{4, 5, 6}, {1, 0, 0}}}, &error));
  ASSERT_TRUE(CvbReadMeshPly(oriented, mesh, &error)) << error;
  ASSERT_EQ(mesh.vertices.size(), 2u);
  EXPECT_EQ(mesh.vertices[1].z, 6.0);
  EXPECT_TRUE(mesh.triangles.empty());
}

TEST(LocalBatchMesher, TrimmingKeepsTheSupportedSurfaceAndCompactsItsVertices) {
  // A strip of 10 squares along x; points support only x < 4.
  CvbTriangleMesh mesh;
  for (int x = 0; x <= 10; ++x) {
    mesh.vertices.push_back({static_cast<double>(x), 0, 0});
    mesh.vertices.push_back({static_cast<double>(x), 1, 0});
  }
  for (int x = 0; x < 10; ++x) {
    const std::int32_t a = 2 * x;
    mesh.triangles.push_back({a, a + 2, a + 3});
    mesh.triangles.push_back({a, a + 3, a + 1});
  }
  std::vector<Vec> support;
  for (int i = 0; i < 40; ++i)
    support.push_back({i * 0.1, 0.5, 0.05});
  EXPECT_NEAR(CvbMedianSpacing(support), 0.1, 1e-12);
  CvbTriangleMesh trimmed = mesh;
  CvbTrimMesh(trimmed, support, 0.4);
  EXPECT_EQ(trimmed.triangles.size(), 8u);
  EXPECT_EQ(trimmed.vertices.size(), 10u);
  for (const auto& t : trimmed.triangles)
    for (std::int32_t i : t)
      EXPECT_LT(trimmed.vertices[i].x, 4.5);
  // A box keeps only what lies inside it.
  trimmed = mesh;
  const double box[6] = {1, -1, -1, 3, 2, 1};
  CvbTrimMesh(trimmed, support, 0.5, box);
  EXPECT_EQ(trimmed.triangles.size(), 4u);
  CvbTrimMesh(trimmed, {}, 0.5);
  EXPECT_TRUE(trimmed.triangles.empty());
  EXPECT_TRUE(trimmed.vertices.empty());
}

namespace {

// An n x n grid of unit squares on z = 0, two triangles each, facing +z.
CvbTriangleMesh FlatGrid(int n) {
  CvbTriangleMesh grid;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      grid.vertices.push_back({static_cast<double>(x), static_cast<double>(y), 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const std::int32_t a = (n + 1) * y + x;
      grid.triangles.push_back({a, a + 1, a + n + 2});
      grid.triangles.push_back({a, a + n + 2, a + n + 1});
    }
  return grid;
}

// A closed sphere of radius 1: an octahedron, each triangle split in four
// `levels` times, the vertices pushed out onto the sphere; facing outwards.
CvbTriangleMesh Sphere(int levels) {
  CvbTriangleMesh sphere;
  sphere.vertices = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  sphere.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (int level = 0; level < levels; ++level) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> middles;
    const auto middle = [&](std::int32_t a, std::int32_t b) {
      const auto [at, added] = middles.try_emplace({std::min(a, b), std::max(a, b)}, 0);
      if (added) {
        Vec m = (sphere.vertices[a] + sphere.vertices[b]) * 0.5;
        sphere.vertices.push_back(m * (1 / m.Length()));
        at->second = static_cast<std::int32_t>(sphere.vertices.size() - 1);
      }
      return at->second;
    };
    std::vector<std::array<std::int32_t, 3>> split;
    for (const auto& t : sphere.triangles) {
      const std::int32_t ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
      split.push_back({t[0], ab, ca});
      split.push_back({ab, t[1], bc});
      split.push_back({ca, bc, t[2]});
      split.push_back({ab, bc, ca});
    }
    sphere.triangles = std::move(split);
  }
  return sphere;
}

// An open tube of three sides around the z axis, `length` rings of unit
// steps, facing outwards.
CvbTriangleMesh Tube(int length) {
  CvbTriangleMesh tube;
  for (int ring = 0; ring <= length; ++ring)
    for (int k = 0; k < 3; ++k) {
      const double angle = 2 * std::acos(-1.0) * k / 3;
      tube.vertices.push_back({std::cos(angle), std::sin(angle), static_cast<double>(ring)});
    }
  for (int ring = 0; ring < length; ++ring)
    for (int k = 0; k < 3; ++k) {
      const std::int32_t a = 3 * ring + k, b = 3 * ring + (k + 1) % 3;
      tube.triangles.push_back({a, b, b + 3});
      tube.triangles.push_back({a, b + 3, a + 3});
    }
  return tube;
}

// Vertices less edges plus triangles: what a collapse must not change.
long EulerCharacteristic(const CvbTriangleMesh& mesh) {
  std::set<std::pair<std::int32_t, std::int32_t>> edges;
  for (const auto& t : mesh.triangles)
    for (int k = 0; k < 3; ++k)
      edges.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
  return static_cast<long>(mesh.vertices.size()) - static_cast<long>(edges.size()) +
         static_cast<long>(mesh.triangles.size());
}

// Twice the area of a triangle, along its normal.
Vec Doubled(const CvbTriangleMesh& mesh, const std::array<std::int32_t, 3>& t) {
  return (mesh.vertices[t[1]] - mesh.vertices[t[0]]).Cross(mesh.vertices[t[2]] - mesh.vertices[t[0]]);
}

}  // namespace

// Edge collapses bring a flat grid (with its border), a closed sphere, an
// open tube of three sides and a grid with a fin of three triangles on one
// of its edges down towards a triangle count: fewer triangles, none made
// degenerate, doubled, turned over or folded, no edge gaining a third
// triangle, the same Euler characteristic (no hole closed or opened, no
// pinch), every vertex used; the grid keeps its square outline and area,
// the sphere faces outwards; the fin's vertices stay; the same result twice;
// nothing changes for a target at or above the count.
TEST(LocalBatchMesher, EdgeCollapsesCoarsenTheSurfaceAndKeepItSound) {
  CvbTriangleMesh fin = FlatGrid(6);
  // Upright on the edge from (3, 3) to (4, 3), which two grid triangles hold.
  fin.vertices.push_back({3, 3, 1});
  fin.triangles.push_back({24, 25, static_cast<std::int32_t>(fin.vertices.size() - 1)});
  struct Case {
    const char* name;
    CvbTriangleMesh mesh;
    std::size_t target;
    std::size_t most;  // at most this many triangles after
  };
  const Case cases[] = {
      {"grid to half", FlatGrid(8), 64, 64},
      {"grid to nothing", FlatGrid(8), 0, 64},
      {"grid, target above", FlatGrid(8), 500, 128},
      {"sphere to half", Sphere(3), 256, 256},
      {"sphere to nothing", Sphere(3), 0, 256},
      {"tube to nothing", Tube(8), 0, 48},
      {"grid with a fin", fin, 0, 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvbTriangleMesh mesh = c.mesh;
    const std::size_t removed = CvbCollapseEdges(mesh, c.target);
    EXPECT_EQ(removed, c.mesh.triangles.size() - mesh.triangles.size());
    EXPECT_LE(mesh.triangles.size(), c.most);
    if (c.target >= c.mesh.triangles.size()) {
      EXPECT_EQ(removed, 0u);
      EXPECT_TRUE(mesh.vertices == c.mesh.vertices);
      EXPECT_TRUE(mesh.triangles == c.mesh.triangles);
      continue;
    }
    EXPECT_GT(removed, 0u);
    ASSERT_FALSE(mesh.triangles.empty());
    // No fault the mesh did not have (the fin's edge keeps its three).
    const localbatch_test::MeshFaults before = localbatch_test::FaultsOf(c.mesh),
                                      after = localbatch_test::FaultsOf(mesh);
    EXPECT_EQ(after.degenerate, before.degenerate);
    EXPECT_EQ(after.doubled, before.doubled);
    EXPECT_EQ(after.crowdedEdges, before.crowdedEdges);
    EXPECT_EQ(after.turnedEdges, before.turnedEdges);
    EXPECT_EQ(after.folds, before.folds);
    EXPECT_EQ(EulerCharacteristic(mesh), EulerCharacteristic(c.mesh));
    std::vector<bool> used(mesh.vertices.size());
    for (const auto& t : mesh.triangles)
      for (std::int32_t i : t)
        used[i] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
    CvbTriangleMesh again = c.mesh;
    CvbCollapseEdges(again, c.target);
    EXPECT_TRUE(again.vertices == mesh.vertices);
    EXPECT_TRUE(again.triangles == mesh.triangles);
    const std::string name = c.name;
    if (name.rfind("grid to", 0) == 0) {
      // Flat, facing +z, covering the square once: its area and outline.
      double area = 0, low = 8, high = 0;
      for (const auto& t : mesh.triangles) {
        const Vec n = Doubled(mesh, t);
        EXPECT_GT(n.z, 0);
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.y, 0);
        area += n.z / 2;
      }
      for (const Vec& v : mesh.vertices)
        low = std::min({low, v.x, v.y}), high = std::max({high, v.x, v.y});
      EXPECT_NEAR(area, 64, 1e-9);
      EXPECT_EQ(low, 0);
      EXPECT_EQ(high, 8);
    } else if (name.rfind("sphere", 0) == 0) {
      // Facing outwards.
      for (const auto& t : mesh.triangles)
        EXPECT_GT(Doubled(mesh, t).Dot(mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]), 0);
    } else if (name.rfind("grid with a fin", 0) == 0) {
      // The fin's three vertices and its triangle stay as they were.
      bool finFound = false;
      for (const auto& t : mesh.triangles) {
        const Vec a = mesh.vertices[t[0]], b = mesh.vertices[t[1]], d = mesh.vertices[t[2]];
        finFound = finFound || (a.z + b.z + d.z == 1 && Doubled(mesh, t).Length() == 1);
      }
      EXPECT_TRUE(finFound);
    }
  }
}

TEST(LocalBatchProgress, FilesHoldTheLinesTheClientReads) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString status = folder.filePath(QStringLiteral("s.progress.txt"));
  CvbProgressFile capture(CvbProgressFile::CaptureStatus, status);
  capture.Write(3, 0.25, QStringLiteral("Placing cameras"));
  EXPECT_EQ(ReadLinesOf(status), (QStringList{"0", "0.25", "3", "Placing cameras"}));
  capture.Finish(1, QStringLiteral("the photos do not overlap\nenough"));
  EXPECT_EQ(ReadLinesOf(status), (QStringList{"1", "1", "99", "the photos do not overlap enough"}));

  const QString kp = folder.filePath(QStringLiteral("kp.progressKP.txt"));
  CvbProgressFile keyPoint(CvbProgressFile::KeyPoint, kp);
  // Each step counts ten stages, so that the window moves within a step.
  struct Stage {
    int step;
    double fraction;
    const char* current;
  };
  for (const Stage& s : {Stage{0, 0.0, "0"}, Stage{2, 0.0, "20"}, Stage{2, 0.37, "23"}, Stage{2, 0.99, "29"},
                         Stage{5, 1.0, "59"}, Stage{4, 0.5, "45"}}) {
    keyPoint.Write(s.step, s.fraction, QStringLiteral("Building the mesh"));
    EXPECT_EQ(ReadLinesOf(kp), (QStringList{"60", s.current, "Building the mesh"})) << s.step << " " << s.fraction;
  }
  keyPoint.Finish(1, QStringLiteral("the points give no surface"));
  EXPECT_EQ(ReadLinesOf(kp), (QStringList{"60", "45", "the points give no surface"}));
  keyPoint.Finish(0, QStringLiteral("Done"));
  EXPECT_EQ(ReadLinesOf(kp), (QStringList{"60", "60", "Done"}));
}

TEST(LocalBatchOptions, PhotoLimitAndQualityLevels) {
  struct Side {
    std::int64_t pixels;
    int width, height, side;
  };
  const Side sides[] = {{6000000, 1600, 1200, 0},  {1920000, 1600, 1200, 0},  {1000000, 1600, 1200, 1154},
                        {480000, 1600, 1200, 800}, {480000, 1200, 1600, 800}, {0, 1600, 1200, 0},
                        {307200, 0, 0, 0}};
  for (const Side& s : sides)
    EXPECT_EQ(CvbMaxImageSide(s.pixels, s.width, s.height), s.side) << s.pixels << " " << s.width;
  // Mobile (7, and 6 nearest to it) meshes a depth above the draft, as
  // Standard, brought half a depth down.
  const int steps[10] = {0, 3, 3, 3, 3, 3, 1, 1, 1, 2};
  const bool halfSteps[10] = {false, false, false, false, false, false, true, true, false, false};
  for (int level = 1; level <= 9; ++level) {
    EXPECT_EQ(CvbMeshStepsOfQuality(level), steps[level]) << level;
    EXPECT_EQ(CvbMeshHalfStepOfQuality(level), halfSteps[level]) << level;
  }
}

// The engine options' check names the wrong setting, and a job with such
// options fails with that reason before it reads its input or reports.
TEST(LocalBatchOptions, InvalidSettingsAreNamedAndRefusedBeforeTheRun) {
  struct Case {
    const char* name;
    const char* setting;  // empty: the options are valid
    void (*set)(CvbEngineOptions&);
  } cases[] = {
      {"defaults", "", [](CvbEngineOptions&) {}},
      {"every processor, flat box", "",
       [](CvbEngineOptions& o) {
         o.threads = 0;
         o.useBox = true;
         o.box[3] = o.box[4] = o.box[5] = 0;
       }},
      {"box unused", "",
       [](CvbEngineOptions& o) {
         o.box[0] = 1;
         o.useBox = false;
       }},
      {"no program", "program", [](CvbEngineOptions& o) { o.program.clear(); }},
      {"negative image size", "maxImageSize", [](CvbEngineOptions& o) { o.maxImageSize = -1; }},
      {"negative feature count", "maxFeatures", [](CvbEngineOptions& o) { o.maxFeatures = -1; }},
      {"threads below -1", "threads", [](CvbEngineOptions& o) { o.threads = -2; }},
      {"negative exhaustive limit", "exhaustiveLimit", [](CvbEngineOptions& o) { o.exhaustiveLimit = -1; }},
      {"no neighbours", "neighbours", [](CvbEngineOptions& o) { o.neighbours = 0; }},
      {"negative mesh depth", "meshDepth", [](CvbEngineOptions& o) { o.meshDepth = -1; }},
      {"box high corner first", "box",
       [](CvbEngineOptions& o) {
         o.useBox = true;
         o.box[1] = 2;
         o.box[4] = 1;
       }},
      {"box not a number", "box",
       [](CvbEngineOptions& o) {
         o.useBox = true;
         o.box[5] = std::nan("");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvbEngineOptions options;
    c.set(options);
    const bool valid = *c.setting == '\0';
    std::string error;
    EXPECT_EQ(options.IsValid(nullptr), valid);
    EXPECT_EQ(options.IsValid(&error), valid);
    if (valid) continue;
    EXPECT_EQ(error.rfind(c.setting, 0), 0u) << error;

    CvbBatchJob job(options);
    int reports = 0;
    job.SetProgress([&](CvbJobStage, double) { ++reports; });
    std::string reason;
    CvbJobResult result;
    EXPECT_FALSE(job.Run("no-such-folder/no-such.3dp", "no-such-folder/out.3dp", &result, &reason));
    EXPECT_EQ(reason, error);
    EXPECT_EQ(reports, 0);
  }
}

namespace {

// A camera at `centre` looking along `forward` with no roll (its image's x
// axis horizontal for the up direction `up`), 1000 x 1000 pixels, 45 degrees
// either side.
CdnCamParam CameraLookingAlong(const Vec& centre, const Vec& forward, const Vec& up) {
  auto cross = [](const Vec& a, const Vec& b) {
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  const Vec f = forward / forward.Length();
  Vec r = cross(f, up);
  r = r / r.Length();
  const Vec d = cross(f, r);
  CdnCamParam camera;
  camera.Init((2 << 4) | 1, 1000, 1000);
  camera.valid = true;
  camera.focal = 500;
  camera.aspect = 1;
  camera.principalX = camera.principalY = 500;
  camera.position = centre;
  // Camera to world: the columns are the image's x, y (down) and viewing axes.
  camera.rotation = CdnMatrix33(r.x, d.x, f.x, r.y, d.y, f.y, r.z, d.z, f.z);
  return camera;
}

}  // namespace

TEST(LocalBatchModel, LevellingTurnsTheOppositeOfTheMeanDownOntoZ) {
  // An orbit of eight cameras looking down at the origin, in a frame whose
  // up is the direction seen in a computed project before levelling.
  Vec up(-0.03, -0.88, -0.48);
  up = up / up.Length();
  const Vec side = Vec(1, 0, 0) - up * up.x;
  const Vec a = side / side.Length();
  const Vec b(up.y * a.z - up.z * a.y, up.z * a.x - up.x * a.z, up.x * a.y - up.y * a.x);
  // Two thirds of a circle: the mean down leans toward its middle.
  std::vector<CdnCamParam> cameras;
  for (int i = 0; i < 8; ++i) {
    const double angle = i * M_PI / 6;
    const Vec centre = (a * std::cos(angle) + b * std::sin(angle)) * 4.0 + up * 2.0;
    cameras.push_back(CameraLookingAlong(centre, -centre, up));
  }
  cameras.push_back({});  // an unplaced photo counts for nothing
  const CdnMatrix33 level = CvbLevelRotation(cameras);
  const Vec z = level * up;
  EXPECT_NEAR(z.x, 0, 1e-12);
  EXPECT_NEAR(z.y, 0, 1e-12);
  EXPECT_NEAR(z.z, 1, 1e-12);
  const CdnMatrix33 identity = level * level.Transposed();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(identity(i, j), i == j ? 1 : 0, 1e-12);
  // Each levelled camera's image "down" now points below the horizon.
  for (int i = 0; i < 8; ++i)
    EXPECT_LT((level * cameras[i].rotation)(2, 1), -0.4) << i;
  // Upside-down photos turn the scene over; no camera leaves it as it is.
  std::vector<CdnCamParam> upsideDown = {CameraLookingAlong({0, 0, 5}, {0, 1, 0}, {0, 0, -1})};
  EXPECT_NEAR((CvbLevelRotation(upsideDown) * Vec(0, 0, -1)).z, 1, 1e-12);
  const CdnMatrix33 none = CvbLevelRotation({CdnCamParam{}});
  EXPECT_EQ(none(0, 0) + none(1, 1) + none(2, 2), 3);
}

TEST(LocalBatchMesher, PiecesApartAndFarOutsideTheCamerasViewAreDropped) {
  // A 10 x 10 grid of squares on z = 0 seen by four cameras from above.
  CvbTriangleMesh mesh;
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 10; ++x)
      mesh.vertices.push_back({static_cast<double>(x), static_cast<double>(y), 0});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const std::int32_t v = y * 11 + x;
      mesh.triangles.push_back({v, v + 1, v + 12});
      mesh.triangles.push_back({v, v + 12, v + 11});
    }
  auto addTriangle = [&mesh](const Vec& at) {
    const auto first = static_cast<std::int32_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), {at, at + Vec(0.5, 0, 0), at + Vec(0, 0.5, 0)});
    mesh.triangles.push_back({first, first + 1, first + 2});
  };
  addTriangle({10.5, 5, 0});  // apart, but beside the grid: kept
  addTriangle({5, 5, 15});    // apart and far, but in every camera's view: kept
  addTriangle({100, 5, 0});   // apart, far and seen by no camera: dropped
  addTriangle({-60, 5, 0});   // the same
  std::vector<CdnCamParam> cameras;
  for (const Vec& centre : {Vec(3, 3, 20), Vec(7, 3, 20), Vec(3, 7, 20), Vec(7, 7, 20)})
    cameras.push_back(CameraLookingAlong(centre, {0, 0.01, -1}, {0, 1, 0}));
  EXPECT_EQ(CvbDropStrayPieces(mesh, cameras), 2u);
  EXPECT_EQ(mesh.triangles.size(), 202u);
  EXPECT_EQ(mesh.vertices.size(), 121u + 6u);
  for (const Vec& v : mesh.vertices)
    EXPECT_LT(std::fabs(v.x), 20) << v.x;
  // One piece: nothing to drop.
  EXPECT_EQ(CvbDropStrayPieces(mesh, {}), 0u);
}

TEST(LocalBatchOptions, PoissonDepthFollowsThePointCount) {
  EXPECT_EQ(CvbPoissonDepth(0), 6);
  EXPECT_EQ(CvbPoissonDepth(4096), 7);
  EXPECT_EQ(CvbPoissonDepth(20000), 8);
  EXPECT_EQ(CvbPoissonDepth(100000), 9);
  EXPECT_EQ(CvbPoissonDepth(100000000), 10);
}
