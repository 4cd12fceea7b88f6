// The COLLADA reader on small hand-written documents: open, asset, version,
// clips, nodes and instances, transforms and the messages.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/formats/collada/tests/KitColladaFixture.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/base/time/KTime.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/scene/document/KFbxDisplayLayer.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <libxml/parser.h>

#include <cmath>
#include <map>
#include <string>

namespace {

KFbxVector4 ReaderTestVector(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2]);
}

// Compares the first three components to within 1e-9; the fourth is not looked at. The text names
// the row or property in a failure, as many checks share these lines.
void ReaderTestExpectVector(const KFbxVector4& actual, double x, double y, double z, const char* what) {
  EXPECT_NEAR(actual[0], x, 1e-9) << what;
  EXPECT_NEAR(actual[1], y, 1e-9) << what;
  EXPECT_NEAR(actual[2], z, 1e-9) << what;
}

TEST_F(KitColladaTest, ReadsANodeTree) {
  // The first argument goes beside the visual scene (libraries, animations), the second holds the
  // nodes inside it. Node "b" has no name attribute, so its id is expected as its name below.
  KFbxScene* scene = Read(SceneDocument("", "<node id=\"a\" name=\"A\"><node id=\"b\"/></node>"));
  KFbxNode* a = Find(scene->GetRootNode(), "A");
  ASSERT_NE(a, nullptr) << Messages();
  ASSERT_EQ(a->GetChildCount(), 1);
  EXPECT_STREQ(a->GetChild(0)->GetName(), "b");
  // The id is kept apart from the name: the node is found as "A" but still knows that the document
  // calls it "a".
  EXPECT_STREQ(KColladaGetObjectId(a).Text(), "a");
  // A leaf without instances gets a null, an inner node nothing.
  EXPECT_NE(dynamic_cast<KFbxNull*>(a->GetChild(0)->GetNodeAttribute()), nullptr);
  EXPECT_EQ(a->GetNodeAttribute(), nullptr);
}

TEST_F(KitColladaTest, VersionMessages) {
  struct Row {
    const char* version;
    const char* message;  // "" for none
  };
  for (const Row& row : {Row{"1.4.1", ""}, Row{"1.3.1", "Warning: Old Collada format (1.3.1). This format"},
                         Row{"1.5.0", "Warning: Collada format (1.5.0)  newer than supported format 1.4.*."},
                         Row{"", "Warning: Old Collada format ()."}}) {
    std::string text = SceneDocument("", "");
    // Replaces the five characters of the first "1.4.1" in the text, so the helper's document must
    // carry its version before any other such text. The last row leaves an empty version, which is
    // reported as an old format.
    text.replace(text.find("1.4.1"), 5, row.version);
    Read(text);
    if (*row.message)
      EXPECT_TRUE(HasMessage(row.message)) << row.version << "\n" << Messages();
    else
      EXPECT_FALSE(HasMessage("format")) << Messages();
  }
}

TEST_F(KitColladaTest, AssetAxesUnitAndInfo) {
  struct Row {
    const char* upAxis;
    // Axes are given by number, 1 for X, 2 for Y and 3 for Z, and a minus sign means the opposite
    // direction. They are handed to Build as they stand.
    int up, front;
    bool warning;
  };
  // The last row shows that the axis names are matched with their case: "z_up" is not taken for
  // "Z_UP" but gives a warning and the same axes as Y_UP.
  for (const Row& row :
       {Row{"Z_UP", 3, -2, false}, Row{"X_UP", 1, 2, false}, Row{"Y_UP", 2, 2, false}, Row{"z_up", 2, 2, true}}) {
    const std::string asset = std::string("<asset><title>Two words</title><unit meter=\"0.01\"/><up_axis>") +
                              row.upAxis + "</up_axis></asset>";
    KFbxScene* scene =
        Read(Document("<library_visual_scenes><visual_scene id=\"s\"/></library_visual_scenes>"
                      "<scene><instance_visual_scene url=\"#s\"/></scene>",
                      asset));
    KFbxAxisConvention axes, expected;
    KFbxUnitScale unit;
    ASSERT_TRUE(mReader->GetAxisAndUnit(axes, unit));
    expected.Build(row.up, row.front, 0);
    EXPECT_TRUE(axes == expected) << row.upAxis;
    // The factor counts centimetres in one unit: meter="0.01" is one centimetre and gives 1.0. The
    // document without an asset at the end counts in metres and gives 100.0.
    EXPECT_DOUBLE_EQ(unit.scaleFactor, 1.0);
    EXPECT_TRUE(scene->GetGlobalSettings()->GetAxisSystem() == expected) << row.upAxis;
    EXPECT_EQ(HasMessage("Unrecognized up_axis value: z_up"), row.warning);
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_STREQ(scene->GetDocumentInfo()->mTitle.Text(), "Two");
  }
  // No asset: no axes or unit reported, the COLLADA metre for unit factors.
  Read(
      Document("<library_visual_scenes><visual_scene id=\"s\"/></library_visual_scenes>"
               "<scene><instance_visual_scene url=\"#s\"/></scene>",
               ""));
  KFbxAxisConvention axes;
  KFbxUnitScale unit;
  // Axes and unit are reported as absent, yet GetDocumentUnit still answers with the metre.
  // Callers can so tell a default from what the document states.
  EXPECT_FALSE(mReader->GetAxisAndUnit(axes, unit));
  EXPECT_DOUBLE_EQ(mReader->GetDocumentUnit().scaleFactor, 100.0);
}

// Every message is also a detail of the manager's notice log entry for file
// reading and writing problems, each text once; errors too.
TEST_F(KitColladaTest, MessagesReachTheManagersNoticeLog) {
  // The log has to exist before the documents are read, as it is the reading that adds the
  // messages to it.
  KFbxNoticeLog* log = KFbxNoticeLog::Create(mManager, nullptr, "");
  ASSERT_NE(log, nullptr);
  std::string text = SceneDocument("", "");
  text.replace(text.find("1.4.1"), 5, "1.5.0");
  // The same document is read twice and gives the same warning twice. With the error of the third
  // read that makes three messages, but only two details are expected.
  Read(text);
  Read(text);
  bool ok = true;
  Read("<?xml version=\"1.0\"?><scene/>", &ok);
  EXPECT_FALSE(ok);
  KFbxNoticeKind* kind = log->FindKind(eKFbxNoticeFileIONotification);
  ASSERT_NE(kind, nullptr);
  std::vector<std::string> details;
  for (const KString& detail : kind->details)
    details.push_back(detail.Text());
  ASSERT_EQ(details.size(), 2u) << ::testing::PrintToString(details);
  // rfind with position 0 looks at the start of the text only, so a result of 0 means "begins
  // with". What follows in the message is left open.
  EXPECT_EQ(details[0].rfind("Warning: Collada format (1.5.0)  newer than supported format 1.4.*.", 0), 0u);
  EXPECT_EQ(details[1].rfind("ERROR: Unable to parse xml/dae file: the root element is <scene>", 0), 0u);
  // The log belongs to the manager and was made by this test, so the test takes it away again when
  // done.
  KFbxNoticeLog::Destroy(mManager);
}

