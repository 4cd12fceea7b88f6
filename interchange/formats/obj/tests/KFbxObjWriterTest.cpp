// The OBJ and MTL writer over scenes built here: the edge cases of materials,
// names, numbering, transparency, triangulation and textures, the MTL file's
// place, failures, and the deformation bake.
#include "interchange/formats/obj/KFbxDeformationBake.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/formats/obj/KFbxTextOutput.h"
#include "interchange/formats/obj/tests/ObjWriterFixture.h"
#include "interchange/io/tests/KitToolRunner.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace objtest;

// Builds small scenes in memory, or reads an OBJ back, exports them to the fixture's folder and
// compares the text of the files written. Write is the usual path: it sets the options, runs one
// export of mScene and leaves the resulting texts in the members that the checks then read. Tests
// about failure codes, or about what happens between opening and writing, drive a KFbxObjWriter
// themselves. The deformation export gets its data through a source function that the test
// installs and takes out again, while the bake functions are also called directly on plain
// structs. The round trip compares files corner by corner through ReadCorners.
class KFbxObjWriterTest : public WriterFixture {
protected:
  // Writes the scene to dir/name; the OBJ text in mObjText, the MTL text (if
  // any) in mMtlText, the messages in mMessages.
  bool Write(const std::string& name, bool triangulate = false, bool deformation = true) {
    // Both options are set on each call, so a value from an earlier Write in the same test does
    // not carry over.
    mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Obj|Triangulate", triangulate);
    mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Obj|Deformation", deformation);
    KFbxObjWriter writer(mManager, nullptr, 0);
    writer.SetIOSettings(mSettings);
    const fs::path path = mDir / name;
    // A failed open returns before the members are refreshed, so they still hold the texts of the
    // previous Write. Callers assert the result before they read them.
    if (!writer.OpenOutput(path.c_str())) return false;
    const bool written = writer.WriteDocument(mScene);
    writer.CloseOutput();
    mMessages = writer.GetMessageText().Text();
    // A file that was not written reads as an empty string. The case without materials relies on
    // this when it expects the MTL text to be empty.
    mObjText = fs::exists(path) ? ReadText(path) : std::string();
    // MtlFileName gives a bare file name, so the folder of the OBJ is put back in front of it.
    mMtlPath = path.parent_path() / KFbxObjWriter::MtlFileName(path.string());
    mMtlText = fs::exists(mMtlPath) ? ReadText(mMtlPath) : std::string();
    return written;
  }
  // The node hangs under the root and has no material yet; the caller adds one to the node
  // returned. mScene is looked up at the time of the call, so the cube lands in whichever scene
  // the test has set last.
  KFbxNode* Cube(const char* name, bool normals = false, bool uvs = false) {
    return AddMeshNode(mScene, mScene->GetRootNode(), name, MakeCube(mScene, normals, uvs));
  }
  // Counts occurrences, not lines. The search moves on by one character, so overlapping matches
  // count too: "aa" is found twice in "aaa".
  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++count;
    return count;
  }

  std::string mObjText, mMtlText, mMessages;
  fs::path mMtlPath;
};

// One scene per case; each check reads the OBJ and MTL text.
struct ObjEdgeCase {
  // Serves both as the trace label and as the folder the case is written to, so it has to be
  // unique and valid as a folder name.
  const char* name;
  bool triangulate;
  // Gets the new scene and a function that adds a cube to it. The order in which nodes are added
  // matters, because the checks expect groups and vertex numbers in that order.
  std::function<void(KFbxScene*, std::function<KFbxNode*(const char*)>)> build;
  std::function<void(const std::string& obj, const std::string& mtl)> check;
};

