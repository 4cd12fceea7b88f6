// Curve node trees in FBX fields: written by FbxStore, reopened through the
// kit's field file (binary and ASCII) and read back, with the channel
// matching and the corrections of older files.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/io/KFbxFieldFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

const KFCurveValueType* FieldsTestType(const char* name) { return KFCurveValueTypeRegistry::Find(name); }

// Adds a temporary folder to the curve pools and two helpers: Write builds a field file through a
// callback and returns its path, and Read reopens such a file for another callback.
class KFCurveNodeFieldsTest : public KFCurvePoolsTest {
protected:
  void SetUp() override {
    KFCurvePoolsTest::SetUp();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    mFolder = std::filesystem::temp_directory_path() / ("kitnodefields-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override {
    // The warp set is process-wide, while the sets that tests install are local variables.
    // Resetting the pointer keeps the next test from seeing one that no longer exists.
    KFCurveSetTimeWarpSet(nullptr);
    std::filesystem::remove_all(mFolder);
    KFCurvePoolsTest::TearDown();
  }
  std::string Path(const std::string& name) const { return (mFolder / (name + ".fbx")).string(); }

  // Writes write()'s fields at the top of a new file.
  std::string Write(const std::string& name, bool binary, const std::function<void(KFbxFieldFile&)>& write) {
    // The suffix lets one test write the same name in both encodings without overwriting a file.
    const std::string path = Path(name + (binary ? "-bin" : "-ascii"));
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr)) << file.GetLastErrorText();
    write(file);
    // An error code of -1 means that no error occurred while the fields were written.
    EXPECT_EQ(file.GetLastErrorCode(), -1) << file.GetLastErrorText();
    EXPECT_TRUE(file.Close());
    return path;
  }
  void Read(const std::string& path, const std::function<void(KFbxFieldFile&)>& read) {
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    // If the file does not open, the ASSERT leaves Read before the callback runs, but the calling
    // test continues.
    ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();
    read(file);
  }

  std::filesystem::path mFolder;
};

// A translation node with X, Y, Z keyed channels and a scaled layer 2.
KFCurveNode* BuildChannelTree() {
  // The caller owns the returned root and ends it with KFCurveNode::Destroy.
  KFCurveNode* root = KFCurveNode::Create("Model", nullptr);
  KFCurveNode* t = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Translation"), "Lcl Translation");
  t->CreateMissingCurves();
  for (int axis = 0; axis < 3; ++axis)
    AddKeys(*t->GetChildAt(axis)->GetKFCurve(), {{0, float(axis)}, {1, float(axis * 10)}});
  KFCurveNode* layer = t->CreateLayer(2, true);
  // A key on the second axis alone, so that a reader mixing up axes or layers would be noticed.
  AddKeys(*layer->GetChildAt(1)->GetKFCurve(), {{0.5, 7.0f}});
  root->AddChild(t);
  KFCurveNode* r = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Rotation"), "Lcl Rotation");
  r->CreateMissingCurves();
  // The type name differs from the node's name, so the two cannot be confused when they are read
  // back.
  r->SetTypeName("Spin");
  root->AddChild(r);
  return root;
}

void ExpectSameCurve(const KFCurve* a, const KFCurve* b) {
  // Two missing curves count as equal. If just one is missing, the ASSERT returns before a null
  // pointer is used.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  EXPECT_EQ(a->GetValue(), b->GetValue());
  ASSERT_EQ(a->GetKeyCount(), b->GetKeyCount());
  for (int k = 0; k < a->GetKeyCount(); ++k) {
    EXPECT_EQ(a->GetKeyTime(k), b->GetKeyTime(k));
    EXPECT_EQ(a->GetKeyValue(k), b->GetKeyValue(k));
  }
}

void ExpectSameTree(const KFCurveNode* a, const KFCurveNode* b) {
  EXPECT_STREQ(a->GetName(), b->GetName());
  EXPECT_EQ(a->GetLayerId(), b->GetLayerId());
  EXPECT_EQ(a->GetLayerType(), b->GetLayerType());
  ExpectSameCurve(a->GetKFCurve(), b->GetKFCurve());
  // Stops at differing child counts, because the loop below indexes both nodes with a's count.
  ASSERT_EQ(a->GetChildCount(), b->GetChildCount());
  for (int i = 0; i < a->GetChildCount(); ++i)
    ExpectSameTree(a->GetChildAt(i), b->GetChildAt(i));
  // Layers hang off a node as a chain, so the comparison descends into the children and then
  // follows the next layer on both sides, requiring both chains to end together.
  ASSERT_EQ(a->GetNextLayer() == nullptr, b->GetNextLayer() == nullptr);
  if (a->GetNextLayer()) ExpectSameTree(a->GetNextLayer(), b->GetNextLayer());
}

