// The layer element array: its access states (locks, buffers handed out,
// exposed data) over the status table, conversion between value types, the
// storage growth rules and the material array that mirrors a node.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class ArrayState { Free, ReadLocked, WriteLocked, ReadBufferOut, WriteBufferOut, ReadWriteBufferOut, Exposed };

const char* StateName(ArrayState state) {
  switch (state) {
    case ArrayState::Free: return "free";
    case ArrayState::ReadLocked: return "read-locked";
    case ArrayState::WriteLocked: return "write-locked";
    case ArrayState::ReadBufferOut: return "read buffer out";
    case ArrayState::WriteBufferOut: return "write buffer out";
    case ArrayState::ReadWriteBufferOut: return "read-write buffer out";
    case ArrayState::Exposed: return "exposed";
  }
  return "";
}

// An "Integer" array holding 10, 11, 12, 13, 14, brought into a state.
struct ArrayInState {
  explicit ArrayInState(ArrayState state) : array(10) {
    for (int32_t v = 10; v < 15; ++v)
      array.Add(&v, 10);
    switch (state) {
      case ArrayState::Free: break;
      case ArrayState::ReadLocked: array.BeginRead(); break;
      case ArrayState::WriteLocked: array.BeginWrite(); break;
      case ArrayState::ReadBufferOut: buffer = array.AcquireBuffer(1, 10); break;
      case ArrayState::WriteBufferOut: buffer = array.AcquireBuffer(2, 10); break;
      case ArrayState::ReadWriteBufferOut: buffer = array.AcquireBuffer(3, 10); break;
      case ArrayState::Exposed: array.ExposeData(); break;
    }
    array.ClearStatus();
  }
  KFbxLayerElementArray array;
  void* buffer = nullptr;
};

struct AccessCase {
  ArrayState state;
  const char* operation;
  std::function<int(ArrayInState&)> run;  // the operation's answer as an int
  int result;
  int status;
};

int Pointer(const void* p) { return p ? 1 : 0; }

const int32_t kSeven = 7;
const double kSevenDouble = 7.0;

int GetCountOp(ArrayInState& a) { return a.array.GetCount(); }
int GetAtOp(ArrayInState& a) {
  int32_t out = -1;
  return a.array.GetAt(1, &out) ? out : -100 - out;
}
int SetAtOp(ArrayInState& a) { return a.array.SetAt(0, &kSeven, 10); }
int InsertOp(ArrayInState& a) { return a.array.InsertAt(5, &kSeven, 10); }
int FindOp(ArrayInState& a) {
  const int32_t twelve = 12;
  return a.array.Find(&twelve);
}
int ReadBufferOp(ArrayInState& a) { return Pointer(a.array.AcquireBuffer(1, 10)); }
int WriteBufferOp(ArrayInState& a) { return Pointer(a.array.AcquireBuffer(2, 10)); }
int ReadWriteBufferOp(ArrayInState& a) { return Pointer(a.array.AcquireBuffer(3, 10)); }
int BusyOp(ArrayInState& a) { return a.array.IsBusy(); }

