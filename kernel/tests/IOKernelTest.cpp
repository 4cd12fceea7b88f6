// The import and export sub-kernel against stub translators: shell scripts
// named by test descriptions in a temporary program folder.
#include "KernelFixture.h"

#include "database/elements/CdnShot.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnFileTypes.h"
#include "kernel/io/CdnIOKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace zp;

namespace {
// Drives the import and export kernel end to end, with small shell scripts in place of real
// translators. The fixture writes this description and its scripts into a temporary program
// folder, then builds the kernel on that folder, so the target and format lists under test come
// from the XML here. Tests pick a target by its title, run an export or import in a second
// temporary folder, and check the result code, the files left behind and the captured output. Item
// tests send data controls through the application instead and read the effect back from the
// kernel. Titles, extensions and the order of entries here are repeated in the expectations below,
// so a change must be made in both places.
constexpr const char* kIODescription = R"(<?xml version="1.0"?>
<dnio version="1.0">
<exporter>
<translator command="stub.sh"><target title="Stub"><extension string="stb"/></target></translator>
<feature item="models" setting="enabled"/><feature item="materials" setting="locked"/>
<feature item="cameras" setting="disabled"/>
<support format="png"/><support format="jpg"/>
</exporter>
<exporter><feature item="models"/></exporter>
<exporter><translator command="fail.sh"><target owner="Maker" title="Failing" version="2"/></translator></exporter>
<exporter><translator command="silent.sh"><target title="Silent"><extension string="sil"/></target></translator></exporter>
<exporter><translator command="../stub.sh"><target title="Outside"><extension string="out"/></target></translator></exporter>
<importer><translator command="stub.sh"><target owner="O" title="T"><extension string="sti"/></target></translator></importer>
<importer><translator command=""><target title="Plain"><extension string="pln"/></target></translator></importer>
</dnio>
)";

