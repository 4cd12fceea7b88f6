#include "preferences/tests/PreferencesTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "framework/CdnTempFiles.h"
#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "preferences/CdnPreferencesNotifiers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <functional>

using namespace zp;

namespace {

class PreferencesKernel : public ::testing::Test {
protected:
  void SetUp() override {
    LoadTestMessages();
    kernel.GetPreferences().SetOrganization(UniqueOrganization());
    kernel.Connect(nullptr, &server, &kernel);
    kernel.BeginItem(2000001);
  }

  CdnDataControl Record(std::int32_t id, std::int32_t parameter = -1) {
    CdnDataControl r;
    r.InitQuery(id, -1, parameter);
    return r;
  }
  void Write(std::int32_t id, const std::function<void(CdnDataControl&)>& fill, std::int32_t parameter = -1) {
    CdnDataControl r = Record(id, parameter);
    fill(r);
    server.Execute(r);
  }
  void WriteInt(std::int32_t id, int v) {
    Write(id, [&](CdnDataControl& r) { r.SetIntValue(v); });
  }
  void WriteReal(std::int32_t id, double v) {
    Write(id, [&](CdnDataControl& r) { r.SetDoubleValue(v); });
  }
  void WriteCheck(std::int32_t id, bool v) {
    Write(id, [&](CdnDataControl& r) { r.SetChecked(v); });
  }
  void WriteText(std::int32_t id, const CdnString& v) {
    Write(id, [&](CdnDataControl& r) { r.SetText(v); });
  }
  CdnDataControl Query(std::int32_t id) {
    CdnDataControl r = Record(id);
    server.Query(r);
    return r;
  }

  FakeSecretStore keyring;
  ScopedSecretStore installed{keyring};
  CdnDataServer server;
  CdnPreferencesKernel kernel;
  CdnPreferences& edited = kernel.GetEditedPreferences();
  CdnPreferences& live = kernel.GetPreferences();
};

TEST_F(PreferencesKernel, OkWithNothingChangedPublishesOnlyTheGeneralNotifications) {
  NotificationRecorder recorder({kPreferencesNotifierType, CdnDataRejectedNotifier::kType});
  server.CommitItem(2000001);
  EXPECT_EQ(recorder.SubIds(), (std::vector<std::int32_t>{3, 4, 8}));
}

TEST_F(PreferencesKernel, CommitPublishesOneNotificationPerChangedArea) {
  NotificationRecorder recorder({kPreferencesNotifierType});
  std::set<std::int32_t> codes;
  recorder.onNotify = [&](CdnNotifier* n) {
    if (n->GetSubId() == 9) codes = static_cast<CdnSgPrefsChangeNotifier*>(n)->GetCodes();
  };
  WriteReal(2000126, 3.0);
  WriteReal(2000127, 1.5);
  server.CommitItem(2000001);
  EXPECT_EQ(recorder.SubIds(), (std::vector<std::int32_t>{9, 3, 4, 8}));
  EXPECT_EQ(codes, std::set<std::int32_t>{38});
  EXPECT_EQ(live.GetGLPointSize(), 3.0);

  recorder.received.clear();
  Write(2000058, [](CdnDataControl& r) { r.SetChoice(3); });
  WriteCheck(2000081, false);
  WriteInt(2000030, 2);
  WriteInt(2000032, 0);
  Write(2000193, [](CdnDataControl& r) { r.SetChoice(0); });
  WriteInt(2000035, 55);
  WriteText(2000164, CdnString(u"user"));
  server.CommitItem(2000001);
  EXPECT_EQ(recorder.SubIds(), (std::vector<std::int32_t>{12, 11, 6, 5, 10, 7, 13, 3, 4, 8}));
}

TEST_F(PreferencesKernel, RefusedValuesPublishTheCatalogMessageAndChangeNothing) {
  NotificationRecorder recorder({CdnDataRejectedNotifier::kType});
  CdnString message;
  recorder.onNotify = [&](CdnNotifier* n) { message = static_cast<CdnDataRejectedNotifier*>(n)->GetMessage(); };
  const struct {
    std::int32_t id;
    bool real;
    double value;
    const char16_t* text;
  } cases[] = {
      {2000047, false, 0, u"Grid step must be an integer greater or equal to 1."},
      {2000042, false, 101, u"Border must be an integer between 0 and 100."},
      {2000074, false, 3, u"Auto-Stitch coef. must be an integer between 4 and 16."},
      {2000171, false, -1, u"JPEG Image Quality must be an integer between 0 and 100."},
      {2000026, true, 0, u"Default focal must be greater than 0."},
      {2000041, true, 1.5, u"Blending factor must be between 0 and 1."},
  };
  const CdnPreferences before = edited;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    recorder.received.clear();
    if (c.real)
      WriteReal(c.id, c.value);
    else
      WriteInt(c.id, static_cast<int>(c.value));
    EXPECT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(message, CdnString(c.text));
  }
  EXPECT_TRUE(edited.HasSameValues(before));
  EXPECT_TRUE(kernel.IsModified());
}

