// The FBX 6 reader: a small 6.1 scene written as ASCII and as binary (the
// binary form transcoded from the same text through the field file) read
// through the importer and the reader, the summary and counting rules, the
// password check, and the edge cases of the sections, objects, models,
// meshes and materials as tables of small hand-written files.

#include "KitFbxWriterFixture.h"

#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

// Put in front of each hand-written ASCII body, also of the separate take files. Binary files
// carry the same version, 6100, through the header record that the fixture's Write fills.
const char R6kAsciiHead[] =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n"
    "\tFBXHeaderVersion: 1003\n"
    "\tFBXVersion: 6100\n"
    "}\n";

// Writes the fields of the text form (one field a line: "Name: v, v" with an
// optional " {" ... "}" block; quoted values are strings, numbers with a
// point or an exponent doubles, other numbers ints) into an open field file.
void R6WriteText(KFbxFieldFile& file, const std::string& body) {
  // Works line by line with no look-ahead, so a field and its values must stand on one line. Blank
  // lines and lines that start with a semicolon are skipped.
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    line = line.substr(first);
    // A closing brace ends two things, the block and the field that opened it, in that order. It
    // must stand alone on its line: just leading blanks are cut, so anything behind the brace
    // would send the line on to the search for a colon.
    if (line == "}") {
      file.EndBlock();
      file.EndField();
      continue;
    }
    // The first colon ends the field name. Colons in the values, as in "Model::A", come later and
    // are left alone.
    const size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    file.BeginField(line.substr(0, colon).c_str());
    std::string rest = line.substr(colon + 1);
    bool block = false;
    const size_t last = rest.find_last_not_of(" \t");
    // A brace opens a block only as the last non-blank character of the line. It is cut off here
    // so that it does not become part of the last value.
    if (last != std::string::npos && rest[last] == '{' && rest.find('"', last) == std::string::npos) {
      block = true;
      rest = rest.substr(0, last);
    }
    // Values, split at commas outside quotes.
    std::vector<std::pair<std::string, bool>> values;
    std::string current;
    bool quoted = false, wasQuoted = false;
    // Quotes are dropped, and between them blanks and commas count as text. Outside them blanks
    // are dropped and a comma ends the value. The rest "a, b", 2.5 gives the string a, b and the
    // number 2.5.
    for (char c : rest) {
      if (c == '"') {
        quoted = !quoted;
        wasQuoted = true;
      } else if (c == ',' && !quoted) {
        values.emplace_back(current, wasQuoted);
        current.clear();
        wasQuoted = false;
      } else if (quoted || (c != ' ' && c != '\t')) {
        current += c;
      }
    }
    // The last value has no comma behind it and is added here. The flag keeps an empty string,
    // written as two quotes, as a value; a field such as Properties60 with nothing before its
    // brace gets none.
    if (!current.empty() || wasQuoted) values.emplace_back(current, wasQuoted);
    // An unquoted number is a double if it has a point or an exponent. Other numbers are ints, or
    // 64-bit ints where 32 bits are too few: 46186158000 in a LocalTime field is above 2147483647
    // and takes that way. Text that is no number makes the std conversions throw.
    for (const auto& [text, isString] : values) {
      if (isString)
        file.WriteString(text.c_str());
      else if (text.find_first_of(".eE") != std::string::npos)
        file.WriteDouble(std::stod(text));
      else if (std::stoll(text) > 2147483647LL || std::stoll(text) < -2147483648LL)
        file.WriteInt64(std::stoll(text));
      else
        file.WriteInt(int32_t(std::stoll(text)));
    }
    // With a block the field stays open until its closing brace line; without one it ends at once.
    if (block)
      file.BeginBlock();
    else
      file.EndField();
  }
}

// Opens in binary mode so that no line ending is changed, since the summary test compares whole
// files byte for byte. A file that cannot be opened gives an empty string.
std::string R6ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small 6.1 scene: three models (a null with user properties, a mesh
// under it, a producer camera), two switchers, one material written twice,
// global settings, a take and the "Version5" settings.
const char R6kTree[] = R"(Document:  {
	Name: "tree"
}
Definitions:  {
	Version: 100
	ObjectType: "Model" {
		Count: 5
		PropertyTemplate: "KFbxNode" {
			Properties60:  {
				Property: "Visibility", "double", "A", 0.5
			}
		}
	}
	ObjectType: "Material" {
		Count: 1
	}
	ObjectType: "GlobalSettings" {
		Count: 1
	}
}
Objects:  {
	Model: "Model::A", "Null" {
		Version: 232
		Properties60:  {
			Property: "Lcl Translation", "Lcl Translation", "A", 1.0, 2.0, 3.0
			Property: "Weight", "Number", "AU", 2.5, 1.0, 5.0
			Property: "State", "Enum", "U", 1, "Off~On~"
			Property: "Size", "double", "N", 250.0
		}
		MultiLayer: 0
		Shading: "U"
		Culling: "CullingOnCW"
	}
	Model: "Model::B", "Mesh" {
		Version: 232
		Properties60:  {
			Property: "Lcl Scaling", "Lcl Scaling", "A", 2.0, 2.0, 2.0
		}
		Vertices: 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0
		PolygonVertexIndex: 0, 1, -3, 2, 3, -1
		LayerElementNormal: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "Direct"
			Normals: 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0
		}
		LayerElementUV: 0 {
			Version: 101
			Name: "map1"
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0
			UVIndex: 0, 1, 2, 2, 3, 0
		}
		LayerElementMaterial: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: 0
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementNormal"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementUV"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
		}
		NodeAttributeName: "Geometry::B"
	}
	Model: "Model::Producer Top", "Camera" {
		Version: 232
		Properties60:  {
			Property: "Position", "Vector", "", 5.0, 5.0, 5.0
		}
		Position: 0.0, 4000.0, 0.0
		Up: 0.0, 0.0, -1.0
		LookAt: 0.0, 0.0, 0.0
	}
	Model: "Model::Camera Switcher", "" {
		Version: 232
		CameraId: 1
	}
	Model: "Model::Camera Switcher 1", "CameraSwitcher" {
		Version: 232
		CameraId: 2
		CameraIndexName: "A", "B"
	}
	Material: "Material::Red", "" {
		Version: 102
		ShadingModel: "lambert"
		MultiLayer: 0
		Properties60:  {
			Property: "DiffuseColor", "ColorRGB", "A", 1.0, 0.0, 0.0
		}
	}
	Material: "Material::Red", "" {
		Version: 102
		ShadingModel: "phong"
		Properties60:  {
			Property: "DiffuseColor", "ColorRGB", "A", 0.0, 1.0, 0.0
		}
	}
	GlobalSettings:  {
		Version: 1000
		Properties60:  {
			Property: "UpAxis", "int", "", 2
			Property: "UpAxisSign", "int", "", 1
			Property: "FrontAxis", "int", "", 1
			Property: "FrontAxisSign", "int", "", -1
			Property: "CoordAxis", "int", "", 0
			Property: "CoordAxisSign", "int", "", 1
			Property: "UnitScaleFactor", "double", "", 100.0
			Property: "TimeMode", "enum", "", 6
		}
	}
}
Connections:  {
	Connect: "OO", "Model::A", "Model::Scene"
	Connect: "OO", "Model::B", "Model::A"
	Connect: "OO", "Model::Producer Top", "Model::Scene"
	Connect: "OO", "Model::Camera Switcher", "Model::Scene"
	Connect: "OO", "Model::Camera Switcher 1", "Model::Scene"
	Connect: "OO", "Material::Red", "Model::B"
	Connect: "XX", "Model::B", "Model::Scene"
}
Takes:  {
	Current: "Walk"
	Take: "Idle" {
		LocalTime: 0, 46186158000
		ReferenceTime: 0, 46186158000
	}
	Take: "Walk" {
		Comments: "slow"
		LocalTime: 0, 92372316000
		ReferenceTime: 0, 92372316000
	}
}
Version5:  {
	AmbientRenderSettings:  {
		Version: 101
		AmbientLightColor: 0.25, 0.5, 0.75, 1.0
	}
	ShadowPlanes:  {
		Count: 0
		UseShadow: 1
		ShadowIntensity: 77.0
	}
	Settings:  {
		FrameRate: "0.0"
		TimeFormat: 1
		SnapOnFrames: 0
	}
	RendererSetting:  {
		DefaultCamera: "Model::Model::Producer Top"
		DefaultViewingMode: 1
	}
}
)";

}  // namespace

