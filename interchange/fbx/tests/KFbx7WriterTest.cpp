// The FBX 7 writer on the "tree" scene: ASCII goldens of 7200 and 7100, the
// record forms they must show, binary against ASCII through the field file's
// reading, and the write sequence's failures.

#include "KitFbxRoadFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// The id written in the header line "<record>: <id>, "<full name>"".
std::string IdOf(const std::string& text, const std::string& record, const std::string& fullName) {
  // The match refers into text, so the number is copied out with str() before the function
  // returns.
  std::smatch match;
  // Both arguments go into the pattern as they are, so characters with a meaning in regular
  // expressions would act as such; the names used in these tests have none. Ids may be negative,
  // hence the optional minus.
  std::regex pattern(record + ": (-?[0-9]+), \"" + fullName + "\"");
  // The "?" cannot be an id. When an object is not found, the line that a caller builds from the
  // result matches nothing in the text, and that caller's check fails.
  return std::regex_search(text, match, pattern) ? match[1].str() : "?";
}

// The tree and road scenes written as 7200 and 7100 ASCII files.
struct GoldenCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  bool road;
  // Version tag handed to the writer: empty gives 7200, "FBX201100" gives 7100.
  const char* tag;
  const char* golden;
};

// The writer fixture supplies the manager, the test folder and WriteWith; the parameter interface
// adds GetParam with one golden case.
class KitFbxGoldenTest : public KitFbxWriterTest, public ::testing::WithParamInterface<GoldenCase> {};

// The text is normalised before the comparison because it holds the test folder's path, which is
// not the same in each run. The goldens carry the placeholder <dir> in its place.
TEST_P(KitFbxGoldenTest, AsciiFileMatchesGolden) {
  const GoldenCase& c = GetParam();
  KFbxScene* scene = c.road ? kitfbx::MakeRoadScene(mManager, mDir.string()) : kitfbx::MakeTreeScene(mManager);
  const std::string path = WriteWith(scene, c.road ? "road.fbx" : "tree.fbx", KFbx7Writer::eASCII, c.tag);
  kitfbx::ExpectGolden(kitfbx::Normalised(kitfbx::ReadText(path), mDir.string()), c.golden);
}

