#include "PreferencesTestSupport.h"

#include "framework/CdnMessageServer.h"

#ifdef DN_HAVE_CATALOG
#include "catalog/DefaultMessages.h"
#endif

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <type_traits>

using namespace zp;

namespace {

// Sets XDG_CONFIG_HOME before main runs any test, so every settings file of
// the program lands in a private temporary folder.
struct ConfigHome {
  QTemporaryDir dir;
  ConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit()); }
};

ConfigHome& Home() {
  static ConfigHome home;
  return home;
}

const bool g_homeReady = (Home(), true);

}  // namespace

QString TestConfigHome() { return Home().dir.path(); }

QString UniqueOrganization() {
  static std::atomic<int> counter{0};
  return QStringLiteral("Brinmark/Test%1").arg(++counter);
}

QString SettingsFilePath(const QString& organization, const QString& application) {
  return TestConfigHome() + QStringLiteral("/") + organization + QStringLiteral("/") + application +
         QStringLiteral(".ini");
}

void LoadTestMessages() {
#ifdef DN_HAVE_CATALOG
  LoadDefaultMessages();
#else
  CdnMessageServer& m = CdnMessageServer::Instance();
  m.SetMessage(1000000, CdnString(u"%s must be an integer greater or equal to %d."));
  m.SetMessage(1000001, CdnString(u"%s must be greater than %g."));
  m.SetMessage(1000004, CdnString(u"%s must be an integer between %d and %d."));
  m.SetMessage(1000005, CdnString(u"%s must be between %g and %g."));
  m.SetMessage(2000000, CdnString(u"Border"));
  m.SetMessage(2000001, CdnString(u"Blending factor"));
  m.SetMessage(2000003, CdnString(u"Grid step"));
  m.SetMessage(2000007, CdnString(u"JPEG Image Quality"));
  m.SetMessage(2000038, CdnString(u"Default focal"));
  m.SetMessage(2000058, CdnString(u"Auto-Stitch coef."));
#endif
}

CdnSecretStore::Result FakeSecretStore::Read(const QString& service, const QString& key, QString& secret) {
  if (!available) return Result::kUnavailable;
  const auto it = entries.find(service + QStringLiteral("|") + key);
  if (it == entries.end()) return Result::kNotFound;
  secret = *it;
  return Result::kOk;
}

CdnSecretStore::Result FakeSecretStore::Write(const QString& service, const QString& key, const QString& secret) {
  if (!available) return Result::kUnavailable;
  entries[service + QStringLiteral("|") + key] = secret;
  return Result::kOk;
}

CdnSecretStore::Result FakeSecretStore::Remove(const QString& service, const QString& key) {
  if (!available) return Result::kUnavailable;
  entries.remove(service + QStringLiteral("|") + key);
  return Result::kOk;
}

void NotificationRecorder::OnNotify(CdnNotifier* notifier) {
  received.emplace_back(notifier->GetType(), notifier->GetSubId());
  if (onNotify) onNotify(notifier);
}

std::vector<std::int32_t> NotificationRecorder::SubIds() const {
  std::vector<std::int32_t> ids;
  for (const auto& r : received)
    ids.push_back(r.second);
  return ids;
}

CdnPreferences MakeChangedSet(const QString& organization) {
  CdnPreferences set;
  set.SetOrganization(organization);
  CdnPreferences& p = set;
  int n = 0;
  for (const CdnPreferences::Field& field : CdnPreferences::GetFields()) {
    ++n;
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(p.*member)>;
          T& v = p.*member;
          if constexpr (std::is_same_v<T, bool>) {
            v = !v;
          } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) {
            v = v + 7 + n;
          } else if constexpr (std::is_same_v<T, double>) {
            v = v + 0.25 + n;
          } else if constexpr (std::is_same_v<T, CdnString>) {
            v = CdnString(QStringLiteral("/v-%1-\u00e9\u20ac\U0001D11E \"&<x>").arg(field.key));
          } else {
            v = CdnPreferences::Rgb(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n * 3),
                                    static_cast<std::uint8_t>(255 - n));
          }
        },
        field.member);
  }
  return set;
}

std::vector<std::string> DifferingKeys(const CdnPreferences& a, const CdnPreferences& b) {
  std::vector<std::string> keys;
  for (const CdnPreferences::Field& field : CdnPreferences::GetFields()) {
    if (!std::visit([&](auto member) { return a.*member == b.*member; }, field.member)) keys.push_back(field.key);
  }
  return keys;
}
