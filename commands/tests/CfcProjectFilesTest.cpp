// Project file names, versions, the data folder purge, content keys, the
// view state preferences and the cross-reference bookkeeping.
#include "QtTestSupport.h"

#include "commands/CfcProjectFiles.h"
#include "framework/CdnPackFile.h"
#include "commands/CfcMeshPackage.h"
#include "commands/CfcViewState.h"
#include "commands/CfcXrefFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDocumentPreferences.h"
#include "database/elements/CdnXreference.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <QtCore/QObject>
#include <QtTest/QTest>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>

using namespace zp;

namespace {

void WriteProjectTestFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

TEST(CfcProjectFiles, SaveNamesAndForbiddenCharacters) {
  const struct {
    const char* path;
    const char* document;
    const char* saved;  // null: refused
  } cases[] = {
      {"", "/p/scene.dni", "/p/scene.3dp"},      // an old project is written beside it
      {"", "/p/scene.DNI", "/p/scene.DNI.3dp"},  // the extension test is case-sensitive
      {"/p/a.b", "", "/p/a.b.3dp"},
      {"/p/a+b", "", nullptr},
      {"/p/50%", "", nullptr},
      {"/p/no#1.3dp", "", nullptr},
      {"/p/x:y", "", nullptr},
      {"/p+q/ok", "", "/p+q/ok.3dp"},  // only the file name is checked
      {"/p/done.3dp", "", "/p/done.3dp"},
  };
  for (const auto& c : cases) {
    const QString name = ProjectSaveName(QString::fromUtf8(c.path), QString::fromUtf8(c.document));
    if (!c.saved) {
      EXPECT_TRUE(HasForbiddenNameCharacter(name)) << c.path;
      continue;
    }
    EXPECT_FALSE(HasForbiddenNameCharacter(name)) << c.path;
    EXPECT_EQ(WithProjectExtension(name), QString::fromUtf8(c.saved)) << c.path << c.document;
  }
}

TEST(CfcProjectFiles, VersionNamesTable) {
  const struct {
    const char* path;
    const char* next;
    const char* subVersion;
  } cases[] = {
      {"/d/proj_v0007.3dp", "/d/proj_v0008.3dp", "/d/proj_v0008_v0001.3dp"},
      {"/d/proj_v9999.3dp", "/d/proj_v0001.3dp", "/d/proj_v0001_v0001.3dp"},
      {"/d/proj.3dp", "/d/proj_v0001.3dp", "/d/proj_v0001_v0001.3dp"},
      {"/d/proj", "/d/proj_v0001.3dp", "/d/proj_v0001_v0001.3dp"},
      {"/d/a_v0002_v0003.3dp", "/d/a_v0002_v0004.3dp", "/d/a_v0002_v0004_v0001.3dp"},
  };
  for (const auto& c : cases) {
    int end = 0;
    const QString next = NextVersionPath(QString::fromUtf8(c.path), &end);
    EXPECT_EQ(next, QString::fromUtf8(c.next)) << c.path;
    EXPECT_EQ(SubVersionPath(next, end), QString::fromUtf8(c.subVersion)) << c.path;
  }
}

TEST(CfcProjectFiles, TildeAndDataFolderPaths) {
  EXPECT_EQ(TildeProjectPath(QStringLiteral("/w/scene.3dp")), QStringLiteral("/w/scene~.3dp"));
  EXPECT_EQ(TildeProjectPath(QStringLiteral("/w/a.b.3dp")), QStringLiteral("/w/a.b~.3dp"));
  EXPECT_EQ(TildeProjectPath(QStringLiteral("/w.x/scene")), QStringLiteral("/w.x/scene~"));
  EXPECT_EQ(ProjectDataFolder(QStringLiteral("/w/a.b.3dp")), QStringLiteral("/w/a.b"));
  EXPECT_EQ(StripProjectExtensions(QStringLiteral("/w/p.3DP")), QStringLiteral("/w/p"));
  EXPECT_EQ(StripProjectExtensions(QStringLiteral("/w/p.dni")), QStringLiteral("/w/p.dni"));
  EXPECT_EQ(StripProjectExtensions(QString()), QString());
}

TEST(CfcProjectFiles, ContentKeyIsTheSha1OfTheWholeFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.kpi"));
  WriteProjectTestFile(path, QByteArray("mesh package\n").repeated(1000));
  QProcess sum;
  sum.start(QStringLiteral("sha1sum"), {path});
  ASSERT_TRUE(sum.waitForFinished());
  const QString expected = QString::fromLatin1(sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
  EXPECT_EQ(MakeContentKey(path), expected);
  EXPECT_TRUE(IsContentKeyName(expected));
  EXPECT_TRUE(MakeContentKey(dir.filePath(QStringLiteral("missing"))).isEmpty());
  EXPECT_FALSE(IsContentKeyName(expected.toUpper()));
  EXPECT_FALSE(IsContentKeyName(expected.left(39)));
}

// A project saved as "Documents.3dp" beside the user's "Documents/" folder:
// only unreferenced key files the program made (named by the content key of
// their bytes) go, never the user's files, links, folders or files of the
// user's that merely have a key's form.
TEST(CfcProjectFiles, PurgeTakesOnlyUnreferencedKeyFiles) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("Documents"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
  const QString kept = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
  // sha1("old mesh package"): a key file of an earlier save.
  const QString stale = QStringLiteral("286871a0f1f825eb093eb9cad76264a896a6e311");
  const QString lookalike = QStringLiteral("fedcba9876543210fedcba9876543210fedcba98");
  const QString linked = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  for (const QString& name : {kept, QStringLiteral("letter.txt"), lookalike})
    WriteProjectTestFile(folder + QLatin1Char('/') + name, "x");
  for (const QString& name : {stale, QStringLiteral("sub/") + stale})
    WriteProjectTestFile(folder + QLatin1Char('/') + name, "old mesh package");
  ASSERT_EQ(MakeContentKey(folder + QLatin1Char('/') + stale), stale);
  ASSERT_TRUE(QFile::link(folder + QStringLiteral("/letter.txt"), folder + QLatin1Char('/') + linked));
  EXPECT_EQ(RemoveUnreferencedDataFiles(folder, {kept}), 1);
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + kept));
  EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + stale));
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + lookalike)) << "a file of the user's named like a key went";
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/letter.txt")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/sub/") + stale));
  EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + linked).isSymLink());
  EXPECT_EQ(RemoveUnreferencedDataFiles(dir.filePath(QStringLiteral("none")), {}), 0);
}

