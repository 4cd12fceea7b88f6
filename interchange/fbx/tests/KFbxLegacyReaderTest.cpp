// The legacy reader: small 5.x files built as field trees and written by the
// field file (binary and ASCII 5800) or as ASCII text of other versions, read
// through the reader and the importer: layout detection, the model layout's
// models, hierarchy, meshes, materials, textures, cameras, settings and
// takes, the object layout's definitions, objects and connections, the
// summary and take list, and legacy content nested in an FBX 7 field file.

#include "KitFbxWriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "KitFbxRoadFixture.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <cmath>
#include <limits>
#include <variant>

namespace {

// ---- Field trees -----------------------------------------------------------------------

struct LrChar {
  // Wrapped in a struct so that a letter is its own kind of value in the variant. A letter is
  // written with WriteChar, or without quotes in text, while the same letter given as a string is
  // written as a string, in quotes.
  char letter;
};
using LrValue = std::variant<int32_t, int64_t, double, std::string, LrChar>;

// One field of a file: a name, its values in order and, when the block flag is set, nested fields.
// The flag is kept apart from the children because a block may be empty: B("CHARACTER", {}, {})
// writes a pair of braces with nothing inside, whereas F("CHARACTER") would write none. Children
// of a field without the flag are not written.
struct LrField {
  std::string name;
  std::vector<LrValue> values;
  std::vector<LrField> children;
  bool block = false;
};

LrField F(const char* name, std::vector<LrValue> values = {}) { return LrField{name, std::move(values), {}, false}; }
LrField B(const char* name, std::vector<LrValue> values, std::vector<LrField> children) {
  return LrField{name, std::move(values), std::move(children), true};
}
LrValue S(const char* text) { return std::string(text); }
// Forces the 64-bit alternative. A plain literal 0 would pick int32_t and be written with
// WriteInt, but key times and take ranges are 64-bit, so they are given as L(0).
LrValue L(int64_t value) { return value; }
LrValue C(char letter) { return LrChar{letter}; }
using LrTree = std::vector<LrField>;

// Writes the tree depth first through the field file. The values of a field must come before its
// block, and the begin and end calls have to nest exactly, which the recursion gives by itself. A
// variant holds one alternative at a time, so just one of the tests below matches per value and
// the order of the values is kept.
void LrWriteFields(KFbxFieldFile& file, const LrTree& fields) {
  for (const LrField& field : fields) {
    file.BeginField(field.name.c_str());
    for (const LrValue& value : field.values) {
      if (const auto* i = std::get_if<int32_t>(&value)) file.WriteInt(*i);
      if (const auto* l = std::get_if<int64_t>(&value)) file.WriteInt64(*l);
      if (const auto* d = std::get_if<double>(&value)) file.WriteDouble(*d);
      if (const auto* s = std::get_if<std::string>(&value)) file.WriteString(s->c_str());
      if (const auto* c = std::get_if<LrChar>(&value)) file.WriteChar(c->letter);
    }
    if (field.block) {
      file.BeginBlock();
      LrWriteFields(file, field.children);
      file.EndBlock();
    }
    file.EndField();
  }
}

// The ASCII text of a tree (for versions the field file does not write).
void LrWriteText(std::ostream& out, const LrTree& fields, int depth) {
  // Mirrors LrWriteFields in text form: name, colon, values parted by commas, then the block in
  // braces one tab deeper. Strings go out between quotes without escaping, so a test string must
  // not contain a double quote.
  for (const LrField& field : fields) {
    out << std::string(size_t(depth), '\t') << field.name << ": ";
    for (size_t i = 0; i < field.values.size(); ++i) {
      const LrValue& value = field.values[i];
      if (i) out << ",";
      if (const auto* n = std::get_if<int32_t>(&value)) out << *n;
      if (const auto* l = std::get_if<int64_t>(&value)) out << *l;
      if (const auto* d = std::get_if<double>(&value)) {
        // Seventeen significant digits let a double survive the trip through text unchanged. A
        // whole number would print without a point, so ".0" is added: 1.0 prints as "1" and
        // becomes "1.0", which keeps it a real number in the file instead of an integer. Text with
        // a point or an exponent stays as it is.
        std::ostringstream number;
        number.precision(17);
        number << *d;
        const std::string text = number.str();
        out << text << (text.find_first_of(".eE") == std::string::npos ? ".0" : "");
      }
      if (const auto* s = std::get_if<std::string>(&value)) out << '"' << *s << '"';
      if (const auto* c = std::get_if<LrChar>(&value)) out << c->letter;
    }
    if (field.block) {
      out << " {\n";
      LrWriteText(out, field.children, depth + 1);
      out << std::string(size_t(depth), '\t') << "}\n";
    } else {
      out << "\n";
    }
  }
}

// A unit quad split into two triangles, with one material and one texture.
LrField LrQuadModel(const char* name, std::vector<LrField> extra = {}) {
  // A negative index closes a polygon and stands for its value negated, minus one: -3 is point 2
  // and -4 is point 3. The six numbers thus give the triangles 0, 1, 2 and 0, 2, 3, which is why
  // tests expect two polygons and point 3 as the last corner of the second.
  std::vector<LrField> fields = {
      F("Version", {232}),
      F("Vertices", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0}),
      F("PolygonVertexIndex", {0, 1, -3, 0, 2, -4}),
  };
  // Extra fields are placed after the vertices and polygons, in the order given. Materials,
  // textures and UV blocks of the tests therefore come when the geometry is already in the file.
  for (LrField& field : extra)
    fields.push_back(std::move(field));
  return B("Model", {S((std::string("Model::") + name).c_str())}, std::move(fields));
}

// The channel block of one vector property: X keyed at 0 s and 1 s.
LrField LrVectorChannel(const char* name, double first, double second) {
  // One second in the time units of the file. The same number appears in the tests that check key
  // times, so all of them have to agree.
  const int64_t second1 = 46186158000LL;
  // An axis always has a default, taken from the first value. Just the keyed axis gets key fields,
  // where the keys lie flat in one list: time, value and a letter per key, so two keys make six
  // values. LrVectorChannel("T", 1.0, 3.0) has X going from 1 to 3 while Y and Z stay at 1.
  auto axis = [&](const char* axisName, bool keyed) {
    std::vector<LrField> curve = {F("Default", {first})};
    if (keyed) {
      curve.push_back(F("KeyVer", {4005}));
      curve.push_back(F("KeyCount", {2}));
      curve.push_back(F("Key", {L(0), first, C('L'), L(second1), second, C('L')}));
    }
    return B("Channel", {S(axisName)}, curve);
  };
  return B("Channel", {S(name)}, {axis("X", true), axis("Y", false), axis("Z", false)});
}

}  // namespace

// Fixture that turns field trees into files and reads them back. Write makes version 5800 files
// through the field file, WriteText makes ASCII files of any version, and Read runs the reader
// over either kind. All readers opened through it share one settings object.
class KitLegacyReaderTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    // The base SetUp must run first, since the settings are created on the manager it prepares.
    // The legacy reader is initialised before any test opens one.
    KitFbxWriterTest::SetUp();
    KFbxLegacyReaderInitialize();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
  }

  // A 5800 file through the field file (binary or ASCII); summary: the body
  // of extension sections after the main one (binary only).
  std::string Write(const char* name, const LrTree& body, bool binary, const std::vector<LrTree>& summaries = {}) {
    // The version is fixed at 5800, so other versions need WriteText. Each summary goes into a
    // section of its own, which is why the current section is ended before the next one is
    // appended. Failures are recorded with EXPECT and the path is returned in any case.
    const std::string path = (mDir / name).string();
    KFbxFieldFile file;
    KFbxFileHeaderRecord header;
    header.fileVersion = 5800;
    EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, &header)) << file.GetLastErrorText();
    LrWriteFields(file, body);
    for (const LrTree& summary : summaries) {
      file.EndSection();
      EXPECT_TRUE(file.AppendSection());
      LrWriteFields(file, summary);
    }
    // Closing completes the file. It has to happen here, since callers open the path as soon as
    // they get it.
    EXPECT_TRUE(file.Close()) << file.GetLastErrorText();
    return path;
  }

  // An ASCII file of any version, as text.
  std::string WriteText(const char* name, const LrTree& body, int version) {
    const std::string path = (mDir / name).string();
    std::ofstream out(path, std::ios::binary);
    // The version number is split into its parts for the first line: 5801 gives 5, then 801 / 100
    // = 8, then 1, so "5.8.1"; 4100 gives "4.1.0". The header block repeats it undivided. The
    // stream is closed when the function returns, so the file is complete for the caller.
    out << "; FBX " << version / 1000 << "." << version % 1000 / 100 << "." << version % 100 << " project file\n"
        << "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: " << version << "\n}\n";
    LrWriteText(out, body, 0);
    return path;
  }

  // Gives back an open reader that the caller must release with KFbxDelete. The settings are
  // attached before the file is opened. A failed open is recorded, but the reader is returned all
  // the same.
  KFbxLegacyReader* Open(const std::string& path) {
    auto* reader = KFbxNew<KFbxLegacyReader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    EXPECT_TRUE(reader->OpenFile(path.c_str(), 0)) << reader->GetLastErrorText();
    return reader;
  }

  // Reads a file into a new scene; result: the read's result.
  KFbxScene* Read(const std::string& path, bool* result = nullptr, KFbxLegacyReader::ELayout* layout = nullptr) {
    KFbxLegacyReader* reader = Open(path);
    // Passing true allows a file without a summary to be counted. For a binary file the counted
    // summary is then appended to the file itself, so a read through this helper can lengthen it
    // on disk; tests that compare bytes must allow for that.
    reader->ReadOptions(true);
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    // A caller that passes a result pointer takes over judging success, which lets a test expect a
    // failed read. Without one a failed read fails the test. The scene is returned in both cases
    // and may then be only partly filled.
    const bool read = reader->ReadDocument(scene);
    if (result)
      *result = read;
    else
      EXPECT_TRUE(read) << reader->GetLastErrorText();
    // The layout has to be asked for before the reader is deleted on the next line. The scene does
    // not go with the reader and is used long after it.
    if (layout) *layout = reader->GetLayout();
    KFbxDelete(reader);
    return scene;
  }

  // Reuses one file name, so each call overwrites the file of the one before. That works in loops
  // because the read has finished and the reader is gone when this returns.
  KFbxScene* ReadTree(const LrTree& body, bool binary = true) { return Read(Write("case.fbx", body, binary)); }

  // Searches the whole hierarchy and returns null when the node is missing, has no attribute or
  // has one of another class. Callers assert on the result before using it.
  static KFbxMesh* MeshOf(KFbxScene* scene, const char* node) {
    KFbxNode* found = scene->GetRootNode()->FindChild(node, true);
    KFbxNodeAttribute* attribute = found ? found->GetNodeAttribute() : nullptr;
    return attribute && attribute->Is(KFbxMesh::ClassId()) ? static_cast<KFbxMesh*>(attribute) : nullptr;
  }
  // The importer's scene holds the two-triangle quad; the importer is deleted.
  void ExpectImportsTheQuad(KFbxImporter* importer) {
    // Deletes the importer at the end, so a caller must not touch it afterwards and should make
    // its checks on the reader first. The ASSERT lines leave just this helper, not the calling
    // test.
    KFbxScene* scene = KFbxScene::Create(mManager, "imported");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetError().GetLastErrorText();
    KFbxMesh* mesh = MeshOf(scene, "Quad");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    importer->Delete();
  }

  // The first layer of the scene's only animation stack (null when the scene
  // has not exactly one stack); stackName receives the stack's name.
  static KFbxAnimLayer* OnlyTakeLayer(KFbxScene* scene, std::string* stackName = nullptr) {
    // The output name is written as soon as the single stack is found and stays as it was
    // otherwise. The class handles are local variables because the queries take their addresses.
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    if (scene->GetSrcObjectCount(&stackClass) != 1) return nullptr;
    auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
    if (stackName) *stackName = stack->GetName();
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    return static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0));
  }

  // Names of the textures on the diffuse channel of the material polygon p
  // of the mesh shows (a layered texture's sources in order), after the
  // read moved the layer textures onto the materials.
  static std::vector<std::string> PolygonDiffuse(KFbxMesh* mesh, int p) {
    // Follows the path from a polygon to its textures: mesh, its first node, the material element
    // of layer 0, the material index, the node's material, and what is connected to its diffuse
    // property. A break anywhere on the way gives an empty list, so an empty result can mean no
    // mesh, no material or no texture; tests that expect one check the mesh first.
    std::vector<std::string> names;
    KFbxNode* node = mesh ? mesh->GetNode(0) : nullptr;
    KFbxLayerElementMaterial* element = mesh && mesh->GetLayer(0) ? mesh->GetLayer(0)->GetMaterials() : nullptr;
    if (!node || !element) return names;
    // With one material for the whole mesh the index array is read at 0 whatever the polygon. In
    // the other modes the polygon number itself is the position, so p must lie within that array.
    const int slot = element->GetMappingMode() == KFbxLayerElement::eAllSame ? 0 : p;
    KFbxObject* material = node->GetMaterial(element->GetIndexArray().GetIntAt(slot));
    if (!material) return names;
    KFbxProperty diffuse = material->FindPropertyByName("DiffuseColor");
    for (int i = 0; i < diffuse.CountSourceObjects(); ++i) {
      KFbxObject* source = diffuse.GetSourceObject(nullptr, i);
      if (source && source->Is(KFbxLayeredTexture::ClassId())) {
        const KFbxClassHandle textureClass = KFbxTexture::ClassId();
        // The sources of a layered texture are added one by one instead of the layered texture
        // itself. A polygon with texture "B" on layer 0 and "A" on layer 1 therefore gives {"B",
        // "A"}, and the order can be compared.
        for (int k = 0; k < source->GetSrcObjectCount(&textureClass); ++k)
          names.emplace_back(source->GetSrcObject(&textureClass, k)->GetName());
      } else if (source && source->Is(KFbxTexture::ClassId())) {
        names.emplace_back(source->GetName());
      }
    }
    return names;
  }

  static double Number(KFbxObject* object, const char* name) {
    // Starts as NaN, which equals nothing. A missing property thus fails any comparison instead of
    // passing for zero.
    double value = std::nan("");
    KFbxProperty property = object->FindPropertyByName(name);
    if (property.IsValid()) property.GetValue(&value, eKFbxNumber);
    return value;
  }

  // Carries options into the reader and results out of it, such as the model count and the current
  // take name. It lives for the whole test, so a value left by an earlier read is still there at
  // the next one.
  KFbxIOSettings* mSettings = nullptr;
};

