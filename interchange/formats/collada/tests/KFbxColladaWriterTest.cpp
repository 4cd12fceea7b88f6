// The COLLADA writer: document frame, the scene preparation (renaming, pivot
// baking, texture conversion, current take), node transforms, the "-Pivot"
// node, meshes and materials, cameras and lights, ids and names, failure
// handling, read-back through KFbxColladaReader, the schema check (when the
// schema package is installed) and what Blender and the OBJ converter read.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/collada/tests/KitColladaFixture.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/document/KFbxDisplayLayer.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <functional>
#include <iterator>
#include <sstream>

namespace {

// The scene as the kit's ASCII FBX writer saves it, without the save's time
// stamp and file name.
std::string WriterTestSavedScene(KFbxKitManager* manager, KFbxScene* scene, const std::filesystem::path& path) {
  // The returned text serves as a fingerprint of the scene. Tests take it before and after a
  // COLLADA save and compare the two strings, so a name, connection or layer element that the save
  // left changed, and that the FBX writer saves, shows up as a difference.
  KFbxFbxWritersInitialize();
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "fbx settings");
  registry->FillWriterIOSettings(settings);
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  // The ASCII form is chosen because it can be filtered line by line below; a binary file could
  // not be stripped of its time fields that way.
  const int format = registry->FindWriterByDescription("FBX ascii (*.fbx)");
  // Export runs only after a successful Initialize. A failure is reported with EXPECT and not
  // ASSERT, since ASSERT cannot leave a function that returns a value; the clean-up still runs and
  // the caller gets whatever text the file holds.
  const bool written = exporter->Initialize(path.c_str(), format, settings) && exporter->Export(scene);
  EXPECT_TRUE(written) << exporter->GetLastErrorText();
  exporter->Delete();
  settings->Delete();
  std::ifstream in(path, std::ios::binary);
  std::string kept, line;
  while (std::getline(in, line)) {
    // A line is dropped when it names the document's URL, because callers save to different file
    // names such as before.fbx and after.fbx, or when it holds one of the time fields. The field
    // names are searched with a tab in front, which matches an indented "\t\tYear: ..." but not a
    // text that merely contains "Day:" after some other character.
    bool stamp = line.find("DocumentUrl") != std::string::npos;
    for (const char* field : {"Year:", "Month:", "Day:", "Hour:", "Minute:", "Second:", "Millisecond:"})
      stamp = stamp || line.find(std::string("\t") + field) != std::string::npos;
    if (!stamp) kept += line + "\n";
  }
  return kept;
}

// A written document without its <created> and <modified> times, which
// differ between two writes a second apart.
std::string WriterTestDocumentWithoutTimes(const std::filesystem::path& path) {
  // A line holding either tag is dropped whole, so anything else written on that line would go
  // uncompared as well. The other lines are kept as they stand, and two writes of one scene must
  // then agree character for character.
  std::ifstream in(path, std::ios::binary);
  std::string kept, line;
  while (std::getline(in, line))
    if (line.find("<created>") == std::string::npos && line.find("<modified>") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// The property reads the memory behind the pointer by the type code passed with it, so the two
// must match: three doubles for eKFbxVector here, and elsewhere in these tests an int32_t for
// eKFbxEnum, a double for eKFbxNumber and a float for eKFbxFloat.
void WriterTestSetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

// The value is turned into a std::string so that the EXPECT macros compare characters rather than
// addresses and print the value on a mismatch. A test that must tell a missing attribute from an
// empty one asks xmlHasProp instead.
std::string WriterTestAttr(const xmlNode* node, const char* name) { return KColladaGetAttribute(node, name).Text(); }

std::string WriterTestText(const xmlNode* node) {
  // xmlNodeGetContent joins the text of the node and its descendants into a fresh buffer that the
  // caller has to free. A null node gives "", so a lookup that found nothing shows up as a failed
  // comparison and not as a crash.
  xmlChar* text = node ? xmlNodeGetContent(node) : nullptr;
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// Text nodes such as the line breaks between elements are skipped, and document order is kept. The
// tests compare the list as a whole, so an element in the wrong place fails as surely as a missing
// or an extra one. A null node gives an empty list.
std::vector<std::string> WriterTestChildNames(const xmlNode* node) {
  std::vector<std::string> names;
  for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) names.push_back(reinterpret_cast<const char*>(child->name));
  return names;
}

// First descendant element with that tag and (when given) that attribute value.
xmlNode* WriterTestFind(xmlNode* node, const char* tag, const char* attribute = nullptr, const char* value = nullptr) {
  // The search goes depth first in document order and never returns the start node itself. A null
  // start gives null, which lets calls be nested: WriterTestFind(WriterTestFind(root, "effect"),
  // "diffuse") is null when either step finds nothing.
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (std::string(reinterpret_cast<const char*>(child->name)) == tag &&
        (!attribute || WriterTestAttr(child, attribute) == value))
      return child;
    // An element with the right tag but another attribute value is still searched inside, so a
    // nested "node" is found by its name even though its parent is a "node" too.
    if (xmlNode* found = WriterTestFind(child, tag, attribute, value)) return found;
  }
  return nullptr;
}

}  // namespace

// Each test fills mScene, sets the options, calls Save and then looks at the parsed document
// through mRoot or reads it back into a second scene with ReadBack. Save frees the document it
// parsed before, so xmlNode pointers from an earlier Save must not be used after the next one.
// Tests with several cases replace mScene by a new scene for each.
class KFbxColladaWriterTest : public KitColladaTest {
protected:
  // The base's set-up runs first, because the scene and the settings are created from the manager
  // that it holds.
  void SetUp() override {
    KitColladaTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    mSettings = KFbxIOSettings::Create(mManager, "settings");
  }
  // The parsed XML belongs to libxml2 and not to the kit's manager, so it has to be freed here.
  // mRoot points into it and is not freed on its own.
  void TearDown() override {
    if (mXml) xmlFreeDoc(mXml);
    KitColladaTest::TearDown();
  }
  // singleMatrix chooses between one "matrix" per node, whose animation is sampled frame by frame,
  // and a stack of translate, rotate and scale elements whose curves keep their own keys.
  // triangulate chooses "triangles" over "polylist". A test that never calls this runs with
  // whatever the writer assumes for unset options.
  void SetOptions(bool singleMatrix, bool triangulate) {
    mSettings->SetBoolOption(KFbxColladaWriter::kSingleMatrixOption, singleMatrix);
    mSettings->SetBoolOption(KFbxColladaWriter::kTriangulateOption, triangulate);
  }
  // Writes mScene to name and parses the result into mXml / mRoot.
  bool Save(const std::string& name = "out.dae") {
    // mPath is set before anything can fail. When the output cannot be opened, Save returns at
    // once and mXml still holds the previous document; when the write itself fails, mXml and mRoot
    // become null. True means that the writer succeeded and that the file parses as XML with a
    // root element.
    mPath = (mDir / name).string();
    KFbxColladaWriter writer(mManager, 0);
    writer.SetIOSettings(mSettings);
    if (!writer.OpenOutput(mPath.c_str())) return false;
    const bool ok = writer.WriteDocument(mScene);
    // The output is closed whatever the write returned, and before the file is parsed, so that the
    // parser sees the finished document. The messages are copied next, because the writer is a
    // local object and is gone when Save returns.
    writer.CloseOutput();
    mMessages = writer.GetMessages();
    if (mXml) xmlFreeDoc(mXml);
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network for a document it
    // parses.
    mXml = ok ? xmlReadFile(mPath.c_str(), nullptr, XML_PARSE_NONET) : nullptr;
    mRoot = mXml ? xmlDocGetRootElement(mXml) : nullptr;
    return ok && mRoot;
  }
  // The file's bytes go to the fixture's Read, which gives a scene separate from mScene. The
  // written scene therefore stays available for comparison, unless a test assigns the result to
  // mScene in order to write it again.
  KFbxScene* ReadBack() {
    std::ifstream in(mPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return Read(text.str());
  }
  // Without a parent the node goes under the scene's root, and without an attribute it is a plain
  // transform node. The name is taken as given, even if another node has it already; what the
  // writer makes of repeated names is tested further down.
  KFbxNode* AddNode(const char* name, KFbxNodeAttribute* attribute = nullptr, KFbxNode* parent = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    if (attribute) node->SetNodeAttribute(attribute);
    (parent ? parent : mScene->GetRootNode())->AddChild(node);
    return node;
  }
  // Two quads and a triangle; polygon materials 0, 1, 0 when materials is set.
  KFbxMesh* MakeMesh(bool materials, bool normals) {
    // Point i lies at (i, i % 2, 0), a zigzag along x, so point 3 is (3, 1, 0). Many expected
    // numbers below follow from this mesh: 7 points, 3 polygons, 4 + 4 + 3 = 11 corners and, cut
    // into triangles, 2 + 2 + 1 = 5 triangles.
    KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
    mesh->InitControlPoints(7);
    for (int i = 0; i < 7; ++i)
      mesh->SetControlPointAt(KFbxVector4(i, i % 2, 0, 1), i);
    // The normals below, and callers such as AddUVs, put their elements on layer 0 without asking
    // whether it exists, so it has to be there when this function returns.
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    // The material element is set up before the polygons are added, because each BeginPolygon call
    // hands over the index of its polygon. Without materials the index is -1.
    if (materials) mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
    const std::vector<std::vector<int>> polygons = {{0, 1, 2, 3}, {1, 2, 4, 5}, {4, 5, 6}};
    for (size_t p = 0; p < polygons.size(); ++p) {
      mesh->BeginPolygon(materials ? int(p % 2) : -1);
      for (int index : polygons[p])
        mesh->AddPolygon(index);
      mesh->FinishPolygon();
    }
    // One normal per corner in direct mode: the corner's running number over the whole mesh is
    // also its index in the array. The count of 11 therefore has to change together with the
    // polygon list above.
    if (normals) {
      KFbxLayerElementNormal* element = KFbxLayerElementNormal::Create(mesh, "");
      element->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
      element->SetReferenceMode(KFbxLayerElement::eDirect);
      for (int i = 0; i < 11; ++i) {
        const KFbxVector4 n(0, 0, 1, 0);
        element->GetDirectArray().Add(&n, 15);
      }
      mesh->GetLayer(0)->SetNormals(element);
    }
    return mesh;
  }

  // Joint nodes J0..J(n-1) under the root, J<i> at x = i + 1, and a skin
  // on the mesh with one cluster per joint (bound with the mesh at z = 5);
  // cluster i moves the points of weights[i] (point, weight).
  KFbxSkin* AddSkin(KFbxGeometry* mesh, const std::vector<std::vector<std::pair<int, double>>>& weights,
                    const char* prefix = "J") {
    // Each call makes a skin of its own and attaches it beside those already on the mesh, which is
    // how a test gets two skins. A different prefix then keeps the joints' names apart.
    KFbxSkin* skin = KFbxSkin::Create(mScene, "");
    for (size_t i = 0; i < weights.size(); ++i) {
      const std::string name = prefix + std::to_string(i);
      KFbxNode* joint = AddNode(name.c_str());
      WriterTestSetVector(joint->LclTranslation, double(i + 1), 0, 0);
      KFbxCluster* cluster = KFbxCluster::Create(mScene, "");
      cluster->SetLink(joint);
      cluster->SetLinkMode(KFbxCluster::eNormalize);
      // The kit's matrices hold the translation in row 3, so element (3, 2) is z and this is a
      // pure shift by 5 along z. It is the mesh's place at binding time and comes out as the
      // document's "bind_shape_matrix".
      KFbxAffineMat44 bound;
      bound.SetIdentity();
      bound.SetElement(3, 2, 5.0);
      cluster->SetTransformMatrix(bound);
      // The joint's bound place equals the place that its LclTranslation gives it under the root,
      // x = i + 1, so the skin starts out in its bind pose. The document holds the inverse: for
      // joint 1, bound at x = 2, the matrix has -2.
      cluster->SetTransformLinkMatrix(
          KFbxAffineMat44(KFbxVector4(double(i + 1), 0, 0), KFbxVector4(), KFbxVector4(1, 1, 1)));
      for (const auto& [point, weight] : weights[i])
        cluster->AddControlPointIndex(point, weight);
      skin->AddCluster(cluster);
    }
    mesh->AttachDeformer(skin);
    return skin;
  }
  // A blend shape with one channel per percent; channel i's target moves
  // every point by i + 1 along z.
  void AddMorph(KFbxMesh* mesh, const std::vector<double>& percents) {
    // One call makes one blend shape with percents.size() channels. The channels stay without a
    // name while their shapes are called Smile0, Smile1 and so on; the target geometries' ids and
    // names in the document come from the shapes.
    KFbxBlendShape* blendShape = KFbxBlendShape::Create(mScene, "");
    for (size_t i = 0; i < percents.size(); ++i) {
      KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(mScene, "");
      KFbxShape* shape = KFbxShape::Create(mScene, ("Smile" + std::to_string(i)).c_str());
      shape->InitControlPoints(mesh->GetControlPointsCount());
      // A shape stores full positions and not offsets, so the mesh must have its points before
      // this runs. For channel 1, point 3 at (3, 1, 0) becomes (3, 1, 2).
      for (int p = 0; p < mesh->GetControlPointsCount(); ++p) {
        KFbxVector4 point = mesh->GetControlPoints()[p];
        point[2] += double(i + 1);
        shape->SetControlPointAt(point, p);
      }
      blendShape->AttachChannel(channel);
      // The shape is reached in full at 100 percent. The channel's own percent, set next, is then
      // the weight that the document holds divided by 100.
      channel->AttachTargetShape(shape, 100.0);
      KFbxGeometry::SetChannelDeformPercent(channel, percents[i]);
    }
    mesh->AttachDeformer(blendShape);
  }

  // A "map1" UV set by control point on layer 0.
  void AddUVs(KFbxMesh* mesh) {
    // u runs from 0 to 6/7 over the seven points of MakeMesh and v stays 0.5, so the set has seven
    // different pairs, 14 numbers in the document. The mesh needs a layer 0 already. The name
    // "map1" is what a texture's UVSet refers to.
    KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(KFbxLayerElement::eByControlPoint);
    uvs->SetReferenceMode(KFbxLayerElement::eDirect);
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
      const KFbxVector2 uv(i / 7.0, 0.5);
      uvs->GetDirectArray().Add(&uv, eKFbxVector2);
    }
    mesh->GetLayer(0)->SetUVs(uvs);
  }
  // A file texture on the material's diffuse colour (file "/maps/<name>.png"
  // unless given).
  KFbxFileTexture* AddDiffuseTexture(KFbxSurfaceLambert* material, const char* name, std::string file = {}) {
    KFbxFileTexture* texture = KFbxFileTexture::Create(mScene, name);
    // The string built for the default file name is a temporary that lives until the end of this
    // statement, so its characters are still there while SetFileName reads them.
    texture->SetFileName(file.empty() ? ("/maps/" + std::string(name) + ".png").c_str() : file.c_str());
    material->DiffuseColor.ConnectSourceObject(texture);
    return texture;
  }

  // Linear keys (seconds, value) on a channel of the property (the property
  // itself for null) in the first layer of the scene's first stack.
  KFbxAnimCurve* AddKeys(KFbxProperty& property, const char* channel,
                         const std::vector<std::pair<double, double>>& keys) {
    // The stack and its layer are created on the first call and the layer is kept in mLayer. A
    // test that replaces mScene and then adds keys has to set mLayer to null first, or the keys
    // would go to the layer of the old scene.
    if (!mLayer) {
      KFbxAnimStack* stack = KFbxAnimStack::Create(mScene, "Take 001");
      mLayer = KFbxAnimLayer::Create(mScene, "Layer0");
      stack->AddMember(mLayer);
    }
    // The last argument asks for the curve to be created when the channel has none. The read-back
    // checks pass false instead, so that a channel without animation can be told from one with
    // keys.
    KFbxAnimCurve* curve = KColladaGetChannelCurve(property, mLayer, channel, true);
    for (const auto& [seconds, value] : keys) {
      KTime time;
      time.SetSeconds(seconds);
      // The new key is taken to land at the end of the curve, so the pairs have to come in rising
      // time. A key at an earlier time would make the value and the interpolation go to the wrong
      // key.
      const int index = curve->GetKeyCount();
      curve->KeyAdd(time);
      curve->SetKeyValue(index, float(value));
      // Between linear keys the value runs in a straight line, which lets a test name a value at
      // any time by hand.
      curve->SetKeyInterpolation(index, KFCURVE_INTERPOLATION_LINEAR);
    }
    return curve;
  }
  // The values stay the strings of the document, so a test can check the exact form with six
  // decimals, or convert them where a tolerance is wanted. Only the first "float_array" under the
  // element is read; a null element gives an empty list.
  std::vector<std::string> Floats(xmlNode* source) {
    std::istringstream in(WriterTestText(WriterTestFind(source, "float_array")));
    std::vector<std::string> values;
    for (std::string value; in >> value;)
      values.push_back(value);
    return values;
  }

