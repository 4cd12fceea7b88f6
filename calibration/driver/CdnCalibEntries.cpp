#include "calibration/driver/CdnCalibEntries.h"

#include <algorithm>

namespace zp {
inline namespace calibration {

bool CdnCalibParamBlock::Set(std::int32_t s, std::int32_t v, double value) {
  return Set(s, v, std::vector<double>{value});
}

bool CdnCalibParamBlock::Set(std::int32_t s, std::int32_t v, double a, double b) {
  return Set(s, v, std::vector<double>{a, b});
}

bool CdnCalibParamBlock::Set(std::int32_t s, std::int32_t v, const std::vector<double>& given) {
  bool differs = s != state || v != variant;
  for (std::size_t i = 0; i < given.size() && !differs; ++i)
    differs = i >= values.size() || values[i] != given[i];
  if (!differs) return false;
  state = s;
  variant = v;
  if (values.size() < given.size()) values.resize(given.size(), 0.0);
  std::copy(given.begin(), given.end(), values.begin());
  return true;
}

std::int32_t CdnqvapiImgSeqInfo::GetWidth() const { return m_entry->width; }
std::int32_t CdnqvapiImgSeqInfo::GetHeight() const { return m_entry->height; }

CdnCalibCameraEntry::CdnCalibCameraEntry() : blocks(4), m_view(this) {
  blocks[kFocal].Set(0, 0, 50.0, 0.0);
  blocks[kPrincipalPoint].Set(0, 0, 0.5, 0.5);
  blocks[kDistortion].Set(0, 0, std::vector<double>{0.0, 0.0, 0.0});
}

CdnCalibCameraEntry::CdnCalibCameraEntry(const CdnCalibCameraEntry& o)
    : model(o.model),
      filmBack(o.filmBack),
      imageWidth(o.imageWidth),
      imageHeight(o.imageHeight),
      aspectFactor(o.aspectFactor),
      aspectState(o.aspectState),
      aspectVariant(o.aspectVariant),
      blocks(o.blocks),
      m_view(this) {}

void CdnCalibCameraEntry::deriveAspect() {
  if (imageHeight != 0) blocks[kAspect].Set(aspectState, aspectVariant, imageWidth * aspectFactor / imageHeight);
}

void CdnCalibCameraEntry::SetImageWidth(std::int32_t width) {
  imageWidth = width;
  deriveAspect();
}

void CdnCalibCameraEntry::SetImageHeight(std::int32_t height) {
  imageHeight = height;
  deriveAspect();
}

void CdnCalibCameraEntry::SetAspectFactor(double factor, std::int32_t state, std::int32_t variant) {
  aspectFactor = factor;
  aspectState = state;
  aspectVariant = variant;
  deriveAspect();
}

namespace {

double valueAt(const CdnCalibParamBlock& block, std::size_t i) {
  return i < block.values.size() ? block.values[i] : 0.0;
}

}  // namespace

double CdnqvapiCameraInfo::GetFilmBack(std::int32_t) const { return m_entry->filmBack; }

void CdnqvapiCameraInfo::GetFocal(std::int32_t& state, std::int32_t& variant, double& focal) const {
  const CdnCalibParamBlock& b = m_entry->blocks[CdnCalibCameraEntry::kFocal];
  state = b.state;
  variant = b.variant;
  focal = valueAt(b, 0);
}

void CdnqvapiCameraInfo::GetPrincipalPoint(std::int32_t& state, std::int32_t& variant, double& x, double& y) const {
  const CdnCalibParamBlock& b = m_entry->blocks[CdnCalibCameraEntry::kPrincipalPoint];
  state = b.state;
  variant = b.variant;
  x = valueAt(b, 0);
  y = valueAt(b, 1);
}

void CdnqvapiCameraInfo::GetAspect(std::int32_t& state, std::int32_t& variant, double& aspect, double&) const {
  const CdnCalibParamBlock& b = m_entry->blocks[CdnCalibCameraEntry::kAspect];
  state = b.state;
  variant = b.variant;
  aspect = valueAt(b, 0);
}

void CdnqvapiCameraInfo::GetDistortion(std::int32_t& state, std::int32_t& variant,
                                       CdnVect3<double>& coefficients) const {
  const CdnCalibParamBlock& b = m_entry->blocks[CdnCalibCameraEntry::kDistortion];
  state = b.state;
  variant = b.variant;
  coefficients = {valueAt(b, 0), valueAt(b, 1), valueAt(b, 2)};
}

std::int32_t CdnqvapiCameraInfo::GetModel() const { return m_entry->model; }

std::int32_t CdnqvapiCameraConstraint::GetKind() const { return m_entry->kind; }

bool CdnqvapiCameraConstraint::GetValue2(double& a, double& b) const {
  if (m_entry->value.state == 2) return false;
  a = valueAt(m_entry->value, 0);
  b = valueAt(m_entry->value, 1);
  return true;
}

bool CdnqvapiCameraConstraint::GetValue(double& a) const {
  if (m_entry->value.state == 2) return false;
  a = valueAt(m_entry->value, 0);
  return true;
}

std::int32_t CdnqvapiCameraConstraint::GetState() const { return m_entry->value.state; }
void CdnqvapiCameraConstraint::GetImages(std::set<std::int32_t>& images) const { images = m_entry->images; }
std::int32_t CdnqvapiCameraConstraint::GetReference() const { return m_entry->reference; }
bool CdnqvapiCameraConstraint::IsEnabled() const { return m_entry->enabled; }

std::int32_t CdnqvapiPtRelation::GetKind() const { return m_entry->kind; }
void CdnqvapiPtRelation::GetPoints(std::vector<std::int32_t>& points) const { points = m_entry->points; }
void CdnqvapiPtRelation::SetPoints(const std::vector<std::int32_t>& points) { m_entry->points = points; }
bool CdnqvapiPtRelation::IsEnabled() const { return m_entry->enabled; }
void CdnqvapiPtRelation::SetEnabled(bool enabled) { m_entry->enabled = enabled; }
double CdnqvapiPtRelation::GetValue() const { return m_entry->value; }
std::int32_t CdnqvapiPtRelation::GetStatus() const { return m_entry->status; }

std::int32_t CdnqvapiCoordAxis::GetDefinition() const { return m_entry->definition; }
std::int32_t CdnqvapiCoordAxis::GetAxis() const { return m_entry->axis; }
void CdnqvapiCoordAxis::GetPoints(std::vector<std::int32_t>& points) const {
  points.push_back(m_entry->point1);
  points.push_back(m_entry->point2);
  points.push_back(m_entry->point3);
}

CdnCoordAxis_Itf* CdnqvapiCoordSystem::GetFirstAxis() const { return m_entry->firstAxis.view(); }
CdnCoordAxis_Itf* CdnqvapiCoordSystem::GetSecondAxis() const { return m_entry->secondAxis.view(); }
std::int32_t CdnqvapiCoordSystem::GetOrigin() const { return m_entry->origin; }
void CdnqvapiCoordSystem::GetDistancePoints(std::int32_t& first, std::int32_t& second) const {
  first = m_entry->distancePoint1;
  second = m_entry->distancePoint2;
}
double CdnqvapiCoordSystem::GetDistance() const { return m_entry->distance; }

}  // namespace calibration
}  // namespace zp