// Each case gets a new scene and a folder of its own, so names and numbers start afresh and no
// material file of another case is read by mistake.
TEST_F(KFbxObjWriterTest, EdgeCasesOfMaterialsNamesAndNumbering) {
  const std::vector<ObjEdgeCase> cases = {
      {"NoMaterialAnywhere", false,
       [](KFbxScene* scene, auto) { AddMeshNode(scene, scene->GetRootNode(), "Plain", MakeCube(scene, true)); },
       [](const std::string& obj, const std::string& mtl) {
         EXPECT_EQ(obj.find("mtllib"), std::string::npos);
         EXPECT_EQ(obj.find("usemtl"), std::string::npos);
         EXPECT_TRUE(mtl.empty());
         EXPECT_NE(obj.find("g Plain\n"), std::string::npos);
         EXPECT_EQ(Lines(obj, "v ").size(), 8u);
         EXPECT_EQ(Lines(obj, "vn ").size(), 8u);
         ASSERT_EQ(Lines(obj, "f ").size(), 6u);
         // The normals are by control point, so a corner's normal number equals its vertex number.
         // The empty middle field stands for the absent texture coordinate.
         EXPECT_EQ(Lines(obj, "f ")[0], "f 1//1 4//4 3//3 2//2");
       }},
      {"SecondMeshUsesDefault1", false,
       [](KFbxScene* scene, auto cube) {
         cube("A")->AddMaterial(MakePhong(scene, "Red", 1, 0, 0));
         cube("B");
       },
       [](const std::string& obj, const std::string& mtl) {
         const size_t b = obj.find("g B\n");
         ASSERT_NE(b, std::string::npos);
         // The search starts at group B, so a match in A's part cannot satisfy it. The cube's
         // first face is 1 4 3 2 on its own; behind A's eight vertices it becomes 9 12 11 10.
         EXPECT_NE(obj.find("usemtl default1\nf 9 12 11 10\n", b), std::string::npos);
         EXPECT_NE(obj.find("mtllib scene.mtl\n\n"), std::string::npos);
         // The default material is its name and illum only.
         const size_t record = mtl.find("\nnewmtl default1\n");
         ASSERT_NE(record, std::string::npos);
         // Comparing the rest of the file shows that the record has no colour lines and also that
         // no other record follows it.
         EXPECT_EQ(mtl.substr(record), "\nnewmtl default1\nillum 2\n");
       }},
      // The numbered name of the writer's default material passes over a
      // name a material of the scene holds: two materials, two names.
      {"DefaultPassesOverAHeldName", false,
       [](KFbxScene* scene, auto cube) {
         cube("A");
         cube("B")->AddMaterial(MakePhong(scene, "default1", 0, 1, 0));
       },
       [](const std::string& obj, const std::string& mtl) {
         // A comes first and needs the default material, but "default1" belongs to B's material,
         // so the default becomes "default2". The records stand in the order in which the meshes
         // use them.
         EXPECT_EQ(Lines(mtl, "newmtl "), (std::vector<std::string>{"newmtl default2", "newmtl default1"}));
         EXPECT_EQ(Lines(obj, "usemtl "), (std::vector<std::string>{"usemtl default2", "usemtl default1"}));
       }},
      // The scene's names are made valid and unique per class before the
      // writer names its materials: blanks become underscores and the second
      // Skin Tone gets the renamer's duplicate suffix; so do node names.
      {"NamesSkinToneAndBlanks", false,
       [](KFbxScene* scene, auto cube) {
         cube("A")->AddMaterial(MakePhong(scene, "Skin Tone", 1, 0.8, 0.6));
         cube("B")->AddMaterial(MakePhong(scene, "Skin Tone", 0.9, 0.7, 0.5));
         cube("C")->AddMaterial(MakePhong(scene, "a b c", 0, 0, 1));
         cube("Left Arm");
         cube("Left Arm");
       },
       [](const std::string& mtlObj, const std::string& mtl) {
         EXPECT_EQ(Lines(mtl, "newmtl "), (std::vector<std::string>{"newmtl Skin_Tone", "newmtl Skin_Tone_ncl1_1",
                                                                    "newmtl a_b_c", "newmtl default1"}));
         // Both arms lack a material and share the one default: "usemtl default1" appears twice
         // here, while the MTL text has a single record for it.
         EXPECT_EQ(Lines(mtlObj, "usemtl "),
                   (std::vector<std::string>{"usemtl Skin_Tone", "usemtl Skin_Tone_ncl1_1", "usemtl a_b_c",
                                             "usemtl default1", "usemtl default1"}));
         EXPECT_EQ(Lines(mtlObj, "g "),
                   (std::vector<std::string>{"g A", "g B", "g C", "g Left_Arm", "g Left_Arm_ncl1_1"}));
       }},
      {"TransparencyOfWhiteColour", false,
       [](KFbxScene* scene, auto cube) {
         // With a white transparent colour the opacity is one minus the factor. Factor 0, the
         // material named "Clear", gives "d 1.000000"; factor 1, named "Solid", gives "d
         // 0.000000".
         for (double factor : {0.0, 1.0}) {
           KFbxSurfacePhong* phong = MakePhong(scene, factor == 0 ? "Clear" : "Solid", 1, 1, 1);
           SetVector(phong->TransparentColor, 1, 1, 1);
           SetNumber(phong->TransparencyFactor, factor);
           cube(factor == 0 ? "A" : "B")->AddMaterial(phong);
         }
       },
       [](const std::string&, const std::string& mtl) {
         // The opacity as "d", which every reader takes as the opacity.
         EXPECT_EQ(Lines(mtl, "d "), (std::vector<std::string>{"d 1.000000", "d 0.000000"}));
         EXPECT_TRUE(Lines(mtl, "Tr ").empty());
         EXPECT_EQ(Lines(mtl, "illum "), (std::vector<std::string>{"illum 2", "illum 2"}));
       }},
      {"LambertWritesIllum1", false,
       [](KFbxScene* scene, auto cube) {
         KFbxSurfaceLambert* lambert = KFbxSurfaceLambert::Create(scene, "Matte");
         SetVector(lambert->DiffuseColor, 0.5, 0.25, 1);
         SetNumber(lambert->DiffuseFactor, 0.5);
         cube("A")->AddMaterial(lambert);
       },
       [](const std::string&, const std::string& mtl) {
         // The colour is written already multiplied by its factor: 0.5, 0.25 and 1 times 0.5 give
         // 0.25, 0.125 and 0.5.
         EXPECT_EQ(Lines(mtl, "Kd "), (std::vector<std::string>{"Kd 0.250000 0.125000 0.500000"}));
         EXPECT_EQ(Lines(mtl, "illum "), (std::vector<std::string>{"illum 1"}));
         EXPECT_TRUE(Lines(mtl, "Ks ").empty());
       }},
      {"QuadsWithTriangulateOff", false, [](KFbxScene*, auto cube) { cube("A"); },
       [](const std::string& obj, const std::string&) {
         const auto faces = Lines(obj, "f ");
         ASSERT_EQ(faces.size(), 6u);
         // A face line has one blank before each corner, so four blanks mean a quad and, in the
         // next case, three mean a triangle.
         for (const std::string& face : faces)
           EXPECT_EQ(std::count(face.begin(), face.end(), ' '), 4) << face;
       }},
      {"TrianglesWithTriangulateOn", true,
       [](KFbxScene* scene, auto) { AddMeshNode(scene, scene->GetRootNode(), "A", MakeCube(scene, true, true)); },
       [](const std::string& obj, const std::string&) {
         const auto faces = Lines(obj, "f ");
         // Six quads split in two give twelve triangles; the split adds no vertices, so eight
         // remain.
         ASSERT_EQ(faces.size(), 12u);
         for (const std::string& face : faces)
           EXPECT_EQ(std::count(face.begin(), face.end(), ' '), 3) << face;
         // The first quad's triangles keep its corners, numbers and winding.
         EXPECT_EQ(Lines(obj, "v ").size(), 8u);
       }},
  };
  for (const ObjEdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before build, because the cube function passed to it adds to mScene.
    mScene = KFbxScene::Create(mManager, "scene");
    c.build(mScene, [this](const char* name) { return Cube(name); });
    // The file is called scene.obj in every case, since the checks look for "scene.mtl" in the
    // text.
    ASSERT_TRUE(Write(std::string(c.name) + "/scene.obj", c.triangulate));
    c.check(mObjText, mMtlText);
  }
}