// ---- Layouts -------------------------------------------------------------------------------

TEST(KitLegacyReaderLayout, VersionsDecideTheLayout) {
  // The Definitions section decides just for 5.8.0. Versions 5.7 and 4.1 have the model layout
  // even with it, while 5.8.1 and 5.9 have the object layout even without it, so the table gives
  // the section the misleading way round in those rows.
  const struct {
    int major, minor, revision;
    bool definitions;
    KFbxLegacyReader::ELayout layout;
  } cases[] = {
      {5, 8, 0, false, KFbxLegacyReader::eModelLayout},  {5, 8, 0, true, KFbxLegacyReader::eObjectLayout},
      {5, 7, 0, true, KFbxLegacyReader::eModelLayout},   {4, 1, 0, true, KFbxLegacyReader::eModelLayout},
      {5, 8, 1, false, KFbxLegacyReader::eObjectLayout}, {5, 9, 0, false, KFbxLegacyReader::eObjectLayout},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KFbxLegacyReader::LayoutOfVersion(c.major, c.minor, c.revision, c.definitions), c.layout)
        << c.major << "." << c.minor << "." << c.revision << " " << c.definitions;
}

TEST_F(KitLegacyReaderTest, FilesAreReadInTheirLayout) {
  const LrTree model = {LrQuadModel("Quad")};
  LrTree withDefinitions = {B("Definitions", {}, {F("ObjectType", {S("Model")})}),
                            B("Objects", {}, {B("Model", {S("Model::Quad"), S("Mesh")}, {F("Version", {232})})})};
  // All files are written while this table is built, before the first is read, so each needs its
  // own name. Versions other than 5800 go through WriteText.
  const struct {
    const char* what;
    std::string path;
    KFbxLegacyReader::ELayout layout;
  } cases[] = {
      {"5.8.0 without Definitions", Write("a.fbx", model, true), KFbxLegacyReader::eModelLayout},
      {"5.8.0 with Definitions", Write("b.fbx", withDefinitions, false), KFbxLegacyReader::eObjectLayout},
      {"5.7", WriteText("c.fbx", model, 5700), KFbxLegacyReader::eModelLayout},
      {"4.x", WriteText("d.fbx", model, 4100), KFbxLegacyReader::eModelLayout},
      {"5.8.1", WriteText("e.fbx", withDefinitions, 5801), KFbxLegacyReader::eObjectLayout},
  };
  for (const auto& c : cases) {
    KFbxLegacyReader::ELayout layout = KFbxLegacyReader::eObjectLayout;
    KFbxScene* scene = Read(c.path, nullptr, &layout);
    EXPECT_EQ(layout, c.layout) << c.what;
    EXPECT_NE(scene->GetRootNode()->FindChild("Quad", true), nullptr) << c.what;
  }
}

TEST_F(KitLegacyReaderTest, ImporterHandsFilesBelowVersion6ToThisReader) {
  const std::string path = Write("probe.fbx", {LrQuadModel("Quad")}, true);
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, mSettings)) << importer->GetError().GetLastErrorText();
  // The format is given as -1, so the importer has to recognise the file by itself. The cast
  // proves that it chose the legacy reader and not just some reader that can cope with the file.
  EXPECT_NE(dynamic_cast<KFbxLegacyReader*>(importer->GetReader()), nullptr);
  ExpectImportsTheQuad(importer);
}

TEST_F(KitLegacyReaderTest, ImporterReadsAMemoryStreamWithoutACopy) {
  const std::string content = kitfbx::ReadText(Write("stream.fbx", {LrQuadModel("Quad")}, true));
  std::vector<char> bytes(content.begin(), content.end());
  KFbxStream* stream = KFbxNew<KFbxStream>();
  // The stream is opened on the vector's own buffer, so the vector must stay alive and keep its
  // size until the import is over.
  ASSERT_TRUE(stream->OpenMemory(bytes.data(), bytes.size(), false));
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(stream)) << importer->GetError().GetLastErrorText();
  ASSERT_NE(dynamic_cast<KFbxLegacyReader*>(importer->GetReader()), nullptr);
  // An empty name shows that the content was not first put into a temporary file. This has to be
  // checked before the import helper, which deletes the importer.
  EXPECT_TRUE(importer->GetReader()->GetTemporaryCopy().IsEmpty());
  ExpectImportsTheQuad(importer);
}

// ---- Model layout scene ------------------------------------------------------------------