  // The OBJ converter's XML dump of the document at mPath.
  std::string AssimpDump() {
    const std::string dump = (mDir / "dump.xml").string();
    // An older dump is removed first, so that a run that writes nothing gives an empty text and
    // cannot pass with the output of an earlier call.
    std::filesystem::remove(dump);
    Outside("/usr/bin/assimp dump '" + mPath + "' '" + dump + "' 2>&1", {mPath}, {dump});
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The document at mPath passes the COLLADA 1.4.1 schema check (true when
  // the schema package or xmllint is missing); the schema's import of
  // xml.xsd goes through a catalog to python3-collada's copy.
  bool FollowsTheSchema() { return !SchemaCheckAvailable() || FollowSchema({mPath}, mDir); }

  // What a Blender script printed after importing dae: body (indented by
  // four blanks) writes to the open file f.
  std::string BlenderFacts(const std::string& dae, const std::string& body) {
    // The result is whatever body wrote to f, normally lines of blank-separated fields that the
    // tests take apart with >>. Names with blanks in them would upset that reading, so the scenes
    // given to Blender use names without any.
    const std::string facts = (mDir / "facts.txt").string(), script = (mDir / "import.py").string();
    // The stream is a temporary that closes at the end of this statement, so the whole script is
    // on disk before Blender starts. The two paths are taken from behind "--", where Blender stops
    // reading options of its own, and the empty factory scene makes sure that the objects listed
    // are the imported ones.
    std::ofstream(script) << "import sys, bpy\n"
                             "path, out = sys.argv[sys.argv.index('--') + 1:][:2]\n"
                             "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
                             "bpy.ops.wm.collada_import(filepath=path)\n"
                             "with open(out, 'w') as f:\n"
                          << body;
    // The facts file is removed for the same reason as the dump above: a script that fails has to
    // give an empty text.
    std::filesystem::remove(facts);
    Outside("/usr/bin/blender -b --factory-startup --python '" + script + "' -- '" + dae + "' '" + facts + "' 2>&1",
            {script, dae}, {facts});
    std::ifstream in(facts);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Placed nodes: cameras and lights (which the writer turns for COLLADA)
  // with children, nodes with pre- and post-rotations, a pivot, scaling and
  // rotation orders other than XYZ, a node whose pre- and post-rotation and
  // order the kit ignores (rotation inactive), and children of a
  // non-uniformly scaled parent that inherit as "RrSs" and "Rrs". Returns, by
  // name, the kit's global transform before the write and the turn (column
  // vectors) from the node's COLLADA frame to its kit frame. mSheared names
  // the nodes whose local transform in the parent's frame is sheared.
  std::map<std::string, std::pair<KFbxAffineMat44, KitColladaColumnMatrix>> AddPlacedNodes() {
    // A row of the table below. Fields left out at the end take the defaults: rotation active and
    // inherit type 0, which is "RrSs". An empty vector in braces leaves pre-rotation,
    // post-rotation or pivot at zero.
    struct Placed {
      const char* name;
      const char* parent;
      int kind;  // -1 none, 0 camera, otherwise the light type
      int order;
      KFbxVector4 translation, rotation, pre, post, pivot, scaling;
      bool active = true;
      int inherit = 0;
    };
    // A parent has to stand above its children, because the loop looks it up by name among the
    // nodes made so far. Of the children of Stretched, Plain with inherit type 1 is the one whose
    // global transform is the plain product, so it keeps its stack in the document while Sheared
    // and Rigid become matrices.
    const Placed placed[] = {
        {"Cam", nullptr, 0, 0, {1, 2, 3}, {0, 30, 0}, {}, {}, {}, {1, 1, 1}},
        {"CamChild", "Cam", -1, 0, {0, 1, 4}, {20, 0, 10}, {}, {}, {}, {1, 1, 1}},
        {"Tilted", nullptr, 0, 3, {0, -1, 0}, {10, 0, 90}, {}, {90, 0, 90}, {}, {1, 1, 1}},
        {"TiltedChild", "Tilted", -1, 0, {2, 0, 0}, {}, {}, {}, {}, {1, 2, 1}},
        {"Spot", nullptr, eKFbxLightSpot, 0, {0, 5, 0}, {10, 0, -90}, {}, {}, {}, {1, 1, 1}},
        {"SpotChild", "Spot", -1, 0, {1, 0, 0}, {0, 0, 45}, {}, {}, {}, {1, 1, 1}},
        {"Sun", nullptr, eKFbxLightDirectional, 5, {}, {180, 0, 0}, {}, {0, 90, 0}, {}, {1, 1, 1}},
        {"Ordered", nullptr, -1, 4, {1, 0, 2}, {10, 20, 30}, {0, 0, 45}, {30, -20, 60}, {1, 0, 0}, {2, 2, 2}},
        {"Child", "Ordered", -1, 5, {0, 0, 4}, {0, 15, 0}, {}, {0, 45, 0}, {}, {1, 1, 1}},
        {"Inactive", nullptr, -1, 2, {3, 0, 0}, {10, 20, 30}, {0, 40, 0}, {15, 0, 0}, {}, {1, 1, 1}, false},
        {"Stretched", nullptr, -1, 0, {0, 0, 1}, {0, 0, 30}, {}, {}, {}, {2, 1, 0.5}},
        {"Sheared", "Stretched", -1, 0, {1, 1, 0}, {0, 40, 20}, {}, {}, {}, {1, 3, 1}},
        {"Rigid", "Stretched", -1, 0, {0, 2, 0}, {25, 0, 0}, {}, {}, {}, {1, 1, 1}, true, 2},
        {"Plain", "Stretched", -1, 0, {0, 0, 2}, {0, 0, 35}, {}, {}, {}, {1, 1, 1}, true, 1},
        {"PivotCam", nullptr, 0, 0, {2, 0, 1}, {0, 20, 10}, {}, {}, {1, 2, 0}, {1, 1, 1}},
        {"PivotCamChild", "PivotCam", -1, 0, {1, 0, 0}, {0, 0, 30}, {}, {}, {}, {1, 1, 1}},
        {"PivotSpot", nullptr, eKFbxLightSpot, 0, {0, 4, 0}, {-90, 0, 0}, {}, {}, {0, 0, 1}, {1, 1, 1}},
        {"Scaled", nullptr, -1, 0, {0, -3, 0}, {0, 10, 0}, {}, {}, {}, {2, 2, 2}},
        {"ScaledCam", "Scaled", 0, 0, {0, 1, 0}, {0, 0, 15}, {}, {}, {}, {1, 1, 1}, true, 2},
    };
    // The sets are filled together with the nodes, so a row added to the table must also be sorted
    // into them, or the tests expect the wrong form or too fine a tolerance. Sheared and Rigid sit
    // under the unequal scaling (2, 1, 0.5), which shears their local transforms.
    mSheared = {"Sheared", "Rigid"};
    // ScaledCam stands under an even scaling of 2 and is not sheared, but its inheritance leaves
    // out the parent's scaling. That is not the plain product either, so it is written as a matrix
    // too.
    mStackMatrices = {"Sheared", "Rigid", "ScaledCam"};
    // A node written as a matrix carries rounded numbers, so every member of mStackMatrices
    // belongs here as well; the cameras and lights with a pivot are added to them.
    mRounded = mStackMatrices;
    mRounded.insert({"PivotCam", "PivotCamChild", "PivotSpot"});
    std::map<std::string, std::pair<KFbxAffineMat44, KitColladaColumnMatrix>> result;
    for (const Placed& p : placed) {
      KFbxNodeAttribute* attribute = nullptr;
      KitColladaColumnMatrix turn = KitColladaIdentity();
      if (p.kind == 0) {
        attribute = KFbxCamera::Create(mScene, p.name);
        // A quarter turn about Y takes the kit's X axis (1, 0, 0) to (0, 0, -1): what the kit's
        // camera sees along X lies along -Z in the COLLADA node.
        turn = KitColladaAxisAngle(0, 1, 0, 90);
      }
      if (p.kind > 0) {
        KFbxLight* light = KFbxLight::Create(mScene, p.name);
        const int32_t type = p.kind;
        light->LightType.SetValue(&type, eKFbxEnum);
        attribute = light;
        // A quarter turn about X takes (0, -1, 0) to (0, 0, -1), so the light's direction, the
        // kit's -Y, becomes the node's -Z.
        turn = KitColladaAxisAngle(1, 0, 0, 90);
      }
      KFbxNode* node = AddNode(p.name, attribute, p.parent ? Find(mScene->GetRootNode(), p.parent) : nullptr);
      WriterTestSetVector(node->LclTranslation, p.translation[0], p.translation[1], p.translation[2]);
      WriterTestSetVector(node->LclRotation, p.rotation[0], p.rotation[1], p.rotation[2]);
      WriterTestSetVector(node->LclScaling, p.scaling[0], p.scaling[1], p.scaling[2]);
      node->SetRotationOrder(0, p.order);
      node->SetPreRotation(0, p.pre);
      node->SetPostRotation(0, p.post);
      node->SetRotationPivot(0, p.pivot);
      // With the rotation inactive the kit ignores the order and the pre- and post-rotation set
      // just above. The row "Inactive" has all three, so a writer that used them regardless would
      // place that node wrongly.
      node->SetRotationActive(p.active);
      node->SetInheritType(p.inherit);
      // The entry is created here with its turn alone. The global transform is filled in by the
      // loop below, after the whole tree stands.
      result[p.name].second = turn;
    }
    for (auto& [name, entry] : result)
      entry.first = KFbxAffineMat44(Find(mScene->GetRootNode(), name.c_str())->EvaluateGlobalTransform());
    return result;
  }

  // Nodes whose local transform cannot be taken apart into translation, rotation and scaling.
  // Tests skip comparing them after a read-back and in Blender, but still compare the document's
  // own matrices for them. AddPlacedNodes fills this set.
  std::set<std::string> mSheared;
  // The nodes the stack mode writes as one "matrix" (their inheritance is
  // not the plain product under their parent's scaling).
  std::set<std::string> mStackMatrices;
  // The nodes whose stack holds numbers of six decimals: the stack matrices
  // and the cameras and lights whose rotation offset keeps their place when
  // they are turned, with their children.
  std::set<std::string> mRounded;
  // The layer that AddKeys writes to, or null until its first call. It belongs to the scene that
  // was in mScene when it was created and has to be set back to null together with a change of
  // scene.
  KFbxAnimLayer* mLayer = nullptr;
  KFbxScene* mScene = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  // The file of the last Save, which ReadBack, the schema check and the outside programs all work
  // on.
  std::string mPath;
  // The parsed document of the last Save, owned here: the next successful opening frees it, and
  // TearDown frees the last one.
  xmlDoc* mXml = nullptr;
  // Points into mXml and is valid just as long as that document.
  xmlNode* mRoot = nullptr;
  // The writer's messages from the last Save that could open its file, each as the full text with
  // its "Warning: " in front.
  std::vector<KString> mMessages;
};

// A library is written only when it has content. A scene without objects gives the three elements
// that every document has, and an ambient colour in the global settings adds a light library and
// one node that instances it, though the scene itself holds no light.
TEST_F(KFbxColladaWriterTest, EmptySceneAndAmbientLightFrame) {
  ASSERT_TRUE(Save("empty.dae"));
  EXPECT_EQ(WriterTestChildNames(mRoot), (std::vector<std::string>{"asset", "library_visual_scenes", "scene"}));
  EXPECT_EQ(WriterTestAttr(mRoot, "version"), "1.4.1");
  xmlNode* asset = KColladaFindChild(mRoot, "asset");
  // Both stamps must come from one reading of the clock: two readings could fall on either side of
  // a second and make this comparison fail now and then.
  EXPECT_EQ(WriterTestText(KColladaFindChild(asset, "created")), WriterTestText(KColladaFindChild(asset, "modified")));
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "visual_scene")), std::vector<std::string>{"extra"});
  // SetUp calls the scene "scene", and the reference names it.
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "instance_visual_scene"), "url"), "#scene");

  mScene->GetGlobalSettings()->SetAmbientColor(KFbxColor(0.2, 0.3, 0.4));
  ASSERT_TRUE(Save("ambient.dae"));
  EXPECT_EQ(WriterTestChildNames(mRoot),
            (std::vector<std::string>{"asset", "library_lights", "library_visual_scenes", "scene"}));
  xmlNode* light = WriterTestFind(mRoot, "light", "id", "SceneAmbient");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(WriterTestText(WriterTestFind(light, "color")), "0.200000 0.300000 0.400000");
  // The ambient node comes before the scene's "extra" (the schema's order);
  // neither it nor the light's colour has a name, an id or a sid.
  xmlNode* scene = WriterTestFind(mRoot, "visual_scene");
  EXPECT_EQ(WriterTestChildNames(scene), (std::vector<std::string>{"node", "extra"}));
  const xmlNode* node = KColladaFindChild(scene, "node");
  // In libxml2 "properties" is the head of the attribute list, so null means that the element has
  // no attribute at all, which is stricter than asking for a name, an id and a sid one by one.
  EXPECT_EQ(node->properties, nullptr);
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(node, "instance_light"), "url"), "#SceneAmbient");
  EXPECT_EQ(WriterTestFind(light, "color")->properties, nullptr);
}

// A node in display layers names the first of them in its "layer"; the
// reader puts it back in that layer.
TEST_F(KFbxColladaWriterTest, NodesNameTheirDisplayLayer) {
  KFbxDisplayLayer* walls = KFbxDisplayLayer::Create(mScene, "Walls");
  KFbxDisplayLayer* doors = KFbxDisplayLayer::Create(mScene, "Doors");
  KFbxNode* wall = AddNode("Wall");
  // The order of the two calls matters: the node joins Walls before Doors, and it is the first
  // layer that the attribute names. The second membership is not written.
  walls->AddMember(wall);
  doors->AddMember(wall);
  AddNode("Loose");
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "node", "name", "Wall"), "layer"), "Walls");
  // WriterTestAttr would give a text here that does not show whether the attribute exists, so
  // xmlHasProp is asked directly: a node in no layer must not have the attribute.
  EXPECT_EQ(xmlHasProp(WriterTestFind(mRoot, "node", "name", "Loose"), BAD_CAST "layer"), nullptr);
  KFbxScene* back = ReadBack();
  KFbxNode* read = Find(back->GetRootNode(), "Wall");
  ASSERT_NE(read, nullptr);
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  // A node is connected to its layer as a source, so the layer is looked up among the node's
  // destination objects.
  ASSERT_NE(read->GetDstObject(&layerClass, 0), nullptr);
  EXPECT_STREQ(read->GetDstObject(&layerClass, 0)->GetName(), "Walls");
}

// The "layer" attribute lists names separated by white space: a layer name
// holding blanks is written with "_" for them and reads back as one layer.
TEST_F(KFbxColladaWriterTest, LayerNamesWithBlanksReadBackAsOneLayer) {
  // The name holds a blank and a tab, two different kinds of white space, and each is replaced by
  // one "_". Written as it is, the attribute would read as three names.
  KFbxDisplayLayer* lights = KFbxDisplayLayer::Create(mScene, "front glowing\tlights");
  lights->AddMember(AddNode("Lamp"));
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "node", "name", "Lamp"), "layer"), "front_glowing_lights");
  KFbxScene* back = ReadBack();
  KFbxNode* read = Find(back->GetRootNode(), "Lamp");
  ASSERT_NE(read, nullptr);
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  // Exactly one layer: an attribute split at its white space would have put the lamp into several.
  ASSERT_EQ(read->GetDstObjectCount(&layerClass), 1);
  EXPECT_STREQ(read->GetDstObject(&layerClass, 0)->GetName(), "front_glowing_lights");
}

// A layer element whose mapping gives no value for a corner: the corner's
// control point index in its place, and a warning naming the element and
// the mapping, once.
TEST_F(KFbxColladaWriterTest, UnsupportedMappingsWriteTheControlPointIndex) {
  // Triangulation is off so that the corner list below follows the mesh's own polygons.
  SetOptions(false, false);
  KFbxMesh* mesh = MakeMesh(false, false);
  KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
  normals->SetMappingMode(KFbxLayerElement::eByEdge);
  normals->SetReferenceMode(KFbxLayerElement::eDirect);
  const KFbxVector4 up(0, 0, 1, 0);
  // A single normal is enough, because the writer cannot look up a value per corner under this
  // mapping in any case. What counts is that the mesh has a normals element with a mapping that is
  // not supported.
  normals->GetDirectArray().Add(&up, 15);
  mesh->GetLayer(0)->SetNormals(normals);
  AddNode("Box", mesh);
  ASSERT_TRUE(Save());
  // All 11 corners meet the unsupported mapping, yet the message must come once per element and
  // not once per corner.
  EXPECT_EQ(std::count(mMessages.begin(), mMessages.end(),
                       KString("Warning: layer element type not supported for normals: 4")),
            1)
      << ::testing::PrintToString(mMessages);
  // Each corner: the point, then the normal's index, here the point again.
  EXPECT_EQ(WriterTestText(WriterTestFind(mRoot, "p")), " 0 0 1 1 2 2 3 3 1 1 2 2 4 4 5 5 4 4 5 5 6 6");
}

// The kit applies the rotation order (and the pre- and post-rotation) only to
// an active rotation; an inactive one is Euler XYZ.
TEST_F(KFbxColladaWriterTest, TransformStackFollowsTheRotationOrder) {
  // sids lists the expected "rotate" elements in document order, and an empty texts means that
  // only this order is checked. The cases with active set to false must come out as Euler XYZ
  // whatever their order says.
  struct Case {
    int order;
    KFbxVector4 rotation;
    std::vector<std::string> sids;
    std::vector<std::string> texts;
    bool active = true;
  };
  // COLLADA applies the last element first, so order 0, where X turns first, is written as Z, Y,
  // X. With order 0 or an inactive rotation, zero angles are left out: (0, 30, 0) gives "rotateY"
  // alone. The same angles with order 2 active give all three elements, two of them with angle 0.
  const std::vector<Case> cases = {
      {2, KFbxVector4(0, 30, 0, 0), {"rotateY"}, {"0 1 0 30.000000"}, false},
      {5, KFbxVector4(1, 2, 3, 0), {"rotateZ", "rotateY", "rotateX"}, {}, false},
      {0, KFbxVector4(0, 30, 0, 0), {"rotateY"}, {"0 1 0 30.000000"}},
      {0,
       KFbxVector4(10, 20, 30, 0),
       {"rotateZ", "rotateY", "rotateX"},
       {"0 0 1 30.000000", "0 1 0 20.000000", "1 0 0 10.000000"}},
      {2,
       KFbxVector4(0, 30, 0, 0),
       {"rotateX", "rotateZ", "rotateY"},
       {"1 0 0 0.000000", "0 0 1 0.000000", "0 1 0 30.000000"}},
      {1, KFbxVector4(1, 2, 3, 0), {"rotateY", "rotateZ", "rotateX"}, {}},
      {3, KFbxVector4(1, 2, 3, 0), {"rotateZ", "rotateX", "rotateY"}, {}},
      {4, KFbxVector4(1, 2, 3, 0), {"rotateY", "rotateX", "rotateZ"}, {}},
      {5, KFbxVector4(1, 2, 3, 0), {"rotateX", "rotateY", "rotateZ"}, {}},
  };
  SetOptions(false, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // Each case starts with an empty scene, because a second node called "N" in the same scene
    // would be renamed and the lookup by name would find the first one.
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxNode* node = AddNode("N");
    node->SetRotationOrder(0, c.order);
    node->SetRotationActive(c.active);
    WriterTestSetVector(node->LclRotation, c.rotation[0], c.rotation[1], c.rotation[2]);
    ASSERT_TRUE(Save());
    xmlNode* element = WriterTestFind(mRoot, "node", "name", "N");
    std::vector<std::string> sids, texts;
    // With a third argument, KColladaFindChild goes on behind that child, so the loop visits the
    // node's own "rotate" elements in order and does not go down into child nodes.
    for (xmlNode* rotate = KColladaFindChild(element, "rotate"); rotate;
         rotate = KColladaFindChild(element, "rotate", rotate)) {
      sids.push_back(WriterTestAttr(rotate, "sid"));
      texts.push_back(WriterTestText(rotate));
    }
    EXPECT_EQ(sids, c.sids);
    if (!c.texts.empty()) {
      EXPECT_EQ(texts, c.texts);
    }
  }
}

// A geometric transform moves a node's geometry but not its child nodes, and COLLADA has nothing
// like it. In stack mode the writer therefore adds a child node "<name>-Pivot" that carries the
// transform and the geometry. A node at rest needs no transform element at all in this mode.
TEST_F(KFbxColladaWriterTest, NodeAtRestAndPivotNode) {
  SetOptions(false, true);
  KFbxNode* rest = AddNode("Rest");
  KFbxNode* moved = AddNode("Moved", MakeMesh(false, false));
  moved->SetGeometricTranslation(0, KFbxVector4(0, 5, 0, 0));
  // Turned has no geometry, and it still gets its "-Pivot" node.
  KFbxNode* turned = AddNode("Turned");
  turned->SetGeometricRotation(0, KFbxVector4(0, 0, 90, 0));
  (void)rest;
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "node", "name", "Rest")), std::vector<std::string>{"extra"});
  xmlNode* pivot = WriterTestFind(mRoot, "node", "id", "Moved-Pivot");
  ASSERT_NE(pivot, nullptr);
  EXPECT_EQ(WriterTestAttr(pivot, "name"), "Moved-Pivot");
  EXPECT_EQ(WriterTestText(KColladaFindChild(pivot, "translate")), "0.000000 5.000000 0.000000");
  // Without a rotation there is no axis to name, so axis and angle are all zero; the element
  // itself is written nevertheless.
  EXPECT_EQ(WriterTestText(KColladaFindChild(pivot, "rotate")), "0.000000 0.000000 0.000000 0.000000");
  EXPECT_NE(KColladaFindChild(pivot, "instance_geometry"), nullptr);
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "node", "name", "Moved")),
            (std::vector<std::string>{"node", "extra"}));
  // The rotation is written as one axis with an angle: 90 degrees about Z is the axis (0, 0, 1)
  // and 90.
  EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "id", "Turned-Pivot"), "rotate")),
            "0.000000 0.000000 1.000000 90.000000");

  // The same scene is written a second time in the other mode. Here a node at rest does get an
  // element, the identity written out row by row.
  SetOptions(true, true);
  ASSERT_TRUE(Save("matrix.dae"));
  EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "Rest"), "matrix")),
            "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
            "0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000");
}

// The parent has a translation and a rotation of its own, so a child written with its global
// instead of its local transform would fail here. The scaling is the same on all axes, which lets
// the reader take the single matrix apart again without loss.
TEST_F(KFbxColladaWriterTest, LocalTransformsReadBackInBothModes) {
  KFbxNode* parent = AddNode("Parent");
  WriterTestSetVector(parent->LclTranslation, 10, 0, 0);
  WriterTestSetVector(parent->LclRotation, 0, 45, 0);
  KFbxNode* child = AddNode("Child", nullptr, parent);
  WriterTestSetVector(child->LclTranslation, 1, 2, 3);
  WriterTestSetVector(child->LclRotation, 10, 20, 30);
  WriterTestSetVector(child->LclScaling, 2, 2, 2);
  // Scaling, then XYZ rotation, then translation.
  const KFbxAffineMat44 expected(KFbxVector4(1, 2, 3), KFbxVector4(10, 20, 30), KFbxVector4(2, 2, 2));
  for (bool single : {true, false}) {
    SCOPED_TRACE(single);
    SetOptions(single, true);
    ASSERT_TRUE(Save(single ? "m.dae" : "s.dae"));
    // The two forms exclude each other: the child has a "matrix" exactly when SingleMatrix is on.
    EXPECT_EQ(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "Child"), "matrix") != nullptr, single);
    KFbxScene* scene = ReadBack();
    KFbxNode* read = Find(scene->GetRootNode(), "Child");
    ASSERT_NE(read, nullptr);
    // The kit's matrix keeps the axes in rows 0 to 2 and the translation in row 3, so three
    // columns hold everything that can differ. The tolerance allows for the six decimals of the
    // document.
    const KFbxAffineMat44& actual = read->EvaluateLocalTransform();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), 1e-5) << r << "," << c;
  }
}

// The single matrix is the node's evaluated local transform: a 90 degree
// pre-rotation about Z around the rotation pivot (1, 0, 0) moves the
// translation (1, 2, 3) to (2, 1, 3).
TEST_F(KFbxColladaWriterTest, SingleMatrixHoldsPivotsAndPreRotation) {
  KFbxNode* node = AddNode("Pivoted");
  WriterTestSetVector(node->LclTranslation, 1, 2, 3);
  // The pre-rotation and the rotation pivot count only while the rotation is active.
  node->SetRotationActive(true);
  node->SetPreRotation(0, KFbxVector4(0, 0, 90));
  node->SetRotationPivot(0, KFbxVector4(1, 0, 0));
  SetOptions(true, true);
  ASSERT_TRUE(Save("pivot.dae"));
  // The kit's origin shows the numbers: minus the pivot it is (-1, 0, 0), turned by 90 degrees
  // about Z (0, -1, 0), plus the pivot (1, -1, 0), plus the translation (2, 1, 3). The document
  // writes column vectors row by row, so these are its 4th, 8th and 12th numbers.
  EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "Pivoted"), "matrix")),
            "0.000000 -1.000000 0.000000 2.000000 1.000000 0.000000 0.000000 1.000000 "
            "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000");
  KFbxNode* read = Find(ReadBack()->GetRootNode(), "Pivoted");
  ASSERT_NE(read, nullptr);
  const KFbxAffineMat44& local = read->EvaluateLocalTransform();
  // The same translation, which the kit keeps in row 3. Element (0, 1) is 1 because the turn takes
  // the X axis to Y.
  EXPECT_NEAR(local.Get(3, 0), 2.0, 1e-6);
  EXPECT_NEAR(local.Get(3, 1), 1.0, 1e-6);
  EXPECT_NEAR(local.Get(0, 1), 1.0, 1e-6);
}

// The mesh has polygons with the materials 0, 1, 0 and the node's materials are added in the order
// Red, Blue. Each material gets a primitive element of its own with just its polygons: Red the
// first quad and the triangle, Blue the second quad.
TEST_F(KFbxColladaWriterTest, PrimitivesListOnlyTheirMaterialsPolygons) {
  SetOptions(false, false);
  KFbxNode* box = AddNode("Box", MakeMesh(true, true));
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  WriterTestSetVector(red->DiffuseColor, 1, 0, 0);
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestChildNames(mRoot),
            (std::vector<std::string>{"asset", "library_materials", "library_effects", "library_geometries",
                                      "library_visual_scenes", "scene"}));
  ASSERT_NE(WriterTestFind(mRoot, "geometry", "id", "Box-lib"), nullptr);
  ASSERT_NE(WriterTestFind(mRoot, "effect", "id", "Red-fx"), nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "instance_effect"), "url"), "#Red-fx");
  xmlNode* redList = WriterTestFind(mRoot, "polylist", "material", "Red");
  xmlNode* blueList = WriterTestFind(mRoot, "polylist", "material", "Blue");
  ASSERT_TRUE(redList && blueList);
  EXPECT_EQ(WriterTestAttr(redList, "count"), "2");
  EXPECT_EQ(WriterTestText(KColladaFindChild(redList, "vcount")), "4 3 ");
  // Blue's corners have the points 1 2 4 5 and the normals 4 5 6 7. The normal's index counts the
  // corners of the whole mesh, the first quad having used 0 to 3, and does not start again for
  // each material.
  EXPECT_EQ(WriterTestText(KColladaFindChild(blueList, "vcount")), "4 ");
  // Normals by polygon vertex: two numbers per corner.
  EXPECT_EQ(WriterTestText(KColladaFindChild(blueList, "p")), " 1 4 2 5 4 6 5 7");
  // The primitive names its material by a symbol, and the node's "instance_material" ties that
  // symbol to the material's id. Without this entry the polygons would have no material.
  xmlNode* bind = WriterTestFind(mRoot, "instance_material", "symbol", "Blue");
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(WriterTestAttr(bind, "target"), "#Blue");

  KFbxScene* scene = ReadBack();
  KFbxNode* read = Find(scene->GetRootNode(), "Box");
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetMesh(), nullptr);
  // The reader joins the two lists again into one mesh with the three polygons of the original.
  EXPECT_EQ(static_cast<KFbxMesh*>(read->GetMesh())->GetPolygonCount(), 3);
  EXPECT_EQ(read->GetMaterialCount(), 2);

  // The second half takes a mesh without materials, in a new scene: one "triangles" element for
  // the whole mesh with 2 + 2 + 1 = 5 triangles and no "vcount", since each has three corners.
  SetOptions(false, true);
  mScene = KFbxScene::Create(mManager, "scene");
  AddNode("Plain", MakeMesh(false, false));
  ASSERT_TRUE(Save("tri.dae"));
  xmlNode* triangles = WriterTestFind(mRoot, "triangles");
  ASSERT_NE(triangles, nullptr);
  EXPECT_EQ(WriterTestAttr(triangles, "count"), "5");
  EXPECT_EQ(WriterTestAttr(triangles, "material"), "");
  EXPECT_EQ(KColladaFindChild(triangles, "vcount"), nullptr);
}