// The lambda names the cases after their first field, so a failure shows "Road7100" rather than a
// bare index.
INSTANTIATE_TEST_SUITE_P(Versions, KitFbxGoldenTest,
                         ::testing::Values(GoldenCase{"Tree7200", false, "", "tree7200.fbx"},
                                           GoldenCase{"Tree7100", false, "FBX201100", "tree7100.fbx"},
                                           GoldenCase{"Road7200", true, "", "road7200.fbx"},
                                           GoldenCase{"Road7100", true, "FBX201100", "road7100.fbx"}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// The road goldens of both writers read back through the importer: each file
// texture comes with one video, named as the texture and naming its file.
TEST_F(KitFbxWriterTest, RoadGoldensReadBackWithAVideoPerTexture) {
  // Two goldens of this writer and two of the FBX 6 writer go through the same checks, so a reader
  // gets the same textures and videos from either format.
  for (const char* golden : {"road7200.fbx", "road7100.fbx", "fbx6/road6100.fbx", "fbx6/road6100v7.fbx"}) {
    SCOPED_TRACE(golden);
    std::string text = kitfbx::ReadText(std::string(KIT_FBX_GOLDEN_DIR) + "/" + golden);
    ASSERT_FALSE(text.empty());
    // The reverse of the normalising: the five characters of <dir> become this run's folder, so
    // that the absolute file names hold again. The search goes on from the replaced spot, whose
    // new text does not contain the placeholder, so the loop ends.
    for (size_t at = text.find("<dir>"); at != std::string::npos; at = text.find("<dir>", at))
      text.replace(at, 5, mDir.string());
    const std::string path = (mDir / "golden.fbx").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the importer opens it.
    std::ofstream(path, std::ios::binary) << text;
    KFbxScene* read = kitfbx::ImportExpected(mManager, path);
    ASSERT_NE(read, nullptr);
    const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
    const KFbxClassHandle videoClass = KFbxVideo::ClassId();
    // The loop below indexes two textures, so a different count ends the test here. Layered
    // textures are not counted, because the handle asks for file textures.
    ASSERT_EQ(read->GetSrcObjectCount(&textureClass), 2);
    EXPECT_EQ(read->GetSrcObjectCount(&videoClass), 2);
    for (int i = 0; i < 2; ++i) {
      auto* texture = static_cast<KFbxFileTexture*>(read->GetSrcObject(&textureClass, i));
      // A count over the whole scene could hide one texture with two videos and another with none,
      // so the connection is counted on each texture as well.
      ASSERT_EQ(texture->GetSrcObjectCount(&videoClass), 1) << texture->GetName();
      auto* video = static_cast<KFbxVideo*>(texture->GetSrcObject(&videoClass, 0));
      EXPECT_STREQ(video->GetName(), texture->GetName());
      EXPECT_STREQ(video->GetFileName().Text(), (mDir / "checker.png").string().c_str());
      EXPECT_STREQ(texture->GetFileName(), video->GetFileName().Text());
      EXPECT_STREQ(texture->GetMediaName().Text(), video->GetName());
    }
  }
}

TEST_F(KitFbxWriterTest, TreeFileShowsSectionsTemplatesAndRecordForms) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  const std::string text = kitfbx::ReadText(WriteWith(scene, "tree.fbx", KFbx7Writer::eASCII, ""));
  EXPECT_NE(text.find("FBXVersion: 7200"), std::string::npos);

  // Section order, with the scene info inside the header extension.
  const char* const sections[] = {"FBXHeaderExtension:", "SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\"",
                                  "\nGlobalSettings:",   "\nDocuments:",
                                  "\nReferences:",       "\nDefinitions:",
                                  "\nObjects:",          "\nConnections:"};
  // The leading line breaks tie the names to the start of a line, so a nested field or a word in a
  // value does not count as a section. "SceneInfo" has none because it is indented inside the
  // header extension.
  ASSERT_TRUE(kitfbx::InOrder(text, sections));
  // A scene without animation stacks: the takes section holds only "Current".
  EXPECT_NE(text.find("\nTakes:  {\n\tCurrent: \"\"\n}"), std::string::npos);
  const std::string header = BlockOf(text, "FBXHeaderExtension:");
  EXPECT_NE(header.find("Title: \"Tree\""), std::string::npos);
  EXPECT_NE(header.find("Author: \"Kit tests\""), std::string::npos);
  EXPECT_NE(header.find("ImageData: *12288"), std::string::npos);

  // Global settings: Z up, unit 100, 30 frames a second (time mode 6).
  const std::string settings = BlockOf(text, "\nGlobalSettings:");
  EXPECT_NE(settings.find("P: \"UpAxis\", \"int\", \"Integer\", \"\",2"), std::string::npos);
  EXPECT_NE(settings.find("P: \"UnitScaleFactor\", \"double\", \"Number\", \"\",100"), std::string::npos);
  EXPECT_NE(settings.find("P: \"TimeMode\", \"enum\", \"\", \"\",6"), std::string::npos);

  // Definitions: counts per type and the property templates.
  const std::string definitions = BlockOf(text, "\nDefinitions:");
  // The count directly after the brace belongs to this type. The three types add up to 6 + 7 + 1 =
  // 14 objects, the same number as the connection records at the end of the test.
  EXPECT_NE(definitions.find("ObjectType: \"NodeAttribute\" {\n\t\tCount: 6"), std::string::npos);
  EXPECT_NE(definitions.find("ObjectType: \"Model\" {\n\t\tCount: 7"), std::string::npos);
  EXPECT_NE(definitions.find("ObjectType: \"Geometry\" {\n\t\tCount: 1"), std::string::npos);
  EXPECT_NE(definitions.find("PropertyTemplate: \"KFbxNode\""), std::string::npos);
  EXPECT_NE(definitions.find("P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,0"), std::string::npos);
  EXPECT_NE(definitions.find("PropertyTemplate: \"KFbxMesh\""), std::string::npos);
  // Global settings are listed among the types, but they have no template.
  EXPECT_EQ(BlockOf(definitions, "ObjectType: \"GlobalSettings\"").find("PropertyTemplate"), std::string::npos);

  // An object left at its template's values has no "Properties70".
  const std::string groupNull = BlockOf(text, "\"NodeAttribute::GroupNull\"");
  EXPECT_NE(groupNull.find("TypeFlags: \"Null\""), std::string::npos);
  EXPECT_EQ(groupNull.find("Properties70"), std::string::npos);
  // Models carry what differs from the template, user properties included.
  const std::string a = BlockOf(text, "\"Model::A\"");
  EXPECT_NE(a.find("P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3"), std::string::npos);
  // The three numbers are the value, its lower limit and its upper limit. The property was set up
  // without limits, and the write fills both with the value 2.5.
  EXPECT_NE(a.find("P: \"Weight\", \"Number\", \"\", \"AU\",2.5,2.5,2.5"), std::string::npos);
  // An enum property carries its index, here 0, followed by its choices joined with "~".
  EXPECT_NE(a.find("P: \"State\", \"enum\", \"\", \"U\",0, \"Off~On\""), std::string::npos);
  // The search starts at "Culling", so it proves that no second property block follows the model's
  // own fields. Were "Culling" absent, find would start at npos and succeed trivially; the next
  // check rules that out.
  EXPECT_EQ(a.find("Properties70", a.find("Culling")), std::string::npos);
  EXPECT_NE(a.find("Culling: \"CullingOff\""), std::string::npos);
  // The user Number without limits keeps the limits it was written with.
  KFbxProperty weight = scene->FindNode("A")->FindProperty("Weight");
  // Unlike the legacy material values, which are removed after a write, these limits stay on the
  // property in the scene.
  EXPECT_TRUE(weight.HasMinLimit() && weight.HasMaxLimit());
  EXPECT_EQ(weight.GetMinLimit(), 2.5);
  EXPECT_EQ(weight.GetMaxLimit(), 2.5);

  // The mesh: points straight, the last index of each polygon complemented.
  const std::string cube = BlockOf(text, "\"Geometry::CubeMesh\", \"Mesh\"");
  // Eight points with three coordinates each, 24 numbers in all.
  EXPECT_NE(cube.find("a: 0,0,0,1,0,0,1,1,0,0,1,0,0,0,1,1,0,1,1,1,1,0,1,1"), std::string::npos);
  // Six polygons of four corners. A negative index ends its polygon and stands for its complement:
  // 0,3,2,-2 is the polygon 0,3,2,1 because ~1 = -2, and -8 is point 7.
  EXPECT_NE(cube.find("a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8"), std::string::npos);
  EXPECT_EQ(cube.find("Edges"), std::string::npos);
  EXPECT_EQ(cube.find("Smoothness"), std::string::npos);
  // Cameras and the marker.
  const std::string camera = BlockOf(text, "\"NodeAttribute::Camera1Attr\", \"Camera\"");
  // The whole run of text is compared, so the type flags, the geometry version and the position
  // must follow each other directly.
  EXPECT_NE(camera.find("TypeFlags: \"Camera\"\n\t\tGeometryVersion: 124\n\t\tPosition: "), std::string::npos);
  EXPECT_NE(camera.find("CameraOrthoZoom: 1"), std::string::npos);
  EXPECT_NE(BlockOf(text, "\"NodeAttribute::Marker1Attr\", \"Marker\"").find("TypeFlags: \"Marker\""),
            std::string::npos);

  // Ids: the root node is 0 in "RootNode" and in every connection to it.
  EXPECT_NE(text.find("RootNode: 0"), std::string::npos);
  const std::string connections = BlockOf(text, "\nConnections:");
  const std::string group = IdOf(text, "Model", "Model::Group");
  // A connection names the child first and the parent second, below a comment line with their
  // names. The root's id is the fixed 0, while the other ids have to be looked up in the text.
  EXPECT_NE(connections.find("\t;Model::Group, Model::RootNode\n\tC: \"OO\"," + group + ",0\n"), std::string::npos);
  EXPECT_NE(connections.find("C: \"OO\"," + IdOf(text, "Model", "Model::A") + "," + group + "\n"), std::string::npos);
  EXPECT_NE(connections.find("C: \"OO\"," + IdOf(text, "Geometry", "Geometry::CubeMesh") + "," +
                             IdOf(text, "Model", "Model::Cube") + "\n"),
            std::string::npos);
  size_t records = 0;
  // The tab and "C: " pick out the records and pass over the comment lines, which start with a
  // semicolon. Moving on by one character is enough to leave the current hit.
  for (size_t at = connections.find("\tC: \""); at != std::string::npos; at = connections.find("\tC: \"", at + 1))
    ++records;
  EXPECT_EQ(records, 14u);
}

// Two nodes are treated alike except for one translation. The plain one shows that the block
// disappears when nothing differs, the moved one that it then holds that single property.
TEST_F(KitFbxWriterTest, NodeAtItsClassDefaultsHasNoPropertyBlock) {
  KFbxScene* scene = KFbxScene::Create(mManager, "plain");
  KFbxNode* plain = kitfbx::AddNode(scene, scene->GetRootNode(), "Plain", nullptr);
  // The limit record's scaling maximum is copied into "ScalingMax" before the
  // write: here it matches the class default (1, 1, 1).
  plain->GetLimits().GetScalingLimits().SetMax(KFbxVector4(1, 1, 1, 0));
  KFbxNode* moved = kitfbx::AddNode(scene, scene->GetRootNode(), "Moved", nullptr);
  moved->GetLimits().GetScalingLimits().SetMax(KFbxVector4(1, 1, 1, 0));
  kitfbx::SetVector(moved->LclTranslation, 0, 0, 7);
  const std::string text = kitfbx::ReadText(WriteWith(scene, "plain.fbx", 0, ""));
  const std::string block = BlockOf(text, "\"Model::Plain\", \"Null\"");
  // Without this check an unwritten node would pass the next one, because an empty block holds no
  // "Properties70" either.
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.find("Properties70"), std::string::npos) << block;
  const std::string other = BlockOf(text, "\"Model::Moved\", \"Null\"");
  // The closing brace is part of the comparison, so a further property after the translation would
  // be noticed.
  EXPECT_NE(other.find("Properties70:  {\n\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,7\n\t\t}"),
            std::string::npos)
      << other;
}

