/*
 * Two paths lead to a DrawingSummary: SummaryByOwnReader walks the objects of a CDwgFile in
 * process, while NodeRead starts a script through RunProgram and SummaryFromNodeJson turns its
 * JSON into the same structure. A test typically makes a TempDir, builds a scene with the Add
 * functions, writes it out with WriteScene and compares the summary of the resulting drawing with
 * plain values. Both paths must fill the fields with the same meaning, so a field added to the
 * summary belongs in both. Reader failures are reported as non-fatal test failures, so the helpers
 * still return a value, possibly an empty one.
 */
#pragma once
// Helpers of the DWG translator's tests: temporary folders, running programs
// as a user would, scene documents built and written with the project's own
// writer, and one summary of a drawing's content made either by the
// project's reader (CDwgFile) or by the independent Node reader, so that
// both are checked against the same expectations.

#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/generated/CdnmlElements.h"
#include "documents/xml/CxmlFormatter.h"
#include "translators/dwg/writer/CDwgFile.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dwg_test {

using Vec3 = std::array<double, 3>;

// Owns one uniquely named folder from construction to destruction. Copying is deleted because two
// owners would each remove the same folder. The path stays empty when the folder could not be
// made, and the destructor then removes nothing.
class TempDir {
public:
  TempDir() {
    // An empty TMPDIR counts as unset; the folder then goes under /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dwg-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable copy ending in a
    // zero, which the vector supplies.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) m_path = buffer.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) {
      // A test may have taken away its own rights on the folder; without them its entries could
      // not be removed. This restores the top folder alone, not folders inside it. Errors go to
      // ec, since a destructor must not throw them.
      std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
      std::filesystem::remove_all(m_path, ec);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// Gives the bytes unchanged, zeros included. A file that cannot be opened yields an empty string,
// the same as an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the whole content of an existing file. The length comes from the string, so zero bytes
// inside it are written too.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Both texts stay empty when the process could not be forked.
struct RunResult {
  int exitCode = -1000;  // 0..255, or -1000 when it did not run or exit
  std::string out;
  std::string err;
};

// Runs argv[0] (along PATH without a slash) in the folder cwd; its output
// is captured through files in the folder capture. A limit other than 0
// bounds the program's address space (bytes).
inline RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd, const std::string& capture,
                            std::uint64_t addressSpaceLimit = 0) {
  RunResult result;
  // The names are fixed, so programs running at the same time need different capture folders, or
  // they would overwrite each other's output.
  const std::string outPath = capture + "/.stdout", errPath = capture + "/.stderr";
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // Opened before chdir, so that a relative capture path means the same file here as in the
    // parent, which reads it back.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed setup ends with 127, the same code as a failed execvp below. _exit leaves without
    // running the exit handlers or flushing the buffers copied from the test process.
    if (out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (addressSpaceLimit != 0) {
      // The soft and the hard limit are equal, so an unprivileged program cannot raise its own
      // bound. The limit is set in the child, where it survives execvp and leaves the test process
      // alone.
      const struct rlimit limit { addressSpaceLimit, addressSpaceLimit };
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The pointers refer to the strings of argv, which outlive the call; execvp finds the end of
    // the list by the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // Waits again when a signal interrupts the call.
  while (::waitpid(pid, &status, 0) < 0) {}
  // A program killed by a signal has no exit code, so the result keeps -1000 and a crash cannot
  // pass for an ordinary exit.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// ---- scenes

inline zp::CdnmlLocator* AddLocator(zp::CdnmlProject* project, const char* utf8Name, int kind, const Vec3* position) {
  zp::CdnmlLocator* l = project->AddLocator();
  l->SetName(CdnString::FromUtf8(utf8Name));
  l->SetKind(kind);
  // A null position leaves the locator without a position element, which differs from one placed
  // at the origin.
  if (position) {
    zp::CdnmlPosition* p = l->AddPosition();
    p->SetX((*position)[0]);
    p->SetY((*position)[1]);
    p->SetZ((*position)[2]);
  }
  return l;
}

// A scene object with a mesh of the given vertices and 1-based faces.
inline zp::CdnmlSceneObject* AddMeshObject(zp::CdnmlProject* project, const char* name,
                                           const std::vector<Vec3>& vertices,
                                           const std::vector<std::vector<int>>& faces) {
  zp::CdnmlSceneObject* o = project->AddSceneObject();
  o->SetName(CdnString::FromUtf8(name));
  zp::CdnmlMesh* mesh = o->AddMesh();
  for (const Vec3& v : vertices) {
    zp::CdnmlVertex* e = mesh->AddVertex();
    e->SetX(v[0]);
    e->SetY(v[1]);
    e->SetZ(v[2]);
  }
  // Numbers follow the order in which the vertices were added. A triangle over the first three is
  // {1, 2, 3} here, while the face list of DrawingSummary::Mesh holds it as 3, 0, 1, 2.
  for (const auto& f : faces)
    mesh->AddFace()->SetVertexIndexList(f);
  return o;
}

// Sets no name on the object, unlike AddMeshObject; the line runs through the vertices in the
// order given.
inline zp::CdnmlSceneObject* AddLineObject(zp::CdnmlProject* project, const std::vector<Vec3>& vertices) {
  zp::CdnmlSceneObject* o = project->AddSceneObject();
  zp::CdnmlLine* line = o->AddLine();
  for (const Vec3& v : vertices) {
    zp::CdnmlVertex* e = line->AddVertex();
    e->SetX(v[0]);
    e->SetY(v[1]);
    e->SetZ(v[2]);
  }
  return o;
}

inline void WriteScene(const zp::CdnmlDocument& document, const std::string& path) {
  // Declared before the formatter, so the stream outlives the object that writes to it.
  std::ofstream out(path, std::ios::binary);
  zp::CxmlFormatter formatter(out, zp::CxmlEncoding::Utf16);
  formatter.WriteDocument(document);
}

// ---- what a drawing holds

struct DrawingSummary {
  std::map<std::string, int> layers;  // name -> colour index
  // The value -1 remains when SummaryByOwnReader returns early on a refused file.
  int pdmode = -1, insunits = -1;
  double pdsize = 0;
  Vec3 extmin{}, extmax{};
  std::array<double, 2> vportCenter{};
  double vportHeight = 0, vportWidth = 0;
  // Both readers fill this by position in braces. Swapping position and normal would still
  // compile, and would exchange their values.
  struct Point {
    Vec3 position, normal;
    std::string layer;
  };
  std::vector<Point> points;
  struct Polyline {
    bool closed = false;
    std::string layer;
    std::vector<Vec3> vertices;
  };
  std::vector<Polyline> polylines;
  // The faces form one flat list: a quad and a triangle may read 4, 0, 1, 2, 3, 3, 0, 1, 4, which
  // is nine entries for two faces. To step to the next face, skip the count plus one.
  struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<int> faces;  // counts each followed by 0-based vertex numbers
    int level = -1;
    std::string layer;
  };
  std::vector<Mesh> meshes;
  // Filled by position as well; the four strings must keep their order, since the compiler cannot
  // tell them apart.
  struct AttributeDefinition {
    std::string tag, prompt, text, layer;
    double height = 0;
    Vec3 position{};  // x, y and elevation
    int fieldLength = 0, flags = -1;
  };
  std::map<std::string, std::vector<AttributeDefinition>> blocks;  // name -> its attribute definitions
  // The four lists run in parallel: index k in texts, tags, layers and normals describes the same
  // attribute.
  struct Insert {
    std::string block;
    Vec3 position{};
    std::vector<std::string> texts, tags, layers;
    std::vector<Vec3> normals;
  };
  std::vector<Insert> inserts;
};

// The corners of every entity's coordinates: mesh and polyline vertices,
// points and label insertion points; inverted (+inf, -inf) without any.
inline std::pair<Vec3, Vec3> EntityBounds(const DrawingSummary& s) {
  // Starting inverted lets the first point set both corners without a special case. The points (1,
  // 2, 0) and (3, -1, 5) give (1, -1, 0) and (3, 2, 5).
  const double inf = std::numeric_limits<double>::infinity();
  std::pair<Vec3, Vec3> box{{inf, inf, inf}, {-inf, -inf, -inf}};
  auto widen = [&](const Vec3& p) {
    for (std::size_t k = 0; k < 3; ++k) {
      box.first[k] = std::min(box.first[k], p[k]);
      box.second[k] = std::max(box.second[k], p[k]);
    }
  };
  for (const auto& m : s.meshes)
    for (const Vec3& v : m.vertices)
      widen(v);
  for (const auto& l : s.polylines)
    for (const Vec3& v : l.vertices)
      widen(v);
  for (const auto& p : s.points)
    widen(p.position);
  for (const auto& i : s.inserts)
    widen(i.position);
  return box;
}

inline Vec3 V3(const CDwgPoint3& p) { return {p.x, p.y, p.z}; }

// The summary by the project's reader; fails the test when it refuses the file.
inline DrawingSummary SummaryByOwnReader(const std::string& path) {
  // Passes over the objects several times, because entities refer to layers, blocks and each other
  // by handle. On a refused file the expectation fails and the summary comes back with its
  // starting values.
  DrawingSummary s;
  const std::string bytes = ReadFile(path);
  CDwgFile file;
  std::string error;
  const bool read = file.Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error);
  EXPECT_TRUE(read) << error;
  if (!read) return s;
  // Filled completely before any entity is looked at, so the order of objects in the file does not
  // matter. A handle that names no layer later gives an empty layer name.
  std::map<std::uint64_t, std::string> layerNames;
  for (const auto& o : file.objects)
    if (auto* l = dynamic_cast<CDwgLayer*>(o.get())) {
      s.layers[l->name] = l->color;
      layerNames[l->handle] = l->name;
    }
  s.pdmode = file.header.pointDisplayMode;
  s.pdsize = file.header.pointDisplaySize;
  s.insunits = file.header.insertionUnits;
  s.extmin = V3(file.header.extentsMin);
  s.extmax = V3(file.header.extentsMax);
  for (const auto& o : file.objects)
    if (auto* v = dynamic_cast<CDwgVport*>(o.get()); v && v->name == "*Active") {
      s.vportCenter = {v->center.x, v->center.y};
      s.vportHeight = v->height;
      // The reader holds the width as a ratio to the height: height 10 with aspect 1.5 gives 15.
      // The Node JSON states the width itself.
      s.vportWidth = v->height * v->aspect;
    }
  // Entities of a block or a complex entity: from the owner's list (AC1024)
  // or along the chain from the first (AC1015).
  const bool listed = file.ReadVersion() == kDwgAc1024;
  // A reference that leads to no entity is left out, so it shows as a smaller count in the
  // summary.
  auto owned = [&](const std::vector<CDwgRef>& list) {
    std::vector<CDwgEntity*> out;
    for (const CDwgRef& r : list)
      if (auto* e = file.FindAs<CDwgEntity>(r.value)) out.push_back(e);
    return out;
  };
  auto chain = [&](std::uint64_t first) {
    std::vector<CDwgEntity*> out;
    // Ends at a null handle, at one that leads to no entity, or after a million entities; the last
    // bound stops a chain that runs in a circle.
    for (std::uint64_t h = first; h && out.size() < 1000000;) {
      auto* e = file.FindAs<CDwgEntity>(h);
      if (!e) break;
      out.push_back(e);
      h = e->next.value;
    }
    return out;
  };
  for (const auto& o : file.objects) {
    auto* block = dynamic_cast<CDwgBlockHeader*>(o.get());
    if (!block) continue;
    // Looking the name up creates the entry, so a block without attribute definitions is still
    // listed, with an empty list.
    auto& definitions = s.blocks[block->name];
    const bool model = block->handle == file.header.modelSpace.value;
    for (CDwgEntity* e : listed ? owned(block->entities) : chain(block->firstEntity.value)) {
      // The type is checked besides the class because the attributes carried by an insert use the
      // same class.
      if (auto* a = dynamic_cast<CDwgAttributeEntity*>(e); a && a->type == kDwgAttdef) {
        definitions.push_back({a->tag,
                               a->prompt,
                               a->text,
                               layerNames[a->layer.value],
                               a->height,
                               {a->position.x, a->position.y, a->elevation},
                               a->fieldLength,
                               a->flags});
      }
      // Attribute definitions are gathered from all blocks, but geometry from the model space
      // alone, so shapes inside another block's definition are not counted as drawn.
      if (!model) continue;
      if (auto* p = dynamic_cast<CDwgPointEntity*>(e)) {
        s.points.push_back({V3(p->position), V3(p->normal), layerNames[p->layer.value]});
      } else if (auto* pl = dynamic_cast<CDwgPolylineEntity*>(e)) {
        std::vector<CDwgEntity*> children = listed ? owned(pl->owned) : chain(pl->firstVertex.value);
        if (pl->type == kDwgPolyline3d) {
          DrawingSummary::Polyline line{pl->closed, layerNames[pl->layer.value], {}};
          for (CDwgEntity* c : children)
            line.vertices.push_back(V3(static_cast<CDwgVertexEntity*>(c)->position));
          s.polylines.push_back(line);
        } else {
          // Reached by a polyline entity of any type other than the 3D one; the test fails but the
          // rest is still summarised.
          ADD_FAILURE() << "a polyface mesh where a subdivision mesh belongs";
        }
      } else if (auto* m = dynamic_cast<CDwgMeshEntity*>(e)) {
        DrawingSummary::Mesh mesh;
        for (const CDwgPoint3& v : m->vertices)
          mesh.vertices.push_back(V3(v));
        mesh.faces.assign(m->faces.begin(), m->faces.end());
        mesh.level = static_cast<int>(m->subdivisionLevel);
        mesh.layer = layerNames[m->layer.value];
        s.meshes.push_back(mesh);
      } else if (auto* in = dynamic_cast<CDwgInsertEntity*>(e)) {
        DrawingSummary::Insert insert;
        // An insert whose block cannot be found keeps an empty block name instead of being
        // dropped.
        auto* header = file.FindAs<CDwgBlockHeader>(in->blockHeader.value);
        insert.block = header ? header->name : "";
        insert.position = V3(in->position);
        if (in->hasAttributes)
          for (CDwgEntity* c : listed ? owned(in->owned) : chain(in->firstAttribute.value)) {
            auto* a = static_cast<CDwgAttributeEntity*>(c);
            insert.texts.push_back(a->text);
            insert.tags.push_back(a->tag);
            insert.layers.push_back(layerNames[a->layer.value]);
            insert.normals.push_back(V3(a->normal));
          }
        s.inserts.push_back(insert);
      }
    }
  }
  return s;
}

// Runs one of the Node readers of tests/node (DN_DWG_NODE_SCRIPT or
// DN_DWG_NODE_SECOND_SCRIPT) on a drawing and returns its JSON (only the
// reader's status when statusOnly); fails the test when node or its modules
// are missing or the reader complains on its error stream.
inline QJsonObject NodeRead(const char* script, const std::string& drawing, const std::string& folder,
                            bool statusOnly = false) {
  // The scripts take their arguments by position: the modules' folder, the drawing, then
  // optionally the word status.
  std::vector<std::string> argv{DN_NODE_EXECUTABLE, script, DN_DWG_NODE_DEPS, drawing};
  if (statusOnly) argv.push_back("status");
  const RunResult r = RunProgram(argv, folder, folder);
  EXPECT_EQ(r.exitCode, 0) << "node or the modules of tests/node missing (scripts/install-deps.sh): " << r.err;
  EXPECT_EQ(r.err, "");
  // Text that is not a JSON object parses to an empty object, so the check below catches broken
  // output as well as none.
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_FALSE(json.isEmpty()) << r.out;
  return json;
}

// Both independent readers open the drawing without complaint: the first
// with status 0, the second reads it whole with error code 0 and sees the
// AC1024 form (its format number 16).
inline void ExpectBothReadersAccept(const std::string& drawing, const std::string& folder) {
  const QJsonObject first = NodeRead(DN_DWG_NODE_SCRIPT, drawing, folder, true);
  // The default -1 keeps a missing key from passing as status 0. The format check below needs no
  // such default, as a missing number reads as 0, not 16.
  EXPECT_EQ(first["status"].toInt(-1), 0) << "first reader's status";
  const QJsonObject second = NodeRead(DN_DWG_NODE_SECOND_SCRIPT, drawing, folder, true);
  EXPECT_TRUE(second["read"].toBool()) << "second reader";
  EXPECT_EQ(second["error"].toInt(-1), 0) << "second reader's error code";
  EXPECT_EQ(second["version"].toInt(), 16) << "second reader's format";
}

// Missing entries read as 0, so an absent or short array gives zeros rather than a failure.
inline Vec3 JsonVec3(const QJsonValue& v) {
  const QJsonArray a = v.toArray();
  return {a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble()};
}

// The summary from the JSON of tests/node/read-dwg.mjs.
inline DrawingSummary SummaryFromNodeJson(const QJsonObject& root) {
  // Absent keys become 0, false or empty text here, so a missing PDMODE reads as 0 and not as the
  // -1 of an unfilled summary.
  DrawingSummary s;
  for (const QJsonValue& l : root["layers"].toArray())
    s.layers[l["name"].toString().toStdString()] = l["color"].toInt();
  const QJsonObject h = root["header"].toObject();
  s.pdmode = h["PDMODE"].toInt();
  s.pdsize = h["PDSIZE"].toDouble();
  s.insunits = h["INSUNITS"].toInt();
  s.extmin = JsonVec3(h["EXTMIN"]);
  s.extmax = JsonVec3(h["EXTMAX"]);
  for (const QJsonValue& v : root["vports"].toArray())
    if (v["name"].toString() == "*Active") {
      s.vportCenter = {v["center"].toArray().at(0).toDouble(), v["center"].toArray().at(1).toDouble()};
      s.vportHeight = v["height"].toDouble();
      s.vportWidth = v["width"].toDouble();
    }
  for (const QJsonValue& p : root["points"].toArray())
    s.points.push_back({JsonVec3(p["position"]), JsonVec3(p["normal"]), p["layer"].toString().toStdString()});
  for (const QJsonValue& p : root["polylines"].toArray()) {
    DrawingSummary::Polyline line{p["closed"].toBool(), p["layer"].toString().toStdString(), {}};
    for (const QJsonValue& v : p["vertices"].toArray())
      line.vertices.push_back(JsonVec3(v));
    s.polylines.push_back(line);
  }
  for (const QJsonValue& m : root["meshes"].toArray()) {
    DrawingSummary::Mesh mesh;
    for (const QJsonValue& v : m["vertices"].toArray())
      mesh.vertices.push_back(JsonVec3(v));
    for (const QJsonValue& f : m["faces"].toArray())
      mesh.faces.push_back(f.toInt());
    mesh.level = m["level"].toInt();
    mesh.layer = m["layer"].toString().toStdString();
    EXPECT_EQ(static_cast<int>(mesh.vertices.size()), m["numverts"].toInt());
    // The number counts entries of the flat list, not faces: a single quad makes it 5.
    EXPECT_EQ(static_cast<int>(mesh.faces.size()), m["numfaces"].toInt());
    s.meshes.push_back(mesh);
  }
  for (const QJsonValue& b : root["blocks"].toArray()) {
    // Creates the entry even without definitions, matching SummaryByOwnReader.
    auto& definitions = s.blocks[b["name"].toString().toStdString()];
    for (const QJsonValue& a : b["attdefs"].toArray())
      definitions.push_back({a["tag"].toString().toStdString(),
                             a["prompt"].toString().toStdString(),
                             a["text"].toString().toStdString(),
                             a["layer"].toString().toStdString(),
                             a["height"].toDouble(),
                             {a["position"].toArray().at(0).toDouble(), a["position"].toArray().at(1).toDouble(),
                              a["elevation"].toDouble()},
                             a["fieldLength"].toInt(),
                             a["flags"].toInt()});
  }
  for (const QJsonValue& i : root["inserts"].toArray()) {
    DrawingSummary::Insert insert;
    insert.block = i["block"].toString().toStdString();
    insert.position = JsonVec3(i["position"]);
    for (const QJsonValue& a : i["attribs"].toArray()) {
      insert.texts.push_back(a["text"].toString().toStdString());
      insert.tags.push_back(a["tag"].toString().toStdString());
      insert.layers.push_back(a["layer"].toString().toStdString());
      insert.normals.push_back(JsonVec3(a["normal"]));
    }
    s.inserts.push_back(insert);
  }
  return s;
}

}  // namespace dwg_test

namespace dwg_test {
// Counts line ends, so a last line without one is not included: "a\nb" gives 1 and an empty text
// 0.
inline int CountLinesOf(const std::string& text) {
  int n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}
}  // namespace dwg_test
