// Saving the database as a scene document: a fixture project written to
// disk and checked with the outside tools (gzip, iconv, xmllint, pngcheck,
// cmp), the crash-safe replacement of the previous file, outside names kept
// inside the project's folders, and the edge cases of the writers.
#include "ProjectFixture.h"
#include "TestFolder.h"
#include "RecordingSceneContent.h"

#include "database/contours/CdnContour.h"
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSaveWriters.h"
#include "database/io/CdnWrittenTextures.h"
#include "documents/xml/CxmlFormatter.h"
#include "imaging/camera/CdnExifTags.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImageT.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace zp;

namespace database_test {
namespace {

namespace fs = std::filesystem;
using Content = CdnSceneContent_Itf;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Latin1(const CxmlElement* element) {
  std::ostringstream out;
  {
    CxmlFormatter formatter(out, CxmlEncoding::Latin1);
    if (element) formatter.WriteElement(*element);
  }
  return out.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The notifiers of the side files: path -> code.
class FileUpdates : public CdnSubscriber {
public:
  FileUpdates() { Subscribe(CdnEncodeFileUpdateDatabaseNotifier::Type); }
  void OnNotify(CdnNotifier* notifier) override {
    for (const auto& [path, code] : static_cast<CdnEncodeFileUpdateDatabaseNotifier*>(notifier)->files)
      codes[path.ToUtf8()] = code;
  }
  std::map<std::string, std::int32_t> codes;
};

std::string TextOf(const CdnString& text) { return text.ToUtf8(); }

TEST(DatabaseSave, FixtureProjectPassesTheToolsAndKeepsItsSideFilesAndTextures) {
  TempFolder dir;
  Project p;
  FileUpdates updates;
  CdnString text;
  const std::string path = dir / "house.3dp";
  ASSERT_TRUE(p.Save(path, &text));

  EXPECT_EQ(RunTool("gzip -t '" + path + "'"), 0);
  EXPECT_EQ(RunTool("zcat '" + path +
                    "' | iconv -f UTF-16LE -t UTF-8 | sed '1s/encoding=\"UTF-16\"/encoding=\"UTF-8\"/' "
                    "| xmllint --noout -"),
            0);
  const std::string xml = TextOf(text);
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_EQ(xml.substr(xml.size() - 2), "\n\n");
  EXPECT_TRUE(Contains(xml, "id=\"tour-42\""));
  // The automatically matched locators went to the side file, the other stays.
  EXPECT_TRUE(Contains(xml, "<L i=\"1\" n=\"Corner\""));
  EXPECT_FALSE(Contains(xml, "<L i=\"2\""));
  // Markers of the sequence's frames 0 and 3, and of the cube's front face.
  EXPECT_TRUE(Contains(xml, "<IFRM t=\"3\">"));
  EXPECT_TRUE(Contains(xml, "<IFRM f=\"f\">"));
  EXPECT_TRUE(Contains(xml, "<PREL n=\"Span\" t=\"d\""));
  EXPECT_TRUE(Contains(xml, "<RSYS i=\"3\" n=\"World\" l0=\"1\">"));
  EXPECT_TRUE(Contains(xml, "wrs=\"67108867\""));
  EXPECT_TRUE(Contains(xml, "img=\"house_TX/Brick.png\""));
  EXPECT_TRUE(Contains(xml, "<XREF url=\"loc\" t=\"locators\" id=\"loc.tmp\"/>"));
  EXPECT_TRUE(Contains(xml, "<ANIM n=\"Animation Path\">"));

  const std::string side = dir / "house";
  for (const char* name : {"loc.tmp", "color.tmp"}) {
    const std::string file = side + "/" + name;
    EXPECT_EQ(ReadFile(file).rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>", 0), 0u)
        << name;
    EXPECT_EQ(RunTool("xmllint --noout '" + file + "'"), 0) << name;
  }
  EXPECT_TRUE(Contains(ReadFile(side + "/color.tmp"), "<L i=\"2\">\n<C r=\"30\" g=\"20\" b=\"10\"/>"));
  EXPECT_FALSE(Contains(ReadFile(side + "/loc.tmp"), " n=\"")) << ReadFile(side + "/loc.tmp");
  EXPECT_EQ(updates.codes,
            (std::map<std::string, std::int32_t>{{side + "/color.tmp", 5}, {side + "/loc.tmp", 3}, {side, 4}}));

  for (const char* name : {"Brick.png", "Wood.png"})
    EXPECT_EQ(RunTool("pngcheck -q '" + (dir / "house_TX/") + name + "'"), 0) << name;
  // Outside copy mode the texture nodes take the exported files.
  EXPECT_EQ(p.brick.file.ToUtf8(), dir / "house_TX/Brick.png");
  EXPECT_EQ(p.brick.invalidated, 1);
  EXPECT_EQ(p.scene.meshCalls.size(), 1u);
}

TEST(DatabaseSave, SecondSaveCopiesUnchangedLocatorsAndCopyModeLeavesPlainText) {
  TempFolder dir;
  Project p;
  ASSERT_TRUE(p.Save(dir / "house.3dp"));
  const std::string first = ReadFile(dir / "house/loc.tmp");
  // A change the scene did not report: the old side file is copied as it is.
  p.db.GetLocator(p.automatic2)->hasPosition = true;
  ASSERT_TRUE(p.Save(dir / "villa.3dp"));
  EXPECT_EQ(ReadFile(dir / "villa/loc.tmp"), first);
  p.db.SetLocatorsChanged(true);
  ASSERT_TRUE(p.Save(dir / "manor.3dp"));
  EXPECT_NE(ReadFile(dir / "manor/loc.tmp"), first);
  EXPECT_FALSE(p.db.IsLocatorsChanged());

  ASSERT_TRUE(p.Save(dir / "copy.dnml", nullptr, true));
  const std::string plain = ReadFile(dir / "copy.dnml");
  EXPECT_EQ(plain.substr(0, 10), std::string("<\0?\0x\0m\0l\0", 10));
  // Texture nodes keep their file names in copy mode.
  p.brick.file = CdnString(u"/keep/me.png");
  ASSERT_TRUE(p.Save(dir / "copy2.dnml", nullptr, true));
  EXPECT_EQ(p.brick.file, CdnString(u"/keep/me.png"));
}

// Files whose names the writers choose for their temporaries (the texture
// folder's record of what the saves wrote there is none).
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && name != kWrittenTexturesRecord) names.push_back(name);
    if (name.size() > 7 && name.find(".png.") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(DatabaseSave, FailedSaveLeavesThePreviousProjectByteForByte) {
  TempFolder dir;
  const std::string path = dir / "house.3dp";
  {
    Project p;
    ASSERT_TRUE(p.Save(path));
  }
  const std::string before = ReadFile(path);
  ASSERT_FALSE(before.empty());
  std::ofstream(dir / "previous.3dp", std::ios::binary) << before;

  // A file-size limit makes every write past 1 KiB fail, as a full disk does.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Project p;
    p.db.SetLocatorsChanged(true);
    p.wood.exported = false;
    ::_exit(p.Save(path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(RunTool("cmp '" + path + "' '" + (dir / "previous.3dp") + "'"), 0);
  EXPECT_EQ(Leftovers(dir.path), std::vector<std::string>());

  // A writer failure (a constraint naming a deleted locator node) fails the
  // save before anything is replaced.
  Project p;
  delete p.db.RemoveEntity(p.locatorNodes[1]->GetId(), false);
  EXPECT_FALSE(p.Save(path));
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(Leftovers(dir.path), std::vector<std::string>());
}

TEST(DatabaseSave, OutsideNamesStayInsideTheProjectFolders) {
  struct Case {
    const char16_t* name;
    const char16_t* expected;
  };
  const Case cases[] = {{u"Brick", u"Brick"},         {u"../../etc/passwd", u"passwd"}, {u"a\\..\\..\\b", u"b"},
                        {u"..", u"fallback"},         {u"dir/", u"fallback"},           {u"C:evil", u"C_evil"},
                        {u"line\nfeed", u"line_feed"}};
  for (const Case& c : cases)
    EXPECT_EQ(ToFileNameComponent(CdnString(c.name), CdnString(u"fallback")), CdnString(c.expected))
        << CdnString(c.name).ToUtf8();

  TempFolder dir;
  Project p;
  p.db.GetMaterial(MakeElementId(KindMaterial, 1))->SetName(CdnString(u"../../escaped"));
  auto* xref = new CdnXreference(3);
  xref->SetRefProject(CdnString(u"../../outside.tmp"));
  p.db.AddXreference(xref, false);
  ASSERT_TRUE(fs::create_directory(dir / "in"));
  ASSERT_TRUE(p.Save(dir / "in/house.3dp"));
  std::ofstream(dir / "in/house/outside.tmp") << "old locators";
  ASSERT_TRUE(p.Save(dir / "in/villa.3dp"));
  EXPECT_TRUE(fs::exists(dir / "in/house_TX/escaped.png"));
  EXPECT_TRUE(fs::exists(dir / "in/villa/outside.tmp"));
  for (const auto& entry : fs::directory_iterator(dir.path))
    EXPECT_TRUE(entry.path().filename() == "in" || entry.path().filename() == "settings") << entry.path();
}

// The document text of one export of a database.
std::string Export(CdnDatabase& db, std::int32_t kinds = -1, bool project = false, bool visible = false) {
  std::unique_ptr<CdnmlDocument> document(db.CreateSceneDocument(CdnString(u"/p/doc.3dp"), false));
  if (visible)
    db.ExportVisibleToDocument(document.get(), 99, kinds, true);
  else
    db.ExportToDocument(document.get(), 99, kinds, true, project, false);
  return Latin1(document->GetProject());
}

struct EdgeCase {
  const char* name;
  std::function<void(Project&)> setUp;
  std::function<void(Project&)> check;
};

void RunCases(const std::vector<EdgeCase>& cases) {
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    Project p;
    if (c.setUp) c.setUp(p);
    c.check(p);
  }
}

TEST(DatabaseSave, DatabaseDocumentEdgeCases) {
  RunCases({
      {"an empty project is the root and an empty PREFS", nullptr,
       [](Project&) {
         TempFolder dir;
         CdnDatabase empty(true);
         CdnString text;
         ASSERT_TRUE(empty.SaveToFile(CdnString::FromUtf8(dir / "e.3dp"), 2, -1, false, true, &text, true));
         EXPECT_EQ(ReadFile(dir / "e.3dp").substr(0, 2), "\x1f\x8b");
         EXPECT_EQ(TextOf(text),
                   "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\n<DNML v=\"1.4.10\" "
                   "app=\"Brinmark\" path=\"" +
                       (dir / "e.3dp") + "\">\n<PREFS/>\n</DNML>\n\n");
       }},
      {"project mode leaves automatic locators out", nullptr,
       [](Project& p) {
         const std::string text = Export(p.db, -1, true);
         EXPECT_TRUE(Contains(text, "<L i=\"1\" n=\"Corner\""));
         EXPECT_FALSE(Contains(text, "<L i=\"2\""));
         EXPECT_TRUE(Contains(Export(p.db), "<L i=\"2\""));
       }},
      {"a constraint naming a deleted node fails the export",
       [](Project& p) { delete p.db.RemoveEntity(p.locatorNodes[0]->GetId(), false); },
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         EXPECT_FALSE(p.db.ExportToDocument(document.get(), 2, -1, true, false, false));
       }},
      {"cross-reference kinds 4 and 5 are mesh and l_colors",
       [](Project& p) {
         for (int kind : {4, 5})
           p.db.AddXreference(new CdnXreference(kind), false);
       },
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         ASSERT_TRUE(p.db.ExportCrossReferences(document.get()));
         const std::string text = Latin1(document->GetProject());
         EXPECT_TRUE(Contains(text, "t=\"mesh\""));
         EXPECT_TRUE(Contains(text, "t=\"l_colors\""));
       }},
      {"the calibration system only for the virtual-tour kind",
       [](Project& p) {
         auto* triedron = new CdnCalibTriedron;
         triedron->AddPoint(0, 0, 0);
         triedron->AddPoint(1, 0, 0);
         p.db.AddCalibElement(triedron, false);
       },
       [](Project& p) {
         EXPECT_FALSE(Contains(Export(p.db), "<CSYS"));
         p.db.SetDocumentKind(CdnDatabase::kVirtualTourDocument);
         const std::string text = Export(p.db, -1 & ~SaveLocators);
         EXPECT_TRUE(Contains(text, "<CSYS i=\"1\" n=\"CalibSystem\">\n<L n=\"Triedron_0\">"));
         EXPECT_TRUE(Contains(text, "<L i=\"1\" n=\"Triedron_1\">"));
         // No locator under the root: the reference distance keeps its default.
         EXPECT_TRUE(Contains(text, "<RDST l1=\"0\" l2=\"1\"/>"));
       }},
      {"no visible camera node, no camera device",
       [](Project& p) {
         auto* camera = new TestNode(Content::NodeCamera, u"ShotCam");
         camera->shotId = p.sequence;
         camera->visible = false;
         p.db.AddEntity(camera, false);
       },
       [](Project& p) {
         EXPECT_FALSE(Contains(Export(p.db, -1, false, true), "<CINF"));
         EXPECT_FALSE(Contains(Export(p.db, -1, false, true), "<SHOT"));
       }},
      {"without scene content no 3D content and point constraints fail",
       [](Project& p) { p.db.SetSceneContent(nullptr); },
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         EXPECT_FALSE(p.db.ExportToDocument(document.get(), 2, -1, true, false, false));
         delete p.db.RemoveGeometricConstraint(MakeElementId(KindGeometricConstraint, 1), false);
         const std::string text = Export(p.db);
         EXPECT_FALSE(Contains(text, "<SOBJ"));
         EXPECT_FALSE(Contains(text, "<RSYS"));
         EXPECT_TRUE(Contains(text, "<SHOT"));
       }},
  });
}

TEST(DatabaseSave, PhotographEdgeCases) {
  RunCases({
      {"a cube shot has one image frame per face with markers", nullptr,
       [](Project& p) {
         for (int face = 2; face <= 6; ++face)
           p.db.AddMarker(Marker2D(10, 10), 4, face - 1, p.cube, p.automatic);
         const std::string text = Export(p.db);
         for (const char* f : {"f", "l", "b", "r", "u", "d"})
           EXPECT_TRUE(Contains(text, std::string("<IFRM f=\"") + f + "\">")) << f;
       }},
      {"a marker at the centre of a 4000 x 3000 image is at 50 50", nullptr,
       [](Project& p) { EXPECT_TRUE(Contains(Export(p.db), "<M i=\"1\" k=\"m\" x=\"50\" y=\"50\" z=\"0\"/>")); }},
      {"automatic markers need the setting and no marker flag",
       [](Project& p) { p.db.AddMarker(Marker2D(64, 48, CdnMarker::KindA), 4, 0, p.sequence, p.automatic2); },
       [](Project& p) {
         EXPECT_FALSE(Contains(Export(p.db), "k=\"a\""));
         QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/Zelvo Pindle"),
                   QStringLiteral("ADT_PREF"))
             .setValue(QStringLiteral("NoAutoMarkers"), false);
         EXPECT_TRUE(Contains(Export(p.db), "<M i=\"3\" k=\"a\" x=\"10\" y=\"10\""));
         EXPECT_FALSE(Contains(Export(p.db, -1, true), "k=\"a\""));
       }},
      {"marker letters: ranges, own kinds and the kept f",
       [](Project& p) {
         p.db.GetMarkerDatabase().RangesOf(p.cube).range[CdnLocatorRanges::F] = {p.automatic, p.automatic};
         p.db.AddMarker(Marker2D(1, 1, CdnMarker::KindP), 4, 2, p.cube, p.automatic2);
         p.db.AddMarker(Marker2D(2, 2, 3), 4, 2, p.cube, p.manual);
         p.db.AddMarker(Marker2D(3, 3, CdnMarker::KindM), 4, 2, p.cube, p.automatic);
       },
       [](Project& p) {
         const std::string text = Export(p.db);
         EXPECT_TRUE(Contains(text, "<M i=\"3\" k=\"p\""));
         EXPECT_TRUE(Contains(text, "<M i=\"1\" k=\"m\""));
         EXPECT_TRUE(Contains(text, "<M i=\"2\" k=\"f\""));
       }},
      {"equalisation entries below 0 are skipped, 0 is written",
       [](Project& p) {
         auto* table = new CdnEqualizationTable;
         (*table)[5].ml = -0.5;
         (*table)[6].ml = 0;
         (*table)[6].values = {1, 258};
         p.db.GetShot(p.sequence)->SetEqualization(table);
       },
       [](Project& p) {
         const std::string text = Export(p.db);
         EXPECT_FALSE(Contains(text, "<EQPR i=\"5\""));
         EXPECT_TRUE(Contains(text, "<EQPR i=\"6\" ml=\"0\""));
         EXPECT_TRUE(Contains(text, "<LUT>\n  1   2 \n</LUT>")) << text;
       }},
      {"Exif only for marked frames with metadata",
       [](Project& p) {
         CdnShot* shot = p.db.GetShot(p.sequence);
         for (int frame : {1, 2}) {
           auto* tags = new CdnExifTagList;
           InitExifTagList(*tags);
           SetExifReal(*tags, 33437, 5, 2.8);
           shot->SetFrameMetadata(tags, frame);
         }
         shot->MarkFrame(2);
         shot->MarkFrame(4);
       },
       [](Project& p) {
         const std::string text = Export(p.db);
         EXPECT_EQ(CountOf(text, "<EXIF"), 1);
         EXPECT_TRUE(Contains(text, "<EXIF t=\"2\">\n<VREAL n=\"33437\" v=\"2.8\"/>\n</EXIF>"));
       }},
      {"a nadir shot writes its alternate image",
       [](Project& p) {
         CdnShot* shot = p.db.GetShot(p.cube);
         shot->SetKind(ShotNadir);
         shot->SetAlternateImageFile(CdnString(u"/p/nadir.tif"));
       },
       [](Project& p) { EXPECT_TRUE(Contains(Export(p.db), "img=\"nadir.tif\"")); }},
      {"a shot without camera parameters fails the export",
       [](Project& p) { p.db.GetShot(p.cube)->GetCamera().Clear(); },
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         EXPECT_FALSE(p.db.ExportToDocument(document.get(), 2, -1, true, false, false));
       }},
      {"a stitch overrides every camera description",
       [](Project& p) {
         auto* stitch = new CdnStitch;
         stitch->focal = 320;
         stitch->distortionStatus = 1;
         stitch->distortion[0] = 0.1;
         p.db.AddStitch(stitch, false);
       },
       [](Project& p) {
         const std::string text = Export(p.db);
         EXPECT_EQ(CountOf(text, "sw=\"640\" sh=\"480\""), 2);
         EXPECT_EQ(CountOf(text, "fovs=\"v\" fovx=\"90\" ds=\"v\" rd=\"0.1\""), 2);
         EXPECT_TRUE(Contains(text, "<MOSAIC"));
       }},
  });
}

