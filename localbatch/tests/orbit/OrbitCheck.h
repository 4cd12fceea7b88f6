// The committed photo set tests/data/orbit against its rendering's truth
// (truth.txt; the set is made by tests/data/render_orbit.py): a project
// computed from its photos is read back and measured. Shared by the batch
// program's end-to-end test and, through the program orbit_check, by the
// client's whole-road test.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>

namespace localbatch_test {

// The object: a sphere of radius 1 at the origin on a ground disc z = -1 of
// radius 3. Its size for the tolerances is the sphere's diameter.
constexpr double kOrbitObjectSize = 2.0;
// What a computed project must reach, in object sizes (distances) and photo
// widths (focal length).
constexpr double kOrbitCentreTolerance = 0.01;
constexpr double kOrbitFocalTolerance = 0.02;
constexpr std::size_t kOrbitMinimumFaces = 300;
constexpr double kOrbitMedianSurfaceTolerance = 0.01;
// 90 % of the vertices (0.008 reached with 1000 features a photo, the
// median 0.004; 0.004 without a feature limit).
constexpr double kOrbitMostSurfaceTolerance = 0.02;
// The levelled scene: the angle between the project's z axis and the true up
// (degrees).
constexpr double kOrbitUpToleranceDegrees = 2.0;
// Faces textured from a photo of the set, and how far their corners' texture
// coordinates lie from the corners' true projection into that photo (pixels).
constexpr double kOrbitTexturedShare = 0.9;
constexpr double kOrbitMedianTexturePixels = 1.0;
constexpr double kOrbitMostTexturePixels = 3.0;  // 90 % of the corners

QString OrbitPhotoFolder();

// What a project computed from (some of) the set's photos holds, measured
// against the truth after the similarity that best takes the computed camera
// centres onto the true ones.
struct OrbitMeasure {
  QString error;  // the project could not be read
  int photos = 0;
  QStringList unplaced;     // photos without a valid camera
  int compared = 0;         // placed photos of the set
  double worstCentre = -1;  // object sizes
  double worstFocal = -1;   // photo widths
  double upDegrees = -1;    // the project's z axis off the true up
  int meshes = 0;
  std::size_t faces = 0;
  QStringList meshNames;
  double medianSurface = -1, mostSurface = -1;  // vertex distances to the object, object sizes
  std::size_t texturedFaces = 0;
  double medianTexture = -1, mostTexture = -1;  // texture corners off the true projection, pixels

  // The tolerances above missed, one line each; empty when the project passes.
  QStringList Failures() const;
  // The figures, one "name: value" line each.
  QString Summary() const;
};

// photoFolder: a rendering of the scene with its truth.txt (the names the
// project's photos have there).
OrbitMeasure MeasureOrbitProject(const QString& project, const QString& photoFolder = OrbitPhotoFolder());

}  // namespace localbatch_test