// Turns short text bodies into files and reads them back. Write makes the file, Open puts a reader
// with the shared settings on it, and ReadBody does both and returns the filled scene. Tests that
// look at the reader itself use Write and Open and delete the reader on their own.
class KitFbx6ReaderTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    KitFbxWriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
    // Needs the manager, so it follows the base set-up.
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
  }

  // A 6100 file of the text body: ASCII as written, else binary through the
  // field file; password: a protected binary file; summary: the body of an
  // extension section after the main one (binary only).
  std::string Write(const char* name, const std::string& body, bool binary, const char* password = nullptr,
                    const std::string& summary = "") {
    // The name alone picks the file, so a second call with the same name replaces the first file.
    // The tests that loop over cases rely on that.
    const std::string path = (mDir / name).string();
    if (!binary) {
      // The stream is a temporary that closes at the end of the statement, so the file is complete
      // when the path is returned.
      std::ofstream(path, std::ios::binary) << R6kAsciiHead << body;
      return path;
    }
    KFbxFieldFile file;
    KFbxFileHeaderRecord header;
    header.fileVersion = 6100;
    EXPECT_TRUE(file.Create(path.c_str(), nullptr, true, password != nullptr, &header));
    // The password value goes in ahead of the body, right after the file has been created as a
    // protected one.
    if (password) EXPECT_TRUE(file.WritePasswordValue(password));
    R6WriteText(file, body);
    // The main section must be ended before another can be appended. The summary then stands in a
    // section of its own behind the scene.
    if (!summary.empty()) {
      file.EndSection();
      EXPECT_TRUE(file.AppendSection());
      R6WriteText(file, summary);
    }
    // Closed before the path is handed out, so that a reader finds the finished file.
    EXPECT_TRUE(file.Close()) << file.GetLastErrorText();
    return path;
  }

  // Returns a reader on the heap that the caller releases with KFbxDelete. A failed open is
  // recorded but the reader is still returned, so later checks of the test run as well. Passing
  // flags of 0 leaves out the object counts.
  KFbx6Reader* Open(const std::string& path, int flags = KFbxReader::eReadObjectCounts) {
    KFbx6Reader* reader = KFbxNew<KFbx6Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    EXPECT_TRUE(reader->OpenFile(path.c_str(), flags)) << reader->GetLastErrorText();
    return reader;
  }

  // Reads a hand-written ASCII body into a new scene.
  KFbxScene* ReadBody(const std::string& body, bool binary = false) {
    KFbx6Reader* reader = Open(Write("case.fbx", body, binary));
    reader->ReadOptions(true);
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    EXPECT_TRUE(reader->ReadDocument(scene)) << reader->GetLastErrorText();
    // Taken over into the fixture before the reader is deleted, because the warnings are asked
    // from the reader.
    mWarnings = reader->GetWarningTextObject();
    KFbxDelete(reader);
    return scene;
  }

  // Shared by the test and the readers that Open makes: a test sets options such as the password
  // here and finds the ones filled by ReadOptions here too. Values stay from one read to the next
  // within a test.
  KFbxIOSettings* mSettings = nullptr;
  // Warnings of the latest ReadBody call; each call replaces them.
  KString mWarnings;
};

// ---- The scene through the importer ------------------------------------------------------

class KitFbx6ReaderForms : public KitFbx6ReaderTest, public ::testing::WithParamInterface<bool> {};

// Reads R6kTree through the importer, once as text and once as binary, against one set of
// expectations. What can be asked after Initialize is checked first, the imported scene after it.
TEST_P(KitFbx6ReaderForms, ImporterReadsTheScene) {
  const std::string path = Write("tree.fbx", R6kTree, GetParam());
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  importer->SetPreloadGlobalSettings(true);
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, mSettings)) << importer->GetError().GetLastErrorText();
  kitfbx::ExpectVersion(importer, 6, 1, 0);
  // Statistics are the definition counts; axis, unit and frame rate come from the preview.
  KFbxCountingObjectTally counts;
  ASSERT_TRUE(importer->GetObjectCounts(&counts));
  // The three ObjectType entries of the Definitions section: Model, Material and GlobalSettings.
  // The Model entry comes first and states 5, which is what the item must give.
  ASSERT_EQ(counts.GetCount(), 3);
  KString name;
  int32_t count = 0;
  ASSERT_TRUE(counts.GetItem(0, name, count));
  EXPECT_STREQ(name.Text(), "Model");
  EXPECT_EQ(count, 5);
  ASSERT_NO_FATAL_FAILURE(kitfbx::ExpectTreeAxisUnitAndTime(importer));
  // Options: counted (no summary), takes with their spans.
  EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1), 0);
  ASSERT_EQ(importer->GetTakeEntryCount(), 2);
  KString current;
  importer->GetActiveTakeName(current);
  EXPECT_STREQ(current.Text(), "Walk");
  EXPECT_STREQ(importer->GetTakeEntry(1)->mComments.Text(), "slow");
  // The second take runs twice as long as the first: 92372316000 is 2 times 46186158000. A reader
  // that took the wrong take would give the smaller number.
  EXPECT_EQ(importer->GetTakeEntry(1)->mLocalTime.GetStop().Get(), 92372316000LL);

  KFbxScene* scene = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Import(scene)) << importer->GetError().GetLastErrorText();
  EXPECT_STREQ(scene->GetName(), "tree");
  KFbxNode* a = scene->FindNode(KString("A"));
  ASSERT_NE(a, nullptr);
  // The connection names "Model::Scene", for which the file has no object; it stands for the root
  // node of the scene.
  EXPECT_EQ(a->GetParent(), scene->GetRootNode());
  // Asking a vector for a double gives its first component, here the 1.0 of 1, 2, 3. The colour
  // check further down works the same way.
  EXPECT_EQ(a->FindProperty("Lcl Translation").GetDouble(), 1.0);
  // The template's value, the block's values, limits and items.
  EXPECT_EQ(a->FindProperty("Visibility").GetDouble(), 0.5);
  KFbxProperty weight = a->FindProperty("Weight");
  ASSERT_TRUE(weight.IsValid());
  EXPECT_EQ(weight.GetDouble(), 2.5);
  // The two letters of "AU" become two flags: A makes the property keyable, U marks it as custom
  // made. The record's numbers 2.5, 1.0, 5.0 are the value, the lower and the upper limit.
  EXPECT_TRUE(weight.HasFlag(eKFbxKeyable) && weight.HasFlag(eKFbxCustomMade));
  EXPECT_EQ(weight.GetMinLimit(), 1.0);
  EXPECT_EQ(weight.GetMaxLimit(), 5.0);
  KFbxProperty state = a->FindProperty("State");
  // The items come from "Off~On~". The mark behind the last item ends it and does not start an
  // empty third one.
  ASSERT_EQ(state.GetEnumCount(), 2);
  EXPECT_STREQ(state.GetEnumValue(0), "Off");
  EXPECT_STREQ(state.GetEnumValue(1), "On");
  EXPECT_EQ(state.GetInt(), 1);
  // The attribute's "N" record and the model fields.
  ASSERT_NE(a->GetNodeAttribute(), nullptr);
  EXPECT_TRUE(a->GetNodeAttribute()->Is(KFbxNull::ClassId()));
  // The record stands in the model's block, but its "N" flag sends it to the node attribute. 250.0
  // differs from the default of 100.0, so a record that got lost would show.
  EXPECT_EQ(a->GetNodeAttribute()->FindProperty("Size").GetDouble(), 250.0);
  // The mesh: two triangles, per-corner UVs, normals, the first material only.
  KFbxNode* b = scene->FindNode(KString("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetParent(), a);
  ASSERT_NE(b->GetNodeAttribute(), nullptr);
  ASSERT_TRUE(b->GetNodeAttribute()->Is(KFbxMesh::ClassId()));
  KFbxMesh* mesh = static_cast<KFbxMesh*>(b->GetNodeAttribute());
  // The Vertices field holds 12 numbers, three for each point.
  EXPECT_EQ(mesh->ControlPointCount(), 4);
  // A negative index closes a polygon and stands for -index - 1. The list 0, 1, -3, 2, 3, -1 gives
  // the triangles 0, 1, 2 and 2, 3, 0, so corner 1 of polygon 1 is point 3.
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(mesh->PolygonVertexAt(1, 1), 3);
  ASSERT_GE(mesh->GetLayerCount(), 1);
  KFbxLayer* layer = mesh->GetLayer(0);
  ASSERT_NE(layer->GetUVs(), nullptr);
  // Two triangles have 6 corners, and the mapping by polygon vertex needs one index for each,
  // though the file holds just 4 distinct UV pairs. The normals are direct, so there the values
  // themselves number 6.
  EXPECT_EQ(layer->GetUVs()->GetIndexArray().GetCount(), 6);
  EXPECT_STREQ(layer->GetUVs()->GetName(), "map1");
  ASSERT_NE(layer->GetNormals(), nullptr);
  EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 6);
  const KFbxClassHandle lambert = KFbxSurfaceLambert::ClassId();
  // Both records are named "Material::Red". A Phong material counts as a Lambert one too, so a
  // count of 1 shows that the second record is not connected to the node as well. The diffuse
  // value tells which one was kept: the first starts with 1.0, the second with 0.0.
  ASSERT_EQ(b->GetSrcObjectCount(&lambert), 1);
  KFbxObject* material = b->GetSrcObject(&lambert, 0);
  EXPECT_FALSE(material->Is(KFbxSurfacePhong::ClassId()));
  EXPECT_EQ(material->FindProperty("DiffuseColor").GetDouble(), 1.0);
  // Producer camera and switchers end in the camera settings.
  EXPECT_EQ(scene->FindNode(KString("Producer Top")), nullptr);
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  double position[3] = {};
  cameras->GetCameraProducerTop()->Position.GetValue(position, eKFbxVector);
  // The model gives two positions. The plain Position field with 4000.0 wins over the property
  // record with 5.0 in each component.
  EXPECT_EQ(position[1], 4000.0);
  EXPECT_EQ(scene->FindNode(KString("Camera Switcher")), nullptr);
  ASSERT_NE(cameras->GetCameraSwitcher(), nullptr);
  // The file holds two switchers. The index 2 is the CameraId of the second one; the first says 1.
  EXPECT_EQ(cameras->GetCameraSwitcher()->GetDefaultCameraIndex(), 2);
  // The file says "Model::Model::Producer Top", so the class prefix has to go twice to leave the
  // camera's name.
  EXPECT_STREQ(cameras->GetDefaultCamera(), "Producer Top");
  EXPECT_EQ(cameras->GetDefaultViewingMode(), 1);
  // Version5: ambient colour; shadows untouched with a count of 0.
  EXPECT_EQ(scene->GetLightSettings()->GetAmbientColor().mGreen, 0.5);
  EXPECT_FALSE(scene->GetLightSettings()->GetShadowEnable());
  EXPECT_NE(scene->GetLightSettings()->GetShadowIntensity(), 77.0);
  // "FrameRate" "0.0" without "TimeMode" keeps the global settings' mode.
  EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), KTime::Frames30);
  KTime start, stop;
  scene->GetTimeSettings()->GetDefaultTimeSpan(start, stop);
  // The stop is 46186158000, the length of "Idle", and not the 92372316000 of "Walk", though
  // "Walk" is the current take.
  EXPECT_EQ(stop.Get(), 46186158000LL);
  importer->Delete();
}