TEST(DatabaseSave, SceneContentEdgeCases) {
  RunCases({
      {"groups nest in child order, a plain group has no MESH",
       [](Project& p) {
         auto* group = new TestNode(Content::NodeGroup, u"Outer");
         auto* inner = new TestNode(Content::NodeMesh, u"Inner");
         auto* other = new TestNode(Content::NodeGroup, u"Other");
         p.db.AddEntity(group, false);
         p.db.AddEntity(inner, false);
         p.db.AddEntity(other, false);
         inner->parent = other->parent = group;
         group->children = {inner, other};
       },
       [](Project& p) {
         const std::string text = Export(p.db);
         const std::size_t outer = text.find("n=\"Outer\">");
         ASSERT_NE(outer, std::string::npos);
         const std::size_t inner = text.find("n=\"Inner\">", outer), other = text.find("n=\"Other\">", outer);
         EXPECT_LT(inner, other);
         EXPECT_NE(text.find("<MESH", inner), std::string::npos);
         EXPECT_EQ(CountOf(text, "n=\"Inner\""), 1);
         EXPECT_EQ(CountOf(text, "<MESH"), 2);
       }},
      {"an unsaved material is not written but its group names it",
       [](Project& p) { p.db.GetMaterial(MakeElementId(KindMaterial, 1))->SetFlag(FlagSaved, false); },
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         ASSERT_TRUE(p.db.ExportToDocument(document.get(), 99, -1, true, false, false));
         const std::string text = Latin1(document->GetProject());
         EXPECT_FALSE(Contains(text, "n=\"Brick\""));
         EXPECT_TRUE(Contains(text, "<MGRP n=\"Front\" m=\"1\" du=\"3\" dv=\"2\">\n<FG o=\"4\" f=\"1 2\"/>"));
       }},
      {"texture format 7 writes no image and no img", nullptr,
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         ASSERT_TRUE(p.db.ExportToDocument(document.get(), 7, -1, true, false, false));
         EXPECT_FALSE(Contains(Latin1(document->GetProject()), "img=\"house"));
         EXPECT_TRUE(Contains(Latin1(document->GetProject()), "<MAP img=\"\"/>"));
         EXPECT_FALSE(p.brick.exported);
       }},
      {"a group whose mesh is not in the table gets o 0", [](Project& p) { p.mesh->SetFlag(FlagSaved, false); },
       [](Project& p) { EXPECT_TRUE(Contains(Export(p.db), "<FG o=\"0\" f=\"1 2\"/>")); }},
      {"the default material goes to every mesh", nullptr,
       [](Project& p) {
         Export(p.db);
         ASSERT_EQ(p.scene.meshCalls.size(), 1u);
         EXPECT_EQ(p.scene.meshCalls[0].defaultMaterial, 3);
         EXPECT_TRUE(p.scene.meshCalls[0].normals && p.scene.meshCalls[0].materials);
         Export(p.db, -1 & ~SaveMaterials & ~SaveNormals);
         EXPECT_EQ(p.scene.meshCalls[1].defaultMaterial, 0);
         EXPECT_FALSE(p.scene.meshCalls[1].normals || p.scene.meshCalls[1].materials);
       }},
      {"key frames keep the integer part of their time", nullptr,
       [](Project& p) {
         const std::string text = Export(p.db);
         EXPECT_TRUE(Contains(text, "<CFRM n=\"Key\" t=\"2\""));
         EXPECT_TRUE(Contains(text, "<CFRM n=\"Key\" t=\"-2\""));
       }},
      {"a line with fewer than two points is left out, the rest kept; rulers and free cameras",
       [](Project& p) {
         auto* ruler = new TestNode(Content::NodeDistanceRuler, u"Tape");
         ruler->points = {{0, 0, 0}, {1, 1, 1}};
         p.db.AddEntity(ruler, false);
         auto* camera = new TestNode(Content::NodeCamera, u"Free");
         p.db.AddEntity(camera, false);
         auto* line = new TestNode(Content::NodeLine, u"Edge");
         line->points = {{0, 0, 0}};
         p.db.AddEntity(line, false);
         auto* group = new TestNode(Content::NodeGroup, u"Holder");
         p.db.AddEntity(group, false);
         auto* inner = new TestNode(Content::NodeLine, u"Stub");
         p.db.AddEntity(inner, false);
         group->children.push_back(inner);
         inner->parent = group;
         auto* whole = new TestNode(Content::NodeLine, u"Span");
         whole->points = {{0, 0, 0}, {2, 0, 0}};
         p.db.AddEntity(whole, false);
       },
       [](Project& p) {
         std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
         testing::internal::CaptureStderr();
         EXPECT_TRUE(p.db.ExportToDocument(document.get(), 99, -1, true, false, false));
         const std::string report = testing::internal::GetCapturedStderr();
         EXPECT_TRUE(Contains(report, "\"Edge\" has fewer than two points")) << report;
         EXPECT_TRUE(Contains(report, "\"Stub\" has fewer than two points")) << report;
         const std::string text = Latin1(document->GetProject());
         EXPECT_TRUE(Contains(text, "<RULER n=\"Tape\">"));
         EXPECT_TRUE(Contains(text, "<CFRM n=\"Free\" fovx=\"45\">"));
         EXPECT_TRUE(Contains(text, "n=\"Holder\""));
         EXPECT_TRUE(Contains(text, "n=\"Span\""));
         EXPECT_FALSE(Contains(text, "n=\"Edge\""));
         EXPECT_FALSE(Contains(text, "n=\"Stub\""));
       }},
      {"a compact mesh whose reference is gone has no xrefid",
       [](Project& p) {
         auto* compact = new TestNode(Content::NodeCompactMesh, u"Scan");
         compact->compact.xreferenceId = MakeElementId(KindXreference, 99);
         compact->compact.quality = 2;
         p.db.AddEntity(compact, false);
       },
       [](Project& p) { EXPECT_TRUE(Contains(Export(p.db), "<CMESH q=\"2\"/>")); }},
  });
}