TEST_F(KitColladaTest, FailuresOfOpenAndRead) {
  KFbxColladaReader reader(mManager, 0);
  EXPECT_FALSE(reader.OpenFileByName((mDir / "missing.dae").c_str()));
  EXPECT_EQ(reader.GetLastErrorCode(), int(KFbxReader::eFileNotOpened));
  // Nothing was opened, so there is nothing to close and CloseFile answers false.
  EXPECT_FALSE(reader.CloseFile());
  // Not XML, or XML cut short: the parser's first error and its line.
  const struct {
    const char* name;
    const char* text;
    const char* start;   // of the message, after "Unable to parse xml/dae file: "
    const char* parser;  // the parser's words in it
  } broken[] = {
      {"empty", "", "line 1: ", "empty"},
      {"text", "some words\n", "line 1: ", "'<' not found"},
      {"cut in a tag", "<COLLADA><open>", "line 1: ", "Premature end of data in tag open"},
      {"cut after lines", "<?xml version=\"1.0\"?>\n<COLLADA>\n  <asset>\n    <unit",
       "line 4: ", "Premature end of data in tag asset line 3"},
  };
  // One reader goes through all the broken files. Each failed open must replace the error of the
  // one before and leave the reader ready for the next.
  for (const auto& row : broken) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(reader.OpenFileByName(Write("bad.dae", row.text).c_str()));
    EXPECT_EQ(reader.GetLastErrorCode(), int(KFbxReader::eFileCorrupted));
    const std::string message = reader.GetLastErrorText();
    // The message must begin with the fixed text and the line number. The parser's own words are
    // only searched for, since more text may stand around them.
    EXPECT_EQ(message.rfind(std::string("Unable to parse xml/dae file: ") + row.start, 0), 0u) << message;
    EXPECT_NE(message.find(row.parser), std::string::npos) << message;
  }
  // A root other than COLLADA fails the read.
  bool ok = true;
  // This text is well-formed XML, so the parser accepts it; it is the check of the root element
  // that refuses it.
  Read("<?xml version=\"1.0\"?><scene/>", &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(HasMessage("ERROR: Unable to parse xml/dae file: the root element is <scene>, not <COLLADA>"));
  // Null and foreign documents.
  EXPECT_FALSE(mReader->ReadDocument(nullptr));
  EXPECT_EQ(mReader->GetLastErrorCode(), int(KFbxReader::eStreamOptionsNotSet));
  // Missing scene parts are errors, the read goes on.
  Read(Document(""));
  EXPECT_TRUE(HasMessage("ERROR: There is no <scene> element in this COLLADA file."));
  // The scene names "#nope" while the library of visual scenes is empty, so the reference cannot
  // be resolved. The id is given in the message without its "#".
  Read(Document("<scene><instance_visual_scene url=\"#nope\"/></scene><library_visual_scenes/>"));
  EXPECT_TRUE(HasMessage("There is no <visual_scene> element with ID \"nope\"."));
}

TEST_F(KitColladaTest, ClipsBecomeTakesAndStacks) {
  // Two animations with keys at times 0 and 1: a1 moves the box in X from 1 to 2, a2 in Y from 3
  // to 4. They are told apart by the channel they drive.
  const std::string animations =
      "<library_animations>"
      "<animation id=\"a1\"><source id=\"t1\"><float_array>0 1</float_array><technique_common><accessor count=\"2\"/>"
      "</technique_common></source><source id=\"v1\"><float_array>1 2</float_array><technique_common>"
      "<accessor count=\"2\"/></technique_common></source><sampler id=\"s1\"><input semantic=\"INPUT\" source=\"#t1\"/>"
      "<input semantic=\"OUTPUT\" source=\"#v1\"/></sampler><channel source=\"#s1\" "
      "target=\"box/translate.X\"/></animation>"
      "<animation id=\"a2\"><source id=\"t2\"><float_array>0 1</float_array><technique_common><accessor count=\"2\"/>"
      "</technique_common></source><source id=\"v2\"><float_array>3 4</float_array><technique_common>"
      "<accessor count=\"2\"/></technique_common></source><sampler id=\"s2\"><input semantic=\"INPUT\" source=\"#t2\"/>"
      "<input semantic=\"OUTPUT\" source=\"#v2\"/></sampler><channel source=\"#s2\" "
      "target=\"box/translate.Y\"/></animation>"
      "</library_animations>";
  // The sid is what the channels refer to: "box/translate.X" is the node's id, the sid of one of
  // its elements and the component.
  const std::string nodes = "<node id=\"box\"><translate sid=\"translate\">0 0 0</translate></node>";
  // Without clips: one stack "Take 001".
  KFbxScene* scene = Read(SceneDocument(animations, nodes));
  // Take entries are made from the clips of the document. Without clips the list is empty,
  // although the scene still gets a stack for its animation.
  EXPECT_EQ(mReader->GetTakeEntries()->GetCount(), 0);
  KFbxAnimStack* take = KFbxFindAnimStack(scene, "Take 001");
  ASSERT_NE(take, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(take->GetMember(KFbxAnimLayer::ClassId(), 0));
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->GetName(), "Layer0");
  KFbxNode* box = Find(scene->GetRootNode(), "box");
  KFbxAnimCurve* x = KColladaGetChannelCurve(box->LclTranslation, layer, "X", false);
  ASSERT_NE(x, nullptr);
  // Key 1 is the one at time 1, so the second output value of a1, 2, is expected.
  EXPECT_FLOAT_EQ(x->GetKeyValue(1), 2.0f);
  // Two clips, the first also listing a2: a2 goes to the first clip only.
  const std::string clips =
      "<library_animation_clips><animation_clip id=\"walk\"><instance_animation url=\"#a1\"/>"
      "<instance_animation url=\"#a2\"/></animation_clip><animation_clip id=\"run\">"
      "<instance_animation url=\"#a2\"/></animation_clip></library_animation_clips>";
  // The clips stand before the animations they name, so the references have to be resolved
  // whatever the order of the libraries.
  scene = Read(SceneDocument(clips + animations, nodes));
  // Both clips are listed as takes, but "run" gets no stack: its only animation, a2, has already
  // gone to "walk". The default "Take 001" is not made either, as no animation is left over.
  ASSERT_EQ(mReader->GetTakeEntries()->GetCount(), 2);
  EXPECT_STREQ(mReader->GetTakeEntries()->GetAt(0)->mName.Text(), "walk");
  EXPECT_NE(KFbxFindAnimStack(scene, "walk"), nullptr);
  EXPECT_EQ(KFbxFindAnimStack(scene, "run"), nullptr);
  EXPECT_EQ(KFbxFindAnimStack(scene, "Take 001"), nullptr);
  // A reused reader starts each open afresh.
  KFbxColladaReader reader(mManager, 0);
  const std::string path = Write("clips.dae", SceneDocument(clips + animations, nodes));
  // The second open follows without a close between. If the entries of the first were kept, there
  // would be four takes instead of two.
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  EXPECT_EQ(reader.GetTakeEntries()->GetCount(), 2);
}

