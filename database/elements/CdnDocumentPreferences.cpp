/*
 * Keeps named values in one map per type and moves them to and from the preferences element of a
 * document. Setters overwrite, getters share one look-up that reports a miss, and Write and Read
 * go through the maps type by type. Cameras take a longer path: they are stored whole, but written
 * as a view plus transform, and handed back to a caller's camera in the same reduced form. Angles
 * are radians in memory and degrees in the document, and the conversion happens only in the two
 * camera frame helpers.
 */
#include "database/elements/CdnDocumentPreferences.h"

#include "documents/scene/CdnPreferenceValues.h"
#include "documents/scene/generated/CdnmlElements.h"
#include "framework/CdnNumbers.h"

#include <cmath>

namespace zp {
inline namespace database {

namespace {

constexpr double kDegreesPerRadian = kCdnDegreesPerRadian;
constexpr double kRadiansPerDegree = kCdnRadiansPerDegree;

// Writes the view and the transform, but neither aspect ratio nor clipping planes. On a null
// translation or rotation it returns false, and the frame already added stays in the element with
// its name and view.
bool AddCameraFrame(CdnmlPreferences* element, const CdnDocumentCamera& camera, const CdnString& name) {
  CdnmlCameraFrame* frame = element ? element->AddCameraFrame() : nullptr;
  if (!frame) return false;
  frame->SetName(name);
  const CdnCameraView view = ViewOfCamera(camera);
  frame->SetFov(view.fovx * kDegreesPerRadian);
  frame->SetPrincipalPointX(view.ppx);
  frame->SetPrincipalPointY(view.ppy);
  CdnmlTranslation* translation = frame->AddTranslation();
  CdnmlRotation* rotation = frame->AddRotation();
  if (!translation || !rotation) return false;
  double x, y, z;
  camera.GetTranslation(x, y, z);
  translation->SetX(x);
  translation->SetY(y);
  translation->SetZ(z);
  camera.GetRotation(x, y, z);
  rotation->SetX(x * kDegreesPerRadian);
  rotation->SetY(y * kDegreesPerRadian);
  rotation->SetZ(z * kDegreesPerRadian);
  return true;
}

// Starts from the default camera, so the result is 4:3 with planes at 0.1 and 10000 whatever the
// saved camera had. A frame without translation or rotation keeps zeros for that part. A 16:9
// camera 40 degrees wide comes back as a 4:3 camera 40 degrees wide, which is enough for GetCamera
// because it uses only the view and transform.
CdnDocumentCamera ReadCameraFrame(const CdnmlCameraFrame& frame) {
  CdnDocumentCamera camera;
  ApplyCameraView({frame.GetFov() * kRadiansPerDegree, frame.GetPrincipalPointX(), frame.GetPrincipalPointY()}, camera);
  if (const CdnmlTranslation* t = frame.GetTranslation()) camera.SetTranslation(t->GetX(), t->GetY(), t->GetZ());
  if (const CdnmlRotation* r = frame.GetRotation())
    camera.SetRotation(r->GetX() * kRadiansPerDegree, r->GetY() * kRadiansPerDegree, r->GetZ() * kRadiansPerDegree);
  return camera;
}

// Walks one tag's children from the last to the first, so that the first of
// a repeated name is stored last and wins.
template <class Element, class Store> void ReadBackwards(std::size_t count,
                                                         Element* (CdnmlPreferences::*get)(std::size_t) const,
                                                         const CdnmlPreferences* element, Store store) {
  // The test runs before the decrement, so the unsigned index never wraps inside the body: a count
  // of 3 visits 2, 1, 0 and a count of 0 visits nothing. Null children are skipped.
  for (std::size_t i = count; i-- > 0;)
    if (const Element* child = (element->*get)(i)) store(*child);
}

}  // namespace

CdnDocumentPreferences::CdnDocumentPreferences() = default;

CdnDocumentPreferences::~CdnDocumentPreferences() = default;

bool CdnDocumentPreferences::SetInteger(const CdnString& name, std::int32_t value) {
  m_integers[name] = value;
  return true;
}

bool CdnDocumentPreferences::SetBoolean(const CdnString& name, bool value) {
  m_booleans[name] = value;
  return true;
}

bool CdnDocumentPreferences::SetReal(const CdnString& name, double value) {
  m_reals[name] = value;
  return true;
}

bool CdnDocumentPreferences::SetString(const CdnString& name, const CdnString& value) {
  m_strings[name] = value;
  return true;
}

bool CdnDocumentPreferences::SetCamera(const CdnString& name, const CdnCameraWindow& camera) {
  // Replaces the entire stored camera, so nothing of an earlier one under this name remains.
  m_cameras.insert_or_assign(name, CdnDocumentCamera(camera));
  return true;
}

namespace {
// Assigns only on a hit, which lets callers preset a default in value and ignore the result. It
// uses find because operator[] would insert the missing name, and could not be called on a const
// map.
template <class Map, class T> bool Lookup(const Map& map, const CdnString& name, T& value) {
  const auto it = map.find(name);
  if (it == map.end()) return false;
  value = it->second;
  return true;
}
}  // namespace

bool CdnDocumentPreferences::GetInteger(const CdnString& name, std::int32_t& value) const {
  return Lookup(m_integers, name, value);
}

bool CdnDocumentPreferences::GetBoolean(const CdnString& name, bool& value) const {
  return Lookup(m_booleans, name, value);
}

bool CdnDocumentPreferences::GetReal(const CdnString& name, double& value) const {
  return Lookup(m_reals, name, value);
}

bool CdnDocumentPreferences::GetString(const CdnString& name, CdnString& value) const {
  return Lookup(m_strings, name, value);
}

bool CdnDocumentPreferences::GetCamera(const CdnString& name, CdnCameraWindow& camera) const {
  const auto it = m_cameras.find(name);
  if (it == m_cameras.end()) return false;
  // Going through the view keeps the horizontal angle and lets the height follow the caller's
  // shape. A stored 4:3 camera 40 degrees wide, given to a 16:9 camera with near plane 0.1, keeps
  // a window width of about 0.0728 while the height drops from about 0.0546 to 0.0409.
  ApplyCameraView(ViewOfCamera(it->second), camera);
  CopyCameraTransform(it->second, camera);
  return true;
}

void CdnDocumentPreferences::Clear() {
  m_integers.clear();
  m_booleans.clear();
  m_reals.clear();
  m_strings.clear();
  m_cameras.clear();
}

bool CdnDocumentPreferences::IsEmpty() const {
  return m_integers.empty() && m_booleans.empty() && m_reals.empty() && m_strings.empty() && m_cameras.empty();
}

bool CdnDocumentPreferences::Write(CdnmlPreferences* element) const {
  bool complete = true;
  // The call must stand left of && in these loops. With complete first, one failure would
  // short-circuit the rest and the later entries would not be written.
  for (const auto& [name, value] : m_integers)
    complete = AddIntegerValue(element, name, value) && complete;
  for (const auto& [name, value] : m_booleans)
    complete = AddBooleanValue(element, name, value) && complete;
  for (const auto& [name, value] : m_reals)
    complete = AddRealValue(element, name, value) && complete;
  for (const auto& [name, value] : m_strings)
    complete = AddStringValue(element, name, value) && complete;
  for (const auto& [name, camera] : m_cameras)
    complete = AddCameraFrame(element, camera, name) && complete;
  return complete;
}

// Does not clear first: names already stored and absent from the element survive, and names in
// both take the element's value. Call Clear beforehand to hold the document's values alone. A null
// element changes nothing and still counts as success.
bool CdnDocumentPreferences::Read(const CdnmlPreferences* element) {
  if (!element) return true;
  // With two integers of the same name, 1 and then 2 in the document, 2 is stored first and then
  // overwritten by 1. The maps are separate, so an integer and a string may share a name.
  ReadBackwards(element->GetIntegerValueCount(), &CdnmlPreferences::GetIntegerValue, element,
                [&](const CdnmlIntegerValue& v) { m_integers[v.GetName()] = v.GetValue(); });
  ReadBackwards(element->GetBooleanValueCount(), &CdnmlPreferences::GetBooleanValue, element,
                [&](const CdnmlBooleanValue& v) { m_booleans[v.GetName()] = v.GetValue(); });
  ReadBackwards(element->GetRealValueCount(), &CdnmlPreferences::GetRealValue, element,
                [&](const CdnmlRealValue& v) { m_reals[v.GetName()] = v.GetValue(); });
  ReadBackwards(element->GetStringValueCount(), &CdnmlPreferences::GetStringValue, element,
                [&](const CdnmlStringValue& v) { m_strings[v.GetName()] = v.GetValue(); });
  ReadBackwards(element->GetCameraFrameCount(), &CdnmlPreferences::GetCameraFrame, element,
                [&](const CdnmlCameraFrame& f) { m_cameras[f.GetName()] = ReadCameraFrame(f); });
  return true;
}

}  // namespace database
}  // namespace zp