TEST(CfcViewState, NamesStepsAndKinds) {
  EXPECT_EQ(MakeViewportName(1, "ShotId").ToQString(), QStringLiteral("FC-Viewport1_ShotId"));
  const struct {
    int step;
    const char* name;
    bool modelling;
  } steps[] = {{1, "PhotographingStep", true},
               {2, "CalibratingStep", true},
               {4, "MeasuringStep", false},
               {5, "ModelingStep", true},
               {6, "TexturingStep", true},
               {7, "ExportingStep", true},
               {3, "", false}};
  for (const auto& s : steps) {
    EXPECT_EQ(WorkflowStepName(s.step).ToQString(), QString::fromLatin1(s.name));
    EXPECT_EQ(StoredStepSelectsModelling(WorkflowStepName(s.step)), s.modelling) << s.step;
  }
  EXPECT_EQ(CompleteShotKind(0x000012), 0x01000012);
  EXPECT_EQ(CompleteShotKind(0x02000012), 0x02000012);
}

TEST(CfcViewState, DisplayOptionsRoundTripWithTheirExceptions) {
  CsgDrawContext saved(nullptr);
  saved.SetDrawingMode(1, false);
  saved.SetDrawNormals(true);
  saved.SetDrawCameras(false);
  saved.SetDrawAutoLocators(false);
  saved.SetDrawLocators(false);
  saved.SetDrawManualLocators(true);
  saved.SetAlphaLevel(40);
  saved.SetExpoLevel(1.5f);
  saved.SetMeshesBlend(70);
  CdnDocumentPreferences preferences;
  StoreViewDisplay(preferences, 1, saved, true);
  bool locked = false;
  ASSERT_TRUE(preferences.GetBoolean(MakeViewportName(1, "IsViewLocked"), locked));
  EXPECT_TRUE(locked);
  CdnString mode;
  ASSERT_TRUE(preferences.GetString(MakeViewportName(1, "DrawingMode"), mode));
  EXPECT_EQ(mode.ToQString(), QStringLiteral("Solid"));

  CsgDrawContext restored(nullptr);
  restored.SetDrawNormals(false);
  // Automatic points follow the display preference, not the stored value;
  // manual locators switch the locators on.
  RestoreViewDisplay(preferences, 1, restored, true);
  EXPECT_EQ(restored.GetDrawingMode(), 1);
  EXPECT_TRUE(restored.GetDrawNormals());
  EXPECT_FALSE(restored.GetDrawCameras());
  EXPECT_TRUE(restored.GetDrawAutoLocators());
  EXPECT_TRUE(restored.GetDrawLocators());
  EXPECT_EQ(restored.GetAlphaLevel(), 40);
  EXPECT_FLOAT_EQ(restored.GetExpoLevel(), 1.5f);
  EXPECT_EQ(restored.GetMeshesBlend(), 70);

  // Missing names leave the view as it is; another view's names do not apply.
  CsgDrawContext untouched(nullptr);
  untouched.SetDrawingMode(2, false);
  RestoreViewDisplay(preferences, 2, untouched, false);
  EXPECT_EQ(untouched.GetDrawingMode(), 2);
  EXPECT_TRUE(untouched.GetDrawCameras());
  CdnDocumentPreferences odd;
  odd.SetString(MakeViewportName(1, "DrawingMode"), CdnString(QStringLiteral("Hatched")));
  RestoreViewDisplay(odd, 1, untouched, false);
  EXPECT_EQ(untouched.GetDrawingMode(), 0);
}

