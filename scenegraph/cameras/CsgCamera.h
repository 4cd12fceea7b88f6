// CsgCamera: the scene node a 3D view looks through. Free (shot id -1) or
// bound to a shot, whose pose, lens and photograph it carries. Looks along
// local -z with +y up. Holds an OpenGL frustum (the projection window on the
// near plane), an image plane in front of it on which the photograph lies,
// and two camera records: the real (distorted) lens and the ideal one
// (no distortion, principal point at the image centre).
//
// The matrix loading and picking matrices are GL (CsgCameraGL.cpp); every
// other operation here is plain maths.
#pragma once

#include "framework/CdnString.h"
#include "geometry/camera/CdnCamParam.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {

class CsgDrawContext;
class CsgMaterial;

class CsgCamera : public CsgGroup {
public:
  // Type code of both records of a new camera: rectilinear, P3 inverse law.
  static constexpr std::int32_t kDefaultRecordType = kCameraTypeRectilinearP3Inverse;

  CsgCamera();
  // Copies everything but the distortion grid and the upload/reload flags.
  CsgCamera(const CsgCamera& other);
  CsgCamera& operator=(const CsgCamera& other);
  ~CsgCamera() override;

  void Reset();

  double GetAspectRatio() const { return aspectRatio; }
  void SetAspectRatio(double a) { aspectRatio = a; }
  bool IsOnShot() const { return onShot != 0; }
  void SetOnShot(bool v) { onShot = v ? 1 : 0; }
  double GetNear() const { return nearDistance; }
  double GetFar() const { return farDistance; }
  double GetImagePlaneDistance() const { return imagePlaneDistance; }
  int GetImageWidth() const { return imageWidth; }
  int GetImageHeight() const { return imageHeight; }
  // The photograph's size alone (SetImage sets it with the texture).
  void SetImageSize(int width, int height) {
    imageWidth = width;
    imageHeight = height;
  }
  const CdnString& GetImagePath() const { return imagePath; }
  void GetImageWindow(double& l, double& r, double& b, double& t) const;
  void SetImageWindow(double l, double r, double b, double t);
  std::uint32_t GetTexture() const { return texture; }
  std::int32_t GetShotId() const { return shotId; }
  bool IsCalibrated() const { return calibrated != 0; }
  void SetCalibrated(bool v) { calibrated = v ? 1 : 0; }
  bool IsCalibratedOrFree() const { return shotId == -1 || calibrated; }
  double GetFieldOfView() const { return fieldOfView; }
  void GetProjectionWindow(double& l, double& r, double& b, double& t, double& n, double& f) const;
  bool HasDistortionGrid() const { return distortionGrid != nullptr; }
  bool IsUploadPending() const { return uploadPending != 0; }
  bool GetReloadImage() const { return reloadImage != 0; }
  void SetReloadImage(bool v) { reloadImage = v ? 1 : 0; }
  bool AreCornersFrozen() const { return cornersFrozen != 0; }
  const CdnCamParam& GetLensRecord() const { return lens; }
  const CdnCamParam& GetIdealRecord() const { return ideal; }

  static int GetUpAxis() { return s_upAxis; }
  static void SetUpAxis(int code) { s_upAxis = code; }

  // Stores the window and sets the field of view to its horizontal angle.
  void SetProjectionWindow(double l, double r, double b, double t, double n, double f);
  // Takes the angle as the horizontal one of a 16 by 12 frame; keeps the
  // window's vertical and horizontal centres.
  void SetFieldOfView(double degrees);
  void SetNearFar(double n, double f);
  void SetImagePlaneDistance(double d);
  void NearToImagePlane(double& l, double& r, double& b, double& t) const;
  void ImageToNearPlane(double& l, double& r, double& b, double& t) const;

  // Attaches a photograph (GL: releases the current texture through the
  // context's port and generates a new texture name).
  void SetImage(const CdnString& path, double l, double r, double b, double t, int width, int height, std::int32_t shot,
                CsgDrawContext* ctx);
  // The same binding without a GL context: path, window, size and shot, on
  // the shot; no texture name (the drawing makes one when a view shows it).
  void BindImage(const CdnString& path, double l, double r, double b, double t, int width, int height,
                 std::int32_t shot);
  void SetCamParams(const CdnCamParam& record);