class KitLegacyReaderForms : public KitLegacyReaderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KitLegacyReaderForms, ModelLayoutScene) {
  // The same tree is written as ASCII and as binary and must give the same scene. Several values
  // are there for an edge: an empty entry among the children, a texture alpha above 1, two version
  // fields in the camera, and a time mode that does not exist.
  const LrTree body = {
      B("Model", {S("Model::Root")},
        {F("Version", {232}), F("Type", {S("Null")}),
         F("Children", {S("Model::Quad"), S("Model::Eye"), S(""), S("Model::Lamp")})}),
      LrQuadModel(
          "Quad",
          {F("Hidden", {S("true")}),
           B("Material", {S("Material::Red")},
             {F("ShadingModel", {S("Phong")}), F("Diffuse", {1.0, 0.0, 0.0}), F("Shininess", {64.0}),
              F("Alpha", {0.25})}),
           B("Texture", {S("Texture::Bricks")},
             {F("Media", {S("Video::Clip")}), F("TextureAlpha", {1.5}), F("Texture_Mapping_Type", {S("UV")})}),
           F("MaterialAssignation", {S("AllSame")}), F("Materials", {0}),
           B("GeometryUVInfo", {},
             {F("MappingInformationType", {S("ByPolygon")}), F("TextureUV", {0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0}),
              F("TextureVertexIndex", {0, 1, 2, 0, 2, 3})})}),
      B("Model", {S("Model::Eye")},
        {F("Version", {232}), F("Type", {S("Camera")}), F("Version", {250}), F("Position", {1.0, 2.0, 3.0}),
         F("FocalLength", {50.0}), F("Aperture", {30.0}), F("Media", {S("Video::Plate")}), F("ShowAudio", {1})}),
      B("Model", {S("Model::Lamp")}, {F("Version", {232}), F("Type", {S("Light")}), F("LightType", {1})}),
      B("Media", {},
        {B("Video", {}, {B("Video", {S("Video::Clip")}, {F("Type", {S("Clip")}), F("Filename", {S("bricks.png")})})})}),
      B("Settings", {}, {F("FrameRate", {S("0.0")}), F("TimeMode", {999})}),
      B("Takes", {},
        {F("Current", {S("Walk")}),
         B("Take", {S("Walk")},
           {F("LocalTime", {L(0), L(46186158000LL)}),
            B("Model", {S("Model::Root")}, {B("Channel", {S("Transform")}, {LrVectorChannel("T", 1.0, 3.0)})})})}),
  };
  KFbxScene* scene = Read(Write(GetParam() ? "scene.fbx" : "scene_ascii.fbx", body, GetParam()));
  KFbxNode* root = scene->GetRootNode()->FindChild("Root", false);
  ASSERT_NE(root, nullptr);
  // "Children" stops at the empty value: "Lamp" hangs from the scene root.
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_STREQ(root->GetChild(0)->GetName(), "Quad");
  EXPECT_STREQ(root->GetChild(1)->GetName(), "Eye");
  EXPECT_NE(scene->GetRootNode()->FindChild("Lamp", false), nullptr);
  KFbxNode* quad = root->GetChild(0);
  // The field "Hidden" holds the text "true" here. ModelFields shows the other side: with the text
  // "Yes" the node stays visible.
  EXPECT_FALSE(quad->GetVisibility());
  KFbxMesh* mesh = MeshOf(scene, "Quad");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->ControlPointCount(), 4);
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  // The last stored index, -4, closes the second triangle and stands for point 3.
  EXPECT_EQ(mesh->PolygonVertexAt(1, 2), 3);
  // Per-corner UVs of the first texture channel.
  KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures);
  ASSERT_NE(uvs, nullptr);
  // The file says "ByPolygon" but lists an index for each corner, and the reader turns that into
  // per-corner mapping. Two triangles with three corners give six indices, and the last of them
  // points at the fourth UV pair.
  EXPECT_EQ(uvs->GetMappingMode(), KFbxLayerElement::eByPolygonVertex);
  EXPECT_EQ(uvs->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  ASSERT_EQ(uvs->GetIndexArray().GetCount(), 6);
  EXPECT_EQ(uvs->GetIndexArray().GetIntAt(5), 3);
  EXPECT_EQ(uvs->GetDirectArray().GetVector2Copy(2)[1], 1.0);
  // Material colours after the legacy conversions (5800: shininess unchanged).
  ASSERT_EQ(scene->GetMaterialCount(), 1);
  KFbxObject* material = scene->GetMaterial(0);
  EXPECT_STREQ(material->GetName(), "Red");
  // The file gives an alpha, the scene keeps a transparency: 1 - 0.25 = 0.75.
  EXPECT_DOUBLE_EQ(Number(material, "TransparencyFactor"), 0.75);
  EXPECT_DOUBLE_EQ(Number(material, "ShininessExponent"), 64.0);
  EXPECT_DOUBLE_EQ(Number(material, "DiffuseFactor"), 1.0);
  // The texture with its clip's file.
  ASSERT_EQ(scene->GetTextureCount(), 1);
  auto* texture = static_cast<KFbxFileTexture*>(scene->GetTexture(0));
  // The file says 1.5, which is held to the upper bound of 1.
  EXPECT_EQ(texture->GetDefaultAlpha(), 1.0);
  // The file name is reached in two steps: the texture names the clip "Video::Clip" as its media,
  // and the clip's own block under "Media" holds "bricks.png".
  EXPECT_NE(std::string(texture->GetFileName()).find("bricks.png"), std::string::npos);
  EXPECT_EQ(PolygonDiffuse(mesh, 0), std::vector<std::string>({texture->GetName()}));
  // Camera of version 250: focal length and media, not the aperture.
  auto* camera = static_cast<KFbxCamera*>(root->GetChild(1)->GetNodeAttribute());
  ASSERT_TRUE(camera && camera->Is(KFbxCamera::ClassId()));
  EXPECT_DOUBLE_EQ(Number(camera, "FocalLength"), 50.0);
  EXPECT_STREQ(camera->GetBackgroundMediaName(), "Plate");
  // "FrameRate" "0.0" with an unknown "TimeMode" gives mode 6.
  EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), 6);
  // The take's key times and values.
  KFbxAnimLayer* layer = OnlyTakeLayer(scene);
  ASSERT_NE(layer, nullptr);
  KFbxAnimCurveNode* node = root->LclTranslation.GetCurveNode(layer, false);
  ASSERT_NE(node, nullptr);
  KFbxAnimCurve* curve = node->GetCurve(0);
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->GetKeyCount(), 2);
  // The key's time must come back to the last unit, since it is a whole number, while the value is
  // compared as a float.
  EXPECT_EQ(curve->KeyGet(1).GetTime().Get(), 46186158000LL);
  EXPECT_FLOAT_EQ(curve->GetKeyValue(1), 3.0f);
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  EXPECT_STREQ(active.Text(), "Walk");
}

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, KitLegacyReaderForms, ::testing::Values(false, true));

// ---- Edge cases of meshes ----------------------------------------------------------------