// "instance_node" names nodes of the visual scene as well as library nodes:
// each instance is a copy of the node's tree; one of its own ancestor is
// refused. assimp's two teapots, one instancing the other, are both read.
TEST_F(KitColladaTest, InstanceNodeFindsNodesAnywhere) {
  const std::string geometry =
      "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array>0 0 0 1 0 0 0 1 0</float_array>"
      "<technique_common><accessor count=\"3\" stride=\"3\"/></technique_common></source>"
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"
      "</mesh></geometry></library_geometries>";
  // Three cases in one document: Pot has a mesh and a child, Copy instances Pot, and Loop
  // instances itself, which would go on without end if it were followed.
  KFbxScene* scene = Read(SceneDocument(
      geometry,
      "<node id=\"pot\" name=\"Pot\"><instance_geometry url=\"#g\"/><node id=\"lid\" name=\"Lid\"/></node>"
      "<node id=\"copy\" name=\"Copy\"><translate>5 0 0</translate><instance_node url=\"#pot\"/></node>"
      "<node id=\"loop\" name=\"Loop\"><instance_node url=\"#loop\"/></node>"));
  KFbxNode* copy = Find(scene->GetRootNode(), "Copy");
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetChildCount(), 1);
  KFbxNode* instance = copy->GetChild(0);
  EXPECT_STREQ(instance->GetName(), "Pot");
  // The instance is a node of its own. The original stays in its place in the tree and is not
  // moved below Copy.
  EXPECT_NE(instance, Find(scene->GetRootNode(), "Pot"));
  EXPECT_NE(dynamic_cast<KFbxMesh*>(instance->GetNodeAttribute()), nullptr);
  ASSERT_EQ(instance->GetChildCount(), 1);
  EXPECT_STREQ(instance->GetChild(0)->GetName(), "Lid");
  EXPECT_EQ(Find(scene->GetRootNode(), "Loop")->GetChildCount(), 0);
  EXPECT_TRUE(HasMessage("instantiates itself through <instance_node>")) << Messages();

  const std::filesystem::path teapots = "/usr/share/assimp/models/Collada/teapot_instancenodes.DAE";
  // A plain return, not a skip: the checks above have run and passed, and only the sample file is
  // missing.
  if (!std::filesystem::exists(teapots)) return;
  KFbxScene* sample = KFbxScene::Create(mManager, "");
  KFbxColladaReader reader(mManager, 0);
  ASSERT_TRUE(reader.OpenFileByName(teapots.c_str()) && reader.ReadDocument(sample));
  int meshNodes = 0;
  // A std::function and not a plain lambda, because the body calls itself by name for the
  // children.
  std::function<void(KFbxNode*)> count = [&](KFbxNode* node) {
    // The comparison adds 1 for a node whose default attribute is a mesh and 0 for the others. Two
    // are expected, the teapot and its instance.
    meshNodes += dynamic_cast<KFbxMesh*>(node->GetNodeAttribute()) != nullptr;
    for (int i = 0; i < node->GetChildCount(); ++i)
      count(node->GetChild(i));
  };
  count(sample->GetRootNode());
  EXPECT_EQ(meshNodes, 2);
}

TEST_F(KitColladaTest, NodeRows) {
  // The two geometries have the same shape but different ids and names, so the checks can tell
  // which one a node received. The library node has a child, to show that an instance brings its
  // whole tree.
  const std::string libraries =
      "<library_geometries>"
      "<geometry id=\"g1\" name=\"G1\"><mesh><source id=\"p1\"><float_array>0 0 0 1 0 0 0 1 0</float_array>"
      "<technique_common><accessor count=\"3\" stride=\"3\"/></technique_common></source>"
      "<vertices id=\"v1\"><input semantic=\"POSITION\" source=\"#p1\"/></vertices>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v1\" offset=\"0\"/><p>0 1 "
      "2</p></triangles></mesh></geometry>"
      "<geometry id=\"g2\" name=\"G2\"><mesh><source id=\"p2\"><float_array>0 0 0 1 0 0 0 1 0</float_array>"
      "<technique_common><accessor count=\"3\" stride=\"3\"/></technique_common></source>"
      "<vertices id=\"v2\"><input semantic=\"POSITION\" source=\"#p2\"/></vertices>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v2\" offset=\"0\"/><p>0 1 "
      "2</p></triangles></mesh></geometry>"
      "</library_geometries>"
      "<library_nodes><node id=\"lib\"><node id=\"libchild\"/></node></library_nodes>";
  // Each node stands for one rule: a camera name that is passed over, two geometries on one node,
  // a joint, a node instanced twice and an unknown element.
  const std::string nodes =
      "<node id=\"persp\"><node id=\"hidden\"/></node>"
      "<node id=\"two\" layer=\"L\"><instance_geometry url=\"#g1\"/><instance_geometry url=\"#g2\"/></node>"
      "<node id=\"joint\" type=\"JOINT\" layer=\"L\"/>"
      "<node id=\"copies\"><instance_node url=\"#lib\"/><instance_node url=\"#lib\"/></node>"
      "<node id=\"odd\"><bogus/></node>";
  KFbxScene* scene = Read(SceneDocument(libraries, nodes));
  KFbxNode* root = scene->GetRootNode();
  // The node "persp" is dropped together with everything below it, so "hidden" is missing too. The
  // warning checked next is all that is left of them.
  EXPECT_EQ(Find(root, "persp"), nullptr);
  EXPECT_EQ(Find(root, "hidden"), nullptr);
  EXPECT_TRUE(HasMessage("Warning: Camera persp will not be imported."));
  KFbxNode* two = Find(root, "two");
  ASSERT_NE(two, nullptr);
  // A kit node carries the first geometry itself, and each further one goes to a child named after
  // the geometry. Here G1 is the attribute of "two", and G2 is its only child.
  EXPECT_STREQ(two->GetNodeAttribute()->GetName(), "G1");
  ASSERT_EQ(two->GetChildCount(), 1);
  EXPECT_STREQ(two->GetChild(0)->GetName(), "G2");
  KFbxNode* joint = Find(root, "joint");
  auto* skeleton = dynamic_cast<KFbxSkeleton*>(joint->GetNodeAttribute());
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(int(skeleton->GetSkeletonType()), 2);
  KFbxNode* copies = Find(root, "copies");
  ASSERT_EQ(copies->GetChildCount(), 2);
  // Each instance makes its own copy of the library node, with its own child. Later changes to one
  // copy therefore do not reach the other.
  EXPECT_NE(copies->GetChild(0), copies->GetChild(1));
  EXPECT_EQ(copies->GetChild(1)->GetChildCount(), 1);
  EXPECT_TRUE(HasMessage("ERROR: Structure bogus unknown"));
  // One display layer "L" with the three nodes of the two layered elements.
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  // The attribute layer="L" stands on two nodes, but the name makes only one display layer, which
  // both join.
  ASSERT_EQ(scene->GetSrcObjectCount(&layerClass), 1);
  auto* layer = static_cast<KFbxDisplayLayer*>(scene->GetSrcObject(&layerClass, 0));
  EXPECT_TRUE(layer->IsMember(two));
  EXPECT_TRUE(layer->IsMember(joint));
}