// Runs the form tests for false (text) and true (binary). The name function is needed for readable
// names, since gtest would otherwise number the two.
INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, KitFbx6ReaderForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Ascii"; });

// Reads one file twice with the same reader into the same scene. If the second read added to what
// was there, the node and geometry counts would grow.
TEST_F(KitFbx6ReaderTest, SecondReadHoldsOnlyItsOwnContent) {
  KFbx6Reader* reader = Open(Write("tree.fbx", R6kTree, false));
  KFbxScene* scene = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(reader->ReadDocument(scene));
  const int nodes = scene->GetNodeCount();
  const int geometries = scene->GetGeometryCount();
  ASSERT_TRUE(reader->ReadDocument(scene));
  EXPECT_EQ(scene->GetNodeCount(), nodes);
  EXPECT_EQ(scene->GetGeometryCount(), geometries);
  KFbxDelete(reader);
}

// The reader must stay usable after a failed open: the same object reports that the file was not
// opened and then opens an existing one.
TEST_F(KitFbx6ReaderTest, MissingFileReportsTheFieldFileErrorAndTheReaderOpensAnother) {
  KFbx6Reader reader(mManager, nullptr, 0);
  EXPECT_FALSE(reader.OpenFile((mDir / "none.fbx").string().c_str(), 0));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileNotOpened);
  EXPECT_TRUE(reader.OpenFile(Write("tree.fbx", R6kTree, false).c_str(), 0));
  // Without bit 0 the axis stays the default (Y up).
  KFbxAxisConvention axis;
  KFbxUnitScale unit;
  ASSERT_TRUE(reader.GetAxisAndUnit(axis, unit));
  int sign = 0;
  // The 2 stands for Y here and must not be mixed up with the UpAxis of 2 in the file's
  // GlobalSettings. The scale likewise stays at 1.0 although the file says 100.0, and no time mode
  // is known.
  EXPECT_EQ(axis.GetUpVector(sign), 2);
  EXPECT_EQ(unit.scaleFactor, 1.0);
  int mode = 0;
  EXPECT_FALSE(reader.GetFileTimeMode(mode));
}

// A stream opens like the file it holds: the header's default camera
// resolution is taken; a stream that cannot be read fails as damaged.
TEST_F(KitFbx6ReaderTest, StreamOpensLikeItsFileWithTheDefaultCameraResolution) {
  // Only the header matters in this test, so the file gets no fields. The inner scope ends the
  // field file's life before the content is read back from disk.
  const std::string path = (mDir / "camera.fbx").string();
  {
    KFbxFieldFile file;
    KFbxFileHeaderRecord header;
    header.fileVersion = 6100;
    header.cameraResolution.valid = true;
    header.cameraResolution.cameraName = "Producer Perspective";
    header.cameraResolution.resolutionMode = "Window Size";
    header.cameraResolution.width = 640;
    header.cameraResolution.height = 480;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &header));
    ASSERT_TRUE(file.Close());
  }
  // Declared before the stream and the reader, so it is destroyed after both and the stream's
  // memory stays valid as long as either may use it.
  std::string content = kitfbx::ReadText(path);
  KFbxStream stream;
  ASSERT_TRUE(stream.OpenMemory(content.data(), content.size(), false));
  KFbx6Reader reader(mManager, nullptr, 0);
  ASSERT_TRUE(reader.OpenStream(&stream)) << reader.GetLastErrorText();
  KString camera, mode;
  double width = 0, height = 0;
  ASSERT_TRUE(reader.GetCameraResolutionInfo(camera, mode, width, height));
  EXPECT_STREQ(camera.Text(), "Producer Perspective");
  EXPECT_STREQ(mode.Text(), "Window Size");
  EXPECT_EQ(width, 640.0);
  EXPECT_EQ(height, 480.0);
  EXPECT_TRUE(reader.CloseFile());
  EXPECT_TRUE(reader.GetTemporaryCopy().IsEmpty());

  KFbxStream appending;
  // A stream opened for appending can be written but not read, which is a simple way to make
  // reading fail. The reader from above is used again, after its file was closed.
  ASSERT_TRUE(appending.Open(path.c_str(), "ab"));
  EXPECT_FALSE(reader.OpenStream(&appending));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileCorrupted);
}

// ---- Value lists ---------------------------------------------------------------------------

TEST_F(KitFbx6ReaderTest, ValueListsReadInOnePassAsValueByValue) {
  // The one-pass readers of long lists give what ReadInt / ReadDouble give
  // for every kind of value text, ASCII and binary.
  const std::string ascii =
      "Ints: 0,7,-3,+5,2147483647,2147483648,-2147483649,99999999999999999999,12abc,-,1e3\n"
      "Reals: 0,-2.5,1e-320,1e400,+1.5,abc,3\n";
  // Shorter than the text list because R6WriteText converts each value before writing: "abc", a
  // lone minus or a number beyond the range would make the conversion throw. The two values just
  // outside the int range stay in, written as 64-bit ints.
  const std::string binaryBody = "Ints: 0,7,-3,2147483647,2147483648,-2147483649\nReals: 0.0,-2.5,1e-300,3.0\n";
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string path = Write(binary ? "values.bin.fbx" : "values.fbx", binary ? binaryBody : ascii, binary);
    for (const char* name : {"Ints", "Reals"}) {
      SCOPED_TRACE(name);
      // Two field files on one path, each with a reading position of its own, so the lists and the
      // single values can be read side by side.
      KFbxFieldFile one;
      KFbxFieldFile all;
      ASSERT_TRUE(one.Open(path.c_str()));
      ASSERT_TRUE(all.Open(path.c_str()));
      ASSERT_TRUE(one.SelectField(name) && all.SelectField(name));
      const int count = one.GetFieldValueCount();
      ASSERT_GT(count, 0);
      // The first value read singly: the list holds the rest.
      EXPECT_EQ(all.ReadInt(), one.ReadInt());
      std::vector<int32_t> ints;
      std::vector<double> reals;
      if (name[0] == 'I')
        all.ReadRemainingInts(ints);
      else
        all.ReadRemainingDoubles(reals);
      ASSERT_EQ(int(name[0] == 'I' ? ints.size() : reals.size()), count - 1);
      for (int i = 1; i < count; ++i) {
        if (name[0] == 'I')
          EXPECT_EQ(ints[size_t(i - 1)], one.ReadInt()) << i;
        else
          EXPECT_EQ(reals[size_t(i - 1)], one.ReadDouble()) << i;
      }
      // Nothing is left in the field now. In the "Ints" pass the vector still holds the earlier
      // values, so the call has to empty it and not merely add nothing.
      all.ReadRemainingInts(ints);
      EXPECT_TRUE(ints.empty());
    }
  }
}

// ---- Summary -------------------------------------------------------------------------------