// The selection fill writes the selected top-level nodes, the shots of
// selected shot cameras and the selected shots with only their devices, and
// the materials and mapping groups of the selected meshes.
TEST(DatabaseSave, SelectionFillWritesOnlyTheSelection) {
  auto fill = [](Project& p) {
    std::unique_ptr<CdnmlDocument> document(p.db.CreateSceneDocument(CdnString(u"/p/sel.3dp"), false));
    EXPECT_TRUE(p.db.FillSelectionDocument(document.get(), 99, 63, true));
    return Latin1(document->GetProject());
  };
  Project p;
  auto* shotCamera = new TestNode(Content::NodeCamera, u"ShotCam");
  shotCamera->shotId = p.cube;
  p.db.AddEntity(shotCamera, false);
  auto* free = new TestNode(Content::NodeCamera, u"Loose");
  p.db.AddEntity(free, false);
  auto* line = new TestNode(Content::NodeLine, u"Edge");
  line->points = {{0, 0, 0}, {1, 0, 0}};
  p.db.AddEntity(line, false);

  EXPECT_EQ(fill(p), fill(p));
  const std::string nothing = fill(p);
  for (const char* part : {"<SHOT", "<CINF", "<SOBJ", "<MTL", "<MGRP", "<CFRM n=\"Loose\""})
    EXPECT_FALSE(Contains(nothing, part)) << part;

  p.db.AddToSelection(shotCamera->GetId());
  p.db.AddToSelection(p.mesh->GetId());
  p.db.AddToSelection(line->GetId());
  const std::string text = fill(p);
  EXPECT_TRUE(Contains(text, "n=\"Pano\"")) << text;
  EXPECT_FALSE(Contains(text, "n=\"Walk\""));
  EXPECT_TRUE(Contains(text, "n=\"Body B\""));
  EXPECT_FALSE(Contains(text, "n=\"Body A\""));
  EXPECT_TRUE(Contains(text, "n=\"Model\""));
  EXPECT_TRUE(Contains(text, "n=\"Edge\""));
  EXPECT_TRUE(Contains(text, "<MGRP"));
  EXPECT_TRUE(Contains(text, "n=\"Brick\""));
  EXPECT_FALSE(Contains(text, "n=\"Loose\""));

  // A shot selected in the shot list comes with its own device.
  p.db.AddToSelection(p.sequence);
  const std::string withShot = fill(p);
  EXPECT_TRUE(Contains(withShot, "n=\"Walk\""));
  EXPECT_TRUE(Contains(withShot, "n=\"Body A\""));
  EXPECT_FALSE(p.db.FillSelectionDocument(nullptr, 99, 63, true));
}