// A node's "layer" is a list of layer names: each names a display layer of
// the scene. A kit node belongs to one display layer: the node, and each
// further node of its instances, joins the first named, with a warning
// when it names others.
TEST_F(KitColladaTest, LayerAttributeListsLayerNames) {
  const std::string libraries =
      "<library_geometries><geometry id=\"g1\" name=\"G1\"><mesh><source id=\"p1\"><float_array>0 0 0 1 0 0 0 1 "
      "0</float_array><technique_common><accessor count=\"3\" stride=\"3\"/></technique_common></source>"
      "<vertices id=\"v1\"><input semantic=\"POSITION\" source=\"#p1\"/></vertices><triangles count=\"1\">"
      "<input semantic=\"VERTEX\" source=\"#v1\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
      "</library_geometries>";
  // The lamp names two layers and has two geometries, hence a second node. The door names one
  // layer twice, with blanks and a tab around it. The last has blanks only and so names none.
  const std::string nodes =
      "<node id=\"lamp\" layer=\"front glowing\"><instance_geometry url=\"#g1\"/>"
      "<instance_geometry url=\"#g1\"/></node>"
      "<node id=\"door\" layer=\" front\tfront \"/>"
      "<node id=\"none\" layer=\"  \"/>";
  KFbxScene* scene = Read(SceneDocument(libraries, nodes));
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* lamp = Find(root, "lamp");
  KFbxNode* door = Find(root, "door");
  KFbxNode* none = Find(root, "none");
  ASSERT_TRUE(lamp && door && none);
  ASSERT_EQ(lamp->GetChildCount(), 1);
  std::map<std::string, KFbxDisplayLayer*> layers;
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  // The layers are gathered by name because their order in the scene is of no interest here.
  for (int i = 0; i < scene->GetSrcObjectCount(&layerClass); ++i) {
    auto* layer = static_cast<KFbxDisplayLayer*>(scene->GetSrcObject(&layerClass, i));
    layers[layer->GetName()] = layer;
  }
  // Exactly two: the repeated "front" makes no second layer and the blank attribute none.
  // "glowing" exists although no node joins it.
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_TRUE(layers.count("front") && layers.count("glowing"));
  for (KFbxNode* node : {lamp, lamp->GetChild(0)}) {
    EXPECT_TRUE(layers["front"]->IsMember(node)) << node->GetName();
    // Membership is a connection from the node to the layer, so counting the display layers a node
    // leads to shows that it joined "front" and nothing else.
    EXPECT_EQ(node->GetDstObjectCount(&layerClass), 1) << node->GetName();
  }
  EXPECT_TRUE(HasMessage("Node \"lamp\" is in the display layers \"front\", \"glowing\"; it joins \"front\" only"))
      << Messages();
  EXPECT_TRUE(layers["front"]->IsMember(door));
  EXPECT_EQ(door->GetDstObjectCount(&layerClass), 1);
  // A name given twice names no other layer, so there is nothing to warn about.
  EXPECT_FALSE(HasMessage("Node \"door\"")) << Messages();
  EXPECT_EQ(none->GetDstObjectCount(&layerClass), 0);
}

TEST_F(KitColladaTest, TransformRows) {
  struct Row {
    const char* name;
    const char* elements;
    KFbxVector4 translation, rotation, scaling;
    int order;
    bool baked;
  };
  // In the first row the turns stand as Z, Y, X, so X acts first, which is order 0 with angles 10,
  // 20, 30. In the last, the matrix columns are (2,0,0), (0,0,3) and (0,-4,0): their lengths give
  // the scales 2, 3, 4, and Y going to Z is a turn of 90 about X.
  const Row rows[] = {
      {"fitting TRS",
       "<translate>1 2 3</translate><rotate sid=\"rotateZ\">0 0 1 30</rotate><rotate sid=\"rotateY\">0 1 0 20</rotate>"
       "<rotate sid=\"rotateX\">1 0 0 10</rotate><scale>2 2 2</scale>",
       {1, 2, 3},
       {10, 20, 30},
       {2, 2, 2},
       0,
       false},
      {"translate and origin add up",
       "<translate sid=\"translate\">1 0 0</translate><translate sid=\"origin\">0 5 0</translate>",
       {1, 5, 0},
       {0, 0, 0},
       {1, 1, 1},
       0,
       false},
      // A matrix that is a plain TRS (also in six-digit text, as Blender's)
      // loses nothing: read without a word.
      {"TRS matrix",
       "<matrix>2 0 0 1  0 2 0 2  0 0 2 3  0 0 0 1</matrix>",
       {1, 2, 3},
       {0, 0, 0},
       {2, 2, 2},
       0,
       false},
      {"unit scale leaves a matrix alone",
       "<matrix>1 0 0 4 0 1 0 0 0 0 1 0 0 0 0 1</matrix><scale>1 1 1</scale>",
       {4, 0, 0},
       {0, 0, 0},
       {1, 1, 1},
       0,
       false},
      {"turned matrix of three scales",
       "<matrix>2 0 0 1  0 0 -4 2  0 3 0 3  0 0 0 1</matrix>",
       {1, 2, 3},
       {90, 0, 0},
       {2, 3, 4},
       0,
       false},
  };
  for (const Row& row : rows) {
    KFbxScene* scene = Read(SceneDocument("", std::string("<node id=\"n\">") + row.elements + "</node>"));
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    ASSERT_NE(node, nullptr) << row.name;
    ReaderTestExpectVector(ReaderTestVector(node->LclTranslation), row.translation[0], row.translation[1],
                           row.translation[2], row.name);
    ReaderTestExpectVector(ReaderTestVector(node->LclRotation), row.rotation[0], row.rotation[1], row.rotation[2],
                           row.name);
    ReaderTestExpectVector(ReaderTestVector(node->LclScaling), row.scaling[0], row.scaling[1], row.scaling[2],
                           row.name);
    // -1 is no rotation order, so a call that left the variable alone would fail the comparison.
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, row.order) << row.name;
    EXPECT_EQ(HasMessage("The transform of node \"n\" is not compatible with FBX, so it is baked into TRS."), row.baked)
        << row.name;
  }
  // What TRS lose, a shear, is said (a sheared matrix, a scale along a
  // turned axis); the rounding of six-digit text is no shear. Their TRS
  // keep the translation.
  const struct {
    // In the sheared matrix the first two columns, (1,0,0) and (1,1,0), are not at right angles,
    // which translation, rotation and scaling cannot give. In the last row the scale between the
    // turns is the same on all axes and the uneven one comes after them, so no shear arises.
    const char* name;
    const char* elements;
    bool baked;
  } stacks[] = {{"sheared matrix", "<matrix>1 1 0 4  0 1 0 5  0 0 1 6  0 0 0 1</matrix>", true},
                {"scale along a turned axis",
                 "<matrix>1 0 0 4  0 1 0 5  0 0 1 6  0 0 0 1</matrix><rotate>0 0 1 45</rotate><rotate>0 1 0 10</rotate>"
                 "<scale>1 3 1</scale><rotate>0 0 1 30</rotate>",
                 true},
                {"turned matrix in six digits",
                 "<matrix>0 -100 0 4  70.71068 0 70.71068 5  -70.71068 0 70.71068 6  0 0 0 1</matrix>", false},
                {"turns and a scale along no turned axis",
                 "<matrix>1 0 0 4  0 1 0 5  0 0 1 6  0 0 0 1</matrix><rotate>0 0 1 45</rotate><rotate>0 1 0 10</rotate>"
                 "<scale>2 2 2</scale><rotate>0 0 1 30</rotate><scale>1 3 1</scale>",
                 false}};
  for (const auto& row : stacks) {
    SCOPED_TRACE(row.name);
    KFbxScene* scene = Read(SceneDocument("", std::string("<node id=\"n\">") + row.elements + "</node>"));
    // All four stacks place the node at 4, 5, 6, so the translation must survive whether or not
    // the rest is baked.
    ReaderTestExpectVector(ReaderTestVector(Find(scene->GetRootNode(), "n")->LclTranslation), 4, 5, 6, row.name);
    EXPECT_EQ(HasMessage("The transform of node \"n\" is not compatible with FBX, so it is baked into TRS."),
              row.baked)
        << Messages();
  }
  // Several sheared nodes, one of them read twice, and a TRS matrix: one
  // warning with their count.
  Read(SceneDocument(
      "<library_nodes><node id=\"lib\"><matrix>1 0 0 1 0.5 1 0 0 0 0 1 0 0 0 0 1</matrix></node>"
      "</library_nodes>",
      "<node id=\"a\"><matrix>2 0 1 0 0 2 0 0 0 0 2 0 0 0 0 1</matrix></node>"
      "<node id=\"b\"><instance_node url=\"#lib\"/><instance_node url=\"#lib\"/></node>"
      "<node id=\"c\"><translate>1 2 3</translate></node>"
      "<node id=\"d\"><matrix>2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1</matrix></node>"));
  // Two nodes count: "a" and the library node, the latter once although it is instanced twice. The
  // plain translation and the even scale of "c" and "d" lose nothing.
  EXPECT_TRUE(HasMessage(
      "Warning: The transforms of 2 nodes (the first \"a\") are not compatible with FBX, so they are baked into TRS."))
      << Messages();
  // The first and the last place of the word are the same, so it occurs once: no node has a
  // message of its own beside the summary.
  const std::string messages = Messages();
  EXPECT_EQ(messages.find("baked"), messages.rfind("baked")) << messages;
}