TEST_F(KitLegacyReaderTest, MeshBlocks) {
  // Eight corner points. The model below adds six quads, so per-polygon data needs 6 values and
  // per-point data 8 entries. Each quad ends with a negative index: in the first one -4 stands for
  // point 3.
  const std::vector<double> cube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  // Makes a fresh cube for each case and puts the extra fields after its geometry. Whatever a case
  // does not add is absent from the file, so each check sees the effect of its own fields.
  auto cubeModel = [&](std::vector<LrField> extra) {
    std::vector<LrValue> points(cube.begin(), cube.end());
    std::vector<LrField> fields = {
        F("Vertices", points),
        F("PolygonVertexIndex", {0, 1, 2, -4, 4, 5, 6, -8, 0, 1, 5, -5, 2, 3, 7, -7, 0, 3, 7, -5, 1, 2, 6, -6})};
    for (LrField& field : extra)
      fields.push_back(std::move(field));
    return LrTree{B("Model", {S("Model::Cube")}, std::move(fields))};
  };
  // A colour has four components. For eight points 32 values are right, while 28 make just seven
  // colours and do not fit.
  std::vector<LrValue> colours32, colours28;
  for (int i = 0; i < 32; ++i)
    colours32.push_back(0.5);
  for (int i = 0; i < 28; ++i)
    colours28.push_back(0.5);
  // Each case pairs a cube with a check of the mesh read from it. An ASSERT within a check leaves
  // that check alone, and the loop goes on with the next case; the trace names the case in the
  // failure message.
  const struct {
    const char* what;
    LrTree body;
    std::function<void(KFbxMesh*)> check;
  } cases[] = {
      {"six groups", cubeModel({F("PolygonGroup", {1, 1, 2, 2, 3, 3})}),
       [](KFbxMesh* mesh) {
         EXPECT_EQ(mesh->PolygonGroupOf(2), 2);
         KFbxLayerElementPolygonGroup* groups = mesh->GetLayer(0)->GetPolygonGroups();
         ASSERT_NE(groups, nullptr);
         EXPECT_EQ(groups->GetMappingMode(), KFbxLayerElement::eByPolygon);
         EXPECT_EQ(groups->GetReferenceMode(), KFbxLayerElement::eIndex);
         EXPECT_EQ(groups->GetIndexArray().GetIntAt(5), 3);
       }},
      {"groups of the wrong count", cubeModel({F("PolygonGroup", {1, 1, 2})}),
       [](KFbxMesh* mesh) {
         // Three values for six polygons: the list is dropped as a whole, not applied to the first
         // three.
         EXPECT_EQ(mesh->PolygonGroupOf(2), 0);
         EXPECT_TRUE(!mesh->GetLayer(0) || !mesh->GetLayer(0)->GetPolygonGroups());
       }},
      {"32 colour values for 8 points",
       cubeModel({B("VertexColorInfo", {}, {F("MappingInformationType", {S("ByVertice")}), F("Colors", colours32)})}),
       [](KFbxMesh* mesh) {
         KFbxLayerElementVertexColor* colours = mesh->GetLayer(0)->GetVertexColors();
         ASSERT_NE(colours, nullptr);
         EXPECT_EQ(colours->GetDirectArray().GetCount(), 8);
         EXPECT_EQ(colours->GetReferenceMode(), KFbxLayerElement::eDirect);
       }},
      {"28 colour values for 8 points",
       cubeModel({B("VertexColorInfo", {}, {F("MappingInformationType", {S("ByVertice")}), F("Colors", colours28)})}),
       [](KFbxMesh* mesh) {
         KFbxLayerElementVertexColor* colours = mesh->GetLayer(0)->GetVertexColors();
         ASSERT_NE(colours, nullptr);
         // With a wrong number of values the colour element is still made, but it stays empty.
         // Code that uses it must look at the count and not just at the pointer.
         EXPECT_EQ(colours->GetDirectArray().GetCount(), 0);
         EXPECT_EQ(colours->GetIndexArray().GetCount(), 0);
       }},
      {"material by polygon", cubeModel({F("MaterialAssignation", {S("ByPolygon")})}),
       [](KFbxMesh* mesh) {
         KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
         ASSERT_NE(materials, nullptr);
         EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eByPolygon);
         // The file gives the mode without a list of materials, and the element still gets one
         // index for each of the six polygons.
         EXPECT_EQ(materials->GetIndexArray().GetCount(), 6);
       }},
      {"UVType 2", cubeModel({B("Texture", {S("Texture::T")}, {}), F("UVType", {2})}),
       [](KFbxMesh* mesh) {
         KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures);
         ASSERT_NE(uvs, nullptr);
         EXPECT_EQ(uvs->GetMappingMode(), KFbxLayerElement::eByPolygon);
       }},
      {"GeometryVersion 120 completes the texture layers",
       cubeModel({F("GeometryVersion", {120}), B("Texture", {S("Texture::A")}, {F("Media", {S("a")})}),
                  B("Texture", {S("Texture::B")}, {F("Media", {S("b")})}),
                  B("Texture", {S("Texture::C")}, {F("Media", {S("c")})}), F("TextureMode", {S("ByPolygon")}),
                  F("TextureId", {0, 1, 2, 2, 1, 0}),
                  B("GeometryLayer", {}, {B("LayerTextureInfo", {}, {F("TextureMode", {2}), F("TextureId", {0})})})}),
       [](KFbxMesh* mesh) {
         // Layer 0's indices reach 2: its direct array is filled from the model
         // textures, so the layers move onto the materials, each polygon
         // keeping its own layer-0 texture over layer 1's.
         ASSERT_EQ(mesh->GetLayerCount(), 2);
         EXPECT_EQ(mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures), nullptr);
         // The ids 0, 1, 2, 2, 1, 0 pick A, B, C, C, B, A on layer 0, and layer 1 adds A to all of
         // them.
         const char* const expected[] = {"A", "B", "C", "C", "B", "A"};
         for (int p = 0; p < 6; ++p)
           EXPECT_EQ(PolygonDiffuse(mesh, p), std::vector<std::string>({expected[p], "A"})) << "polygon " << p;
         // The cube had no material. The six polygons use three different texture pairs, A with A,
         // B with A and C with A, and each pair gets one material.
         EXPECT_EQ(mesh->GetNode(0)->GetMaterialCount(), 3);
       }},
      {"a texture index past the texture list completes with the first texture",
       cubeModel({F("GeometryVersion", {120}), B("Texture", {S("Texture::A")}, {F("Media", {S("a")})}),
                  B("Texture", {S("Texture::B")}, {F("Media", {S("b")})}), F("TextureMode", {S("ByPolygon")}),
                  F("TextureId", {0, 3, 1, 1, 1, 1}),
                  B("GeometryLayer", {}, {B("LayerTextureInfo", {}, {F("TextureMode", {2}), F("TextureId", {1})})})}),
       [](KFbxMesh* mesh) {
         // Index 3 of layer 0 reaches the appended first texture.
         ASSERT_EQ(mesh->GetLayerCount(), 2);
         // The ids are 0, 3, 1, 1, 1, 1 for a list that holds just A and B. Polygon 1 with its id
         // of 3 ends up with A, and layer 1, whose id is 1, adds B throughout.
         const char* const expected[] = {"A", "A", "B", "B", "B", "B"};
         for (int p = 0; p < 6; ++p)
           EXPECT_EQ(PolygonDiffuse(mesh, p), std::vector<std::string>({expected[p], "B"})) << "polygon " << p;
       }},
      {"a texture index far outside the texture list completes nothing",
       cubeModel({F("GeometryVersion", {120}), B("Texture", {S("Texture::A")}, {F("Media", {S("a")})}),
                  F("TextureId", {0, 1000000000}),
                  B("GeometryLayer", {}, {B("LayerTextureInfo", {}, {F("TextureMode", {2}), F("TextureId", {0})})})}),
       [](KFbxMesh* mesh) {
         KFbxLayerElementTexture* zero = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
         ASSERT_NE(zero, nullptr);
         // The direct array must not grow to meet the index 1000000000. It keeps the one texture
         // the model has, and the texture element stays on the layer instead of moving onto the
         // materials.
         EXPECT_EQ(zero->GetDirectArray().GetCount(), 1);
       }},
      {"layer texture numbers count within their layer",
       cubeModel({F("GeometryVersion", {200}), B("Texture", {S("Texture::A")}, {F("Media", {S("a")})}),
                  B("Texture", {S("Texture::B")}, {F("Media", {S("b")})}),
                  B("GeometryLayer", {}, {B("LayerTextureInfo", {}, {F("TextureMode", {2}), F("TextureId", {0})})}),
                  B("GeometryLayer", {}, {B("LayerTextureInfo", {}, {F("TextureMode", {2}), F("TextureId", {0})})}),
                  B("GeometryLayer", {}, {B("LayerTextureInfo", {}, {F("TextureMode", {2}), F("TextureId", {5})})})}),
       [](KFbxMesh* mesh) {
         // The model itself makes layer 0 and the three GeometryLayer blocks make layers 1 to 3.
         // The first two blocks both say texture 0 and still get A and B, since the number is not
         // an index into the model's whole list. The third says 5, which its layer does not have,
         // and gets no texture.
         ASSERT_EQ(mesh->GetLayerCount(), 4);
         auto first = [mesh](int layer) {
           KFbxLayerElementTexture* t = mesh->GetLayer(layer)->GetTextures(KFbxLayerElement::eDiffuseTextures);
           return t && t->GetDirectArray().GetCount() > 0 ? t->GetDirectArray().GetReferenceAt(0) : nullptr;
         };
         ASSERT_NE(first(1), nullptr);
         ASSERT_NE(first(2), nullptr);
         EXPECT_STREQ(first(1)->GetName(), "A");
         EXPECT_STREQ(first(2)->GetName(), "B");
         EXPECT_EQ(first(3), nullptr);
       }},
      {"UVId out of range",
       cubeModel(
           {B("GeometryLayer", {},
              {B("LayerTextureInfo", {},
                 {F("UVMode", {4}), F("UVCount", {1}), F("UV", {0.5, 0.5}), F("UVId", {0, 7, 0, 0, 0, 0, 0, 0})})})}),
       [](KFbxMesh* mesh) {
         KFbxLayerElementUV* uvs = mesh->GetLayer(1)->GetUVs(KFbxLayerElement::eDiffuseTextures);
         ASSERT_NE(uvs, nullptr);
         ASSERT_EQ(uvs->GetIndexArray().GetCount(), 8);
         // One UV pair exists, so the id 7 at position 1 has nothing to point at and becomes 0.
         // The other entries are kept, and the array keeps its full length of 8.
         EXPECT_EQ(uvs->GetIndexArray().GetIntAt(1), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KFbxScene* scene = ReadTree(c.body);
    KFbxMesh* mesh = MeshOf(scene, "Cube");
    ASSERT_NE(mesh, nullptr);
    c.check(mesh);
  }
}

// ---- Models, attributes, materials ------------------------------------------------------

TEST_F(KitLegacyReaderTest, ModelFields) {
  const LrTree body = {
      B("Model", {S("Model::Shown")}, {F("Type", {S("Null")}), F("Hidden", {S("Yes")})}),
      B("Model", {S("Model::Scaled")},
        {F("Type", {S("Null")}), B("Limits", {}, {F("SXDefault", {2.0})}),
         B("UserProperty", {}, {F("Name", {S("Weight")}), F("Type", {S("double")}), F("Value", {2.5})}),
         B("UserProperty", {}, {F("Name", {S("Aim")}), F("Type", {S("Vector")}), F("Value", {1.0, 2.0, 3.0})})}),
      B("Model", {S("Model::Plain")}, {F("Version", {232})}),
      B("Model", {S("Model::Odd")}, {F("Type", {S("Teapot")})}),
      B("Model", {S("Model::Reach")}, {F("Type", {S("IKEffector")})}),
      B("SceneGenericPersistence", {},
        {B("Pose", {S("Pose::Rest")},
           {F("Type", {S("RestPose")}), F("NbPoseNodes", {1}),
            B("PoseNode", {}, {F("Node", {S("Model::Shown")}), F("Local", {1})})})}),
  };
  KFbxScene* scene = ReadTree(body);
  // The model layout finds pose nodes by their names without "Model::".
  ASSERT_EQ(scene->GetPoseCount(), 1);
  auto* pose = static_cast<KFbxPose*>(scene->GetPose(0));
  EXPECT_FALSE(pose->IsBindPose());
  ASSERT_EQ(pose->GetCount(), 1);
  EXPECT_STREQ(pose->GetNode(0)->GetName(), "Shown");
  EXPECT_TRUE(pose->IsLocalMatrix(0));
  KFbxNode* root = scene->GetRootNode();
  // The text "Yes" does not hide a model.
  EXPECT_TRUE(root->FindChild("Shown")->GetVisibility());
  KFbxNode* scaled = root->FindChild("Scaled");
  KFbxLimitsUtility limits(&scaled->GetLimits());
  // The file gives just a default for the X scale. The maximum must follow it to 2.0 as well,
  // which the next check shows.
  EXPECT_EQ(limits.GetDefault(2)[0], 2.0);
  EXPECT_EQ(limits.GetMax(2)[0], 2.0);
  // A user property of type double gets its type added to its name, so it has to be looked up as
  // "Weight (double)", while the vector property "Aim" keeps its plain name. With no limits in the
  // file the range is open on both sides.
  KFbxProperty weight = scaled->FindPropertyByName("Weight (double)");
  ASSERT_TRUE(weight.IsValid());
  double value = 0.0;
  weight.GetValue(&value, eKFbxNumber);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(weight.GetMinLimit(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(weight.GetMaxLimit(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(scaled->FindPropertyByName("Aim").IsValid());
  // A model without a type becomes a mesh, even with no geometry in it. An unknown type such as
  // "Teapot" gives a node without an attribute, so the node and its name are kept.
  EXPECT_NE(MeshOf(scene, "Plain"), nullptr);
  EXPECT_EQ(root->FindChild("Odd")->GetNodeAttribute(), nullptr);
  auto* marker = root->FindChild("Reach")->GetNodeAttribute();
  ASSERT_TRUE(marker && marker->Is(KFbxMarker::ClassId()));
  EXPECT_EQ(static_cast<KFbxMarker*>(marker)->GetType(), eKFbxMarkerIKEffector);
}

// The hierarchy walks the models by name in byte order, whatever the file's
// order: the scene root gains its children in that order, and a model that
// two parents name hangs from the first of them by name.
TEST_F(KitLegacyReaderTest, HierarchyWalksTheModelsInNameOrder) {
  const LrTree body = {
      B("Model", {S("Model::zeta")}, {F("Type", {S("Null")}), F("Children", {S("Model::Shared")})}),
      B("Model", {S("Model::Shared")}, {F("Type", {S("Null")})}),
      B("Model", {S("Model::Beta")}, {F("Type", {S("Null")}), F("Children", {S("Model::Shared")})}),
      B("Model", {S("Model::alpha")}, {F("Type", {S("Null")})}),
      B("Model", {S("Model::Gamma")}, {F("Type", {S("Null")})}),
  };
  KFbxScene* scene = ReadTree(body);
  KFbxNode* root = scene->GetRootNode();
  std::vector<std::string> children;
  for (int i = 0; i < root->GetChildCount(); ++i)
    children.emplace_back(root->GetChild(i)->GetName());
  // Byte order puts upper case before lower case: B, G, S, a, z. "Shared" is missing from the list
  // because it already hangs from "Beta", which comes before "zeta" although the file has them the
  // other way round.
  EXPECT_EQ(children, (std::vector<std::string>{"Beta", "Gamma", "alpha", "zeta"}));
  KFbxNode* shared = root->FindChild("Shared", true);
  ASSERT_NE(shared, nullptr);
  EXPECT_STREQ(shared->GetParent()->GetName(), "Beta");
}

TEST_F(KitLegacyReaderTest, CameraVersionsAndShininess) {
  // One camera for both versions, with the fields of each in it, so the version alone decides
  // which ones count. The second "Version" field, after the type, is the camera's own; the first
  // belongs to the model. The extra quad "Sky" brings the texture that the background can be
  // connected to.
  auto camera = [](int version) {
    return LrTree{B("Model", {S("Model::Eye")},
                    {F("Version", {232}), F("Type", {S("Camera")}), F("Version", {version}), F("Aperture", {30.0}),
                     F("FocalLength", {50.0}), F("BackgroundTexture", {S("Sky")}), F("Media", {S("Video::Plate")})}),
                  LrQuadModel("Sky", {B("Texture", {S("Texture::Sky")}, {})})};
  };
  KFbxScene* old = Read(WriteText("c150.fbx", camera(150), 5800));
  auto* c150 = static_cast<KFbxCamera*>(old->GetRootNode()->FindChild("Eye")->GetNodeAttribute());
  // For version 150 the aperture field holds the field of view, and the background comes from the
  // texture name. For version 250 the focal length and the media name are used instead.
  EXPECT_DOUBLE_EQ(Number(c150, "FieldOfView"), 30.0);
  EXPECT_STREQ(c150->GetBackgroundTextureName(), "Sky");
  EXPECT_TRUE(!c150->GetBackgroundMediaName() || !*c150->GetBackgroundMediaName());
  KFbxProperty background = c150->FindPropertyByName("Background Texture");
  ASSERT_TRUE(background.IsValid());
  EXPECT_TRUE(background.IsConnectedToObject(old->GetTexture(0)));
  KFbxScene* now = Read(WriteText("c250.fbx", camera(250), 5800));
  auto* c250 = static_cast<KFbxCamera*>(now->GetRootNode()->FindChild("Eye")->GetNodeAttribute());
  EXPECT_DOUBLE_EQ(Number(c250, "FocalLength"), 50.0);
  EXPECT_STREQ(c250->GetBackgroundMediaName(), "Plate");
  // "Shininess" of a 2xxx file is rescaled, of a 5800 file not.
  const LrTree shiny = {LrQuadModel("Quad", {B("Material", {S("Material::M")}, {F("Shininess", {64.0})})})};
  // The same field with the value 64 comes back as 50 from version 2000 and as 64 from version
  // 5800, so the file version takes part in reading the material.
  EXPECT_DOUBLE_EQ(Number(Read(WriteText("s2.fbx", shiny, 2000))->GetMaterial(0), "ShininessExponent"), 50.0);
  EXPECT_DOUBLE_EQ(Number(Read(WriteText("s5.fbx", shiny, 5800))->GetMaterial(0), "ShininessExponent"), 64.0);
}

TEST_F(KitLegacyReaderTest, CameraApertureFormats) {
  // An empty or absent name is the TV projection; an unknown one keeps the
  // file's custom aperture.
  const struct {
    // A known name sets the format and replaces the file's width of 1.5 by the width of that
    // format, such as 2.772 for "Imax". The comparison minds upper and lower case: "imax" is
    // unknown, so it gives format 0 and the width stays 1.5.
    const char* name;
    const char* format;  // null: no field
    int expected;
    double width;
  } cases[] = {{"Empty", "", 4, 0.816},      {"Absent", nullptr, 4, 0.816},
               {"Imax", "Imax", 11, 2.772},  {"Academy", "35mm Academy", 3, 0.864},
               {"Custom", "Custom", 0, 1.5}, {"Case", "imax", 0, 1.5}};
  LrTree body;
  for (const auto& c : cases) {
    std::vector<LrField> fields = {F("Version", {232}), F("Type", {S("Camera")}), F("Version", {250}),
                                   F("CameraAperture", {1.5, 0.5})};
    // A null format leaves the field out, an empty one writes the field with an empty text. They
    // are separate cases in the file and must give the same result.
    if (c.format) fields.push_back(F("ApertureFormat", {S(c.format)}));
    body.push_back(B("Model", {S((std::string("Model::") + c.name).c_str())}, fields));
  }
  KFbxScene* scene = ReadTree(body, false);
  for (const auto& c : cases) {
    KFbxNode* node = scene->GetRootNode()->FindChild(c.name, true);
    ASSERT_NE(node, nullptr) << c.name;
    auto* camera = static_cast<KFbxCamera*>(node->GetNodeAttribute());
    EXPECT_EQ(camera->GetApertureFormat(), c.expected) << c.name;
    EXPECT_NEAR(camera->GetApertureWidth(), c.width, 1e-12) << c.name;
  }
}

TEST_F(KitLegacyReaderTest, GoboManagerGivesLightsTheirGobos) {
  // Names are matched with or without their prefix on either side: "Gobo::star" is found as
  // "star", "plain" as "Gobo::plain", and the light "Lamp1" without "Model::". An assignment to a
  // gobo or a light that does not exist is skipped.
  const LrTree body = {
      B("Model", {S("Model::Lamp0")}, {F("Version", {232}), F("Type", {S("Light")})}),
      B("Model", {S("Model::Lamp1")}, {F("Version", {232}), F("Type", {S("Light")})}),
      B("Model", {S("Model::Lamp2")}, {F("Version", {232}), F("Type", {S("Light")})}),
      B("GoboManager", {},
        {B("Gobo", {},
           {F("Version", {250}), F("GoboName", {S("Gobo::star")}), F("GoboPath", {S("star.tif")}),
            F("DrawComponent", {1, 0, 1})}),
         B("Gobo", {}, {F("GoboName", {S("plain")}), F("GoboPath", {S("plain.tif")})}),
         F("LightGobo", {S("Model::Lamp0"), S("star")}), F("LightGobo", {S("Lamp1"), S("Gobo::plain")}),
         F("LightGobo", {S("Model::Lamp2"), S("undefined")}), F("LightGobo", {S("Model::Nobody"), S("star")})}),
  };
  const std::string path = Write("gobos.fbx", body, true);
  // The same file is read with gobos turned on and off. The option stays in the shared settings,
  // so it is set anew in each pass.
  for (bool option : {true, false}) {
    mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Fbx|Gobo", option);
    KFbxScene* scene = Read(path);
    // The flags stand in the order of the property names below. With gobos read, "Lamp0" gets 1,
    // 0, 1 from its gobo, and "Lamp1" gets all off because its gobo lists no components. With
    // gobos off both keep the defaults on, on, off, the same as "Lamp2" in both passes.
    const struct {
      const char* node;
      const char* file;
      bool draws[3];
    } expected[] = {// Unread or unassigned lights keep their defaults: ground and volume drawn.
                    {"Lamp0", option ? "star.tif" : "", {true, !option, option}},
                    {"Lamp1", option ? "plain.tif" : "", {!option, !option, false}},
                    {"Lamp2", "", {true, true, false}}};
    for (const auto& e : expected) {
      KFbxNode* node = scene->GetRootNode()->FindChild(e.node, true);
      ASSERT_NE(node, nullptr) << e.node;
      KFbxNodeAttribute* light = node->GetLight();
      ASSERT_NE(light, nullptr) << e.node;
      EXPECT_STREQ(light->FindProperty("FileName").GetString().Text(), e.file) << e.node << option;
      const char* const draws[] = {"DrawGroundProjection", "DrawVolumetricLight", "DrawFrontFacingVolumetricLight"};
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(light->FindProperty(draws[i]).GetBool(), e.draws[i]) << e.node << draws[i] << option;
    }
  }
}

TEST_F(KitLegacyReaderTest, SwitcherTakeDataAnimatesTheSwitcherNode) {
  // Model layout: the switcher stays on its node, "Camera Switcher" take data
  // (named with or without the class prefix) animates its "Camera Index";
  // the settings hold no switcher, so the values are not renumbered.
  auto camera = [](const char* name) {
    return B("Model", {S((std::string("Model::") + name).c_str())},
             {F("Version", {232}), F("Type", {S("Camera")}), F("Version", {250})});
  };
  const int64_t second = 46186158000LL;
  // The take data names its target in both ways, and each must reach the switcher node.
  for (const char* takeName : {"Model::Camera Switcher", "Camera Switcher"}) {
    SCOPED_TRACE(takeName);
    const LrTree body = {
        camera("A"),
        camera("B"),
        B("Model", {S("Model::Camera Switcher")},
          {F("Version", {232}), F("CameraId", {1}), F("CameraIndexName", {S("Model::B"), S("Model::A")})}),
        B("Takes", {},
          {F("Current", {S("Cut")}),
           B("Take", {S("Cut")},
             {F("LocalTime", {L(0), L(second)}),
              B("Model", {S(takeName)},
                {B("Channel", {S("Camera Index")},
                   {F("Default", {1.0}), F("KeyVer", {4005}), F("KeyCount", {2}),
                    F("Key", {L(0), 1.0, C('C'), C('n'), L(second), 2.0, C('C'), C('n')})})})})}),
    };
    KFbxScene* scene = ReadTree(body, false);
    KFbxNode* node = scene->GetRootNode()->FindChild("Camera Switcher", true);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetNodeAttribute(), nullptr);
    ASSERT_TRUE(node->GetNodeAttribute()->Is(KFbxCameraSwitcher::ClassId()));
    auto* switcher = static_cast<KFbxCameraSwitcher*>(node->GetNodeAttribute());
    EXPECT_EQ(switcher->GetCameraNameCount(), 2);
    KFbxAnimLayer* layer = OnlyTakeLayer(scene);
    ASSERT_NE(layer, nullptr);
    KFbxAnimCurveNode* curveNode = switcher->CameraIndex.GetCurveNode(layer);
    ASSERT_NE(curveNode, nullptr);
    KFbxAnimCurve* keys = curveNode->GetCurve(0);
    ASSERT_NE(keys, nullptr);
    // Each key here has four values in the file, as two letters follow the time and the value. The
    // count shows that the list was split correctly, and the values 1 and 2 must arrive as written
    // although "B" is listed before "A".
    ASSERT_EQ(keys->GetKeyCount(), 2);
    EXPECT_EQ(keys->GetKeyValue(0), 1.0f);
    EXPECT_EQ(keys->GetKeyValue(1), 2.0f);
  }
}

TEST_F(KitLegacyReaderTest, TakeFieldsFindTheirObjectsWithOrWithoutTheClassPrefix) {
  // A node and a constraint of each layout (the model layout's character, an
  // object-layout aim constraint) keyed by a take whose "Model" and
  // "Constraint" fields carry the class prefix or not: the keys are kept.
  const int64_t second = 46186158000LL;
  const LrField weight = B("Channel", {S("Weight")},
                           {F("Default", {50.0}), F("KeyVer", {4005}), F("KeyCount", {2}),
                            F("Key", {L(0), 50.0, C('L'), L(second), 80.0, C('L')})});
  // Builds a take with one block for the node and one for the constraint. The names come in as
  // given, so the caller decides whether they carry the class prefix.
  auto takes = [&](const std::string& node, const std::string& constraint) {
    return B("Takes", {},
             {F("Current", {S("Walk")}),
              B("Take", {S("Walk")},
                {F("LocalTime", {L(0), L(second)}),
                 B("Model", {S(node.c_str())}, {B("Channel", {S("Transform")}, {LrVectorChannel("T", 1.0, 3.0)})}),
                 B("Constraint", {S(constraint.c_str())}, {weight})})});
  };
  for (const bool prefixed : {true, false}) {
    // Four combinations of layout and naming. The model layout has the node "Root" and a character
    // "Hero", the object layout has the node "Quad" and the aim constraint "Aim". Version 5801
    // forces the object layout, and as Write can make just 5800, that file goes through WriteText.
    for (const bool modelLayout : {true, false}) {
      SCOPED_TRACE(std::string(prefixed ? "prefixed" : "bare") + (modelLayout ? " model layout" : " object layout"));
      const std::string node = modelLayout ? "Root" : "Quad";
      const std::string constraint = modelLayout ? "Hero" : "Aim";
      const LrField take = takes(prefixed ? "Model::" + node : node, prefixed ? "Constraint::" + constraint : constraint);
      std::string path;
      if (modelLayout) {
        const LrTree body = {B("Model", {S("Model::Root")}, {F("Version", {232}), F("Type", {S("Null")})}),
                             B("CHARACTER", {}, {F("CONSTRAINT", {S("Constraint::Hero")})}), take};
        path = Write(prefixed ? "model_prefixed.fbx" : "model_bare.fbx", body, true);
      } else {
        const LrTree body = {
            B("Definitions", {}, {F("ObjectType", {S("Model")}), F("ObjectType", {S("Constraint")})}),
            B("Objects", {},
              {B("Model", {S("Model::Quad"), S("Null")}, {F("Version", {232})}),
               B("Constraint", {S("Constraint::Aim"), S("Aim")}, {})}),
            take};
        path = WriteText(prefixed ? "object_prefixed.fbx" : "object_bare.fbx", body, 5801);
      }
      KFbxScene* scene = Read(path);
      KFbxAnimLayer* layer = OnlyTakeLayer(scene);
      ASSERT_NE(layer, nullptr);
      KFbxNode* found = scene->GetRootNode()->FindChild(node.c_str(), true);
      ASSERT_NE(found, nullptr);
      KFbxAnimCurveNode* translation = found->LclTranslation.GetCurveNode(layer, false);
      ASSERT_NE(translation, nullptr);
      ASSERT_NE(translation->GetCurve(0), nullptr);
      ASSERT_EQ(translation->GetCurve(0)->GetKeyCount(), 2);
      EXPECT_FLOAT_EQ(translation->GetCurve(0)->GetKeyValue(1), 3.0f);
      KFbxObject* target = nullptr;
      // Looks through the scene's objects without a class filter and stops at the first constraint
      // with the right name. The test is on the base class, so the character and the aim
      // constraint are found by the same loop.
      for (int i = 0; i < scene->GetSrcObjectCount() && !target; ++i)
        if (scene->GetSrcObject(nullptr, i)->Is(KFbxConstraint::ClassId()) &&
            constraint == scene->GetSrcObject(nullptr, i)->GetName())
          target = scene->GetSrcObject(nullptr, i);
      ASSERT_NE(target, nullptr);
      KFbxAnimCurveNode* keyed = target->FindPropertyByName("Weight").GetCurveNode(layer, false);
      ASSERT_NE(keyed, nullptr);
      ASSERT_NE(keyed->GetCurve(0), nullptr);
      ASSERT_EQ(keyed->GetCurve(0)->GetKeyCount(), 2);
      // The constraint's "Weight" runs from 50 to 80. Had its name not been matched in the take,
      // the property would have no curve node, and the checks above would stop the test here.
      EXPECT_FLOAT_EQ(keyed->GetCurve(0)->GetKeyValue(1), 80.0f);
    }
  }
}

TEST_F(KitLegacyReaderTest, ShapeAnimationUnderTheExchangeNameJoinsTheShape) {
  // Model layout: a patch with shape "Smile" animated under its own name and
  // under the exchange name "Shape 01 (Shape)"; after the take the exchange
  // curve joins the own property and its curve node is gone.
  auto keyed = [](const char* name, double value) {
    // The value at one second lies 10 above the first one, so the two channels of the take carry
    // different curves: 5 to 15 and 20 to 30.
    const int64_t second = 46186158000LL;
    return B("Channel", {S(name)},
             {F("Default", {value}), F("KeyVer", {4005}), F("KeyCount", {2}),
              F("Key", {L(0), value, C('L'), L(second), value + 10.0, C('L')})});
  };
  // The patch has 2 by 2 points with four numbers each, the fourth being 1. The shape names point
  // 3, the last one, and gives three numbers for it.
  const LrTree body = {
      B("Model", {S("Model::Lid")},
        {F("Version", {232}), F("Type", {S("Patch")}), F("PatchType", {S("Linear"), S("Linear")}),
         F("Dimensions", {2, 2}),
         F("Points", {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 0.0, 1.0}),
         B("Shape", {S("Smile")}, {F("Indexes", {3}), F("Vertices", {0.0, 0.0, 1.0})})}),
      B("Takes", {},
        {F("Current", {S("Grin")}),
         B("Take", {S("Grin")},
           {B("Model", {S("Model::Lid")}, {keyed("Smile", 5.0), keyed("Shape 01 (Shape)", 20.0)})})}),
  };
  const LrTree summary = {
      B("Summary", {}, {F("Version", {101}), B("Takes", {}, {F("Current", {S("Grin")}), B("Take", {S("Grin")}, {})})})};
  KFbxScene* scene = Read(Write("shape.fbx", body, true, {summary}));
  KFbxNode* lid = scene->GetRootNode()->FindChild("Lid", false);
  ASSERT_NE(lid, nullptr);
  auto* patch = dynamic_cast<KFbxGeometry*>(lid->GetNodeAttribute());
  ASSERT_NE(patch, nullptr);
  ASSERT_EQ(patch->CountShapes(), 1);
  KFbxAnimLayer* layer = OnlyTakeLayer(scene);
  ASSERT_NE(layer, nullptr);
  KFbxProperty own = patch->FindPropertyByName("Smile");
  ASSERT_TRUE(own.IsValid());
  KFbxAnimCurveNode* node = own.GetCurveNode(layer, false);
  ASSERT_NE(node, nullptr);
  // Both curves now animate the own channel.
  const KFbxClassHandle curveClass = KFbxAnimCurve::ClassId();
  EXPECT_EQ(node->FindPropertyByName("d").GetChild().CountSourceObjects(&curveClass), 2);
  KFbxProperty exchange = patch->FindPropertyByName("Shape 01 (Shape)");
  ASSERT_TRUE(exchange.IsValid());
  // The property under the exchange name is still there but no longer animated. Code that looks
  // for shape animation must therefore ask for the curve node and not for the property.
  EXPECT_EQ(exchange.GetCurveNode(layer, false), nullptr);
}

TEST_F(KitLegacyReaderTest, EqualTexturesMerge) {
  // Two models define a texture with the same name and the same media. One texture must be left in
  // the scene, and both meshes have to show it, so the merge must also redirect the mesh whose own
  // copy went away.
  const LrTree body = {LrQuadModel("A", {B("Texture", {S("Texture::T")}, {F("Media", {S("same")})})}),
                       LrQuadModel("B", {B("Texture", {S("Texture::T")}, {F("Media", {S("same")})})})};
  KFbxScene* scene = ReadTree(body);
  ASSERT_EQ(scene->GetTextureCount(), 1);
  EXPECT_EQ(PolygonDiffuse(MeshOf(scene, "B"), 0), std::vector<std::string>({"T"}));
  EXPECT_EQ(PolygonDiffuse(MeshOf(scene, "A"), 0), std::vector<std::string>({"T"}));
}

TEST_F(KitLegacyReaderTest, PropertiesBlockReadsDistancesAsAFloatAndAUnitText) {
  // The legacy writer's distance form: a number and a unit text; an empty
  // unit is the centimetre. A two-number vector is not read.
  const struct {
    // The last column is worked out by hand from the unit: 2.5 m is 250 cm, and 250 / 2.54 is
    // about 98.43 inches; 1.27 with an empty unit counts as centimetres and gives 0.5.
    const char* name;
    double value;
    const char* unit;
    double inches;
  } cases[] = {{"Reach", 2.5, "m", 2.5 * 100.0 / 2.54}, {"Near", 4.0, "in", 4.0}, {"Plain", 1.27, "", 0.5}};
  std::vector<LrField> fields = {F("Version", {100})};
  for (const auto& c : cases)
    fields.push_back(F(c.name, {c.value, S(c.unit)}));
  fields.push_back(F("Span", {3.0, 4.0}));
  const std::string path = Write("distances.fbx", {B("Model", {S("Model::Box")}, {B("Properties", {}, fields)})}, false);
  // The properties are created on the object beforehand with the types expected, and the read then
  // fills them by name.
  KFbxNull* box = KFbxNull::Create(mManager, "Box");
  for (const auto& c : cases)
    KFbxProperty::CreateOnObject(box, KFbxGetBuiltInDataType(eDTDistance), c.name);
  KFbxProperty span = KFbxProperty::CreateOnObject(box, KFbxGetBuiltInDataType(eDTVector2), "Span");
  KFbxFieldFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  ASSERT_TRUE(file.SelectField("Model"));
  ASSERT_TRUE(file.EnterBlock());
  KFbxError error;
  KFbxLegacyReaderImpl reader(mManager, nullptr, nullptr, &error);
  // The reader works on the field file at its current position, so the "Model" field must be
  // selected and its block entered first. The file is taken away from the reader again before the
  // block is left and the file closed.
  reader.UseFile(&file);
  EXPECT_TRUE(reader.ReadProperties(box));
  reader.UseFile(nullptr);
  file.LeaveBlock();
  file.LeaveField();
  file.Close();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KFbxDistance distance = box->FindPropertyByName(c.name).Get<KFbxDistance>(eKFbxDistance);
    EXPECT_FLOAT_EQ(distance.value, float(c.value));
    EXPECT_NEAR(distance.GetInches(), c.inches, 1e-4);
  }
  // Starts at -1 so that the 0 found below must come from the property. It is the default, which
  // shows that 3 and 4 were not read into it.
  double spanValue[2] = {-1.0, -1.0};
  span.GetValue(spanValue, eKFbxVector2);
  EXPECT_EQ(spanValue[0], 0.0);
  box->Delete();
}

// ---- Object layout -----------------------------------------------------------------------

TEST_F(KitLegacyReaderTest, ObjectLayoutFile) {
  // Objects are listed flat and the Connections section ties them together, child first and parent
  // second, with "Model::Scene" standing for the scene root. Besides the plain cases the file has
  // a type listed twice under Definitions, a texture whose type is not listed, a connection to an
  // unknown material, one with its kind in lower case and one that appears twice.
  const LrTree body = {
      B("Definitions", {},
        {F("Version", {100}), F("ObjectType", {S("Model")}), F("ObjectType", {S("Material")}),
         F("ObjectType", {S("Model")})}),
      B("Objects", {},
        {B("Model", {S("Model::Quad"), S("Mesh")},
           {F("Version", {232}), F("Vertices", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0}),
            F("PolygonVertexIndex", {0, 1, -3}),
            B("LayerElementTexture", {0},
              {F("MappingInformationType", {S("AllSame")}), F("ReferenceInformationType", {S("IndexToDirect")}),
               F("BlendMode", {S("Lighten")}), F("TextureId", {0})}),
            B("Layer", {0}, {B("LayerElement", {}, {F("Type", {S("LayerElementTexture")}), F("TypedIndex", {0})})}),
            B("Properties", {}, {F("Version", {100}), F("Lcl Translation", {1.0, 2.0, 3.0})})}),
         B("Model", {S("Model::Child"), S("Null")}, {F("Version", {232})}),
         B("Material", {S("Material::Red"), S("")},
           {F("ShadingModel", {S("Phong")}),
            B("Properties", {}, {F("Version", {100}), F("DiffuseColor", {1.0, 0.0, 0.0})})}),
         B("Texture", {S("Texture::Skipped"), S("")}, {F("TextureName", {S("Texture::Skipped")})})}),
      B("Connections", {},
        {F("Connect", {S("OO"), S("Model::Quad"), S("Model::Scene")}),
         F("Connect", {S("OO"), S("Model::Child"), S("Model::Quad")}),
         F("Connect", {S("OO"), S("Material::Red"), S("Model::Quad")}),
         F("Connect", {S("OO"), S("Material::Nowhere"), S("Model::Quad")}),
         F("Connect", {S("oo"), S("Model::Quad"), S("Material::Red")}),
         F("Connect", {S("OO"), S("Material::Red"), S("Model::Quad")})}),
      B("Version5", {},
        {B("AmbientRenderSettings", {}, {F("AmbientLightColor", {0.25, 0.5, 0.75, 1.0})}),
         B("Settings", {}, {F("FrameRate", {S("0.0")}), F("TimeMode", {999})})}),
      B("Takes", {},
        {F("Current", {S("Walk")}),
         B("Take", {S("Walk")},
           {B("Model", {S("Model::Quad")}, {B("Channel", {S("Transform")}, {LrVectorChannel("T", 1.0, 4.0)})})})}),
  };
  const std::string path = WriteText("object.fbx", body, 5801);
  // Starts as the other layout, so the check below can pass only if the read really set it.
  KFbxLegacyReader::ELayout layout = KFbxLegacyReader::eModelLayout;
  KFbxScene* scene = Read(path, nullptr, &layout);
  EXPECT_EQ(layout, KFbxLegacyReader::eObjectLayout);
  KFbxNode* quad = scene->GetRootNode()->FindChild("Quad", false);
  ASSERT_NE(quad, nullptr);
  // "OO" between models builds the hierarchy.
  ASSERT_EQ(quad->GetChildCount(), 1);
  EXPECT_STREQ(quad->GetChild(0)->GetName(), "Child");
  // "Child" must hang from "Quad" alone and not also from the scene root.
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);
  double translation[3] = {};
  quad->LclTranslation.GetValue(translation, eKFbxVector);
  EXPECT_EQ(translation[2], 3.0);
  // Types not listed under "Definitions" are not read; "oo" and unknown names connect nothing.
  EXPECT_EQ(scene->GetTextureCount(), 0);
  ASSERT_EQ(scene->GetMaterialCount(), 1);
  KFbxObject* red = scene->GetMaterial(0);
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  // The material is connected twice in the file but must be counted once.
  EXPECT_EQ(quad->GetSrcObjectCount(&materialClass), 1);
  EXPECT_EQ(quad->GetSrcObject(&materialClass, 0), red);
  double diffuse[3] = {};
  red->FindPropertyByName("DiffuseColor").GetValue(diffuse, eKFbxVector);
  EXPECT_EQ(diffuse[0], 1.0);
  // The texture element had no texture: once the layers move onto the
  // materials, the quad keeps its one material, without texture, and no
  // "QuadMat" or copy of "Red" is left in the scene.
  KFbxMesh* mesh = MeshOf(scene, "Quad");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures), nullptr);
  EXPECT_EQ(quad->GetMaterialCount(), 1);
  EXPECT_TRUE(PolygonDiffuse(mesh, 0).empty());
  // The legacy blend-mode table: five names, anything else 0.
  for (const auto& [text, mode] : std::vector<std::pair<const char*, int>>{
           {"Lighten", 0}, {"Add", 1}, {"Modulate", 2}, {"Modulate2", 3}, {"Over", 4}, {"MaxBlend", 30}, {"", 0}})
    EXPECT_EQ(KFbxLegacyParseBlendMode(text), mode) << text;
  // The settings lie inside "Version5" in this layout. The frame rate "0.0" with the unknown mode
  // 999 gives the same mode as in the model layout.
  EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), 6);
  // The take found its node by the full name.
  KFbxAnimLayer* layer = OnlyTakeLayer(scene);
  ASSERT_NE(layer, nullptr);
  KFbxAnimCurveNode* node = quad->LclTranslation.GetCurveNode(layer, false);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->GetCurve(0), nullptr);
  EXPECT_FLOAT_EQ(node->GetCurve(0)->GetKeyValue(1), 4.0f);
}