TEST(CfcXrefFiles, PlainNamesAndReferenceUpdates) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"})
    EXPECT_FALSE(IsPlainFileName(QString::fromUtf8(bad))) << bad;
  EXPECT_TRUE(IsPlainFileName(QStringLiteral("0123abc")));

  CdnDatabase database(false);
  auto* mesh1 = new CdnXreference(4);
  auto* mesh2 = new CdnXreference(4);
  auto* other = new CdnXreference(3);
  other->SetRefProject(CdnString(QStringLiteral("old")));
  database.AddXreference(mesh1, false);
  database.AddXreference(mesh2, false);
  database.AddXreference(other, false);
  PointXreferencesAt(database, 4, QStringLiteral("2.1.0/XREF/k1"), QStringLiteral("k1"));
  EXPECT_EQ(mesh1->GetRefProject().ToQString(), QStringLiteral("k1"));
  EXPECT_EQ(mesh2->GetUrl().ToQString(), QStringLiteral("2.1.0/XREF/k1"));
  EXPECT_EQ(other->GetRefProject().ToQString(), QStringLiteral("old"));
  // A kind without a reference gets a new one.
  PointXreferencesAt(database, 5, QStringLiteral("2.1.0/XREF/k5"), QStringLiteral("k5"));
  int kind5 = 0;
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetKind() == 5) ++kind5;
  EXPECT_EQ(kind5, 1);
}