const AccessCase kAccessCases[] = {
    // A free array answers every operation.
    {ArrayState::Free, "GetCount", GetCountOp, 5, 0},
    {ArrayState::Free, "GetAt", GetAtOp, 11, 0},
    {ArrayState::Free, "SetAt", SetAtOp, 1, 0},
    {ArrayState::Free, "SetAt wrong type", [](ArrayInState& a) { return int(a.array.SetAt(0, &kSevenDouble, 12)); }, 0,
     1},
    {ArrayState::Free, "InsertAt(count)", InsertOp, 5, 0},
    {ArrayState::Free, "InsertAt(count + 1)", [](ArrayInState& a) { return a.array.InsertAt(6, &kSeven, 10); }, -1, 3},
    {ArrayState::Free, "GetAt(count)",
     [](ArrayInState& a) {
       int32_t o = 9;
       return a.array.GetAt(5, &o) ? 1 : o;
     },
     0, 3},
    {ArrayState::Free, "Find", FindOp, 2, 0},
    {ArrayState::Free, "Find missing", [](ArrayInState& a) { return a.array.Find(&kSeven); }, -1, 6},
    {ArrayState::Free, "read buffer", ReadBufferOp, 1, 0},
    {ArrayState::Free, "IsBusy", BusyOp, 0, 0},
    // Read locks stack; writers are refused with status 5.
    {ArrayState::ReadLocked, "GetCount", GetCountOp, 5, 0},
    {ArrayState::ReadLocked, "SetAt", SetAtOp, 0, 5},
    {ArrayState::ReadLocked, "InsertAt", InsertOp, -1, 5},
    {ArrayState::ReadLocked, "read buffer", ReadBufferOp, 1, 0},
    {ArrayState::ReadLocked, "write buffer", WriteBufferOp, 0, 4},
    {ArrayState::ReadLocked, "read-write buffer", ReadWriteBufferOp, 0, 0},
    {ArrayState::ReadLocked, "IsBusy", BusyOp, 1, 0},
    // The write lock refuses readers with status 6 and is re-entrant for writers.
    {ArrayState::WriteLocked, "GetCount", GetCountOp, -1, 6},
    {ArrayState::WriteLocked, "GetAt", GetAtOp, -100, 6},
    {ArrayState::WriteLocked, "SetAt", SetAtOp, 1, 0},
    {ArrayState::WriteLocked, "read buffer", ReadBufferOp, 0, 4},
    {ArrayState::WriteLocked, "write buffer", WriteBufferOp, 1, 0},
    {ArrayState::WriteLocked, "IsBusy", BusyOp, 1, 0},
    // A read buffer holds a read lock: readers pass, writers see status 8.
    {ArrayState::ReadBufferOut, "GetCount", GetCountOp, 5, 0},
    {ArrayState::ReadBufferOut, "SetAt", SetAtOp, 0, 8},
    {ArrayState::ReadBufferOut, "write buffer", WriteBufferOp, 0, 4},
    {ArrayState::ReadBufferOut, "read-write buffer", ReadWriteBufferOp, 0, 8},
    // A write buffer keeps the write lock until it is returned.
    {ArrayState::WriteBufferOut, "GetCount", GetCountOp, -1, 8},
    {ArrayState::WriteBufferOut, "GetAt", GetAtOp, -100, 8},
    {ArrayState::WriteBufferOut, "SetAt", SetAtOp, 1, 8},
    {ArrayState::WriteBufferOut, "read buffer", ReadBufferOp, 0, 4},
    {ArrayState::ReadWriteBufferOut, "GetCount", GetCountOp, -1, 8},
    {ArrayState::ReadWriteBufferOut, "SetAt", SetAtOp, 0, 8},
    {ArrayState::ReadWriteBufferOut, "read buffer", ReadBufferOp, 0, 4},
    // Exposed data marks the array busy for good, nothing else.
    {ArrayState::Exposed, "IsBusy", BusyOp, 1, 0},
    {ArrayState::Exposed, "SetAt", SetAtOp, 1, 0},
};

}  // namespace

TEST(KFbxLayerElementArrayTest, AccessStatesFollowTheStatusTable) {
  for (const AccessCase& c : kAccessCases) {
    ArrayInState a(c.state);
    const int result = c.run(a);
    EXPECT_EQ(result, c.result) << StateName(c.state) << ": " << c.operation;
    EXPECT_EQ(a.array.GetStatus(), c.status) << StateName(c.state) << ": " << c.operation;
  }
}

TEST(KFbxLayerElementArrayTest, BuffersComeBackAndReleaseTheirLocks) {
  ArrayInState a(ArrayState::Free);
  // A write buffer hands out the elements zeroed, count kept.
  void* buffer = a.array.AcquireBuffer(2, 10);
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(a.array.IsWriteLocked());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(static_cast<int32_t*>(buffer)[i], 0);
  static_cast<int32_t*>(buffer)[4] = 44;
  a.array.ReturnBuffer(buffer, 10);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_FALSE(a.array.IsBusy());
  EXPECT_EQ(a.array.GetIntAt(4), 44);

  // A pointer the array never handed out: status 7, nothing changes.
  int32_t foreign = 0;
  void* stranger = &foreign;
  a.array.ReturnBuffer(stranger, 10);
  EXPECT_EQ(a.array.GetStatus(), 7);
  EXPECT_EQ(a.array.GetCount(), 5);

  // A read buffer releases its read lock.
  buffer = a.array.AcquireBuffer(1, 10);
  EXPECT_EQ(a.array.GetReadLockCount(), 1);
  a.array.ReturnBuffer(buffer, 10);
  EXPECT_EQ(a.array.GetReadLockCount(), 0);
  EXPECT_FALSE(a.array.IsBusy());
}

