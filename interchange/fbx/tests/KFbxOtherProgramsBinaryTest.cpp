// Binary FBX files written by other programs: a Blender scene (binary 7.4)
// and an assimp export of an OBJ. Each binary file must read into the same
// scene as its ASCII twin: assimp's own ASCII export of the same OBJ, or a
// field-by-field transcode made by an independent script
// (tests/data/fbx_binary_transcode.py). assimp's binary files are of version
// 7500 (64-bit records) and are refused with their version; the same script
// rewrites them with 32-bit records as 7400, the signature kept.

#include "KitFbxWriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxImporter.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kBlender = "/usr/bin/blender";

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// FNV-1a of a byte range, with its length.
std::string BytesDigest(const void* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  return std::to_string(size) + ":" + std::to_string(hash);
}

// Significant digits of the dumped numbers.
int gDigits = 17;

std::string Real(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", gDigits, value);
  return text;
}

void DumpElement(const char* what, KFbxLayerElement* element, std::ostringstream& out) {
  if (!element) return;
  out << "  layer " << what << " " << element->GetName() << " map " << element->GetMappingMode() << " ref "
      << element->GetReferenceMode();
  KFbxLayerElementArrayStorage* direct = element->GetDirectArray().GetStorage();
  if (direct && what != std::string("material"))
    out << " direct " << BytesDigest(direct->Data(), size_t(direct->GetCount()) * size_t(direct->GetElementSize()));
  KFbxLayerElementArrayStorage* index = element->GetIndexArray().GetStorage();
  if (index)
    out << " index " << BytesDigest(index->Data(), size_t(index->GetCount()) * size_t(index->GetElementSize()));
  out << "\n";
}

// Every object of the scene: its class, name, properties, sources, and the
// data of meshes, shapes, clusters and curves.
std::string SceneDump(KFbxScene* scene) {
  std::ostringstream out;
  for (int i = 0; i < scene->GetSrcObjectCount(); ++i) {
    KFbxObject* object = scene->GetSrcObject(nullptr, i);
    out << object->GetTypeName() << " \"" << object->GetName() << "\"\n";
    for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
      out << "  P " << p.GetHierarchicalName().Text() << " " << p.GetTypeCode() << " \"" << p.GetString().Text()
          << "\" " << Real(p.GetDouble());
      for (int s = 0; s < p.CountSourceObjects(); ++s)
        out << " <- \"" << p.GetSourceObject(s)->GetName() << "\"";
      out << "\n";
    }
    for (int s = 0; s < object->GetSrcObjectCount(); ++s) {
      KFbxObject* source = object->GetSrcObject(nullptr, s);
      out << "  <- " << source->GetTypeName() << " \"" << source->GetName() << "\"\n";
    }
    if (auto* geometry = dynamic_cast<KFbxGeometryBase*>(object)) {
      out << "  points "
          << BytesDigest(geometry->GetControlPoints(), sizeof(KFbxVector4) * size_t(geometry->GetControlPointsCount()))
          << "\n";
    }
    if (auto* mesh = dynamic_cast<KFbxMesh*>(object)) {
      out << "  polygons " << mesh->GetPolygonCount() << " corners "
          << BytesDigest(mesh->PolygonVertexData(), sizeof(int) * size_t(mesh->GetPolygonVertexCount())) << "\n";
      for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        out << (p ? "," : "  sizes ") << mesh->PolygonSize(p);
      out << "\n";
      for (int l = 0; l < mesh->GetLayerCount(); ++l) {
        KFbxLayer* layer = mesh->GetLayer(l);
        DumpElement("normal", layer->GetNormals(), out);
        DumpElement("uv", layer->GetUVs(), out);
        DumpElement("material", layer->GetMaterials(), out);
        DumpElement("smoothing", layer->GetSmoothing(), out);
      }
    }
    if (auto* cluster = dynamic_cast<KFbxCluster*>(object)) {
      const int n = cluster->GetControlPointIndexCount();
      out << "  link \"" << (cluster->GetLink() ? cluster->GetLink()->GetName() : "") << "\" indices "
          << BytesDigest(cluster->GetControlPointIndices(), sizeof(int) * size_t(n)) << " weights "
          << BytesDigest(cluster->GetControlPointWeights(), sizeof(double) * size_t(n));
      const KFbxAffineMat44 transform = cluster->GetTransformMatrix(), link = cluster->GetTransformLinkMatrix();
      out << " matrices " << BytesDigest(&transform, sizeof transform) << " " << BytesDigest(&link, sizeof link)
          << "\n";
    }
    if (auto* curve = dynamic_cast<KFbxAnimCurve*>(object)) {
      out << "  keys";
      for (int k = 0; k < curve->GetKeyCount(); ++k)
        out << " " << curve->GetKeyTime(k).Get() << "=" << Real(curve->GetKeyValue(k));
      out << "\n";
    }
  }
  return out.str();
}

class KitFbxOtherProgramsTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    KitFbxWriterTest::SetUp();
    KFbxFbxReadersInitialize();
  }

  bool Run(const std::string& command) {
    std::string output;
    const bool ok = kitfbx::RunTool(command, output);
    EXPECT_TRUE(ok) << command << "\n" << output;
    return ok;
  }

  std::string Transcode(const char* mode, const fs::path& in, const fs::path& out) {
    Run(DN_PYTHON3 " " + Quote(fs::path(DN_TEST_DATA_DIR) / "fbx_binary_transcode.py") + " " + mode + " " + Quote(in) +
        " " + Quote(out));
    return out.string();
  }

  // The scene read through the importer; empty with the importer's message on failure.
  std::string Read(const std::string& path, std::string* error = nullptr, int digits = 17) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    bool ok = importer->Initialize(path.c_str(), -1) && importer->Import(scene);
    const std::string message = importer->GetError().GetLastErrorText();
    importer->Delete();
    if (!ok) {
      if (error)
        *error = message;
      else
        ADD_FAILURE() << path << ": " << message;
      return "";
    }
    gDigits = digits;
    std::string dump = SceneDump(scene);
    gDigits = 17;
    return dump;
  }
};

const char kObj[] =
    "mtllib q.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "o Left\nusemtl red\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
    "o Right\nusemtl blue\nf 2/1/1 5/2/1 6/3/1 3/4/1\n";
const char kMtl[] = "newmtl red\nKd 1 0 0\nmap_Kd skin.png\nnewmtl blue\nKd 0 0 1\n";

TEST_F(KitFbxOtherProgramsTest, AssimpBinaryReadsAsItsAsciiTwinAndVersion7500IsRefused) {
  if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
  std::ofstream(mDir / "q.obj") << kObj;
  std::ofstream(mDir / "q.mtl") << kMtl;
  const fs::path binary = mDir / "q.fbx", ascii = mDir / "qa.fbx";
  const std::string assimp = kittool::kAssimp;
  ASSERT_TRUE(Run(assimp + " export " + Quote(mDir / "q.obj") + " " + Quote(binary) + " -ffbx"));
  ASSERT_TRUE(Run(assimp + " export " + Quote(mDir / "q.obj") + " " + Quote(ascii) + " -ffbxa"));

  // The binary export is 7500: refused with its version, at the importer too.
  std::string error;
  EXPECT_EQ(Read(binary.string(), &error), "");
  EXPECT_EQ(error,
            "FBX file version 7.5.0 is not supported in this product: it is newer than this reader handles "
            "(7.4 at most)");

  // Rewritten with 32-bit records, it reads as its field-by-field transcode,
  // and as assimp's ASCII export to single precision (assimp's binary form
  // stores some colours as floats where its ASCII form prints doubles).
  const std::string narrow = Transcode("narrow", binary, mDir / "q7400.fbx");
  const std::string fromNarrow = Read(narrow);
  ASSERT_FALSE(fromNarrow.empty());
  EXPECT_EQ(fromNarrow, Read(Transcode("ascii", narrow, mDir / "q7400a.fbx")));
  EXPECT_EQ(Read(narrow, nullptr, 7), Read(ascii.string(), nullptr, 7));
  for (const char* expected : {"Mesh \"Left\"", "Mesh \"Right\"", "\"red\"", "\"blue\"", "\"skin.png\"", "layer uv"})
    EXPECT_NE(fromNarrow.find(expected), std::string::npos) << expected;
}

TEST_F(KitFbxOtherProgramsTest, BlenderBinaryReadsAsItsTranscode) {
  if (::access(kBlender, X_OK) != 0) GTEST_SKIP() << kBlender << " is not installed";
  const fs::path binary = mDir / "scene.fbx";
  ASSERT_TRUE(Run(std::string(kBlender) + " -b --factory-startup --python " +
                  Quote(fs::path(DN_TEST_DATA_DIR) / "blender_fbx_scene.py") + " -- " + Quote(binary)));
  const std::string ascii = Transcode("ascii", binary, mDir / "scene_ascii.fbx");
  const std::string fromBinary = Read(binary.string());
  ASSERT_FALSE(fromBinary.empty());
  EXPECT_EQ(fromBinary, Read(ascii));
  // What the scene holds, read from the binary file.
  for (const char* expected : {"\"Body\"", "\"Child\"", "\"Cam\"", "\"Lamp1\"", "\"Lamp2\"", "\"Skinned\"",
                               "\"SkinTex\"", "\"TopPaint\"", "\"Bulge\"", "link \"Bone\"", "keys "})
    EXPECT_NE(fromBinary.find(expected), std::string::npos) << expected;
}

}  // namespace