// The same scene is written twice, so this also catches a write that leaves something behind in
// the scene or gives objects new ids the second time.
TEST_F(KitFbxWriterTest, TwoWritesDifferOnlyInCreationTime) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  const std::string first = kitfbx::Normalised(kitfbx::ReadText(WriteWith(scene, "one.fbx", 0, "")), mDir.string());
  const std::string second = kitfbx::Normalised(kitfbx::ReadText(WriteWith(scene, "two.fbx", 0, "")), mDir.string());
  EXPECT_EQ(first, second);
}

// ---- Binary against ASCII ------------------------------------------------------------

// Renders one value read from the field file; numbers alike in both forms.
std::string NumberText(double value) {
  // Fifteen significant digits hide differences in the last bits: 0.30000000000000004 and 0.3 both
  // become "0.3". Sixty-four characters are more than the longest result with sign, point and
  // exponent needs.
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// Brings values of both file forms to one text. Binary files keep a type per value and ASCII files
// mostly do not, so the result carries just what both can tell: a number, an array marked by "*",
// a single character after ' or a string after ".
std::string ValueText(KFbxFieldFile& file, bool binary) {
  const char type = file.PeekValueType();
  if (binary) {
    int count = 0;
    std::string out;
    // The count is captured by reference. The array is read while the argument is evaluated, so
    // count already holds the new length when the body runs.
    auto list = [&](auto* data) {
      out = "*" + std::to_string(count) + "{";
      for (int i = 0; i < count; ++i)
        out += NumberText(double(data[i])) + ",";
      return out + "}";
    };
    switch (type) {
      // Rendered as a quote and the character, the same form that one-character strings get below,
      // since an ASCII file may show such a value as a string.
      case 'C': return std::string("'") + file.ReadChar();
      // The integer types differ just in width, which an ASCII file does not show, so they share
      // one reading.
      case 'Z':
      case 'Y':
      case 'I':
      case 'L': return NumberText(double(file.ReadInt64()));
      case 'F':
      case 'D': return NumberText(file.ReadDouble());
      case 'i': return list(file.ReadIntArray(count));
      case 'l': return list(file.ReadInt64Array(count));
      case 'd': return list(file.ReadDoubleArray(count));
      case 'f': return list(file.ReadFloatArray(count));
      case 'c': return list(file.ReadUByteArray(count));
      case 'b': return list(file.ReadBoolArray(count));
      // Any other type is read as a string below.
      default: break;
    }
    KString text = file.ReadString();
    double number = 0;
    const char* end = text.Text() + std::strlen(text.Text());
    // A string that is a number from start to end is rendered as a number, because the ASCII side
    // makes the same choice. The test on ptr asks for the whole text: "100" becomes a number,
    // "12a" stays a string, and an empty text is kept out by the first condition.
    if (*text.Text() && std::from_chars(text.Text(), end, number).ptr == end) return NumberText(number);
    return text.GetLen() == 1 ? std::string("'") + text.Text() : std::string("\"") + text.Text();
  }
  if (type == 'a') {
    // Element types are not kept in ASCII, so one reading as double covers the arrays that the
    // binary side reads through six different calls. Both end up in the same "*count{...}" form.
    int count = 0;
    const double* data = file.ReadDoubleArray(count);
    std::string out = "*" + std::to_string(count) + "{";
    for (int i = 0; i < count; ++i)
      out += NumberText(data[i]) + ",";
    return out + "}";
  }
  // The rest of an ASCII file's values come as text, with or without quotes, and are told apart in
  // the same way as on the binary side.
  KString text = file.ReadString();
  double number = 0;
  const char* end = text.Text() + std::strlen(text.Text());
  if (*text.Text() && std::from_chars(text.Text(), end, number).ptr == end) return NumberText(number);
  return text.GetLen() == 1 ? std::string("'") + text.Text() : std::string("\"") + text.Text();
}

// The field tree of the current scope, one line per field occurrence.
void DumpScope(KFbxFieldFile& file, bool binary, const std::string& indent, std::string& out) {
  // These fields are left out of the dump so that the time of writing and the details of the file
  // form do not count as differences.
  static const char* const kSkipped[] = {"FileId", "CreationTime", "Creator", "EncryptionType", "CreationTimeStamp"};
  for (int i = 0; i < file.GetScopeFieldCount(); ++i) {
    const KString name = file.GetScopeFieldNameInFileOrder(i);
    if (std::find_if(std::begin(kSkipped), std::end(kSkipped), [&](const char* skipped) { return name == skipped; }) !=
        std::end(kSkipped))
      continue;
    const int instances = file.GetInstanceCountOf(name.Text());
    for (int k = 0; k < instances; ++k) {
      // A fatal assertion needs a function that returns nothing, which is why the result goes into
      // out. It ends just this call; the scopes above it go on.
      ASSERT_TRUE(file.SelectFieldInstance(name.Text(), k));
      std::string line = indent + name.Text() + ":";
      bool array = false;
      // The number of values is asked once, before the first is read, and each ValueText call
      // takes the next value of the field.
      for (int v = file.GetFieldValueCount(); v > 0; --v) {
        const std::string value = ValueText(file, binary);
        // Only arrays are rendered with a leading "*", since strings start with a quote and
        // numbers with a digit, a sign or a letter. The first character is therefore enough to
        // recognise them.
        array = array || value[0] == '*';
        line += " " + value;
      }
      out += line + "\n";
      // An ASCII array keeps its values in an "a" block of its own.
      if (!array && file.HasBlock() && file.EnterBlock()) {
        // The recursion works on the block that was just entered. LeaveBlock is reached only if
        // EnterBlock succeeded, and LeaveField closes the selection in either case, so the loop
        // continues in the scope it started from.
        DumpScope(file, binary, indent + "  ", out);
        file.LeaveBlock();
      }
      file.LeaveField();
    }
  }
}

std::string DumpFile(const std::string& path, bool& binary) {
  KFbxFieldFile file;
  // Set before the file is opened, as its fields are read with arrays from then on.
  file.SetArraysAllowed(true);
  KFbxFileHeaderRecord header;
  // A plain expectation, because a fatal one cannot be used in a function that returns a value.
  EXPECT_TRUE(file.Open(path.c_str(), &header)) << file.GetLastErrorText();
  // The file itself says which form it has. The result decides how ValueText reads and goes back
  // to the caller, who checks it against the form that was asked for.
  binary = file.IsBinary();
  std::string out = "FBXVersion " + std::to_string(header.fileVersion) + "\n";
  DumpScope(file, binary, "", out);
  file.Close();
  return out;
}

// The parameter is a function that builds a scene in the given manager, so each case gets its own
// scene in its own manager.
class KitFbxReadBackTest : public KitFbxWriterTest,
                           public ::testing::WithParamInterface<KFbxScene* (*)(KFbxKitManager*)> {};

TEST_P(KitFbxReadBackTest, BinaryAndAsciiFilesHoldTheSameFieldTree) {
  // One scene serves both writes, so names, ids and values must agree and a difference can come
  // only from the file form or from what the first write left behind.
  KFbxScene* scene = GetParam()(mManager);
  const std::string ascii = WriteWith(scene, "tree-ascii.fbx", KFbx7Writer::eASCII, "");
  const std::string binary = WriteWith(scene, "tree-binary.fbx", KFbx7Writer::eBINARY, "");
  // The starting values are the opposite of what is expected, so a flag that DumpFile never set
  // would be noticed.
  bool asciiIsBinary = true, binaryIsBinary = false;
  const std::string fromAscii = DumpFile(ascii, asciiIsBinary);
  const std::string fromBinary = DumpFile(binary, binaryIsBinary);
  EXPECT_FALSE(asciiIsBinary);
  EXPECT_TRUE(binaryIsBinary);
  // Two empty dumps would be equal as well. These checks make sure that there is content to
  // compare.
  EXPECT_NE(fromAscii.find("Objects:"), std::string::npos);
  EXPECT_NE(fromAscii.find("Connections:"), std::string::npos);
  // The first line that differs, not both whole dumps.
  std::istringstream asciiLines(fromAscii), binaryLines(fromBinary);
  std::string asciiLine, binaryLine;
  int line = 0;
  while (true) {
    // Dumped lines are never empty and end in a line break. When one dump is shorter, its next
    // getline fails and leaves an empty string, so the comparison below reports the first surplus
    // line of the other.
    const bool moreAscii = bool(std::getline(asciiLines, asciiLine));
    const bool moreBinary = bool(std::getline(binaryLines, binaryLine));
    ++line;
    if (!moreAscii && !moreBinary) break;
    // The first 300 characters of a line are compared, which keeps long arrays out of the message.
    // The assertion stops at the first difference, since later lines may just be shifted.
    ASSERT_EQ(asciiLine.substr(0, 300), binaryLine.substr(0, 300)) << "line " << line;
  }
}

TEST_F(KitFbxWriterTest, InstancesFollowTheirSourcesAndSubDocumentsAreNamed) {
  KFbxScene* scene = KFbxScene::Create(mManager, "holder");
  // Connected in the order N1 (an instance of N2), N2, N3.
  KFbxNull* n2 = KFbxNull::Create(mManager, "N2");
  // N2 was created in the manager and is not in the scene yet. Its instance therefore enters the
  // scene first, and writing by connection order alone would put the instance before its source.
  KFbxObject* n1 = n2->Clone(1, scene);
  ASSERT_NE(n1, nullptr);
  ASSERT_EQ(n1->GetInstanceSource(), n2);
  n1->SetName("N1");
  scene->ConnectSrcObject(n2);
  KFbxNull::Create(scene, "N3");
  // A sub-document with a node of its own.
  KFbxDocument* sub = KFbxDocument::Create(scene, "Sub");
  KFbxNode* inner = KFbxNode::Create(sub, "Inner");
  inner->SetNodeAttribute(KFbxNull::Create(sub, "InnerNull"));
  const std::string text = kitfbx::ReadText(WriteWith(scene, "holder.fbx", 0, ""));

  const size_t first = text.find("\"NodeAttribute::N2\"");
  const size_t second = text.find("\"NodeAttribute::N3\"");
  const size_t third = text.find("\"NodeAttribute::N1\"");
  const size_t inSub = text.find("\"NodeAttribute::InnerNull\"");
  // npos is larger than any position, so an instance that was not written would pass the order
  // checks below.
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, inSub);  // a sub-document's objects after the document's own of the class
  EXPECT_LT(inSub, third);   // depth 1 after every depth 0
  // The instance names its source through the reference table.
  EXPECT_NE(text.find("\"NodeAttribute::N1\", \"Null\", \"ReferenceTo\", \"Reference_1\" {"), std::string::npos);
  const std::string references = BlockOf(text, "\nReferences:");
  // The entry gives the source by id and name together with the path of the document that holds
  // it. The instance's header needs only the entry's name, "Reference_1".
  EXPECT_NE(references.find("Reference: \"Reference_1\", \"Internal\" {\n\t\tObject: " +
                            IdOf(text, "NodeAttribute", "NodeAttribute::N2") +
                            ", \"NodeAttribute::N2\"\n\t\tDocumentPath: \"holder\""),
            std::string::npos)
      << references;
  // The instance writes only what differs from its source.
  EXPECT_EQ(BlockOf(text.substr(third), "\"NodeAttribute::N1\"").find("Properties70"), std::string::npos);

  const std::string documents = BlockOf(text, "\nDocuments:");
  // The document itself and its sub-document.
  EXPECT_NE(documents.find("Count: 2"), std::string::npos);
  const std::string subId = IdOf(text, "Document", "Sub");
  // An object of a sub-document has two more header values, "Doc" and the id of that sub-document.
  // The main document's objects do without them.
  EXPECT_NE(text.find("Model: " + IdOf(text, "Model", "Model::Inner") + ", \"Model::Inner\", \"Null\", \"Doc\"," +
                      subId + " {"),
            std::string::npos)
      << text;
  // The sub-document is connected to its holder like any other object, child first.
  EXPECT_NE(text.find("C: \"OO\"," + subId + "," + IdOf(text, "Document", "holder") + "\n"), std::string::npos);
}

