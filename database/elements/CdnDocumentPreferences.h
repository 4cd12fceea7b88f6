// CdnDocumentPreferences: named, typed values that belong to one project
// document (how it was last viewed) and are saved in its PREFS element. The
// database keeps one and empties it with itself. Five independent maps
// (integers, booleans, reals, strings, cameras), each ordered by name code
// unit by code unit; one value per name and map.
#pragma once

#include "database/elements/CdnDocumentCamera.h"
#include "framework/CdnString.h"

#include <cstdint>
#include <map>

namespace zp {
inline namespace documents {
class CdnmlPreferences;
}  // namespace documents
inline namespace database {

class CdnDocumentPreferences {
public:
  CdnDocumentPreferences();
  virtual ~CdnDocumentPreferences();

  // Insert or overwrite; always true. The camera's window, aspect ratio and
  // transform are copied.
  bool SetInteger(const CdnString& name, std::int32_t value);
  bool SetBoolean(const CdnString& name, bool value);
  bool SetReal(const CdnString& name, double value);
  bool SetString(const CdnString& name, const CdnString& value);
  bool SetCamera(const CdnString& name, const CdnCameraWindow& camera);

  // False (value unchanged) when the name is absent.
  bool GetInteger(const CdnString& name, std::int32_t& value) const;
  bool GetBoolean(const CdnString& name, bool& value) const;
  bool GetReal(const CdnString& name, double& value) const;
  bool GetString(const CdnString& name, CdnString& value) const;
  // Gives the caller's camera the stored view: position, orientation,
  // horizontal field of view and principal point; the caller keeps its own
  // aspect ratio and clipping planes.
  bool GetCamera(const CdnString& name, CdnCameraWindow& camera) const;

  void Clear();
  bool IsEmpty() const;

  // Appends the store to a PREFS element: every integer, boolean, real and
  // string (each map in name order), then one camera frame per camera. False
  // when an element could not be created (every entry is still tried).
  bool Write(CdnmlPreferences* element) const;
  // Merges the value elements of a PREFS element into the store; for a name
  // present twice the first element in the document wins. Always true.
  bool Read(const CdnmlPreferences* element);

private:
  std::map<CdnString, std::int32_t> m_integers;
  std::map<CdnString, bool> m_booleans;
  std::map<CdnString, double> m_reals;
  std::map<CdnString, CdnString> m_strings;
  std::map<CdnString, CdnDocumentCamera> m_cameras;
};

}  // namespace database
}  // namespace zp