TEST(KFbxLayerElementArrayTest, ConvertedBuffersAreSeparateAndWriteBackOnlyWithWriteAccess) {
  ArrayInState a(ArrayState::Free);
  void* read = a.array.AcquireBuffer(1, 12);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(a.array.GetBufferElementSize(), 8);
  EXPECT_EQ(static_cast<double*>(read)[2], 12.0);
  static_cast<double*>(read)[2] = 99.0;
  a.array.ReturnBuffer(read, 12);
  EXPECT_EQ(a.array.GetIntAt(2), 12);
  EXPECT_EQ(a.array.GetBufferElementSize(), 4);

  void* readWrite = a.array.AcquireBuffer(3, 12);
  ASSERT_NE(readWrite, nullptr);
  static_cast<double*>(readWrite)[2] = 99.0;
  a.array.ReturnBuffer(readWrite, 12);
  EXPECT_EQ(a.array.GetIntAt(2), 99);
  EXPECT_EQ(a.array.GetIntAt(3), 13);
  EXPECT_FALSE(a.array.IsBusy());

  // A pair the converter refuses gives null and releases the lock.
  KFbxLayerElementArray references(20);
  KFbxObject* none = nullptr;
  references.Add(&none, 20);
  EXPECT_EQ(references.AcquireBuffer(1, 12), nullptr);
  EXPECT_FALSE(references.IsBusy());
}

TEST(KFbxLayerElementArrayTest, StorageGrowthAndEmptyStates) {
  KFbxLayerElementArray array(15);
  EXPECT_EQ(array.AcquireBuffer(1, 15), nullptr);  // no block yet
  EXPECT_FALSE(array.IsBusy());
  array.Resize(0);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetStorage()->GetCapacityGroups(), 1);
  void* empty = array.AcquireBuffer(1, 15);
  EXPECT_NE(empty, nullptr);
  array.ReturnBuffer(empty, 15);
  array.Clear();
  EXPECT_EQ(array.AcquireBuffer(1, 15), nullptr);

  // Exact resize keeps ceil(n / 4) groups; appends double.
  array.Resize(9);
  EXPECT_EQ(array.GetStorage()->GetCapacityGroups(), 3);
  const KFbxVector4 v(1, 2, 3, 4);
  for (int i = 0; i < 4; ++i)
    array.Add(&v, 15);
  EXPECT_EQ(array.GetCount(), 13);
  EXPECT_EQ(array.GetStorage()->GetCapacityGroups(), 6);
  // Lowering the count keeps the old bytes past it; growing zeroes them.
  array.SetCount(10);
  array.SetCount(13);
  EXPECT_EQ(array.GetVector4Copy(12)[0], 0.0);
  EXPECT_EQ(array.GetVector4Copy(13)[0], 0.0);  // outside: zero

  // Remove moves later elements down; RemoveValue writes the bytes back.
  KFbxLayerElementArray ints(10);
  for (int32_t x : {5, 6, 7, 6})
    ints.Add(&x, 10);
  int32_t removed = 0;
  EXPECT_TRUE(ints.RemoveAt(0, &removed, 10));
  EXPECT_EQ(removed, 5);
  int32_t six = 6;
  EXPECT_TRUE(ints.RemoveValue(&six, 10));
  EXPECT_EQ(ints.GetCount(), 2);
  EXPECT_EQ(ints.GetIntAt(0), 7);
  EXPECT_EQ(ints.FindBefore(2, &six), 1);
  EXPECT_EQ(ints.FindAfter(1, &six), -1);
}

