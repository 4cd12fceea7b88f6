// Mapping-group, texture-coordinate and orientation actions; property,
// transform and world-space actions; and the notifications each publishes.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "kernel/scenegraph/CsgMappingActions.h"
#include "kernel/scenegraph/CsgPropertyActions.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Shared start for the tests below: a kernel whose scene holds one 2 by 2 grid mesh named M, added
// unselected. The kernel takes the mesh over, so the struct keeps a plain pointer and never
// deletes it. Faces 0 to 3 exist.
struct MeshProject {
  SgTestKernel kernel;
  SgTestMesh* mesh = MakeGridMesh("M", 2, 2);
  MeshProject() { kernel.Sg().AddObject(mesh, false, false); }
  CdnFace* Face(int i) { return mesh->topo.GetFace(i); }
  CsgMaterialMgr& Manager() { return kernel.Scene().manager; }
};

// Creating a group writes its id into the owner field of the faces given. Undo has to put back
// each face's earlier owner, not one common value, and redo has to bring the group back under the
// same id, since the faces refer to it by id.
TEST(SgMappingActions, CreateUndoRedoKeepsOwnersIdNameAndParameters) {
  MeshProject p;
  // Set directly and not through an action, so the two faces start with different owners: 77 for
  // face 0 and -1, no owner, for face 1.
  p.Face(0)->SetOwner(77);
  p.kernel.Sg().CreateMappingGroup(p.mesh, nullptr, {p.Face(0), p.Face(1)}, 2.0f, 0.5f);
  const std::int32_t id = p.Face(0)->GetOwner();
  CsgMappingGroup* group = p.Manager().GetMappingGroup(id);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetName(), CdnString(u"M_MG"));
  EXPECT_EQ(group->GetMode(), 0);
  // The arguments land crossed: the fourth in the second parameter.
  EXPECT_EQ(group->GetVScale(), 0.5f);
  EXPECT_EQ(group->GetUVRatio(), 2.0f);
  p.kernel.Undo();
  EXPECT_EQ(p.Face(0)->GetOwner(), 77);
  EXPECT_EQ(p.Face(1)->GetOwner(), -1);
  EXPECT_EQ(p.Manager().GetMappingGroup(id), nullptr);
  p.kernel.Redo();
  // Looked up again by id because the group had left the manager; the pointer from before the undo
  // is not relied on.
  group = p.Manager().GetMappingGroup(id);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetName(), CdnString(u"M_MG"));
  EXPECT_EQ(group->GetVScale(), 0.5f);
  EXPECT_EQ(p.Face(1)->GetOwner(), id);
}

TEST(SgMappingActions, CheckRemovesAGroupWithoutFacesAndUndoBringsItBack) {
  MeshProject p;
  auto* material = new CsgTexturableColorMaterial;
  p.kernel.Sg().AddMaterial(material);
  p.kernel.Sg().CreateMappingGroup(p.mesh, material, {p.Face(0)}, 3.0f, 4.0f);
  const std::int32_t id = p.Face(0)->GetOwner();
  // A group created with a material starts in mode 2; the one created with a null material in the
  // test above has mode 0.
  EXPECT_EQ(p.Manager().GetMappingGroup(id)->GetMode(), 2);
  // Face 0 moves to a second group, which leaves the first without faces. The first group stays
  // until CheckMappingGroups runs as a step of its own, so the single undo below reverses the
  // check and not this creation.
  p.kernel.Sg().CreateMappingGroup(p.mesh, nullptr, {p.Face(0)}, 1, 1);
  p.kernel.Sg().CheckMappingGroups(p.mesh->GetId());
  EXPECT_EQ(p.Manager().GetMappingGroup(id), nullptr);
  // Cleared by hand so that a true flag after the undo can come only from the group's return.
  material->SetFacesChanged(false);
  p.kernel.Undo();
  CsgMappingGroup* group = p.Manager().GetMappingGroup(id);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetName(), CdnString(u"M_MG"));
  EXPECT_EQ(group->GetMaterialId(), material->GetId());
  EXPECT_EQ(group->GetVScale(), 4.0f);
  EXPECT_TRUE(material->IsFacesChanged());
  p.kernel.Redo();
  EXPECT_EQ(p.Manager().GetMappingGroup(id), nullptr);
}