TEST_F(PreferencesKernel, ClampedValuesAreStoredClamped) {
  const struct {
    std::int32_t id;
    int written;
    std::function<int(const CdnPreferences&)> read;
    int stored;
  } cases[] = {
      {2000148, 0, [](const CdnPreferences& p) { return p.GetQuickZoomFactor(); }, 2},
      {2000100, 1000, [](const CdnPreferences& p) { return p.GetMagnifierSize(); }, 400},
      {2000035, -5, [](const CdnPreferences& p) { return p.GetObjectTransparency(); }, 0},
      {2000140, 3, [](const CdnPreferences& p) { return p.GetMaxExtractTextureSize(); }, 16},
      {2000146, 360, [](const CdnPreferences& p) { return p.GetEdgeAngle(); }, 359},
  };
  for (const auto& c : cases) {
    WriteInt(c.id, c.written);
    EXPECT_EQ(c.read(edited), c.stored) << c.id;
  }
  EXPECT_EQ(live.GetQuickZoomFactor(), 6);  // only a commit makes edits live
}

TEST_F(PreferencesKernel, TextureSizeChoicesArePowersOfTwo) {
  WriteInt(2000030, 2);
  EXPECT_EQ(edited.Get3DTextureSize(), 512);
  EXPECT_EQ(Query(2000030).GetIntValue(), 2);
  edited.Set3DTextureSize(3000);
  EXPECT_EQ(Query(2000030).GetIntValue(), 4);
  WriteInt(2000032, 1);
  EXPECT_EQ(edited.Get2DTextureSize(), 128);
  WriteInt(2000030, 99);  // a size that does not fit is not stored
  EXPECT_EQ(edited.Get3DTextureSize(), 3000);
}

TEST_F(PreferencesKernel, ObjectTextureSizeChoices) {
  const struct {
    int stored, shown;
  } shown[] = {{25, 0}, {50, 1}, {1024, 1}, {100, 2}, {2048, 2}, {200, 3}, {4096, 3}, {7, 0}};
  for (const auto& c : shown) {
    edited.SetObjectTextureSize(c.stored);
    EXPECT_EQ(Query(2000193).GetIntValue(), c.shown) << c.stored;
  }
  Write(2000193, [](CdnDataControl& r) { r.SetChoice(1); });
  EXPECT_EQ(edited.GetObjectTextureSize(), 50);
  Write(2000193, [](CdnDataControl& r) { r.SetChoice(9); });
  EXPECT_EQ(edited.GetObjectTextureSize(), 0);
}

TEST_F(PreferencesKernel, NoteEditMakesEveryPendingEditLive) {
  WriteInt(2000047, 25);
  WriteText(2000201, CdnString(u"Artist \u00e9"));
  EXPECT_EQ(live.GetGridStep(), 25);
  EXPECT_EQ(live.GetNoteArtist(), CdnString(u"Artist \u00e9"));
  server.BeginItem(2000001);  // Cancel
  EXPECT_EQ(edited.GetGridStep(), 25);
  Write(2000198, [](CdnDataControl& r) { r.SetChoice(1); });
  WriteText(2000200, CdnString(u"Author"));
  EXPECT_EQ(live.GetNoteAuthor(), CdnString(u"Author"));
  EXPECT_EQ(Query(2000200).GetText(), CdnString(u"Author"));
}

