#pragma once
// A kit manager, a temporary folder and helpers that write small COLLADA
// documents and read them with KFbxColladaReader.
#include "framework/tests/ExternalResultCache.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A 4x4 matrix for column vectors (translation in the fourth column), as
// COLLADA documents and other programs compose transforms.
using KitColladaColumnMatrix = std::array<std::array<double, 4>, 4>;

inline KitColladaColumnMatrix KitColladaIdentity() {
  KitColladaColumnMatrix m{};
  for (int i = 0; i < 4; ++i)
    m[i][i] = 1.0;
  return m;
}

inline KitColladaColumnMatrix KitColladaProduct(const KitColladaColumnMatrix& a, const KitColladaColumnMatrix& b) {
  KitColladaColumnMatrix m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        m[r][c] += a[r][k] * b[k][c];
  return m;
}

// Rotation of angle degrees about the axis (normalised here).
inline KitColladaColumnMatrix KitColladaAxisAngle(double x, double y, double z, double degrees) {
  KitColladaColumnMatrix m = KitColladaIdentity();
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0) return m;
  x /= length, y /= length, z /= length;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  m[0] = {t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0};
  m[1] = {t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0};
  m[2] = {t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0};
  return m;
}

// The world matrix of a "node" element: the transform elements of it and of
// its "node" ancestors multiplied in document order.
inline KitColladaColumnMatrix KitColladaDocumentWorld(const xmlNode* node) {
  KitColladaColumnMatrix local = KitColladaIdentity();
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string tag = reinterpret_cast<const char*>(child->name);
    xmlChar* content = xmlNodeGetContent(child);
    std::istringstream in(content ? reinterpret_cast<const char*>(content) : "");
    xmlFree(content);
    std::vector<double> v;
    for (double value; in >> value;)
      v.push_back(value);
    KitColladaColumnMatrix m = KitColladaIdentity();
    if (tag == "translate" && v.size() == 3) {
      for (int r = 0; r < 3; ++r)
        m[r][3] = v[r];
    } else if (tag == "scale" && v.size() == 3) {
      for (int r = 0; r < 3; ++r)
        m[r][r] = v[r];
    } else if (tag == "rotate" && v.size() == 4) {
      m = KitColladaAxisAngle(v[0], v[1], v[2], v[3]);
    } else if (tag == "matrix" && v.size() == 16) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          m[r][c] = v[r * 4 + c];
    } else {
      continue;
    }
    local = KitColladaProduct(local, m);
  }
  const xmlNode* parent = node->parent;
  if (parent && parent->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(parent->name)) == "node")
    return KitColladaProduct(KitColladaDocumentWorld(parent), local);
  return local;
}

// A kit matrix (row vectors, translation in the fourth row) for column vectors.
inline KitColladaColumnMatrix KitColladaColumns(const KFbxAffineMat44& kit) {
  KitColladaColumnMatrix m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m[r][c] = kit.Get(c, r);
  m[3] = {0, 0, 0, 1};
  return m;
}

class KitColladaTest : public ::testing::Test {
public:
  // A COLLADA 1.4.1 document around body (libraries and scene).
  static std::string Document(const std::string& body, const std::string& asset =
                                                           "<asset><unit meter=\"1\"/>"
                                                           "<up_axis>Y_UP</up_axis></asset>") {
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\">" +
           asset + body + "</COLLADA>\n";
  }
  // A document whose visual scene "scene" holds nodes, beside libraries.
  static std::string SceneDocument(const std::string& libraries, const std::string& nodes) {
    return Document(libraries + "<library_visual_scenes><visual_scene id=\"scene\" name=\"scene\">" + nodes +
                    "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene>");
  }