// Each test gets a fresh application, kernel and pair of folders from SetUp. The file types it
// registers are not taken back afterwards, so a test that changes one of them has to restore it.
class IOKernel : public ::testing::Test {
protected:
  void SetUp() override {
    // The stub stands in for both directions: it copies its first argument to its second, and
    // exits with 3 if the first is not a file. The backslashes are doubled so that the shell's
    // printf, not the C++ compiler, expands them. The blank lines and padding in the error text
    // are input for the message test.
    WriteScript("stub.sh",
                "#!/bin/sh\n[ -f \"$1\" ] || exit 3\ncp \"$1\" \"$2\"\n"
                "printf ' \\nstub: %s: warning: first\\n\\n  second  \\n' \"$2\" >&2\n");
    WriteScript("fail.sh", "#!/bin/sh\necho 'fail: nothing written' >&2\nexit 1\n");
    WriteScript("silent.sh", "#!/bin/sh\nexit 0\n");
    std::ofstream(program.FsPath("stub.dnio")) << kIODescription;
    // The elements are left unclosed on purpose. The target count of seven shows that a malformed
    // description adds nothing and does not spoil the valid one beside it.
    std::ofstream(program.FsPath("broken.dnio")) << "<dnio><exporter>";
    // The translators' extensions are known file types here; "dnv" is not.
    AddFileType(CdnString(u".sti"), CdnFourCC("STIf"));
    AddFileType(CdnString(u".pln"), CdnFourCC("PLNf"));
    // The scripts and descriptions must be on disk before this point, because the kernel's lists
    // are filled from the folder by the time Connect returns.
    io = std::make_unique<CdnIOKernel>(program.Path());
    io->Connect(&app.Main(), &app.Server(), nullptr);
  }
  void WriteScript(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is complete before
    // the script is made executable.
    std::ofstream(program.FsPath(name)) << text;
    QFile::setPermissions(QString::fromStdString(program.FsPath(name)),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // Sets the kernel's selection directly and returns the index, or -1 if no title is equal. The
  // match is exact, so the blank that an empty version leaves at the end belongs to the argument:
  // "Stub ", not "Stub". Tests pass "none" to get the state without a target.
  int Select(const char16_t* title) {
    for (std::size_t i = 0; i < io->ExportTargets().size(); ++i)
      if (io->ExportTargets()[i]->title == CdnString(title)) return io->selectedExportTarget = static_cast<int>(i);
    return io->selectedExportTarget = -1;
  }
  TestApplicationKernel app;
  TempFolder program;
  TempFolder work;
  // Declared last so that it is destroyed first, while the application whose kernels it was
  // connected to and the folders still exist.
  std::unique_ptr<CdnIOKernel> io;
};
}  // namespace

TEST(IOKernelLists, WithoutDescriptionsOnlyTheProgramsOwnFormats) {
  TempFolder empty;
  TestApplicationKernel app;
  CdnIOKernel io(empty.Path());
  io.Connect(&app.Main(), &app.Server(), nullptr);
  ASSERT_EQ(io.ExportTargets().size(), 3u);
  EXPECT_EQ(io.ExportTargets()[0]->title, CdnString(u"OBJ"));
  // The converters' formats follow OBJ with its features.
  EXPECT_EQ(io.GetExportFilter(), CdnString(u"OBJ (.obj)|*.obj|KVR (.kvr)|*.kvr|LAS (.las)|*.las|"));
  EXPECT_EQ(io.ExportTargets()[2]->featureStates, io.ExportTargets()[0]->featureStates);
  ASSERT_EQ(io.ImportFormats().size(), 2u);
  EXPECT_EQ(io.GetImportFilter(), CdnString(u"DNI (.dni)|*.dni|Pantrel Files (.dnv)|*.dnv|"));
  CdnDataControl list = app.Query(18000003);
  // The list item has one entry for each of the three export targets.
  ASSERT_EQ(std::distance(list.NamedValuesBegin(), list.NamedValuesEnd()), 3);
  // Nothing has been selected here, so the extension is that of the first target, OBJ.
  EXPECT_EQ(io.GetExportExtension(), CdnString(u"obj"));
}

TEST_F(IOKernel, DescriptionsGiveTargetsFormatsAndFilters) {
  const auto& targets = io->ExportTargets();
  // The second exporter in the description has features but no translator, and so gives no target.
  ASSERT_EQ(targets.size(), 7u);                      // four with a translator, then OBJ, KVR, LAS
  EXPECT_EQ(targets[0]->title, CdnString(u"Stub "));  // empty version leaves the blank
  // Indices 2, 3 and 4 hold models, materials and cameras. The description's "enabled" reads as 3,
  // "locked" as 4 and "disabled" as 1; the next test shows that unchecking an enabled feature
  // gives 2.
  EXPECT_EQ(targets[0]->featureStates[2], 3);
  EXPECT_EQ(targets[0]->featureStates[3], 4);
  EXPECT_EQ(targets[0]->featureStates[4], 1);
  EXPECT_EQ(targets[0]->defaultImageFormat, 2);
  // Owner, title and version are joined by blanks. Without an owner there is no leading blank, but
  // without a version the trailing one stays, as in "Stub ".
  EXPECT_EQ(targets[1]->title, CdnString(u"Maker Failing 2"));
  // A target without an extension element takes "*", which becomes "(.*)|*.*" in the filter.
  EXPECT_EQ(targets[1]->extension, CdnString(u"*"));
  // The two blanks in "Stub  (.stb)" are the one that ends the title and the one before the
  // bracket.
  EXPECT_EQ(io->GetExportFilter(), CdnString(u"Stub  (.stb)|*.stb|Maker Failing 2 (.*)|*.*|Silent  (.sil)|*.sil|"
                                             u"Outside  (.out)|*.out|OBJ (.obj)|*.obj|KVR (.kvr)|*.kvr|"
                                             u"LAS (.las)|*.las|"));
  const auto& formats = io->ImportFormats();
  ASSERT_EQ(formats.size(), 4u);
  // The described formats come after the program's own two, so the first of them has index 2.
  EXPECT_EQ(formats[2]->title, CdnString(u"O T "));
  // The type was registered for ".sti", so this also shows that the case of the extension does not
  // matter.
  EXPECT_EQ(io->FindImporter(CdnString(u"/x/scene.STI")), 2);
  EXPECT_EQ(io->FindImporter(CdnString(u"/x/scene.dni")), 0);
  // A file of no known type matches the first format of no known type.
  EXPECT_EQ(io->FindImporter(CdnString(u"/x/scene.nothing")), 1);
}

TEST_F(IOKernel, FeatureItemsFollowTheTargetStates) {
  Select(u"Stub ");
  EXPECT_EQ(io->GetContentMask(), 0x08 | 0x20 | 0x10);
  CdnDataControl materials = app.Query(18000013);
  EXPECT_TRUE(materials.IsEnabled());
  EXPECT_TRUE(materials.IsReadOnly());  // locked
  // Unchecking models disables the materials box, the image formats and 18000024.
  CdnDataControl models;
  models.InitQuery(18000012);
  // The control carries just the item number and the new check state; applying it stands for the
  // user's click.
  models.SetChecked(false);
  app.Apply(models);
  EXPECT_EQ(io->ExportTargets()[0]->featureStates[2], 2);
  for (std::int32_t id : {18000013, 18000015, 18000016, 18000024})
    EXPECT_FALSE(app.Query(id).IsEnabled()) << id;
  // A locked feature keeps its state.
  CdnDataControl lockedMaterials;
  lockedMaterials.InitQuery(18000013);
  lockedMaterials.SetChecked(false);
  app.Apply(lockedMaterials);
  EXPECT_EQ(io->ExportTargets()[0]->featureStates[3], 4);
  // The list of image formats of the target, by code.
  models.SetChecked(true);
  // Models has to be checked again first, since the image format items were disabled along with it
  // above.
  app.Apply(models);
  CdnDataControl images = app.Query(18000016);
  std::vector<std::int32_t> codes;
  // The key of each named value is the format code; the target's default image format, 2, is one
  // of the two expected.
  for (auto it = images.NamedValuesBegin(); it != images.NamedValuesEnd(); ++it)
    codes.push_back(it->first);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(IOKernel, ExportRunsTheTranslatorAndRemovesTheTemporaryScene) {
  Select(u"Stub ");
  const CdnString output = work.Path("scene.stb");
  // ExportScene prints its argument line to standard output, which is captured to check the order:
  // the temporary scene first, then the output file.
  testing::internal::CaptureStdout();
  EXPECT_EQ(io->ExportScene(output), CdnIOKernel::kDone);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Argument : " + work.FsPath("scene.stb") + "_DNML | " + work.FsPath("scene.stb")),
            std::string::npos)
      << printed;
  EXPECT_TRUE(QFileInfo::exists(output.ToQString()));
  EXPECT_FALSE(QFileInfo::exists(output.ToQString() + "_DNML"));
  // The translator's output imports back through the import translator.
  QFile::copy(output.ToQString(), work.Path("back.sti").ToQString());
  // This works because the stub only copies: scene.stb still holds the scene document the kernel
  // wrote, and back.sti is a copy of it. The ".sti" extension leads to the described import
  // format, index 2.
  EXPECT_EQ(io->ImportFile(work.Path("back.sti"), nullptr), CdnIOKernel::kDone);
  EXPECT_EQ(io->selectedImportFormat, 2);
  EXPECT_FALSE(QFileInfo::exists(work.Path("back.sti").ToQString() + ".dnml"));
}

// Files of the user's that only bear the names of the scenes written for the
// translators beside the output and the imported file are neither written
// over nor removed; nothing else is left.
TEST_F(IOKernel, FilesOfTheUsersAtTheScenesNamesOutliveAnExportAndAnImport) {
  Select(u"Stub ");
  const QString output = work.Path("kept.stb").ToQString();
  const QString imported = work.Path("kept.sti").ToQString();
  // These are the names the kernel would otherwise use: the output path plus "_DNML" for an
  // export, the imported path plus ".dnml" for an import.
  const QStringList users = {output + "_DNML", imported + ".dnml"};
  for (const QString& name : users) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's");
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(io->ExportScene(CdnString(output)), CdnIOKernel::kDone);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(QFile::copy(output, imported));
  EXPECT_EQ(io->ImportFile(CdnString(imported), nullptr), CdnIOKernel::kDone);
  for (const QString& name : users) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("the user's")) << name.toStdString();
  }
  // The pattern would also catch a temporary scene written under a substitute name beginning with
  // "kept.", so exactly the two user files, the output and its copy may remain. Sorting makes the
  // comparison independent of directory order.
  QStringList left = QDir(work.Path("").ToQString()).entryList(QStringList{QStringLiteral("kept.*")}, QDir::AllEntries);
  left.sort();
  EXPECT_EQ(left, (QStringList{"kept.stb", "kept.stb_DNML", "kept.sti", "kept.sti.dnml"}));
}