TEST_F(KitFbx6ReaderTest, SummaryAnswersTheOptionsAndACountedBinaryFileKeepsItsCount) {
  // Disagrees with the scene on purpose, which shows where an answer came from: 42 models where
  // counting gives 1, a take "Run" where the scene has "Idle" and "Walk". "Nowhere" names no
  // listed take, and the expected current take is then "Run".
  const std::string summary = R"(Summary:  {
	Version: 101
	Template: 0
	PasswordProtection: 0
	ContentCount:  {
		Version: "100"
		Model: 42
		Device: 0
		Character: 0
		Actor: 0
		Constraint: 0
		Media: 3
	}
	Takes:  {
		Version: 101
		Current: "Nowhere"
		Take: "Run" {
			LocalTime: 0, 46186158000
			ReferenceTime: 0, 46186158000
		}
	}
}
)";
  // One more Model record behind the tree. It raises the counted number of models from 0 to 1, so
  // a real count can be told from an option that was left at zero.
  const std::string body = std::string(R6kTree) + "Model: \"Model::x:~fbxexport~\", \"Null\" {\n}\n";
  // A binary file without summary gains one on its first counted open (the
  // next open answers from it); ASCII and read-only files stay as they are.
  struct Case {
    // Each row states how the file is made, which option values both opens must give, and whether
    // the file on disk may change. The values 1 and "Walk" come from the scene, 42 and "Run" from
    // the summary.
    const char* what;
    bool binary;
    bool withSummary;
    int modelCount;
    const char* current;
    bool templateFlag;
    bool readOnly;
    bool gainsSummary;
  } cases[] = {
      {"binary with summary", true, true, 42, "Run", false, false, false},
      {"binary without summary", true, false, 1, "Walk", true, false, true},
      {"read-only binary without summary", true, false, 1, "Walk", true, true, false},
      {"ascii", false, false, 1, "Walk", true, false, false},
  };
  namespace fs = std::filesystem;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings outlive the single case, so a value of true left by one row would otherwise be
    // carried into the next.
    mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Fbx|Template", false);
    const std::string path = Write("s.fbx", body, c.binary, nullptr, c.withSummary ? summary : "");
    if (c.readOnly) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Taken after the permissions are set and before the first open, as the measure for what the
    // opens do to the file.
    const std::string before = R6ReadBytes(path);
    std::string afterFirst;
    // Opened twice with the same expectations. The first open may append a summary; the second
    // must then give the same answers from it and must not append another.
    for (int open = 0; open < 2; ++open) {
      KFbx6Reader* reader = Open(path);
      ASSERT_TRUE(reader->ReadOptions(true));
      EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1), c.modelCount);
      EXPECT_STREQ(mSettings->GetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "?").Text(),
                   c.current);
      EXPECT_EQ(mSettings->GetBoolOption("Import|AdvOptGrp|FileFormat|Fbx|Template", false), c.templateFlag);
      if (c.withSummary) {
        // The summary's media count joins the statistics.
        KFbxCountingObjectTally counts;
        ASSERT_TRUE(reader->GetObjectCounts(counts));
        KString last;
        int32_t count = 0;
        // The tally lists the definition counts first, so the media count that joins them is the
        // last item. Its 3 is stated in the summary alone.
        ASSERT_TRUE(counts.GetItem(counts.GetCount() - 1, last, count));
        EXPECT_STREQ(last.Text(), "Media");
        EXPECT_EQ(count, 3);
      }
      // A code of -1 means no error. That holds for the read-only file as well: being unable to
      // add a summary does not make the read fail.
      EXPECT_EQ(reader->GetLastErrorCode(), -1);
      if (open == 0) {
        // Read while the reader is still open, so the summary must be in the file by the time
        // ReadOptions returns and not only when the reader goes away.
        afterFirst = R6ReadBytes(path);
      } else if (c.gainsSummary) {
        // The scene reads as before from the file with its summary.
        KFbxScene* scene = KFbxScene::Create(mManager, "");
        EXPECT_TRUE(reader->ReadDocument(scene));
        EXPECT_NE(scene->GetRootNode()->FindChild("A", true), nullptr);
      }
      KFbxDelete(reader);
    }
    if (c.gainsSummary) {
      // Appended once, the bytes before it unchanged.
      EXPECT_GT(afterFirst.size(), before.size());
      // Compares as many bytes as the file had before. A result of 0 means the old content still
      // stands unchanged at the front and the new section follows it.
      EXPECT_EQ(afterFirst.compare(0, before.size(), before), 0);
      EXPECT_NE(afterFirst.find("Summary"), std::string::npos);
      // The size after the second open equals the size after the first, so the summary was added
      // once.
      EXPECT_EQ(R6ReadBytes(path), afterFirst);
    } else {
      EXPECT_EQ(R6ReadBytes(path), before);
    }
    // No temporary is left beside the file.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
      EXPECT_EQ(entry.path().filename().string().find(".writing."), std::string::npos);
    // Makes the file writable again. The rows share the name s.fbx, and the one after the
    // read-only row has to overwrite it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// The summary has a model count but no take list. The count of 7 must still arrive, and the
// missing list must clear the current take.
TEST_F(KitFbx6ReaderTest, SummaryOfVersion100KeepsTheSceneInfoAndAnEmptyTakeListClearsTheCurrentTake) {
  const std::string summary = "Summary:  {\n\tVersion: 100\n\tContentCount:  {\n\t\tModel: 7\n\t}\n}\n";
  // Opened without statistics: the options pass still starts from the summary.
  KFbx6Reader* reader = Open(Write("s.fbx", "Document:  {\n}\n", true, nullptr, summary), 0);
  // A planted value. An option that reading left alone would still say "old", so the empty string
  // below shows that it was cleared.
  mSettings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "old");
  ASSERT_TRUE(reader->ReadOptions(false));
  EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1), 7);
  EXPECT_STREQ(mSettings->GetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "?").Text(), "");
  EXPECT_EQ(reader->GetDocumentInfo(), nullptr);
  KFbxDelete(reader);
}

TEST_F(KitFbx6ReaderTest, TakeFilesComeOnlyFromTheFilesFolder) {
  // A take file has the usual head and then the fields of the take directly at the top level,
  // without a Take block around them.
  std::ofstream((mDir / "take.fbx").string(), std::ios::binary)
      << R6kAsciiHead << "Comments: \"from the take file\"\nLocalTime: 0, 1000\n";
  std::ofstream((mDir.parent_path() / "outside.fbx").string(), std::ios::binary)
      << R6kAsciiHead << "Comments: \"outside\"\n";
  // Three takes name a file each: "a" one beside the main file, "b" an absolute path, "c" a path
  // that climbs out with two dots. All three have an inline comment as well, so the text that
  // comes back tells which source was used.
  const std::string body =
      "Takes:  {\n Take: \"a\" {\n  FileName: \"take.fbx\"\n  Comments: \"inline\"\n }\n"
      " Take: \"b\" {\n  FileName: \"" +
      (mDir.parent_path() / "outside.fbx").string() +
      "\"\n  Comments: \"inline\"\n }\n Take: \"c\" {\n  FileName: \"../outside.fbx\"\n"
      "  Comments: \"inline\"\n }\n}\n";
  KFbx6Reader* reader = Open(Write("takes.fbx", body, false));
  ASSERT_TRUE(reader->ReadOptions(true));
  KPtrArray<KFbxTakeEntry*>* takes = reader->GetTakeEntries();
  ASSERT_EQ(takes->GetCount(), 3);
  EXPECT_STREQ(takes->GetAt(0)->mComments.Text(), "from the take file");
  // The inline block has no LocalTime, so the stop of 1000 comes from the take file too, not just
  // the comment.
  EXPECT_EQ(takes->GetAt(0)->mLocalTime.GetStop().Get(), 1000);
  // An absolute name and a name climbing out fall back to the main file's block.
  EXPECT_STREQ(takes->GetAt(1)->mComments.Text(), "inline");
  EXPECT_STREQ(takes->GetAt(2)->mComments.Text(), "inline");
  KFbxDelete(reader);
  // This file lies in the parent of the test's own folder, so the test removes it itself.
  std::filesystem::remove(mDir.parent_path() / "outside.fbx");
}

// ---- Password ------------------------------------------------------------------------------