// The names run M_MG, then M_MG_2 for the second group. Asking for the taken M_MG gives M_MG_3,
// and redo must arrive at that same unique name rather than at the raw one requested.
TEST(SgMappingActions, RenameToATakenNameRedoesTheUniqueForm) {
  MeshProject p;
  p.kernel.Sg().CreateMappingGroup(p.mesh, nullptr, {p.Face(0)}, 1, 1);
  p.kernel.Sg().CreateMappingGroup(p.mesh, nullptr, {p.Face(1)}, 1, 1);
  CsgMappingGroup* second = p.Manager().GetMappingGroup(p.Face(1)->GetOwner());
  // Attached after the two creations, so it sees exactly three steps: rename, undo and redo, with
  // one notification each.
  NotificationRecorder recorder({CsgNotifier::kType});
  p.kernel.Sg().RenameMappingGroup(second, CdnString(u"M_MG"));
  EXPECT_EQ(second->GetName(), CdnString(u"M_MG_3"));
  p.kernel.Undo();
  EXPECT_EQ(second->GetName(), CdnString(u"M_MG_2"));
  p.kernel.Redo();
  EXPECT_EQ(second->GetName(), CdnString(u"M_MG_3"));
  EXPECT_EQ(SceneGraphSubIds(recorder), std::vector<std::int32_t>(3, CsgChangeMappingGroupNotifier::kSubId));
}

TEST(SgMappingActions, ChangeWritesTheDataAndInvalidatesItsUsers) {
  MeshProject p;
  p.kernel.Sg().CreateMappingGroup(p.mesh, nullptr, {p.Face(0)}, 1, 1);
  CsgMappingGroup* group = p.Manager().GetMappingGroup(p.Face(0)->GetOwner());
  // The edit is prepared on a copy; the live group keeps ratio 1 until the action writes the
  // copy's data into it.
  CsgMappingGroup changed(*group);
  changed.SetUVRatio(9.0f);
  const int resets = p.mesh->cacheResets;
  p.kernel.Sg().ChangeMappingGroup(*group, changed, group->GetId());
  EXPECT_EQ(group->GetUVRatio(), 9.0f);
  // The mesh uses the group through face 0, so its cache is reset once when the data changes.
  EXPECT_EQ(p.mesh->cacheResets, resets + 1);
  p.kernel.Undo();
  EXPECT_EQ(group->GetUVRatio(), 1.0f);
  // A group that no longer exists: nothing.
  p.kernel.Sg().ChangeMappingGroup(*group, changed, MakeElementId(KindMappingGroup, 99));
  // The id decides which group is written: the live group was passed as well, yet its ratio stays
  // at 1.
  EXPECT_EQ(group->GetUVRatio(), 1.0f);
}

TEST(SgMappingActions, MergeThenUndoGivesTheCornersTheirOwnRecordsBack) {
  MeshProject p;
  CdnHalfEdge* corner = p.Face(0)->GetHalfEdgeAt(p.mesh->topo.GetVertex(4));
  ASSERT_NE(corner, nullptr);
  // Marks one corner's record so that it differs from others with equal coordinates. Undo then has
  // to return each corner's own record, not just any record with the right value.
  corner->GetUV()->SetSelected(1);
  const std::size_t records = p.mesh->topo.uvs.size();
  // Taken after the mark and before the merge, so this is the exact state undo must reproduce.
  const std::string before = DumpScene(p.kernel.Db(), p.kernel.Scene());
  NotificationRecorder recorder({CsgNotifier::kType});
  p.kernel.Sg().MergeUV(p.mesh, {p.Face(0), p.Face(1), p.Face(2), p.Face(3)});
  EXPECT_LT(p.mesh->topo.uvs.size(), records);
  p.kernel.Undo();
  EXPECT_EQ(p.mesh->topo.uvs.size(), records);
  EXPECT_EQ(DumpScene(p.kernel.Db(), p.kernel.Scene()), before);
  EXPECT_EQ(CheckAllMeshes(p.kernel.Db(), p.kernel.Scene()), "");
  p.kernel.Redo();
  EXPECT_LT(p.mesh->topo.uvs.size(), records);
  EXPECT_EQ(SceneGraphSubIds(recorder), std::vector<std::int32_t>(3, CtxUVChangedNotifier::kSubId));
}