// The selection goes through the translator without the argument line, or,
// for the program's own target, straight into the output as a scene
// document; only the selected shot is in it.
TEST_F(IOKernel, ExportSelectionWritesTheSelectedElementsOnly) {
  CdnDatabase& db = app.Db();
  std::int32_t shots[2];
  for (int i = 0; i < 2; ++i) {
    auto* shot = new CdnShot;
    shot->SetName(CdnString(i == 0 ? u"Chosen" : u"Other"));
    shot->SetImageSize(64, 48);
    CdnCamParam camera;
    camera.Init(0x31, 64, 48);
    shot->GetCamera().SetFrameParam(0, camera);
    shots[i] = db.AddShot(shot, false);
  }
  // Both shots are in the database but just the first is selected, so "Other" turning up in the
  // output would mean that the selection was ignored.
  db.SelectOnly(shots[0]);
  const struct {
    const char16_t* target;
    const char* file;
  } cases[] = {{u"Stub ", "sel.stb"}, {u"OBJ", "sel.dnml"}};
  for (const auto& c : cases) {
    // Select returns -1 for an unknown title; stopping here keeps a renamed target from showing up
    // as a confusing export failure.
    ASSERT_GE(Select(c.target), 0);
    const CdnString output = work.Path(c.file);
    testing::internal::CaptureStdout();
    EXPECT_EQ(io->ExportSelection(output), CdnIOKernel::kDone) << c.file;
    // ExportScene prints an argument line where the selection export must print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.file;
    EXPECT_FALSE(QFileInfo::exists(output.ToQString() + "_DNML")) << c.file;
    QFile file(output.ToQString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
    const QByteArray bytes = file.readAll();
    // The scene document is UTF-16, two bytes to a code unit, hence half the byte count. The
    // stub's copy can be read the same way as the directly written file.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("n=\"Chosen\""))) << c.file;
    EXPECT_FALSE(text.contains(QStringLiteral("n=\"Other\""))) << c.file;
  }
  // The OBJ target is still selected from the last case, so the empty path alone decides the
  // result.
  EXPECT_EQ(io->ExportSelection(CdnString()), CdnIOKernel::kNoFileName);
  Select(u"none");
  EXPECT_EQ(io->ExportSelection(work.Path("x.stb")), CdnIOKernel::kNoExporter);
  Select(u"Maker Failing 2");
  EXPECT_EQ(io->ExportSelection(work.Path("x.fail")), CdnIOKernel::kNotDone);
  // The temporary scene has to go after a failed translator run as well as after a successful one.
  EXPECT_FALSE(QFileInfo::exists(work.Path("x.fail").ToQString() + "_DNML"));
}

// What a translator prints on its error output is kept, a line each
// without blank lines, for the caller to show: its warnings after an export
// that was done, its reason after one that failed; nothing once an export
// ran no translator.
TEST_F(IOKernel, TheTranslatorsErrorOutputIsKeptLineByLine) {
  Select(u"Stub ");
  const CdnString output = work.Path("said.stb");
  testing::internal::CaptureStderr();
  EXPECT_EQ(io->ExportScene(output), CdnIOKernel::kDone);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("warning: first"), std::string::npos)
      << "passed on to the program's own error output";
  // The stub prints four lines: a lone blank, the warning, an empty line and "  second  ". The two
  // blank ones are dropped and the last is trimmed, which leaves two messages.
  EXPECT_EQ(io->GetTranslatorMessages(),
            (std::vector<CdnString>{CdnString::FromUtf8("stub: " + work.FsPath("said.stb") + ": warning: first"),
                                    CdnString(u"second")}));
  Select(u"Maker Failing 2");
  EXPECT_EQ(io->ExportSelection(work.Path("said.fail")), CdnIOKernel::kNotDone);
  // The stub's two messages are gone: each run replaces the list and does not add to it.
  EXPECT_EQ(io->GetTranslatorMessages(), std::vector<CdnString>{CdnString(u"fail: nothing written")});
  Select(u"none");
  EXPECT_EQ(io->ExportScene(work.Path("said.stb")), CdnIOKernel::kNoExporter);
  EXPECT_TRUE(io->GetTranslatorMessages().empty());
}

