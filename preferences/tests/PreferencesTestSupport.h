// Shared helpers of the preferences tests: a private settings folder for the
// whole test program, a unique organisation name per test, and an in-memory
// keyring that can also play "no keyring".
#pragma once

#include "framework/CdnNotifier.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnSecretStore.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

// The folder that holds the test program's settings files (set as
// XDG_CONFIG_HOME before any settings are opened).
QString TestConfigHome();
// A fresh organisation name, so that each test has files of its own.
QString UniqueOrganization();
// The INI file of one settings file of the organisation.
QString SettingsFilePath(const QString& organization, const QString& application);
// Fills the catalog's texts into the message table (or the few the tests use
// when the catalog is not part of the build).
void LoadTestMessages();

class FakeSecretStore : public zp::CdnSecretStore {
public:
  bool available = true;
  QMap<QString, QString> entries;

  Result Read(const QString& service, const QString& key, QString& secret) override;
  Result Write(const QString& service, const QString& key, const QString& secret) override;
  Result Remove(const QString& service, const QString& key) override;
};

// Installs a fake keyring for the lifetime of the object.
class ScopedSecretStore {
public:
  explicit ScopedSecretStore(FakeSecretStore& store) { zp::SetSecretStore(&store); }
  ~ScopedSecretStore() { zp::SetSecretStore(nullptr); }
};

// Records (type, sub id) of every notification of the given types.
class NotificationRecorder : public CdnSubscriber {
public:
  explicit NotificationRecorder(std::initializer_list<std::int32_t> types) {
    for (std::int32_t t : types)
      Subscribe(t);
  }
  void OnNotify(CdnNotifier* notifier) override;
  std::vector<std::int32_t> SubIds() const;

  std::vector<std::pair<std::int32_t, std::int32_t>> received;
  std::vector<CdnNotifier*> lastPointers;  // valid only during delivery
  std::function<void(CdnNotifier*)> onNotify;
};

// A set whose every preference differs from its default (texts hold
// characters outside ASCII and outside the Basic Multilingual Plane).
zp::CdnPreferences MakeChangedSet(const QString& organization);
// The keys whose values differ between two sets.
std::vector<std::string> DifferingKeys(const zp::CdnPreferences& a, const zp::CdnPreferences& b);
