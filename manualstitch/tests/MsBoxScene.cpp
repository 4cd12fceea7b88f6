/*
 * Builds a small synthetic world with known answers and the editor window to test it in. Each
 * photo gets a true camera computed from its place on the circle; the same camera draws the
 * corners into the image file and later serves Project, so markers and pictures agree. What goes
 * into the database is a copy, which may be stripped of its pose. The database has to exist first,
 * and the window tests take it from the editor that MakeMsEditorWindow returns.
 */
#include "MsBoxScene.h"

#include "QtTestSupport.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "framework/qt/CdnImageServices.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "imaging/view/CdnImagingServices.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "tools/CfcToolController.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace zp;

namespace {

// The vector must not have zero length.
CdnVect3<double> MsUnit(const CdnVect3<double>& v) { return v / v.Length(); }

CdnVect3<double> MsCross(const CdnVect3<double>& a, const CdnVect3<double>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A camera at `centre` looking at `target`, z up.
CdnCamParam MsLookAt(const CdnVect3<double>& centre, const CdnVect3<double>& target, int width, int height) {
  CdnCamParam camera;
  camera.type = 0x31;
  camera.width = width;
  camera.height = height;
  camera.focal = 700.0;
  camera.principalX = width / 2.0;
  camera.principalY = height / 2.0;
  camera.aspect = 1.0;
  camera.valid = true;
  camera.position = centre;
  const CdnVect3<double> z = MsUnit(target - centre);
  // Sideways is at right angles to the view and to world up. A view straight up or down would make
  // this product zero; the scene's cameras stand 6 units out from the axis, so theirs never is.
  const CdnVect3<double> x = MsUnit(MsCross(z, CdnVect3<double>(0, 0, 1)));
  // Points down in the picture, as pixel rows do, and already has unit length because z and x are
  // perpendicular units.
  const CdnVect3<double> y = MsCross(z, x);
  camera.rotation = CdnMatrix33(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  return camera;
}

void MsSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  // The settings object ends with this function and writes its change then, ready for the editor
  // to read.
  settings.setValue(key, value);
}

}  // namespace

CdnVect2<double> MsBoxScene::Project(int photo, int corner) const {
  double pixel[2] = {0, 0};
  // Passes the address of x as the start of three consecutive doubles.
  truth[photo].ProjectWorldPoint(&corners[corner].x, pixel);
  return {pixel[0], pixel[1]};
}

MsBoxScene BuildMsBoxScene(CdnDatabase* db, int photos, const std::vector<int>& uncalibrated, const QString& imageDir) {
  MsBoxScene scene;
  for (int i = 0; i < 8; ++i)
    scene.corners.emplace_back(i & 1 ? 1.0 : -1.0, i & 2 ? 0.75 : -0.75, i & 4 ? 0.5 : -0.5);
  auto* device = new CdnCameraDevice;
  device->SetName(CdnString(u"Box camera"));
  const std::int32_t deviceId = db->AddCameraDevice(device, false);
  for (int p = 0; p < photos; ++p) {
    // Photo 0 stands at -40 degrees and photo 4 at 60; odd photos are 0.4 higher.
    const double angle = (-40.0 + 25.0 * p) * std::numbers::pi / 180.0;
    const CdnVect3<double> centre(6.0 * std::cos(angle), 6.0 * std::sin(angle), 2.0 + 0.4 * (p % 2));
    CdnCamParam truth = MsLookAt(centre, CdnVect3<double>(0, 0, 0), scene.width, scene.height);
    scene.truth.push_back(truth);
    auto* shot = new CdnShot;
    const QString name = QStringLiteral("box%1.png").arg(p);
    shot->SetName(CdnString(name));
    if (!imageDir.isEmpty()) {
      QImage image(scene.width, scene.height, QImage::Format_RGB32);
      image.fill(QColor(40 + 30 * p, 90, 120));
      QPainter painter(&image);
      painter.setPen(Qt::white);
      for (int c = 0; c < 8; ++c) {
        double pixel[2];
        truth.ProjectWorldPoint(&scene.corners[c].x, pixel);
        painter.drawEllipse(QPointF(pixel[0], pixel[1]), 4, 4);
      }
      painter.end();
      const QString path = imageDir + QLatin1Char('/') + name;
      image.save(path, "PNG");
      shot->SetImageFile(CdnString(path), ShotPlain);
    }
    shot->SetImageSize(scene.width, scene.height);
    shot->SetImagePresent(true);
    shot->GetCamera().SetCameraDeviceId(deviceId);
    // Only this copy loses its pose, so scene.truth still holds the real camera of an uncalibrated
    // photo.
    CdnCamParam stored = truth;
    if (std::find(uncalibrated.begin(), uncalibrated.end(), p) != uncalibrated.end()) {
      stored.valid = false;
      stored.position = CdnVect3<double>(0, 0, 0);
      stored.rotation = CdnMatrix33();
    }
    shot->GetCamera().SetFrameParam(0, stored);
    scene.shots.push_back(db->AddShot(shot, false));
  }
  return scene;
}

std::unique_ptr<CfcApp> MakeMsEditorWindow() {
  TestApp();
  if (!HasDisplay()) return nullptr;
  // Static because Install keeps hold of a pointer to images, and the folder must last as long as
  // the settings that name it.
  static QTemporaryDir work;
  static const CdnImagingServices images;
  CdnImageServices::Install(&images);
  CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
  MsSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
  MsSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
  MsSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"), work.path() + QStringLiteral("/w"));
  InstallEditorTools();
  // Comes last, so the editor starts with the services, settings and tools already in place.
  return std::make_unique<CfcApp>();
}

double MsRotationAngleDegrees(const CdnCamParam& a, const CdnCamParam& b) {
  // trace(A^T B) = 1 + 2 cos(angle).
  double trace = 0.0;
  // Summing the products of matching elements gives this trace without multiplying the matrices.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      trace += a.rotation(i, j) * b.rotation(i, j);
  // Rounding can push the cosine just past 1, where acos gives NaN. Equal rotations have trace 3,
  // so cosine 1 and angle 0.
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}
