// Notifications of the preferences kernel: type 1000001, the sub id names
// the class. Built on the stack and published synchronously.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnString.h"
#include "preferences/CdnPreferenceItemIds.h"

#include <cstdint>
#include <set>

namespace zp {
inline namespace preferences {

template <std::int32_t SubId> class CdnPreferencesNotifierT : public CdnNotifier {
public:
  static constexpr std::int32_t kSubId = SubId;
  CdnPreferencesNotifierT() : CdnNotifier(kPreferencesNotifierType, SubId) {}
};

// After the preferences-file path was set and after a preferences-file read.
using CdnPreferencesNameChangedNotifier = CdnPreferencesNotifierT<1>;
// Sub ids 3 to 8, 10, 12 and 13 carry nothing but their kind.
using Cdn2DPrefsChangeNotifier = CdnPreferencesNotifierT<3>;
using Cdn3DPrefsChangeNotifier = CdnPreferencesNotifierT<4>;
using Cdn2DTexturePrefsChangeNotifier = CdnPreferencesNotifierT<5>;
using Cdn3DTexturePrefsChangeNotifier = CdnPreferencesNotifierT<6>;
using CdnObjectTransparencyPrefsChangeNotifier = CdnPreferencesNotifierT<7>;
using CdnPreferencesOptionsNotifier = CdnPreferencesNotifierT<8>;
using CdnObjectTexturePrefsChangeNotifier = CdnPreferencesNotifierT<10>;
using CdnLivePreviewPrefsChangeNotifier = CdnPreferencesNotifierT<12>;
using CdnProxyPrefsChangeNotifier = CdnPreferencesNotifierT<13>;

// The preferences document could not be written. A subscriber may replace
// the path with another one to try; leaving it unchanged (or empty) gives up.
class CdnPreferencesSaveImpossibleNotifier : public CdnPreferencesNotifierT<2> {
public:
  explicit CdnPreferencesSaveImpossibleNotifier(const CdnString& path) : m_path(path) {}
  const CdnString& GetPath() const { return m_path; }
  void SetPath(const CdnString& path) { m_path = path; }

private:
  CdnString m_path;
};

// Scene-graph preferences that changed, as change codes (0 ActiveHandleColor
// ... 49 MeasurementNbDecimals; a preferences-file read sends 0 to 56).
class CdnSgPrefsChangeNotifier : public CdnPreferencesNotifierT<9> {
public:
  std::set<std::int32_t>& GetCodes() { return m_codes; }
  const std::set<std::int32_t>& GetCodes() const { return m_codes; }

private:
  std::set<std::int32_t> m_codes;
};

// GpuUseCompression changed: its item id and a flag, always false.
class CdnGpuPrefsChangeNotifier : public CdnPreferencesNotifierT<11> {
public:
  std::int32_t GetItemId() const { return kPrefGpuUseCompressionItem; }
  bool GetFlag() const { return false; }
};

}  // namespace preferences
}  // namespace zp