TEST_F(IOKernel, ResultCodesOfTheEdgeCases) {
  const struct {
    const char* name;
    const char16_t* target;
    const char* file;
    int result;
  } exports[] = {
      {"empty path", u"Stub ", "", CdnIOKernel::kNoFileName},
      {"no target", u"none", "a.stb", CdnIOKernel::kNoExporter},
      {"translator fails", u"Maker Failing 2", "a.fail", CdnIOKernel::kNotDone},
      {"translator writes nothing", u"Silent ", "a.sil", CdnIOKernel::kNotDone},
      {"translator outside the folder", u"Outside ", "a.out", CdnIOKernel::kNotDone},
  };
  // An earlier file of the output's name is not taken for the translator's output.
  std::ofstream(work.FsPath("a.sil")) << "earlier export";
  QFile(work.Path("a.sil").ToQString())
      .setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime);
  for (const auto& c : exports) {
    Select(c.target);
    // An empty name must become an empty path; work.Path("") would give the folder itself and miss
    // the case.
    const CdnString path = *c.file ? work.Path(c.file) : CdnString();
    testing::internal::CaptureStdout();
    EXPECT_EQ(io->ExportScene(path), c.result) << c.name;
    testing::internal::GetCapturedStdout();
    if (*c.file) {
      EXPECT_FALSE(QFileInfo::exists(path.ToQString() + "_DNML")) << c.name;
    }
  }
  EXPECT_EQ(io->ImportFile(CdnString(), nullptr), CdnIOKernel::kNoFileName);
  // Giving ".dnv" a known type leaves no format of undetermined type, so an unknown extension can
  // no longer fall back to index 1 and no importer is found.
  AddFileType(CdnString(u".dnv"), CdnFourCC("DNVf"));
  EXPECT_EQ(io->ImportFile(work.Path("a.unknownext"), nullptr), CdnIOKernel::kNoImporter);
  // Puts back the undetermined type, on which the fallback in FindImporter's test depends.
  AddFileType(CdnString(u".dnv"), kFileTypeUndetermined);
  // Neither this file nor missing.sti exists, but both extensions have a format, so the answer is
  // kNotDone and not kNoImporter.
  EXPECT_EQ(io->ImportFile(work.Path("a.pln"), nullptr), CdnIOKernel::kNotDone);
  EXPECT_EQ(io->ImportFile(work.Path("missing.sti"), nullptr), CdnIOKernel::kNotDone);
}