// "post-rotation" elements hold what the kit applies, the inverse of the
// post-rotation, so a node reads back as other programs place it; only the
// older form (two or more axes in the order Z, Y, X) holds the post-rotation
// itself.
TEST_F(KitColladaTest, PostRotationElementsHoldItsInverse) {
  struct Row {
    const char* id;
    const char* elements;
    bool placedAsWritten;  // else the post-rotation below
    KFbxVector4 post;
  };
  // The first row holds X -10, Y -20, Z -30, which undoes a turn of 10, 20, 30 taken in the order
  // X, Y, Z; the post-rotation is therefore 10, 20, 30. The last row lists Z 30, Y 20, X 10 and
  // gives the same angles without a change of sign.
  const Row rows[] = {
      {"writer",
       "<rotate sid=\"post-rotationX\">1 0 0 -10</rotate><rotate sid=\"post-rotationY\">0 1 0 -20</rotate>"
       "<rotate sid=\"post-rotationZ\">0 0 1 -30</rotate>",
       true,
       {10, 20, 30}},
      {"one axis", "<rotate sid=\"post-rotationY\">0 1 0 45</rotate>", true, {0, -45, 0}},
      {"after rotation and pivot",
       "<translate sid=\"rotatePivot\">1 0 0</translate><rotate sid=\"rotateZ\">0 0 1 30</rotate>"
       "<rotate sid=\"rotateX\">1 0 0 20</rotate><rotate sid=\"rotateY\">0 1 0 10</rotate>"
       "<rotate sid=\"post-rotationX\">1 0 0 -30</rotate><rotate sid=\"post-rotationZ\">0 0 1 60</rotate>"
       "<translate sid=\"rotatePivotInverse\">-1 0 0</translate>",
       true,
       {30, 0, -60}},
      {"mixed order",
       "<rotate sid=\"post-rotationX\">1 0 0 30</rotate><rotate sid=\"post-rotationZ\">0 0 1 40</rotate>"
       "<rotate sid=\"post-rotationY\">0 1 0 50</rotate>",
       true,
       {}},
      {"repeated axis",
       "<rotate sid=\"post-rotationY\">0 1 0 20</rotate><rotate sid=\"post-rotationY\">0 1 0 25</rotate>",
       true,
       {0, -45, 0}},
      {"baked",
       "<rotate>1 0 0 30</rotate><rotate>0 0 1 40</rotate><matrix>1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1</matrix>"
       "<scale>1 2 1</scale><translate>0 0 5</translate>",
       true,
       {}},
      {"other axis", "<rotate sid=\"post-rotationZ\">0.6 0 0.8 35</rotate>", true, {}},
      {"older form",
       "<rotate sid=\"post-rotationZ\">0 0 1 30</rotate><rotate sid=\"post-rotationY\">0 1 0 20</rotate>"
       "<rotate sid=\"post-rotationX\">1 0 0 10</rotate>",
       false,
       {10, 20, 30}},
  };
  // All the rows go into one document as nodes beside each other, so it is read once and each row
  // is found by its id.
  std::string nodes;
  for (const Row& row : rows)
    nodes += std::string("<node id=\"") + row.id + "\">" + row.elements + "</node>";
  const std::string text = SceneDocument("", nodes);
  KFbxScene* scene = Read(text);
  // The text is parsed a second time, apart from the reader, so the expected placement comes from
  // the document's own elements. XML_PARSE_NONET keeps the parser from fetching anything over the
  // network.
  xmlDoc* document = xmlReadMemory(text.data(), int(text.size()), "doc.dae", nullptr, XML_PARSE_NONET);
  ASSERT_NE(document, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    KFbxNode* node = Find(scene->GetRootNode(), row.id);
    ASSERT_NE(node, nullptr);
    const KFbxVector4& post = node->GetPivotVector(0, KFbxPivotSet::ePostRotation);
    // Rows that give no angles are not compared here. For them only the placement further down
    // counts, because the same turn can be split into angles in more than one way.
    if (row.post[0] != 0 || row.post[1] != 0 || row.post[2] != 0)
      ReaderTestExpectVector(post, row.post[0], row.post[1], row.post[2], "post-rotation");
    // The older form is not placed as its elements read, so a comparison with the document would
    // fail by design. Its angles have been checked above.
    if (!row.placedAsWritten) continue;
    KColladaElements elements;
    KColladaCollectDescendants(xmlDocGetRootElement(document), "node", elements);
    const xmlNode* element = nullptr;
    for (const xmlNode* candidate : elements)
      if (KColladaAttributeEquals(candidate, "id", row.id)) element = candidate;
    ASSERT_NE(element, nullptr);
    // The two sides are computed separately: one multiplies the elements of the document, the
    // other evaluates the kit node. Both are brought to column matrices, so the same indices can
    // be compared.
    const KitColladaColumnMatrix file = KitColladaDocumentWorld(element);
    const KitColladaColumnMatrix kit = KitColladaColumns(KFbxAffineMat44(node->EvaluateGlobalTransform()));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(file[r][c], kit[r][c], 1e-9) << r << "," << c;
  }
  // Freed after the last row, since the elements found in the loop point into this document.
  xmlFreeDoc(document);
}