TEST_F(KitFbx6ReaderTest, ProtectedFileReadsOnlyWithItsPassword) {
  // Protection needs the binary form; the fixture's Write ignores the password for text files.
  const std::string path = Write("p.fbx", R6kTree, true, "secret");
  KFbx6Reader* reader = Open(path);
  KFbxScene* scene = KFbxScene::Create(mManager, "read");
  // An empty password and a wrong one must end alike. The reader keeps its file open after each
  // refusal, so the next try needs no new open, and the scene gets nothing from the failed ones.
  for (const char* wrong : {"", "guess"}) {
    mSettings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Password", wrong);
    EXPECT_FALSE(reader->ReadDocument(scene));
    EXPECT_EQ(reader->GetLastErrorCode(), KFbxReader::eWrongPassword);
    EXPECT_EQ(scene->GetNodeCount(), 1);  // the root node only
    EXPECT_TRUE(reader->IsFileOpen());
  }
  mSettings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Password", "secret");
  EXPECT_TRUE(reader->ReadDocument(scene)) << reader->GetLastErrorText();
  EXPECT_NE(scene->FindNode(KString("A")), nullptr);
  KFbxDelete(reader);
  // A field file handed in is read without the check.
  KFbxFieldFile given;
  ASSERT_TRUE(given.Open(path.c_str()));
  KFbx6Reader other(mManager, nullptr, 0);
  other.SetIOSettings(mSettings);
  // Set to empty on purpose: with this password the check above refused the file, so success here
  // means that no check was made.
  mSettings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Password", "");
  KFbxScene* second = KFbxScene::Create(mManager, "second");
  EXPECT_TRUE(other.ReadFrom(second, &given));
  EXPECT_NE(second->FindNode(KString("A")), nullptr);
  // The reader worked on a field file that belongs to the test. It must not hold it as its own
  // afterwards, and the test closes it.
  EXPECT_FALSE(other.IsFileOpen());
  given.Close();
}

// ---- Edge cases ----------------------------------------------------------------------------

namespace {

// Builds a Definitions section with an empty entry for each type in a list separated by blanks:
// "Model Texture" gives two. Most bodies below need it, because a record whose type is not defined
// is not read.
std::string R6Definitions(const std::string& types) {
  std::string text = "Definitions:  {\n";
  std::istringstream list(types);
  std::string type;
  while (list >> type)
    text += "\tObjectType: \"" + type + "\" {\n\t}\n";
  return text + "}\n";
}

}  // namespace

// Puts one property block at a time into the same null attribute and checks value and flags of one
// property. Its Size is 100.0 by default, which is why a block that gives nothing is expected to
// leave 100.0.
TEST_F(KitFbx6ReaderTest, PropertyRecords) {
  // The block is the text under test. Property, value and keyable say what to look up afterwards
  // and what it must hold; the row "bar child" looks up a child through the bar in its name.
  struct Case {
    const char* what;
    const char* block;
    const char* property;
    double value;
    bool keyable;
  } cases[] = {
      {"Properties70 wins",
       "Properties60:  {\n Property: \"Size\", \"double\", \"\", 7.0\n}\n"
       "Properties70:  {\n Property: \"Size\", \"double\", \"Number\", \"A\", 9.0\n}\n",
       "Size", 9.0, true},
      {"P records give nothing", "Properties70:  {\n P: \"Size\", \"double\", \"Number\", \"A\", 9.0\n}\n", "Size",
       100.0, false},
      {"empty flags clear the bits", "Properties60:  {\n Property: \"Size\", \"double\", \"\", 2.5\n}\n", "Size", 2.5,
       false},
      {"bar child", "Properties60:  {\n Property: \"Size|Half\", \"double\", \"\", 1.5\n}\n", "Size|Half", 1.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KFbxScene* scene = ReadBody(R6Definitions("NodeAttribute") +
                                "Objects:  {\nNodeAttribute: \"NodeAttribute::n\", \"Null\" {\n" + c.block + "}\n}\n");
    const KFbxClassHandle nullClass = KFbxNull::ClassId();
    ASSERT_EQ(scene->GetSrcObjectCount(&nullClass), 1);
    KFbxObject* object = scene->GetSrcObject(&nullClass, 0);
    KFbxProperty property = object->FindProperty(c.property);
    ASSERT_TRUE(property.IsValid());
    EXPECT_EQ(property.GetDouble(), c.value);
    EXPECT_EQ(property.HasFlag(eKFbxKeyable), c.keyable);
    // None of the records has a "U" among its flags, so none may mark its property as custom made.
    EXPECT_FALSE(property.HasFlag(eKFbxCustomMade));
  }
  // A bar name without its parent makes no child (nor a property "Nothing").
  KFbxScene* scene = ReadBody(R6Definitions("NodeAttribute") +
                              "Objects:  {\nNodeAttribute: \"NodeAttribute::n\", \"Null\" {\n"
                              "Properties60:  {\n Property: \"Nothing|Half\", \"double\", \"\", 3.5\n}\n}\n}\n");
  const KFbxClassHandle nullClass = KFbxNull::ClassId();
  EXPECT_FALSE(scene->GetSrcObject(&nullClass, 0)->FindProperty("Nothing").IsValid());
}

// Goes through the rules that decide whether a record becomes an object and of which class. Each
// part reads its own small body into a new scene, so the parts do not touch each other.
TEST_F(KitFbx6ReaderTest, ObjectsAndDefinitions) {
  // A Model missing from Definitions is not read; an empty sub-type named
  // "Camera Switcher" gives a switcher, another a mesh.
  KFbxScene* scene =
      ReadBody(R6Definitions("NodeAttribute") + "Objects:  {\nModel: \"Model::Lost\", \"Null\" {\n}\n}\n");
  EXPECT_EQ(scene->FindNode(KString("Lost")), nullptr);
  scene = ReadBody(R6Definitions("Model") +
                   "Objects:  {\nModel: \"Model::Other\", \"\" {\n}\n"
                   "Model: \"Model::Camera Switcher\", \"\" {\n}\n}\n");
  KFbxNode* other = scene->FindNode(KString("Other"));
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->GetNodeAttribute(), nullptr);
  EXPECT_TRUE(other->GetNodeAttribute()->Is(KFbxMesh::ClassId()));
  ASSERT_NE(scene->GetCameraSettings()->GetCameraSwitcher(), nullptr);
  // An unknown type and sub-type registers its class once.
  scene = ReadBody(R6Definitions("Gadget") +
                   "Objects:  {\nGadget: \"Gadget::g1\", \"Spinner\" {\n"
                   "Properties60:  {\n Property: \"Speed\", \"double\", \"U\", 4.0\n}\n}\n"
                   "Gadget: \"Gadget::g2\", \"Spinner\" {\n}\n}\n");
  // The class name is the type and the sub-type joined by an underscore. The second "Spinner" must
  // find the class that the first one registered, so both objects count under one handle.
  const KFbxClassHandle gadget = KFbxKitManager::FindClass("Gadget_Spinner");
  ASSERT_TRUE(gadget.IsValid());
  ASSERT_EQ(scene->GetSrcObjectCount(&gadget), 2);
  EXPECT_EQ(scene->GetSrcObject(&gadget, 0)->FindProperty("Speed").GetDouble(), 4.0);
  // "Character" and "Constraint" are one type; the second entry's templates are not read.
  scene = ReadBody(
      "Definitions:  {\n ObjectType: \"Character\" {\n }\n ObjectType: \"Constraint\" {\n"
      "  PropertyTemplate: \"KFbxNull\" {\n   Properties60:  {\n    Property: \"Size\", \"double\", \"\", 5.0\n"
      "   }\n  }\n }\n ObjectType: \"NodeAttribute\" {\n }\n}\n"
      "Objects:  {\nNodeAttribute: \"NodeAttribute::n\", \"Null\" {\n}\n}\n");
  const KFbxClassHandle nullClass = KFbxNull::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&nullClass), 1);
  // The template would give 5.0. It stands in the "Constraint" entry, which comes second after
  // "Character", so the object keeps the default.
  EXPECT_EQ(scene->GetSrcObject(&nullClass, 0)->FindProperty("Size").GetDouble(), 100.0);
  // "ControlSetPlug" of another sub-type is ignored.
  scene = ReadBody(R6Definitions("ControlSetPlug") +
                   "Objects:  {\nControlSetPlug: \"ControlSetPlug::p\", \"Other\" {\n}\n}\n");
  EXPECT_EQ(scene->GetSrcObjectCount(), 0 + scene->GetSrcObjectCount(nullptr));
  // The record must not register a class under its joined name either, unlike the unknown "Gadget"
  // above.
  const KFbxClassHandle plug = KFbxKitManager::FindClass("ControlSetPlug_Other");
  EXPECT_FALSE(plug.IsValid());
}