TEST_F(KitLegacyReaderTest, ObjectLayoutDeformersPosesAndPropertyConnections) {
  const std::vector<LrValue> identity = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                                         0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  std::vector<LrValue> moved = identity;
  // The matrix is stored row after row, so element 12 is the first number of the fourth row. The
  // check on the cluster reads it back as Get(3, 0).
  moved[12] = 5.0;
  const LrTree body = {
      B("Definitions", {},
        {F("ObjectType", {S("Model")}), F("ObjectType", {S("Material")}), F("ObjectType", {S("Texture")}),
         F("ObjectType", {S("Deformer")}), F("ObjectType", {S("Pose")})}),
      B("Objects", {},
        {B("Model", {S("Model::Bone"), S("Null")}, {F("Version", {232})}),
         B("Material", {S("Material::Red"), S("")}, {}),
         B("Texture", {S("Texture::Sky"), S("")},
           {F("TextureName", {S("Texture::Sky")}), F("FileName", {S("sky.png")})}),
         B("Deformer", {S("Cluster::Bone"), S("Cluster")},
           {F("Mode", {S("additive")}), F("Indexes", {0, 1}), F("Weights", {0.5, 1.0}), F("Transform", moved)}),
         B("Deformer", {S("Skin::Skin"), S("Skin")}, {}),
         B("Pose", {S("Pose::Bind"), S("BindPose")},
           {F("NbPoseNodes", {2}), B("PoseNode", {}, {F("Node", {S("Model::Bone")}), F("Matrix", identity)}),
            B("PoseNode", {}, {F("Node", {S("Model::Missing")}), F("Matrix", identity)})})}),
      B("Connections", {},
        {F("Connect", {S("OP"), S("Texture::Sky"), S("Material::Red"), S("DiffuseColor")}),
         F("Connect", {S("OP"), S("Texture::Sky"), S("Material::Red"), S("NoSuchProperty")}),
         F("Connect", {S("OO"), S("Skin::Skin"), S("Model::Bone")})}),
  };
  KFbxScene* scene = Read(WriteText("deformers.fbx", body, 5801));
  // The cluster: link mode, control points and weights, the transform
  // (the link matrix is the identity).
  const KFbxClassHandle clusterClass = KFbxCluster::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&clusterClass), 1);
  auto* cluster = static_cast<KFbxCluster*>(scene->GetSrcObject(&clusterClass, 0));
  // The text "additive" in the file gives link mode 1.
  EXPECT_EQ(cluster->GetLinkMode(), 1);
  ASSERT_EQ(cluster->GetControlPointIndexCount(), 2);
  EXPECT_EQ(cluster->GetControlPointWeights()[0], 0.5);
  EXPECT_EQ(KFbxMat44(cluster->GetTransformMatrix()).Get(3, 0), 5.0);
  // The bind pose keeps the node it found.
  ASSERT_EQ(scene->GetPoseCount(), 1);
  auto* pose = static_cast<KFbxPose*>(scene->GetPose(0));
  EXPECT_TRUE(pose->IsBindPose());
  // The file announces two pose nodes, but "Model::Missing" is not in the scene, so its entry is
  // dropped and the pose is kept with the other one.
  ASSERT_EQ(pose->GetCount(), 1);
  EXPECT_STREQ(pose->GetNode(0)->GetName(), "Bone");
  // "OP" reaches the material's property; the skin has no map entry.
  KFbxObject* red = scene->FindMaterial("Red");
  ASSERT_NE(red, nullptr);
  EXPECT_TRUE(red->FindPropertyByName("DiffuseColor").IsConnectedToObject(scene->FindTexture("Sky")));
  const KFbxClassHandle skinClass = KFbxSkin::ClassId();
  // The skin and the bone are both in the file and a connection names them, yet nothing is tied
  // together here. The read itself still succeeds.
  EXPECT_EQ(scene->GetRootNode()->FindChild("Bone")->GetSrcObjectCount(&skinClass), 0);
}

