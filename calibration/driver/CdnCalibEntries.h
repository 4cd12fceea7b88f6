// Plain entry records of the calibration data set's tables and the thin
// views (Cdnqvapi*) through which the driver reads them. Each entry owns
// the one view of itself; a copied entry gets a view of its own.
#pragma once

#include "calibration/driver/CdnCalibItf.h"
#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCameraType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace zp {
inline namespace calibration {

// One camera or constraint parameter: knowledge state (0 known, 1
// approximate, 2 not given), variant (0 shared by the camera's images, 1 per
// image) and the value(s).
struct CdnCalibParamBlock {
  std::int32_t state = 2;
  std::int32_t variant = 1;
  std::vector<double> values = {0.0, 0.0, 0.0};

  // Each setter compares the state, the variant and the given values with
  // the stored ones; on a difference it stores them and answers true.
  bool Set(std::int32_t state, std::int32_t variant, double value);
  bool Set(std::int32_t state, std::int32_t variant, double a, double b);
  bool Set(std::int32_t state, std::int32_t variant, const std::vector<double>& values);
};

// Owning pointer to an entry's view that makes a fresh view on copy.
template <typename View, typename Entry> class CdnCalibViewPtr {
public:
  explicit CdnCalibViewPtr(Entry* entry) : m_view(std::make_unique<View>(entry)) {}
  CdnCalibViewPtr(const CdnCalibViewPtr&) = delete;
  CdnCalibViewPtr& operator=(const CdnCalibViewPtr&) = delete;
  View* get() const { return m_view.get(); }

private:
  std::unique_ptr<View> m_view;
};

struct CdnCalibSequenceEntry;
struct CdnCalibCameraEntry;
struct CdnCalibConstraintEntry;
struct CdnCalibRelationEntry;
struct CdnCalibAxisEntry;
struct CdnCalibCoordSystemEntry;

class CdnqvapiImgSeqInfo : public CdnScanDevice_Itf {
public:
  explicit CdnqvapiImgSeqInfo(const CdnCalibSequenceEntry* entry) : m_entry(entry) {}
  CdnVect2<double> GetScale() const override { return {1.0, 1.0}; }
  CdnVect2<double> GetOffset() const override { return {0.0, 0.0}; }
  std::int32_t GetWidth() const override;
  std::int32_t GetHeight() const override;

private:
  const CdnCalibSequenceEntry* m_entry;
};

class CdnqvapiCameraInfo : public CdnCameraInfo_Itf {
public:
  explicit CdnqvapiCameraInfo(const CdnCalibCameraEntry* entry) : m_entry(entry) {}
  double GetFilmBack(std::int32_t dimension) const override;
  void GetFocal(std::int32_t& state, std::int32_t& variant, double& focal) const override;
  void GetPrincipalPoint(std::int32_t& state, std::int32_t& variant, double& x, double& y) const override;
  void GetAspect(std::int32_t& state, std::int32_t& variant, double& aspect, double& unused) const override;
  void GetDistortion(std::int32_t& state, std::int32_t& variant, CdnVect3<double>& coefficients) const override;
  std::int32_t GetModel() const override;

private:
  const CdnCalibCameraEntry* m_entry;
};

class CdnqvapiCameraConstraint : public CdnCameraConstraint_Itf {
public:
  explicit CdnqvapiCameraConstraint(const CdnCalibConstraintEntry* entry) : m_entry(entry) {}
  std::int32_t GetKind() const override;
  bool GetValue2(double& a, double& b) const override;
  bool GetValue(double& a) const override;
  std::int32_t GetState() const override;
  void GetImages(std::set<std::int32_t>& images) const override;
  std::int32_t GetReference() const override;
  bool IsEnabled() const override;

private:
  const CdnCalibConstraintEntry* m_entry;
};

class CdnqvapiPtRelation : public CdnPtRelation_Itf {
public:
  explicit CdnqvapiPtRelation(CdnCalibRelationEntry* entry) : m_entry(entry) {}
  std::int32_t GetKind() const override;
  void GetPoints(std::vector<std::int32_t>& points) const override;
  void SetPoints(const std::vector<std::int32_t>& points) override;
  bool IsEnabled() const override;
  void SetEnabled(bool enabled) override;
  double GetValue() const override;
  std::int32_t GetStatus() const override;
  double GetWeight() const override { return 1.0; }
  void SetWeight(double) override {}

private:
  CdnCalibRelationEntry* m_entry;
};

class CdnqvapiCoordAxis : public CdnCoordAxis_Itf {
public:
  explicit CdnqvapiCoordAxis(const CdnCalibAxisEntry* entry) : m_entry(entry) {}
  std::int32_t GetDefinition() const override;
  std::int32_t GetAxis() const override;
  void GetPoints(std::vector<std::int32_t>& points) const override;
  bool IsUsable(std::int32_t) const override { return true; }

private:
  const CdnCalibAxisEntry* m_entry;
};

class CdnqvapiCoordSystem : public CdnCoordSystem_Itf {
public:
  explicit CdnqvapiCoordSystem(const CdnCalibCoordSystemEntry* entry) : m_entry(entry) {}
  CdnCoordAxis_Itf* GetFirstAxis() const override;
  CdnCoordAxis_Itf* GetSecondAxis() const override;
  std::int32_t GetOrigin() const override;
  void GetDistancePoints(std::int32_t& first, std::int32_t& second) const override;
  double GetDistance() const override;
  bool IsLocked() const override { return false; }

private:
  const CdnCalibCoordSystemEntry* m_entry;
};

struct CdnCalibSequenceEntry {
  std::int32_t firstImage = 0;
  std::int32_t count = 0;
  std::int32_t camera = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  CdnCalibSequenceEntry() : m_view(this) {}
  CdnCalibSequenceEntry(const CdnCalibSequenceEntry& o)
      : firstImage(o.firstImage), count(o.count), camera(o.camera), width(o.width), height(o.height), m_view(this) {}
  CdnCalibSequenceEntry& operator=(const CdnCalibSequenceEntry&) = delete;
  CdnqvapiImgSeqInfo* view() const { return m_view.get(); }

private:
  CdnCalibViewPtr<CdnqvapiImgSeqInfo, const CdnCalibSequenceEntry> m_view;
};

struct CdnCalibCameraEntry {
  enum Block { kFocal = 0, kAspect = 1, kPrincipalPoint = 2, kDistortion = 3 };

  std::int32_t model = kCameraTypeRectilinearP35Inverse;
  double filmBack = 0.0;
  std::int32_t imageWidth = 0;
  std::int32_t imageHeight = 0;
  double aspectFactor = 0.0;
  std::int32_t aspectState = 0;
  std::int32_t aspectVariant = 0;
  std::vector<CdnCalibParamBlock> blocks;

  CdnCalibCameraEntry();
  CdnCalibCameraEntry(const CdnCalibCameraEntry& o);
  CdnCalibCameraEntry& operator=(const CdnCalibCameraEntry&) = delete;
  CdnqvapiCameraInfo* view() const { return m_view.get(); }

  // Each recomputes the aspect block when the image height is not 0.
  void SetImageWidth(std::int32_t width);
  void SetImageHeight(std::int32_t height);
  void SetAspectFactor(double factor, std::int32_t state, std::int32_t variant);

private:
  void deriveAspect();
  CdnCalibViewPtr<CdnqvapiCameraInfo, const CdnCalibCameraEntry> m_view;
};

struct CdnCalibConstraintEntry {
  std::int32_t kind = 0;
  CdnCalibParamBlock value;
  std::set<std::int32_t> images;
  std::int32_t reference = -1;
  bool enabled = true;

  CdnCalibConstraintEntry() : m_view(this) {}
  CdnCalibConstraintEntry(const CdnCalibConstraintEntry& o)
      : kind(o.kind), value(o.value), images(o.images), reference(o.reference), enabled(o.enabled), m_view(this) {}
  CdnCalibConstraintEntry& operator=(const CdnCalibConstraintEntry&) = delete;
  CdnqvapiCameraConstraint* view() const { return m_view.get(); }

private:
  CdnCalibViewPtr<CdnqvapiCameraConstraint, const CdnCalibConstraintEntry> m_view;
};

struct CdnCalibRelationEntry {
  std::int32_t kind = 0;
  double value = 0.0;
  std::int32_t status = 2;
  bool enabled = true;
  std::vector<std::int32_t> points;

  CdnCalibRelationEntry() : m_view(this) {}
  // A copy never fixes coordinates: its status is 2.
  CdnCalibRelationEntry(const CdnCalibRelationEntry& o)
      : kind(o.kind), value(o.value), status(2), enabled(o.enabled), points(o.points), m_view(this) {}
  CdnCalibRelationEntry& operator=(const CdnCalibRelationEntry&) = delete;
  CdnqvapiPtRelation* view() const { return m_view.get(); }

private:
  CdnCalibViewPtr<CdnqvapiPtRelation, CdnCalibRelationEntry> m_view;
};

struct CdnCalibAxisEntry {
  std::int32_t definition = 0;
  std::int32_t axis = 0;
  std::int32_t point1 = -1, point2 = -1, point3 = -1;

  CdnCalibAxisEntry() : m_view(this) {}
  CdnCalibAxisEntry(const CdnCalibAxisEntry& o)
      : definition(o.definition), axis(o.axis), point1(o.point1), point2(o.point2), point3(o.point3), m_view(this) {}
  CdnCalibAxisEntry& operator=(const CdnCalibAxisEntry&) = delete;
  CdnqvapiCoordAxis* view() const { return m_view.get(); }

private:
  CdnCalibViewPtr<CdnqvapiCoordAxis, const CdnCalibAxisEntry> m_view;
};

struct CdnCalibCoordSystemEntry {
  CdnCalibAxisEntry firstAxis;
  CdnCalibAxisEntry secondAxis;
  std::int32_t origin = -1;
  std::int32_t distancePoint1 = -1, distancePoint2 = -1;
  double distance = 100.0;

  CdnCalibCoordSystemEntry() : m_view(this) {}
  CdnCalibCoordSystemEntry(const CdnCalibCoordSystemEntry& o)
      : firstAxis(o.firstAxis),
        secondAxis(o.secondAxis),
        origin(o.origin),
        distancePoint1(o.distancePoint1),
        distancePoint2(o.distancePoint2),
        distance(o.distance),
        m_view(this) {}
  CdnCalibCoordSystemEntry& operator=(const CdnCalibCoordSystemEntry&) = delete;
  CdnqvapiCoordSystem* view() const { return m_view.get(); }

private:
  CdnCalibViewPtr<CdnqvapiCoordSystem, const CdnCalibCoordSystemEntry> m_view;
};

struct CdnCalibPointEntry {
  std::uint8_t active = 1;
  std::uint8_t marker = 1;
  std::uint8_t automatic = 0;
  // Global image index -> position in pixels.
  std::map<std::int32_t, CdnVect2<double>> observations;
};

}  // namespace calibration
}  // namespace zp