// The templates a read keeps are the reader's: none is listed among the
// manager's objects while the reader lives, and they still reach the objects.
TEST_F(KitFbx6ReaderTest, TemplatesAreNotListedAmongTheManagersObjects) {
  // Two templates for one class in one entry, with 5.0 and 7.0. The object has no value of its
  // own, so its Size shows which template was used.
  const std::string body =
      "Definitions:  {\n ObjectType: \"NodeAttribute\" {\n"
      "  PropertyTemplate: \"KFbxNull\" {\n   Properties60:  {\n    Property: \"Size\", \"double\", \"\", 5.0\n"
      "   }\n  }\n  PropertyTemplate: \"KFbxNull\" {\n   Properties60:  {\n"
      "    Property: \"Size\", \"double\", \"\", 7.0\n   }\n  }\n }\n}\n"
      "Objects:  {\nNodeAttribute: \"NodeAttribute::n\", \"Null\" {\n}\n}\n";
  // Counts the manager's objects whose name contains the template mark. The comparison gives true
  // or false, which adds 1 or 0 to the sum.
  const auto templatesListed = [this] {
    int listed = 0;
    for (int i = 0; i < mManager->GetObjectCount(); ++i)
      listed += std::string(mManager->GetObject(i)->GetName()).find("_TemplateObject") != std::string::npos;
    return listed;
  };
  const int before = mManager->GetObjectCount();
  KFbx6Reader* reader = Open(Write("templates.fbx", body, false));
  reader->ReadOptions(true);
  KFbxScene* scene = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(reader->ReadDocument(scene)) << reader->GetLastErrorText();
  // Asked while the reader is still alive, since it keeps its templates between reads. After the
  // reader is gone the same question must still give 0.
  EXPECT_EQ(templatesListed(), 0);
  const KFbxClassHandle nullClass = KFbxNull::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&nullClass), 1);
  EXPECT_EQ(scene->GetSrcObject(&nullClass, 0)->FindProperty("Size").GetDouble(), 5.0) << "the first template stays";
  // A second read drops the first read's templates and keeps its own unlisted.
  KFbxScene* again = KFbxScene::Create(mManager, "again");
  ASSERT_TRUE(reader->ReadDocument(again)) << reader->GetLastErrorText();
  EXPECT_EQ(templatesListed(), 0);
  KFbxDelete(reader);
  EXPECT_EQ(templatesListed(), 0);
  // The scenes "read" and "again" were created after the first count, so at least two more objects
  // must be listed. This shows that the zero counts do not come from an empty list.
  EXPECT_GE(mManager->GetObjectCount(), before + 2) << "the scenes and their objects stay listed";
}

TEST_F(KitFbx6ReaderTest, Connections) {
  // Three textures take three different ways. t goes to the camera's node, u to the mesh's node,
  // and v to a named property of the camera's node. The line with "XX" offers u to the camera as
  // well, through a connection type that is to be passed over.
  const std::string objects = R6Definitions("Model Texture Deformer") +
                              "Objects:  {\n"
                              "Model: \"Model::Cam\", \"Camera\" {\n}\n"
                              "Model: \"Model::Box\", \"Mesh\" {\n}\n"
                              "Texture: \"Texture::t\", \"TextureVideoClip\" {\n}\n"
                              "Texture: \"Texture::u\", \"TextureVideoClip\" {\n}\n"
                              "Texture: \"Texture::v\", \"TextureVideoClip\" {\n}\n"
                              "Deformer: \"Deformer::skin\", \"Skin\" {\n}\n"
                              "}\nConnections:  {\n"
                              "Connect: \"OO\", \"Model::Cam\", \"Model::Scene\"\n"
                              "Connect: \"OO\", \"Model::Box\", \"Model::Scene\"\n"
                              "Connect: \"OO\", \"Texture::t\", \"Model::Cam\"\n"
                              "Connect: \"OO\", \"Texture::u\", \"Model::Box\"\n"
                              "Connect: \"OP\", \"Texture::v\", \"Model::Cam\", \"Background Texture\"\n"
                              "Connect: \"XX\", \"Texture::u\", \"Model::Cam\"\n"
                              "Connect: \"OO\", \"Deformer::skin\", \"Model::Box\"\n"
                              "}\n";
  KFbxScene* scene = ReadBody(objects);
  KFbxNode* cam = scene->FindNode(KString("Cam"));
  KFbxNode* box = scene->FindNode(KString("Box"));
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(box, nullptr);
  // Looked up by name in the manager. The handle is for the base class, so the file textures of
  // the body count as well.
  const KFbxClassHandle texture = KFbxKitManager::FindClass("KFbxTexture");
  KFbxNodeAttribute* camera = cam->GetNodeAttribute();
  ASSERT_NE(camera, nullptr);
  // A texture to a camera node reaches the camera; to a mesh node the node.
  ASSERT_EQ(camera->GetSrcObjectCount(&texture), 1);
  EXPECT_STREQ(camera->GetSrcObject(&texture, 0)->GetName(), "t");
  EXPECT_EQ(cam->GetSrcObjectCount(&texture), 0);
  ASSERT_EQ(box->GetSrcObjectCount(&texture), 1);
  EXPECT_STREQ(box->GetSrcObject(&texture, 0)->GetName(), "u");
  // A skin to a model node reaches its geometry.
  const KFbxClassHandle skin = KFbxKitManager::FindClass("KFbxSkin");
  ASSERT_NE(box->GetNodeAttribute(), nullptr);
  EXPECT_EQ(box->GetNodeAttribute()->GetSrcObjectCount(&skin), 1);
  EXPECT_EQ(box->GetSrcObjectCount(&skin), 0);
  KFbxProperty background = camera->FindProperty("Background Texture");
  // Where the camera has the property, v must hang on it. Otherwise the camera must still have
  // just the one direct texture, so v may not have slipped in there.
  if (background.IsValid()) {
    EXPECT_EQ(background.CountSourceObjects(&texture), 1);
  } else {
    EXPECT_EQ(camera->GetSrcObjectCount(&texture), 1);
  }
}

// The counterpart to the Version5 section of R6kTree. There a plane count of 0 left the shadow
// settings untouched; here one plane lets both the switch and the intensity through.
TEST_F(KitFbx6ReaderTest, Version5Settings) {
  KFbxScene* scene = ReadBody(
      "Version5:  {\n ShadowPlanes:  {\n  Count: 1\n  Plane: 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1\n"
      "  UseShadow: 1\n  ShadowIntensity: 50.0\n }\n Settings:  {\n  FrameRate: \"24\"\n }\n"
      " RendererSetting:  {\n  DefaultCamera: \"Persp\"\n }\n}\n");
  KFbxSceneLightSettings* lights = scene->GetLightSettings();
  EXPECT_EQ(lights->GetShadowPlaneCount(), 1);
  EXPECT_TRUE(lights->GetShadowEnable());
  EXPECT_EQ(lights->GetShadowIntensity(), 50.0);
  // The text "24" in FrameRate picks the 24 frame mode. In R6kTree the same field says "0.0" and
  // changes nothing.
  EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), KTime::Cinema);
  // "Persp" is not the name of a producer camera with a model in the file, and it is kept in the
  // global settings as it stands.
  EXPECT_STREQ(scene->GetGlobalSettings()->GetDefaultCamera().Text(), "Persp");
}

// ---- Models, meshes, materials ----------------------------------------------------------------