TEST(CfcXrefFiles, MeshPackageMovesUnderItsKeyAndSetAsideFilesAreCompressed) {
  QTemporaryDir dir;
  CdnDatabase database(false);
  auto* mesh = new CdnXreference(4);
  mesh->SetRefProject(CdnString(QStringLiteral("oldkey")));
  database.AddXreference(mesh, false);
  const QString package = dir.filePath(QStringLiteral("out.kpi"));
  WriteProjectTestFile(package, "package bytes");
  const QString key = MakeContentKey(package);
  const QString data = dir.filePath(QStringLiteral("scene"));
  ASSERT_TRUE(StoreMeshPackage(database, package, data, QStringLiteral("2.1.0")));
  EXPECT_TRUE(QFile::exists(data + QLatin1Char('/') + key));
  EXPECT_EQ(mesh->GetRefProject().ToQString(), key);
  EXPECT_EQ(mesh->GetUrl().ToQString(), QStringLiteral("2.1.0/XREF/") + key);

  const QString locators = dir.filePath(QStringLiteral("scene/locators.bin"));
  WriteProjectTestFile(locators, QByteArray(5000, 'L'));
  ASSERT_TRUE(StoreSetAsideFile(database, locators, 3, QStringLiteral("2.1.0")));
  EXPECT_FALSE(QFile::exists(locators));
  QString storedKey;
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetKind() == 3) storedKey = it.Current()->GetRefProject().ToQString();
  ASSERT_TRUE(IsContentKeyName(storedKey));
  const QString stored = data + QLatin1Char('/') + storedKey;
  EXPECT_EQ(MakeContentKey(stored), storedKey);
  EXPECT_LT(QFileInfo(stored).size(), 5000);

  // A folder or a file of the user's at the copy's name "<path>zil" stays as
  // it was: the copy is made under another new name and goes once placed,
  // so the keyed file is all that is new in the folder.
  const auto entries = [&data] {
    return QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  };
  const auto keyOfKind = [&database](std::int32_t kind) {
    for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetKind() == kind) return it.Current()->GetRefProject().ToQString();
    return QString();
  };
  const struct {
    const char* name;
    bool folder;  // a folder of the user's at "<path>zil", else a file
    std::int32_t kind;
  } occupied[] = {{"colours.bin", true, 5}, {"tracks.bin", false, 6}};
  for (const auto& c : occupied) {
    SCOPED_TRACE(c.name);
    const QString file = data + QLatin1Char('/') + QLatin1String(c.name);
    WriteProjectTestFile(file, QByteArray(c.name));
    const QString taken = file + QStringLiteral("zil");
    if (c.folder)
      ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/occupied")));
    else
      WriteProjectTestFile(taken, "the user's");
    QStringList expected = entries();
    ASSERT_TRUE(StoreSetAsideFile(database, file, c.kind, QStringLiteral("2.1.0")));
    EXPECT_FALSE(QFile::exists(file));
    if (c.folder) {
      EXPECT_TRUE(QFileInfo(taken + QStringLiteral("/occupied")).isDir());
    } else {
      QFile kept(taken);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), QByteArray("the user's"));
    }
    const QString copyKey = keyOfKind(c.kind);
    ASSERT_TRUE(IsContentKeyName(copyKey));
    expected.removeOne(QLatin1String(c.name));
    expected << copyKey;
    expected.sort();
    EXPECT_EQ(entries(), expected);
  }

  // A copy that cannot be written (past the file size limit) leaves the
  // file, its references and the folder as they were.
  const QString blocked = data + QStringLiteral("/points.bin");
  {
    std::mt19937 noiseSource(7);
    QByteArray noise(256 * 1024, '\0');
    for (char& byte : noise)
      byte = static_cast<char>(noiseSource());
    WriteProjectTestFile(blocked, noise);
  }
  const QStringList before = entries();
  struct rlimit unlimited {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  const struct rlimit small = {64 * 1024, unlimited.rlim_max};
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_FALSE(StoreSetAsideFile(database, blocked, 7, QStringLiteral("2.1.0")));
  setrlimit(RLIMIT_FSIZE, &unlimited);
  std::signal(SIGXFSZ, previousSignal);
  EXPECT_EQ(QFileInfo(blocked).size(), 256 * 1024);
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(keyOfKind(7).isEmpty());
}