// Ids have to be unique over the whole document, while the node and its camera are both called
// "Cam". One of the two ids must give way, and the references have to follow the id as it was
// written.
TEST_F(KFbxColladaWriterTest, CamerasLightsAndUniqueIds) {
  SetOptions(false, true);
  KFbxCamera* camera = KFbxCamera::Create(mScene, "Cam");
  AddNode("Cam", camera);
  KFbxLight* light = KFbxLight::Create(mScene, "Spot");
  const int32_t spot = eKFbxLightSpot;
  light->LightType.SetValue(&spot, eKFbxEnum);
  WriterTestSetVector(light->Color, 1, 0.5, 0.25);
  AddNode("Lamp", light);
  ASSERT_TRUE(Save());
  xmlNode* camNode = WriterTestFind(mRoot, "node", "name", "Cam");
  xmlNode* camElement = WriterTestFind(mRoot, "camera");
  ASSERT_TRUE(camNode && camElement);
  EXPECT_NE(WriterTestAttr(camNode, "id"), WriterTestAttr(camElement, "id"));
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(camNode, "instance_camera"), "url"),
            "#" + WriterTestAttr(camElement, "id"));
  // The first "rotate" of a camera node without rotations of its own is the quarter turn that the
  // writer adds for COLLADA's viewing direction.
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(camNode, "rotate"), "sid"), "post-rotationY");
  EXPECT_NE(WriterTestFind(mRoot, "spot"), nullptr);
  EXPECT_EQ(WriterTestText(WriterTestFind(WriterTestFind(mRoot, "spot"), "color")), "1.000000 0.500000 0.250000");
  KFbxScene* scene = ReadBack();
  EXPECT_NE(Find(scene->GetRootNode(), "Cam")->GetCamera(), nullptr);
  EXPECT_NE(Find(scene->GetRootNode(), "Lamp")->GetLight(), nullptr);
}

// Cameras and directional and spot lights are turned by 90 degrees for
// COLLADA (the camera's view along kit X and the light's along kit -Y become
// the node's -Z) and turned back on reading: a round trip keeps their global
// matrices and their children's, whether the nodes had pivot rotations on or
// not, and a second write of the same scene adds no second turn.
TEST_F(KFbxColladaWriterTest, CameraAndLightAimSurvivesRoundTrips) {
  // One placed node. rotationActive decides whether the kit takes pre and post into account, and
  // why is printed with a failure to tell what the row is for.
  struct Case {
    const char* name;
    const char* parent;
    int kind;  // -1 none, 0 camera, otherwise the light type
    KFbxVector4 translation, rotation, pre, post;
    bool rotationActive;
    const char* why;
  };
  // Cam has a pre-rotation that the kit ignores, because its rotation is inactive. The writer's
  // quarter turn must not bring that pre-rotation to life. CamChild shows that the turn does not
  // carry over to the children.
  const Case cases[] = {
      {"Cam", nullptr, 0, {1, 2, 3}, {0, 90, 0}, {0, 0, 90}, {}, false, "pivot rotations off, pre-rotation ignored"},
      {"CamChild", "Cam", -1, {0, 0, 4}, {90, 0, 0}, {}, {}, false, "a child keeps its place"},
      {"Tilted", nullptr, 0, {0, -1, 0}, {0, 0, 90}, {}, {90, 0, 90}, true, "own post-rotation about X and Z"},
      {"Spot", nullptr, eKFbxLightSpot, {0, 5, 0}, {0, 0, -90}, {}, {}, false, "spot light, pivot rotations off"},
      {"Sun", nullptr, eKFbxLightDirectional, {}, {180, 0, 0}, {}, {0, 90, 0}, true, "own post-rotation about Y"},
  };
  // The result is copied into a matrix of its own, because the evaluated transform is compared
  // long after the scene has been written.
  auto globalOf = [](KFbxNode* node) { return KFbxAffineMat44(node->EvaluateGlobalTransform()); };
  // Only the visual scenes are turned into text for the comparison of two writes; the "asset"
  // element holds times that may differ. The text is copied out of libxml2's buffer before the
  // buffer is freed.
  auto visualScene = [this] {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, mXml, KColladaFindChild(mRoot, "library_visual_scenes"), 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
  };
  for (bool single : {true, false}) {
    SCOPED_TRACE(single ? "SingleMatrix" : "stack");
    mScene = KFbxScene::Create(mManager, "scene");
    std::map<std::string, KFbxAffineMat44> before;
    for (const Case& c : cases) {
      KFbxNodeAttribute* attribute = nullptr;
      if (c.kind == 0) attribute = KFbxCamera::Create(mScene, c.name);
      if (c.kind > 0) {
        KFbxLight* light = KFbxLight::Create(mScene, c.name);
        const int32_t type = c.kind;
        light->LightType.SetValue(&type, eKFbxEnum);
        attribute = light;
      }
      KFbxNode* node = AddNode(c.name, attribute, c.parent ? Find(mScene->GetRootNode(), c.parent) : nullptr);
      WriterTestSetVector(node->LclTranslation, c.translation[0], c.translation[1], c.translation[2]);
      WriterTestSetVector(node->LclRotation, c.rotation[0], c.rotation[1], c.rotation[2]);
      node->SetPreRotation(0, c.pre);
      node->SetPostRotation(0, c.post);
      node->SetRotationActive(c.rotationActive);
    }
    // All global transforms are taken before the first write, so that they show the scene as the
    // test built it.
    for (const Case& c : cases)
      before[c.name] = globalOf(Find(mScene->GetRootNode(), c.name));
    SetOptions(single, true);
    ASSERT_TRUE(Save("first.dae"));
    const std::string first = visualScene();
    if (single) {
      // The node's -Z in the file is the camera's kit X and the light's kit -Y.
      for (const auto& [name, image] : {std::pair{"Cam", KFbxVector4(1, 0, 0)}, {"Spot", KFbxVector4(0, -1, 0)}}) {
        SCOPED_TRACE(name);
        KFbxAffineMat44 file;
        ASSERT_TRUE(KColladaParseMatrix(
            WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "name", name), "matrix")).c_str(), file));
        // Row r of the kit's matrix is where the local axis r points in the world. For Cam the
        // image (1, 0, 0) picks row 0, the direction of kit X, which must be the opposite of the
        // file's Z axis in its row 2.
        const KFbxAffineMat44& kit = before[name];
        for (int c = 0; c < 3; ++c) {
          const double kitAxis = image[0] * kit.Get(0, c) + image[1] * kit.Get(1, c) + image[2] * kit.Get(2, c);
          EXPECT_NEAR(-file.Get(2, c), kitAxis, 1e-9) << c;
        }
      }
    }
    ASSERT_TRUE(Save("second.dae"));
    // Equal texts mean that the first write either left the nodes unturned or put them back: a
    // second quarter turn would show in the transforms.
    EXPECT_EQ(visualScene(), first);
    KFbxScene* scene = ReadBack();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ": " + c.why);
      KFbxNode* read = Find(scene->GetRootNode(), c.name);
      ASSERT_NE(read, nullptr);
      const KFbxAffineMat44 after = globalOf(read);
      // Such a fine tolerance is possible despite the six decimals, because the angles in the
      // table are multiples of 90 degrees and the matrices consist of whole numbers.
      for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
          EXPECT_NEAR(after.Get(r, col), before[c.name].Get(r, col), 1e-9) << r << "," << col;
    }
  }
}

// Other programs multiply a node's transform elements in document order:
// in both modes that gives the kit's global transform (turned into
// COLLADA's camera and light axes), and reading the document back gives the
// kit's global transform itself.
TEST_F(KFbxColladaWriterTest, DocumentTransformsAreTheKitsGlobalTransforms) {
  for (bool single : {false, true}) {
    SCOPED_TRACE(single ? "SingleMatrix" : "stack");
    // The matrix numbers have six decimals; the stack's are exact here.
    const double tolerance = single ? 1e-5 : 1e-9;
    mScene = KFbxScene::Create(mManager, "scene");
    // The nodes are built anew in each mode, after mScene has been replaced. The call also fills
    // mSheared, mStackMatrices and mRounded, which the checks below rely on.
    const auto placed = AddPlacedNodes();
    SetOptions(single, true);
    ASSERT_TRUE(Save(single ? "matrix.dae" : "stack.dae"));
    for (const auto& [name, entry] : placed) {
      SCOPED_TRACE(name);
      xmlNode* element = WriterTestFind(mRoot, "node", "name", name.c_str());
      ASSERT_NE(element, nullptr);
      // SingleMatrix writes a matrix for every node. The stack mode does so just for the nodes
      // whose inheritance cannot be expressed as a product with the parent.
      EXPECT_EQ(KColladaFindChild(element, "matrix") != nullptr, single || mStackMatrices.count(name) > 0);
      // The product of the document's elements gives the COLLADA node's frame. Multiplying the
      // turn on the right goes from there to the kit's frame of the same node, so the two sides
      // can be compared directly.
      const KitColladaColumnMatrix file = KitColladaProduct(KitColladaDocumentWorld(element), entry.second);
      const KitColladaColumnMatrix kit = KitColladaColumns(entry.first);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(file[r][c], kit[r][c], mRounded.count(name) ? 1e-5 : tolerance) << r << "," << c;
    }
    // The reader takes a "matrix" apart into translation, rotation and
    // scaling: a sheared local transform is out of its reach.
    KFbxScene* scene = ReadBack();
    for (const auto& [name, entry] : placed) {
      SCOPED_TRACE(name);
      KFbxNode* read = Find(scene->GetRootNode(), name.c_str());
      ASSERT_NE(read, nullptr);
      // The check for null above still covers the sheared nodes: they must come back as nodes, and
      // only their numbers are not compared.
      if (mSheared.count(name)) continue;
      const KFbxAffineMat44& after = read->EvaluateGlobalTransform();
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(after.Get(r, c), entry.first.Get(r, c), mRounded.count(name) ? 1e-5 : tolerance) << r << "," << c;
    }
  }
}

// Blender places the cameras, lights and nodes of both modes alike, as the
// kit does (its camera and light look along their -Z as in COLLADA; the
// Y-up document is turned to Blender's Z up, +90 degrees about X, and
// scaled from centimetres to metres).
// The OBJ converter's local matrices of the nodes at the top agree the same way.
TEST_F(KFbxColladaWriterTest, OutsideProgramsPlaceCamerasAndLights) {
  // Each program is used if it is installed, and the test is skipped when there is neither.
  const bool assimp = std::filesystem::exists("/usr/bin/assimp"), blender = std::filesystem::exists("/usr/bin/blender");
  if (!assimp && !blender) GTEST_SKIP() << "neither assimp nor blender installed";
  // The quarter turn about X that takes a document with Y up to Blender's Z up. It is applied on
  // the left, in world space.
  const KitColladaColumnMatrix zUp = KitColladaAxisAngle(1, 0, 0, 90);
  for (bool single : {false, true}) {
    SCOPED_TRACE(single ? "SingleMatrix" : "stack");
    mScene = KFbxScene::Create(mManager, "scene");
    const auto placed = AddPlacedNodes();
    SetOptions(single, true);
    ASSERT_TRUE(Save(single ? "matrix.dae" : "stack.dae"));
    // The COLLADA node of each placed kit node: its global transform turned back.
    auto fileWorld = [&placed](const std::string& name) {
      const auto& [global, turn] = placed.at(name);
      // The turn is a pure rotation, so its inverse is its transpose. Only the 3 by 3 part is
      // swapped; the copy already has the last row and column right. The kit's global transform
      // times this inverse is what the document should hold.
      KitColladaColumnMatrix back = turn;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          back[r][c] = turn[c][r];
      return KitColladaProduct(KitColladaColumns(global), back);
    };
    if (assimp) {
      const std::string xml = AssimpDump();
      // The dump gives a node's local matrix, which equals its global one just for nodes directly
      // under the root, so children such as CamChild are left out here.
      for (const char* name : {"Cam", "Tilted", "Spot", "Sun", "Ordered"}) {
        SCOPED_TRACE(std::string("assimp ") + name);
        const size_t at = xml.find(std::string("<Node name=\"") + name + "\">");
        const size_t matrix = xml.find("<Matrix4>", at);
        ASSERT_TRUE(at != std::string::npos && matrix != std::string::npos);
        // 9 is the length of "<Matrix4>", so the stream starts at the first of the matrix's 16
        // numbers.
        std::istringstream numbers(xml.substr(matrix + 9));
        const KitColladaColumnMatrix expected = fileWorld(name);
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            double value = 0;
            numbers >> value;
            EXPECT_NEAR(value, expected[r][c], 2e-6) << r << "," << c;
          }
      }
    }
    if (!blender) continue;
    std::istringstream in(BlenderFacts(mPath,
                                       "    for obj in bpy.context.scene.objects:\n"
                                       "        f.write(obj.name + ' ' + ' '.join('%.9g' % v for row in "
                                       "obj.matrix_world for v in row) + '\\n')\n"));
    std::set<std::string> seen;
    // Each line is an object's name and the 16 numbers of its world matrix, row by row. All 16 are
    // read before any "continue" below, or the next name would be read from the middle of a
    // matrix.
    for (std::string name; in >> name;) {
      KitColladaColumnMatrix blender{};
      for (auto& row : blender)
        for (double& value : row)
          in >> value;
      // Blender works in metres; the document's unit is the centimetre.
      for (int r = 0; r < 3; ++r)
        for (double& value : blender[r])
          value /= 0.01;
      const auto found = placed.find(name);
      // An object that is not in the table is passed over.
      if (found == placed.end()) continue;
      SCOPED_TRACE(name);
      seen.insert(name);
      // Blender keeps a local transform as location, rotation and scale: a
      // sheared one is out of its reach.
      if (mSheared.count(name)) continue;
      const KitColladaColumnMatrix expected = KitColladaProduct(zUp, fileWorld(name));
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(blender[r][c], expected[r][c], 1e-5) << r << "," << c;
    }
    // Without this count the test would pass when Blender imported nothing, since the comparisons
    // above run only for the objects it lists.
    EXPECT_EQ(seen.size(), placed.size());
  }
}

// Texts are escaped (the author keeps its characters); names, which the
// schema wants as non-colonised names, become such ("a&b<c>\"d" gives
// "a_b_c__d").
TEST_F(KFbxColladaWriterTest, NamesAreEscapedAndOneWriterWritesTwice) {
  AddNode("a&b<c>\"d");
  mScene->GetDocumentInfo()->mAuthor = "a&b<c>\"d";
  // One writer object is used for both files, unlike in Save, which makes a new one each time.
  // Ids, messages or open handles left from the first document would show in the second.
  KFbxColladaWriter writer(mManager, 0);
  writer.SetIOSettings(mSettings);
  for (const char* name : {"one.dae", "two.dae"}) {
    SCOPED_TRACE(name);
    const std::string path = (mDir / name).string();
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    ASSERT_TRUE(writer.WriteDocument(mScene));
    writer.CloseOutput();
    // The stream sits in a temporary that lives until the string has been built from it. The raw
    // text is examined, because an XML parser would already have turned the escapes back into
    // characters.
    const std::string text(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(path)), {});
    EXPECT_NE(text.find("<author>a&amp;b&lt;c&gt;\"d</author>"), std::string::npos);
    KFbxScene* scene = Read(text);
    EXPECT_NE(Find(scene->GetRootNode(), "a_b_c__d"), nullptr);
  }
}

// Ids, sids, names, symbols and joint names the schema wants as
// non-colonised names become such, whatever the scene's names hold (blanks,
// a leading digit, Latin-1 bytes that are no UTF-8); references follow the
// ids; libraries left empty (curves of one key) are not written; and the
// document passes the schema check.
TEST_F(KFbxColladaWriterTest, IdsAndNamesAreNCNamesAndNoLibraryIsEmpty) {
  // Triangulation is off so that the schema check below sees "polylist" elements.
  SetOptions(false, false);
  KFbxNode* box = AddNode("_1 - Default", MakeMesh(true, true));
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(mScene, "_1 - Default");
  box->AddMaterial(material);
  // The name holds the Latin-1 byte for "æ" and a blank. XML is written as UTF-8, so the byte must
  // become the two bytes C3 A6 on the way, as the lookup after reading back expects.
  KFbxNode* latin = AddNode("Terraind\xE6k 2", MakeMesh(true, true), box);
  latin->AddMaterial(KFbxSurfaceLambert::Create(mScene, "9 lives"));
  // The joints are called "bone 0" and "bone 1". A "Name_array" separates its entries by white
  // space, so with the blanks kept the skin would seem to have four joints.
  AddSkin(static_cast<KFbxMesh*>(box->GetNodeAttribute()), {{{0, 1.0}}, {{1, 1.0}}}, "bone ");
  AddKeys(box->LclTranslation, "X", {{0.0, 1.0}});  // one key: no animation
  ASSERT_TRUE(Save("names.dae"));
  EXPECT_EQ(KColladaFindChild(mRoot, "library_animations"), nullptr);
  // The attributes that hold a name without a "#" in front. References such as "url", "source" and
  // "target" are left out, because the "#" and the addressing behind it are no part of a name.
  const std::set<std::string> nameAttributes = {"id", "sid", "name", "symbol", "material", "texture", "texcoord"};
  std::vector<std::string> bad;
  // The walk goes through an element's later siblings in the loop and through its children by
  // recursion, so one call on the root covers the whole document. Offending values are gathered
  // and not reported one by one, which shows them all in a single failure.
  std::function<void(xmlNode*)> walk = [&](xmlNode* element) {
    for (; element; element = element->next) {
      if (element->type != XML_ELEMENT_NODE) continue;
      for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        const std::string name = reinterpret_cast<const char*>(attribute->name);
        const std::string value = KColladaGetAttribute(element, name.c_str()).Text();
        if (nameAttributes.count(name) &&
            (value.empty() || value.find_first_of(" :&<>\"'") != std::string::npos || std::isdigit(value[0])))
          bad.push_back(name + "=" + value);
      }
      const std::string tag = reinterpret_cast<const char*>(element->name);
      // Every element whose name starts with "library_" must have at least one child element,
      // since the schema allows no empty library.
      if (tag.compare(0, 8, "library_") == 0) {
        int items = 0;
        for (xmlNode* child = element->children; child; child = child->next)
          items += child->type == XML_ELEMENT_NODE;
        EXPECT_GT(items, 0) << tag;
      }
      if (tag == "Name_array") {
        xmlChar* names = xmlNodeGetContent(element);
        EXPECT_STREQ(reinterpret_cast<const char*>(names), "bone_0 bone_1");
        xmlFree(names);
      }
      walk(element->children);
    }
  };
  walk(mRoot);
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
  EXPECT_TRUE(FollowsTheSchema());
  // Read back: the nodes keep their (valid) names and their materials.
  KFbxScene* scene = Read(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(mPath)), {}));
  // The blanks have become "_", while the hyphen and the underscore in front are valid in a name
  // and stay.
  KFbxNode* readBox = Find(scene->GetRootNode(), "_1_-_Default");
  ASSERT_NE(readBox, nullptr);
  ASSERT_EQ(readBox->GetMaterialCount(), 1);
  KFbxNode* readLatin = Find(scene->GetRootNode(), "Terraind\xC3\xA6k_2");
  ASSERT_NE(readLatin, nullptr);
  EXPECT_EQ(readLatin->GetMaterialCount(), 1);
}

// A call without a document is reported as such even though no file is open either, so the
// document is checked before the file. A valid scene without an open file then gives the second
// error.
TEST_F(KFbxColladaWriterTest, FailuresLeaveNoDocument) {
  KFbxColladaWriter writer(mManager, 0);
  EXPECT_FALSE(writer.WriteDocument(nullptr));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  EXPECT_FALSE(writer.OpenOutput(mDir.string().c_str()));  // a folder
  // The folder disappears between opening and writing: the save fails, no
  // file is left.
  const auto folder = mDir / "gone";
  // The test does not create this folder itself, and opening the output must succeed all the same.
  const std::string path = (folder / "x.dae").string();
  ASSERT_TRUE(writer.OpenOutput(path.c_str()));
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotCreated);
  // Closing after a failed write must not bring the file into being, which the next line checks.
  writer.CloseOutput();
  EXPECT_FALSE(std::filesystem::exists(path));
  // A non-positive frame rate is replaced by 30 with a warning.
  mSettings->SetDoubleOption(KFbxColladaWriter::kFrameRateOption, 0.0);
  // The option stays in mSettings, so this save and the two further down all give the warning
  // about the frame rate.
  ASSERT_TRUE(Save("rate.dae"));
  EXPECT_EQ(WriterTestText(WriterTestFind(mRoot, "frame_rate")), "30.000000");
  ASSERT_FALSE(mMessages.empty());
  // rfind with start position 0 can only match at the very beginning, so this asks whether the
  // message starts with "Warning: ".
  EXPECT_EQ(std::string(mMessages[0].Text()).rfind("Warning: ", 0), 0u);
  // With a notice log, the messages are the details of its file notice.
  KFbxNoticeLog* log = KFbxNoticeLog::Create(mManager, nullptr, "");
  ASSERT_NE(log, nullptr);
  ASSERT_TRUE(Save("rate2.dae"));
  ASSERT_TRUE(Save("rate3.dae"));
  KFbxNoticeKind* kind = log->FindKind(eKFbxNoticeFileIONotification);
  ASSERT_NE(kind, nullptr);
  // Two saves gave the same message, but the notice lists it once. The save of rate.dae is not in
  // it either way, since the log was created after that.
  EXPECT_EQ(kind->details, std::vector<KString>{mMessages[0]});
  // The log is removed again at the end of the test, so that nothing after this point is recorded
  // in it.
  KFbxNoticeLog::Destroy(mManager);
}