// Each builder gives a read-back test of its own. The road scene is taken without its image here.
INSTANTIATE_TEST_SUITE_P(Scenes, KitFbxReadBackTest,
                         ::testing::Values(&kitfbx::MakeTreeScene, &kitfbx::MakeRigScene,
                                           &kitfbx::MakeRoadSceneWithoutImage));

// ---- Versions, options and failures ---------------------------------------------------

TEST_F(KitFbxWriterTest, Version7100HidesLinesForTheWriteOnly) {
  // A node with a line attribute shows both halves of the rule: the line is left out of 7100,
  // while its node is still written as a model.
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxLine* line = KFbxLine::Create(scene, "Path");
  kitfbx::AddNode(scene, scene->GetRootNode(), "PathNode", line);
  const std::string v7100 = kitfbx::ReadText(WriteWith(scene, "v7100.fbx", 0, "FBX201100"));
  EXPECT_NE(v7100.find("FBXVersion: 7100"), std::string::npos);
  EXPECT_EQ(v7100.find("Geometry::Path"), std::string::npos);
  EXPECT_NE(v7100.find("Model::PathNode"), std::string::npos);
  EXPECT_FALSE(line->GetFlag(1));
  // The same scene is used again, so the line can appear here only if the first write cleared the
  // flag.
  const std::string v7200 = kitfbx::ReadText(WriteWith(scene, "v7200.fbx", 0, "FBX201200"));
  EXPECT_NE(v7200.find("FBXVersion: 7200"), std::string::npos);
  EXPECT_NE(v7200.find("Geometry::Path"), std::string::npos);
  // A known tag gives its year, while "FBX200900" gives 0.
  EXPECT_EQ(KFbx7Writer::ParseVersionTag("FBX201100"), 2011);
  EXPECT_EQ(KFbx7Writer::ParseVersionTag("FBX201200"), 2012);
  EXPECT_EQ(KFbx7Writer::ParseVersionTag("FBX200900"), 0);
}