TEST_F(PreferencesKernel, SynchronisationChecksAreARadioPair) {
  WriteCheck(2000113, true);
  EXPECT_TRUE(edited.GetSynchroOnLeave());
  EXPECT_FALSE(edited.GetSynchroOnSave());
  WriteCheck(2000114, true);
  EXPECT_FALSE(edited.GetSynchroOnLeave());
  EXPECT_TRUE(edited.GetSynchroOnSave());
}

TEST_F(PreferencesKernel, DependentItemsFollowTheirSwitch) {
  EXPECT_FALSE(Query(2000161).IsEnabled());
  WriteCheck(2000160, true);
  EXPECT_TRUE(Query(2000161).IsEnabled());
  EXPECT_TRUE(Query(2000162).IsEnabled());
  EXPECT_FALSE(Query(2000165).IsEnabled());
  WriteCheck(2000163, true);
  EXPECT_TRUE(Query(2000165).IsEnabled());
  WriteCheck(2000067, true);
  EXPECT_FALSE(kernel.IsModified());
  EXPECT_FALSE(Query(2000067).IsEnabled());
}

TEST_F(PreferencesKernel, ResetCommandsAreEnabledOnlyWhenSomethingDiffers) {
  EXPECT_FALSE(server.IsEnabledById(2000212));
  WriteInt(2000171, 50);
  EXPECT_TRUE(server.IsEnabledById(2000212));
  server.ExecuteById(2000212);
  EXPECT_EQ(edited.GetJPEGQuality(), 85);
  EXPECT_FALSE(server.IsEnabledById(2000212));
  EXPECT_TRUE(server.IsEnabledById(2000218));
}

TEST_F(PreferencesKernel, GroupCommitCopiesOnlyItsMembers) {
  WriteInt(2000171, 50);
  WriteInt(2000175, 3);
  server.CommitItem(2000002);
  EXPECT_EQ(live.GetJPEGQuality(), 50);
  EXPECT_EQ(live.GetPNGCompression(), 6);
  server.BeginItem(2000003);
  EXPECT_EQ(edited.GetPNGCompression(), 6);
}

TEST_F(PreferencesKernel, UpAxisVector) {
  const struct {
    int axis;
    std::array<double, 3> v;
  } cases[] = {{0, {1, 0, 0}},  {1, {0, 1, 0}},  {2, {0, 0, 1}}, {3, {-1, 0, 0}},
               {4, {0, -1, 0}}, {5, {0, 0, -1}}, {7, {0, 0, 1}}};
  for (const auto& c : cases) {
    live.SetUpAxis(c.axis);
    EXPECT_EQ(kernel.GetUpAxisVector(), c.v) << c.axis;
  }
}

TEST_F(PreferencesKernel, WorkingFolderChange) {
  QTemporaryDir dir;
  const CdnString before = edited.GetWorkingDir();
  WriteText(2000103, CdnString(dir.path() + QStringLiteral("/missing")));
  EXPECT_EQ(edited.GetWorkingDir(), before);

  int warnings = 0;
  kernel.SetWarningHandler([&](const CdnString&, const CdnString&) { ++warnings; });
  WriteText(2000103, CdnString(dir.path()));
  EXPECT_EQ(edited.GetWorkingDir(), CdnString(dir.path() + QStringLiteral("/Zelvo PindleTemp")));
  const CdnString kept = CdnString(dir.path() + QStringLiteral("/Zelvo PindleTemp"));
  QDir().mkpath(kept.ToQString());
  WriteText(2000103, kept);
  EXPECT_EQ(edited.GetWorkingDir(), kept);
  EXPECT_EQ(warnings, 0);
}