// ---- Summary and take list ----------------------------------------------------------------

TEST_F(KitLegacyReaderTest, SummaryAndTakeList) {
  auto summary = [](const char* take, const char* current) {
    return LrTree{B("Summary", {},
                    {F("Version", {101}), F("Template", {0}), B("ContentCount", {}, {F("Model", {7})}),
                     B("Takes", {}, {F("Current", {S(current)}), B("Take", {S(take)}, {})})})};
  };
  const std::string path =
      Write("summary.fbx", {LrQuadModel("Quad")}, true, {summary("Early", "Early"), summary("Late", "Missing")});
  KFbxLegacyReader* reader = Open(path);
  // Passing false allows no counting, so this succeeds because the file has a summary.
  ASSERT_TRUE(reader->ReadOptions(false));
  // The later summary wins; a current take that is not listed gives the first one.
  ASSERT_EQ(reader->GetTakeEntries()->GetCount(), 1);
  EXPECT_STREQ(reader->GetTakeEntries()->GetAt(0)->mName.Text(), "Late");
  // The summary names "Missing" as the current take but lists just "Late", so the first listed
  // take is used.
  EXPECT_STREQ(mSettings->GetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "").Text(), "Late");
  // The body holds one model and the summary says 7. The number is taken from the summary and not
  // checked against the content.
  EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", 0), 7);
  KFbxDelete(reader);
  // Without a summary the file is counted.
  const LrTree counted = {LrQuadModel("A"), LrQuadModel("B"), B("CHARACTER", {}, {}),
                          B("Media", {}, {B("Video", {}, {B("Video", {S("Video::V")}, {F("Type", {S("Clip")})})})})};
  reader = Open(Write("counted.fbx", counted, false));
  // Without a summary the call fails when counting is not allowed and succeeds when it is. The
  // counts are those of the tree above: two models, one character, one clip.
  EXPECT_FALSE(reader->ReadOptions(false));
  ASSERT_TRUE(reader->ReadOptions(true));
  EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", 0), 2);
  EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Character_Count", 0), 1);
  EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Media_Count", 0), 1);
  KFbxDelete(reader);
}