// A 7100 write gives back only the flags it set: a line that was left out of
// every write before is still left out afterwards.
TEST_F(KitFbxWriterTest, Version7100KeepsTheFlagOfALineLeftOutBefore) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxLine* shown = KFbxLine::Create(scene, "Shown");
  kitfbx::AddNode(scene, scene->GetRootNode(), "ShownNode", shown);
  KFbxLine* kept = KFbxLine::Create(scene, "Kept");
  kitfbx::AddNode(scene, scene->GetRootNode(), "KeptNode", kept);
  // This line is flagged before any write, so the 7100 write finds the flag set and must not clear
  // it when it shows its own hidden lines again.
  kept->SetFlag(1, true);
  const std::string v7100 = kitfbx::ReadText(WriteWith(scene, "v7100.fbx", 0, "FBX201100"));
  EXPECT_EQ(v7100.find("Geometry::Shown"), std::string::npos);
  EXPECT_EQ(v7100.find("Geometry::Kept"), std::string::npos);
  EXPECT_FALSE(shown->GetFlag(1));
  EXPECT_TRUE(kept->GetFlag(1));
  const std::string v7200 = kitfbx::ReadText(WriteWith(scene, "v7200.fbx", 0, "FBX201200"));
  EXPECT_NE(v7200.find("Geometry::Shown"), std::string::npos);
  // Flag 1 keeps an object out at 7200 too, so the line is absent although this version can hold
  // lines.
  EXPECT_EQ(v7200.find("Geometry::Kept"), std::string::npos);
}