TEST_F(KitColladaTest, PivotRotationsAndStructureErrors) {
  KFbxScene* scene = Read(SceneDocument(
      "",
      "<node id=\"j\"><rotate sid=\"jointOrientY\">0 1 0 45</rotate><rotate sid=\"rotateAxisX\">1 0 0 30</rotate>"
      "</node><node id=\"neg\"><rotate>0 0 -1 90</rotate></node>"
      "<node id=\"sk\"><skew>45 0 1 0 1 0 0</skew></node>"
      "<node id=\"asset\"><translate>1 0 0</translate><asset/><translate>5 0 0</translate></node>"));
  KFbxNode* j = Find(scene->GetRootNode(), "j");
  // The sid decides where a turn goes: "jointOrientY" becomes the pre-rotation with its angle as
  // written.
  ReaderTestExpectVector(j->GetPivotVector(0, KFbxPivotSet::ePreRotation), 0, 45, 0, "pre-rotation");
  // "rotateAxisX" goes to the post-rotation with the sign turned, 30 becoming -30, as the element
  // holds the inverse of what the kit stores.
  ReaderTestExpectVector(j->GetPivotVector(0, KFbxPivotSet::ePostRotation), -30, 0, 0, "post-rotation");
  ReaderTestExpectVector(ReaderTestVector(j->LclRotation), 0, 0, 0, "main rotation untouched");
  KFbxNode* negative = Find(scene->GetRootNode(), "neg");
  // A turn of 90 about the negative Z axis is one of -90 about Z, so it fits the node's rotation
  // and needs no baking.
  ReaderTestExpectVector(ReaderTestVector(negative->LclRotation), 0, 0, -90, "negative axis");
  EXPECT_TRUE(HasMessage("Warning: <skew> is not supported."));
  // The skew is left out with a warning of its own. It must not be reported a second time as a
  // transform that was baked.
  EXPECT_FALSE(HasMessage("\"sk\" is not compatible"));
  EXPECT_TRUE(HasMessage("ERROR: Structure asset unknown"));
  // An <asset> is not expected inside a node, and what follows it is not read. If the second
  // translation were, the result would be 6 and not 1.
  ReaderTestExpectVector(ReaderTestVector(Find(scene->GetRootNode(), "asset")->LclTranslation), 1, 0, 0,
                         "reading ends at the unknown element");
}

TEST_F(KitColladaTest, AnimationBindingTargets) {
  // Rotation angle and light colour channels; intensity keys scaled like the static value.
  auto animation = [](const char* id, const char* target, const char* values, int stride) {
    // Two keys, at 0 and 1 seconds. The ids of the sources and the sampler are made from the
    // animation's id, so several can stand in one library. The stride is the number of values for
    // each key, such as 3 for a colour.
    const std::string count = std::to_string(2);
    return std::string("<animation id=\"") + id + "\"><source id=\"" + id + "-t\"><float_array>0 1</float_array>" +
           "<technique_common><accessor count=\"2\"/></technique_common></source><source id=\"" + id +
           "-v\"><float_array>" + values + "</float_array><technique_common><accessor count=\"2\" stride=\"" +
           std::to_string(stride) + "\"/></technique_common></source><sampler id=\"" + id +
           "-s\"><input semantic=\"INPUT\" source=\"#" + id + "-t\"/><input semantic=\"OUTPUT\" source=\"#" + id +
           "-v\"/></sampler><channel source=\"#" + id + "-s\" target=\"" + target + "\"/></animation>";
  };
  // Each light tests something else: "sun" has a cone and an intensity, "lamp" a constant
  // attenuation of 2, "plain" the terms that mean no attenuation, and "falling" a constant of 1
  // with other terms that do weaken the light.
  const std::string libraries =
      "<library_animations>" + animation("r", "box/rotateZ.ANGLE", "10 20", 1) +
      animation("c", "sun/color", "1 0 0 0 1 0", 3) + animation("i", "sun/intensity", "1 2", 1) +
      animation("rgba", "lamp/color", "1 0 0 1 0 1 0 1", 4) +
      "</library_animations><library_lights><light id=\"sun\"><technique_common><spot><color sid=\"color\">1 1 1"
      "</color><falloff_angle>40</falloff_angle></spot></technique_common><technique profile=\"ELMIRA\">"
      "<intensity sid=\"intensity\">1.5</intensity></technique></light>"
      "<light id=\"lamp\"><technique_common><point><color sid=\"color\">1 1 1</color><constant_attenuation>2"
      "</constant_attenuation></point></technique_common></light>"
      "<light id=\"plain\"><technique_common><point><color sid=\"color\">1 1 1</color><constant_attenuation>1"
      "</constant_attenuation><linear_attenuation>0</linear_attenuation><quadratic_attenuation>0"
      "</quadratic_attenuation></point></technique_common></light>"
      "<light id=\"falling\"><technique_common><point><color sid=\"color\">1 1 1</color><constant_attenuation>1"
      "</constant_attenuation><linear_attenuation>0.5</linear_attenuation><quadratic_attenuation>0.00111109"
      "</quadratic_attenuation></point></technique_common></light></library_lights>";
  KFbxScene* scene = Read(SceneDocument(libraries,
                                        "<node id=\"box\"><rotate sid=\"rotateZ\">0 0 1 5</rotate></node>"
                                        "<node id=\"light\"><instance_light url=\"#sun\"/></node><node "
                                        "id=\"l2\"><instance_light url=\"#lamp\"/></node>"
                                        "<node id=\"l3\"><instance_light url=\"#plain\"/></node>"
                                        "<node id=\"l4\"><instance_light url=\"#falling\"/></node>"));
  KFbxAnimStack* take = KFbxFindAnimStack(scene, "Take 001");
  ASSERT_NE(take, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(take->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxAnimCurve* z = KColladaGetChannelCurve(Find(scene->GetRootNode(), "box")->LclRotation, layer, "Z", false);
  ASSERT_NE(z, nullptr);
  EXPECT_FLOAT_EQ(z->GetKeyValue(1), 20.0f);
  auto* light = static_cast<KFbxLight*>(Find(scene->GetRootNode(), "light")->GetNodeAttribute());
  ASSERT_NE(light, nullptr);
  EXPECT_DOUBLE_EQ(light->ConeAngle.GetDouble(), 40.0);
  // The document's 1.5 becomes 150, a factor of 100. The keys must take the same factor, so the
  // key of 2 is expected as 200; otherwise the light would change its brightness as soon as the
  // animation is applied.
  EXPECT_DOUBLE_EQ(light->Intensity.GetDouble(), 150.0);
  KFbxAnimCurve* green = KColladaGetChannelCurve(light->Color, layer, "Y", false);
  ASSERT_NE(green, nullptr);
  // The values are read in threes: (1,0,0) at the first key and (0,1,0) at the second, so green
  // reaches 1 at key 1.
  EXPECT_FLOAT_EQ(green->GetKeyValue(1), 1.0f);
  // The intensity is a single number with no components, so no channel name is given.
  KFbxAnimCurve* intensity = KColladaGetChannelCurve(light->Intensity, layer, nullptr, false);
  ASSERT_NE(intensity, nullptr);
  EXPECT_FLOAT_EQ(intensity->GetKeyValue(1), 200.0f);
  // A spot light's node turns by -90 about X.
  ReaderTestExpectVector(Find(scene->GetRootNode(), "light")->GetPivotVector(0, KFbxPivotSet::ePostRotation), -90, 0, 0,
                         "spot post-rotation");
  // RGBA output binds nothing; attenuation is reported where the light
  // loses it, not for the terms of none (constant 1, linear and quadratic 0).
  auto* lamp = static_cast<KFbxLight*>(Find(scene->GetRootNode(), "l2")->GetNodeAttribute());
  // Its keys have four values each, where the light's colour has three, so no curve is bound to
  // it.
  EXPECT_EQ(KColladaGetChannelCurve(lamp->Color, layer, "X", false), nullptr);
  EXPECT_TRUE(HasMessage("Warning: Unsupported light attribute <constant_attenuation> on light \"lamp\""));
  EXPECT_EQ(Messages().find("on light \"plain\""), std::string::npos) << Messages();
  // Each term is judged by itself: the constant 1 of this light changes nothing and is not
  // mentioned, while its linear and quadratic terms are.
  EXPECT_FALSE(HasMessage("<constant_attenuation> on light \"falling\""));
  EXPECT_TRUE(HasMessage("Warning: Unsupported light attribute <linear_attenuation> on light \"falling\""));
  EXPECT_TRUE(HasMessage("Warning: Unsupported light attribute <quadratic_attenuation> on light \"falling\""));
  ReaderTestExpectVector(Find(scene->GetRootNode(), "l2")->GetPivotVector(0, KFbxPivotSet::ePostRotation), 0, 0, 0,
                         "point light");
}

TEST_F(KitColladaTest, ImporterPicksTheReaderThroughTheRegistry) {
  // The importer finds its readers through the registry, so the COLLADA reader has to be entered
  // there before Initialize is called.
  KFbxColladaReaderInitialize();
  const std::string path =
      Write("imported.dae", SceneDocument("", "<node id=\"a\" name=\"A\"><translate>1 2 3</translate></node>"));
  // The other tests call the reader directly. This one goes the way of an application: Initialize
  // with a file name and -1 in place of a chosen format, then Import into a scene.
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1)) << importer->GetError().GetLastErrorText();
  KFbxScene* scene = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Import(scene)) << importer->GetError().GetLastErrorText();
  KFbxNode* a = Find(scene->GetRootNode(), "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ReaderTestVector(a->LclTranslation)[2], 3.0);
  // The importer is released here, once the scene has been checked.
  importer->Delete();
}

