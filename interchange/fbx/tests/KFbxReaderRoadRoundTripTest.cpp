// The whole "road" scene through the FBX 7 and 6.1 readers: written by the
// kit's writers (ASCII and binary), read back through the importer, the
// corners (control points with their per-corner UVs), the material and its
// texture, and the lines (absent from 6.1, which hides them) agree with the
// written scene; written again as ASCII 7200 and read once more the scene is
// the same, and assimp's JSON export of the first 7200 file and of the
// rewritten one gives the same sorted polygons and materials.

#include "KFbx6WriterFixture.h"
#include "KitFbxRoadFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

using RoadReadForm = kitfbx6::FileForm;

// Sorted polygons ("face") and line segments ("line"), each its vertices
// rounded to 1e-5 and sorted, and sorted material names of assimp's JSON
// export, one per line.
const char kRoadJsonTriangles[] =
    "import json,sys\n"
    "d=json.load(open(sys.argv[1]))\n"
    "rows=[]\n"
    "for m in d.get('meshes',[]):\n"
    "  v=m['vertices']\n"
    "  for f in m.get('faces',[]):\n"
    "    rows.append(' '.join('%.5f'%v[3*i+k] for i in sorted(f,key=lambda i:v[3*i:3*i+3]) for k in range(3)))\n"
    "for r in sorted(rows): print(('line ' if r.count(' ')==5 else 'face ')+r)\n"
    "names=[]\n"
    "for mat in d.get('materials',[]):\n"
    "  for p in mat.get('properties',[]):\n"
    "    if p.get('key')=='?mat.name': names.append(p.get('value'))\n"
    "for n in sorted(names): print('mat',n)\n";

void RoadExpectSameCorners(KFbxScene* expected, KFbxScene* actual) {
  const std::vector<kitfbx::RoadCorner> a = kitfbx::RoadCorners(expected);
  const std::vector<kitfbx::RoadCorner> b = kitfbx::RoadCorners(actual);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].x, b[i].x, 1e-6) << i;
    EXPECT_NEAR(a[i].y, b[i].y, 1e-6) << i;
    EXPECT_NEAR(a[i].z, b[i].z, 1e-6) << i;
    EXPECT_NEAR(a[i].u, b[i].u, 1e-6) << i;
    EXPECT_NEAR(a[i].v, b[i].v, 1e-6) << i;
  }
}

void RoadExpectMaterial(KFbxScene* scene) {
  KFbxNode* box = scene->FindNode(KString("Box"));
  ASSERT_NE(box, nullptr);
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  ASSERT_EQ(box->GetSrcObjectCount(&materialClass), 1);
  KFbxObject* material = box->GetSrcObject(&materialClass, 0);
  EXPECT_STREQ(material->GetName(), "Mat");
  double diffuse[3] = {};
  material->FindProperty("DiffuseColor").GetValue(diffuse, eKFbxVector);
  EXPECT_NEAR(diffuse[0], 0.8, 1e-9);
  EXPECT_NEAR(diffuse[1], 0.2, 1e-9);
  EXPECT_NEAR(diffuse[2], 0.1, 1e-9);
  bool checker = false;
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&textureClass); ++i) {
    auto* texture = static_cast<KFbxFileTexture*>(scene->GetSrcObject(&textureClass, i));
    if (KString(texture->GetName()) != KString("Checker")) continue;
    checker = true;
    EXPECT_STREQ(texture->GetRelativeFileName(), "checker.png");
  }
  EXPECT_TRUE(checker);
}

}  // namespace

class KitFbxReaderRoadRoundTrip : public KitFbx6WriterTest, public ::testing::WithParamInterface<RoadReadForm> {
protected:
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
  }
  std::string WriteForm(KFbxScene* scene, const RoadReadForm& form, const char* name) {
    return form.fbx6 ? Write6(scene, name, form.format, "") : WriteWith(scene, name, form.format, "");
  }
};

TEST_P(KitFbxReaderRoadRoundTrip, SceneComesBackAndAgainAfterARewrite) {
  const RoadReadForm& form = GetParam();
  KFbxScene* written = kitfbx::MakeRoadScene(mManager, mDir.string());
  KFbxScene* read = kitfbx::ImportExpected(mManager, WriteForm(written, form, "road.fbx"));
  ASSERT_NE(read, nullptr);
  RoadExpectSameCorners(written, read);
  RoadExpectMaterial(read);
  // 6.1 hides the lines: their nodes come back without line attributes.
  KFbxNode* line = read->FindNode(KString("RoadLine1"));
  const bool hasLine = line && line->GetNodeAttribute() && line->GetNodeAttribute()->Is(KFbxLine::ClassId());
  EXPECT_EQ(hasLine, !form.fbx6);

  const std::string again = WriteWith(read, "again.fbx", KFbx7Writer::eASCII, "");
  KFbxScene* reread = kitfbx::ImportExpected(mManager, again);
  ASSERT_NE(reread, nullptr);
  RoadExpectSameCorners(written, reread);
  RoadExpectMaterial(reread);

  if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
  const std::string first = WriteWith(written, "first.fbx", KFbx7Writer::eASCII, "");
  const std::string script = (mDir / "triangles.py").string();
  std::ofstream(script) << kRoadJsonTriangles;
  std::string rows[2];
  const std::string files[2] = {first, again};
  for (int i = 0; i < 2; ++i) {
    std::string output;
    const std::string json = files[i] + ".json";
    ASSERT_TRUE(
        kitfbx::RunTool(std::string(kittool::kAssimp) + " export '" + files[i] + "' '" + json + "' -fassjson", output))
        << output;
    ASSERT_TRUE(kitfbx::RunTool(DN_PYTHON3 " '" + script + "' '" + json + "'", rows[i])) << rows[i];
  }
  EXPECT_NE(rows[0].find("face "), std::string::npos) << rows[0];
  // The line segments left with the 6.1 file.
  if (form.fbx6) rows[0] = std::regex_replace(rows[0], std::regex("line [^\n]*\n"), "");
  EXPECT_EQ(rows[0], rows[1]);
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbxReaderRoadRoundTrip, ::testing::ValuesIn(kitfbx6::kFileForms),
                         kitfbx6::FileFormName);