// The scene brings together what the other tests look at one by one: two materials, a texture
// whose file name holds a blank, a skin over a morph, a geometric translation, a camera, a light,
// animation and an ambient colour. It is checked both as stack with polygons and as matrices with
// triangles.
TEST_F(KFbxColladaWriterTest, DocumentsFollowTheSchema) {
  const char* schema = "/usr/lib/opencollada/collada_schema_1_4_1.xsd";
  // FollowsTheSchema answers true when the schema or xmllint is not installed. Asking here first
  // makes such a run appear as skipped and not as passed.
  if (!std::filesystem::exists(schema) || std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "schema check skipped: opencollada-tools or xmllint not installed";
  SetOptions(false, false);
  KFbxNode* box = AddNode("Box", MakeMesh(true, true));
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  KFbxFileTexture* wood = KFbxFileTexture::Create(mScene, "wood");
  wood->SetFileName("/maps/my wood.jpg");
  red->DiffuseColor.ConnectSourceObject(wood);
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  box->SetGeometricTranslation(0, KFbxVector4(0, 5, 0, 0));
  // Points 1 and the like are shared between the two joints, so the weights include a point with
  // two influences as well as points 3 to 6 with none.
  AddSkin(static_cast<KFbxMesh*>(box->GetNodeAttribute()), {{{0, 1.0}, {1, 0.5}}, {{1, 0.5}, {2, 1.0}}});
  AddMorph(static_cast<KFbxMesh*>(box->GetNodeAttribute()), {50.0});
  AddNode("Cam", KFbxCamera::Create(mScene, "Cam"), box);
  KFbxLight* lamp = KFbxLight::Create(mScene, "Lamp");
  AddNode("Lamp", lamp);
  AddKeys(box->LclTranslation, "X", {{0.0, 0.0}, {0.5, 2.0}});
  AddKeys(lamp->Intensity, nullptr, {{0.0, 100.0}, {0.5, 50.0}});
  mScene->GetGlobalSettings()->SetAmbientColor(KFbxColor(0.2, 0.3, 0.4));
  for (bool single : {false, true}) {
    SetOptions(single, single);
    const std::string name = single ? "schema-m.dae" : "schema-s.dae";
    ASSERT_TRUE(Save(name));
    EXPECT_TRUE(FollowsTheSchema()) << name;
  }
}

TEST_F(KFbxColladaWriterTest, TextureSlotsAndImageUris) {
  // initFrom is the address expected in the document and readBack the file name expected after
  // reading. A null readBack leaves that last check out.
  struct Case {
    const char* file;
    const char* initFrom;
    const char* readBack;
  };
  // In an address "%" starts an escape, so a "%" in a file name has to become "%25" and a blank
  // "%20". The drive written as "C|" comes out with a colon, and a relative name stays relative.
  const std::vector<Case> cases = {
      {"/maps/my wood%.jpg", "file:///maps/my%20wood%25.jpg", "/maps/my wood%.jpg"},
      {"C|/maps/wood.jpg", "file:///C:/maps/wood.jpg", "C:/maps/wood.jpg"},
      {"maps/wood.jpg", "maps/wood.jpg", nullptr},
  };
  SetOptions(false, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxNode* box = AddNode("Box", MakeMesh(false, false));
    KFbxSurfaceLambert* material = KFbxSurfaceLambert::Create(mScene, "Red");
    KFbxFileTexture* texture = KFbxFileTexture::Create(mScene, "wood");
    texture->SetFileName(c.file);
    material->DiffuseColor.ConnectSourceObject(texture);
    box->AddMaterial(material);
    ASSERT_TRUE(Save());
    // The texture "wood" gives the image id "wood-image", and the sampler and the surface add
    // their endings to that id.
    xmlNode* image = WriterTestFind(mRoot, "image", "id", "wood-image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(WriterTestText(KColladaFindChild(image, "init_from")), c.initFrom);
    xmlNode* diffuse = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Red-fx"), "diffuse");
    // The slot names the effect's sampler, which reaches the image through its surface.
    EXPECT_EQ(WriterTestAttr(KColladaFindChild(diffuse, "texture"), "texture"), "wood-image-sampler");
    // The chain is: the slot names the sampler, the sampler's "source" names the surface, and the
    // surface's "init_from" names the image. The two "newparam" elements stand before "technique",
    // as the schema orders them.
    xmlNode* profile = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Red-fx"), "profile_COMMON");
    EXPECT_EQ(WriterTestChildNames(profile), (std::vector<std::string>{"newparam", "newparam", "technique"}));
    EXPECT_EQ(
        WriterTestText(WriterTestFind(WriterTestFind(profile, "newparam", "sid", "wood-image-sampler"), "source")),
        "wood-image-surface");
    EXPECT_EQ(
        WriterTestText(WriterTestFind(WriterTestFind(profile, "newparam", "sid", "wood-image-surface"), "init_from")),
        "wood-image");
    // A colour slot holds either a texture or a colour, so the material's own diffuse colour must
    // be gone.
    EXPECT_EQ(KColladaFindChild(diffuse, "color"), nullptr);
    KFbxScene* scene = ReadBack();
    KFbxNode* read = Find(scene->GetRootNode(), "Box");
    ASSERT_TRUE(read && read->GetMaterialCount() == 1);
    // The material is known to be a Lambert or Phong one here, so the cast gives access to its
    // diffuse channel, where the texture is looked up among the connected sources.
    auto* readMaterial = static_cast<KFbxSurfaceLambert*>(read->GetMaterial(0));
    const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
    auto* readTexture = static_cast<KFbxFileTexture*>(readMaterial->DiffuseColor.GetSourceObject(&fileClass, 0));
    ASSERT_NE(readTexture, nullptr);
    if (c.readBack) {
      EXPECT_EQ(std::string(readTexture->GetFileName()), c.readBack);
    }
  }
}

TEST_F(KFbxColladaWriterTest, RegistryEntryCreatesTheWriter) {
  // The family's entry is filled in by this call, so the table is looked at afterwards.
  KFbxColladaWriterInitialize();
  const KFbxBuiltInFamily& family = KFbxGetBuiltInWriterFamilies()[eKFbxBuiltInColladaWriter];
  ASSERT_NE(family.createWriter, nullptr);
  KFbxWriter* writer = family.createWriter(mManager, nullptr, 0, 0);
  ASSERT_NE(dynamic_cast<KFbxColladaWriter*>(writer), nullptr);
  // createWriter hands over a new object that the caller owns, and it is released through the
  // kit's own delete function.
  KFbxDelete(writer);
}

// In stack mode a rotation of 0 degrees is normally left out. When its angle has keys the element
// must stay, because the animation's channel addresses it as "N/rotateX", and without the element
// that target would lead nowhere.
TEST_F(KFbxColladaWriterTest, AnimatedZeroRotationKeepsItsElement) {
  // A scene read from a document whose rotateX (angle 0) is keyed.
  const std::string animation =
      "<library_animations><animation id=\"a\">"
      "<source id=\"in\"><float_array id=\"in-array\" count=\"2\">0 1</float_array><technique_common>"
      "<accessor source=\"#in-array\" count=\"2\"><param name=\"TIME\" "
      "type=\"float\"/></accessor></technique_common></source>"
      "<source id=\"out\"><float_array id=\"out-array\" count=\"2\">0 0</float_array><technique_common>"
      "<accessor source=\"#out-array\" count=\"2\"><param name=\"ANGLE\" "
      "type=\"float\"/></accessor></technique_common></source>"
      "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" "
      "source=\"#out\"/></sampler>"
      "<channel source=\"#s\" target=\"N/rotateX.ANGLE\"/></animation></library_animations>";
  mScene = Read(SceneDocument(animation, "<node id=\"N\" name=\"N\"><rotate sid=\"rotateX\">1 0 0 0</rotate></node>"));
  SetOptions(false, true);
  ASSERT_TRUE(Save());
  xmlNode* rotate = KColladaFindChild(WriterTestFind(mRoot, "node", "name", "N"), "rotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(WriterTestAttr(rotate, "sid"), "rotateX");
  // The angle is written by the writer with six decimals, while the axis is always one of three
  // fixed texts.
  EXPECT_EQ(WriterTestText(rotate), "1 0 0 0.000000");
  // Without the keys the element is left out.
  mScene = Read(SceneDocument("", "<node id=\"N\" name=\"N\"><rotate sid=\"rotateX\">1 0 0 0</rotate></node>"));
  ASSERT_TRUE(Save("still.dae"));
  EXPECT_EQ(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "N"), "rotate"), nullptr);
}

// The skin is checked in the document first and then after reading back. In the document the node
// instances the controller, the controller's skin refers to the geometry "Box-lib", and the three
// sources hold the joints' names, their inverse bind matrices and the weights.
TEST_F(KFbxColladaWriterTest, SkinControllerAndReadBack) {
  KFbxMesh* mesh = MakeMesh(false, false);
  AddNode("Box", mesh);
  // Points 4 to 6 have no influence; point 1 has two.
  AddSkin(mesh, {{{0, 1.0}, {1, 0.25}}, {{1, 0.75}, {2, 1.0}}, {{3, 0.5}}});
  ASSERT_TRUE(Save());
  xmlNode* controller = WriterTestFind(mRoot, "controller", "id", "BoxController");
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "node", "name", "Box"), "id"), "Box");
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "instance_controller"), "url"), "#BoxController");
  // A skinned mesh is reached through its controller alone; a direct instance of the geometry
  // beside it would show the mesh twice.
  EXPECT_EQ(WriterTestFind(mRoot, "instance_geometry"), nullptr);
  xmlNode* skin = KColladaFindChild(controller, "skin");
  EXPECT_EQ(WriterTestAttr(skin, "source"), "#Box-lib");
  EXPECT_EQ(WriterTestChildNames(skin),
            (std::vector<std::string>{"bind_shape_matrix", "source", "source", "source", "joints", "vertex_weights"}));
  // The shift by 5 along z that AddSkin sets as the mesh's place at binding, as the 12th number of
  // a matrix for column vectors.
  EXPECT_EQ(WriterTestText(KColladaFindChild(skin, "bind_shape_matrix")),
            "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "
            "5.000000 0.000000 0.000000 0.000000 1.000000");
  EXPECT_EQ(WriterTestText(WriterTestFind(skin, "Name_array")), "J0 J1 J2");
  xmlNode* matrices = WriterTestFind(skin, "source", "id", "BoxController-Matrices");
  EXPECT_EQ(WriterTestAttr(WriterTestFind(matrices, "accessor"), "stride"), "16");
  EXPECT_EQ(WriterTestAttr(WriterTestFind(matrices, "param"), "type"), "float4x4");
  EXPECT_NE(WriterTestText(WriterTestFind(matrices, "float_array")).find("1.000000 0.000000 0.000000 -2.000000"),
            std::string::npos);
  // The list of weights starts with a 1 that no influence uses; the weights of the clusters follow
  // from index 1 on.
  EXPECT_EQ(WriterTestText(WriterTestFind(WriterTestFind(skin, "source", "id", "BoxController-Weights"), "float_array"))
                .substr(0, 8),
            "1.000000");
  // Every control point has a vcount entry, so the entries stay aligned.
  xmlNode* weights = KColladaFindChild(skin, "vertex_weights");
  EXPECT_EQ(WriterTestAttr(weights, "count"), "7");
  EXPECT_EQ(WriterTestText(KColladaFindChild(weights, "vcount")), "1 2 1 1 0 0 0");
  // The pairs are joint and weight index, taken point by point by the counts above: point 0 has
  // (0, 1), point 1 has (0, 2) and (1, 3), point 2 has (1, 4) and point 3 has (2, 5). The counts
  // add up to these five pairs, and points 4 to 6 take none.
  EXPECT_EQ(WriterTestText(KColladaFindChild(weights, "v")), "0 1 0 2 1 3 1 4 2 5");

  KFbxScene* scene = ReadBack();
  KFbxGeometry* read = dynamic_cast<KFbxGeometry*>(Find(scene->GetRootNode(), "Box")->GetNodeAttribute());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetDeformerCount(KFbxDeformer::eSkin), 1);
  auto* readSkin = static_cast<KFbxSkin*>(read->GetDeformer(0, KFbxDeformer::eSkin));
  ASSERT_EQ(readSkin->GetClusterCount(), 3);
  const std::vector<std::map<int, double>> expected = {{{0, 1.0}, {1, 0.25}}, {{1, 0.75}, {2, 1.0}}, {{3, 0.5}}};
  // The comparison goes through maps from point to weight, so the order of the points within a
  // cluster does not matter. The link matrix has to come back as the joint's place and not as the
  // inverse that the document holds.
  for (int c = 0; c < 3; ++c) {
    KFbxCluster* cluster = readSkin->GetCluster(c);
    EXPECT_EQ(std::string(cluster->GetLink()->GetName()), "J" + std::to_string(c));
    std::map<int, double> got;
    for (int k = 0; k < cluster->GetControlPointIndexCount(); ++k)
      got[cluster->GetControlPointIndices()[k]] = cluster->GetControlPointWeights()[k];
    EXPECT_EQ(got, expected[size_t(c)]) << c;
    EXPECT_NEAR(cluster->GetTransformLinkMatrix().GetTranslation()[0], c + 1.0, 1e-5);
    EXPECT_NEAR(cluster->GetTransformMatrix().GetTranslation()[2], 5.0, 1e-5);
  }
  // The test never made a pose, so this one comes from the reader, which gives a skinned scene its
  // bind pose.
  EXPECT_EQ(scene->GetPoseCount(), 1);
}

// A node's geometry has one skin in the document, so the clusters of several kit skins are joined
// into one list of joints. A cluster without a link has no joint to name: it is left out, with a
// warning that names the mesh.
TEST_F(KFbxColladaWriterTest, TwoSkinsNumberJointsInOneListAndLinklessClustersWarn) {
  KFbxMesh* mesh = MakeMesh(false, false);
  AddNode("Box", mesh);
  AddSkin(mesh, {{{0, 1.0}}, {{1, 1.0}}}, "A");
  KFbxSkin* second = AddSkin(mesh, {{{2, 1.0}}}, "B");
  second->AddCluster(KFbxCluster::Create(mScene, "unlinked"));
  ASSERT_TRUE(Save());
  xmlNode* skin = WriterTestFind(mRoot, "skin");
  EXPECT_EQ(WriterTestText(WriterTestFind(skin, "Name_array")), "A0 A1 B0");
  // Joint B0 belongs to the second skin but gets number 2, following A0 and A1. Starting again at
  // 0 would tie point 2 to A0.
  EXPECT_EQ(WriterTestText(WriterTestFind(skin, "v")), "0 1 1 2 2 3");
  bool warned = false;
  for (const KString& message : mMessages)
    warned |= std::string(message.Text()) == "Warning: Not able to export all links for mesh Box";
  EXPECT_TRUE(warned);
  KFbxScene* scene = ReadBack();
  auto* read = dynamic_cast<KFbxGeometry*>(Find(scene->GetRootNode(), "Box")->GetNodeAttribute());
  auto* readSkin = static_cast<KFbxSkin*>(read->GetDeformer(0, KFbxDeformer::eSkin));
  // Both skins come back as one skin with three clusters; the one without a link is not among
  // them.
  ASSERT_EQ(readSkin->GetClusterCount(), 3);
  ASSERT_EQ(readSkin->GetCluster(2)->GetControlPointIndexCount(), 1);
  EXPECT_EQ(readSkin->GetCluster(2)->GetControlPointIndices()[0], 2);
  EXPECT_STREQ(readSkin->GetCluster(2)->GetLink()->GetName(), "B0");
}

// With a skin and a morph on one mesh, the two controllers form a chain: the node instances the
// skin "BoxController", whose source is the morph "Box-lib-morph", whose source is the geometry
// "Box-lib". The morph is therefore applied before the skin.
TEST_F(KFbxColladaWriterTest, MorphControllerTargetsAndReadBack) {
  KFbxMesh* mesh = MakeMesh(false, true);
  AddNode("Box", mesh);
  AddSkin(mesh, {{{0, 1.0}}});
  AddMorph(mesh, {50.0, 100.0});
  ASSERT_TRUE(Save());
  xmlNode* controllers = WriterTestFind(mRoot, "library_controllers");
  ASSERT_EQ(WriterTestChildNames(controllers), (std::vector<std::string>{"controller", "controller"}));
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(controllers, "controller"), "id"), "BoxController");
  EXPECT_EQ(WriterTestAttr(WriterTestFind(controllers, "skin"), "source"), "#Box-lib-morph");
  xmlNode* morph = WriterTestFind(controllers, "morph");
  ASSERT_NE(morph, nullptr);
  EXPECT_EQ(WriterTestAttr(morph->parent, "id"), "Box-lib-morph");
  EXPECT_EQ(WriterTestAttr(morph, "source"), "#Box-lib");
  EXPECT_EQ(WriterTestAttr(morph, "method"), "RELATIVE");
  // The targets are references to the target geometries' ids.
  xmlNode* targetSource = WriterTestFind(morph, "source", "id", "Box-lib-morph-targets");
  EXPECT_EQ(WriterTestText(WriterTestFind(targetSource, "IDREF_array")), "Smile0-lib Smile1-lib");
  EXPECT_EQ(WriterTestFind(targetSource, "Name_array"), nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(targetSource, "param"), "type"), "IDREF");
  xmlNode* weights = WriterTestFind(morph, "source", "id", "Box-lib-morph-weights");
  // The channels' percents 50 and 100 divided by 100.
  EXPECT_EQ(WriterTestText(WriterTestFind(weights, "float_array")), "0.500000 1.000000");
  EXPECT_EQ(WriterTestAttr(WriterTestFind(weights, "param"), "name"), "WEIGHT");
  // Target geometries follow the visual scene's meshes, with the target's positions.
  xmlNode* target = WriterTestFind(mRoot, "geometry", "id", "Smile1-lib");
  ASSERT_NE(target, nullptr);
  // Named as the shape, which readers give the morph's channel (Blender
  // its shape key).
  EXPECT_EQ(WriterTestAttr(target, "name"), "Smile1");
  // Point 1 of the mesh is (1, 1, 0), and the target of channel 1 moves it by 2 along z. The
  // document holds this full position and not the offset.
  EXPECT_NE(WriterTestText(WriterTestFind(target, "float_array")).find("1.000000 1.000000 2.000000"),
            std::string::npos);
  // A target is written as a complete geometry with primitives of its own, as a reader expects of
  // any mesh.
  EXPECT_NE(WriterTestFind(target, "triangles"), nullptr);

  KFbxScene* scene = ReadBack();
  auto* read = dynamic_cast<KFbxGeometry*>(Find(scene->GetRootNode(), "Box")->GetNodeAttribute());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetDeformerCount(KFbxDeformer::eSkin), 1);
  ASSERT_EQ(read->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
  auto* blendShape = static_cast<KFbxBlendShape*>(read->GetDeformer(0, KFbxDeformer::eBlendShape));
  ASSERT_EQ(blendShape->GetChannelCount(), 2);
  for (int c = 0; c < 2; ++c) {
    KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
    EXPECT_NEAR(KFbxGeometry::GetChannelDeformPercent(channel), c == 0 ? 50.0 : 100.0, 1e-6);
    // The channel has no name of its own; its shape keeps the target's.
    EXPECT_EQ(std::string(channel->GetName()), "");
    KFbxShape* shape = channel->GetTargetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), 7);
    EXPECT_EQ(std::string(shape->GetName()), "Smile" + std::to_string(c));
    // Point 3 starts at z = 0, so its z in the shape is exactly the channel's offset.
    EXPECT_NEAR(shape->GetControlPoints()[3][2], c + 1.0, 1e-6);
  }
  // The targets are the morph's shapes, not meshes of the scene.
  EXPECT_EQ(scene->GetGeometryCount(), 1);
}

// Animated morph weights are written on the weight source's elements and
// read back as the channels' DeformPercent keys, in percent.
TEST_F(KFbxColladaWriterTest, MorphWeightAnimationReadsBack) {
  KFbxMesh* mesh = MakeMesh(false, true);
  AddNode("Box", mesh);
  // Three channels, of which the middle one gets no keys. This shows that an animation names its
  // weight by the channel's place in the list and not by counting the animated ones.
  AddMorph(mesh, {0.0, 100.0, 30.0});
  auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, KFbxDeformer::eBlendShape));
  AddKeys(blendShape->GetChannel(0)->DeformPercent, nullptr, {{0.0, 0.0}, {1.0, 80.0}, {2.0, 20.0}});
  AddKeys(blendShape->GetChannel(2)->DeformPercent, nullptr, {{0.5, 100.0}, {1.5, 50.0}});
  ASSERT_TRUE(Save());
  // Every channel target of the document.
  std::vector<std::string> all;
  // Gathers the targets in document order, so that the comparison below also fails for a channel
  // that should not be there.
  std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      if (std::string(reinterpret_cast<const char*>(child->name)) == "channel")
        all.push_back(WriterTestAttr(child, "target"));
      walk(child);
    }
  };
  walk(mRoot);
  EXPECT_EQ(all, (std::vector<std::string>{"Box-lib-morph-weights(0)", "Box-lib-morph-weights(2)"}));

  KFbxScene* scene = ReadBack();
  // The fixture keeps the reader's messages, and a weight that could not be matched to its channel
  // would be reported there.
  EXPECT_FALSE(HasMessage("morph weight")) << Messages();
  auto* read = dynamic_cast<KFbxGeometry*>(Find(scene->GetRootNode(), "Box")->GetNodeAttribute());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
  auto* readShape = static_cast<KFbxBlendShape*>(read->GetDeformer(0, KFbxDeformer::eBlendShape));
  ASSERT_EQ(readShape->GetChannelCount(), 3);
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
  ASSERT_NE(stack, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  const std::vector<std::vector<std::pair<double, double>>> expected = {
      {{0.0, 0.0}, {1.0, 80.0}, {2.0, 20.0}}, {}, {{0.5, 100.0}, {1.5, 50.0}}};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    KFbxAnimCurve* curve = KColladaGetChannelCurve(readShape->GetChannel(c)->DeformPercent, layer, nullptr, false);
    // The channel without keys may come back without a curve or with an empty one; both mean no
    // animation.
    if (expected[size_t(c)].empty()) {
      EXPECT_TRUE(curve == nullptr || curve->GetKeyCount() == 0);
      continue;
    }
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), int(expected[size_t(c)].size()));
    for (int k = 0; k < curve->GetKeyCount(); ++k) {
      EXPECT_NEAR(curve->GetKeyTime(k).GetSeconds(), expected[size_t(c)][size_t(k)].first, 1e-6) << k;
      // The document holds the value divided by 100 with six decimals, so in percent the rounding
      // can reach the fourth decimal.
      EXPECT_NEAR(curve->GetKeyValue(k), expected[size_t(c)][size_t(k)].second, 1e-4) << k;
    }
  }
}

// The weights are checked with programs that know nothing of the kit. Point 3 belongs half to each
// joint, so both joints have four points: 0 to 3 and 3 to 6.
TEST_F(KFbxColladaWriterTest, OutsideProgramsReadTheSkin) {
  const bool assimp = std::filesystem::exists("/usr/bin/assimp"), blender = std::filesystem::exists("/usr/bin/blender");
  if (!assimp && !blender) GTEST_SKIP() << "neither assimp nor blender installed";
  KFbxMesh* mesh = MakeMesh(false, false);
  AddNode("Bar", mesh);
  const std::vector<std::vector<std::pair<int, double>>> weights = {{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 0.5}},
                                                                    {{3, 0.5}, {4, 1.0}, {5, 1.0}, {6, 1.0}}};
  AddSkin(mesh, weights);
  for (const char* joint : {"J0", "J1"})
    Find(mScene->GetRootNode(), joint)->SetNodeAttribute(KFbxSkeleton::Create(mScene, joint));
  ASSERT_TRUE(Save("skin.dae"));
  if (assimp) {
    // The converter splits the mesh into triangle corners: a bone's weight
    // count is the number of corners on its points.
    const std::string xml = AssimpDump();
    EXPECT_NE(xml.find("<BoneList num=\"2\">"), std::string::npos);
    // The inner loops cut each polygon into a fan and count the corners that lie on the joint's
    // points. For J0 the first quad gives 6, the triangles 1 2 4 and 1 4 5 of the second quad give
    // 2 and 1, and the last triangle none, 9 in all. J1 has 1 + 3 + 3 = 7.
    for (size_t joint = 0; joint < weights.size(); ++joint) {
      std::set<int> points;
      for (const auto& [point, weight] : weights[joint])
        points.insert(point);
      int corners = 0;
      for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        for (int k = 1; k + 1 < mesh->PolygonSize(p); ++k)
          for (int corner : {0, k, k + 1})
            corners += int(points.count(mesh->PolygonVertexAt(p, corner)));
      const std::string bone = "<Bone name=\"J" + std::to_string(joint) + "\">";
      const size_t at = xml.find(bone);
      ASSERT_NE(at, std::string::npos) << bone;
      // The two searches start at the bone's tag. Equal positions mean that the first weight list
      // behind the tag is the one with the expected count; searching for the count alone could
      // find the list of a later bone.
      EXPECT_EQ(xml.find("<WeightList num=\"" + std::to_string(corners) + "\">", at), xml.find("<WeightList num=", at))
          << bone << " " << corners;
    }
  }
  if (blender) {
    std::istringstream in(BlenderFacts(mPath,
                                       "    for obj in bpy.context.scene.objects:\n"
                                       "        if obj.type != 'MESH': continue\n"
                                       "        for g in obj.vertex_groups:\n"
                                       "            n = sum(1 for v in obj.data.vertices for e in v.groups\n"
                                       "                    if e.group == g.index and e.weight > 0)\n"
                                       "            f.write('%s %d\\n' % (g.name, n))\n"
                                       "        f.write('modifiers %d\\n' % sum(1 for m in obj.modifiers\n"
                                       "                                          if m.type == 'ARMATURE'))\n"));
    std::map<std::string, int> groups;
    std::string name;
    int count = 0;
    while (in >> name >> count)
      groups[name] = count;
    // The script writes the number of armature modifiers in the same form as a group, so it lands
    // in the map under "modifiers". One modifier means that the skin was bound to an armature and
    // not just imported as vertex groups.
    EXPECT_EQ(groups, (std::map<std::string, int>{{"J0", 4}, {"J1", 4}, {"modifiers", 1}}));
  }
}

