// Files written by assimp (from a textured OBJ and from a COLLADA node
// hierarchy) against the database: the loaded tree is the chunk list a
// Python walker of the public layout finds; saved again, the copy walks the
// same apart from the version chunks and their parents' lengths, every
// chunk's own data is unchanged and assimp reports the same on both files.
// A database holding two meshes, a camera and two lights, saved, is reported
// by assimp with their names, counts, colours and map names.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/formats/3ds/toolkit/KeyframerRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MaterialRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MeshRecord3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Database3dsTestSupport.h"
#include "interchange/io/tests/KitToolRunner.h"

namespace {

namespace fs = std::filesystem;

// Runs the chunk database against two outside programs, passing everything through files in the
// test's scratch folder. The first test lets assimp turn small text scenes into 3DS files, then
// compares lists of WalkLine: one from the database's own tree, the others from the Python walker
// run on the source file and on the saved copy. The second test goes the other way, filling db_
// through the record calls, saving it, and searching assimp's output for the expected facts. Files
// have to be complete on disk before a tool is started, as each tool runs as its own process.
const char* const kCubeObj =
    "mtllib cube.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "o Box\nusemtl Red\nf 1/1 2/2 3/3 4/4\nf 5/1 6/2 7/3 8/4\n"
    "usemtl Tex\nf 1/1 2/2 6/3 5/4\nf 2/1 3/2 7/3 6/4\n";
// The two names match the usemtl lines of the cube, whose four quads are split two and two between
// them; only Tex carries a map.
const char* const kCubeMtl = "newmtl Red\nKd 1 0 0\nnewmtl Tex\nKd 0 0.5 0\nmap_Kd wood.png\n";
// Three nested nodes share one geometry of 4 points and 2 triangles, which gives the exported file
// a real parent chain as well as offsets and a rotation.
const char* const kTreeDae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries><geometry id="tri" name="tri"><mesh>
    <source id="p"><float_array id="pa" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array>
      <technique_common><accessor source="#pa" count="4" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count="2"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2 0 2 3</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene">
    <node id="Parent" name="Parent"><translate>1 2 3</translate><instance_geometry url="#tri"/>
      <node id="Child" name="Child"><translate>0 5 0</translate><instance_geometry url="#tri"/>
        <node id="Grandchild" name="Grandchild"><rotate>0 0 1 90</rotate><instance_geometry url="#tri"/></node>
      </node>
    </node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";

// One chunk as both walks describe it. OurWalk leaves digest empty, so digests are compared only
// between two runs of the Python walker.
struct WalkLine {
  int depth;
  std::string id;
  long length;
  std::string digest;
};

class ChunkAssimp3dsTest : public tds_test::SceneDatabaseTest {
protected:
  // The import is a cheap probe that Python starts and has hashlib. Without either tool the tests
  // are skipped, not failed.
  void SetUp() override {
    SceneDatabaseTest::SetUp();
    std::string output;
    if (!fs::exists(kittool::kAssimp) || !kittool::RunTool(DN_PYTHON3 " -c 'import hashlib'", output))
      GTEST_SKIP() << "assimp or python3 missing";
  }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before assimp is asked to open it.
  void WriteText(const std::string& name, const char* text) { std::ofstream(Path(name)) << text; }

  std::vector<WalkLine> Walk(const std::string& path) {
    std::string output;
    EXPECT_TRUE(
        kittool::RunTool(std::string(DN_PYTHON3 " ") + DN_TEST_DATA_DIR + "/walk_3ds.py '" + path + "'", output))
        << output;
    std::vector<WalkLine> lines;
    std::istringstream in(output);
    WalkLine line;
    // Reading stops at the first line that lacks the four fields. Broken walker output thus gives
    // a short list, which the callers' size checks catch.
    while (in >> line.depth >> line.id >> line.length >> line.digest)
      lines.push_back(line);
    return lines;
  }

  // The loaded tree in pre-order as depth, id, length (parent names are made
  // in memory and never written).
  static void OurWalk(ChunkNode3ds* node, int depth, std::vector<WalkLine>& out) {
    // Siblings are handled by the loop and only children by recursion, so the call depth follows
    // the nesting and not the number of chunks.
    for (; node; node = node->next) {
      if (node->id == Chunk3ds::PARENT_NAME) continue;
      char id[8];
      // Four lower-case hex digits with leading zeros, to match the walker's text: 0x3D3D becomes
      // "3d3d" and 2 becomes "0002".
      std::snprintf(id, sizeof id, "%04x", uint32_t(node->id));
      out.push_back({depth, id, long(node->length), ""});
      OurWalk(node->child, depth + 1, out);
    }
  }

  // assimp's report from its first count on (the timing line left out).
  static std::string Report(const std::string& path) {
    std::string output;
    EXPECT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path + "'", output)) << output;
    size_t at = output.find("Memory consumption");
    // Without the marker the whole output is returned, timing line included.
    return at == std::string::npos ? output : output.substr(at);
  }
};