// The caller moves the coordinates first and hands over the old values. The action takes the
// current values as the new ones, so running it leaves 7, 8, 9 in place; undo writes the old
// values and redo writes 7, 8, 9 again.
TEST(SgMappingActions, TransformUVChangesNothingWhenRunAndUndoRestoresValues) {
  MeshProject p;
  CdnUV* uv = p.mesh->topo.uvs[0];
  const CdnTopoVect old = uv->value;
  CsgUVOldValues values{{uv, old}};
  uv->SetValue(7, 8, 9);
  uv->SetSelected(1);
  p.kernel.Sg().TransformUV(p.mesh, values);
  EXPECT_EQ(uv->value.x, 7.0);
  // Changed after the action was built, to show that undo writes back the stored flag instead of
  // leaving the present one.
  uv->SetSelected(0);
  p.kernel.Undo();
  EXPECT_EQ(uv->value.x, old.x);
  EXPECT_EQ(uv->value.y, old.y);
  // The selected byte as it was when the action was built.
  EXPECT_EQ(uv->IsSelected(), 1);
  p.kernel.Redo();
  EXPECT_EQ(uv->value.z, 9.0);
}

TEST(SgMappingActions, InvertNormalsInFacesModeFlipsTheSelectedRegions) {
  MeshProject p;
  auto* other = MakeGridMesh("N", 1, 1);
  p.kernel.Sg().AddObject(other, false, false);
  const double before = p.Face(0)->GetNormal().y;
  const double otherBefore = other->topo.GetFace(0)->GetNormal().y;
  // Mode 8 makes the inversion work on selected faces. The mode is set before the selection and
  // the call, and both meshes are passed although only one has a selected face.
  p.kernel.Scene().mode = 8;
  p.kernel.Sg().NewFacesSelection({p.mesh}, {0});
  p.kernel.Sg().InvertNormals({p.mesh, other});
  EXPECT_EQ(p.Face(0)->GetNormal().y, -before);
  // No face of the other mesh is selected: it keeps its orientation.
  EXPECT_EQ(other->topo.GetFace(0)->GetNormal().y, otherBefore);
  p.kernel.Undo();
  EXPECT_EQ(p.Face(0)->GetNormal().y, before);
  // In mode 16 the same call turns the whole of each mesh it is given, so no selected face is
  // needed.
  p.kernel.Scene().mode = 16;
  p.kernel.Sg().InvertNormals({other});
  EXPECT_EQ(other->topo.GetFace(0)->GetNormal().y, -otherBefore);
  EXPECT_EQ(CheckAllMeshes(p.kernel.Db(), p.kernel.Scene()), "");
}

// ------------------------------------------------------------- properties

TEST(SgPropertyActions, NamedAndBuiltInWriteThroughTheirOwnStores) {
  MeshProject p;
  // Drops the refreshes from setting up the project, so the lists below hold only those of the
  // property steps.
  p.kernel.refreshed.clear();
  p.kernel.Sg().SetBoolProperty(p.mesh, 15000003, true);
  p.kernel.Sg().SetNamedBoolProperty(p.mesh, CdnString(u"Flag"), true);
  EXPECT_EQ(p.kernel.refreshed, (std::vector<std::int32_t>{15000003, 15000499}));
  EXPECT_TRUE(p.mesh->visible.GetValue());
  p.kernel.Undo();
  p.kernel.Undo();
  EXPECT_FALSE(p.mesh->visible.GetValue());
  // Undo refreshes the same items in reverse order: the named property was written last and goes
  // back first.
  EXPECT_EQ(p.kernel.refreshed, (std::vector<std::int32_t>{15000003, 15000499, 15000499, 15000003}));
  // An id the node does not have builds nothing.
  const int undo = p.kernel.UndoCount();
  p.kernel.Sg().SetDoubleProperty(p.mesh, 15000099, 1.0);
  p.kernel.Sg().SetNamedDoubleProperty(p.mesh, CdnString(u"Nothing"), 1.0);
  EXPECT_EQ(p.kernel.UndoCount(), undo);
}

// The mesh starts with default parameters. The action records them when it is built, which is why
// undo ends at a default CsgTransformParams.
TEST(SgPropertyActions, TransformPropertyUndoRestoresTheParametersItWasBuiltWith) {
  MeshProject p;
  CsgTransformParams moved;
  moved.Translate(CdnVect3<double>(1, 2, 3));
  p.kernel.Sg().SetTransformProperty(p.mesh, 15000000, moved);
  CsgTransformParams read;
  ASSERT_TRUE(p.kernel.Sg().GetTransformProperty(p.mesh, 15000000, read));
  EXPECT_TRUE(read == moved);
  p.kernel.Undo();
  EXPECT_TRUE(p.mesh->GetTransform() == CsgTransformParams());
}

