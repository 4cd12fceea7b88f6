// A computed capture (ComputedCaptureFixture.h) whose cameras are known: its
// cameras replaced by cameras on an arc in front of the model, looking at
// it, and its photos by plain photos that mark with a dark ring where each
// camera sees each of a grid of the model's points. Tests of a view locked
// on a photo read the photo's frame and the rings from the screen.
#pragma once

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcEditorKernel.h"
#include "geometry/camera/CdnCamParam.h"
#include "kernel/application/CfckKernel.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace known_cameras {

using Vec = zp::CdnVect3<double>;

inline constexpr int kPhotoWidth = 640, kPhotoHeight = 480;
inline constexpr double kFocal = 520.0;
// The photos' plain colour, told apart from the view's background, the
// thumbnail strip and the model's texture.
inline const QColor kPhotoColour(250, 140, 20);

// The camera of photo `index`: on an arc in front of the model's centre,
// looking at it, with a slight radial distortion and its principal point at
// the photo's centre, as the engine gives them.
inline zp::CdnCamParam KnownCamera(int index, const Vec& centre, const zp::CdnCamParam& shape) {
  zp::CdnCamParam record = shape;
  const double angle = (index - 1.5) * 0.25, distance = 2.2;
  const Vec position = centre + Vec(std::sin(angle), -std::cos(angle), 0.35) * distance;
  Vec forward = centre - position;
  forward = forward / forward.Length();
  Vec right = forward.Cross(Vec(0, 0, 1));
  right = right / right.Length();
  const Vec down = forward.Cross(right);
  record.position = position;
  for (int i = 0; i < 3; ++i) {
    record.rotation(i, 0) = right[i];
    record.rotation(i, 1) = down[i];
    record.rotation(i, 2) = forward[i];
  }
  record.width = kPhotoWidth;
  record.height = kPhotoHeight;
  record.focal = kFocal;
  record.aspect = 1.0;
  record.principalX = kPhotoWidth * 0.5;
  record.principalY = kPhotoHeight * 0.5;
  record.k[0] = 0.003;
  record.k[1] = record.k[2] = 0;
  record.valid = true;
  return record;
}

// The ideal photo of the view: the record's camera without distortion and
// with its principal point at the photo's centre.
inline zp::CdnCamParam IdealOf(const zp::CdnCamParam& record) {
  zp::CdnCamParam ideal = record;
  ideal.k[0] = ideal.k[1] = ideal.k[2] = 0;
  ideal.principalX = record.width * 0.5;
  ideal.principalY = record.height * 0.5;
  return ideal;
}

// The pixel of the (distorted) photo shown at a pixel of the ideal photo.
inline zp::CdnVect2<double> PhotoPixelOfIdeal(const zp::CdnCamParam& record, const zp::CdnVect2<double>& q) {
  const double in[2] = {q.x, q.y};
  const zp::CdnVect3<double> ray = IdealOf(record).Unproject(in);
  const double r[3] = {ray.x, ray.y, ray.z};
  double out[2] = {q.x, q.y};
  record.Project(r, out);
  return {out[0], out[1]};
}

inline bool IsPhotoColour(QRgb c) {
  return std::abs(qRed(c) - kPhotoColour.red()) < 40 && std::abs(qGreen(c) - kPhotoColour.green()) < 40 &&
         std::abs(qBlue(c) - kPhotoColour.blue()) < 40;
}

// The computed capture of four photos at `project` gets the known cameras
// and the ringed photos, and is saved again.
inline void PlaceKnownCameras(const QString& project) {
  zp::CfcEditorKernel kernel(nullptr);
  ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
  zp::CdnDatabase* db = kernel.Database();
  ASSERT_NE(db, nullptr);
  std::vector<Vec> points;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      points.emplace_back(x * 0.2, 0.0, y * 0.2);
  int index = 0;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next(), ++index) {
    zp::CdnShot* shot = it.Current();
    zp::CdnCamParam record;
    ASSERT_TRUE(shot->GetCamera().GetCamParam(record, zp::kFirstElementId));
    record = KnownCamera(index, Vec(0.5, 0, 0.5), record);
    ASSERT_TRUE(shot->GetCamera().SetCamParam(record, zp::kFirstElementId));
    shot->GetCamera().SetValid(true, zp::kFirstElementId);
    QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    photo.fill(kPhotoColour);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    for (const Vec& p : points) {
      const double world[3] = {p.x, p.y, p.z};
      double pixel[2] = {0, 0};
      if (record.ProjectWorldPoint(world, pixel)) painter.drawEllipse(QPointF(pixel[0], pixel[1]), 5, 5);
    }
    painter.end();
    ASSERT_TRUE(photo.save(shot->GetImageFile().ToQString(), "JPEG", 95));
  }
  ASSERT_EQ(index, 4);
  ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
}

}  // namespace known_cameras