// A typed working folder is checked as the folder of a start: one in a
// folder every user may write in (not sticky) or a link is refused, saying why.
TEST_F(PreferencesKernel, AWorkingFolderAnotherUserCouldReplaceIsRefused) {
  QTemporaryDir dir;
  const QString open = dir.path() + QStringLiteral("/open");
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_TRUE(QFile::setPermissions(open, QFile::Permissions(0x7777)));
  const QString linked = dir.path() + QStringLiteral("/linked");
  ASSERT_TRUE(QDir().mkpath(linked));
  ASSERT_TRUE(QFile::link(dir.path(), linked + QStringLiteral("/Zelvo PindleTemp")));
  const struct {
    QString typed, reason;
  } cases[] = {{open, QStringLiteral("other users can write in the folder ") + open},
               {linked, QStringLiteral("it is a symbolic link")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const CdnString before = edited.GetWorkingDir();
    QString warning;
    kernel.SetWarningHandler([&](const CdnString&, const CdnString& text) { warning = text.ToQString(); });
    WriteText(2000103, CdnString(c.typed));
    EXPECT_EQ(edited.GetWorkingDir(), before);
    EXPECT_EQ(warning, QStringLiteral("The working folder ") + c.typed +
                           QStringLiteral("/Zelvo PindleTemp cannot be used: ") + c.reason + QStringLiteral("."));
  }
}

TEST_F(PreferencesKernel, FailedDocumentSavesEndWhenTheUserGivesUpOrAfterTheLimit) {
  NotificationRecorder recorder({kPreferencesNotifierType});
  int attempts = 0;
  recorder.onNotify = [&](CdnNotifier* n) {
    if (n->GetSubId() == 2)
      static_cast<CdnPreferencesSaveImpossibleNotifier*>(n)->SetPath(
          CdnString(QStringLiteral("/nonexistent-dir/%1.prefs").arg(++attempts)));
  };
  kernel.SetPreferencesFileName(CdnString(u"/nonexistent-dir/a.prefs"));
  EXPECT_EQ(attempts, CdnPreferencesKernel::kMaxSaveAttempts);

  attempts = 0;
  recorder.onNotify = [&](CdnNotifier* n) {
    if (n->GetSubId() == 2) ++attempts;  // path left as it was: cancelled
  };
  kernel.SavePreferencesFile();
  EXPECT_EQ(attempts, 1);
}

TEST_F(PreferencesKernel, PreferencesFileIsWrittenOnCommitAndReadBack) {
  QTemporaryDir dir;
  const CdnString path(dir.path() + QStringLiteral("/user.prefs"));
  kernel.SetPreferencesFileName(path);
  WriteInt(2000047, 33);
  server.CommitItem(2000001);

  CdnPreferencesKernel other;
  other.GetPreferences().SetOrganization(UniqueOrganization());
  NotificationRecorder recorder({kPreferencesNotifierType});
  other.OpenPreferencesFile(path);
  EXPECT_EQ(other.GetPreferences().GetGridStep(), 33);
  EXPECT_EQ(other.GetEditedPreferences().GetGridStep(), 33);
  EXPECT_EQ(recorder.SubIds(), (std::vector<std::int32_t>{1, 9, 3, 4}));
  recorder.received.clear();
  other.OpenPreferencesFile(path);  // the current file: nothing
  EXPECT_TRUE(recorder.received.empty());
}

TEST_F(PreferencesKernel, LoadAndSaveGoThroughTheSettingsFiles) {
  live.SetGridStep(12);
  EXPECT_TRUE(kernel.SavePreferences(QString(), QString()).saved);
  CdnPreferencesKernel other;
  other.GetPreferences().SetOrganization(live.GetOrganization());
  other.LoadPreferences(QString(), QString());
  EXPECT_EQ(other.GetPreferences().GetGridStep(), 12);
  EXPECT_EQ(other.GetEditedPreferences().GetGridStep(), 12);
  EXPECT_EQ(other.GetEditedPreferences().GetOrganization(), live.GetOrganization());
}

}  // namespace