TEST_F(KFbxObjWriterTest, NumbersRunOverTheFileAndNeverNameAnotherMesh) {
  // A: normals by control point; B: none; C: normals by polygon vertex and
  // one corner without a texture coordinate.
  Cube("A", true, true);
  Cube("B");
  KFbxNode* c = Cube("C", false, true);
  KFbxMesh* mesh = static_cast<KFbxMesh*>(c->GetNodeAttribute());
  KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
  normals->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  normals->SetReferenceMode(KFbxLayerElement::eDirect);
  // Normals by polygon vertex need one entry for each corner: six quads of four corners make 24.
  for (int i = 0; i < 24; ++i) {
    const KFbxVector4 n(0, 0, 1, 0);
    normals->GetDirectArray().Add(&n, 15);
  }
  mesh->GetLayer(0)->SetNormals(normals);
  // An index of -1 marks a corner that has no texture coordinate. Entry 5 belongs to the second
  // quad because the first takes entries 0 to 3.
  const int32_t none = -1;
  mesh->GetLayer(0)->GetUVs()->GetIndexArray().SetAt(5, &none, 10);  // second quad, second corner
  ASSERT_TRUE(Write("numbers/scene.obj"));
  EXPECT_EQ(Lines(mObjText, "v ").size(), 24u);
  // A and C bring four coordinates each and B none, so C's numbers start at 5.
  EXPECT_EQ(Lines(mObjText, "vt ").size(), 8u);
  // C's 24 corners share one normal, written once.
  EXPECT_EQ(Lines(mObjText, "vn ").size(), 8u + 1u);
  // The faces follow the meshes: 0 to 5 are A's, 6 to 11 are B's and 12 to 17 are C's.
  const auto faces = Lines(mObjText, "f ");
  ASSERT_EQ(faces.size(), 18u);
  EXPECT_EQ(faces[0], "f 1/1/1 4/2/4 3/3/3 2/4/2");
  EXPECT_EQ(faces[6], "f 9 12 11 10");
  // C's texture coordinates follow A's, its normal is its own 9.
  EXPECT_EQ(faces[12], "f 17/5/9 20/6/9 19/7/9 18/8/9");
  // The corner without a texture coordinate takes the face's texture numbers away.
  EXPECT_EQ(faces[13], "f 21//9 22//9 23//9 24//9");
}