TEST_F(KitFbxWriterTest, ModelOptionOffLeavesAttributesOut) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Model", false));
  // The default passed here is the opposite of the value that was set, so a false answer must come
  // from the stored option.
  ASSERT_FALSE(settings->GetBoolOption("Export|AdvOptGrp|Fbx|Model", true));
  const std::string path = (mDir / "nomodel.fbx").string();
  KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
  // The settings must be in place before WriteDocument, which leaves attributes out according to
  // them.
  writer.SetIOSettings(settings);
  ASSERT_TRUE(writer.OpenOutput(path.c_str()));
  KFbxProgress progress;
  writer.SetProgressMeter(&progress);
  ASSERT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
  // The file is read only after a close that succeeded, because the output takes its place under
  // the final name at that point.
  ASSERT_TRUE(writer.CloseOutput());
  const std::string text = kitfbx::ReadText(path);
  const std::string objects = BlockOf(text, "\nObjects:");
  EXPECT_EQ(objects.find("NodeAttribute:"), std::string::npos);
  EXPECT_EQ(objects.find("Geometry:"), std::string::npos);
  // Switching the option off concerns the attributes; the nodes that carried them are still
  // written.
  EXPECT_NE(objects.find("Model::Cube"), std::string::npos);
  // A connection to an object that is not in the file would lead nowhere, so the connections and
  // their comment lines have to go as well.
  EXPECT_EQ(BlockOf(text, "\nConnections:").find("NodeAttribute::"), std::string::npos);
  EXPECT_EQ(BlockOf(text, "\nConnections:").find("Geometry::"), std::string::npos);
}