namespace {

// The keys of a list item's choices.
std::vector<std::int32_t> ChoiceKeys(const CdnDataControl& record) {
  std::vector<std::int32_t> keys;
  for (auto it = record.NamedValuesBegin(); it != record.NamedValuesEnd(); ++it)
    keys.push_back(it->first);
  return keys;
}

class DatabaseOwner : public CdnKernelServices {
public:
  CdnActionManager& GetActionManager() override { return manager; }
  CdnDatabase* GetDatabase() override { return &database; }
  CdnActionManager manager{10};
  CdnDatabase database{true};
};

// Documents of kind 2 leave out "Cubical" (7) of the projections and
// "Linear" (2) and "External" (3) of the blending modes.
TEST(PreferencesKernelDocumentKind, KindTwoHidesTheCubeAndOutsideBlendingChoices) {
  LoadTestMessages();
  FakeSecretStore keyring;
  ScopedSecretStore installed{keyring};
  const struct {
    std::int32_t kind;
    std::vector<std::int32_t> projections, blending;
  } cases[] = {
      {0, {6, 7, 8}, {0, 1, 2, 3}},
      {2, {6, 8}, {0, 1}},
      {5, {6, 7, 8}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    DatabaseOwner owner;
    owner.database.SetDocumentKind(c.kind);
    CdnDataServer server;
    CdnPreferencesKernel kernel;
    kernel.GetPreferences().SetOrganization(UniqueOrganization());
    kernel.Connect(&owner, &server, &kernel);
    for (const auto& [id, want] : {std::pair(2000057, c.projections), std::pair(2000065, c.blending)}) {
      CdnDataControl r;
      r.InitQuery(id, -1, -1);
      server.Query(r);
      EXPECT_EQ(ChoiceKeys(r), want) << id;
    }
  }
}

TEST(PreferencesKernelDocumentKind, WithoutADatabaseNothingIsHidden) {
  LoadTestMessages();
  FakeSecretStore keyring;
  ScopedSecretStore installed{keyring};
  CdnDataServer server;
  CdnPreferencesKernel kernel;
  kernel.GetPreferences().SetOrganization(UniqueOrganization());
  kernel.Connect(nullptr, &server, &kernel);
  CdnDataControl r;
  r.InitQuery(2000065, -1, -1);
  server.Query(r);
  EXPECT_EQ(ChoiceKeys(r), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(PreferencesKernelImageSaver, JpegWriterGetsTheLiveOptions) {
  CdnPreferencesKernel kernel;
  kernel.GetPreferences().SetJPEGQuality(42);
  kernel.GetPreferences().SetJPEGProgressive(true);
  kernel.GetPreferences().SetJPEGSmoothing(7);
  kernel.GetEditedPreferences().SetJPEGQuality(99);  // not live: ignored
  CdnJPGSaver saver;
  kernel.SetupImageSaver(&saver);
  EXPECT_EQ(saver.GetQuality(), 42);
  EXPECT_TRUE(saver.GetProgressive());
  EXPECT_FALSE(saver.GetOptimize());
  EXPECT_EQ(saver.GetSmoothing(), 7);
  kernel.SetupImageSaver(nullptr);
}

TEST(PreferencesKernelImageSaver, PngTgaAndTiffWritersGetTheLiveOptions) {
  CdnPreferencesKernel kernel;
  kernel.GetPreferences().SetPNGCompression(9);
  kernel.GetPreferences().SetPNGInterlace(true);
  kernel.GetPreferences().SetTGACompression(true);
  kernel.GetPreferences().SetTIFFCompression(5);
  CdnPNGSaver png;
  CdnTGASaver tga;
  CdnTIFFSaver tiff;
  kernel.SetupImageSaver(&png);
  kernel.SetupImageSaver(&tga);
  kernel.SetupImageSaver(&tiff);
  EXPECT_EQ(png.GetCompression(), 9);
  EXPECT_TRUE(png.GetInterlace());
  EXPECT_TRUE(tga.GetCompression());
  EXPECT_EQ(tiff.GetCompression(), 5);

  CdnHDRSaver other;  // any other writer is left unchanged
  kernel.SetupImageSaver(&other);
}

}  // namespace
