// Documents written by other programs: the cube of the OBJ converter
// (checked against its own "info" triangle count), its sample models (also
// written again by the kit), and a Blender scene whose script also writes
// what the scene holds.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/collada/tests/KitColladaFixture.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both programs are optional. Tests that need one look for it with fs::exists before starting it,
// and otherwise skip or leave out that one comparison, so a machine without them still passes.
const char* const kOutsideAssimp = "/usr/bin/assimp";
const char* const kOutsideBlender = "/usr/bin/blender";

// The single quotes keep a path with spaces as one argument, because the commands below are built
// as one line of text for a shell.
std::string OutsideQuote(const fs::path& path) { return "'" + path.string() + "'"; }

// The converter's triangle count ("Faces:" of its info command); -1 when absent.
long OutsideAssimpFaces(const fs::path& file) {
  const std::string info = KitColladaTest::Outside(
      std::string(kOutsideAssimp) + " info " + OutsideQuote(file) + " 2>/dev/null", {file.string()});
  // The 6 is the length of "Faces:". strtol then passes over the blanks and stops at the first
  // character that is no digit, so "Faces:      12" gives 12. The -1 for a missing key can never
  // equal a triangle count, so a failed info run shows up as a mismatch.
  const size_t at = info.find("Faces:");
  return at == std::string::npos ? -1 : std::strtol(info.c_str() + at + 6, nullptr, 10);
}

long OutsideTriangles(const KFbxMesh* mesh) {
  long triangles = 0;
  // A polygon of n corners counts as the n - 2 triangles it splits into: a quad gives 2, a
  // pentagon 3. The max keeps polygons of fewer than two corners from lowering the sum.
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    triangles += std::max(0, mesh->PolygonSize(p) - 2);
  return triangles;
}

// Triangles of every distinct mesh under node.
void OutsideCollectMeshes(KFbxNode* node, std::set<const KFbxMesh*>& meshes) {
  // The set is keyed by pointer, so a mesh held by several nodes is entered once and its instances
  // do not raise the total. All attributes of the node are looked at, not just the default one.
  for (int a = 0; a < node->GetNodeAttributeCount(); ++a)
    if (auto* mesh = dynamic_cast<const KFbxMesh*>(node->GetNodeAttributeByIndex(a))) meshes.insert(mesh);
  for (int i = 0; i < node->GetChildCount(); ++i)
    OutsideCollectMeshes(node->GetChild(i), meshes);
}

long OutsideSceneTriangles(KFbxScene* scene) {
  std::set<const KFbxMesh*> meshes;
  OutsideCollectMeshes(scene->GetRootNode(), meshes);
  long total = 0;
  for (const KFbxMesh* mesh : meshes)
    total += OutsideTriangles(mesh);
  return total;
}

KFbxVector4 OutsideVector(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  // The property is asked for its value as a vector, which fills three doubles. The zeros set
  // before are what a property that writes nothing would give.
  property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2]);
}

// World matrix of the local translation, rotation (XYZ) and scaling alone
// (no pivots, so a camera's or light's axis turn is left out).
KFbxAffineMat44 OutsideWorld(KFbxNode* node) {
  const KFbxAffineMat44 local(OutsideVector(node->LclTranslation), OutsideVector(node->LclRotation),
                              OutsideVector(node->LclScaling));
  KFbxNode* parent = node->GetParent();
  // The scene root is left out of the product: a node whose parent has no parent is at the top
  // level, and its local matrix is already its world matrix. This also ends the recursion.
  if (!parent || !parent->GetParent()) return local;
  // The parent stands on the left, so a point goes through the node's own transform first and then
  // through those of its ancestors.
  return OutsideWorld(parent) * local;
}

// Adds nothing to the shared fixture. The separate name gives the tests that depend on other
// programs a suite of their own, which can be filtered apart from the hand-written documents.
class KFbxColladaOutsideTest : public KitColladaTest {};