  // Output of a shell command whose arguments the caller quoted (paths of
  // the test's own folder).
  static std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    ::pclose(pipe);
    return output;
  }

  // A document's bytes with the writer's creation and change times blanked:
  // an outside program's result on a document is kept for the same document
  // written at another time (the sanitizer twin's run).
  static std::string WithoutStamps(std::string bytes) {
    for (const char* tag : {"created>", "modified>"})
      for (std::size_t at = bytes.find(std::string("<") + tag); at != std::string::npos;
           at = bytes.find(std::string("<") + tag, at + 1)) {
        const std::size_t from = at + 1 + std::strlen(tag), to = bytes.find('<', from);
        if (to != std::string::npos) bytes.erase(from, to - from);
      }
    return bytes;
  }
  // The output (stdout and stderr unless redirected) of an outside program
  // reading inputs and writing outputs, kept for an identical run.
  static std::string Outside(const std::string& command, const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs = {}) {
    return dntest::RunExternal(command, inputs, outputs, WithoutStamps).output;
  }

  // The COLLADA 1.4.1 schema and xmllint are installed.
  static bool SchemaCheckAvailable() {
    return std::filesystem::exists(kSchema) && std::system("command -v xmllint >/dev/null 2>&1") == 0;
  }
  // xmllint's schema check of the documents (one run); its report in
  // *report. The schema's import of xml.xsd goes through a catalog to
  // python3-collada's copy, written into folder.
  static bool FollowSchema(const std::vector<std::string>& paths, const std::filesystem::path& folder,
                           std::string* report = nullptr) {
    std::string command = std::string("xmllint --nonet --noout --schema ") + kSchema;
    std::vector<std::string> inputs{kSchema};
    for (const std::string& path : paths) {
      command += " '" + path + "'";
      inputs.push_back(path);
    }
    const std::string catalog = "/usr/lib/python3/dist-packages/collada/resources/xsd.xml";
    if (std::filesystem::exists(catalog)) {
      const std::string catalogFile = (folder / "catalog.xml").string();
      std::ofstream(catalogFile)
          << "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
             "<system systemId=\"http://www.w3.org/2001/03/xml.xsd\" uri=\"file://" +
                 catalog + "\"/><uri name=\"http://www.w3.org/2001/03/xml.xsd\" uri=\"file://" + catalog +
                 "\"/></catalog>\n";
      command = "XML_CATALOG_FILES='" + catalogFile + "' " + command;
      inputs.push_back(catalogFile);
    }
    const std::string reportFile = (folder / "lint.txt").string();
    const bool passed =
        dntest::RunExternal(command + " 2>'" + reportFile + "'", inputs, {reportFile}, WithoutStamps).status == 0;
    if (report) {
      std::ifstream in(reportFile);
      std::stringstream text;
      text << in.rdbuf();
      *report = text.str();
    }
    return passed;
  }
  static constexpr const char* kSchema = "/usr/lib/opencollada/collada_schema_1_4_1.xsd";

protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (std::filesystem::temp_directory_path() / "collada-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    mReader.reset();
    mManager->Destroy();
    std::error_code error;
    std::filesystem::remove_all(mDir, error);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(mDir / name, std::ios::binary) << text;
    return (mDir / name).string();
  }
  // Opens and reads text into a new scene; the read's result in *ok.
  KFbxScene* Read(const std::string& text, bool* ok = nullptr) {
    const std::string path = Write("doc.dae", text);
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    mReader = std::make_unique<KFbxColladaReader>(mManager, 0);
    bool read = mReader->OpenFileByName(path.c_str());
    if (read) read = mReader->ReadDocument(scene);
    if (ok)
      *ok = read;
    else
      EXPECT_TRUE(read) << mReader->GetLastErrorText();
    return scene;
  }
  bool HasMessage(const std::string& text) const {
    for (const KString& message : mReader->GetMessages())
      if (std::string(message.Text()).find(text) != std::string::npos) return true;
    return false;
  }
  std::string Messages() const {
    std::string all;
    for (const KString& message : mReader->GetMessages())
      all += std::string(message.Text()) + "\n";
    return all;
  }
  static KFbxNode* Find(KFbxNode* node, const char* name) {
    if (!node) return nullptr;
    if (std::string(node->GetName()) == name) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
      if (KFbxNode* found = Find(node->GetChild(i), name)) return found;
    return nullptr;
  }

  KFbxKitManager* mManager = nullptr;
  std::filesystem::path mDir;
  std::unique_ptr<KFbxColladaReader> mReader;
};