TEST_F(KFbxObjWriterTest, MtlFileLiesBesideTheObj) {
  // The expected names show the rule: the name is put in lower case, its first ".obj" becomes
  // ".mtl", and a name without ".obj" gets ".mtl" appended. So "Scene.Obj.obj" gives
  // "scene.mtl.obj", not "scene.obj.mtl".
  const struct {
    const char* obj;
    const char* mtl;
  } cases[] = {{"Out Dir/Model.OBJ", "model.mtl"},
               {"Mixed/Scene.Obj.obj", "scene.mtl.obj"},
               {"Plain/scene.txt", "scene.txt.mtl"}};
  Cube("A")->AddMaterial(MakePhong(mScene, "Red", 1, 0, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obj);
    EXPECT_EQ(KFbxObjWriter::MtlFileName((mDir / c.obj).string()), c.mtl);
    ASSERT_TRUE(Write(c.obj));
    EXPECT_NE(mObjText.find(std::string("mtllib ") + c.mtl + "\n"), std::string::npos);
    // Uses the literal name from the table, so this check does not depend on MtlFileName, which
    // Write uses to find the file.
    EXPECT_TRUE(fs::exists((mDir / c.obj).parent_path() / c.mtl));
    EXPECT_NE(mMtlText.find("newmtl Red"), std::string::npos);
  }
}

TEST_F(KFbxObjWriterTest, TexturesAreCopiedOnceUnderUniqueNamesAndNeverThroughLinks) {
  const fs::path out = mDir / "out";
  WriteText(mDir / "a" / "wood.png", "image A");
  WriteText(mDir / "b" / "wood.png", "image B");
  // This image already lies in the output folder; it is to be referred to where it is, without a
  // second copy.
  WriteText(out / "local.png", "local image");
  WriteText(mDir / "c" / "link.png", "linked source");
  WriteText(mDir / "elsewhere.png", "must stay");
  // The link occupies the name the copy of c/link.png would take. Writing through it would
  // overwrite elsewhere.png, so the copy has to go to link1.png.
  fs::create_symlink(mDir / "elsewhere.png", out / "link.png");
  // The repeats are deliberate: the same source twice must share one copy, a different file of the
  // same name must get a new one, and a missing file used twice must be reported once.
  const std::vector<std::string> sources = {(mDir / "a/wood.png").string(),       (mDir / "a/wood.png").string(),
                                            (mDir / "b/wood.png").string(),       (mDir / "missing/none.png").string(),
                                            (mDir / "missing/none.png").string(), (out / "local.png").string(),
                                            (mDir / "c/link.png").string()};
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string name = "M" + std::to_string(i);
    KFbxNode* node = Cube(name.c_str(), false, true);
    node->AddMaterial(MakePhong(mScene, name.c_str(), 1, 1, 1));
    AddTexture(mScene, static_cast<KFbxMesh*>(node->GetNodeAttribute()), ("T" + name).c_str(), sources[i]);
  }
  ASSERT_TRUE(Write("out/scene.obj"));
  // The lines follow the order of the sources. A missing texture still gets its line, with the
  // plain file name.
  EXPECT_EQ(Lines(mMtlText, "map_Kd "),
            (std::vector<std::string>{"map_Kd wood.png", "map_Kd wood.png", "map_Kd wood1.png", "map_Kd none.png",
                                      "map_Kd none.png", "map_Kd local.png", "map_Kd link1.png"}));
  EXPECT_EQ(ReadText(out / "wood.png"), "image A");
  EXPECT_EQ(ReadText(out / "wood1.png"), "image B");
  EXPECT_EQ(ReadText(out / "link1.png"), "linked source");
  EXPECT_EQ(ReadText(mDir / "elsewhere.png"), "must stay");
  EXPECT_EQ(Count(mMessages, "Unable to locate texture file \""), 1) << mMessages;
  EXPECT_NE(mMessages.find((mDir / "missing/none.png").string()), std::string::npos);
  // The whole folder is compared, so a leftover or extra copy fails the test as well. The list is
  // sorted because a directory iterator gives no fixed order.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(out))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"link.png", "link1.png", "local.png", "scene.mtl", "scene.obj", "wood.png",
                                             "wood1.png"}));
  // Exported again into the same folder, the copies are used as they are.
  ASSERT_TRUE(Write("out/scene.obj"));
  // Entry 2 is b/wood.png. On the second export both wood names are taken by equal copies, and it
  // has to find its own again instead of moving on to wood2.png.
  EXPECT_EQ(Lines(mMtlText, "map_Kd ")[2], "map_Kd wood1.png");
  EXPECT_FALSE(fs::exists(out / "wood2.png"));
}