TEST_F(KitColladaTest, SceneAndNodeExtensions) {
  // The same setting comes in several dialects: visibility as 0 in one profile and as FALSE in
  // another. The profiles "OTHER" and <unknown> are there to draw the warnings.
  const std::string nodes =
      "<node id=\"a\"><extra><technique profile=\"FCOLLADA\"><visibility>0</visibility></technique>"
      "<technique profile=\"FBX\"><target>#b</target></technique><technique profile=\"OTHER\"/></extra></node>"
      "<node id=\"b\"><extra><technique profile=\"ZRP\"><VQ_Visibility><param sid=\"visibility\">FALSE</param>"
      "</VQ_Visibility></technique></extra></node>"
      "<extra><technique profile=\"TORVEK3D\"><frame_rate>17</frame_rate></technique>"
      "<technique profile=\"FCOLLADA\"><start_time>1</start_time><end_time>3</end_time></technique>"
      "<technique profile=\"ELMIRA\"><layer name=\"front\">a b missing</layer><unknown/></technique></extra>";
  KFbxScene* scene = Read(SceneDocument("", nodes));
  KFbxNode* a = Find(scene->GetRootNode(), "a");
  KFbxNode* b = Find(scene->GetRootNode(), "b");
  EXPECT_EQ(a->GetVisibilityValue(), 0.0);
  EXPECT_EQ(b->GetVisibilityValue(), 0.0);
  // Node "a" names "#b", which comes after it in the document, so the link can be made only once
  // both nodes exist.
  EXPECT_EQ(a->GetLookAtTarget(), b);
  EXPECT_TRUE(HasMessage("Warning: The unsupported technique element with profile \"OTHER\" in node element \"a\""));
  EXPECT_TRUE(HasMessage("Warning: The unsupported element in visual_scene ELMIRA extension: \"unknown\""));
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  // No built-in time mode has 17 frames a second, so mode 14 is set and the rate itself is kept as
  // the custom frame rate. The 24 further down finds a mode of its own.
  EXPECT_EQ(settings->GetTimeMode(), 14);
  EXPECT_DOUBLE_EQ(settings->GetCustomFrameRate(), 17.0);
  KTimeInterval span;
  settings->GetTimelineDefaultTimeSpan(span);
  EXPECT_DOUBLE_EQ(span.GetStart().GetSeconds(), 1.0);
  EXPECT_DOUBLE_EQ(span.GetStop().GetSeconds(), 3.0);
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  // The layer's text lists node ids. The id "missing" belongs to no node, and the layer is still
  // made with the two that exist.
  ASSERT_EQ(scene->GetSrcObjectCount(&layerClass), 1);
  auto* layer = static_cast<KFbxDisplayLayer*>(scene->GetSrcObject(&layerClass, 0));
  EXPECT_STREQ(layer->GetName(), "front");
  EXPECT_TRUE(layer->IsMember(a));
  EXPECT_TRUE(layer->IsMember(b));
  // A known rate picks its own mode.
  std::string text = SceneDocument("", nodes);
  // The brackets are part of the search, so only the text of an element that is exactly 17 is
  // replaced.
  text.replace(text.find(">17<"), 4, ">24<");
  scene = Read(text);
  EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), KTime::ConvertFrameRateToTimeMode(24.0, 1e-8));
}

TEST_F(KitColladaTest, VisualSceneUnitRescalesTheNodeTree) {
  // Document in metres, visual scene in centimetres.
  const std::string text = Document(
      "<library_visual_scenes><visual_scene id=\"scene\"><asset><unit meter=\"0.01\"/></asset>"
      "<node id=\"a\" name=\"a\"><translate>100 0 0</translate><node id=\"b\" name=\"b\"><translate>50 0 0</translate>"
      "</node></node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene>");
  KFbxScene* scene = Read(text);
  // In the scene's centimetres "a" is at 100, which is 1 in the document's metres, and "b" is 50
  // further, at 150, which is 1.5. Both translations have to be rescaled for the child to come out
  // right.
  for (const auto& [name, x] : {std::pair<const char*, double>{"a", 1.0}, {"b", 1.5}}) {
    KFbxNode* node = Find(scene->GetRootNode(), name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_NEAR(node->EvaluateGlobalTransform().GetTranslation()[0], x, 1e-9) << name;
  }
  // The scene keeps the unit of the document, the metre of 100 centimetres. The unit of the visual
  // scene is worked into the nodes and is not reported.
  EXPECT_NEAR(scene->GetGlobalSettings()->GetSystemUnit().scaleFactor, 100.0, 1e-9);
  // The same unit as the document: nothing changes.
  scene = Read(
      Document("<library_visual_scenes><visual_scene id=\"scene\"><asset><unit meter=\"1\"/></asset><node id=\"a\" "
               "name=\"a\"><translate>100 0 0</translate></node></visual_scene></library_visual_scenes><scene>"
               "<instance_visual_scene url=\"#scene\"/></scene>"));
  EXPECT_NEAR(Find(scene->GetRootNode(), "a")->EvaluateGlobalTransform().GetTranslation()[0], 100.0, 1e-9);
}

}  // namespace