TEST_F(KFCurveNodeFieldsTest, ChannelTreeRoundTripsInBothEncodings) {
  KFCurveNode* tree = BuildChannelTree();
  KFCurveNode* warp = KFCurveNode::Create("Warp", FieldsTestType("TimeWarp"));
  warp->SetKFCurve(KFCurve::New());
  KFCurveTimeWarpSet warps;
  // The file refers to a time warp by number, and the reader turns that number back into a node
  // through the installed set. The set therefore has to stay installed during both writing and
  // reading.
  warps.Add(5, warp);
  KFCurveSetTimeWarpSet(&warps);
  tree->GetChildAt(0)->SetTimeWarp(warp);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string path = Write("tree", binary, [&](KFbxFieldFile& f) {
      EXPECT_TRUE(tree->FbxStore(f, false, false, false, "Channel", false, 4008));
    });
    Read(path, [&](KFbxFieldFile& f) {
      KFCurveNode* read = KFCurveNode::ReadChannelTree(f, false, false);
      ASSERT_NE(read, nullptr);
      ExpectSameTree(tree, read);
      EXPECT_STREQ(read->GetChildAt(1)->GetTypeName(), "Spin");
      // Compares pointers: the node read back must refer to the very node in the set, not to a
      // copy.
      EXPECT_EQ(read->GetChildAt(0)->GetTimeWarp(), warp);
      KFCurveNode* layer = read->GetChildAt(0)->GetNextLayer();
      ASSERT_NE(layer, nullptr);
      // A layer points back to the node that carries it, a link the reader has to restore.
      EXPECT_EQ(layer->GetLayerOwner(), read->GetChildAt(0));
      KFCurveNode::Destroy(read);
    });
  }
  KFCurveNode::Destroy(tree);
}