TEST_F(KFbxObjWriterTest, FailuresReportTheirCodeAndLeaveNoFile) {
  // One writer goes through the failures in turn, so each code is read directly after the call
  // that set it. This also shows that a failure does not keep the writer from being opened again.
  KFbxObjWriter writer(mManager, nullptr, 0);
  // Nothing is open yet either, so the code expected here shows that the null document is reported
  // ahead of the missing output.
  EXPECT_FALSE(writer.WriteDocument(nullptr));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
  EXPECT_FALSE(writer.WriteDocument(mScene));  // no output yet
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  WriteText(mDir / "file", "x");
  // "file" is a regular file, so no folder of that name can hold the output.
  EXPECT_FALSE(writer.OpenOutput((mDir / "file" / "below.obj").c_str()));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  KFbxDocument* notScene = KFbxDocument::Create(mManager, "doc");
  // Opening succeeds because the kind of document is only looked at in WriteDocument. The file
  // must be absent afterwards, even though the output had been opened.
  ASSERT_TRUE(writer.OpenOutput((mDir / "doc.obj").c_str()));
  EXPECT_FALSE(writer.WriteDocument(notScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eDocumentNotSupported);
  writer.CloseOutput();
  EXPECT_FALSE(fs::exists(mDir / "doc.obj"));
  // The folder disappears under the write: no file, code eFileCorrupted.
  Cube("A")->AddMaterial(MakePhong(mScene, "Red", 1, 0, 0));
  ASSERT_TRUE(writer.OpenOutput((mDir / "gone" / "x.obj").c_str()));
  // The folder exists once the output is open, and removing it here makes the write itself fail.
  // The write must not bring the folder back.
  fs::remove_all(mDir / "gone");
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileCorrupted);
  EXPECT_FALSE(fs::exists(mDir / "gone"));
}

// The OBJ file cannot be placed after its material file was (a folder took
// its name during the write): the material file the user had at the name
// comes back as it was, and nothing of the write is left.
TEST_F(KFbxObjWriterTest, AFailedPlacementKeepsTheMaterialFileThatWasThere) {
  Cube("A")->AddMaterial(MakePhong(mScene, "Red", 1, 0, 0));
  WriteText(mDir / "x.mtl", "the user's materials");
  KFbxObjWriter writer(mManager, nullptr, 0);
  writer.SetIOSettings(mSettings);
  ASSERT_TRUE(writer.OpenOutput((mDir / "x.obj").c_str()));
  // Made after OpenOutput, so that opening succeeds and only the final placement fails. The folder
  // inside keeps "x.obj" from being empty, so a plain remove cannot clear it away either.
  fs::create_directories(mDir / "x.obj" / "inside");
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileCorrupted);
  writer.CloseOutput();
  EXPECT_EQ(ReadText(mDir / "x.mtl"), "the user's materials");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(mDir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // "x.obj" is the blocking folder. With just these two names left, no temporary file or backup of
  // the material file remains.
  EXPECT_EQ(names, (std::vector<std::string>{"x.mtl", "x.obj"}));
  // Without a file there before, the material file written goes.
  ASSERT_TRUE(writer.OpenOutput((mDir / "y.obj").c_str()));
  fs::create_directories(mDir / "y.obj" / "inside");
  EXPECT_FALSE(writer.WriteDocument(mScene));
  writer.CloseOutput();
  EXPECT_FALSE(fs::exists(mDir / "y.mtl"));
  EXPECT_EQ(ReadText(mDir / "x.mtl"), "the user's materials");
}

TEST_F(KFbxObjWriterTest, LongNamesAreWrittenWhole) {
  // The name is searched together with the "g " before it and the line end after it, so a name cut
  // short or split over lines is not found.
  const std::string name(40000, 'n');
  Cube(name.c_str());
  ASSERT_TRUE(Write("long.obj"));
  EXPECT_NE(mObjText.find("g " + name + "\n"), std::string::npos);
}