// A scene with a morphed mesh, a skinned mesh, a camera and a light imports
// whole into Blender: every object, and the morph's targets as shape keys of
// its mesh, after the basis, with the channels' weights and the targets'
// offsets (channel i moves every point by i + 1).
TEST_F(KFbxColladaWriterTest, BlenderImportsAMorphedSceneWithItsShapeKeys) {
  if (!std::filesystem::exists("/usr/bin/blender")) GTEST_SKIP() << "blender not installed";
  KFbxMesh* face = MakeMesh(false, true);
  AddNode("Face", face);
  AddMorph(face, {50.0, 100.0});
  // The skinned mesh is a second object. The two controllers in one document must not get in each
  // other's way when Blender resolves them.
  KFbxMesh* bar = MakeMesh(false, false);
  AddNode("Bar", bar);
  AddSkin(bar, {{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}}, {{4, 1.0}, {5, 1.0}, {6, 1.0}}});
  for (const char* joint : {"J0", "J1"})
    Find(mScene->GetRootNode(), joint)->SetNodeAttribute(KFbxSkeleton::Create(mScene, joint));
  AddNode("Cam", KFbxCamera::Create(mScene, "Cam"));
  AddNode("Lamp", KFbxLight::Create(mScene, "Lamp"));
  ASSERT_TRUE(Save("morph.dae"));
  EXPECT_TRUE(FollowsTheSchema());
  std::istringstream in(BlenderFacts(mPath,
                                     "    for obj in bpy.context.scene.objects:\n"
                                     "        f.write('%s %s\\n' % (obj.type, obj.name))\n"
                                     "        keys = obj.data.shape_keys if obj.type == 'MESH' else None\n"
                                     "        for k in keys.key_blocks if keys else []:\n"
                                     "            d = k.data[3].co - keys.reference_key.data[3].co\n"
                                     "            f.write('KEY %s:%.3f:%.3f\\n' % (k.name, k.value, d.length))\n"));
  // Objects are gathered by their type, while the lines marked "KEY" go into a list that keeps the
  // order of the shape keys.
  std::map<std::string, std::set<std::string>> objects;
  std::vector<std::string> keys;
  for (std::string type, value; in >> type >> value;) {
    if (type == "KEY")
      keys.push_back(value);
    else
      objects[type].insert(value);
  }
  EXPECT_EQ(objects["MESH"], (std::set<std::string>{"Face", "Bar"})) << ::testing::PrintToString(objects);
  EXPECT_EQ(objects["CAMERA"].size(), 1u) << ::testing::PrintToString(objects);
  EXPECT_EQ(objects["LIGHT"].size(), 1u) << ::testing::PrintToString(objects);
  EXPECT_FALSE(objects["ARMATURE"].empty()) << ::testing::PrintToString(objects);
  // Each entry is the key's name, its weight and how far point 3 lies from the basis. Any point
  // would do, since a target moves all of them alike: by 1 for Smile0 at weight 0.5 and by 2 for
  // Smile1 at weight 1.
  EXPECT_EQ(keys, (std::vector<std::string>{"Basis:0.000:0.000", "Smile0:0.500:1.000", "Smile1:1.000:2.000"}));
}

// The camera's aperture mode decides which angles are written: one angle with the aspect ratio, or
// both angles without it. An orthographic camera has a size in place of the angle.
TEST_F(KFbxColladaWriterTest, CameraAndLightRows) {
  // field and value name one child of the projection element and the text expected in it; children
  // is the complete list in document order.
  struct Row {
    const char* name;
    int projection, mode;
    double width, height;
    std::vector<std::string> children;  // of the projection element
    const char* field;
    const char* value;
  };
  // For the focal length row the angle is 2 * atan(1.417 * 25.4 / (2 * 35)), the aperture in
  // inches turned into millimetres over twice the focal length, which is 54.42 degrees. The 40
  // degrees of the field of view must not show up there.
  const Row rows[] = {
      {"vertical",
       0,
       eKFbxApertureVertical,
       1.417,
       0.945,
       {"yfov", "aspect_ratio", "znear", "zfar"},
       "yfov",
       "40.000000"},
      {"focal length",
       0,
       eKFbxApertureFocalLength,
       1.417,
       0.945,
       {"xfov", "aspect_ratio", "znear", "zfar"},
       "xfov",
       "54.421607"},
      {"horizontal and vertical",
       0,
       eKFbxApertureHorizAndVert,
       1.417,
       0.945,
       {"xfov", "yfov", "znear", "zfar"},
       "yfov",
       "40.000000"},
      {"orthographic",
       1,
       eKFbxApertureVertical,
       1.417,
       0.5,
       {"xmag", "aspect_ratio", "znear", "zfar"},
       "xmag",
       "1.000000"},
  };
  SetOptions(false, true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxCamera* camera = KFbxCamera::Create(mScene, "Cam");
    const int32_t projection = row.projection;
    camera->ProjectionType.SetValue(&projection, eKFbxEnum);
    camera->SetApertureMode(row.mode);
    camera->SetApertureWidth(row.width);
    camera->SetApertureHeight(row.height);
    camera->SetSqueezeRatio(1.0);
    // Every row sets the same angle, focal length and zoom, so the difference in the results comes
    // from the projection and the aperture mode.
    const double fov = 40.0, focal = 35.0, zoom = 1.0;
    camera->FieldOfView.SetValue(&fov, eKFbxNumber);
    camera->FieldOfViewY.SetValue(&fov, eKFbxNumber);
    camera->FocalLength.SetValue(&focal, eKFbxNumber);
    camera->OrthoZoom.SetValue(&zoom, eKFbxNumber);
    AddNode("CamNode", camera);
    ASSERT_TRUE(Save());
    // The projection element is the first child element of "technique_common", whatever it is
    // called; blanks before it are skipped.
    xmlNode* common = WriterTestFind(WriterTestFind(mRoot, "camera"), "technique_common");
    xmlNode* projectionElement = common ? xmlFirstElementChild(common) : nullptr;
    ASSERT_NE(projectionElement, nullptr);
    EXPECT_EQ(WriterTestChildNames(projectionElement), row.children);
    EXPECT_EQ(WriterTestText(KColladaFindChild(projectionElement, row.field)), row.value);
    // The aperture itself has no place in the common part and goes into an extra, in centimetres:
    // 0.945 inches are 2.4003 and 0.5 inches are 1.27.
    xmlNode* fcollada = WriterTestFind(WriterTestFind(mRoot, "camera"), "technique", "profile", "FCOLLADA");
    EXPECT_EQ(WriterTestText(KColladaFindChild(fcollada, "vertical_aperture")),
              row.height == 0.5 ? "1.270000" : "2.400300");
  }
  // A spot light of intensity 100: colour, cone angle and the intensity extra.
  mScene = KFbxScene::Create(mManager, "scene");
  KFbxLight* light = KFbxLight::Create(mScene, "Spot");
  const int32_t spot = eKFbxLightSpot;
  light->LightType.SetValue(&spot, eKFbxEnum);
  // The kit's intensity is a percentage, so 100 is written as the factor 1.
  const double intensity = 100.0;
  light->Intensity.SetValue(&intensity, eKFbxNumber);
  AddNode("Lamp", light);
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "spot")), (std::vector<std::string>{"color", "falloff_angle"}));
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "falloff_angle"), "sid"), "angle");
  xmlNode* elmira = WriterTestFind(WriterTestFind(mRoot, "light"), "technique", "profile", "ELMIRA");
  EXPECT_EQ(WriterTestText(KColladaFindChild(elmira, "intensity")), "1.000000");
}

// In stack mode the curves keep their own keys. Each animated node has an "animation" element
// "<name>-anim" that holds one further element per curve, and the channel's target names the id of
// the object that holds the value, followed by the sid.
TEST_F(KFbxColladaWriterTest, KeyedCurvesOfLightsAndTransforms) {
  SetOptions(false, true);
  KFbxLight* light = KFbxLight::Create(mScene, "Spot");
  KFbxNode* lamp = AddNode("Lamp", light);
  AddKeys(light->Intensity, nullptr, {{0.0, 100.0}, {1.0, 50.0}});
  KFbxNode* box = AddNode("Box");
  AddKeys(box->LclTranslation, "X", {{0.0, 1.0}, {2.0, 5.0}});
  KFbxNode* still = AddNode("Still");
  AddKeys(still->LclTranslation, "Y", {{0.0, 1.0}});
  (void)lamp;
  ASSERT_TRUE(Save());
  xmlNode* library = WriterTestFind(mRoot, "library_animations");
  ASSERT_NE(library, nullptr);
  // The light's node element holds one curve, divided by 100, on the light's element.
  xmlNode* lampAnimation = WriterTestFind(library, "animation", "id", "Lamp-anim");
  ASSERT_NE(lampAnimation, nullptr);
  EXPECT_EQ(WriterTestAttr(lampAnimation, "name"), "Lamp");
  EXPECT_EQ(WriterTestChildNames(lampAnimation), std::vector<std::string>{"animation"});
  // The intensity belongs to the light and not to the node "Lamp", so the target starts with the
  // light's id "Spot" although the animation is filed under the node.
  EXPECT_EQ(WriterTestAttr(WriterTestFind(lampAnimation, "channel"), "target"), "Spot/intensity");
  EXPECT_EQ(Floats(WriterTestFind(lampAnimation, "source", "id", "Spot-intensity-animation-output")),
            (std::vector<std::string>{"1.000000", "0.500000"}));
  xmlNode* interpolation = WriterTestFind(lampAnimation, "source", "id", "Spot-intensity-animation-interpolation");
  EXPECT_EQ(WriterTestText(WriterTestFind(interpolation, "Name_array")), "LINEAR LINEAR");
  const auto in = Floats(WriterTestFind(lampAnimation, "source", "id", "Spot-intensity-animation-intan"));
  const auto out = Floats(WriterTestFind(lampAnimation, "source", "id", "Spot-intensity-animation-outtan"));
  ASSERT_EQ(in.size(), 2u);
  ASSERT_EQ(out.size(), 2u);
  // The first key has nothing before it and the last nothing after it, so the tangent on that side
  // is zero.
  EXPECT_EQ(in[0], "0.000000");
  EXPECT_EQ(out[1], "0.000000");
  // A transform curve targets the element of the node's stack.
  xmlNode* boxAnimation = WriterTestFind(library, "animation", "id", "Box-anim");
  ASSERT_NE(boxAnimation, nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(boxAnimation, "channel"), "target"), "Box/translate.X");
  // A single key is no animation: no element at all.
  EXPECT_EQ(WriterTestFind(library, "animation", "id", "Still-anim"), nullptr);

  KFbxScene* scene = ReadBack();
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
  ASSERT_NE(stack, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxAnimCurve* x = KColladaGetChannelCurve(Find(scene->GetRootNode(), "Box")->LclTranslation, layer, "X", false);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->GetKeyCount(), 2);
  // The second key has to come back at 2 seconds with the value 5, so neither times nor values are
  // resampled in this mode.
  EXPECT_NEAR(x->GetKeyValue(1), 5.0, 1e-5);
  EXPECT_NEAR(x->GetKeyTime(1).GetSeconds(), 2.0, 1e-6);
  KFbxAnimCurve* intensity = KColladaGetChannelCurve(
      static_cast<KFbxLight*>(Find(scene->GetRootNode(), "Lamp")->GetNodeAttribute())->Intensity, layer, nullptr,
      false);
  ASSERT_NE(intensity, nullptr);
  ASSERT_EQ(intensity->GetKeyCount(), 2);
  // The reader multiplies the document's 0.5 by 100 again.
  EXPECT_NEAR(intensity->GetKeyValue(1), 50.0, 1e-4);
}

// In this mode the curve is not written with its two keys but as the node's matrix at every frame
// from the first key to the last: 30 frames per second over one second give 31 matrices, both ends
// included, of 16 numbers each.
TEST_F(KFbxColladaWriterTest, SingleMatrixSamplesTheInterval) {
  SetOptions(true, true);
  mSettings->SetDoubleOption(KFbxColladaWriter::kFrameRateOption, 30.0);
  KFbxNode* parent = AddNode("Parent");
  // The parent's y = 10 is there to be absent from the result: a writer that sampled global
  // matrices would show it.
  WriterTestSetVector(parent->LclTranslation, 0, 10, 0);
  KFbxNode* box = AddNode("Box", nullptr, parent);
  AddKeys(box->LclTranslation, "X", {{0.0, 0.0}, {1.0, 3.0}});
  ASSERT_TRUE(Save());
  xmlNode* animation = WriterTestFind(WriterTestFind(mRoot, "library_animations"), "animation", "id", "Box-anim");
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(animation, "channel"), "target"), "Box/matrix");
  xmlNode* output = WriterTestFind(animation, "source", "id", "Box-Matrix-animation-output-transform");
  EXPECT_EQ(Floats(output).size(), 31u * 16u);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(output, "param"), "type"), "float4x4");
  // The last matrix is local: x = 3, without the parent's y = 10.
  const auto values = Floats(output);
  // Matrix 30 is the last one. In a row by row matrix for column vectors the numbers at 3 and 7
  // are the x and y of the translation.
  EXPECT_EQ(values[30 * 16 + 3], "3.000000");
  EXPECT_EQ(values[30 * 16 + 7], "0.000000");
  EXPECT_EQ(
      WriterTestAttr(WriterTestFind(WriterTestFind(animation, "source", "id", "Box-Matrix-animation-input"), "param"),
                     "name"),
      "TIME");
}

// Both curves need converting on the way: percent to a factor for the weights, and focal length to
// an angle for the camera, since COLLADA's perspective camera knows only angles.
TEST_F(KFbxColladaWriterTest, MorphWeightsAndFocalLengthCurves) {
  SetOptions(false, true);
  KFbxMesh* mesh = MakeMesh(false, false);
  AddNode("Box", mesh);
  AddMorph(mesh, {0.0, 0.0});
  auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, KFbxDeformer::eBlendShape));
  AddKeys(blendShape->GetChannel(1)->DeformPercent, nullptr, {{0.0, 0.0}, {1.0, 100.0}});
  KFbxCamera* camera = KFbxCamera::Create(mScene, "Lens");
  camera->SetApertureMode(eKFbxApertureFocalLength);
  camera->SetApertureWidth(1.417);
  camera->SetSqueezeRatio(1.0);
  AddNode("CamNode", camera);
  AddKeys(camera->FocalLength, nullptr, {{0.0, 35.0}, {1.0, 50.0}});
  ASSERT_TRUE(Save());
  xmlNode* library = WriterTestFind(mRoot, "library_animations");
  xmlNode* morph = WriterTestFind(library, "animation", "id", "Box-anim");
  ASSERT_NE(morph, nullptr);
  // The second weight of the morph's weight source.
  EXPECT_EQ(WriterTestAttr(WriterTestFind(morph, "channel"), "target"), "Box-lib-morph-weights(1)");
  EXPECT_EQ(
      Floats(WriterTestFind(morph, "source", "id", "Box-lib-morph-weights-morph-weights-animation-outputWeight_0_1")),
      (std::vector<std::string>{"0.000000", "1.000000"}));
  xmlNode* lens = WriterTestFind(library, "animation", "id", "CamNode-anim");
  ASSERT_NE(lens, nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(lens, "channel"), "target"), "Lens/xfov");
  const auto angles = Floats(WriterTestFind(lens, "source", "id", "Lens-xfov-animation-output"));
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_NEAR(std::stod(angles[0]), 54.421607, 1e-5);
  // At 50 mm the aperture of 1.417 inches, or 35.99 mm, gives 2 * atan(35.99 / 100), about 39.6
  // degrees. The longer lens has the smaller angle, so a rising curve in the kit falls in the
  // document.
  EXPECT_NEAR(std::stod(angles[1]), 2 * std::atan(1.417 * 25.4 / 100.0) * 57.29577951308232, 1e-5);
  // The change from focal length to angle is announced, because the curve in the document is no
  // longer the one in the scene.
  bool warned = false;
  for (const KString& message : mMessages)
    warned |= std::string(message.Text()) == "Warning: Camera Focal Length converted to Field Of View";
  EXPECT_TRUE(warned);
}

TEST_F(KFbxColladaWriterTest, LayerTexturesReachTheirMaterials) {
  SetOptions(false, true);
  KFbxMesh* mesh = MakeMesh(false, false);
  KFbxNode* box = AddNode("Box", mesh);
  // useMaterial decides where the texture ends up: false gives it a material of its own in the
  // document, true puts it into the effect of the polygons' material.
  auto texture = [&](const char* name, bool useMaterial) {
    KFbxFileTexture* file = KFbxFileTexture::Create(mScene, name);
    file->SetFileName((std::string("/maps/") + name + ".png").c_str());
    file->UseMaterial.SetValue(&useMaterial, eKFbxBool);
    return file;
  };
  // Layers are added until the wanted one exists. The direct array takes the address of the
  // pointer and not the pointer itself, which is why file is a KFbxObject* variable here.
  auto element = [&](int layer, int channel, KFbxObject* file) {
    while (mesh->GetLayerCount() <= layer)
      mesh->CreateLayer();
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    textures->SetReferenceMode(KFbxLayerElement::eDirect);
    textures->GetDirectArray().Add(&file, 20);
    mesh->GetLayer(layer)->SetTextures(channel, textures);
  };
  // Layer 0: a diffuse texture with a material of its own; layer 1 (no
  // material element) an emissive texture of layer 0's material "Red".
  KFbxFileTexture* wood = texture("wood", false);
  int32_t clamp = 1, modulate = 2;
  wood->WrapModeU.SetValue(&clamp, eKFbxEnum);
  wood->CurrentTextureBlendMode.SetValue(&modulate, eKFbxEnum);
  element(0, KFbxLayerElement::eDiffuseTextures, wood);
  box->AddMaterial(KFbxSurfacePhong::Create(mScene, "Red"));
  // One index 0 for the whole mesh: all polygons use the node's first material, Red.
  KFbxLayerElementMaterial* materials = KFbxLayerElementMaterial::Create(mesh, "");
  materials->SetMappingMode(KFbxLayerElement::eAllSame);
  materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int first = 0;
  materials->GetIndexArray().Add(&first, 10);
  mesh->GetLayer(0)->SetMaterials(materials);
  // Layer 1 has no material element, so the texture's material has to be found through layer 0.
  element(1, 16, texture("glow", true));
  ASSERT_TRUE(Save());

  // The created material is the file's only: the node keeps its own list.
  EXPECT_EQ(box->GetMaterialIndex("wood-diffuse-Material"), -1);
  EXPECT_EQ(box->GetMaterialCount(), 1);
  xmlNode* woodEffect = WriterTestFind(mRoot, "effect", "id", "wood-diffuse-Material-fx");
  ASSERT_NE(woodEffect, nullptr);
  xmlNode* diffuse = WriterTestFind(woodEffect, "diffuse");
  EXPECT_EQ(WriterTestChildNames(diffuse), std::vector<std::string>{"texture"});
  xmlNode* woodTexture = KColladaFindChild(diffuse, "texture");
  EXPECT_EQ(WriterTestAttr(woodTexture, "texture"), "wood-image-sampler");
  // The texture's coordinate set is named after its layer: CHANNEL0 for wood on layer 0 and
  // CHANNEL1 for glow on layer 1.
  EXPECT_EQ(WriterTestAttr(woodTexture, "texcoord"), "CHANNEL0");
  // Only the U direction was set to clamp, so the two directions must differ.
  EXPECT_EQ(WriterTestText(WriterTestFind(woodTexture, "wrapU")), "FALSE");
  EXPECT_EQ(WriterTestText(WriterTestFind(woodTexture, "wrapV")), "TRUE");
  EXPECT_EQ(WriterTestText(WriterTestFind(woodTexture, "blend_mode")), "ADD");
  xmlNode* emission = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Red-fx"), "emission");
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(emission, "texture"), "texture"), "glow-image-sampler");
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(emission, "texture"), "texcoord"), "CHANNEL1");
  // The texture takes the place of the emissive colour.
  EXPECT_EQ(KColladaFindChild(emission, "color"), nullptr);
  // The created material is bound like the node's own.
  EXPECT_NE(WriterTestFind(mRoot, "instance_material", "symbol", "wood-diffuse-Material"), nullptr);
  EXPECT_NE(WriterTestFind(mRoot, "image", "id", "glow-image"), nullptr);
}