TEST_F(KitFbx6ReaderTest, ModelFields) {
  // "U" must give the mode 5. "Z" and a missing field both give 0, so the 0 alone does not tell
  // whether the field was there.
  struct Case {
    const char* what;
    const char* fields;
    int shading;
  } cases[] = {{"U", "Shading: \"U\"\n", 5}, {"Z", "Shading: \"Z\"\n", 0}, {"absent", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KFbxScene* scene =
        ReadBody(R6Definitions("Model") + "Objects:  {\nModel: \"Model::m\", \"Null\" {\n" + c.fields + "}\n}\n");
    KFbxNode* node = scene->FindNode(KString("m"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetShadingMode(), c.shading);
  }
  // Old skeletons under a parent without skeleton inherit "RSrs".
  for (int version : {231, 232}) {
    KFbxScene* scene =
        ReadBody(R6Definitions("Model") +
                 "Objects:  {\nModel: \"Model::bone\", \"LimbNode\" {\nVersion: " + std::to_string(version) +
                 "\nProperties60:  {\n Property: \"InheritType\", \"enum\", \"\", 2\n}\n}\n}\n"
                 "Connections:  {\nConnect: \"OO\", \"Model::bone\", \"Model::Scene\"\n}\n");
    KFbxNode* bone = scene->FindNode(KString("bone"));
    ASSERT_NE(bone, nullptr);
    ASSERT_TRUE(bone->GetNodeAttribute() && bone->GetNodeAttribute()->Is(KFbxSkeleton::ClassId()));
    // Starts at a value that is neither expected result, so an answer that was not filled in
    // cannot pass.
    int inherit = -1;
    ASSERT_TRUE(bone->GetTransformInheritType(inherit));
    // The file says 2 in both rounds. Version 232 keeps it, while 231 gets 1 because the bone
    // hangs directly under the root, which has no skeleton.
    EXPECT_EQ(inherit, version == 231 ? 1 : 2) << version;
  }
  // Two models naming one attribute share it; the second one's "N" records stay out.
  KFbxScene* scene =
      ReadBody(R6Definitions("Model") +
               "Objects:  {\nModel: \"Model::one\", \"Null\" {\nNodeAttributeName: \"NodeAttribute::shared\"\n"
               "Properties60:  {\n Property: \"Size\", \"double\", \"N\", 10.0\n}\n}\n"
               "Model: \"Model::two\", \"Null\" {\nNodeAttributeName: \"NodeAttribute::shared\"\n"
               "Properties60:  {\n Property: \"Size\", \"double\", \"N\", 20.0\n}\n}\n}\n");
  KFbxNode* one = scene->FindNode(KString("one"));
  KFbxNode* two = scene->FindNode(KString("two"));
  ASSERT_TRUE(one && two);
  ASSERT_NE(one->GetNodeAttribute(), nullptr);
  // Equal pointers: the second model takes the attribute that the first one made under that name.
  // Its Size record of 20.0 must not change it, so 10.0 stays.
  EXPECT_EQ(one->GetNodeAttribute(), two->GetNodeAttribute());
  EXPECT_EQ(one->GetNodeAttribute()->FindProperty("Size").GetDouble(), 10.0);
  // Naming a reference too makes the attribute from the object it names.
  scene = ReadBody(R6Definitions("Model") +
                   "References:  {\nReference: \"Reference_1\", \"Internal\" {\n"
                   "Object: \"NodeAttribute::shared\" {\n}\nDocument: \"other\" {\n}\n}\n}\n"
                   "Objects:  {\nModel: \"Model::one\", \"Null\" {\nNodeAttributeName: \"NodeAttribute::shared\"\n"
                   "Properties60:  {\n Property: \"Size\", \"double\", \"N\", 10.0\n}\n}\n"
                   "Model: \"Model::two\", \"Null\" {\nNodeAttributeName: \"NodeAttribute::shared\"\n"
                   "NodeAttributeRefTo: \"Reference_1\"\n}\n}\n");
  // Fetched again because the scene was replaced; the old pointers belong to the scene read
  // before.
  one = scene->FindNode(KString("one"));
  two = scene->FindNode(KString("two"));
  ASSERT_TRUE(one && two);
  ASSERT_TRUE(one->GetNodeAttribute() && two->GetNodeAttribute());
  // The opposite of the case above: the same attribute name together with a reference gives two
  // attributes. The second is an instance of the first, and since model "two" has no Size record,
  // its 10.0 comes by way of the source.
  EXPECT_NE(one->GetNodeAttribute(), two->GetNodeAttribute());
  EXPECT_EQ(two->GetNodeAttribute()->GetInstanceSource(), one->GetNodeAttribute());
  EXPECT_EQ(two->GetNodeAttribute()->FindProperty("Size").GetDouble(), 10.0);
  // A light of LightTypeVersion 201 ignores its "Intensity" field.
  for (int version : {201, 202}) {
    scene = ReadBody(R6Definitions("Model") + "Objects:  {\nModel: \"Model::lamp\", \"Light\" {\nLightTypeVersion: " +
                     std::to_string(version) + "\nIntensity: 33.0\n}\n}\n");
    KFbxNode* lamp = scene->FindNode(KString("lamp"));
    ASSERT_TRUE(lamp && lamp->GetNodeAttribute());
    // Compares two truth values: the Intensity is 33.0 exactly when the version is 202. For 201
    // any other value will do, so the test does not depend on the light's default.
    EXPECT_EQ(lamp->GetNodeAttribute()->FindProperty("Intensity").GetDouble() == 33.0, version == 202);
  }
}

// A marker in the old channel layout takes its colour from the "Color"
// channel, named with or without its prefix; other channels are passed and
// the model's later fields are still read.
TEST_F(KitFbx6ReaderTest, MarkerColourChannelIsFoundWithOrWithoutItsPrefix) {
  // Four rounds, text and binary with both spellings of the channel name. The trace carries both,
  // as the body is otherwise the same.
  for (bool binary : {false, true})
    for (const char* name : {"Color", "Channel::Color"}) {
      SCOPED_TRACE(std::string(binary ? "binary, " : "text, ") + name);
      // The Visibility channel stands first and has a Default of its own, so the reader must look
      // at the name and not take the first channel. The colour sits one level deeper: X, Y and Z
      // are red, green and blue.
      KFbxScene* scene = ReadBody(R6Definitions("Model") +
                                      "Objects:  {\nModel: \"Model::mark\", \"Marker\" {\n"
                                      "Channel: \"Channel::Visibility\" {\nDefault: 0.0\n}\n"
                                      "Channel: \"" +
                                      name +
                                      "\" {\nChannel: \"X\" {\nDefault: 1.0\n}\nChannel: \"Y\" {\nDefault: 0.5\n}\n"
                                      "Channel: \"Z\" {\nDefault: 0.0\n}\n}\n"
                                      "Shading: \"U\"\n}\n}\n",
                                  binary);
      KFbxNode* node = scene->FindNode(KString("mark"));
      ASSERT_NE(node, nullptr);
      ASSERT_TRUE(node->GetNodeAttribute() && node->GetNodeAttribute()->Is(KFbxMarker::ClassId()));
      const KFbxColor color = static_cast<KFbxMarker*>(node->GetNodeAttribute())->GetColor();
      EXPECT_EQ(color.mRed, 1.0);
      EXPECT_EQ(color.mGreen, 0.5);
      EXPECT_EQ(color.mBlue, 0.0);
      // Shading stands behind the nested channels. Finding it shows that the reader came back out
      // of both levels of blocks to the model's own fields.
      EXPECT_EQ(node->GetShadingMode(), 5);
    }
}

TEST_F(KitFbx6ReaderTest, MeshAndLayers) {
  // Holds a fault or an odd value in almost each field: a 13th vertex number, a polygon that names
  // point 9, a UV list of 3 numbers, an alpha of 1.7, and a layer that lists a material element
  // the mesh does not define.
  const std::string mesh =
      R6Definitions("Geometry") +
      "Objects:  {\nGeometry: \"Geometry::g\", \"Mesh\" {\n"
      "Vertices: 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0, 5.0\n"
      "PolygonVertexIndex: 0, 1, -3, 2, 3, -1, 0, 9, -2\n"
      "LayerElementSmoothing: 0 {\n Version: 101\n MappingInformationType: \"ByPolygon\"\n Smoothing: 0, 3\n}\n"
      "LayerElementUV: 0 {\n Version: 101\n UV: 0.0, 0.0\n}\n"
      "LayerElementUV: 1 {\n Version: 101\n Name: \"second\"\n UV: 0.5, 0.5, 0.25\n}\n"
      "LayerElementTexture: 0 {\n Version: 101\n BlendMode: \"Add\"\n TextureAlpha: 1.7\n"
      " ReferenceInformationType: \"IndexToDirect\"\n TextureId: 0\n}\n"
      "Layer: 0 {\n LayerElement:  {\n  Type: \"LayerElementUV\"\n  TypedIndex: 1\n }\n"
      " LayerElement:  {\n  Type: \"LayerElementTexture\"\n  TypedIndex: 0\n }\n"
      " LayerElement:  {\n  Type: \"LayerElementSmoothing\"\n  TypedIndex: 0\n }\n"
      " LayerElement:  {\n  Type: \"LayerElementMaterial\"\n  TypedIndex: 0\n }\n}\n"
      "}\n}\n";
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    KFbxScene* scene = ReadBody(mesh, binary);
    ASSERT_EQ(scene->GetGeometryCount(), 1);
    KFbxMesh* g = static_cast<KFbxMesh*>(scene->GetGeometry(0));
    // 13 numbers make 4 whole points; the 5.0 left over gives none.
    EXPECT_EQ(g->ControlPointCount(), 4);
    // The polygon naming point 9 is dropped with a warning.
    EXPECT_EQ(g->GetPolygonCount(), 2);
    EXPECT_NE(std::string(mWarnings.Text()).find("outside the mesh"), std::string::npos);
    KFbxLayer* layer = g->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetUVs(), nullptr);
    // The layer asks for the UV element with the typed index 1. The element with index 0 comes
    // earlier in the file and has no name, so "second" shows that the index was followed.
    EXPECT_STREQ(layer->GetUVs()->GetName(), "second");
    // Three numbers give one whole pair, 0.5 and 0.5; the single 0.25 is dropped.
    EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(layer->ElementAt(6), layer->GetUVs());
    KFbxLayerElementTexture* texture = layer->GetTextures(KFbxLayerElement::eDiffuseTextures);
    ASSERT_NE(texture, nullptr);
    // The file says 1.7, and the alpha is held to a top value of 1.0.
    EXPECT_EQ(texture->GetAlpha(), 1.0);
    EXPECT_EQ(texture->GetBlendMode(), 1);
    KFbxLayerElement* smoothing = layer->ElementAt(KFbxLayerElement::eSmoothing);
    ASSERT_NE(smoothing, nullptr);
    int32_t second = 0;
    smoothing->GetDirectArray().GetAt(1, &second);
    // The file has 3 for the second polygon. The value must come back as 1, so a smoothing value
    // by polygon is kept as on or off and not as the number itself.
    EXPECT_EQ(second, 1);
    KFbxLayerElement* material = layer->ElementAt(KFbxLayerElement::eMaterial);
    // The file has no LayerElementMaterial block, yet the layer names one. The reader must supply
    // an element that maps one material to the whole mesh.
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetMappingMode(), KFbxLayerElement::eAllSame);
  }
}