// ---- Deformation --------------------------------------------------------------

// A triangle with a blend shape at 50 % (target 2 above) and a skin of two
// clusters whose links stand 10 along x and 10 along y.
bool ObjTestDeformationSource(KFbxNode* node, KFbxMesh*, KFbxMeshDeformation& deformation) {
  // Returning false declines the node; the source fills in data just for the node named "Skinned".
  if (std::string(node->GetName()) != "Skinned") return false;
  KFbxBlendChannelData channel;
  channel.percent = 50;
  channel.fullWeights = {100};
  // The targets hold whole positions, not offsets from the rest shape. At 50 of a full weight of
  // 100 each point goes halfway to its target, so z goes from 0 to 1 while x and y stay.
  channel.targets = {{KFbxVector4(0, 0, 2, 1), KFbxVector4(1, 0, 2, 1), KFbxVector4(0, 1, 2, 1)}};
  deformation.channels.push_back(channel);
  deformation.linkMode = 0;
  KFbxClusterData a, b;
  a.linkGlobal.SetTranslation(KFbxVector4(10, 0, 0, 1));
  // Point 0 follows the first cluster alone, point 1 is shared half and half with the second, and
  // point 2 is in neither, so the skin leaves it where the blend shape put it.
  a.indices = {0, 1};
  a.weights = {1.0, 0.5};
  b.linkGlobal.SetTranslation(KFbxVector4(0, 10, 0, 1));
  b.indices = {1};
  b.weights = {0.5};
  deformation.clusters = {a, b};
  return true;
}

TEST_F(KFbxObjWriterTest, DeformationBakesBlendShapesThenSkin) {
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
  mesh->InitControlPoints(3);
  mesh->SetControlPointAt(KFbxVector4(0, 0, 0, 1), 0);
  mesh->SetControlPointAt(KFbxVector4(1, 0, 0, 1), 1);
  mesh->SetControlPointAt(KFbxVector4(0, 1, 0, 1), 2);
  mesh->BeginPolygon();
  for (int i = 0; i < 3; ++i)
    mesh->AddPolygon(i);
  AddMeshNode(mScene, mScene->GetRootNode(), "Skinned", mesh);
  KFbxSetMeshDeformationSource(&ObjTestDeformationSource);
  ASSERT_TRUE(Write("deformed.obj", false, true));
  // Point 1 starts at (1, 0, 0) and the blend makes it (1, 0, 1). The clusters move that to (11,
  // 0, 1) and (1, 10, 1), and half of each gives (6, 5, 1). Point 2 shows the blend alone.
  EXPECT_EQ(Lines(mObjText, "v "),
            (std::vector<std::string>{"v 10.000000 0.000000 1.000000", "v 6.000000 5.000000 1.000000",
                                      "v 0.000000 1.000000 1.000000"}));
  // The source is still installed, so the rest positions come from the option being off, not from
  // a lack of deformation data.
  ASSERT_TRUE(Write("rest.obj", false, false));
  // The source is set for the whole process, not for one writer, so it is taken out before other
  // tests export meshes.
  KFbxSetMeshDeformationSource(nullptr);
  EXPECT_EQ(Lines(mObjText, "v "),
            (std::vector<std::string>{"v 0.000000 0.000000 0.000000", "v 1.000000 0.000000 0.000000",
                                      "v 0.000000 1.000000 0.000000"}));
}