// The loader gives a shot's camera record back to the plane's first frame
// ("b" + "t" 0): the writer takes the record there (frame 0's when the first
// frame has none), so a loaded shot whose first frame is not 0 saves again.
TEST(DatabaseSave, ShotCameraIsTheFirstFramesRecord) {
  const struct {
    const char* name;
    std::int32_t first, last;
    bool setRange;  // else the range a new shot has (-1 to -1)
    double writtenX;
  } cases[] = {{"no frame range, record at 0", -1, -1, false, 10},
               {"no frame range, record at -1 as loaded", -1, -1, true, 9},
               {"frame 0", 0, 0, true, 10},
               {"sequence from frame 1", 1, 3, true, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CdnDatabase db(true);
    auto* shot = new CdnShot;
    shot->SetName(CdnString(u"Lonely"));
    shot->SetImageSize(640, 480);
    if (c.setRange) {
      ASSERT_TRUE(shot->SetFrameRange(c.first, c.last, 1));
    }
    const std::int32_t from = c.setRange ? c.first : 0;
    for (std::int32_t f = from; f <= std::max(from, c.last); ++f) {
      CdnCamParam camera;
      camera.Init(0x31, 640, 480);
      camera.position = {10.0 + f, 2, 3};
      shot->GetCamera().SetFrameParam(f, camera);
    }
    db.AddShot(shot, false);
    std::unique_ptr<CdnmlDocument> document(db.CreateSceneDocument(CdnString(u"/p/d.3dp"), false));
    ASSERT_TRUE(db.ExportToDocument(document.get(), 99, -1, true, false, false));
    const std::string text = Latin1(document->GetProject());
    char expected[64];
    std::snprintf(expected, sizeof expected, "<T x=\"%g\" y=\"2\" z=\"3\"/>", c.writtenX);
    EXPECT_TRUE(Contains(text, expected)) << text;
  }
}

TEST(DatabaseSave, TexturesAreWrittenOnceAcrossSaves) {
  TempFolder dir;
  Project p;
  ASSERT_TRUE(p.Save(dir / "house.3dp"));
  const auto stamp = fs::last_write_time(dir / "house_TX/Brick.png");
  fs::last_write_time(dir / "house_TX/Brick.png", stamp - std::chrono::hours(1));
  ASSERT_TRUE(p.Save(dir / "house.3dp"));
  EXPECT_EQ(fs::last_write_time(dir / "house_TX/Brick.png"), stamp - std::chrono::hours(1));
  // A file that went away is written again.
  fs::remove(dir / "house_TX/Wood.png");
  ASSERT_TRUE(p.Save(dir / "house.3dp"));
  EXPECT_TRUE(fs::exists(dir / "house_TX/Wood.png"));
}

// The texture folder's record names what the save wrote there, when it
// wrote it, with the digest of the bytes written: a file of the user's in
// the folder is never recorded, and a texture written again is recorded
// again.
TEST(DatabaseSave, TheTextureRecordNamesWhatTheSaveWrote) {
  TempFolder dir;
  fs::create_directories(dir / "house_TX");
  std::ofstream(dir / "house_TX/notes.txt") << "the user's notes";
  const auto record = [&] {
    std::map<std::string, std::string> written;
    std::istringstream lines(ReadFile(dir / "house_TX/.dn-textures"));
    for (std::string line; std::getline(lines, line);)
      if (line.size() > 65) written[line.substr(65)] = line.substr(0, 64);
    return written;
  };
  const auto digest = [&](const char* name) {
    return QCryptographicHash::hash(QByteArray::fromStdString(ReadFile(dir / "house_TX/" + name)),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
  };
  Project p;
  ASSERT_TRUE(p.Save(dir / "house.3dp"));
  EXPECT_EQ(record(),
            (std::map<std::string, std::string>{{"Brick.png", digest("Brick.png")}, {"Wood.png", digest("Wood.png")}}));
  fs::remove(dir / "house_TX/Wood.png");
  ASSERT_TRUE(p.Save(dir / "house.3dp"));
  EXPECT_EQ(record().at("Wood.png"), digest("Wood.png"));
  EXPECT_EQ(record().count("notes.txt"), 0u);
}

// In the folder a save writes texture images to (the project's texture
// folder, a folder the user chose, the project's own folder) a save
// replaces only what is the project's: the texture's own file, or a texture
// file a save wrote there (named in the record, still holding its bytes).
// Anything else at a texture's name is the user's and keeps its bytes, the
// image going under the next free name with "~" before the extension, which
// the project names; the next save finds that name again.
TEST(DatabaseSave, TheUsersFileAtATexturesNameKeepsItsBytes) {
  const auto mine = [](const std::string& file) { std::ofstream(file) << "mine"; };
  enum class Into { OwnFolder, ChosenFolder, BesideProject };
  const struct {
    const char* name;
    std::vector<std::string> saves;                 // the titles saved, in turn
    std::size_t plantBefore;                        // the save the user's entry comes before
    std::function<void(const std::string&)> plant;  // in the texture folder of that save
    const char* brickFile;                          // the Brick texture's file after the saves
    fs::file_type atBrickName;                      // what is at Brick.png then
    Into into = Into::OwnFolder;                    // where the images are written
  } cases[] = {
      {"a file of the user's before the first save",
       {"house"},
       0,
       [&](const std::string& f) { mine(f + "/Brick.png"); },
       "Brick~.png",
       fs::file_type::regular},
      {"the user's files at both names",
       {"house"},
       0,
       [&](const std::string& f) {
         mine(f + "/Brick.png");
         mine(f + "/Brick~.png");
       },
       "Brick~~.png",
       fs::file_type::regular},
      {"a folder of the user's at the name",
       {"house"},
       0,
       [&](const std::string& f) {
         fs::create_directories(f + "/Brick.png");
         mine(f + "/Brick.png/inside");
       },
       "Brick~.png",
       fs::file_type::directory},
      {"the user's link at the name",
       {"house"},
       0,
       [&](const std::string& f) {
         mine(f + "/../elsewhere.png");
         fs::create_symlink("../elsewhere.png", f + "/Brick.png");
       },
       "Brick~.png",
       fs::file_type::symlink},
      {"the texture's own file from the previous save",
       {"house", "house"},
       0,
       nullptr,
       "Brick.png",
       fs::file_type::regular},
      {"the user's link put in place of the texture's own file",
       {"house", "house"},
       1,
       [&](const std::string& f) {
         mine(f + "/../elsewhere.png");
         fs::remove(f + "/Brick.png");
         fs::create_symlink("../elsewhere.png", f + "/Brick.png");
       },
       "Brick~.png",
       fs::file_type::symlink},
      {"a file of the user's in the folder of a save under another name",
       {"house", "other"},
       1,
       [&](const std::string& f) { mine(f + "/Brick.png"); },
       "Brick~.png",
       fs::file_type::regular},
      {"the program's file of an earlier save under the name",
       {"house", "other", "house"},
       0,
       nullptr,
       "Brick.png",
       fs::file_type::regular},
      {"the program's file of an earlier save, written over by the user since",
       {"house", "other", "house"},
       2,
       [&](const std::string& f) { mine(f + "/Brick.png"); },
       "Brick~.png",
       fs::file_type::regular},
      {"a file of the user's in the texture folder the user chose",
       {"house"},
       0,
       [&](const std::string& f) { mine(f + "/Brick.png"); },
       "Brick~.png",
       fs::file_type::regular,
       Into::ChosenFolder},
      {"the texture's own file in the texture folder the user chose",
       {"house", "house"},
       0,
       nullptr,
       "Brick.png",
       fs::file_type::regular,
       Into::ChosenFolder},
      {"a file of the user's beside the project",
       {"house"},
       0,
       [&](const std::string& f) { mine(f + "/Brick.png"); },
       "Brick~.png",
       fs::file_type::regular,
       Into::BesideProject},
      {"the texture's own file beside the project",
       {"house", "house"},
       0,
       nullptr,
       "Brick.png",
       fs::file_type::regular,
       Into::BesideProject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    // The user's files: every file that holds "mine".
    const auto users = [&] {
      std::vector<std::string> files;
      for (const auto& entry : fs::recursive_directory_iterator(dir.path))
        if (entry.is_regular_file() && ReadFile(entry.path().string()) == "mine") files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      return files;
    };
    Project p;
    if (c.into == Into::ChosenFolder) {
      p.db.SetUseTextureFolder(true);
      p.db.SetTextureFolder(CdnString::FromUtf8(dir / "chosen/"));
    }
    p.db.SetBesideDocument(c.into == Into::BesideProject);
    std::vector<std::string> kept;
    std::string folder;
    // The last title is saved once more: the name found is found again.
    std::vector<std::string> saves = c.saves;
    saves.push_back(saves.back());
    for (std::size_t save = 0; save < saves.size(); ++save) {
      SCOPED_TRACE(saves[save] + " " + std::to_string(save));
      // The folder, and how the project names a file in it.
      std::string named;
      switch (c.into) {
        case Into::OwnFolder:
          folder = dir / (saves[save] + "_TX");
          named = saves[save] + "_TX/";
          break;
        case Into::ChosenFolder:
          folder = dir / "chosen";
          named = "chosen/";
          break;
        case Into::BesideProject: folder = dir.path; break;
      }
      if (save == c.plantBefore && c.plant) {
        fs::create_directories(folder);
        c.plant(folder);
        kept = users();
        ASSERT_FALSE(kept.empty());
      }
      // An image changed since the last save: the save writes it again.
      p.brick.image = std::make_unique<CdnImageColor>(3 + int(save), 2, 0);
      p.brick.exported = false;
      CdnString text;
      ASSERT_TRUE(p.Save(dir / (saves[save] + ".3dp"), &text)) << TextOf(p.db.GetSaveFailure());
      if (save + 2 < saves.size()) continue;
      const std::string xml = TextOf(text);
      EXPECT_EQ(p.brick.file.ToUtf8(), folder + "/" + c.brickFile);
      EXPECT_EQ(CountOf(xml, "img=\"" + named + c.brickFile + "\""), 1) << xml;
      // The file named holds the texture's own image.
      std::unique_ptr<CdnImage> image(CpdnLoaderList().Load(p.brick.file));
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetWidth(), 3 + int(save));
      EXPECT_EQ(fs::symlink_status(folder + "/Brick.png").type(), c.atBrickName);
      EXPECT_EQ(users(), kept);
    }
  }
}

// A texture whose image is not there (its file gone or unreadable since the
// open) has no image to write: the project's texture map keeps naming its
// file, as seen from where the project is saved, instead of an empty name;
// a copy that leaves the computer names it by its file name alone.
TEST(DatabaseSave, ATextureWithoutItsImageKeepsNamingItsFile) {
  const struct {
    const char* name;
    std::string file;     // the texture's file as read; relative to the project read
    std::string saved;    // where the project is saved, in the folder
    std::string img;      // what its texture map names
    bool leaves = false;  // a copy recorded under its file name alone
  } cases[] = {
      {"a relative name, saved in place", "house_TX/gone.jpg", "house.3dp", "house_TX/gone.jpg"},
      {"a relative name, saved in another folder", "house_TX/gone.jpg", "sub/other.3dp", "../house_TX/gone.jpg"},
      {"a full name", "pictures/gone.jpg", "house.3dp", "pictures/gone.jpg"},
      {"a copy that leaves the computer", "house_TX/gone.jpg", "sub/copy.3dp", "gone.jpg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    fs::create_directories(dir / "sub");
    Project p;
    p.db.SetDocumentPath(CdnString::FromUtf8(dir / "house.3dp"));
    p.brick.image.reset();
    p.brick.file = CdnString::FromUtf8(c.file.rfind("pictures", 0) == 0 ? dir / c.file : c.file);
    if (c.leaves) p.db.SetRecordedPath(CdnString(u"copy.3dp"));
    CdnString text;
    ASSERT_TRUE(p.Save(dir / c.saved, &text)) << TextOf(p.db.GetSaveFailure());
    const std::string xml = TextOf(text);
    EXPECT_EQ(CountOf(xml, "<MAP img=\"" + c.img + "\"/>"), 1) << xml;
    EXPECT_EQ(CountOf(xml, "img=\"\""), 0) << xml;
  }
}

// Texture images are named after their materials: two materials whose names
// give the same file name (a folder part, or characters a file name cannot
// hold) keep one image each instead of the second writing over the first.
TEST(DatabaseSave, MaterialsWhoseNamesMakeOneFileNameKeepTheirOwnImages) {
  TempFolder dir;
  Project p;
  TestTexture plaster, slate, tile;
  plaster.image = std::make_unique<CdnImageColor>(2, 2, 0);
  slate.image = std::make_unique<CdnImageColor>(3, 1, 0);
  tile.image = std::make_unique<CdnImageColor>(1, 5, 0);
  for (auto [name, texture] :
       {std::pair{u"old/Brick", &plaster}, std::pair{u"Walls:Brick", &slate}, std::pair{u"Walls_Brick", &tile}}) {
    auto* material = new TestMaterial(Content::MaterialTexturableColor, name);
    material->colour.hasTexture = true;
    material->colour.texture = texture->Handle();
    p.db.AddMaterial(material, false);
  }
  const std::string path = dir / "house.3dp";
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    CdnString text;
    ASSERT_TRUE(p.Save(path, &text));
    const std::string xml = TextOf(text);
    EXPECT_EQ(CountOf(xml, "img=\"house_TX/Brick.png\""), 1) << xml;
    EXPECT_EQ(p.brick.file.ToUtf8(), dir / "house_TX/Brick.png");
    const TestTexture* textures[] = {&p.brick, &plaster, &slate, &tile};
    for (const TestTexture* texture : textures) {
      const std::string file = texture->file.ToUtf8();
      SCOPED_TRACE(file);
      EXPECT_EQ(file.rfind(dir / "house_TX/", 0), 0u);
      EXPECT_EQ(CountOf(xml, "img=\"house_TX/" + file.substr(file.rfind('/') + 1) + "\""), 1);
      for (const TestTexture* other : textures) {
        if (other == texture) continue;
        EXPECT_NE(other->file, texture->file);
      }
      // The file holds this texture's own image.
      std::unique_ptr<CdnImage> image(CpdnLoaderList().Load(texture->file));
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetWidth(), texture->image->GetWidth());
      EXPECT_EQ(image->GetHeight(), texture->image->GetHeight());
    }
  }
}

// Another user's link named like the texture folder, in a sticky folder
// anyone may write in or in one a group shares, is not written through: the
// images it would aim at a folder of ours (a picture of the same name there)
// are not written and the save fails saying why, writing no project. The
// user's own link there is followed, the user's files it leads to kept.
TEST(DatabaseSave, TextureFolderThatIsAnotherUsersLinkInASharedFolderIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  for (const mode_t mode : {01777, 0775}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    const std::string shared = dir / "shared", mine = dir / "mine";
    fs::create_directories(shared);
    fs::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    std::ofstream(mine + "/Brick.png") << "my own picture";
    fs::create_symlink(mine, shared + "/house_TX");
    ASSERT_EQ(::lchown((shared + "/house_TX").c_str(), 65534, 65534), 0);
    {
      Project p;
      EXPECT_FALSE(p.Save(shared + "/house.3dp"));
      EXPECT_EQ(TextOf(p.db.GetSaveFailure()), "the texture images could not be saved: " + shared +
                                                   "/house_TX: a link of another user in a shared folder; not "
                                                   "written through");
      EXPECT_EQ(ReadFile(mine + "/Brick.png"), "my own picture");
      EXPECT_FALSE(fs::exists(mine + "/Wood.png"));
      EXPECT_FALSE(fs::exists(shared + "/house.3dp"));
      EXPECT_EQ(p.brick.file.ToUtf8(), "/nowhere/brick-source.png");
    }
    ASSERT_EQ(::lchown((shared + "/house_TX").c_str(), geteuid(), getegid()), 0);
    Project p;
    ASSERT_TRUE(p.Save(shared + "/house.3dp"));
    // The picture of ours named like a material keeps its bytes.
    EXPECT_EQ(ReadFile(mine + "/Brick.png"), "my own picture");
    EXPECT_EQ(RunTool("pngcheck -q '" + mine + "/Brick~.png'"), 0);
    EXPECT_EQ(RunTool("pngcheck -q '" + mine + "/Wood.png'"), 0);
  }
}

// A real texture folder another user made in a folder a group shares is not
// written in (that user could read and replace the images): the save fails
// saying why, the folder stays empty and a project saved there before keeps
// its bytes.
TEST(DatabaseSave, TextureFolderThatAnotherUserMadeIsNotWrittenIn) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TempFolder dir;
  const std::string shared = dir / "shared", theirs = shared + "/house_TX";
  fs::create_directories(theirs);
  ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
  std::ofstream(shared + "/house.3dp") << "the earlier project";
  Project p;
  EXPECT_FALSE(p.Save(shared + "/house.3dp"));
  EXPECT_EQ(TextOf(p.db.GetSaveFailure()),
            "the texture images could not be saved: " + theirs + ": a folder of another user; not written in");
  EXPECT_TRUE(fs::is_empty(theirs));
  EXPECT_EQ(ReadFile(shared + "/house.3dp"), "the earlier project");
}

