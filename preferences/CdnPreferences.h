// CdnPreferences: one complete set of the user's preferences with their
// defaults, copying and persistence (settings files, preferences document).
// The set validates nothing: ranges are checked by the preferences kernel
// when a widget writes a value. Every value has Get<Key> and Set<Key>
// (CdnPreferenceList.h gives the keys, types and defaults).
//
// GUI thread only; readers that need a stable snapshot copy the whole set.
#pragma once

#include "framework/CdnDataControl.h"
#include "framework/CdnString.h"
#include "preferences/CdnPreferenceList.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace zp {
inline namespace preferences {

// Three bytes stored blue, green, red; no alpha.
using CdnColour = CdnDataColour;

// What a save of the settings files achieved, for the caller to show.
struct CdnSettingsStatus {
  // False when a settings file could not be written (it is left as it was).
  bool saved = true;
  // True when no keyring was reachable and the proxy password went into the
  // settings file in its scrambled (not encrypted) form.
  bool passwordInFile = false;
  // User text describing a failure or the fallback; empty when neither.
  CdnString message;
};

class CdnPreferences {
public:
  enum SettingsGroup { kPrefKernelGroup, kProxyGroup, kNoSettingsGroup };
  enum ResetKind { kResetDefault, kKeepOnReset, kComputedOnReset };

  // "jpeg": the first character in the most significant byte.
  static constexpr std::uint32_t kCodeJpeg = 0x6A706567;
  static constexpr CdnColour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return CdnColour{blue, green, red};
  }

  // One preference of the list, for code that treats every value alike.
  using Member =
      std::variant<bool CdnPreferences::*, std::int32_t CdnPreferences::*, double CdnPreferences::*,
                   CdnString CdnPreferences::*, std::uint32_t CdnPreferences::*, CdnColour CdnPreferences::*>;
  struct Field {
    const char* key;
    SettingsGroup group;
    ResetKind reset;
    Member member;
  };
  // Every preference in list order (settings keys first, in reading order).
  static const std::vector<Field>& GetFields();

  // Object-cache share (percent) that Reset gives a machine with this much
  // physical memory.
  static std::int32_t CacheSizeForMemory(std::uint64_t physicalBytes);

  CdnPreferences();
  CdnPreferences(const CdnPreferences& other) = default;
  CdnPreferences& operator=(const CdnPreferences& other) = default;
  virtual ~CdnPreferences();

  // Restores the defaults; the notes, QTPreviewFile, CleanTmpDirOnExit,
  // QTOptimalDefFov and the organisation name keep their values.
  void Reset();

  // The settings folder name under which LoadSettings and SaveSettings find
  // the files; copied with the set.
  void SetOrganization(const QString& name) { m_organization = name; }
  const QString& GetOrganization() const { return m_organization; }

  // Reads the settings files ADT_PREF and ADT_PROXY; a missing key leaves its
  // value unchanged. Also makes a WorkingDir other than the system temporary
  // folder the application temporary folder and sets the object-cache budget.
  // The proxy password is taken from the settings file when it holds one
  // (scrambled form), else from the user's keyring.
  void LoadSettings();
  // Writes both files, keeping every key it does not own. The proxy password
  // goes to the keyring; only without one is it written scrambled into the
  // file, which the status says.
  CdnSettingsStatus SaveSettings() const;

  // The preferences document (UTF-16 scene document with one PREFS element).
  // Write: false when the file cannot be created or written. Read: false
  // for an unreadable or malformed file or one without root; entries found
  // replace their values, the rest stay.
  bool WritePreferencesDocument(const CdnString& path) const;
  bool ReadPreferencesDocument(const CdnString& path);

  // Every value equal (the organisation name is not compared).
  bool HasSameValues(const CdnPreferences& other) const;

#define DN_PREFERENCE_ACCESSORS(type, name, def, group, reset) \
  type Get##name() const { return m_##name; }                  \
  void Set##name(type value) { m_##name = std::move(value); }
  DN_PREFERENCE_LIST(DN_PREFERENCE_ACCESSORS)
#undef DN_PREFERENCE_ACCESSORS

private:
#define DN_PREFERENCE_MEMBER(type, name, def, group, reset) type m_##name = def;
  DN_PREFERENCE_LIST(DN_PREFERENCE_MEMBER)
#undef DN_PREFERENCE_MEMBER

  QString m_organization;
};

// Byte i of the result is data[i] XOR key[i mod key length]; an empty key
// gives the data back unchanged.
QByteArray XorWithKey(const QByteArray& data, const QByteArray& key);

}  // namespace preferences
}  // namespace zp