TEST_F(KFCurveNodeFieldsTest, WrittenFields) {
  struct Case {
    const char* name;
    bool shortNames, defaultsOnly;
    const char* expectedValue;
    bool userName, layer;
  } cases[] = {
      {"short names", true, false, "R", true, true},
      {"long names", false, false, "Lcl Rotation", true, true},
      {"defaults only", true, true, "R", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurveNode* r = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Rotation"), "Lcl Rotation");
    r->CreateMissingCurves();
    r->SetTypeName("Turn");
    r->CreateLayer(1, true);
    // Written as ASCII from the same node setup in each case, so differences in the fields come
    // from the two flags.
    const std::string path = Write("written", false, [&](KFbxFieldFile& f) {
      r->FbxStore(f, c.defaultsOnly, c.shortNames, false, "Channel", false, 4008);
    });
    Read(path, [&](KFbxFieldFile& f) {
      ASSERT_TRUE(f.SelectField("Channel"));
      // With short names a rotation is written as "R"; otherwise the node's full name is used.
      EXPECT_STREQ(f.ReadString().Text(), c.expectedValue);
      ASSERT_TRUE(f.EnterBlock());
      EXPECT_STREQ(f.ReadStringField("UserName", "").Text(), "Turn");
      // The fallback of -1 is not a layer type, so it would reveal a missing field.
      EXPECT_EQ(f.ReadIntField("LayerType", -1), 2);
      EXPECT_EQ(f.ReadIntField("LayerID", -1), -1) << "layer 0 writes no id";
      // Writing defaults only leaves out the extra layers, so the field must be absent in that
      // case.
      EXPECT_EQ(f.SelectField("LayerChannel"), c.layer);
      // Only a field that was selected may be left; the calls after this one undo EnterBlock and
      // SelectField in reverse order.
      if (c.layer) f.LeaveField();
      f.LeaveBlock();
      f.LeaveField();
    });
    KFCurveNode::Destroy(r);
  }
}

TEST_F(KFCurveNodeFieldsTest, ChannelMatchingAndCorrections) {
  // Fields written by hand, so the file can hold what FbxStore might not write: unit suffixes, a
  // wrong layer type and a channel with no matching node.
  const std::string path = Write("matching", false, [&](KFbxFieldFile& f) {
    f.BeginField("Channel");
    f.WriteString("Transform");
    f.BeginBlock();
    f.BeginField("Channel");
    // Has to match the node named "Rotation" by its type's short name, since the names themselves
    // differ.
    f.WriteString("R");
    f.BeginBlock();
    // Deliberately not the type expected in the end: the node has three children, so reading must
    // arrive at 2.
    f.WriteIntField("LayerType", 3);
    // The names have to match the children X, Y and Z, ignoring the unit in brackets and one or
    // two spaces before it.
    for (const char* axis : {"X (degrees)", "Y  (degrees)", "Z"}) {
      f.BeginField("Channel");
      f.WriteString(axis);
      f.BeginBlock();
      f.WriteFloatField("Default", 4.0f);
      if (axis[0] == 'X') f.WriteIntField("TimeWarpID", 9);
      f.EndBlock();
      f.EndField();
    }
    f.EndBlock();
    f.EndField();
    f.BeginField("Channel");
    f.WriteString("Unknown");
    f.BeginBlock();
    f.EndBlock();
    f.EndField();
    f.EndBlock();
    f.EndField();
  });
  KFCurveNode* warp = KFCurveNode::Create("Warp", FieldsTestType("TimeWarp"));
  // The test keeps this reference itself, so the warp outlives the tree and its count can still be
  // read after the tree is destroyed.
  warp->AddReference();  // the set's
  KFCurveTimeWarpSet warps;
  warps.Add(9, warp);
  KFCurveSetTimeWarpSet(&warps);
  KFCurveNode* root = KFCurveNode::Create("Transform", nullptr);
  KFCurveNode* rotation = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Rotation"), "Rotation");
  root->AddChild(rotation);
  Read(path, [&](KFbxFieldFile& f) { EXPECT_TRUE(root->ReadChannelInto(f, false, false, false)); });
  EXPECT_EQ(root->GetChildCount(), 1) << "an unmatched channel is skipped";
  EXPECT_EQ(rotation->GetLayerType(), 2) << "three children make a rotation";
  for (int axis = 0; axis < 3; ++axis) {
    // No curves were created for this node, so each one here was made by reading the channel's
    // "Default" field.
    ASSERT_NE(rotation->GetChildAt(axis)->GetKFCurve(), nullptr) << axis;
    EXPECT_EQ(rotation->GetChildAt(axis)->GetKFCurve()->GetValue(), 4.0f);
  }
  EXPECT_EQ(rotation->GetTimeWarp(), warp) << "the X channel's warp goes to its parent";
  EXPECT_EQ(rotation->GetChildAt(0)->GetTimeWarp(), nullptr);
  KFCurveNode::Destroy(root);
  // Destroying the tree gives up the reference that the rotation took when its warp was set,
  // leaving the one added above.
  EXPECT_EQ(warp->GetReferenceCount(), 1);
  warp->Release();
}

TEST_F(KFCurveNodeFieldsTest, OldSectionsLoseRotationLayerTypes) {
  // Four children: no rotation type; section 4000 clears transform-like types.
  KFCurveNode* quaternion = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Rotation"), "Rotation");
  quaternion->CreateMissingCurves();
  // The layer type is set by hand and must survive the round trip, because the correction to a
  // rotation applies to three children and this node has four.
  quaternion->SetLayerType(4, nullptr);
  std::string path = Write(
      "old", false, [&](KFbxFieldFile& f) { quaternion->FbxStore(f, false, false, false, "Channel", false, 4005); });
  Read(path, [&](KFbxFieldFile& f) {
    KFCurveNode* read = KFCurveNode::ReadChannelTree(f, false, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChildCount(), 4);
    EXPECT_EQ(read->GetLayerType(), 4);
    KFCurveNode::Destroy(read);
  });
  KFCurveNode::Destroy(quaternion);

  // A section of version 4000: "Rotation" of type "Lcl Rotation" ends with type 0.
  KFCurveNode* parent = KFCurveNode::Create("Model", nullptr);
  KFCurveNode* rotation = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Rotation"), "Rotation");
  parent->AddChild(rotation);
  // ASCII, so that the version in the file can be changed below as plain text.
  path = Write("section4000", false, [&](KFbxFieldFile& f) {
    KFCurveNode* written = KFCurveNode::CreateWithComponents(FieldsTestType("Lcl Rotation"), "Rotation");
    written->CreateMissingCurves();
    KFCurveNode* holder = KFCurveNode::Create("Model", nullptr);
    holder->AddChild(written);
    holder->FbxStore(f, false, false, false, "Channel", false, 4005);
    KFCurveNode::Destroy(holder);
  });
  std::string text;
  {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t version = text.find("FBXVersion: ");
  ASSERT_NE(version, std::string::npos);
  // "FBXVersion: " is 12 characters long, so the replaced part runs from just after it to the end
  // of the line, whatever the length of the number there.
  text.replace(version + 12, text.find_first_of("\r\n", version) - version - 12, "4000");
  {
    // The stream's own scope closes it, and so flushes the text, before Read opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  Read(path, [&](KFbxFieldFile& f) {
    // Confirms that the edited number is the one the reader goes by; without it, the type check
    // below could pass or fail for another reason.
    EXPECT_EQ(f.GetCurrentSectionVersion(), 4000);
    EXPECT_TRUE(parent->ReadChannelInto(f, false, false, false));
  });
  // With its three children this node would otherwise end with type 2; the old section version is
  // what brings it to 0.
  EXPECT_EQ(rotation->GetLayerType(), 0);
  KFCurveNode::Destroy(parent);
}

TEST_F(KFCurveNodeFieldsTest, CurvesOfNodesWithChildren) {
  // An existing node with children drops a "Default" of its own; a new node
  // reads its curve before its channels and keeps it.
  const std::string path = Write("curves", true, [&](KFbxFieldFile& f) {
    // One file serves two reads: "Parent" has a value of its own and a child channel "Leaf", which
    // an existing node and a newly made one treat differently.
    f.BeginField("Channel");
    f.WriteString("Parent");
    f.BeginBlock();
    f.WriteFloatField("Default", 2.0f);
    f.BeginField("Channel");
    f.WriteString("Leaf");
    f.BeginBlock();
    f.WriteFloatField("Default", 3.0f);
    f.EndBlock();
    f.EndField();
    f.EndBlock();
    f.EndField();
  });
  KFCurveNode* existing = KFCurveNode::Create("Parent", nullptr);
  existing->AddChild(KFCurveNode::Create("Leaf", nullptr));
  Read(path, [&](KFbxFieldFile& f) { EXPECT_TRUE(existing->ReadChannelInto(f, false, false, false)); });
  // The node already has a child, so its own value of 2 is dropped while the child's value of 3 is
  // read.
  EXPECT_EQ(existing->GetKFCurve(), nullptr);
  ASSERT_NE(existing->GetChildAt(0)->GetKFCurve(), nullptr);
  EXPECT_EQ(existing->GetChildAt(0)->GetKFCurve()->GetValue(), 3.0f);
  // The same file again, this time with no node to read into: the reader creates the node, gives
  // it the value 2 and adds no child.
  Read(path, [&](KFbxFieldFile& f) {
    KFCurveNode* made = KFCurveNode::ReadChannelTree(f, false, false);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->GetKFCurve(), nullptr);
    EXPECT_EQ(made->GetKFCurve()->GetValue(), 2.0f);
    EXPECT_EQ(made->GetChildCount(), 0) << "channels under a node with its own curve are skipped";
    KFCurveNode::Destroy(made);
  });
  KFCurveNode::Destroy(existing);
  // A name far beyond the old 1024-byte work area still matches.
  const std::string longName = std::string(3000, 'Q');
  const std::string longPath = Write("long", false, [&](KFbxFieldFile& f) {
    f.BeginField("Channel");
    f.WriteString("P");
    f.BeginBlock();
    f.BeginField("Channel");
    // The unit suffix makes the reader strip a part of the name as well, so the long name goes
    // through the same matching step as "X (degrees)".
    f.WriteString((longName + " (units)").c_str());
    f.BeginBlock();
    f.WriteFloatField("Default", 6.0f);
    f.EndBlock();
    f.EndField();
    f.EndBlock();
    f.EndField();
  });
  KFCurveNode* holder = KFCurveNode::Create("P", nullptr);
  holder->AddChild(KFCurveNode::Create(longName.c_str(), nullptr));
  Read(longPath, [&](KFbxFieldFile& f) { EXPECT_TRUE(holder->ReadChannelInto(f, false, false, false)); });
  // A name cut short would not match the child, and the channel would be skipped, leaving the
  // child without a curve.
  ASSERT_NE(holder->GetChildAt(0)->GetKFCurve(), nullptr);
  EXPECT_EQ(holder->GetChildAt(0)->GetKFCurve()->GetValue(), 6.0f);
  KFCurveNode::Destroy(holder);
}

}  // namespace