TEST_F(ChunkAssimp3dsTest, AssimpFilesLoadWalkAndSaveUnchanged) {
  WriteText("cube.obj", kCubeObj);
  WriteText("cube.mtl", kCubeMtl);
  WriteText("tree.dae", kTreeDae);
  std::string output;
  for (const char* source : {"cube.obj", "tree.dae"}) {
    SCOPED_TRACE(source);
    // The new ending is added after the old one, as in cube.obj.3ds, so the two sources cannot
    // overwrite each other and assimp picks the format from the last extension.
    const std::string original = Path(std::string(source) + ".3ds");
    ASSERT_TRUE(
        kittool::RunTool(std::string(kittool::kAssimp) + " export '" + Path(source) + "' '" + original + "'", output))
        << output;
    const std::vector<WalkLine> theirs = Walk(original);
    ASSERT_FALSE(theirs.empty());

    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(original.c_str(), "rb"), db);
    ASSERT_FALSE(ErrorPending3ds());
    std::vector<WalkLine> ours;
    OurWalk(db->top, 0, ours);
    // This has to stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].depth, theirs[i].depth) << i;
      EXPECT_EQ(ours[i].id, theirs[i].id) << i;
      EXPECT_EQ(ours[i].length, theirs[i].length) << i;
    }

    const std::string copy = Path(std::string(source) + ".copy.3ds");
    SaveDatabase3ds(OpenChunkFile3ds(copy.c_str(), "wb"), db);
    FreeDatabaseRecord3ds(&db);
    // The copy has to be closed by now, since the Python walker and assimp read it from their own
    // processes.
    CloseAllChunkFiles3ds();
    ASSERT_FALSE(ErrorPending3ds());
    // Version chunks (M3D_VERSION 3, MESH_VERSION 3, KFHDR revision 5) are
    // added; only their parents' lengths change.
    const std::set<std::string> versions = {"0002", "3d3e", "b00a"};
    // A parent's length counts everything inside it, so each added version chunk lengthens its
    // parent, and the top chunk 4d4d grows by all three.
    const std::set<std::string> parents = {"4d4d", "3d3d", "b000"};
    std::vector<WalkLine> saved;
    // Only the copy's list is filtered. If the source already held a version chunk, theirs would
    // still count it and the size check below would fail.
    for (const WalkLine& line : Walk(copy))
      if (!versions.count(line.id)) saved.push_back(line);
    int versionCount = 0;
    for (const WalkLine& line : Walk(copy))
      versionCount += versions.count(line.id) ? 1 : 0;
    EXPECT_EQ(versionCount, 3);
    ASSERT_EQ(saved.size(), theirs.size());
    for (size_t i = 0; i < saved.size(); ++i) {
      EXPECT_EQ(saved[i].depth, theirs[i].depth) << i;
      EXPECT_EQ(saved[i].id, theirs[i].id) << i;
      // The digest is compared for the parents too, as it covers a chunk's own data and not its
      // sub-chunks.
      EXPECT_EQ(saved[i].digest, theirs[i].digest) << i << " " << saved[i].id << " " << saved[i].length;
      if (!parents.count(saved[i].id)) {
        EXPECT_EQ(saved[i].length, theirs[i].length) << i << " " << saved[i].id;
      }
    }
    // The walk shows equal bytes; this shows that a full importer also draws the same scene from
    // both files.
    EXPECT_EQ(Report(copy), Report(original));
  }
}