TEST_F(KitFbxWriterTest, FailuresAreReportedWithTheBaseTexts) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  {
    // Each case has a writer of its own, so an error left by one cannot answer for the next.
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    EXPECT_FALSE(writer.WriteDocument(nullptr));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
    EXPECT_STREQ(writer.GetLastErrorText(), "Invalid Document Handle");
    // Nothing was opened, so closing fails too, and its error replaces the one from the null
    // document.
    EXPECT_FALSE(writer.CloseOutput());
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  }
  {
    // WriteContent without a file of its own.
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    // The second argument is the file to write into. With null and no opened output there is
    // nowhere to write.
    EXPECT_FALSE(writer.WriteContent(scene, nullptr));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotCreated);
  }
  {
    // A folder that does not exist: the field file's text, nothing written.
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    const std::string path = (mDir / "missing" / "out.fbx").string();
    // The writer does not create folders. The failure shows at opening, before there is any
    // document to write.
    EXPECT_FALSE(writer.OpenOutput(path.c_str()));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotCreated);
    EXPECT_NE(std::string(writer.GetLastErrorText()).find("Unable to create file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(mDir / "missing"));
  }
}

TEST_F(KitFbxWriterTest, PasswordThatCannotBeAppliedFailsTheWrite) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", true));
  settings->SetStringOption("Export|AdvOptGrp|Fbx|Password", "secret");
  // Confirms that the option was stored, so that the failure below is not caused by an empty
  // password.
  ASSERT_EQ(settings->GetStringOption("Export|AdvOptGrp|Fbx|Password", ""), "secret");
  const std::string path = (mDir / "protected.fbx").string();
  {
    // An ASCII file cannot carry the protection.
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    writer.SetIOSettings(settings);
    // Opening still succeeds, as the form of the file and the password are brought together only
    // by the write. The inner block then ends the writer before the test looks for the file.
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    EXPECT_FALSE(writer.WriteDocument(scene));
    EXPECT_NE(std::string(writer.GetLastErrorText()).find("Password protection needs a binary file"),
              std::string::npos);
  }
  // No readable content is left behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(KitFbxWriterTest, CancelledProgressStopsObjectsButEndsTheFile) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxProgress progress;
  // Returning false asks the writer to stop, here already at the first report.
  progress.callback = [](float, KString) { return false; };
  const std::string path = (mDir / "cancel.fbx").string();
  KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
  ASSERT_TRUE(writer.OpenOutput(path.c_str()));
  writer.SetProgressMeter(&progress);
  EXPECT_FALSE(writer.WriteDocument(scene));
  // A code below zero means that the field file has no error. The false result above thus comes
  // from the cancel and not from failed output.
  EXPECT_FALSE(writer.GetFieldFile()->GetLastErrorCode() >= 0);
  EXPECT_TRUE(writer.CloseOutput());
  const std::string text = kitfbx::ReadText(path);
  // The section itself is there, since a cancelled write still ends its structure, but the
  // marker's model was not reached.
  EXPECT_NE(text.find("\nObjects:"), std::string::npos);
  EXPECT_EQ(text.find("Model::Marker1\", \"Marker\""), std::string::npos);
}

// A writer destroyed without a checked CloseOutput gives its write up: the
// file that was there stays as it was and nothing is left beside it.
TEST_F(KitFbxWriterTest, WriterNeverClosedLeavesTheOldFile) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  const std::string path = (mDir / "kept.fbx").string();
  {
    // The inner block closes this stream, so the old content is on disk before the writer opens
    // the same path.
    std::ofstream old(path, std::ios::binary);
    old << "old";
  }
  {
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    // The write itself succeeds. Only the close is left out, so the old text below shows that
    // writing alone does not replace the file.
    ASSERT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
  }
  EXPECT_EQ(kitfbx::ReadText(path), "old");
  std::vector<std::string> names;
  // The whole folder is listed, so a temporary file under whatever name would be found.
  for (const auto& entry : std::filesystem::directory_iterator(mDir))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kept.fbx"});
}