// Another user's link in a sticky folder anyone may write in, named like the
// side-file folder or like a side file in it, is not written through: the
// save is refused with that reason and the files of ours it would aim at stay
// as they were. Once the link is ours it is followed.
TEST(DatabaseSave, SideFilesAreNotWrittenThroughAnotherUsersLinkInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string refused = ": a link of another user in a shared folder; not written through";
  const struct {
    const char* name;
    const char* link;          // relative to the shared folder
    const char* target;        // relative to our own folder
    bool firstSavedElsewhere;  // the locator side file is copied from an earlier save
  } cases[] = {
      {"the side-file folder", "house", "", false},
      {"the locator side file", "house/loc.tmp", "loc.tmp", false},
      {"the colour side file", "house/color.tmp", "color.tmp", false},
      {"the locator side file copied from an earlier save", "house/loc.tmp", "loc.tmp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string shared = dir / "shared", mine = dir / "mine", link = shared + "/" + c.link;
    fs::create_directories(shared);
    fs::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    if (fs::path(c.link).has_parent_path()) {
      fs::create_directories(shared + "/house");
      ASSERT_EQ(::chmod((shared + "/house").c_str(), 01777), 0);
    }
    for (const char* name : {"loc.tmp", "color.tmp"})
      std::ofstream(mine + "/" + name) << "my own " << name;
    fs::create_symlink(mine + "/" + c.target, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    Project p;
    if (c.firstSavedElsewhere) {
      ASSERT_TRUE(p.Save(dir / "first.3dp"));
    }
    EXPECT_FALSE(p.Save(shared + "/house.3dp"));
    EXPECT_EQ(TextOf(p.db.GetSaveFailure()), link + refused);
    for (const char* name : {"loc.tmp", "color.tmp"})
      EXPECT_EQ(ReadFile(mine + "/" + name), std::string("my own ") + name);
    EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 2);
    EXPECT_FALSE(fs::exists(shared + "/house.3dp"));

    // From an earlier save of ours, the unchanged locator side file is copied.
    ASSERT_EQ(::lchown(link.c_str(), geteuid(), getegid()), 0);
    ASSERT_TRUE(p.Save(dir / "first.3dp"));
    EXPECT_TRUE(p.Save(shared + "/house.3dp")) << TextOf(p.db.GetSaveFailure());
    const std::string written = ReadFile(mine + "/" + (*c.target ? c.target : "loc.tmp"));
    EXPECT_EQ(written.rfind("<?xml", 0), 0u) << written;
  }
}

// Nor is the earlier locator side file read through such a link: a project
// opened from a shared folder beside another user's link to a folder of ours
// would copy our file of that name into the new side-file folder.
TEST(DatabaseSave, EarlierSideFileIsNotCopiedThroughAnotherUsersLinkInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempFolder dir;
  const std::string shared = dir / "shared", mine = dir / "mine";
  fs::create_directories(shared);
  fs::create_directories(mine);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::ofstream(mine + "/loc.tmp") << "my own loc.tmp";
  fs::create_symlink(mine, shared + "/opened");
  ASSERT_EQ(::lchown((shared + "/opened").c_str(), 65534, 65534), 0);
  Project p;
  p.db.SetDocumentPath(CdnString(shared + "/opened.3dp"));
  p.db.SetLocatorsChanged(false);
  ASSERT_TRUE(p.Save(dir / "house.3dp")) << TextOf(p.db.GetSaveFailure());
  const std::string written = ReadFile(dir / "house/loc.tmp");
  EXPECT_EQ(written.rfind("<?xml", 0), 0u) << written;
  EXPECT_EQ(ReadFile(mine + "/loc.tmp"), "my own loc.tmp");
}

// A save refused for content that cannot be written names that content, so
// that the user is not told the file is read-only.
TEST(DatabaseSave, RefusedSaveNamesWhatCouldNotBeWritten) {
  const struct {
    const char* name;
    std::function<void(Project&)> spoil;
    std::string failure;
  } cases[] = {
      {"a photo without camera", [](Project& p) { p.db.GetShot(p.cube)->GetCamera().Clear(); },
       "the photo \"Pano\" has no camera and could not be written"},
      {"a constraint naming a deleted node",
       [](Project& p) { delete p.db.RemoveEntity(p.locatorNodes[0]->GetId(), false); },
       "the constraint \"Span\" could not be written: a point it names is no longer in the scene"},
      {"a textured material without texture",
       [](Project& p) {
         auto* material = new TestMaterial(Content::MaterialTexturableColor, u"Bare");
         material->colour.hasTexture = true;
         p.db.AddMaterial(material, false);
       },
       "a material could not be written: its texture is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    Project p;
    ASSERT_TRUE(p.Save(dir / "house.3dp"));
    EXPECT_TRUE(p.db.GetSaveFailure().IsEmpty());
    c.spoil(p);
    EXPECT_FALSE(p.Save(dir / "house.3dp"));
    EXPECT_EQ(TextOf(p.db.GetSaveFailure()), c.failure);
  }
}

TEST(Database, LookUpOfTheFirstElementOfAnEmptyKindIsNull) {
  CdnDatabase db(true);
  EXPECT_EQ(db.GetShot(kFirstElementId), nullptr);
  EXPECT_EQ(db.GetKeyFrame(kFirstElementId), nullptr);
  EXPECT_EQ(db.GetSceneContent(), nullptr);
}

}  // namespace
}  // namespace database_test