// An OBJ file no format reads goes through the program's own OBJ reader:
// one mesh node named after the file, put into the group (faces before any
// "usemtl", as in a file without materials, included); a file without a
// face adds nothing.
TEST_F(IOKernel, ObjFilesAreReadIntoOneMeshNode) {
  // In plain.obj two faces come before "usemtl" and one after it, and all three must count. In
  // bad.obj the face refers to vertices 2 and 9 where just one is defined, so the import fails and
  // the group stays empty.
  const struct {
    const char* name;
    const char* text;
    int result;
    std::size_t faces;
  } cases[] = {
      {"quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl a\nf 1 2 3\nf 1 3 4\n", CdnIOKernel::kDone, 2},
      {"plain.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nf 1 2 3\nf 1 3 4\nusemtl a\nf 2 5 3\n",
       CdnIOKernel::kDone, 3},
      {"bad.obj", "v 0 0 0\nusemtl a\nf 1 2 9\n", CdnIOKernel::kNotDone, 0},
      {"empty.obj", "", CdnIOKernel::kNotDone, 0},
  };
  for (const auto& c : cases) {
    std::ofstream(work.FsPath(c.name)) << c.text;
    // A new group for each case keeps the child count to what that case added, while the kernel
    // and the database are shared by all four.
    CsgGroup group;
    testing::internal::CaptureStdout();
    EXPECT_EQ(io->ImportFile(work.Path(c.name), &group), c.result) << c.name;
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(group.GetChildCount(), c.faces ? 1 : 0) << c.name;
    if (!c.faces) continue;
    auto* mesh = dynamic_cast<CsgMesh*>(group.GetChild(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTopoMesh().faces.size(), c.faces);
    EXPECT_EQ(mesh->GetName().ToQString(), QFileInfo(QString::fromUtf8(c.name)).completeBaseName());
    // The node in the group and the entity in the database are the same object, not two copies.
    EXPECT_EQ(app.Db().GetEntity(mesh->GetId()), mesh);
    // The database holds the mesh too, so it is detached before the local group is destroyed at
    // the end of the turn.
    group.RemoveAllChildren();
  }
}

TEST_F(IOKernel, LegacyExportPathKeepsItsExtensionRules) {
  CdnDataControl path;
  path.InitQuery(18000026);
  path.SetText(CdnString(u"/out/model.txt"));
  app.Apply(path);
  // Kind 0 replaces whatever extension was typed: "model.txt" becomes "model.nmo".
  EXPECT_EQ(io->legacyExportPath, CdnString(u"/out/model.nmo"));
  EXPECT_EQ(io->legacyExportKind, 0);
  CdnDataControl kind;
  kind.InitQuery(18000027);
  kind.SetIntValue(1);
  app.Apply(kind);
  // Changing the kind rewrites the path already stored, from ".nmo" to ".vmo", without the path
  // being applied again.
  EXPECT_EQ(io->legacyExportPath, CdnString(u"/out/model.vmo"));
}

// Item 18000035 lists the meshes of the database, numbered in database order.
TEST_F(IOKernel, MeshListNamesTheMeshes) {
  const CdnDataControl empty = app.Query(18000035);
  EXPECT_EQ(std::distance(empty.NamedValuesBegin(), empty.NamedValuesEnd()), 0);
  auto* wall = new CsgMesh;
  wall->SetName(CdnString(u"Wall"));
  app.Db().AddEntity(wall, false);
  // The camera sits between the two meshes to show that the numbers count meshes and not entities:
  // Roof gets 1, not 2.
  app.Db().AddEntity(new CsgCamera, false);
  auto* roof = new CsgMesh;
  roof->SetName(CdnString(u"Roof"));
  app.Db().AddEntity(roof, false);
  const CdnDataControl list = app.Query(18000035);
  EXPECT_TRUE(list.IsEnabled());
  std::vector<std::pair<std::int32_t, std::string>> entries;
  for (auto it = list.NamedValuesBegin(); it != list.NamedValuesEnd(); ++it)
    entries.emplace_back(it->first, static_cast<CdnStringData*>(it->second.get())->GetString().ToUtf8());
  EXPECT_EQ(entries, (std::vector<std::pair<std::int32_t, std::string>>{{0, "Wall"}, {1, "Roof"}}));
}