TEST_F(KFbxColladaOutsideTest, ConverterCube) {
  if (!fs::exists(kOutsideAssimp)) GTEST_SKIP() << "no " << kOutsideAssimp;
  // Eight corners at plus and minus 1 and six quads with the 1-based indices of OBJ. Six quads of
  // two triangles each make the 12 expected at the end.
  Write("cube.obj",
        "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
        "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
  const fs::path dae = mDir / "cube.dae";
  const std::string command = std::string(kOutsideAssimp) + " export " + OutsideQuote(mDir / "cube.obj") + " " +
                              OutsideQuote(dae) + " -fcollada >/dev/null 2>&1";
  // The test stops here if the export fails, since there would be no document to read and the
  // later comparisons would only report the result of that.
  ASSERT_EQ(dntest::RunExternal(command, {(mDir / "cube.obj").string()}, {dae.string()}).status, 0);
  std::ifstream in(dae);
  std::stringstream text;
  text << in.rdbuf();
  KFbxScene* scene = Read(text.str());
  // The count is checked twice: against what the converter says of its own file, and against the
  // known 12. The second check would still fail if the document had lost faces before both sides
  // counted them.
  EXPECT_EQ(OutsideSceneTriangles(scene), OutsideAssimpFaces(dae));
  EXPECT_EQ(OutsideSceneTriangles(scene), 12);
}

TEST_F(KFbxColladaOutsideTest, ConverterSampleModels) {
  const fs::path folder = "/usr/share/assimp/models/Collada";
  if (!fs::exists(folder)) GTEST_SKIP() << "no sample models";
  // Files whose triangle count the converter's info command must match.
  const std::set<std::string> counted = {"duck.dae", "cube_triangulate.dae", "COLLADA.dae", "ConcavePolygon.dae"};
  // Counts the documents that both open and read. One that is refused is not a failure in itself;
  // the lower limit after the loop catches a reader that refuses most of them.
  int read = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".dae" && extension != ".DAE") continue;
    // Each document gets a new scene and a new reader, so the triangles of one sample cannot be
    // added to those of the next.
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbxColladaReader reader(mManager, 0);
    if (reader.OpenFileByName(entry.path().c_str()) && reader.ReadDocument(scene)) ++read;
    // This runs even if the read failed. The scene then holds too few triangles, so a listed file
    // that can no longer be read does fail the test.
    if (counted.count(entry.path().filename().string()) && fs::exists(kOutsideAssimp)) {
      EXPECT_EQ(OutsideSceneTriangles(scene), OutsideAssimpFaces(entry.path())) << entry.path();
    }
  }
  EXPECT_GT(read, 10);
}