  CdnVect2<double> UndistortPixel(const CdnVect2<double>& pixel) const;
  Vec ImagePointToWorld(const CdnVect2<double>& pixel) const;
  CdnVect2<double> WorldToImagePoint(const Vec& point) const;
  CdnVect2<double> WorldToExtendedImagePoint(const Vec& point) const;
  Vec ProjectOnNearPlane(const Vec& p) const;
  Vec ProjectOnImagePlane(const Vec& p) const;
  // x right, y down, z forward to world.
  Vec CameraPointToWorld(const Vec& p) const { return PointToWorld({p.x, -p.y, -p.z}); }
  // The view as a camera record for an image imageHeight pixels high.
  void GetCamParam(CdnCamParam& out, int imageHeight) const;

  // OpenGL element order.
  std::array<double, 16> GetProjectionMatrix() const;
  void LoadGLMatrices();
  // left, top, right, bottom window pixels.
  void LoadPickRectMatrix(CsgDrawContext* ctx, const int rect[4]);
  void LoadPickMatrix(CsgDrawContext* ctx, const CdnVect2<int>& pixel, int size);
  void LoadPickMatrixAround(CsgDrawContext* ctx, const CdnVect2<int>& pixel, const int viewport[4], int size);

  void WorldToNdc(double p[4]) const;
  void NdcToWorld(double p[4]) const;

  Vec GetTargetPoint() const { return PointToWorld({0, 0, -targetDistance}); }
  double GetTargetDistance() const;
  double GetLocalTargetDistance() const { return targetDistance; }
  void SetTargetDistance(double worldDistance);

  // ---- Drawing and picking (CsgCameraDrawGL.cpp). A camera is never drawn
  // or picked through the context whose camera it is, with DrawCameras off,
  // or as an uncalibrated shot camera.
  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  void DrawOverlay(CsgDrawContext* ctx) override;
  bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                std::vector<std::int32_t>* hitSubIds) override;
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  // image: a photo to upload now, or null for the background loader.
  virtual void DrawImagePlane(CsgDrawContext* ctx, CdnImage* image);
  virtual void DrawIcon(CsgDrawContext* ctx, int sizePixels);
  void DrawFrustum();
  void DrawImageOutline(double l, double r, double b, double t, double z);
  void DrawDistortedImage(double l, double r, double b, double t, double z);
  // Grid (i, j) of 50 x 50: the normalised undistorted position of pixel
  // (j / 49 x width, height - height x i / 49); built on first need.
  const double* GetDistortionGrid();
  void UpdateTexture(CsgDrawContext* ctx, CdnImage* image);
  bool NeedsTextureUpload(CsgDrawContext* ctx);
  // The upload pending flag after adopting a finished upload.
  bool PollTextureUpload(CsgDrawContext* ctx);
  // Deletes the camera's own texture; a shot thumbnail it only shows stays
  // and the camera lets go of its name.
  void ReleaseTexture(CsgDrawContext* ctx);
  int GetTextureSizeSetting() const { return textureSizeSetting; }
  float GetTextureExposure() const { return textureExposure; }

  void FreezeImageCorners();
  const Vec* GetImageCorners() const { return imageCorners; }

  // Node angles (XYZ) of a camera record's rotation (columns x, -y, -z).
  static Vec AnglesFromRecordRotation(const CdnMatrix33& r);

private:
  void CopyMembers(const CsgCamera& o);
  bool IsDrawnIn(const CsgDrawContext* ctx) const;
  void AdoptUpload(CsgDrawContext* ctx);

  double targetDistance = 10.0;
  CdnCamParam lens, ideal;
  std::uint8_t uploadPending = 0;
  double aspectRatio = 1.0;
  std::uint8_t onShot = 0;
  std::uint8_t reloadImage = 0;
  CdnString imagePath;
  int imageWidth = 0, imageHeight = 0;
  double imagePlaneDistance = 2500.0;
  double imageLeft = 0, imageRight = 0, imageBottom = 0, imageTop = 0;
  std::unique_ptr<double[]> distortionGrid;
  std::uint32_t texture = 0;
  std::int32_t shotId = -1;
  std::uint8_t calibrated = 0;
  std::uint8_t cornersFrozen = 0;
  Vec imageCorners[4];
  int textureSizeSetting = 0;
  float textureExposure = 1.0f;
  double nearDistance = 0.01, farDistance = 5000.0;
  double left = 0, right = 0, bottom = 0, top = 0;
  double fieldOfView = 46.9732;

  static int s_upAxis;
};

class CsgCameraKey : public CsgCamera {};

// The first camera among the database's entities (entity order) whose shot
// id is shotId; null when none.
CsgCamera* FindCameraOfShot(std::int32_t shotId, CdnDatabase& database);

}  // namespace scenegraph
}  // namespace zp