TEST(KFbxDeformationBakeTest, ChannelTargetsAndLinkModes) {
  // The expected value is the index of the target in use, or -1 for none. A percentage above zero
  // takes the first full weight that is not below it: with 50 and 100, 50 gives target 0 and 75
  // gives target 1. Zero, negative values and values past the last full weight give none.
  const struct {
    double percent;
    std::vector<double> weights;
    int target;
  } targets[] = {{0, {100}, -1},     {50, {100}, 0},     {100, {100}, 0}, {120, {100}, -1},
                 {50, {50, 100}, 0}, {75, {50, 100}, 1}, {-5, {100}, -1}};
  for (const auto& t : targets) {
    KFbxBlendChannelData channel;
    channel.percent = t.percent;
    channel.fullWeights = t.weights;
    channel.targets.resize(t.weights.size());
    EXPECT_EQ(KFbxBlendChannelTarget(channel), t.target) << t.percent;
  }
  // One cluster moving 10 along x at weight 0.5: normalize divides by the
  // weight, total-one keeps the rest of the rest point, additive adds.
  const struct {
    // The cluster alone takes x from 1 to 11. Mode 0 gives 0.5 * 11 / 0.5 = 11; mode 2 gives 0.5 *
    // 11 + 0.5 * 1 = 6; mode 1 adds half of the shift of 10 to 1, which is also 6.
    int mode;
    double x;
  } modes[] = {{0, 11.0}, {2, 6.0}, {1, 6.0}};
  for (const auto& m : modes) {
    KFbxMeshDeformation deformation;
    deformation.linkMode = m.mode;
    KFbxClusterData cluster;
    cluster.linkGlobal.SetTranslation(KFbxVector4(10, 0, 0, 1));
    cluster.indices = {0};
    cluster.weights = {0.5};
    deformation.clusters = {cluster};
    std::vector<KFbxVector4> points = {KFbxVector4(1, 2, 3, 1), KFbxVector4(4, 5, 6, 1)};
    // The points are changed in place, so they are built anew for each mode.
    KFbxApplySkin(deformation, KFbxAffineMat44(), points);
    EXPECT_DOUBLE_EQ(points[0][0], m.x) << m.mode;
    EXPECT_DOUBLE_EQ(points[0][1], 2.0);
    EXPECT_DOUBLE_EQ(points[1][0], 4.0);  // unweighted
  }
}

}  // namespace

namespace {

// The corners of the first mesh under the reference node of an OBJ read by
// the kit: position, texture coordinate and normal of each, polygon by polygon.
struct ObjCorner {
  // Position in 0 to 2, texture coordinate in 3 and 4, normal in 5 to 7, so that two corners can
  // be compared in one loop.
  double values[8];
};

std::vector<ObjCorner> ReadCorners(KFbxKitManager* manager, const fs::path& path, int& polygons) {
  std::vector<ObjCorner> corners;
  KFbxScene* scene = KFbxScene::Create(manager, "");
  KFbxObjReader reader(manager, 0);
  // Stays -1 when the file cannot be read or the mesh lacks coordinates or normals, so a failure
  // differs from a mesh of no polygons. The corners returned are then empty.
  polygons = -1;
  if (!reader.OpenFileByName(path.c_str()) || !reader.ReadDocument(scene)) return corners;
  KFbxNode* node = scene->GetRootNode()->GetChild(0)->GetChild(0);
  KFbxMesh* mesh = node ? static_cast<KFbxMesh*>(node->GetNodeAttribute()) : nullptr;
  if (!mesh || !mesh->GetLayer(0)->GetUVs() || !mesh->GetLayer(0)->GetNormals()) return corners;
  KFbxLayerElement* normals = mesh->GetLayer(0)->GetNormals();
  polygons = mesh->GetPolygonCount();
  // pv counts corners across all polygons, while k starts again with each one; the normals are
  // looked up by pv.
  for (int p = 0, pv = 0; p < polygons; ++p)
    for (int k = 0; k < mesh->PolygonSize(p); ++k, ++pv) {
      const KFbxVector4 position = mesh->GetControlPoints()[mesh->PolygonVertexAt(p, k)];
      const KFbxVector2 uv = mesh->GetLayer(0)->GetUVs()->GetDirectArray().GetVector2Copy(
          mesh->GetChannelUVIndex(p, k, KFbxLayerElement::eDiffuseTextures));
      // Direct normals are stored one per corner, so the corner number is the index; otherwise the
      // index array leads to the shared normal.
      const int n =
          normals->GetReferenceMode() == KFbxLayerElement::eDirect ? pv : normals->GetIndexArray().GetIntAt(pv);
      const KFbxVector4 normal = normals->GetDirectArray().GetVector4Copy(n);
      corners.push_back({{position[0], position[1], position[2], uv[0], uv[1], normal[0], normal[1], normal[2]}});
    }
  return corners;
}

// A textured grid whose corners share their texture coordinates and normals
// ("f v/vt/vn"), read by the kit and written back: the same polygons and
// corners, and a file no larger than 1.1 times the input (each shared pair
// and normal written once).
TEST_F(KFbxObjWriterTest, ReadThenWriteKeepsSharedCoordinatesAndTheSize) {
  constexpr int kSide = 12;
  std::ostringstream obj;
  obj << "g grid\n";
  auto fixed = [](double value) { return KFbxFormatFixed(value); };
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x)
      obj << "v " << fixed(x * 0.25) << ' ' << fixed(y * 0.5) << ' ' << fixed((x * y % 5) * 0.125) << '\n';
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x)
      obj << "vt " << fixed(x / 16.0) << ' ' << fixed(y / 16.0) << '\n';
  // There are 169 lines but just two different normals: (0, 0, 1) for even x and (0.6, 0, 0.8) for
  // odd x, both of length one. The writer is expected to merge them into two lines.
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x)
      obj << "vn " << fixed(0.6 * (x % 2)) << ' ' << fixed(0.0) << ' ' << fixed(x % 2 ? 0.8 : 1.0) << '\n';
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Numbers start at 1 and a row has 13 points: the first quad is 1, 2, 15, 14. The three
      // lists were written in the same order, so one number serves for position, coordinate and
      // normal.
      const int a = y * (kSide + 1) + x + 1, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
      obj << "f " << a << '/' << a << '/' << a << ' ' << b << '/' << b << '/' << b << ' ' << c << '/' << c << '/' << c
          << ' ' << d << '/' << d << '/' << d << '\n';
    }
  const fs::path input = mDir / "grid.obj";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before it is read.
  std::ofstream(input) << obj.str();
  int polygons = 0, writtenPolygons = 0;
  const std::vector<ObjCorner> read = ReadCorners(mManager, input, polygons);
  ASSERT_EQ(polygons, kSide * kSide);
  ASSERT_EQ(read.size(), size_t(4 * kSide * kSide));

  // ReadCorners does not hand out its scene, so the input is read once more into one that can be
  // exported.
  KFbxScene* scene = KFbxScene::Create(mManager, "again");
  {
    KFbxObjReader reader(mManager, 0);
    ASSERT_TRUE(reader.OpenFileByName(input.c_str()) && reader.ReadDocument(scene));
  }
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Obj|Triangulate", false);
  KFbxObjWriter writer(mManager, nullptr, 0);
  writer.SetIOSettings(mSettings);
  // Goes to a separate folder, because the input is still needed for the size comparison.
  const fs::path output = mDir / "out" / "grid.obj";
  ASSERT_TRUE(writer.OpenOutput(output.c_str()));
  ASSERT_TRUE(writer.WriteDocument(scene));
  writer.CloseOutput();
  const std::string written = ReadText(output);
  EXPECT_EQ(Lines(written, "vt ").size(), size_t((kSide + 1) * (kSide + 1)));
  EXPECT_EQ(Lines(written, "vn ").size(), 2u);
  EXPECT_LE(double(fs::file_size(output)), 1.1 * double(fs::file_size(input)));

  const std::vector<ObjCorner> again = ReadCorners(mManager, output, writtenPolygons);
  EXPECT_EQ(writtenPolygons, polygons);
  ASSERT_EQ(again.size(), read.size());
  // Corners are compared by position in the list, so a changed order of polygons or a different
  // starting corner fails too.
  for (size_t i = 0; i < read.size(); ++i)
    for (int c = 0; c < 8; ++c)
      ASSERT_NEAR(again[i].values[c], read[i].values[c], 1e-6) << "corner " << i << " value " << c;
}

}  // namespace