TEST(SgPropertyActions, GlobalTransformPublishesOneUpdatePerStep) {
  MeshProject p;
  NotificationRecorder recorder({CsgNotifier::kType});
  CsgTransformParams turned;
  turned.SetRotation(CdnVect3<double>(0.25, 0, 0));
  p.kernel.Sg().GlobalTransform(p.mesh, turned);
  p.kernel.Undo();
  p.kernel.Redo();
  // The parameters replace the mesh's transform and are not added to it, so run, undo and redo end
  // exactly at the rotation given.
  EXPECT_TRUE(p.mesh->GetTransform() == turned);
  EXPECT_EQ(SceneGraphSubIds(recorder), std::vector<std::int32_t>(3, CsgUpdateEntityNotifier::kSubId));
}

TEST(SgPropertyActions, ValidateWorldSpaceTakesTheFrameWhenBuilt) {
  MeshProject p;
  // Built with no current world space, the action falls back to a null frame, ratio 1 and default
  // parameters. It is never run.
  CsgValidateWorldSpaceAction without(&p.kernel.Sg());
  EXPECT_EQ(without.GetWorldSpace(), nullptr);
  EXPECT_EQ(without.GetScaleRatio(), 1.0);
  EXPECT_TRUE(without.GetParams() == CsgTransformParams());

  auto* ws = new SgTestWorldSpace;
  ws->referenceDistance = 3.0;
  ws->validatedDistance = 1.5;
  p.kernel.Sg().AddObject(ws, false, false);
  // Must come before ValidateWorldSpace, because the action picks up the current frame and its
  // distances while it is being built.
  p.kernel.Sg().SetCurrentWorldSpace(ws);
  p.kernel.Sg().ValidateWorldSpace();
  ws->referenceDistance = 10.0;  // later changes do not reach the action
  p.kernel.Undo();
  p.kernel.Redo();
  const auto& calls = p.kernel.Scene().reexpressed;
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].worldSpace, ws);
    // The ratio is reference over validated distance, 3.0 / 1.5 = 2.0. Reading the frame again on
    // redo would give 10 / 1.5. Undo passes the same ratio and differs only in its flag, set for
    // the middle call.
    EXPECT_EQ(calls[i].ratio, 2.0);
    EXPECT_EQ(calls[i].undo, i == 1);
  }
}

// ------------------------------------------------ who publishes when (9.103)

TEST(SgNotifications, EachStepPublishesInTheTableOrder) {
  SgTestKernel kernel;
  NotificationRecorder recorder({CsgNotifier::kType});
  // Returns the sub ids since the last call and empties the recorder, so each expectation covers
  // only the step just before it.
  auto sequence = [&]() {
    std::vector<std::int32_t> subs = SceneGraphSubIds(recorder);
    recorder.seen.clear();
    return subs;
  };
  using V = std::vector<std::int32_t>;
  auto* group = new CsgGroup;
  MakeGridMesh("A", 1, 1)->SetParent(group);
  kernel.Sg().AddObject(group, false, true);
  EXPECT_EQ(sequence(), (V{0, 7}));
  kernel.Sg().DeleteObject(group->GetId());
  // Two nodes leave, the group and its mesh, and each publishes 1 then 2; a single 7 closes the
  // step.
  EXPECT_EQ(sequence(), (V{1, 2, 1, 2, 7}));
  kernel.Undo();
  EXPECT_EQ(sequence(), (V{0, 7}));
  kernel.Sg().SelectObject(group);
  EXPECT_EQ(sequence(), (V{3, 3, 7}));
  kernel.Sg().DeleteEntities({group});
  // Deleting the same two nodes through DeleteEntities publishes one 2 for the whole step, not a
  // pair for each node.
  EXPECT_EQ(sequence(), (V{2}));
  kernel.Undo();
  // Each restored node selects itself, then the additions, then the change.
  EXPECT_EQ(sequence(), (V{3, 3, 0, 3}));
  auto* mesh = dynamic_cast<SgTestMesh*>(group->GetChild(0));
  kernel.Sg().MergeUV(mesh, {mesh->topo.GetFace(0)});
  EXPECT_EQ(sequence(), (V{14}));
  kernel.Scene().mode = 8;
  kernel.Sg().NewFacesSelection({mesh}, {0});
  EXPECT_EQ(sequence(), (V{3, 3, 15}));
  kernel.Sg().DeleteMaterial(MakeElementId(KindMaterial, 5));
  // No material has this id, so nothing is published.
  EXPECT_EQ(sequence(), V{});
}

}  // namespace