TEST_F(ChunkAssimp3dsTest, SavedRecordsAsAssimpReportsThem) {
  MaterialRecord3ds* material = nullptr;
  NewMaterialRecord3ds(&material);
  std::strcpy(material->name, "Ochre");
  material->diffuse = {1, 0.6f, 0.2f};
  std::strcpy(material->texture.name, "ochre.png");
  material->texture.strength = 1.0f;
  StoreMaterial3ds(db_, material);
  // The same record is changed and stored again, then freed. The report still has to show Ochre
  // with its own colour and map, so the database must not depend on the caller's record after a
  // store.
  std::strcpy(material->name, "Slate");
  material->diffuse = {0.2f, 0.2f, 0.4f};
  // An empty name means no map; otherwise Slate would inherit ochre.png from the first store.
  material->texture.name[0] = '\0';
  StoreMaterial3ds(db_, material);
  FreeMaterialRecord3ds(&material);
  const char* names[] = {"Pyramid", "Slab"};
  for (int k = 0; k < 2; ++k) {
    MeshRecord3ds* mesh = nullptr;
    // Pyramid gets 4 vertices and 2 faces, Slab 5 and 3, so the two can be told apart in the
    // summary and the face total is 5.
    const uint16_t vertices = uint16_t(4 + k), faces = uint16_t(2 + k);
    NewMeshRecord3ds(&mesh, vertices, faces, kMeshVertices3ds | kMeshFaces3ds | kMeshTexVertices3ds);
    std::strcpy(mesh->name, names[k]);
    for (uint16_t v = 0; v < vertices; ++v) {
      // Points run in rows of two, so vertex 3 sits at (1, 1), and each mesh lies flat at height
      // k.
      mesh->vertices[v] = {float(v % 2), float(v / 2), float(k)};
      mesh->texVertices[v] = {float(v % 2), float(v / 2)};
    }
    // Face f uses points f to f + 2. The last face ends at faces + 1, which is vertices - 1: in
    // Slab, face 2 uses 2, 3 and 4 of 5 points.
    for (uint16_t f = 0; f < faces; ++f)
      mesh->faces[f] = {f, uint16_t(f + 1), uint16_t(f + 2), 7};
    // Ones land at 0, 4 and 8 and zeros elsewhere: three unit axes followed by a zero origin.
    for (int i = 0; i < 12; ++i)
      mesh->localAxes[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    // The count is set before the resize, which makes the group array from it; only then is there
    // a group 0 to receive a face list.
    mesh->groupCount = 1;
    ResizeMeshArrays3ds(mesh, kMeshGroups3ds);
    NewGroupFaceList3ds(mesh, 0, faces);
    mesh->groups[0].faceCount = faces;  // left to the caller
    // The group name is what ties the faces to a material, so it has to equal a name stored above.
    std::strcpy(mesh->groups[0].name, k == 0 ? "Ochre" : "Slate");
    for (uint16_t f = 0; f < faces; ++f)
      mesh->groups[0].faces[f] = f;
    StoreMesh3ds(db_, mesh);
    FreeMeshRecord3ds(&mesh);
  }
  CameraRecord3ds* camera = nullptr;
  NewCameraRecord3ds(&camera);
  std::strcpy(camera->name, "Eye");
  camera->position = {0, -10, 2};
  StoreCamera3ds(db_, camera);
  FreeCameraRecord3ds(&camera);
  LightRecord3ds* light = nullptr;
  NewOmniLight3ds(&light);
  std::strcpy(light->name, "Bulb");
  StoreOmniLight3ds(db_, light);
  FreeLightRecord3ds(&light);
  NewSpotLight3ds(&light);
  std::strcpy(light->name, "Beam");
  StoreSpotLight3ds(db_, light);
  FreeLightRecord3ds(&light);
  // Keyframer nodes name the objects in assimp's scene.
  for (const char* name : names) {
    ObjectMotion3ds* motion = nullptr;
    NewObjectMotion3ds(&motion, 1, 1, 1, 0, 0);
    std::strcpy(motion->name, name);
    StoreObjectMotion3ds(db_, motion);
    FreeObjectMotion3ds(&motion);
  }
  CameraMotion3ds* eye = nullptr;
  NewCameraMotion3ds(&eye, 1, 1, 1, 1);
  std::strcpy(eye->name, "Eye");
  StoreCameraMotion3ds(db_, eye);
  FreeCameraMotion3ds(&eye);
  OmniMotion3ds* bulb = nullptr;
  NewOmniMotion3ds(&bulb, 1, 1);
  std::strcpy(bulb->name, "Bulb");
  StoreOmniMotion3ds(db_, bulb);
  FreeOmniMotion3ds(&bulb);
  SpotMotion3ds* beam = nullptr;
  NewSpotMotion3ds(&beam, 1, 1, 1, 1, 1, 1);
  std::strcpy(beam->name, "Beam");
  StoreSpotMotion3ds(db_, beam);
  FreeSpotMotion3ds(&beam);
  ASSERT_FALSE(ErrorPending3ds());
  const std::string path = Path("records.3ds");
  SaveDatabase3ds(OpenChunkFile3ds(path.c_str(), "wb"), db_);
  CloseAllChunkFiles3ds();
  ASSERT_FALSE(ErrorPending3ds());

  const std::string report = Report(path);
  // The expected numbers follow from the stores above: two meshes with 2 + 3 faces, one camera,
  // and one omni plus one spot light.
  EXPECT_EQ(kittool::ReportCount(report, "Meshes:"), 2) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Cameras:"), 1) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Lights:"), 2) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Faces:"), 5) << report;
  EXPECT_NE(report.find("'ochre.png'"), std::string::npos) << report;

  std::string output;
  const std::string json = Path("records.json");
  // The details take two steps: assimp writes the scene as JSON, then the script reduces it to one
  // fact per line.
  ASSERT_TRUE(
      kittool::RunTool(std::string(kittool::kAssimp) + " export '" + path + "' '" + json + "' -f assjson", output))
      << output;
  ASSERT_TRUE(kittool::RunTool(
      std::string(DN_PYTHON3 " ") + DN_TEST_DATA_DIR + "/summarize_assjson.py '" + json + "'", output))
      << output;
  for (const char* fact : {"node Pyramid", "node Slab", "node Eye", "node Bulb", "node Beam",
                           // assimp gives every face its own three vertices
                           "mesh 6 2", "mesh 9 3", "material Ochre 1.000 0.600 0.200 ochre.png",
                           "material Slate 0.200 0.200 0.400", "camera Eye", "light Bulb", "light Beam"})
    EXPECT_NE(output.find(std::string(fact) + "\n"), std::string::npos) << fact << "\n" << output;
}

}  // namespace
