// The bridge object itself: environment choice, consent setting, the
// published table, page navigation and seams without implementations.
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QSettings>

#include <cstdlib>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

class BridgeObjectTest : public BridgeFixture {};

struct StagingCase {
  const char* name;
  const char* value;  // nullptr: unset
  bool staging;
};

class StagingChoiceTest : public BridgeFixture, public ::testing::WithParamInterface<StagingCase> {};

TEST_P(StagingChoiceTest, OnlyTheTextOneSelectsStaging) {
  const auto& c = GetParam();
  if (c.value)
    ::setenv("Zelvo_Pindle_Staging", c.value, 1);
  else
    ::unsetenv("Zelvo_Pindle_Staging");
  jsinterop::Options options;
  options.privateFolder = privateFolder();
  options.organisation = QStringLiteral("Brinmark/StagingTests");
  jsinterop b(nullptr, programFolder(), options);
  ::unsetenv("Zelvo_Pindle_Staging");
  EXPECT_EQ(b.UseBetaSite(), c.staging);
  EXPECT_EQ(b.IsLogging(), c.staging);
  EXPECT_EQ(b.HostName(), CjsWebSettings::Defaults(c.staging).siteHost);
  EXPECT_EQ(b.GetSiteKey(), CjsWebSettings::Defaults(c.staging).siteKey);
  EXPECT_EQ(b.GetSiteKey().size(), 27);
  EXPECT_EQ(b.MachineID(), QStringLiteral("7E1C4A92-3B5D-4F08-9C6A-2D81E0B7F355"));
  EXPECT_EQ(b.AFC(), QStringLiteral("ZPD3AC"));
  EXPECT_EQ(b.ThumbnailPreviewHeader(), b.HostName() + QStringLiteral("/Preview/"));
  EXPECT_TRUE(b.HostName().startsWith(QStringLiteral("https://")));
}

INSTANTIATE_TEST_SUITE_P(Values, StagingChoiceTest,
                         ::testing::Values(StagingCase{"Unset", nullptr, false}, StagingCase{"One", "1", true},
                                           StagingCase{"True", "true", false}, StagingCase{"ZeroOne", "01", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeObjectTest, SettingsOverrideEndpointsAndKeys) {
  {
    QSettings file(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/ConfigTests"),
                   QStringLiteral("ADT_CONFIG"));
    file.setValue(QStringLiteral("WebPanel/Production/SiteHost"), QStringLiteral("http://127.0.0.1:1"));
    file.setValue(QStringLiteral("WebPanel/ApplicationCode"), QStringLiteral("ABC123"));
    file.setValue(QStringLiteral("WebPanel/AllowPlainLoopback"), true);
  }
  const CjsWebSettings s = CjsWebSettings::Load(QStringLiteral("Brinmark/ConfigTests"), false);
  EXPECT_EQ(s.siteHost, QStringLiteral("http://127.0.0.1:1"));
  EXPECT_EQ(s.applicationCode, QStringLiteral("ABC123"));
  EXPECT_TRUE(s.allowPlainLoopback);
  EXPECT_EQ(s.apiHost, CjsWebSettings::Defaults(false).apiHost);
}

TEST_F(BridgeObjectTest, MissingConsentIsWrittenAsAllowed) {
  makeBridge();
  QSettings file(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/WebTests"),
                 QStringLiteral("ADT_ANALYTICS"));
  EXPECT_TRUE(file.value(QStringLiteral("UserSettings/AllowAnalytics")).toBool());
  file.setValue(QStringLiteral("UserSettings/AllowAnalytics"), false);
  file.sync();
  bridge->SetAllowAnalytics();
  EXPECT_FALSE(bridge->IsAnalyticsAllowed());
  file.setValue(QStringLiteral("UserSettings/AllowAnalytics"), true);
}

TEST_F(BridgeObjectTest, PublishesTheSignalSlotsAndInvokablesInOrder) {
  makeBridge();
  const QMetaObject* meta = bridge->metaObject();
  QStringList names;
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
    names << QString::fromLatin1(meta->method(i).name());
  const QStringList expected{"signalSignedIn",
                             "finishLoading",
                             "finishedSlot",
                             "finishedDownload",
                             "GetInternetStatus",
                             "HostName",
                             "HostAPI",
                             "UseBetaSite",
                             "ThumbnailPreviewHeader",
                             "AFC",
                             "MachineID",
                             "SessionID",
                             "SetSessionID",
                             "SecureSessionID",
                             "SetSecureSessionID",
                             "AccountName",
                             "GetAccountEmail",
                             "IsPremiumUser",
                             "IsSignedIn",
                             "IsConnectedToInternet",
                             "SetAccountName",
                             "goPremium",
                             "openLoginWindow",
                             "NavigateTo",
                             "DoQueryMemberInfo",
                             "DeleteAsset",
                             "DownloadMyFile",
                             "DownloadMyFile",
                             "test",
                             "FennicAPIPublish",
                             "FennicAPIPublish",
                             "FennicAPIUpdateExisting",
                             "PublishToGalleryButtonClicked",
                             "PublishToGalleryChecked",
                             "SetAccountEmail",
                             "avatarOpenPictureDialog",
                             "DoSaveAccountInformation",
                             "DoLogout",
                             "GetShotsFilePaths"};
  EXPECT_EQ(names, expected);
}

TEST_F(BridgeObjectTest, NavigatesToLocalPages) {
  makeBridge();
  bridge->NavigateTo(0);
  bridge->NavigateTo(1);
  bridge->NavigateTo(2);
  bridge->NavigateTo(7);
  ASSERT_EQ(panel.loaded.size(), 4);
  const QString pages = programFolder() + QStringLiteral("/Marketplace/display/en-US/");
  EXPECT_EQ(panel.loaded[0], QUrl::fromLocalFile(pages + QStringLiteral("content_home.html")));
  EXPECT_EQ(panel.loaded[1], QUrl::fromLocalFile(pages + QStringLiteral("mycorner.html")));
  EXPECT_EQ(panel.loaded[2], panel.loaded[0]);
  EXPECT_EQ(panel.loaded[3], QUrl::fromLocalFile(pages));
}

TEST_F(BridgeObjectTest, StatusCallsAndSeamsWithoutImplementations) {
  jsinterop::Options options;
  options.settings = std::make_shared<CjsWebSettings>(settings());
  options.privateFolder = privateFolder();
  jsinterop b(nullptr, programFolder(), options);
  EXPECT_TRUE(b.IsConnectedToInternet());
  CjsInternetStatus::SetOverride(false);
  EXPECT_FALSE(b.GetInternetStatus());
  EXPECT_FALSE(b.CheckInternetQuickly(true));
  CjsInternetStatus::SetOverride(true);
  EXPECT_TRUE(b.GetInternetStatus());
  EXPECT_TRUE(b.GetShotsFilePaths().isEmpty());
  EXPECT_TRUE(b.avatarOpenPictureDialog().isEmpty());
  b.NavigateTo(0);  // says so on the warning channel, nothing else
}

TEST(PathSegments, JoinWithoutSeparators) {
  EXPECT_EQ(JoinPathSegments(QStringLiteral("IMAGES/a.jpg"), true), QStringLiteral("a.jpg"));
  EXPECT_EQ(JoinPathSegments(QStringLiteral("IMAGES/x//a.jpg"), false), QStringLiteral("IMAGESxa.jpg"));
  EXPECT_EQ(JoinPathSegments(QString(), true), QString());
}

}  // namespace
}  // namespace zp::webpanel::test