TEST_F(KitLegacyReaderTest, CountedBinaryFileGainsItsSummaryOnce) {
  const std::string binary = Write("count.fbx", {LrQuadModel("Quad")}, true);
  const std::string ascii = WriteText("count.txt.fbx", {LrQuadModel("Quad")}, 5800);
  // The bytes of both files are kept before the first open, to compare them after the reads.
  const std::string binaryBefore = kitfbx::ReadText(binary);
  const std::string asciiBefore = kitfbx::ReadText(ascii);
  for (int open = 0; open < 2; ++open) {
    for (const std::string& path : {binary, ascii}) {
      KFbxLegacyReader* reader = Open(path);
      ASSERT_TRUE(reader->ReadOptions(true));
      // The default of -1 cannot be mistaken for a count, so an option that was never set fails
      // here. In the second round the binary file answers from its stored summary, the ASCII file
      // by counting again, and both must say 1.
      EXPECT_EQ(mSettings->GetIntOption("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1), 1);
      KFbxScene* scene = KFbxScene::Create(mManager, "");
      EXPECT_TRUE(reader->ReadDocument(scene));
      EXPECT_NE(MeshOf(scene, "Quad"), nullptr);
      KFbxDelete(reader);
    }
  }
  // The binary file took the summary once, its bytes before it unchanged; the
  // ASCII file is counted at every open.
  const std::string binaryAfter = kitfbx::ReadText(binary);
  EXPECT_GT(binaryAfter.size(), binaryBefore.size());
  // The old content must be unchanged at the start of the longer file, so the summary was added at
  // the end and nothing was rewritten.
  EXPECT_EQ(binaryAfter.compare(0, binaryBefore.size(), binaryBefore), 0);
  EXPECT_NE(binaryAfter.find("Summary"), std::string::npos);
  KFbxLegacyReader* reader = Open(binary);
  // The call now succeeds without counting, so the stored summary is complete enough to be used.
  // Afterwards the file must be the same byte for byte, which shows that it is not added a second
  // time.
  ASSERT_TRUE(reader->ReadOptions(false));
  KFbxDelete(reader);
  EXPECT_EQ(kitfbx::ReadText(binary), binaryAfter);
  EXPECT_EQ(kitfbx::ReadText(ascii), asciiBefore);
}

TEST_F(KitLegacyReaderTest, MissingTakeFile) {
  const LrTree body = {
      B("Model", {S("Model::Root")}, {F("Type", {S("Null")})}),
      B("Takes", {},
        {F("Current", {S("Walk")}),
         B("Take", {S("Walk")},
           {F("FileName", {S("walk.tak")}),
            B("Model", {S("Model::Root")}, {B("Channel", {S("Transform")}, {LrVectorChannel("T", 1.0, 5.0)})})})}),
  };
  // The take names an outside file that does not exist, but its keys are also in the FBX file
  // itself. From version 2000 on those keys are used and the read succeeds. For version 1000 the
  // read reports failure, though the take and its layer are still made, without keys.
  const struct {
    int version;
    bool read;
  } cases[] = {{1000, false}, {2000, true}, {5800, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    bool result = false;
    KFbxScene* scene = Read(WriteText(("take" + std::to_string(c.version) + ".fbx").c_str(), body, c.version), &result);
    EXPECT_EQ(result, c.read);
    KFbxAnimLayer* layer = OnlyTakeLayer(scene);
    ASSERT_NE(layer, nullptr);
    KFbxNode* root = scene->GetRootNode()->FindChild("Root");
    // One check for both outcomes: the curve node must be there exactly when the read is expected
    // to succeed.
    EXPECT_EQ(root->LclTranslation.GetCurveNode(layer, false) != nullptr, c.read);
  }
}

// ---- Nested content ----------------------------------------------------------------------

TEST_F(KitLegacyReaderTest, ReadFromFieldFileReadsNestedContent) {
  const std::string path = (mDir / "outer.fbx").string();
  {
    // Written in a scope of its own, so the file is closed and its object gone before the same
    // path is opened for reading. Arrays are allowed before the file is created, and likewise
    // before it is opened below.
    KFbxFieldFile file;
    KFbxFileHeaderRecord header;
    header.fileVersion = 7200;
    file.SetArraysAllowed(true);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &header));
    LrWriteFields(file, {B("PoseScene", {}, {LrQuadModel("Inner")})});
    ASSERT_TRUE(file.Close());
  }
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str()));
  // The importer starts at the place where the file stands, so the field is selected and its block
  // entered first. The file around it is version 7200, while the block holds a model in the legacy
  // layout.
  ASSERT_TRUE(file.SelectField("PoseScene"));
  ASSERT_TRUE(file.EnterBlock());
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  KFbxScene* scene = KFbxScene::Create(mManager, "nested");
  ASSERT_TRUE(importer->ReadFromFieldFile(scene, &file)) << importer->GetError().GetLastErrorText();
  KFbxMesh* mesh = MeshOf(scene, "Inner");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetPolygonCount(), 2);
  // Without a field file status 4, into a document that is not a scene status 7.
  EXPECT_FALSE(importer->ReadFromFieldFile(scene, nullptr));
  EXPECT_EQ(importer->GetError().GetLastErrorID(), 4);
  KFbxDocument* document = KFbxDocument::Create(mManager, "plain");
  EXPECT_FALSE(importer->ReadFromFieldFile(document, &file));
  EXPECT_EQ(importer->GetError().GetLastErrorID(), 7);
  // The importer leaves the file open and inside the block. The caller entered it, so the caller
  // leaves the block and the field and closes the file, even after the refused calls above.
  file.LeaveBlock();
  file.LeaveField();
  file.Close();
  importer->Delete();
}