TEST(KFbxLayerElementArrayTest, EqualityAndAssignment) {
  KFbxLayerElementArray a(10), b(10), noBlock(10), emptyBlock(10);
  EXPECT_TRUE(noBlock.Equals(b));
  emptyBlock.Resize(0);
  EXPECT_FALSE(emptyBlock.Equals(noBlock));
  for (int32_t x : {1, 2, 3})
    a.Add(&x, 10);
  EXPECT_TRUE(b.Assign(a));
  EXPECT_TRUE(b.Equals(a));
  EXPECT_TRUE(a.Assign(a));
  EXPECT_EQ(a.GetCount(), 3);
  KFbxLayerElementArray doubles(12);
  EXPECT_FALSE(doubles.Assign(a));
  EXPECT_EQ(doubles.GetStatus(), 1);
  // Assignment is a write: refused while the target is read-locked.
  b.BeginRead();
  EXPECT_FALSE(b.Assign(a));
  EXPECT_EQ(b.GetStatus(), 5);
}

class KFbxMaterialArrayTest : public ::testing::Test {
protected:
  void SetUp() override { mManager = KFbxKitManager::Create(); }
  void TearDown() override { mManager->Destroy(); }
  KFbxKitManager* mManager = nullptr;
};

TEST_F(KFbxMaterialArrayTest, MirrorsTheNodesMaterialsAndWritesTheOrderBack) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxObject* a = KFbxSurfaceMaterial::Create(mManager, "A");
  KFbxObject* b = KFbxSurfaceMaterial::Create(mManager, "B");
  node->AddMaterial(a);
  node->AddMaterial(b);
  node->SetNodeAttribute(mesh);
  KFbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
  ASSERT_NE(materials, nullptr);
  KFbxLayerElementArray& direct = materials->GetDirectArray();
  EXPECT_EQ(direct.GetCount(), 2);  // filled from the node
  EXPECT_EQ(direct.GetReferenceAt(0), a);
  EXPECT_EQ(direct.GetReferenceAt(1), b);

  // Set to [B]: the node ends with B, then A.
  void* buffer = direct.AcquireBuffer(2, 20);
  ASSERT_NE(buffer, nullptr);
  direct.ReturnBuffer(buffer, 20);
  ASSERT_TRUE(direct.SetCount(1));
  ASSERT_TRUE(direct.SetAt(0, &b, 20));
  ASSERT_EQ(node->GetMaterialCount(), 2);
  EXPECT_EQ(node->GetMaterial(0), b);
  EXPECT_EQ(node->GetMaterial(1), a);

  // A geometry attached after its material element was made fills the array
  // from the node as the connection completes.
  KFbxMesh* later = KFbxMesh::Create(mManager, "later");
  KFbxLayerElementMaterial* pending = later->CreateElementMaterial();
  EXPECT_EQ(pending->GetDirectArray().GetStorage()->GetCount(), 0);
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  other->AddMaterial(a);
  other->SetNodeAttribute(later);
  EXPECT_EQ(pending->GetDirectArray().GetStorage()->GetCount(), 1);
}

// CopyTo hands out the whole array in its own item type; another type gives
// nothing and says so in the status.
TEST(KFbxLayerElementArrayCopyTest, CopyToTakesTheArraysOwnType) {
  KFbxLayerElementArray normals(15);
  for (int i = 0; i < 3; ++i) {
    const KFbxVector4 v(i, 2 * i, 3 * i, 1);
    normals.Add(&v, 15);
  }
  std::vector<KFbxVector4> fours{KFbxVector4(9, 9, 9, 9)};
  ASSERT_TRUE(normals.CopyTo(fours));
  ASSERT_EQ(fours.size(), 3u);
  EXPECT_EQ(fours[2][1], 4.0);
  EXPECT_EQ(normals.GetStatus(), KFbxLayerElementArray::eSuccess);
  std::vector<KFbxVector2> twos{KFbxVector2(1, 1)};
  EXPECT_FALSE(normals.CopyTo(twos));
  EXPECT_TRUE(twos.empty());
  EXPECT_EQ(normals.GetStatus(), KFbxLayerElementArray::eTypeMismatch);

  KFbxLayerElementArray uvs(13);
  const KFbxVector2 uv(0.25, 0.75);
  uvs.Add(&uv, 13);
  ASSERT_TRUE(uvs.CopyTo(twos));
  ASSERT_EQ(twos.size(), 1u);
  EXPECT_EQ(twos[0][1], 0.75);
}