// Blender's COLLADA glass (A_ONE, alpha 0.4) and an opaque material written
// again: the transparency in the factor (0.6 under a white colour, 0), the
// one form that both the COLLADA rule and readers taking only the factor
// (Blender: alpha 1 - transparency) read as alpha 0.4 and 1; valid against
// the schema, and read back as the same opacities.
TEST_F(KFbxColladaWriterTest, BlenderGlassKeepsItsAlphaThroughACopy) {
  // The three helpers build a document's pieces from one name, with fixed endings such as
  // "-effect", "-mesh" and "-material". The references inside the pieces use the same endings, so
  // they fit together when the same name is used throughout.
  auto effect = [](const std::string& id, const std::string& alpha) {
    return "<effect id=\"" + id + "-effect\"><profile_COMMON><technique sid=\"common\"><lambert><emission><color " +
           "sid=\"emission\">0 0 0 1</color></emission><diffuse><color sid=\"diffuse\">0.8 0.1 0.1 1</color>" +
           "</diffuse><transparent opaque=\"A_ONE\"><color sid=\"alpha\">0 0 0 " + alpha +
           "</color></transparent><transparency><float sid=\"transparency\">1</float></transparency></lambert>" +
           "</technique></profile_COMMON></effect>";
  };
  auto geometry = [](const std::string& id) {
    return "<geometry id=\"" + id + "-mesh\" name=\"" + id + "\"><mesh><source id=\"" + id +
           "-pos\"><float_array id=\"" + id +
           "-pos-array\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#" + id +
           "-pos-array\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
           "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source><vertices id=\"" +
           id + "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-pos\"/></vertices><triangles material=\"" + id +
           "-material\" count=\"1\"><input semantic=\"VERTEX\" source=\"#" + id +
           "-v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>";
  };
  auto node = [](const std::string& id) {
    return "<node id=\"" + id + "\" name=\"" + id + "\" type=\"NODE\"><instance_geometry url=\"#" + id +
           "-mesh\" name=\"" + id + "\"><bind_material><technique_common><instance_material symbol=\"" + id +
           "-material\" target=\"#" + id +
           "-material\"/></technique_common></bind_material></instance_geometry>"
           "</node>";
  };
  // The scene comes from the reader and not from the test's own calls, so the test covers what
  // reading and writing make of the transparency together.
  mScene = Read(SceneDocument(
      "<library_effects>" + effect("Glass", "0.4") + effect("Paint", "1") +
          "</library_effects><library_materials><material id=\"Glass-material\" name=\"Glass\"><instance_effect "
          "url=\"#Glass-effect\"/></material><material id=\"Paint-material\" name=\"Paint\"><instance_effect "
          "url=\"#Paint-effect\"/></material></library_materials><library_geometries>" +
          geometry("Glass") + geometry("Paint") + "</library_geometries>",
      node("Glass") + node("Paint")));
  ASSERT_TRUE(Save("glass.dae"));
  EXPECT_TRUE(FollowsTheSchema());
  const struct {
    std::string name, colour, transparency;
  } written[] = {{"Glass", "1.000000 1.000000 1.000000 1.000000", "0.600000"},
                 {"Paint", "0.000000 0.000000 0.000000 1.000000", "0.000000"}};
  // Under RGB_ZERO the opacity is 1 minus colour times factor: 1 - 1 * 0.6 = 0.4 for Glass and 1 -
  // 0 * 0 = 1 for Paint. A program that looks at the factor alone gets the same two results.
  for (const auto& [name, colour, factor] : written) {
    SCOPED_TRACE(name);
    xmlNode* shading = WriterTestFind(WriterTestFind(mRoot, "effect", "name", name.c_str()), "lambert");
    ASSERT_NE(shading, nullptr);
    xmlNode* transparent = WriterTestFind(shading, "transparent");
    EXPECT_EQ(WriterTestAttr(transparent, "opaque"), "RGB_ZERO");
    EXPECT_EQ(WriterTestText(WriterTestFind(transparent, "color")), colour);
    EXPECT_EQ(WriterTestText(WriterTestFind(WriterTestFind(shading, "transparency"), "float")), factor);
  }
  const std::map<std::string, double> alpha = {{"Glass", 0.4}, {"Paint", 1.0}};
  KFbxScene* back = ReadBack();
  for (const auto& [name, expected] : alpha) {
    // Starts outside the valid range, so an opacity that was not filled in would fail the
    // comparison.
    double opacity = -1.0;
    ASSERT_TRUE(KFbxMaterialOpacity(Find(back->GetRootNode(), name.c_str())->GetMaterial(0), opacity)) << name;
    EXPECT_NEAR(opacity, expected, 1e-6) << name;
  }
  // A plain return and not a skip: the checks on the document and on the read-back have been made
  // by now, and only Blender's part is left out.
  if (!std::filesystem::exists("/usr/bin/blender")) return;
  std::istringstream in(BlenderFacts(mPath,
                                     "    for m in bpy.data.materials:\n"
                                     "        b = m.node_tree.nodes.get('Principled BSDF') if m.node_tree else None\n"
                                     "        f.write('%s %.4f\\n' % (m.name, b.inputs['Alpha'].default_value if b "
                                     "else -1))\n"));
  // The script writes -1 for a material without the expected shader node, which fails the
  // comparison instead of passing unnoticed.
  std::map<std::string, double> blender;
  for (std::string name, value; in >> name >> value;)
    blender[name] = std::stod(value);
  for (const auto& [name, expected] : alpha) {
    ASSERT_EQ(blender.count(name), 1u) << name << ": " << ::testing::PrintToString(blender);
    EXPECT_NEAR(blender.at(name), expected, 1e-4) << name;
  }
}

// A material that is neither Lambert nor Phong is written by the text of its shading model. The
// first part runs through three such models, the second writes a material that is driven by a
// shader file.
TEST_F(KFbxColladaWriterTest, MaterialsOfOtherClassesAndCgfx) {
  SetOptions(false, true);
  struct Row {
    const char* model;
    const char* shading;
  };
  // The model's name is compared with its case: "blinn" is recognised, while "Blinn" is not and
  // falls back to phong.
  for (const Row& row : {Row{"blinn", "blinn"}, Row{"Blinn", "phong"}, Row{"constant", "constant"}}) {
    SCOPED_TRACE(row.model);
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxSurfaceMaterial* material = KFbxSurfaceMaterial::Create(mScene, "Plain");
    const KString model(row.model);
    material->ShadingModel.SetValue(&model, eKFbxString);
    const double factor = 0.8;
    // The plain material class has no such property, so it is created by name. With no diffuse
    // colour on the material the factor acts on white, which gives 0.8 three times; the specular
    // colour, without a factor of its own, comes out black.
    KFbxProperty::CreateOnObject(material, KFbxGetDataTypeOfCode(eKFbxNumber), "DiffuseFactor")
        .SetValue(&factor, eKFbxNumber);
    AddNode("Box", MakeMesh(false, false))->AddMaterial(material);
    ASSERT_TRUE(Save());
    xmlNode* technique = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Plain-fx"), "technique");
    xmlNode* shading = technique ? xmlFirstElementChild(technique) : nullptr;
    ASSERT_NE(shading, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shading->name)), row.shading);
    if (std::string(row.shading) == "constant") {
      // A constant material has no lighting, so of the colours only the emission is written.
      EXPECT_EQ(WriterTestChildNames(shading), std::vector<std::string>{"emission"});
      continue;
    }
    EXPECT_EQ(WriterTestText(WriterTestFind(KColladaFindChild(shading, "diffuse"), "color")),
              "0.800000 0.800000 0.800000 1.000000");
    EXPECT_EQ(WriterTestText(WriterTestFind(KColladaFindChild(shading, "specular"), "color")),
              "0.000000 0.000000 0.000000 1.000000");
  }

  // A CgFX material: an import of its effect file, its parameters as setparams,
  // read back as a shader material.
  mScene = KFbxScene::Create(mManager, "scene");
  KFbxSurfaceMaterial* material = KFbxSurfaceMaterial::Create(mScene, "Glow");
  // The shader is described by an implementation attached to the material. Its root binding name
  // has to match the name of the table made below, where the effect file's address and the
  // parameters are kept.
  KFbxImplementation* implementation = KFbxImplementation::Create(mScene, "");
  const KString cgfx("CGFX"), root("root");
  implementation->ShaderLanguage.SetValue(&cgfx, eKFbxString);
  implementation->RootBindingName.SetValue(&root, eKFbxString);
  KFbxBindingTable* table = implementation->AddNewTable("root", "shader");
  const KString url("/fx/glow.cgfx");
  table->DescAbsoluteURL.SetValue(&url, eKFbxString);
  material->LinkImplementation(implementation);
  material->SetMainImplementation(implementation);
  const float gain = 0.25f;
  KFbxProperty::CreateOnObject(material, KFbxFindDataType("Float"), "Gain").SetValue(&gain, eKFbxFloat);
  // An entry ties a property of the material (source "Gain") to a parameter of the shader
  // (destination "gain"). The document uses the shader's name, as the "ref" of the "setparam"
  // below shows.
  KFbxBindingTableEntry* entry = table->AppendEntry();
  entry->SetSource("Gain");
  entry->SetDestination("gain");
  AddNode("Box", MakeMesh(false, false))->AddMaterial(material);
  ASSERT_TRUE(Save());
  xmlNode* effect = WriterTestFind(mRoot, "effect", "id", "Glow-fx");
  xmlNode* import = WriterTestFind(effect, "import");
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(WriterTestAttr(import, "url"), "/fx/glow.cgfx");
  EXPECT_EQ(WriterTestAttr(import, "profile"), "cgfx");
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(effect, "extra"), "type"), "import");
  xmlNode* setParam = WriterTestFind(WriterTestFind(mRoot, "material", "id", "Glow"), "setparam");
  EXPECT_EQ(WriterTestAttr(setParam, "ref"), "gain");
  EXPECT_EQ(WriterTestText(KColladaFindChild(setParam, "float")), "0.250000");
  KFbxScene* scene = ReadBack();
  KFbxObject* read = Find(scene->GetRootNode(), "Box")->GetMaterial(0);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetMainImplementation(), nullptr);
  float readGain = 0;
  // After reading, the property has the shader parameter's name "gain", since the material's own
  // name "Gain" is not in the document.
  read->FindPropertyByName("gain").GetValue(&readGain, eKFbxFloat);
  EXPECT_FLOAT_EQ(readGain, 0.25f);
}

// The whole document of a fixed scene against tests/data/golden-*.dae, byte
// for byte once the two time stamps are blanked. DN_UPDATE_GOLDENS=1 rewrites
// the goldens (review the diff before keeping it).
TEST_F(KFbxColladaWriterTest, GoldenDocuments) {
  // A fresh scene per document: writing prepares (changes) the scene.
  for (bool single : {true, false}) {
    mScene = KFbxScene::Create(mManager, "scene");
    // The layer belongs to the scene of the previous pass and must be forgotten before AddKeys is
    // used with the new scene.
    mLayer = nullptr;
    KFbxMesh* mesh = MakeMesh(true, true);
    KFbxNode* box = AddNode("Box", mesh);
    WriterTestSetVector(box->LclRotation, 10, 20, 30);
    KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
    WriterTestSetVector(red->DiffuseColor, 1, 0, 0);
    box->AddMaterial(red);
    box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
    // Points 3, 4 and 5 have no influence and point 1 has two, so the golden documents cover both
    // cases.
    AddSkin(mesh, {{{0, 1.0}, {1, 0.5}}, {{1, 0.5}, {2, 1.0}, {6, 1.0}}});
    AddMorph(mesh, {25.0});
    KFbxCamera* camera = KFbxCamera::Create(mScene, "Lens");
    camera->SetApertureMode(eKFbxApertureVertical);
    AddNode("Cam", camera, box);
    KFbxLight* light = KFbxLight::Create(mScene, "Sun");
    const int32_t directional = eKFbxLightDirectional;
    light->LightType.SetValue(&directional, eKFbxEnum);
    AddNode("Lamp", light);
    AddKeys(box->LclTranslation, "X", {{0.0, 0.0}, {0.2, 2.0}});
    AddKeys(light->Intensity, nullptr, {{0.0, 100.0}, {0.5, 50.0}});
    mScene->GetGlobalSettings()->SetAmbientColor(KFbxColor(0.2, 0.2, 0.2));
    // The two documents together cover both options: matrices with triangles in one, the stack
    // with polygon lists in the other.
    SetOptions(single, single);
    const std::string name = single ? "golden-matrix-triangles.dae" : "golden-stack-polylist.dae";
    SCOPED_TRACE(name);
    ASSERT_TRUE(Save(name));
    std::ifstream in(mPath, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // Only the text between the tags is cut out, so "<created>...</created>" becomes
    // "<created></created>" and the elements themselves are still compared.
    for (const char* tag : {"created", "modified"}) {
      const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
      const size_t from = text.find(open), to = text.find(close);
      ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
      text.replace(from + open.size(), to - from - open.size(), "");
    }
    const std::filesystem::path golden = std::filesystem::path(DN_TEST_DATA_DIR) / name;
    const char* update = std::getenv("DN_UPDATE_GOLDENS");
    // The golden is written before it is read below, and the temporary stream is closed at the end
    // of the statement. With the variable set, the comparison therefore runs against the text just
    // written and passes.
    if (update && std::string(update) == "1") std::ofstream(golden, std::ios::binary) << text;
    std::ifstream expected(golden, std::ios::binary);
    ASSERT_TRUE(expected.good()) << golden;
    std::stringstream expectedText;
    expectedText << expected.rdbuf();
    // The first differing line, not the whole document.
    std::istringstream got(text), want(expectedText.str());
    std::string gotLine, wantLine;
    // The loop follows the golden's lines, so a document that is too short fails inside it. One
    // that is too long passes the loop and is caught by the check behind it.
    for (int line = 1; std::getline(want, wantLine); ++line) {
      const bool more = bool(std::getline(got, gotLine));
      ASSERT_TRUE(more && gotLine == wantLine) << "line " << line << ": " << (more ? gotLine : "(end)");
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "extra line: " << gotLine;
  }
}

// The two modes reach the same motion by different roads: sampled matrices and a curve on one
// translation element. Both have to arrive in the other programs as an animation of "Box".
TEST_F(KFbxColladaWriterTest, OutsideProgramsReadTheAnimation) {
  const bool assimp = std::filesystem::exists("/usr/bin/assimp"), blender = std::filesystem::exists("/usr/bin/blender");
  if (!assimp && !blender) GTEST_SKIP() << "neither assimp nor blender installed";
  for (bool single : {true, false}) {
    SCOPED_TRACE(single ? "matrix" : "stack");
    mScene = KFbxScene::Create(mManager, "scene");
    // A new scene needs a new layer for its keys.
    mLayer = nullptr;
    KFbxNode* box = AddNode("Box", MakeMesh(false, false));
    AddKeys(box->LclTranslation, "X", {{0.0, 0.0}, {1.0, 2.0}});
    SetOptions(single, true);
    ASSERT_TRUE(Save(single ? "matrix.dae" : "stack.dae"));
    if (assimp) {
      EXPECT_NE(AssimpDump().find("<NodeAnim node=\"Box\">"), std::string::npos);
    }
    if (blender) {
      // Location x of Box at its last key: 2 at 1 s (frame 24).
      std::istringstream in(BlenderFacts(mPath,
                                         "    for obj in bpy.context.scene.objects:\n"
                                         "        ad = obj.animation_data\n"
                                         "        if not (ad and ad.action): continue\n"
                                         "        for c in ad.action.fcurves:\n"
                                         "            if c.data_path == 'location' and c.array_index == 0:\n"
                                         "                k = c.keyframe_points[-1].co\n"
                                         "                f.write('%s %g %g\\n' % (obj.name, k[0], k[1]))\n"));
      std::string name;
      double frame = 0, value = 0;
      // The script writes one line for the curve of location x with its last key. If Blender found
      // no animation there is no line, the reading fails and the test stops here.
      ASSERT_TRUE(in >> name >> frame >> value);
      EXPECT_EQ(name, "Box");
      EXPECT_NEAR(frame, 24.0, 0.01);
      EXPECT_NEAR(value, 2.0, 1e-4);
    }
  }
}

// Before writing, object names take their COLLADA form: ":" becomes "_", a
// leading digit gets "_" before it, a repeated name of one class is numbered.
TEST_F(KFbxColladaWriterTest, NamesAreRenamedForCollada) {
  struct Case {
    const char* name;
    const char* written;
  };
  const Case cases[] = {{"ns:part", "ns_part"}, {"3box", "_3box"}, {"Box", "Box"}, {"Box", "Box_ncl1_1"}};
  SetOptions(false, true);
  for (const Case& c : cases)
    AddNode(c.name);
  ASSERT_TRUE(Save());
  std::vector<std::string> ids, names;
  // Only the nodes directly under "visual_scene" are visited, in the order in which they were
  // added. The id and the name must both have the converted form.
  for (xmlNode* node = KColladaFindChild(WriterTestFind(mRoot, "visual_scene"), "node"); node;
       node = KColladaFindChild(WriterTestFind(mRoot, "visual_scene"), "node", node)) {
    ids.push_back(WriterTestAttr(node, "id"));
    names.push_back(WriterTestAttr(node, "name"));
  }
  std::vector<std::string> expected;
  for (const Case& c : cases)
    expected.push_back(c.written);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(names, expected);
  // A second write finds the names in their COLLADA form already.
  ASSERT_TRUE(Save("again.dae"));
  // The numbered name must not be numbered again, as an ending added twice would do.
  EXPECT_NE(WriterTestFind(mRoot, "node", "id", "Box_ncl1_1"), nullptr);
  EXPECT_EQ(WriterTestFind(mRoot, "node", "id", "Box_ncl1_1_ncl1_1"), nullptr);
}

// With SingleMatrix the pivots go into the static values and the curves and
// a geometric transform into the control points: no "-Pivot" node, and the
// world positions of the points and the sampled local matrices stay those of
// the kit scene before the write.
TEST_F(KFbxColladaWriterTest, SingleMatrixBakesPivotsIntoTheScene) {
  SetOptions(true, false);
  // 10 frames per second over the one second of keys give 11 samples, the same times at which the
  // kit is evaluated below.
  mSettings->SetDoubleOption(KFbxColladaWriter::kFrameRateOption, 10.0);
  KFbxMesh* mesh = MakeMesh(false, false);
  KFbxNode* box = AddNode("Box", mesh);
  WriterTestSetVector(box->LclTranslation, 1, 0, 0);
  box->SetRotationActive(true);
  box->SetPreRotation(0, KFbxVector4(0, 0, 90));
  box->SetRotationPivot(0, KFbxVector4(0, 1, 0));
  box->SetGeometricTranslation(0, KFbxVector4(0, 5, 0, 0));
  // Only X is animated, starting from 0, so the pre-rotation and the pivot act at every sampled
  // frame, and leaving them out of the samples would show.
  AddKeys(box->LclRotation, "X", {{0.0, 0.0}, {1.0, 90.0}});
  // The expected place of each point: first the geometric translation by 5 along y, then the
  // node's global transform, both taken from the scene before the write.
  std::vector<KFbxVector4> world;
  for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
    const KFbxAffineMat44 geometric(KFbxVector4(0, 5, 0), KFbxVector4(), KFbxVector4(1, 1, 1));
    // The kit's product applies its right factor first.
    world.push_back(
        (KFbxAffineMat44(box->EvaluateGlobalTransform()) * geometric).MultiplyVector(mesh->GetControlPoints()[i]));
  }
  std::vector<KFbxAffineMat44> frames;
  for (int f = 0; f <= 10; ++f) {
    KTime time;
    time.SetSeconds(f / 10.0);
    frames.push_back(KFbxAffineMat44(box->EvaluateLocalTransform(time)));
  }
  // A copy of the points, since the pointer into the mesh would show later changes and the
  // comparison below would then compare the mesh with itself.
  std::vector<KFbxVector4> points(mesh->GetControlPoints(), mesh->GetControlPoints() + mesh->GetControlPointsCount());
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestFind(mRoot, "node", "id", "Box-Pivot"), nullptr);
  // The bake is the file's: the caller's scene keeps its pivots and points.
  EXPECT_EQ(box->GetPivotVector(0, KFbxPivotSet::eGeometricTranslation)[1], 5.0);
  EXPECT_EQ(box->GetPivotVector(0, KFbxPivotSet::eRotationPivot)[1], 1.0);
  for (size_t i = 0; i < points.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(mesh->GetControlPoints()[i][c], points[i][c]) << i;
  // The points as written, under the node's matrix as written.
  KFbxAffineMat44 matrix;
  ASSERT_TRUE(KColladaParseMatrix(
      WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "id", "Box"), "matrix")).c_str(), matrix));
  const auto positions = Floats(WriterTestFind(mRoot, "source", "id", "Box-POSITION"));
  ASSERT_EQ(positions.size(), world.size() * 3);
  // Neither the points nor the matrix of the document need to equal the kit's separately, since
  // the writer shifts parts from one to the other. What must agree is their product, the point's
  // place in the world.
  for (size_t i = 0; i < world.size(); ++i) {
    const KFbxVector4 point(std::stod(positions[3 * i]), std::stod(positions[3 * i + 1]),
                            std::stod(positions[3 * i + 2]));
    const KFbxVector4 placed = matrix.MultiplyVector(point);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(placed[c], world[i][c], 1e-5) << i << "," << c;
  }
  const auto sampled = Floats(WriterTestFind(mRoot, "source", "id", "Box-Matrix-animation-output-transform"));
  ASSERT_EQ(sampled.size(), frames.size() * 16);
  // k runs along the rows of the document's matrix for column vectors, while the kit's matrix is
  // the transpose, hence Get(k % 4, k / 4). For k = 3 this is Get(3, 0), the x of the translation.
  for (size_t f = 0; f < frames.size(); ++f)
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(std::stod(sampled[f * 16 + size_t(k)]), frames[f].Get(k % 4, k / 4), 1e-5) << f << "," << k;
}

// The textures of material channels move into the mesh's layers and reach
// their own material's effect; where the move is impossible (a mesh without
// material element) the texture stays on its material and is written from
// there. A second write of the same scene gives the same effects.
TEST_F(KFbxColladaWriterTest, MaterialTexturesKeepTheirMaterial) {
  SetOptions(false, false);
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  KFbxSurfacePhong* green = KFbxSurfacePhong::Create(mScene, "Green");
  KFbxFileTexture* wood = AddDiffuseTexture(red, "wood");
  KFbxFileTexture* stone = AddDiffuseTexture(green, "stone");
  KFbxNode* box = AddNode("Box", MakeMesh(true, true));  // polygons 0 and 2 Red, 1 Blue
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  KFbxNode* plain = AddNode("Plain", MakeMesh(false, false));  // no material element
  plain->AddMaterial(green);
  const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
  // The effects as text, to compare the first write with the second as a whole. The string is
  // copied before the buffer is freed.
  auto effects = [this] {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, mXml, KColladaFindChild(mRoot, "library_effects"), 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
  };
  ASSERT_TRUE(Save());
  const std::string first = effects();
  for (const auto& [effect, image] : {std::pair{"Red-fx", "wood-image-sampler"}, {"Green-fx", "stone-image-sampler"}}) {
    SCOPED_TRACE(effect);
    xmlNode* diffuse = WriterTestFind(WriterTestFind(mRoot, "effect", "id", effect), "diffuse");
    EXPECT_EQ(WriterTestChildNames(diffuse), std::vector<std::string>{"texture"});
    EXPECT_EQ(WriterTestAttr(KColladaFindChild(diffuse, "texture"), "texture"), image);
  }
  // Wood came from a material, so it has to go back into that material's effect and must not get a
  // material of its own as a free layer texture does.
  EXPECT_EQ(WriterTestFind(mRoot, "material", "id", "wood-diffuse-Material"), nullptr);
  EXPECT_EQ(KColladaFindChild(WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Blue-fx"), "diffuse"), "texture"),
            nullptr);
  // The caller's scene is as it was: each texture on its material, no layer
  // texture, no material element given to Plain, UseMaterial untouched.
  EXPECT_EQ(red->DiffuseColor.GetSourceObject(&fileClass, 0), wood);
  EXPECT_EQ(green->DiffuseColor.GetSourceObject(&fileClass, 0), stone);
  for (KFbxNode* node : {box, plain})
    EXPECT_EQ(
        static_cast<KFbxMesh*>(node->GetNodeAttribute())->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures),
        nullptr)
        << node->GetName();
  EXPECT_EQ(static_cast<KFbxMesh*>(plain->GetNodeAttribute())->GetLayer(0)->GetMaterials(), nullptr);
  for (KFbxFileTexture* texture : {wood, stone})
    EXPECT_FALSE(texture->UseMaterial.GetBool()) << texture->GetName();
  ASSERT_TRUE(Save("again.dae"));
  EXPECT_EQ(effects(), first);
  // The reader finds each texture on its material.
  KFbxScene* scene = ReadBack();
  // The material at index 0 is the one that had the texture in both nodes: Red on Box and Green on
  // Plain.
  for (const auto& [node, texture] : {std::pair{"Box", "wood"}, {"Plain", "stone"}}) {
    SCOPED_TRACE(node);
    KFbxNode* read = Find(scene->GetRootNode(), node);
    ASSERT_TRUE(read && read->GetMaterialCount() >= 1);
    auto* material = static_cast<KFbxSurfaceLambert*>(read->GetMaterial(0));
    KFbxObject* file = material->DiffuseColor.GetSourceObject(&fileClass, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetName(), texture);
  }
}