// Another user's link in a sticky folder anyone may write in (as /tmp) is
// not followed: a data folder or a key name that is one refuses the package
// and leaves the folder and file it names as they were, and a package
// carried over copies nothing into such a data folder; the user's own link
// to a data folder is followed.
TEST(CfcXrefFiles, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  QTemporaryDir dir;
  const uid_t nobody = 65534;
  const QString shared = dir.filePath(QStringLiteral("shared"));
  const QString victim = dir.filePath(QStringLiteral("victim"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_TRUE(QDir().mkpath(victim));
  ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString package = dir.filePath(QStringLiteral("out.kpi"));
  WriteProjectTestFile(package, "package bytes");
  const QString key = MakeContentKey(package);
  const QString victimFile = victim + QStringLiteral("/secret");
  WriteProjectTestFile(victimFile, "secret");
  const auto plant = [nobody](const QString& target, const QString& link) {
    return QFile::link(target, link) && lchown(QFile::encodeName(link).constData(), nobody, nobody) == 0;
  };
  const auto victimEntries = [&victim] {
    return QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  };
  // The data folder is a planted link to a folder of the user's.
  ASSERT_TRUE(plant(victim, shared + QStringLiteral("/scene")));
  // A planted link at the key name in a shared data folder, to a file of
  // the user's.
  const QString open = shared + QStringLiteral("/open");
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 01777), 0);
  ASSERT_TRUE(plant(victimFile, open + QLatin1Char('/') + key));
  for (const QString& folder : {shared + QStringLiteral("/scene"), open}) {
    SCOPED_TRACE(folder.toStdString());
    CdnDatabase database(false);
    auto* mesh = new CdnXreference(4);
    mesh->SetRefProject(CdnString(QStringLiteral("oldkey")));
    database.AddXreference(mesh, false);
    QString failure, created;
    EXPECT_FALSE(StoreMeshPackage(database, package, folder, QStringLiteral("2.1.0"), &failure, &created));
    EXPECT_TRUE(failure.endsWith(QStringLiteral(": a link of another user in a shared folder; not written through")))
        << failure.toStdString();
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(mesh->GetRefProject().ToQString(), QStringLiteral("oldkey"));
    EXPECT_TRUE(QFile::exists(package));
    EXPECT_EQ(victimEntries(), QStringList{QStringLiteral("secret")});
  }
  // A save carrying an unedited mesh's package over to the planted data
  // folder copies nothing through it.
  {
    const QString from = dir.filePath(QStringLiteral("from"));
    ASSERT_TRUE(QDir().mkpath(from));
    WriteProjectTestFile(from + QStringLiteral("/carried"), "carried bytes");
    CdnDatabase database(false);
    auto* mesh = new CdnXreference(4);
    mesh->SetRefProject(CdnString(QStringLiteral("carried")));
    database.AddXreference(mesh, false);
    EXPECT_FALSE(CarryMeshPackageOver(database, from, shared + QStringLiteral("/scene")));
    EXPECT_EQ(victimEntries(), QStringList{QStringLiteral("secret")});
  }
  // The user's own link is followed.
  ASSERT_TRUE(QFile::link(victim, shared + QStringLiteral("/own")));
  CdnDatabase database(false);
  ASSERT_TRUE(StoreMeshPackage(database, package, shared + QStringLiteral("/own"), QStringLiteral("2.1.0")));
  EXPECT_EQ(victimEntries(), (QStringList{key, QStringLiteral("secret")}));

  // A package from another file system is copied, not renamed: the user's
  // own link at the key's name leading on through another user's link is
  // not written through either.
  QTemporaryDir elsewhere(QStringLiteral("/dev/shm/dn-package-XXXXXX"));
  struct stat here {
  }, there{};
  if (!elsewhere.isValid() || stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
      stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
    return;
  const QString far = elsewhere.filePath(QStringLiteral("far.kpi"));
  WriteProjectTestFile(far, "far package bytes");
  const QString farKey = MakeContentKey(far);
  const QString chained = dir.filePath(QStringLiteral("chained"));
  ASSERT_TRUE(QDir().mkpath(chained));
  ASSERT_TRUE(plant(victim + QStringLiteral("/planted"), open + QStringLiteral("/onward")));
  ASSERT_TRUE(QFile::link(open + QStringLiteral("/onward"), chained + QLatin1Char('/') + farKey));
  CdnDatabase chainedDatabase(false);
  QString failure;
  EXPECT_FALSE(StoreMeshPackage(chainedDatabase, far, chained, QStringLiteral("2.1.0"), &failure));
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_EQ(victimEntries(), (QStringList{key, QStringLiteral("secret")}));
}

// A data folder another user made in a folder a group shares is not
// written in; a file at the package's key name is kept only when it is the
// user's and holds the package's bytes, else the package replaces it: the
// project never takes another user's bytes for its mesh.
TEST(CfcXrefFiles, AnotherUsersDataFolderOrKeyedFileIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  QTemporaryDir dir;
  const uid_t other = 12345;
  const QString shared = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 0775), 0);
  const QString package = dir.filePath(QStringLiteral("out.kpi"));
  const auto readAll = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  };
  {
    const QString theirs = shared + QStringLiteral("/scene");
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_EQ(chmod(QFile::encodeName(theirs).constData(), 0777), 0);
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), other, other), 0);
    WriteProjectTestFile(package, "package bytes");
    CdnDatabase database(false);
    QString failure;
    EXPECT_FALSE(StoreMeshPackage(database, package, theirs, QStringLiteral("2.1.0"), &failure));
    EXPECT_EQ(failure, theirs + QStringLiteral(": a folder of another user; not written in"));
    EXPECT_TRUE(QDir(theirs).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(readAll(package), QByteArray("package bytes"));
  }
  const struct {
    const char* name;
    mode_t folderMode;
    uid_t owner;  // of the file planted at the key name
  } cases[] = {
      {"another user's file in a group's folder", 0775, other},
      {"the user's own file with other bytes", 0700, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString data = dir.filePath(QString::number(c.folderMode) + QStringLiteral("-data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(chmod(QFile::encodeName(data).constData(), c.folderMode), 0);
    WriteProjectTestFile(package, "package bytes");
    const QString key = MakeContentKey(package);
    const QString planted = data + QLatin1Char('/') + key;
    WriteProjectTestFile(planted, "planted bytes");
    ASSERT_EQ(chown(QFile::encodeName(planted).constData(), c.owner, c.owner), 0);
    CdnDatabase database(false);
    QString failure;
    EXPECT_TRUE(StoreMeshPackage(database, package, data, QStringLiteral("2.1.0"), &failure)) << failure.toStdString();
    EXPECT_EQ(readAll(planted), QByteArray("package bytes"));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(planted).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
  }
  // The user's own file holding the package's bytes is kept as it is.
  const QString kept = dir.filePath(QStringLiteral("kept"));
  ASSERT_TRUE(QDir().mkpath(kept));
  WriteProjectTestFile(package, "package bytes");
  const QString key = MakeContentKey(package);
  WriteProjectTestFile(kept + QLatin1Char('/') + key, "package bytes");
  CdnDatabase database(false);
  QString created;
  ASSERT_TRUE(StoreMeshPackage(database, package, kept, QStringLiteral("2.1.0"), nullptr, &created));
  EXPECT_TRUE(created.isEmpty());
  EXPECT_TRUE(QFile::exists(package));
}

// The mesh package helpers: carrying a package into another data folder,
// the "end" marker, unpacking refusals and the timer wait.
TEST(CfcMeshPackage, CarriesTheFirstCopyablePackageAndRefusesPathsAsNames) {
  QTemporaryDir dir;
  const QString from = dir.filePath(QStringLiteral("old")), to = dir.filePath(QStringLiteral("new/sub"));
  QDir().mkpath(from);
  WriteProjectTestFile(from + QStringLiteral("/second"), "package");
  WriteProjectTestFile(dir.filePath(QStringLiteral("outside")), "secret");
  CdnDatabase database(false);
  const char* names[] = {"../outside", "first", "second"};
  for (const char* name : names) {
    auto* xref = new CdnXreference(4);
    xref->SetRefProject(CdnString(QString::fromLatin1(name)));
    database.AddXreference(xref, false);
  }
  auto* other = new CdnXreference(3);
  other->SetRefProject(CdnString(QStringLiteral("outside")));
  database.AddXreference(other, false);

  // "../outside" is not a plain name and "first" is missing: "second" is
  // copied and the destination made.
  EXPECT_TRUE(CarryMeshPackageOver(database, from, to));
  EXPECT_TRUE(QFile::exists(to + QStringLiteral("/second")));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new/outside"))));
  // The same folder on both sides (and two empty ones): at once.
  EXPECT_TRUE(CarryMeshPackageOver(database, from, from));
  EXPECT_TRUE(CarryMeshPackageOver(database, QString(), QString()));
  // Nothing copyable.
  EXPECT_FALSE(CarryMeshPackageOver(database, dir.filePath(QStringLiteral("none")), to));
  CdnDatabase none(false);
  EXPECT_FALSE(CarryMeshPackageOver(none, QString(), QString()));
}

TEST(CfcMeshPackage, EndMarkerAndUnpacking) {
  QTemporaryDir dir;
  const struct {
    const char* content;
    bool end;
  } rows[] = {{"end", true}, {"endless", true}, {"en", false}, {"End", false}, {"", false}};
  for (const auto& row : rows) {
    WriteProjectTestFile(dir.filePath(QStringLiteral("m")), row.content);
    EXPECT_EQ(IsEndMeshMarker(dir.filePath(QStringLiteral("m"))), row.end) << row.content;
  }
  EXPECT_FALSE(IsEndMeshMarker(dir.filePath(QStringLiteral("absent"))));

  // A package of three files unpacks into a new folder with its OBJ file.
  for (const char* name : {"tex.mtl", "tex_0.jpg", "tex.obj"})
    WriteProjectTestFile(dir.filePath(QString::fromLatin1(name)), name);
  CdnPackFile pack;
  for (const char* name : {"tex.mtl", "tex_0.jpg", "tex.obj"})
    pack.Add(dir.filePath(QString::fromLatin1(name)).toStdString());
  ASSERT_TRUE(pack.Write(dir.filePath(QStringLiteral("out.kpi")).toStdString(), true));
  QString folder;
  ASSERT_TRUE(ExtractMeshPackage(dir.filePath(QStringLiteral("out.kpi")), folder));
  EXPECT_EQ(FirstObjFile(folder), QDir(folder).filePath(QStringLiteral("tex.obj")));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
  QDir(folder).removeRecursively();
  // Not an archive.
  EXPECT_FALSE(ExtractMeshPackage(dir.filePath(QStringLiteral("tex.obj")), folder));
  QDir(folder).removeRecursively();
  EXPECT_TRUE(FirstObjFile(dir.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(CfcMeshPackage, WaitRunsOnceWhenReadyOrAfterTheLastTry) {
  TestApp();
  int runs = 0;
  RunWhenReady(
      nullptr, [] { return true; }, [&runs] { ++runs; });
  EXPECT_EQ(runs, 1);

  QObject context;
  int checks = 0;
  RunWhenReady(
      &context, [&checks] { return ++checks >= 3; }, [&runs] { ++runs; }, 100, 1);
  QTRY_COMPARE_WITH_TIMEOUT(runs, 2, 2000);
  EXPECT_EQ(checks, 3);

  // Never ready: run all the same after the tries.
  checks = 0;
  RunWhenReady(
      &context, [&checks] { return ++checks < 0; }, [&runs] { ++runs; }, 4, 1);
  QTRY_COMPARE_WITH_TIMEOUT(runs, 3, 2000);
  EXPECT_EQ(checks, 5);

  // A destroyed context ends the wait unrun.
  auto gone = std::make_unique<QObject>();
  RunWhenReady(
      gone.get(), [] { return false; }, [&runs] { ++runs; }, 100, 1);
  gone.reset();
  QTest::qWait(20);
  EXPECT_EQ(runs, 3);
}

}  // namespace