// A plain document has neither global settings nor a root node, and its header record shows id 1
// and the class "Document". Its objects are written like a scene's, except that the collections
// come before the node attributes.
TEST_F(KitFbxWriterTest, DocumentThatIsNotASceneHasNoSceneParts) {
  KFbxDocument* document = KFbxDocument::Create(mManager, "library");
  KFbxNode* node = KFbxNode::Create(document, "Loose");
  node->SetNodeAttribute(KFbxNull::Create(document, "LooseNull"));
  KFbxCollection::Create(document, "Bag");
  const std::string text = kitfbx::ReadText(WriteWith(document, "doc.fbx", 0, ""));
  EXPECT_EQ(text.find("GlobalSettings"), std::string::npos);
  EXPECT_EQ(text.find("RootNode"), std::string::npos);
  EXPECT_NE(text.find("Document: 1, \"library\", \"Document\""), std::string::npos) << text;
  EXPECT_NE(text.find("Model: "), std::string::npos);
  EXPECT_NE(text.find("\"NodeAttribute::LooseNull\", \"Null\""), std::string::npos);
  EXPECT_NE(text.find("Collection: " + IdOf(text, "Collection", "Collection::Bag") +
                      ", \"Collection::Bag\", \"\" {\n\t\tVersion: 100"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("Collection: "), text.find("NodeAttribute: "));
}

// File textures come before the implementations and bindings, layered and
// procedural textures after them; a document that is not a scene writes its
// materials and textures too, before its collections.
TEST_F(KitFbxWriterTest, TexturesAndMaterialsTakeTheirClassPlaces) {
  for (const bool isScene : {true, false}) {
    SCOPED_TRACE(isScene ? "scene" : "document");
    // The cast gives both branches the same type, which the conditional needs.
    KFbxDocument* document = isScene ? static_cast<KFbxDocument*>(KFbxScene::Create(mManager, "holder"))
                                     : KFbxDocument::Create(mManager, "library");
    // The five objects are created in exactly the reverse of the order expected in the file, so an
    // order taken from creation or connection would fail.
    KFbxProceduralTexture::Create(document, "Noise");
    KFbxLayeredTexture::Create(document, "Layers");
    KFbxImplementation::Create(document, "Shader");
    KFbxFileTexture::Create(document, "Photo");
    KFbxSurfaceMaterial::Create(document, "Paint");
    KFbxCollection::Create(document, "Bag");
    const std::string text = kitfbx::ReadText(WriteWith(document, isScene ? "scene.fbx" : "doc.fbx", 0, ""));
    const std::string objects = BlockOf(text, "\nObjects:");
    std::vector<size_t> at;
    // Each object's header: id, "class::name", sub-type.
    for (const char* name : {", \"Material::Paint\", ", ", \"Texture::Photo\", ", ", \"Implementation::Shader\", ",
                             ", \"LayeredTexture::Layers\", ", ", \"ProceduralTexture::Noise\", "}) {
      // The commas around the name tie the search to an object's header, where the id stands
      // before the name and the sub-type after it.
      at.push_back(objects.find(name));
      ASSERT_NE(at.back(), std::string::npos) << name << "\n" << objects;
      // A second hit would mean that two class writers took the same object, such as a layered
      // texture that also went through the general texture writer.
      EXPECT_EQ(objects.find(name, at.back() + 1), std::string::npos) << name << " written twice";
    }
    // The names were searched in the expected order, so rising positions mean that the file keeps
    // it.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << objects;
    // The definitions announce what the objects hold.
    const std::string definitions = BlockOf(text, "\nDefinitions:");
    for (const char* type : {"Material", "Texture", "Implementation", "LayeredTexture", "ProceduralTexture"})
      EXPECT_NE(definitions.find("ObjectType: \"" + std::string(type) + "\" {\n\t\tCount: 1\n"), std::string::npos)
          << type << "\n"
          << definitions;
    // After the sorted check, at.back() is the last of the textures and materials, so this one
    // comparison puts the collection behind them all.
    if (!isScene) EXPECT_LT(at.back(), objects.find("Collection: ")) << objects;
  }
}

// Class writers: a derived class goes with its base class's writer, an
// object with flag bit 1 is left out (a node still becomes a model), and a
// cancel during one class ends it after the current object with no later class.
TEST_F(KitFbxWriterTest, ClassWritersTakeDerivedClassesSkipFlaggedObjectsAndStopOnCancel) {
  KFbxScene* scene = KFbxScene::Create(mManager, "holder");
  KFbxSurfaceMaterial::Create(scene, "M1");
  // The phong material stands between two plain ones. It is written by the base class's writer,
  // and in the cancelled write it becomes the point where that class stops.
  KFbxSurfacePhong::Create(scene, "M2");
  KFbxSurfaceMaterial::Create(scene, "M3");
  KFbxSurfaceMaterial::Create(scene, "Hidden")->SetFlag(1, true);
  KFbxNode* flagged = kitfbx::AddNode(scene, scene->GetRootNode(), "Flagged", nullptr);
  // The flag hides other objects, but a node is written as a model all the same.
  flagged->SetFlag(1, true);
  KFbxFileTexture::Create(scene, "Photo");

  const std::string whole = BlockOf(kitfbx::ReadText(WriteWith(scene, "whole.fbx", 0, "")), "\nObjects:");
  const size_t phong = whole.find("\"Material::M2\"");
  ASSERT_NE(phong, std::string::npos) << whole;
  EXPECT_NE(BlockOf(whole.substr(phong), "\"Material::M2\"").find("ShadingModel: \"phong\""), std::string::npos);
  EXPECT_NE(whole.find("\"Material::M3\""), std::string::npos);
  EXPECT_EQ(whole.find("\"Material::Hidden\""), std::string::npos);
  EXPECT_NE(whole.find("\"Model::Flagged\""), std::string::npos);
  EXPECT_NE(whole.find("\"Texture::Photo\""), std::string::npos);
  flagged->SetFlag(1, false);

  const std::string path = (mDir / "cancelled.fbx").string();
  KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
  ASSERT_TRUE(writer.OpenOutput(path.c_str()));
  KFbxProgress progress;
  // The step text is the name of the object being written, so the cancel falls in the middle of
  // the material class: after M1, at M2, before M3.
  progress.callback = [](float, KString step) { return !(step == KString("M2")); };
  writer.SetProgressMeter(&progress);
  EXPECT_FALSE(writer.WriteDocument(scene));
  // A cancelled write can still be closed, and the file with what was written up to then is kept
  // for the checks below.
  EXPECT_TRUE(writer.CloseOutput());
  const std::string cut = BlockOf(kitfbx::ReadText(path), "\nObjects:");
  EXPECT_NE(cut.find("\"Material::M1\""), std::string::npos) << cut;
  const size_t m2 = cut.find("\"Material::M2\"");
  ASSERT_NE(m2, std::string::npos) << cut;
  // M2 was already begun when the cancel came, and its record must be complete, shading model
  // included.
  EXPECT_NE(BlockOf(cut.substr(m2), "\"Material::M2\"").find("ShadingModel"), std::string::npos);
  EXPECT_EQ(cut.find("\"Material::M3\""), std::string::npos);
  // Textures come after the materials, so their absence shows that no later class was started.
  EXPECT_EQ(cut.find("\"Texture::Photo\""), std::string::npos);
}

}  // namespace