// The current take is the stack named by "ActiveAnimStackName"; a scene
// without stack gets an empty "dummy" stack with its layer "dummyL".
TEST_F(KFbxColladaWriterTest, CurrentTakeIsTheActiveStack) {
  SetOptions(false, true);
  KFbxNode* box = AddNode("Box");
  // AddKeys makes the first stack, "Take 001", with keys on X. The second stack is built by hand
  // below with keys on Y, so the channel in the document shows which take was written.
  AddKeys(box->LclTranslation, "X", {{0.0, 0.0}, {1.0, 2.0}});
  KFbxAnimStack* second = KFbxAnimStack::Create(mScene, "Second");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(mScene, "Layer1");
  second->AddMember(layer);
  KFbxAnimCurve* curve = KColladaGetChannelCurve(box->LclTranslation, layer, "Y", true);
  for (int k = 0; k < 2; ++k) {
    KTime time;
    time.SetSeconds(k);
    curve->KeyAdd(time);
    curve->SetKeyValue(k, float(5 * k));
  }
  const KString active("Second");
  // The name set here has to match a stack's name; without it the first stack could be taken and X
  // would be written.
  mScene->ActiveAnimStackName.SetValue(&active, eKFbxString);
  ASSERT_TRUE(Save());
  // One take is written: Y of the active stack is there, and X of the other must be missing.
  EXPECT_NE(WriterTestFind(mRoot, "channel", "target", "Box/translate.Y"), nullptr);
  EXPECT_EQ(WriterTestFind(mRoot, "channel", "target", "Box/translate.X"), nullptr);
  // Sampled matrices evaluate the same take: at 1 s the box is at y 5, x 0.
  SetOptions(true, true);
  ASSERT_TRUE(Save("sampled.dae"));
  const auto sampled = Floats(WriterTestFind(mRoot, "source", "id", "Box-Matrix-animation-output-transform"));
  ASSERT_EQ(sampled.size(), 31u * 16u);
  EXPECT_EQ(sampled[30 * 16 + 3], "0.000000");
  EXPECT_EQ(sampled[30 * 16 + 7], "5.000000");

  mScene = KFbxScene::Create(mManager, "still");
  AddNode("Rest");
  ASSERT_TRUE(Save("still.dae"));
  // The empty stack the write made for itself is gone with the write.
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
  // The caller's scene had no stack, and it must have none after the write either.
  EXPECT_EQ(mScene->GetSrcObjectCount(&stackClass), 0);
  EXPECT_EQ(mScene->GetSrcObjectCount(&layerClass), 0);
  EXPECT_EQ(KColladaFindChild(mRoot, "library_animations"), nullptr);
}

// COLLADA -> kit -> COLLADA: a textured mesh keeps its texture in its
// material's effect and its texture coordinates in its primitives.
TEST_F(KFbxColladaWriterTest, TexturedMeshSurvivesARoundTrip) {
  SetOptions(false, false);
  KFbxMesh* mesh = MakeMesh(true, false);
  AddUVs(mesh);
  KFbxNode* box = AddNode("Box", mesh);
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  AddDiffuseTexture(red, "wood");
  // An emissive texture naming the UV set: the conversion moves the set to
  // the emissive channel.
  KFbxFileTexture* glow = KFbxFileTexture::Create(mScene, "glow");
  glow->SetFileName("/maps/glow.png");
  const KString set("map1");
  // The texture asks for its coordinates by the set's name, so the name has to be the one that
  // AddUVs gave.
  glow->UVSet.SetValue(&set, eKFbxString);
  red->EmissiveColor.ConnectSourceObject(glow);
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  // Each pass ends by making the scene that was read back the next one to write. second.dae is
  // therefore a copy of a copy, and a texture or coordinate set lost in reading would be missing
  // there.
  for (const char* name : {"first.dae", "second.dae"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Save(name));
    xmlNode* diffuse = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Red-fx"), "diffuse");
    EXPECT_EQ(WriterTestAttr(KColladaFindChild(diffuse, "texture"), "texture"), "wood-image-sampler");
    xmlNode* emission = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Red-fx"), "emission");
    EXPECT_EQ(WriterTestAttr(KColladaFindChild(emission, "texture"), "texture"), "glow-image-sampler");
    EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "image", "id", "wood-image"), "init_from")),
              "file:///maps/wood.png");
    EXPECT_NE(WriterTestFind(mRoot, "input", "semantic", "TEXCOORD"), nullptr);
    // Seven points with two coordinates each; the set is by control point, so it is not blown up
    // to one pair per corner.
    EXPECT_EQ(Floats(WriterTestFind(mRoot, "source", "id", "Box-UV0")).size(), 14u);
    mScene = ReadBack();
  }
}

// "asset" carries the document information; the visual scene's "extra" the
// scene's frame rate (a custom rate for time mode 14) and default timeline.
TEST_F(KFbxColladaWriterTest, AssetAndTimelineOfTheScene) {
  KFbxDocumentInfo* info = mScene->GetDocumentInfo();
  ASSERT_NE(info, nullptr);
  info->mAuthor = "Ann";
  info->mComment = "first cut";
  info->mKeywords = "box";
  info->mRevision = "3";
  info->mSubject = "test";
  info->mTitle = "Boxes";
  KFbxGlobalSettings* global = mScene->GetGlobalSettings();
  global->SetTimeMode(14);
  global->SetCustomFrameRate(12.5);
  KTime start, stop;
  start.SetSeconds(1.0);
  stop.SetSeconds(3.0);
  // The default timeline is given in the kit's time type and comes out in seconds in the extra of
  // the visual scene.
  global->SetTimelineDefaultTimeSpan(KTimeInterval(start, stop));
  ASSERT_TRUE(Save());
  xmlNode* asset = KColladaFindChild(mRoot, "asset");
  // The schema fixes the order of these elements, so the whole list is compared. The texts for
  // author and comment go into "contributor", while keywords, revision, subject and title are
  // elements of "asset" itself.
  EXPECT_EQ(WriterTestChildNames(asset), (std::vector<std::string>{"contributor", "created", "keywords", "modified",
                                                                   "revision", "subject", "title", "unit", "up_axis"}));
  xmlNode* contributor = KColladaFindChild(asset, "contributor");
  EXPECT_EQ(WriterTestChildNames(contributor), (std::vector<std::string>{"author", "authoring_tool", "comments"}));
  EXPECT_EQ(WriterTestText(KColladaFindChild(contributor, "author")), "Ann");
  EXPECT_EQ(WriterTestText(KColladaFindChild(contributor, "comments")), "first cut");
  EXPECT_EQ(WriterTestText(KColladaFindChild(asset, "title")), "Boxes");
  EXPECT_EQ(WriterTestText(WriterTestFind(mRoot, "frame_rate")), "12.500000");
  xmlNode* timeline = WriterTestFind(mRoot, "technique", "profile", "FCOLLADA");
  EXPECT_EQ(WriterTestText(KColladaFindChild(timeline, "start_time")), "1.000000");
  EXPECT_EQ(WriterTestText(KColladaFindChild(timeline, "end_time")), "3.000000");

  // The call also ends the life of info, which must not be used from here on.
  mScene->SetDocumentInfo(nullptr);  // destroys the information
  ASSERT_TRUE(Save("bare.dae"));
  asset = KColladaFindChild(mRoot, "asset");
  // Without document information "contributor" is still written, but empty, and the four optional
  // texts of the asset disappear.
  EXPECT_EQ(WriterTestChildNames(KColladaFindChild(asset, "contributor")), std::vector<std::string>{});
  EXPECT_EQ(WriterTestChildNames(asset),
            (std::vector<std::string>{"contributor", "created", "modified", "unit", "up_axis"}));
}

// The up axis is written by its axis alone: a negative up axis and a
// left-handed system (whatever the sign of its third axis) are only warned
// of; the unit is named "centimeter" whatever its scale.
TEST_F(KFbxColladaWriterTest, UpAxisAndUnitOfTheAsset) {
  // A row of the table: up and front are axis numbers, 1 to 3 for X to Z with a sign for the
  // direction, and a system of 1 is left-handed. downwards and leftHanded say which of the two
  // warnings is expected.
  const struct {
    int up, front, system;
    double centimetres;
    const char* upAxis;
    const char* meter;
    bool downwards, leftHanded;
  } rows[] = {{2, 1, 0, 1.0, "Y_UP", "0.010000", false, false},
              {-2, 1, 0, 100.0, "Y_UP", "1.000000", true, false},
              {3, -2, 1, 2.54, "Z_UP", "0.025400", false, true},
              {1, 2, 0, 1.0, "X_UP", "0.010000", false, false},
              {2, 1, 1, 1.0, "Y_UP", "0.010000", false, true}};
  for (const auto& row : rows) {
    KFbxAxisConvention axes;
    ASSERT_TRUE(axes.Build(row.up, row.front, row.system)) << row.up;
    // The same scene is used for all rows, since both settings are simply overwritten each time.
    mScene->GetGlobalSettings()->SetAxisSystem(axes);
    mScene->GetGlobalSettings()->SetSystemUnit(KFbxUnitScale{row.centimetres, 1.0});
    ASSERT_TRUE(Save()) << row.up;
    xmlNode* asset = KColladaFindChild(mRoot, "asset");
    EXPECT_EQ(WriterTestText(KColladaFindChild(asset, "up_axis")), row.upAxis) << row.up;
    xmlNode* unit = KColladaFindChild(asset, "unit");
    // The unit's size in metres is the kit's size in centimetres divided by 100: an inch of 2.54
    // cm gives 0.025400.
    EXPECT_EQ(WriterTestAttr(unit, "meter"), row.meter) << row.up;
    EXPECT_EQ(WriterTestAttr(unit, "name"), "centimeter") << row.up;
    // The message is put together with its prefix and has to occur exactly once. The result is
    // compared with the row's flag, so a warning that should not come fails just like one that is
    // absent.
    auto warned = [&](const char* text) {
      return std::count(mMessages.begin(), mMessages.end(), KString("Warning: ") += text) == 1;
    };
    EXPECT_EQ(warned("Invalid direction for up-axis: exporter should convert scene."), row.downwards) << row.up;
    EXPECT_EQ(warned("Axis system is Left Handed: exporter should convert scene."), row.leftHanded) << row.up;
  }
}

// Blender places the nodes where the kit does (its up-axis turn and the
// centimetre unit applied) in both transform modes, pivots and
// pre-rotations included, and finds the material's texture file.
TEST_F(KFbxColladaWriterTest, BlenderPlacesNodesAndFindsTextures) {
  if (!std::filesystem::exists("/usr/bin/blender")) GTEST_SKIP() << "blender not installed";
  static const char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00"
      "\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9"
      "\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  const std::string image = (mDir / "wood.png").string();
  // The data holds zero bytes, so it is written with its length and not as a text. The array is
  // one byte longer than the data because of the literal's closing zero, hence the "- 1".
  std::ofstream(image, std::ios::binary).write(kPng, sizeof kPng - 1);
  for (bool single : {true, false}) {
    SCOPED_TRACE(single ? "matrix" : "stack");
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxNode* parent = AddNode("Parent");
    WriterTestSetVector(parent->LclTranslation, 1, 2, 3);
    WriterTestSetVector(parent->LclRotation, 10, 20, 30);
    parent->SetRotationActive(true);
    // Together with the scaling pivot of the child below, this makes a transform that translation,
    // rotation and scaling alone do not describe, so a pivot lost on the way would move a node.
    parent->SetPreRotation(0, KFbxVector4(0, 0, 45));
    parent->SetRotationPivot(0, KFbxVector4(0, 1, 0));
    KFbxMesh* mesh = MakeMesh(true, true);
    AddUVs(mesh);
    KFbxNode* child = AddNode("Child", mesh, parent);
    WriterTestSetVector(child->LclTranslation, 0, 0, 4);
    WriterTestSetVector(child->LclRotation, 0, 30, 0);
    WriterTestSetVector(child->LclScaling, 2, 2, 2);
    child->SetScalingPivot(0, KFbxVector4(1, 0, 0));
    KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
    AddDiffuseTexture(red, "wood", image);
    child->AddMaterial(red);
    child->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
    // The kit's transforms are taken before the save and kept by name, to be compared with what
    // Blender reports.
    std::map<std::string, KFbxAffineMat44> kit;
    for (KFbxNode* node : {parent, child})
      kit[node->GetName()] = KFbxAffineMat44(node->EvaluateGlobalTransform());
    SetOptions(single, true);
    ASSERT_TRUE(Save(single ? "matrix.dae" : "stack.dae"));
    std::istringstream in(BlenderFacts(
        mPath,
        "    for obj in bpy.context.scene.objects:\n"
        "        f.write('node %s %s\\n' % (obj.name, ' '.join('%.9g' % v for r in obj.matrix_world for v in r)))\n"
        "        for slot in obj.material_slots:\n"
        "            m = slot.material\n"
        "            files = [n.image.filepath for n in m.node_tree.nodes\n"
        "                     if n.type == 'TEX_IMAGE' and n.image] if m and m.node_tree else []\n"
        "            f.write('material %s %s\\n' % (m.name if m else '-', files[0] if files else '-'))\n"));
    std::map<std::string, std::string> materials;
    int nodes = 0;
    for (std::string kind, name; in >> kind >> name;) {
      // Two kinds of lines come mixed: after "material" and the name there is one more field, the
      // file or "-", while after "node" and the name there are 16 numbers. Each branch must read
      // exactly its own fields.
      if (kind == "material") {
        in >> materials[name];
        continue;
      }
      double blender[16];
      for (double& v : blender)
        in >> v;
      ASSERT_TRUE(kit.count(name)) << name;
      ++nodes;
      // Blender's matrix (column vectors) is 0.01 * turn(X, 90) * the kit's.
      const KFbxAffineMat44& k = kit[name];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
          // The turn by 90 degrees about X takes (x, y, z) to (x, -z, y). Blender's first row is
          // therefore the kit's x, the second its z with the sign changed and the third its y. The
          // kit keeps these values in the columns of its matrix, so c is the row here.
          const double kitRow = r == 0 ? k.Get(c, 0) : r == 1 ? -k.Get(c, 2) : k.Get(c, 1);
          EXPECT_NEAR(blender[4 * r + c], 0.01 * kitRow, 1e-5) << name << " " << r << "," << c;
        }
    }
    // Both nodes have to be reported, otherwise an empty import would pass.
    EXPECT_EQ(nodes, 2);
    ASSERT_TRUE(materials.count("Red"));
    EXPECT_NE(materials["Red"].find("wood.png"), std::string::npos) << materials["Red"];
    EXPECT_EQ(materials["Blue"], "-");
  }
}

// The translator's scene (shot cameras, locators, a textured mesh) and a rig
// (joint chain, a skinned mesh with two blend shapes, keyed translation and
// rotation, animated light intensity and field of view, a spot light, a
// geometric translation), written in both modes and read back: every node's
// global transform at several times, the meshes, materials, textures,
// clusters, blend shapes and the light and camera curves come back.
TEST_F(KFbxColladaWriterTest, TwoScenesSurviveARoundTrip) {
  // The middle time lies between keys for most curves and on a key for the bone's rotation, so
  // both the keys and the course between them are compared.
  const double times[] = {0.0, 0.5, 1.0};
  for (int which : {0, 1}) {
    for (bool single : {true, false}) {
      SCOPED_TRACE(std::string(which == 0 ? "translator scene" : "rig") + (single ? ", matrix" : ", stack"));
      mScene = KFbxScene::Create(mManager, "scene");
      // Four scenes are built one after another in this test, and those with keys need a layer of
      // their own.
      mLayer = nullptr;
      if (which == 0) {
        for (int i = 0; i < 2; ++i) {
          KFbxNode* shot = AddNode(("Shot_" + std::to_string(i + 1)).c_str(),
                                   KFbxCamera::Create(mScene, ("Shot_" + std::to_string(i + 1)).c_str()));
          WriterTestSetVector(shot->LclTranslation, 10.0 * i, 150, 400 - 50.0 * i);
          WriterTestSetVector(shot->LclRotation, -10, 25.0 * i - 90, 0);
        }
        for (int i = 0; i < 3; ++i)
          WriterTestSetVector(AddNode(("Locator_" + std::to_string(i + 1)).c_str())->LclTranslation, i, 2.0 * i, -i);
        KFbxMesh* mesh = MakeMesh(true, true);
        AddUVs(mesh);
        KFbxNode* model = AddNode("Model", mesh);
        WriterTestSetVector(model->LclScaling, 2, 2, 2);
        KFbxSurfacePhong* photo = KFbxSurfacePhong::Create(mScene, "Photo");
        AddDiffuseTexture(photo, "photo");
        model->AddMaterial(photo);
        model->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Plain"));
      } else {
        // parent moves along with each bone, so every bone becomes the child of the one before:
        // Bone0 at y = 1, then Bone1 and Bone2 each 3 further along x.
        KFbxNode* parent = nullptr;
        for (int i = 0; i < 3; ++i) {
          KFbxSkeleton* bone = KFbxSkeleton::Create(mScene, ("Bone" + std::to_string(i)).c_str());
          bone->SetSkeletonType(i == 0 ? 0 : 1);
          parent = AddNode(("Bone" + std::to_string(i)).c_str(), bone, parent);
          WriterTestSetVector(parent->LclTranslation, i == 0 ? 0.0 : 3.0, i == 0 ? 1.0 : 0.0, 0);
        }
        KFbxNode* bone1 = Find(mScene->GetRootNode(), "Bone1");
        AddKeys(bone1->LclTranslation, "Y", {{0.0, 0.0}, {1.0, 2.0}});
        // The key at half a second is 30 and not 22.5, so the course is not one straight line and
        // a lost middle key would show at the time 0.5.
        AddKeys(bone1->LclRotation, "Z", {{0.0, 0.0}, {0.5, 30.0}, {1.0, 45.0}});
        KFbxMesh* mesh = MakeMesh(false, true);
        KFbxNode* body = AddNode("Body", mesh);
        KFbxSkin* skin = KFbxSkin::Create(mScene, "");
        for (int i = 0; i < 3; ++i) {
          KFbxNode* bone = Find(mScene->GetRootNode(), ("Bone" + std::to_string(i)).c_str());
          KFbxCluster* cluster = KFbxCluster::Create(mScene, "");
          cluster->SetLink(bone);
          cluster->SetLinkMode(KFbxCluster::eNormalize);
          cluster->SetTransformMatrix(KFbxAffineMat44());
          // The joint's bind matrix is taken from the evaluated chain, so the skin starts in its
          // bind pose although the bones are nested.
          cluster->SetTransformLinkMatrix(KFbxAffineMat44(bone->EvaluateGlobalTransform()));
          // The points are dealt out in steps of three: Bone0 gets 0, 3 and 6, Bone1 gets 1 and 4,
          // Bone2 gets 2 and 5. This gives the counts 3, 2 and 2 that are checked after reading.
          for (int p = i; p < 7; p += 3)
            cluster->AddControlPointIndex(p, 1.0);
          skin->AddCluster(cluster);
        }
        mesh->AttachDeformer(skin);
        AddMorph(mesh, {0.0, 50.0});
        (void)body;
        KFbxLight* spot = KFbxLight::Create(mScene, "Spot");
        const int32_t spotType = eKFbxLightSpot;
        spot->LightType.SetValue(&spotType, eKFbxEnum);
        KFbxNode* spotNode = AddNode("Spot", spot);
        WriterTestSetVector(spotNode->LclTranslation, 0, 10, 0);
        WriterTestSetVector(spotNode->LclRotation, -90, 0, 0);
        AddKeys(spot->Intensity, nullptr, {{0.0, 100.0}, {1.0, 40.0}});
        KFbxCamera* lens = KFbxCamera::Create(mScene, "Lens");
        lens->SetApertureMode(eKFbxApertureVertical);
        KFbxNode* camera = AddNode("Camera", lens);
        WriterTestSetVector(camera->LclTranslation, 0, 5, 20);
        AddKeys(lens->FieldOfView, nullptr, {{0.0, 40.0}, {1.0, 60.0}});
        // A keyed child of the camera, which the writer turns for its aim.
        KFbxNode* focus = AddNode("Focus", nullptr, camera);
        AddKeys(focus->LclTranslation, "Z", {{0.0, -5.0}, {1.0, -15.0}});
        WriterTestSetVector(focus->LclRotation, 0, 20, 0);
        // A plain mesh with a geometric translation: its node is at x = 4, and the points lie
        // another 5 up. In stack mode this brings a "Prop-Pivot" node into the document.
        KFbxNode* prop = AddNode("Prop", MakeMesh(false, false));
        prop->SetGeometricTranslation(0, KFbxVector4(0, 5, 0));
        WriterTestSetVector(prop->LclTranslation, 4, 0, 0);
      }
      // What the kit holds before the write changes the scene.
      std::map<std::string, std::vector<KFbxAffineMat44>> globals;
      // Walks the tree below the root and records each node's transform at every time, in the
      // order of times. The results are kept by name, so the names in each scene have to be
      // unique.
      std::function<void(KFbxNode*)> collect = [&](KFbxNode* node) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
          KFbxNode* child = node->GetChild(i);
          for (double seconds : times) {
            KTime t;
            t.SetSeconds(seconds);
            globals[child->GetName()].push_back(KFbxAffineMat44(child->EvaluateGlobalTransform(t)));
          }
          collect(child);
        }
      };
      collect(mScene->GetRootNode());
      // The keys move the chain: Bone1 rises from y 1 to 3, Bone2 turns with it.
      if (which == 1) {
        // This checks the test's own scene before anything is written: if the keys did not move
        // the bones, the round trip would prove nothing about animation. Bone2 ends at y = 3 + 3 *
        // sin(45 degrees), about 5.12.
        EXPECT_NEAR(globals["Bone1"][0].Get(3, 1), 1.0, 1e-9);
        EXPECT_NEAR(globals["Bone1"][2].Get(3, 1), 3.0, 1e-9);
        EXPECT_NEAR(globals["Bone2"][2].Get(3, 1), 3.0 + 3.0 * std::sin(M_PI / 4), 1e-9);
      }
      SetOptions(single, true);
      ASSERT_TRUE(Save(which == 0 ? "translator.dae" : "rig.dae"));
      EXPECT_TRUE(FollowsTheSchema());
      // The OBJ converter's counts: triangles, materials (its own default one
      // for meshes without), cameras and lights. It refuses the rig: a plain
      // mesh beside a morph controller makes it look for the morph's mesh
      // under its "#" reference ("Unable to resolve library reference"), a
      // valid document as the schema check shows.
      if (which == 0 && std::filesystem::exists("/usr/bin/assimp")) {
        const std::string info = Outside("/usr/bin/assimp info '" + mPath + "' 2>/dev/null", {mPath});
        // Reads the number behind a label in the program's report; -1 stands for a label that does
        // not occur and matches none of the expected counts.
        auto count = [&info](const char* key) {
          const size_t at = info.find(key);
          return at == std::string::npos ? -1L : std::strtol(info.c_str() + at + std::strlen(key), nullptr, 10);
        };
        EXPECT_EQ(count("Faces:"), which == 0 ? 5 : 10);
        EXPECT_EQ(count("Materials:"), which == 0 ? 2 : 1);
        EXPECT_EQ(count("Cameras:"), which == 0 ? 2 : 1);
        EXPECT_EQ(count("Lights:"), which == 0 ? 0 : 1);
      }
      KFbxScene* scene = ReadBack();
      // Each node is compared at all three times. This also covers nodes without keys of their
      // own, such as Bone2, which move with their parents.
      for (const auto& [name, expected] : globals) {
        SCOPED_TRACE(name);
        KFbxNode* read = Find(scene->GetRootNode(), name.c_str());
        ASSERT_NE(read, nullptr);
        for (size_t k = 0; k < expected.size(); ++k) {
          KTime t;
          t.SetSeconds(times[k]);
          const KFbxAffineMat44& after = read->EvaluateGlobalTransform(t);
          for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
              EXPECT_NEAR(after.Get(r, c), expected[k].Get(r, c), 1e-4) << "at " << times[k] << " s: " << r << "," << c;
        }
      }
      // Meshes (triangles), materials and texture files.
      auto triangles = [](KFbxNode* node) {
        // A polygon of n corners counts as n - 2 triangles, so the sum is 5 for this mesh whether
        // or not it was cut up on the way. A node without a mesh gives 0.
        long count = 0;
        if (auto* mesh = dynamic_cast<KFbxMesh*>(node ? node->GetNodeAttribute() : nullptr))
          for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            count += mesh->PolygonSize(p) - 2;
        return count;
      };
      for (const char* name : {"Model", "Body", "Prop"}) {
        KFbxNode* read = Find(scene->GetRootNode(), name);
        // Model is in the first scene, Body and Prop are in the second; names of the other scene
        // are passed over before the node is required to exist.
        if ((which == 0) != (std::string(name) == "Model")) continue;
        ASSERT_NE(read, nullptr) << name;
        // The stack's "-Pivot" node of a geometric transform comes back as a
        // child node holding the mesh where the kit placed it.
        if (KFbxNode* pivot = Find(read, (std::string(name) + "-Pivot").c_str())) {
          EXPECT_FALSE(single) << name;
          read = pivot;
          // Prop's own place (4, 0, 0) and the geometric shift of 5 along y together give (4, 5,
          // 0). Of the three meshes it is the one with a geometric transform.
          const KFbxVector4 at = read->EvaluateGlobalTransform().GetTranslation();
          EXPECT_NEAR(at[0], 4.0, 1e-5);
          EXPECT_NEAR(at[1], 5.0, 1e-5);
        }
        EXPECT_EQ(triangles(read), 5) << name;
      }
      const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
      // A set, so that a texture file used by several texture objects counts once.
      std::set<std::string> files;
      for (int i = 0; i < scene->GetSrcObjectCount(&textureClass); ++i)
        files.insert(static_cast<KFbxFileTexture*>(scene->GetSrcObject(&textureClass, i))->GetFileName());
      if (which == 0) {
        KFbxNode* model = Find(scene->GetRootNode(), "Model");
        std::set<std::string> materials;
        for (int i = 0; i < model->GetMaterialCount(); ++i)
          materials.insert(model->GetMaterial(i)->GetName());
        EXPECT_EQ(materials, (std::set<std::string>{"Photo", "Plain"}));
        EXPECT_EQ(files, (std::set<std::string>{"/maps/photo.png"}));
        // The first scene has no skin, morph or animation, so the rest concerns the rig alone.
        continue;
      }
      auto* body = static_cast<KFbxGeometry*>(Find(scene->GetRootNode(), "Body")->GetNodeAttribute());
      ASSERT_EQ(body->GetDeformerCount(KFbxDeformer::eSkin), 1);
      auto* readSkin = static_cast<KFbxSkin*>(body->GetDeformer(0, KFbxDeformer::eSkin));
      ASSERT_EQ(readSkin->GetClusterCount(), 3);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(std::string(readSkin->GetCluster(c)->GetLink()->GetName()), "Bone" + std::to_string(c));
        EXPECT_EQ(readSkin->GetCluster(c)->GetControlPointIndexCount(), c == 0 ? 3 : 2);
      }
      ASSERT_EQ(body->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
      EXPECT_EQ(static_cast<KFbxBlendShape*>(body->GetDeformer(0, KFbxDeformer::eBlendShape))->GetChannelCount(), 2);
      const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
      auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
      ASSERT_NE(stack, nullptr);
      auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
      KFbxAnimCurve* intensity = KColladaGetChannelCurve(
          static_cast<KFbxLight*>(Find(scene->GetRootNode(), "Spot")->GetNodeAttribute())->Intensity, layer, nullptr,
          false);
      ASSERT_NE(intensity, nullptr);
      // The last key is compared, whatever the number of keys: 40 percent for the light, and 60
      // degrees for the camera below.
      EXPECT_NEAR(intensity->GetKeyValue(intensity->GetKeyCount() - 1), 40.0, 1e-4);
      KFbxAnimCurve* fov = KColladaGetChannelCurve(
          static_cast<KFbxCamera*>(Find(scene->GetRootNode(), "Camera")->GetNodeAttribute())->FieldOfView, layer,
          nullptr, false);
      ASSERT_NE(fov, nullptr);
      EXPECT_NEAR(fov->GetKeyValue(fov->GetKeyCount() - 1), 60.0, 1e-4);
    }
  }
}