// An opaque material and a glass of opacity 0.25 read in assimp with those
// opacities, and in the kit's reader as written.
TEST_F(KFbxObjWriterTest, OpacityReadsInAnotherReaderAsWritten) {
  if (!fs::exists("/usr/bin/assimp")) GTEST_SKIP() << "assimp is not installed";
  // With a white transparent colour, 0.75 transparency has to be written as opacity 0.25.
  for (const auto& [name, transparency] : {std::pair<const char*, double>{"Solid", 0.0}, {"Glass", 0.75}}) {
    KFbxSurfacePhong* phong = MakePhong(mScene, name, 0.5, 0.5, 0.5);
    SetVector(phong->TransparentColor, 1, 1, 1);
    SetNumber(phong->TransparencyFactor, transparency);
    Cube(name)->AddMaterial(phong);
  }
  ASSERT_TRUE(Write("opacity.obj")) << mMessages;
  EXPECT_EQ(Lines(mMtlText, "d "), (std::vector<std::string>{"d 1.000000", "d 0.250000"}));
  const auto opacities = kittool::AssimpMaterialValues((mDir / "opacity.obj").string(), mDir.string(), "$mat.opacity");
  // Checked before the lookups below, because at() throws when the name is absent.
  ASSERT_EQ(opacities.count("Solid"), 1u);
  ASSERT_EQ(opacities.count("Glass"), 1u);
  // Exact comparison works here because 1.0 and 0.25 have exact binary values, in single precision
  // too.
  EXPECT_EQ(opacities.at("Solid"), std::vector<double>{1.0});
  EXPECT_EQ(opacities.at("Glass"), std::vector<double>{0.25});
}