// ---- Round trip of the legacy writer's files ----------------------------------------------

class KitLegacyReaderRoundTrip : public KitLegacyReaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(KitLegacyReaderRoundTrip, RoadSceneComesBack) {
  KFbxScene* original = kitfbx::MakeRoadScene(mManager, mDir.string());
  KFbxNode* eye = kitfbx::AddNode(original, original->GetRootNode(), "Eye", KFbxCamera::Create(original, "EyeCam"));
  kitfbx::SetVector(eye->LclTranslation, 4.0, 5.0, 6.0);
  KFbxAnimLayer* base = kitfbx::AddTake(original, "Drive");
  // Passing true creates the missing curve. After the read the same call passes false, so that the
  // check cannot make the curve it is looking for.
  KFbxAnimCurve* x = eye->LclTranslation.GetAnimCurve(base, "T", "X", true);
  ASSERT_NE(x, nullptr);
  const struct {
    int frame;
    double value;
  } keys[] = {{0, 1.0}, {15, 2.5}, {30, -3.0}};
  for (const auto& key : keys) {
    KTime time;
    // Frames count at 30 per second, so the keys lie at 0, half a second and one second.
    time.SetTime(0, 0, 0, key.frame, 0, KTime::Frames30);
    // KeyAdd returns the position of the new key, and KeySet then fills that position with its
    // time, value and interpolation.
    const int index = x->KeyAdd(time);
    x->KeySet(index, time, key.value, KFCURVE_INTERPOLATION_LINEAR);
  }
  const KString active("Drive");
  original->ActiveAnimStackName.SetValue(&active, eKFbxString);
  const std::string path = (mDir / "road5800.fbx").string();
  {
    // The writer is closed and destroyed in this scope, before Read opens the same path.
    KFbxLegacyWriter writer(mManager, nullptr, 0);
    writer.SetIOSettings(mSettings);
    writer.SetFileFormat(GetParam());
    ASSERT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    ASSERT_TRUE(writer.WriteDocument(original)) << writer.GetLastErrorText();
    ASSERT_TRUE(writer.CloseOutput());
  }
  KFbxScene* scene = Read(path);
  // Names and hierarchy.
  KFbxNode* root = scene->GetRootNode();
  for (const char* name : {"Box", "Ground", "Eye"}) {
    KFbxNode* node = root->FindChild(name, false);
    ASSERT_NE(node, nullptr) << name;
    // The nodes were direct children of the root in the original. The search above does not go
    // deeper, so a node that came back under another parent would not be found at all.
    EXPECT_EQ(node->GetParent(), root) << name;
  }
  // Geometry: control points, polygons and per-corner UVs.
  for (const char* name : {"Box", "Ground"}) {
    SCOPED_TRACE(name);
    KFbxMesh* before = MeshOf(original, name);
    KFbxMesh* after = MeshOf(scene, name);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->ControlPointCount(), before->ControlPointCount());
    for (int i = 0; i < before->ControlPointCount(); ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(after->ReadControlPoint(i)[k], before->ReadControlPoint(i)[k]);
    ASSERT_EQ(after->GetPolygonCount(), before->GetPolygonCount());
    for (int p = 0; p < before->GetPolygonCount(); ++p) {
      ASSERT_EQ(after->PolygonSize(p), before->PolygonSize(p));
      for (int c = 0; c < before->PolygonSize(p); ++c) {
        EXPECT_EQ(after->PolygonVertexAt(p, c), before->PolygonVertexAt(p, c));
        KFbxVector4 uvBefore, uvAfter;
        KFbxLayerElementUV* uvs = before->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures);
        KFbxLayerElementUV* read = after->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures);
        ASSERT_NE(read, nullptr);
        // Asks for the UV of a corner, which follows the mapping and the index array. The two
        // meshes may therefore store their UVs differently, as long as each corner shows the same
        // value.
        ASSERT_TRUE(before->GetPolygonVertexValue(uvs, p, c, uvBefore));
        ASSERT_TRUE(after->GetPolygonVertexValue(read, p, c, uvAfter));
        EXPECT_DOUBLE_EQ(uvAfter[0], uvBefore[0]);
        EXPECT_DOUBLE_EQ(uvAfter[1], uvBefore[1]);
      }
    }
  }
  // The material's colour and the texture with its file.
  ASSERT_GE(scene->GetMaterialCount(), 1);
  KFbxObject* material = scene->FindMaterial("Mat");
  ASSERT_NE(material, nullptr);
  double diffuse[3] = {};
  material->FindPropertyByName("DiffuseColor").GetValue(diffuse, eKFbxVector);
  EXPECT_DOUBLE_EQ(diffuse[0], 0.8);
  EXPECT_DOUBLE_EQ(diffuse[2], 0.1);
  KFbxObject* texture = scene->FindTexture("Checker");
  ASSERT_NE(texture, nullptr);
  // Just the file's own name is looked for, so the folder in front of it may differ after the
  // read.
  EXPECT_NE(std::string(static_cast<KFbxFileTexture*>(texture)->GetFileName()).find("checker.png"), std::string::npos);
  EXPECT_EQ(PolygonDiffuse(MeshOf(scene, "Box"), 0), std::vector<std::string>({"Checker"}));
  // The camera.
  KFbxNodeAttribute* camera = root->FindChild("Eye", false)->GetNodeAttribute();
  ASSERT_TRUE(camera && camera->Is(KFbxCamera::ClassId()));
  double translation[3] = {};
  KFbxNode* readEye = root->FindChild("Eye", false);
  readEye->LclTranslation.GetValue(translation, eKFbxVector);
  // Y is checked because X is animated. The X values are compared through the curve below.
  EXPECT_EQ(translation[1], 5.0);
  // The take's key times and values.
  std::string takeName;
  KFbxAnimLayer* layer = OnlyTakeLayer(scene, &takeName);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(takeName, "Drive");
  KFbxAnimCurve* readX = readEye->LclTranslation.GetAnimCurve(layer, "T", "X", false);
  ASSERT_NE(readX, nullptr);
  ASSERT_EQ(readX->GetKeyCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // Times are whole numbers and must match exactly; values are floats and may differ by
    // rounding.
    EXPECT_EQ(readX->KeyGet(i).GetTime().Get(), x->KeyGet(i).GetTime().Get()) << i;
    EXPECT_FLOAT_EQ(readX->GetKeyValue(i), x->GetKeyValue(i)) << i;
  }
}

// The formats are cast to int because the suite's parameter is an int, which is also what the test
// passes to SetFileFormat.
INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, KitLegacyReaderRoundTrip,
                         ::testing::Values(int(KFbxLegacyWriter::eASCII), int(KFbxLegacyWriter::eBINARY)));