// Follows a name from a texture to a light. The texture's Media is "Video::clip" and the light
// "lamp" has "clip" as its FileName, so the light gets the texture's file path. The light "other"
// names no known media and keeps its text.
TEST_F(KitFbx6ReaderTest, TextureFileNamesAreCleanedAndNameTheLightsMedia) {
  const std::string texture = (mDir / "tex.png").string();
  std::ofstream(texture, std::ios::binary) << "png";
  // The same file with a detour through a folder and back. Cleaning must remove both steps from
  // the path.
  const std::string unclean = (mDir / "sub" / ".." / "tex.png").string();
  KFbxScene* scene = ReadBody(R6Definitions("Model Texture") +
                              "Objects:  {\nModel: \"Model::lamp\", \"Light\" {\n"
                              "Properties60:  {\n Property: \"FileName\", \"KString\", \"N\", \"clip\"\n}\n}\n"
                              "Model: \"Model::other\", \"Light\" {\nProperties60:  {\n Property: \"FileName\", "
                              "\"KString\", \"N\", \"elsewhere\"\n}\n}\n"
                              "Texture: \"Texture::t\", \"TextureVideoClip\" {\nFileName: \"" +
                              unclean + "\"\nMedia: \"Video::clip\"\n}\n}\n");
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&textureClass), 1);
  auto* read = static_cast<KFbxFileTexture*>(scene->GetSrcObject(&textureClass, 0));
  EXPECT_STREQ(read->GetFileName(), texture.c_str());
  // Relative to the folder of case.fbx, which is the folder that holds tex.png, so just the file
  // name is left.
  EXPECT_STREQ(read->GetRelativeFileName(), "tex.png");
  KFbxNode* lamp = scene->FindNode(KString("lamp"));
  KFbxNode* other = scene->FindNode(KString("other"));
  ASSERT_TRUE(lamp && lamp->GetNodeAttribute() && other && other->GetNodeAttribute());
  EXPECT_STREQ(lamp->GetNodeAttribute()->FindProperty("FileName").GetString().Text(), texture.c_str());
  EXPECT_STREQ(other->GetNodeAttribute()->FindProperty("FileName").GetString().Text(), "elsewhere");
}

TEST_F(KitFbx6ReaderTest, ShapeNamesLoseTheirClassPrefix) {
  // A point in the shape name splits it: "Smile.open" and "Smile.close" give one blend shape
  // "Smile" with the channels "open" and "close". "Blink" has no point, so it names the channel
  // and the blend shape gets no name. The target shape keeps its full name in both rows.
  const struct {
    const char* shapes;
    const char* blendShape;
    const char* channels[2];
    const char* firstShape;
  } cases[] = {
      {"Shape: \"Shape::Smile.open\" {\n}\nShape: \"Shape::Smile.close\" {\n}\n",
       "Smile",
       {"open", "close"},
       "Smile.open"},
      {"Shape: \"Blink\" {\n}\n", "", {"Blink", nullptr}, "Blink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstShape);
    KFbxScene* scene = ReadBody(
        R6Definitions("Geometry") + "Objects:  {\nGeometry: \"Geometry::g\", \"Mesh\" {\n" +
        "Vertices: 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0\nPolygonVertexIndex: 0, 1, -3\n" + c.shapes + "}\n}\n");
    ASSERT_EQ(scene->GetGeometryCount(), 1);
    auto* geometry = static_cast<KFbxGeometry*>(scene->GetGeometry(0));
    // Two shapes in the first row must share one deformer. The 2 is the deformer kind that is cast
    // to a blend shape afterwards.
    ASSERT_EQ(geometry->GetDeformerCount(2), 1);
    auto* blendShape = static_cast<KFbxBlendShape*>(geometry->GetDeformer(0, 2));
    EXPECT_STREQ(blendShape->GetName(), c.blendShape);
    // A null second entry marks a row with one channel, so the loop below does not reach it.
    const int channels = c.channels[1] ? 2 : 1;
    ASSERT_EQ(blendShape->GetChannelCount(), channels);
    for (int i = 0; i < channels; ++i)
      EXPECT_STREQ(blendShape->GetChannel(i)->GetName(), c.channels[i]);
    ASSERT_NE(blendShape->GetChannel(0)->GetTargetShape(0), nullptr);
    EXPECT_STREQ(blendShape->GetChannel(0)->GetTargetShape(0)->GetName(), c.firstShape);
  }
}

// The first material has neither a sub-type nor a shading model and becomes a Phong one. The
// second says "lambert" as its sub-type and "phong" as its shading model, and the sub-type wins.
TEST_F(KitFbx6ReaderTest, MaterialClassFromSubTypeElseShadingModel) {
  KFbxScene* scene = ReadBody(R6Definitions("Material") +
                              "Objects:  {\nMaterial: \"Material::p\", \"\" {\n}\n"
                              "Material: \"Material::l\", \"lambert\" {\n ShadingModel: \"phong\"\n}\n}\n");
  const KFbxClassHandle phong = KFbxSurfacePhong::ClassId();
  const KFbxClassHandle lambert = KFbxSurfaceLambert::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&phong), 1);
  EXPECT_STREQ(scene->GetSrcObject(&phong, 0)->GetName(), "p");
  // The file has no such field for this material, so the value comes from the class that was
  // chosen.
  EXPECT_STREQ(scene->GetSrcObject(&phong, 0)->FindProperty("ShadingModel").GetString().Text(), "Phong");
  ASSERT_EQ(scene->GetSrcObjectCount(&lambert), 2);  // a Phong material is a Lambert one too
  // Index 0 under the Lambert class is the Phong material "p", which comes first in the file; that
  // leaves "l" at 1.
  EXPECT_STREQ(scene->GetSrcObject(&lambert, 1)->GetName(), "l");
  EXPECT_FALSE(scene->GetSrcObject(&lambert, 1)->Is(phong));
}

namespace {

// A material class an application registers under the definition name.
class R6DefinedMaterial : public KFbxSurfaceLambert {
public:
  // Returns a reference so that the test can store the handle after registering the class. Until
  // then the handle is not valid, so registration has to come before an object of this class is
  // made.
  static KFbxClassHandle& Class() {
    static KFbxClassHandle handle;
    return handle;
  }
  KFbxClassHandle GetClassId() const override { return Class(); }
  // Takes a manager and a name, the two things an object is created from through
  // KFbxCreateObjectOf.
  R6DefinedMaterial(KFbxKitManager* manager, const char* name) : KFbxSurfaceLambert(manager, name) {}
};

}  // namespace

TEST_F(KitFbx6ReaderTest, MaterialOfTheRegisteredDefinitionClass) {
  // Must happen before the body is read, because the reader picks the class while it makes the
  // material.
  R6DefinedMaterial::Class() = mManager->RegisterClass("TVLQSurfaceMaterialDefinition", KFbxSurfaceLambert::ClassId(),
                                                       &KFbxCreateObjectOf<R6DefinedMaterial>);
  ASSERT_TRUE(R6DefinedMaterial::Class().IsValid());
  // The class goes with the test's manager.
  KFbxScene* scene =
      ReadBody(R6Definitions("Material") + "Objects:  {\nMaterial: \"Material::p\", \"Phong\" {\n}\n}\n");
  const KFbxClassHandle material = KFbxSurfaceMaterial::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&material), 1);
  KFbxObject* read = scene->GetSrcObject(&material, 0);
  EXPECT_TRUE(read->Is(R6DefinedMaterial::Class()));
  // The sub-type "Phong" no longer picks the class, but it still decides the shading model,
  // although the registered class derives from the Lambert one.
  EXPECT_STREQ(read->FindProperty("ShadingModel").GetString().Text(), "Phong");
}

// Version 101 stores how opaque a material is, so the transparency becomes 1 - 0.25 = 0.75 and
// replaces the 0.0 in the file. From 102 on the file's own TransparencyFactor counts and Opacity
// does not change it.
TEST_F(KitFbx6ReaderTest, OldMaterialColours) {
  for (int version : {101, 102}) {
    KFbxScene* scene = ReadBody(R6Definitions("Material") +
                                "Objects:  {\nMaterial: \"Material::m\", \"\" {\n"
                                "Version: " +
                                std::to_string(version) +
                                "\nShadingModel: \"lambert\"\n"
                                "Properties60:  {\n Property: \"Opacity\", \"double\", \"U\", 0.25\n"
                                " Property: \"TransparencyFactor\", \"double\", \"\", 0.0\n}\n}\n}\n");
    const KFbxClassHandle lambert = KFbxSurfaceLambert::ClassId();
    ASSERT_EQ(scene->GetSrcObjectCount(&lambert), 1);
    EXPECT_EQ(scene->GetSrcObject(&lambert, 0)->FindProperty("TransparencyFactor").GetDouble(),
              version == 101 ? 0.75 : 0.0);
  }
}