// A camera or directional light is turned for the kit's aim on reading; a
// child written as one "matrix" (static and animated) stays where the
// document places it: its kit global transform is the product of the
// document's elements at every time.
TEST_F(KitColladaTest, ChildrenOfTurnedNodesKeepTheirPlace) {
  // Writes a turn about X and a translation as the sixteen numbers of a <matrix>, row by row with
  // the translation in the fourth column. to_string keeps six decimals, which is why the
  // comparison below allows 1e-5.
  auto matrixText = [](double tx, double ty, double tz, double degreesAboutX) {
    const KitColladaColumnMatrix r = KitColladaAxisAngle(1, 0, 0, degreesAboutX);
    std::string text;
    for (int row = 0; row < 4; ++row)
      for (int c = 0; c < 4; ++c) {
        const double v = c == 3 ? (row == 0 ? tx : row == 1 ? ty : row == 2 ? tz : 1.0) : r[row][c];
        text += std::to_string(v) + " ";
      }
    return text;
  };
  // The first key is the same as the static matrix of "kid", so the case at 0 seconds holds for
  // both. The second moves it by 2 in X and turns it to 50 degrees.
  const std::string still = matrixText(0, 1, 4, 20), moved = matrixText(2, 1, 4, 50);
  const std::string libraries =
      "<library_animations><animation id=\"a\"><source id=\"t\"><float_array id=\"ta\" count=\"2\">0 1</float_array>"
      "<technique_common><accessor source=\"#ta\" count=\"2\"><param name=\"TIME\" type=\"float\"/></accessor>"
      "</technique_common></source><source id=\"m\"><float_array id=\"ma\" count=\"32\">" +
      still + moved +
      "</float_array><technique_common><accessor source=\"#ma\" count=\"2\" stride=\"16\">"
      "<param type=\"float4x4\"/></accessor></technique_common></source><sampler id=\"s\">"
      "<input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#m\"/></sampler>"
      "<channel source=\"#s\" target=\"kid/matrix\"/></animation></library_animations>"
      "<library_cameras><camera id=\"c\"><optics><technique_common><perspective><yfov>40</yfov></perspective>"
      "</technique_common></optics></camera></library_cameras>"
      "<library_lights><light id=\"l\"><technique_common><directional/></technique_common></light></library_lights>";
  // "kid" hangs below a camera and "ray" below a directional light. If the extra turn of the
  // parent were not undone for the child, the child would swing round with it.
  const std::string nodes =
      "<node id=\"cam\" name=\"cam\"><translate>1 2 3</translate><rotate>0 1 0 30</rotate>"
      "<instance_camera url=\"#c\"/><node id=\"kid\" name=\"kid\"><matrix sid=\"matrix\">" +
      still +
      "</matrix></node></node>"
      "<node id=\"sun\" name=\"sun\"><rotate>1 0 0 -45</rotate><instance_light url=\"#l\"/>"
      "<node id=\"ray\" name=\"ray\"><matrix>" +
      matrixText(0, 0, 2, 10) + "</matrix></node></node>";
  const std::string text = SceneDocument(libraries, nodes);
  KFbxScene* scene = Read(text);
  // A separate parse of the same text gives the elements from which the expected matrices are
  // multiplied.
  xmlDoc* xml = xmlReadMemory(text.c_str(), int(text.size()), "doc.dae", nullptr, XML_PARSE_NONET);
  ASSERT_NE(xml, nullptr);
  std::map<std::string, xmlNode*> elements;
  KColladaElements all;
  KColladaCollectDescendants(xmlDocGetRootElement(xml), "node", all);
  for (xmlNode* element : all)
    elements[KColladaGetAttribute(element, "id").Text()] = element;
  struct Case {
    const char* name;
    double seconds;
  };
  // The order matters: the case at 1 second overwrites the matrix of "kid" in the parsed document,
  // so the case that needs the static matrix has to come before it.
  for (const Case& c : {Case{"kid", 0.0}, Case{"ray", 0.0}, Case{"kid", 1.0}}) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.seconds));
    KitColladaColumnMatrix expected = KitColladaDocumentWorld(elements[c.name]);
    if (c.seconds > 0) {
      // The animated matrix in place of the static one.
      xmlNode* matrix = KColladaFindChild(elements[c.name], "matrix");
      // This changes only the parsed copy. The scene was read from the text before and is not
      // affected.
      xmlNodeSetContent(matrix, BAD_CAST moved.c_str());
      expected = KitColladaDocumentWorld(elements[c.name]);
    }
    KTime t;
    t.SetSeconds(c.seconds);
    const KitColladaColumnMatrix kit =
        KitColladaColumns(Find(scene->GetRootNode(), c.name)->EvaluateGlobalTransform(t));
    // Three rows are enough, as the fourth of such a transform is 0, 0, 0, 1.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(kit[r][col], expected[r][col], 1e-5) << r << "," << col;
  }
  xmlFreeDoc(xml);
}

// A light whose common technique names no type (an area light of some
// writers) or a type the kit has no light for is named in a warning, not
// dropped in silence.
TEST_F(KitColladaTest, LightsOfNoKnownTypeAreNamed) {
  // Three ways to name no usable type: an empty element, one that holds only a line break, which
  // must not be taken for a type, and an element of an unknown name.
  const struct {
    const char* common;
    const char* warning;
  } rows[] = {{"<technique_common/>",
               "Light \"Area-light\" has no light type in its <technique_common>: it is not read, and the nodes "
               "that hold it hold no light."},
              {"<technique_common>\n</technique_common>",
               "Light \"Area-light\" has no light type in its <technique_common>: it is not read"},
              {"<technique_common><area/></technique_common>", "Unknown light type: area"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.common);
    const std::string libraries = std::string("<library_lights><light id=\"Area-light\" name=\"Area\">") + row.common +
                                  "</light></library_lights>";
    KFbxScene* scene =
        Read(SceneDocument(libraries, "<node id=\"Area\" name=\"Area\"><instance_light url=\"#Area-light\"/></node>"));
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(Messages().find(row.warning), std::string::npos) << Messages();
    // The node itself is still read and keeps its place in the scene. Only its light is missing.
    KFbxNode* node = Find(scene->GetRootNode(), "Area");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(dynamic_cast<KFbxLight*>(node->GetNodeAttribute()), nullptr);
  }
}