// A child that inherits as "RrSs" under a parent whose scaling turns
// non-uniform over time is sampled as matrices in both modes, although its
// own transform has no keys: the last sampled matrix under the parent at its
// last scaling is the kit's global transform at that time.
TEST_F(KFbxColladaWriterTest, InheritanceFollowsAnimatedScaling) {
  for (bool single : {false, true}) {
    SCOPED_TRACE(single ? "SingleMatrix" : "stack");
    mScene = KFbxScene::Create(mManager, "scene");
    mLayer = nullptr;
    KFbxNode* stretch = AddNode("Stretch");
    // At the start the parent's scaling is 1 on all axes, and only later does it stretch along X.
    // A writer that looked at the first moment alone would take the child for an ordinary one and
    // write its stack.
    AddKeys(stretch->LclScaling, "X", {{0.0, 1.0}, {1.0, 3.0}});
    KFbxNode* turned = AddNode("Turned", nullptr, stretch);
    WriterTestSetVector(turned->LclTranslation, 1, 2, 0);
    WriterTestSetVector(turned->LclRotation, 0, 0, 30);
    KTime end;
    end.SetSeconds(1.0);
    // The kit's result at one second is taken before the write and turned into the column form of
    // the document.
    const KitColladaColumnMatrix kit = KitColladaColumns(KFbxAffineMat44(turned->EvaluateGlobalTransform(end)));
    SetOptions(single, true);
    ASSERT_TRUE(Save());
    xmlNode* element = WriterTestFind(mRoot, "node", "name", "Turned");
    ASSERT_NE(KColladaFindChild(element, "matrix"), nullptr);
    xmlNode* output = WriterTestFind(mRoot, "source", "id", "Turned-Matrix-animation-output-transform");
    const std::vector<std::string> values = Floats(output);
    // 31 matrices for a node without any key: the range of the samples comes from the parent's
    // curve.
    ASSERT_EQ(values.size(), 31u * 16u);
    KitColladaColumnMatrix last{};
    // Matrix 30 is the last sample; its 16 numbers run row by row, so k / 4 is the row and k % 4
    // the column.
    for (int k = 0; k < 16; ++k)
      last[size_t(k / 4)][size_t(k % 4)] = std::stod(values[size_t(30 * 16 + k)]);
    KitColladaColumnMatrix parent = KitColladaIdentity();
    parent[0][0] = 3.0;
    // Other programs simply multiply the parent by the child. The sampled matrix must therefore
    // already contain what the kit's inheritance does differently, so that the plain product with
    // the parent's scaling of 3 gives the kit's result.
    const KitColladaColumnMatrix file = KitColladaProduct(parent, last);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(file[r][c], kit[r][c], 1e-5) << r << "," << c;
  }
}

// Vertex colours: a "-VERTEX_COLOR" source of R, G, B, A rows per layer, a
// "COLOR" input of that set per corner (in "vertices" when by control
// point), read back as the same colours; polygon groups give a warning.
TEST_F(KFbxColladaWriterTest, VertexColorsAndPolygonGroups) {
  SetOptions(false, false);
  KFbxMesh* mesh = MakeMesh(false, false);
  KFbxLayerElementVertexColor* colours = KFbxLayerElementVertexColor::Create(mesh, "");
  colours->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  colours->SetReferenceMode(KFbxLayerElement::eDirect);
  // One colour per corner, 11 in all. Red rises by a tenth from corner to corner and tells them
  // apart, while the other three values stay the same.
  for (int i = 0; i < 11; ++i) {
    const KFbxColor colour(i / 10.0, 0.25, 1.0, 0.5);
    colours->GetDirectArray().Add(&colour, 0);
  }
  mesh->GetLayer(0)->SetVertexColors(colours);
  // The groups are there to bring out the warning; the document has nothing to hold them.
  mesh->GetLayer(0)->SetPolygonGroups(KFbxLayerElementPolygonGroup::Create(mesh, ""));
  AddNode("Box", mesh);
  ASSERT_TRUE(Save());
  xmlNode* source = WriterTestFind(mRoot, "source", "id", "Box-VERTEX_COLOR0");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(source, "accessor"), "stride"), "4");
  const std::vector<std::string> values = Floats(source);
  // 11 corners with four values each. The second row below belongs to corner 1, whose red is 0.1.
  ASSERT_EQ(values.size(), 44u);
  EXPECT_EQ(std::vector<std::string>(values.begin() + 4, values.begin() + 8),
            (std::vector<std::string>{"0.100000", "0.250000", "1.000000", "0.500000"}));
  xmlNode* input = WriterTestFind(WriterTestFind(mRoot, "polylist"), "input", "semantic", "COLOR");
  ASSERT_NE(input, nullptr);
  // The set's number is the layer's, here 0, and it also ends the source's id.
  EXPECT_EQ(WriterTestAttr(input, "set"), "0");
  EXPECT_EQ(WriterTestAttr(input, "source"), "#Box-VERTEX_COLOR0");
  EXPECT_NE(
      std::find(mMessages.begin(), mMessages.end(), KString("Warning: Polygon groups are not supported (node Box)")),
      mMessages.end());
  EXPECT_TRUE(FollowsTheSchema());

  KFbxScene* scene = ReadBack();
  auto* read = dynamic_cast<KFbxMesh*>(Find(scene->GetRootNode(), "Box")->GetNodeAttribute());
  ASSERT_NE(read, nullptr);
  KFbxLayerElementVertexColor* readColours = read->GetLayer(0) ? read->GetLayer(0)->GetVertexColors() : nullptr;
  ASSERT_NE(readColours, nullptr);
  for (int corner = 0; corner < 11; ++corner) {
    // The reader is free to store the colours directly or through indices. The corner's number is
    // used as it is in the first case and sent through the index array in the second.
    const int at = readColours->GetReferenceMode() == KFbxLayerElement::eDirect
                       ? corner
                       : readColours->GetIndexArray().GetIntAt(corner);
    const KFbxVector4 colour = readColours->GetDirectArray().GetVector4Copy(at);
    // The reader takes R, G and B (alpha 1).
    EXPECT_NEAR(colour[0], corner / 10.0, 1e-6) << corner;
    EXPECT_NEAR(colour[1], 0.25, 1e-6) << corner;
    EXPECT_NEAR(colour[2], 1.0, 1e-6) << corner;
  }
}

// A patch (like a NURBS) is not COLLADA: a warning, and the node's geometry
// becomes a triangle mesh, written as such whatever the Triangulate option.
TEST_F(KFbxColladaWriterTest, PatchesAreTriangulated) {
  SetOptions(false, false);
  // Sheet plain, Cloth with a material and a skin.
  std::vector<std::pair<KFbxNode*, KFbxPatch*>> surfaces;
  for (const char* name : {"Sheet", "Cloth"}) {
    KFbxPatch* patch = KFbxPatch::Create(mScene, name);
    // Four by four Bezier points form a single patch, with 16 points in a grid and a slight ripple
    // in z, so that the surface is not flat.
    patch->InitControlPoints(4, KFbxPatch::eBezier, 4, KFbxPatch::eBezier);
    patch->SetStep(4, 4);
    for (int i = 0; i < 16; ++i)
      patch->SetControlPointAt(KFbxVector4(i % 4, i / 4, 0.1 * (i % 3), 1), i);
    surfaces.emplace_back(AddNode(name, patch), patch);
  }
  surfaces[1].first->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Paper"));
  // The weights refer to the patch's 16 control points, and the skin has to be carried over to the
  // triangle mesh that takes the patch's place in the document.
  AddSkin(surfaces[1].second, {{{0, 1.0}, {5, 0.5}}, {{5, 0.5}, {15, 1.0}}});
  const std::string before = WriterTestSavedScene(mManager, mScene, mDir / "before.fbx");
  const int objects = mScene->GetSrcObjectCount();
  ASSERT_TRUE(Save());
  // The triangle meshes are made for the write and must be gone afterwards; the count would show
  // any object left in the scene.
  EXPECT_EQ(mScene->GetSrcObjectCount(), objects);
  EXPECT_NE(std::find(mMessages.begin(), mMessages.end(),
                      KString("Warning: Nurbs and Patches not supported by COLLADA. Node Sheet will be triangulated.")),
            mMessages.end());
  EXPECT_NE(WriterTestFind(mRoot, "geometry", "id", "Sheet-lib"), nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "instance_geometry"), "url"), "#Sheet-lib");
  EXPECT_NE(WriterTestFind(mRoot, "geometry", "id", "Cloth-lib"), nullptr);
  EXPECT_NE(WriterTestFind(mRoot, "instance_controller"), nullptr);
  std::vector<std::string> vcount;
  std::istringstream counts(WriterTestText(WriterTestFind(mRoot, "vcount")));
  for (std::string count; counts >> count;)
    vcount.push_back(count);
  EXPECT_FALSE(vcount.empty());
  // Each polygon has three corners although Triangulate is off. The list was checked not to be
  // empty before, since an empty one would pass this comparison.
  EXPECT_EQ(std::count(vcount.begin(), vcount.end(), "3"), long(vcount.size()));
  // The document is written from triangle meshes of the patches; the
  // caller's nodes keep their patches, and the scene is saved as before.
  for (const auto& [node, patch] : surfaces)
    EXPECT_EQ(node->GetNodeAttribute(), patch) << node->GetName();
  EXPECT_EQ(WriterTestSavedScene(mManager, mScene, mDir / "after.fbx"), before);
  const std::string firstText = WriterTestDocumentWithoutTimes(mPath);
  // The same document as the scene whose patches the kit turned into their
  // triangle meshes gives.
  for (const auto& [node, patch] : surfaces)
    ASSERT_TRUE(KFbxGeometryConversion(mManager).ConvertNodeToTriangles(node));
  // This time the kit has replaced the patches itself before the write. An equal document shows
  // that the writer's temporary meshes are the same as those of a lasting conversion.
  ASSERT_TRUE(Save("converted.dae"));
  EXPECT_EQ(WriterTestDocumentWithoutTimes(mPath), firstText);
}

// Triangulate: a convex polygon is a fan from its first corner; a concave one
// goes through the kit's planar polygon triangulator, so that its triangles
// cover it without overlapping (their areas add up to the polygon's).
TEST_F(KFbxColladaWriterTest, ConcavePolygonsAreTriangulatedInside) {
  // The first polygon tells a simple fan from a correct division. A fan from corner 0 would give
  // triangles of area 8, -2 and 4: the sum is 10 as well, but the negative one lies partly outside
  // the shape.
  SetOptions(false, true);
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
  // An arrow head of area 10, concave at (2, 1), and a unit square beside it.
  const double points[][2] = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {5, 0}, {6, 0}, {6, 1}, {5, 1}};
  mesh->InitControlPoints(9);
  for (int i = 0; i < 9; ++i)
    mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], 0, 1), i);
  for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2, 3, 4}, std::vector<int>{5, 6, 7, 8}}) {
    mesh->BeginPolygon();
    for (int index : polygon)
      mesh->AddPolygon(index);
    mesh->FinishPolygon();
  }
  AddNode("Arrow", mesh);
  ASSERT_TRUE(Save());
  xmlNode* triangles = WriterTestFind(mRoot, "triangles");
  ASSERT_NE(triangles, nullptr);
  // The five-cornered arrow head gives 3 triangles and the square 2.
  EXPECT_EQ(WriterTestAttr(triangles, "count"), "5");
  std::istringstream in(WriterTestText(KColladaFindChild(triangles, "p")));
  std::vector<int> p;
  for (int value; in >> value;)
    p.push_back(value);
  // The mesh has no normals, so "p" holds a single number per corner, the point: 5 triangles with
  // 3 corners each.
  ASSERT_EQ(p.size(), 15u);
  // Signed areas: all positive (the polygon's winding), summing to 10 and 1.
  double arrow = 0, quad = 0;
  for (size_t t = 0; t < 5; ++t) {
    const double* a = points[p[3 * t]];
    const double* b = points[p[3 * t + 1]];
    const double* c = points[p[3 * t + 2]];
    // Half the cross product of two sides, positive when the corners run counterclockwise, as both
    // polygons do. Asking for a positive area in each triangle is what rules out the plain fan.
    const double area = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    EXPECT_GT(area, 0.0) << t;
    (t < 3 ? arrow : quad) += area;
  }
  EXPECT_NEAR(arrow, 10.0, 1e-12);
  EXPECT_NEAR(quad, 1.0, 1e-12);
  // The quad is the fan 5 6 7, 5 7 8.
  EXPECT_EQ(std::vector<int>(p.begin() + 9, p.end()), (std::vector<int>{5, 6, 7, 5, 7, 8}));
}

// Materials with textures on their channels (one a layered texture), layer
// textures on a second layer and with a material of their own: the write
// leaves every mesh's layer elements, every material's textures and every
// node's materials as they were and no object of its own behind, so that
// writing again gives the same document.
TEST_F(KFbxColladaWriterTest, TexturedSceneIsKeptAndWrittenAgainTheSame) {
  SetOptions(false, true);
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  KFbxSurfacePhong* green = KFbxSurfacePhong::Create(mScene, "Green");
  AddDiffuseTexture(red, "wood");
  AddDiffuseTexture(green, "stone");
  // A layered texture groups two file textures under one channel of Red, the case in which a
  // material's texture is not itself a file.
  KFbxLayeredTexture* layered = KFbxLayeredTexture::Create(mScene, "mix");
  for (const char* name : {"moss", "rust"}) {
    KFbxFileTexture* part = KFbxFileTexture::Create(mScene, name);
    part->SetFileName((std::string("/maps/") + name + ".png").c_str());
    layered->ConnectSrcObject(part);
  }
  red->EmissiveColor.ConnectSourceObject(layered);
  KFbxMesh* boxMesh = MakeMesh(true, true);  // polygons 0 and 2 Red, 1 Blue
  KFbxNode* box = AddNode("Box", boxMesh);
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  // Layer 1: UVs and a decal of the polygons' materials.
  boxMesh->CreateLayer();
  KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(boxMesh, "decalUV");
  uvs->SetMappingMode(KFbxLayerElement::eByControlPoint);
  for (int i = 0; i < 7; ++i) {
    const KFbxVector2 uv(0.1 * i, 1.0 - 0.1 * i);
    uvs->GetDirectArray().Add(&uv, 13);
  }
  boxMesh->GetLayer(1)->SetUVs(uvs, KFbxLayerElement::eDiffuseTextures);
  KFbxFileTexture* decal = KFbxFileTexture::Create(mScene, "decal");
  decal->SetFileName("/maps/decal.png");
  // With UseMaterial set, the decal belongs to the materials of the polygons that it covers; the
  // texture "glow" below leaves it unset and gets a material of its own in the document.
  const bool useMaterial = true;
  decal->UseMaterial.SetValue(&useMaterial, eKFbxBool);
  KFbxLayerElementTexture* decals = KFbxLayerElementTexture::Create(boxMesh, "");
  decals->SetMappingMode(KFbxLayerElement::eAllSame);
  decals->SetReferenceMode(KFbxLayerElement::eDirect);
  // The array takes the address of a KFbxObject pointer, so the texture is first put into a
  // variable of that type.
  KFbxObject* decalObject = decal;
  decals->GetDirectArray().Add(&decalObject, 20);
  boxMesh->GetLayer(1)->SetTextures(KFbxLayerElement::eDiffuseTextures, decals);
  // Plain: no material element; a layer texture with a material of its own.
  KFbxMesh* plainMesh = MakeMesh(false, false);
  KFbxNode* plain = AddNode("Plain", plainMesh);
  plain->AddMaterial(green);
  KFbxFileTexture* glow = KFbxFileTexture::Create(mScene, "glow");
  glow->SetFileName("/maps/glow.png");
  KFbxLayerElementTexture* glows = KFbxLayerElementTexture::Create(plainMesh, "");
  glows->SetMappingMode(KFbxLayerElement::eAllSame);
  glows->SetReferenceMode(KFbxLayerElement::eDirect);
  KFbxObject* glowObject = glow;
  glows->GetDirectArray().Add(&glowObject, 20);
  plainMesh->GetLayer(0)->SetTextures(16, glows);

  // The state to keep is recorded twice: as the saved text of the whole scene, and as the number
  // of its objects.
  const std::string before = WriterTestSavedScene(mManager, mScene, mDir / "before.fbx");
  const int objects = mScene->GetSrcObjectCount();
  ASSERT_TRUE(Save("first.dae"));
  // The document carries what the conversion gave it.
  EXPECT_NE(WriterTestFind(mRoot, "material", "id", "glow-emission-Material"), nullptr);
  EXPECT_NE(WriterTestFind(mRoot, "image", "id", "decal-image"), nullptr);
  // The checks from here on name single parts, so that a failure shows at once which element was
  // not put back. The comparison of the saved texts at their end covers the rest of the scene.
  EXPECT_EQ(mScene->GetSrcObjectCount(), objects);
  EXPECT_EQ(boxMesh->GetLayerCount(), 2);
  EXPECT_EQ(boxMesh->GetLayer(1)->GetTextures(KFbxLayerElement::eDiffuseTextures), decals);
  EXPECT_EQ(boxMesh->GetLayer(1)->GetUVs(KFbxLayerElement::eDiffuseTextures), uvs);
  EXPECT_EQ(boxMesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures), nullptr);
  EXPECT_EQ(plainMesh->GetLayer(0)->GetTextures(16), glows);
  EXPECT_EQ(plainMesh->GetLayer(0)->GetMaterials(), nullptr);
  EXPECT_EQ(red->EmissiveColor.GetSourceObject(0), layered);
  EXPECT_EQ(plain->GetMaterialCount(), 1);
  EXPECT_EQ(WriterTestSavedScene(mManager, mScene, mDir / "after.fbx"), before);

  // The times are left out, because the two documents may be written in different seconds.
  const std::string firstText = WriterTestDocumentWithoutTimes(mDir / "first.dae");
  ASSERT_TRUE(Save("second.dae"));
  EXPECT_EQ(WriterTestDocumentWithoutTimes(mDir / "second.dae"), firstText);
  // A second write must leave the scene alone as well, and not only the first.
  EXPECT_EQ(WriterTestSavedScene(mManager, mScene, mDir / "again.fbx"), before);
}