TEST_F(KFbxColladaOutsideTest, BlenderScene) {
  if (!fs::exists(kOutsideBlender)) GTEST_SKIP() << "no " << kOutsideBlender;
  const fs::path dae = mDir / "scene.dae", facts = mDir / "facts.txt";
  const fs::path sceneScript = fs::path(DN_TEST_DATA_DIR) / "blender_scene.py";
  // Blender runs without a window (-b) and without the user's own settings, so the result does not
  // depend on the machine's configuration. It leaves what follows "--" to the script, which takes
  // the two output paths from there.
  const std::string command = std::string(kOutsideBlender) + " -b --factory-startup --python " +
                              OutsideQuote(sceneScript) + " -- " + OutsideQuote(dae) + " " + OutsideQuote(facts) +
                              " >/dev/null 2>&1";
  ASSERT_EQ(dntest::RunExternal(command, {sceneScript.string()}, {dae.string(), facts.string()}).status, 0);
  // The exit status alone is not enough: Blender can end with status 0 although the script it ran
  // raised an error. The document itself must be there.
  ASSERT_TRUE(fs::exists(dae));
  std::ifstream in(dae);
  std::stringstream text;
  text << in.rdbuf();
  KFbxScene* scene = Read(text.str());
  EXPECT_FALSE(HasMessage("ERROR")) << Messages();

  std::ifstream lines(facts);
  std::string kind;
  int objects = 0;
  std::map<std::string, int> weights;
  // The facts are words parted by blanks, and the first word of a record tells how many more
  // belong to it. Each branch must read exactly its own record, or the loop would take a value for
  // the next kind.
  while (lines >> kind) {
    if (kind == "object") {
      std::string name, parent, type;
      double world[16];
      long triangles = 0;
      // An object record is the name, the parent's name or "-", the type, sixteen matrix values
      // row by row and the triangle count. The values have to be read in this order.
      lines >> name >> parent >> type;
      for (double& value : world)
        lines >> value;
      lines >> triangles;
      ++objects;
      KFbxNode* node = Find(scene->GetRootNode(), name.c_str());
      ASSERT_NE(node, nullptr) << name;
      if (parent == "-")
        EXPECT_EQ(node->GetParent(), scene->GetRootNode()) << name;
      else
        EXPECT_STREQ(node->GetParent()->GetName(), parent.c_str()) << name;
      // Blender's matrix is column-vector (translation in the fourth column).
      // A skinned mesh is placed by its skin's bind-shape matrix, not by its node.
      const KFbxAffineMat44 ours = OutsideWorld(node);
      const bool skinned = name == "Bar";
      // The indices are swapped because the kit keeps the translation in its fourth row. For r = 0
      // and c = 3, Blender's world[3], the x of the translation, is compared with Get(3, 0).
      for (int r = 0; r < 4 && !skinned; ++r)
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(ours.Get(c, r), world[r * 4 + c], 1e-5) << name << " [" << r << "][" << c << "]";
      if (type == "MESH") {
        auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_EQ(OutsideTriangles(mesh), triangles) << name;
      }
    } else if (kind == "material") {
      std::string name;
      lines >> name;
      KFbxNode* cube = Find(scene->GetRootNode(), "Cube");
      ASSERT_EQ(cube->GetMaterialCount(), 1);
      EXPECT_STREQ(cube->GetMaterial(0)->GetName(), name.c_str());
    } else if (kind == "image") {
      std::string name;
      lines >> name;
      // The cast is unchecked: it relies on Cube's material being a Lambert or a class derived
      // from it, as DiffuseColor is a member of that class.
      auto* material = static_cast<KFbxSurfaceLambert*>(Find(scene->GetRootNode(), "Cube")->GetMaterial(0));
      const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
      ASSERT_EQ(material->DiffuseColor.CountSourceObjects(&textureClass), 1);
      auto* texture = static_cast<KFbxFileTexture*>(material->DiffuseColor.GetSourceObject(&textureClass, 0));
      // Only the file's name has to occur in the path, as the folder in front of it depends on
      // where the test writes.
      EXPECT_NE(std::string(texture->GetFileName()).find(name), std::string::npos) << texture->GetFileName();
    } else if (kind == "weights") {
      std::string group;
      int vertices = 0;
      lines >> group >> vertices;
      weights[group] = vertices;
      // The group's joint is a cluster of Bar's skin moving as many points.
      EXPECT_FALSE(HasMessage("There is no joint element"));
      auto* bar = dynamic_cast<KFbxGeometry*>(Find(scene->GetRootNode(), "Bar")->GetNodeAttribute());
      ASSERT_NE(bar, nullptr);
      ASSERT_EQ(bar->GetDeformerCount(KFbxDeformer::eSkin), 1);
      auto* skin = static_cast<KFbxSkin*>(bar->GetDeformer(0, KFbxDeformer::eSkin));
      // -1 stays if no cluster is linked to a joint of this name, which differs from a cluster
      // found with no weighted points (0). Both fail against a group that moves points, but the
      // printed value tells them apart.
      int weighted = -1;
      for (int c = 0; c < skin->GetClusterCount(); ++c) {
        KFbxCluster* cluster = skin->GetCluster(c);
        if (!cluster->GetLink() || group != cluster->GetLink()->GetName()) continue;
        weighted = 0;
        // Adds 1 for each weight above zero. Entries of weight zero move nothing and are left out,
        // by the same rule as the script that counts the groups again further down.
        for (int i = 0; i < cluster->GetControlPointIndexCount(); ++i)
          weighted += cluster->GetControlPointWeights()[i] > 0;
      }
      EXPECT_EQ(weighted, vertices) << group;
    }
  }
  // Guards the loop above: with an empty or shortened facts file it would compare little or
  // nothing and still pass.
  EXPECT_EQ(objects, 7);
  // The keyed translation, as matrix keys of the parent in "Take 001".
  KFbxAnimStack* take = KFbxFindAnimStack(scene, "Take 001");
  ASSERT_NE(take, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(take->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxAnimCurve* x = KColladaGetChannelCurve(Find(scene->GetRootNode(), "Parent")->LclTranslation, layer, "X", false);
  ASSERT_NE(x, nullptr);
  ASSERT_GE(x->GetKeyCount(), 2);
  // Only the first and last keys are compared, so the curve may hold further keys between the
  // values 1 and 4.
  EXPECT_NEAR(x->GetKeyValue(0), 1.0, 1e-4);
  EXPECT_NEAR(x->GetKeyValue(x->GetKeyCount() - 1), 4.0, 1e-4);

  // Written again by the kit, Blender finds the same vertex groups on Bar.
  const fs::path again = mDir / "again.dae", groups = mDir / "groups.txt", script = mDir / "groups.py";
  KFbxColladaWriter writer(mManager, 0);
  ASSERT_TRUE(writer.OpenOutput(again.c_str()));
  ASSERT_TRUE(writer.WriteDocument(scene));
  // The output is closed before Blender opens the file, so that the whole document is on disk by
  // then.
  writer.CloseOutput();
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before Blender starts. The script empties the scene first, which leaves only the imported
  // objects, and writes one "name count" line for each vertex group of Bar.
  std::ofstream(script) << "import sys, bpy\n"
                           "path, out = sys.argv[sys.argv.index('--') + 1:][:2]\n"
                           "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
                           "bpy.ops.wm.collada_import(filepath=path)\n"
                           "bar = bpy.data.objects['Bar']\n"
                           "with open(out, 'w') as f:\n"
                           "    for g in bar.vertex_groups:\n"
                           "        n = sum(1 for v in bar.data.vertices for e in v.groups\n"
                           "                if e.group == g.index and e.weight > 0)\n"
                           "        f.write('%s %d\\n' % (g.name, n))\n";
  KitColladaTest::Outside(std::string(kOutsideBlender) + " -b --factory-startup --python " + OutsideQuote(script) +
                              " -- " + OutsideQuote(again) + " " + OutsideQuote(groups) + " 2>&1",
                          {script.string(), again.string()}, {groups.string()});
  std::ifstream groupLines(groups);
  std::map<std::string, int> reread;
  std::string group;
  int count = 0;
  while (groupLines >> group >> count)
    reread[group] = count;
  // Comparing the maps asks for the same group names with the same counts. A lost group, an added
  // one, or a missing output file (which leaves reread empty) fails here.
  EXPECT_EQ(reread, weights);
}

// Sample documents read by the kit and written again: the converter finds
// the same triangles, materials, cameras, lights and texture files in the
// written document as in the original, and the same bounds of the placed
// points, in both transform modes. Two of them were written with comma
// decimals ("0,010000"), which the kit reads as the numbers they are.
TEST_F(KFbxColladaOutsideTest, SampleModelsSurviveTheKit) {
  const fs::path folder = "/usr/share/assimp/models/Collada";
  if (!fs::exists(folder) || !fs::exists(kOutsideAssimp)) GTEST_SKIP() << "no sample models or converter";
  struct Facts {
    std::map<std::string, long> counts;
    std::vector<double> bounds;  // minimum and maximum point
  };
  auto facts = [](const fs::path& file) {
    const std::string info = KitColladaTest::Outside(
        std::string(kOutsideAssimp) + " info " + OutsideQuote(file) + " 2>/dev/null", {file.string()});
    Facts found;
    // Each key is looked up by itself and its number starts right behind it. A key that is absent
    // is stored as -1, so it differs from a count of 0.
    for (const char* key : {"Faces:", "Materials:", "Cameras:", "Lights:"}) {
      const size_t at = info.find(key);
      found.counts[key] = at == std::string::npos ? -1 : std::strtol(info.c_str() + at + std::strlen(key), nullptr, 10);
    }
    long textures = 0;
    // Counts the occurrences of the texture key. Going on from at + 1 steps past the one just
    // found; searching from at again would never end.
    for (size_t at = info.find("$tex.file"); at != std::string::npos; at = info.find("$tex.file", at + 1))
      ++textures;
    found.counts["textures"] = textures;
    for (const char* key : {"Minimum point", "Maximum point"}) {
      const size_t at = info.find(key);
      // The numbers follow the first bracket behind the key, and reading stops at the closing one.
      // If the key is missing, npos is passed on, the stream is empty and no bound is added, which
      // the size checks below notice.
      const size_t open = at == std::string::npos ? at : info.find('(', at);
      std::istringstream numbers(open == std::string::npos ? std::string() : info.substr(open + 1, 80));
      double value = 0.0;
      for (int i = 0; i < 3 && numbers >> value; ++i)
        found.bounds.push_back(value);
    }
    return found;
  };
  for (const char* name : {"duck.dae", "COLLADA.dae", "kwxport_test_vcolors.dae", "regr01.dae", "cameras.dae",
                           "lights.dae", "teapots.DAE", "earthCylindrical.DAE"}) {
    const Facts original = facts(folder / name);
    ASSERT_EQ(original.bounds.size(), 6u) << name;
    for (bool single : {true, false}) {
      SCOPED_TRACE(std::string(name) + (single ? " matrix" : " stack"));
      KFbxScene* scene = KFbxScene::Create(mManager, "");
      KFbxColladaReader reader(mManager, 0);
      ASSERT_TRUE(reader.OpenFileByName((folder / name).c_str()) && reader.ReadDocument(scene));
      KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
      settings->SetBoolOption(KFbxColladaWriter::kSingleMatrixOption, single);
      // The prefix keeps the two modes in separate files, so a leftover of the first mode cannot
      // be taken for the result of the second.
      const fs::path out = mDir / (std::string(single ? "m-" : "s-") + name);
      KFbxColladaWriter writer(mManager, 0);
      writer.SetIOSettings(settings);
      ASSERT_TRUE(writer.OpenOutput(out.c_str()) && writer.WriteDocument(scene));
      writer.CloseOutput();
      const Facts written = facts(out);
      EXPECT_EQ(written.counts, original.counts);
      ASSERT_EQ(written.bounds.size(), 6u);
      // The tolerance grows with the value: a bound of 0 may be off by 0.001, a bound of 100 by
      // 0.101. This leaves room for numbers rounded in text in models of very different size.
      for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(written.bounds[i], original.bounds[i], 1e-3 * (1.0 + std::fabs(original.bounds[i]))) << i;
    }
  }
}

// Every COLLADA document the kit writes from the sample models it reads
// (COLLADA, OBJ, 3DS and DXF, alternately with transform stacks and with one
// matrix per node) passes the COLLADA 1.4.1 schema check, checked in one
// run of xmllint. (The sample of 64 boxes turning for 12 seconds falls to
// the stacks: sampled into matrices it takes seconds to write.)
TEST_F(KFbxColladaOutsideTest, WrittenSampleModelsFollowTheSchema) {
  const fs::path models = "/usr/share/assimp/models";
  if (!fs::exists(models)) GTEST_SKIP() << "no sample models";
  if (!SchemaCheckAvailable()) GTEST_SKIP() << "schema check skipped: opencollada-tools or xmllint not installed";
  // One row for each format: the folder below the models, the lower-case extensions to take, and a
  // function that makes a fresh reader for every file.
  struct Folder {
    const char* name;
    std::set<std::string> extensions;
    std::function<std::unique_ptr<KFbxReader>()> make;
  };
  const Folder folders[] = {
      {"Collada", {".dae"}, [this] { return std::make_unique<KFbxColladaReader>(mManager, 0); }},
      {"OBJ", {".obj"}, [this] { return std::make_unique<KFbxObjReader>(mManager, 0); }},
      {"3DS", {".3ds"}, [this] { return std::make_unique<KFbx3dsReader>(mManager, 0); }},
      {"DXF", {".dxf"}, [this] { return std::make_unique<KFbxDxfReader>(mManager, 0); }},
  };
  std::vector<std::string> written;
  int read = 0;
  for (const Folder& folder : folders) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(models / folder.name)) {
      std::string extension = entry.path().extension().string();
      // Lower-cased before the lookup, so files ending in ".DAE" or ".3DS" match the lower-case
      // lists too.
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (folder.extensions.count(extension)) files.push_back(entry.path());
    }
    // A directory is listed in no fixed order. Sorting makes it repeatable which file is written
    // in which transform mode, since the mode follows from the number of files written so far.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      KFbxScene* scene = KFbxScene::Create(mManager, "");
      std::unique_ptr<KFbxReader> reader = folder.make();
      // Samples that the reader refuses are passed over without a failure. The count of those read
      // is checked after the loops.
      if (!reader->OpenFileByName(file.c_str()) || !reader->ReadDocument(scene)) continue;
      ++read;
      // The first document is written with transform stacks, the second with matrices, and so on
      // in turn. A file added to or removed from the samples therefore shifts the mode of those
      // after it.
      const bool single = written.size() % 2 == 1;
      KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
      settings->SetBoolOption(KFbxColladaWriter::kSingleMatrixOption, single);
      // The folder's name is part of the output name because samples of different formats may
      // share a stem, and one would then overwrite the other before the schema check at the end.
      const fs::path out = mDir / (std::string(folder.name) + "-" + file.stem().string() + ".dae");
      KFbxColladaWriter writer(mManager, 0);
      writer.SetIOSettings(settings);
      ASSERT_TRUE(writer.OpenOutput(out.c_str()));
      ASSERT_TRUE(writer.WriteDocument(scene));
      writer.CloseOutput();
      written.push_back(out.string());
    }
  }
  EXPECT_GT(read, 40);
  std::string report;
  EXPECT_TRUE(FollowSchema(written, mDir, &report)) << report.substr(0, 6000);
}

}  // namespace
