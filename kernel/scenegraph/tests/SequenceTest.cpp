// A scripted sequence of every kind of scene-graph edit on a real main
// kernel and database: undoing everything gives the first dump back, redoing
// everything the last, and random undo and redo keep the meshes whole and
// land on the recorded dumps. Under the sanitized twin every node, material,
// mapping group and texture record is freed exactly once.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace zp;

namespace {

// Runs one fixed script of edits and keeps a dump after each, for the tests to compare with while
// undoing and redoing. The node and material pointers serve only to address the objects in later
// calls and are never deleted here.
struct ScriptedProject {
  SgTestKernel kernel;
  SgTestMesh* m1 = nullptr;
  SgTestMesh* m2 = nullptr;
  SgTestMesh* m3 = nullptr;
  CsgGroup* group = nullptr;
  SgTestLocator* locator = nullptr;
  SgTestWorldSpace* worldSpace = nullptr;
  CsgTexturableColorMaterial* plain = nullptr;
  CsgTexturableColorMaterial* textured = nullptr;
  // Dump after each step, by the number of actions on the undo stack.
  std::map<int, std::string> dumps;
  std::vector<std::string> problems;

  CsgKernel& K() { return kernel.Sg(); }
  std::string Dump() { return DumpScene(kernel.Db(), kernel.Scene()); }

  // Records the state under the current undo count. A command that pushes several actions raises
  // the count by more than one, so some counts have no dump and the tests look them up with find.
  // A command that pushes none writes to the same key again.
  void Step() {
    if (getenv("SGK_TRACE")) fprintf(stderr, "step -> %d\n", kernel.UndoCount());
    const std::string p = CheckAllMeshes(kernel.Db(), kernel.Scene());
    // Collected instead of asserted, so the script runs to its end and the test reports the
    // problems afterwards.
    if (!p.empty()) problems.push_back(p);
    dumps[kernel.UndoCount()] = Dump();
  }

  std::vector<CdnFace*> Faces(SgTestMesh* mesh, std::initializer_list<int> indices) {
    std::vector<CdnFace*> out;
    for (int i : indices)
      out.push_back(mesh->topo.GetFace(i));
    return out;
  }

  void Run() {
    // Records the empty scene under count 0, the state that undoing everything must return to.
    Step();
    group = new CsgGroup;
    group->SetName(CdnString(u"Group"));
    m1 = MakeGridMesh("M1", 2, 1);
    m2 = MakeGridMesh("M2", 1, 1);
    // Both meshes are hung under the group before it is added, and neither is added on its own.
    m1->SetParent(group);
    m2->SetParent(group);
    K().AddObject(group, false, true);
    Step();
    m3 = MakeGridMesh("M3", 3, 2);
    K().AddObject(m3, true, false);
    Step();
    locator = new SgTestLocator;
    locator->SetName(CdnString(u"L"));
    K().AddObject(locator, false, false);
    Step();
    plain = new CsgTexturableColorMaterial;
    plain->SetName(CdnString(u"Plain"));
    plain->SetColor(0x102030);
    K().AddMaterial(plain);
    Step();
    textured = new CsgTexturableColorMaterial;
    textured->SetName(CdnString(u"Photo"));
    auto* texture = new CsgFileTextureExtracted(new CdnImageRGBA(4, 2, 1));
    // The texture is added as an object in its own right before the material refers to it.
    K().AddObject(texture, false, false);
    textured->SetTexture(texture);
    K().AddMaterial(textured);
    Step();

    // Selection in every mode.
    K().SelectOnly(m3);
    Step();
    K().NewObjectsSelection({m1, m2});
    Step();
    K().SelectObject(locator);
    Step();
    K().DeselectObject(locator);
    Step();
    // The mode is a plain field of the test scene. Setting it makes no undo action, and the dump
    // doesn't print it, so undoing needs no matching mode.
    kernel.Scene().mode = 16;
    K().SelectAllOfMode();
    Step();
    kernel.Scene().mode = 32;
    K().SelectAllOfMode();
    Step();
    kernel.Scene().mode = 8;
    K().NewFacesSelection({m3, m3}, {0, 4});
    Step();
    // A component selection clears the other kinds too and its undo brings
    // back only its own kind: each mode starts from a reset.
    K().ResetFacesSelection();
    Step();
    kernel.Scene().mode = 4;
    K().NewEdgesSelection({m3}, {3});
    Step();
    K().ResetEdgesSelection();
    Step();
    kernel.Scene().mode = 2;
    K().NewVerticesSelection({m3, m1}, {2, 1});
    Step();
    K().ResetVerticesSelection();
    Step();
    K().NewFacesSelection({m3}, {1});
    Step();
    K().ResetFacesSelection();
    Step();
    K().ResetEdgesSelection();
    Step();
    kernel.Scene().mode = 16;
    K().ResetObjectsSelection();
    Step();

    // Mapping groups.
    K().CreateMappingGroup(m3, plain, Faces(m3, {0, 1, 2, 3}), 2.0f, 0.5f);
    Step();
    // Faces 2 and 3 already belong to the group made just before, so this also covers faces moving
    // from one group to another.
    K().CreateMappingGroup(m3, textured, Faces(m3, {2, 3, 4, 5}), 1.0f, 1.0f);
    Step();
    CsgMappingGroup* first = kernel.Scene().manager.FindMappingGroup(plain->GetId(), m3->GetId());
    ASSERT_NE(first, nullptr);
    // The edit is made on a copy; the kernel receives the old and the new state and applies the
    // change itself.
    CsgMappingGroup changed(*first);
    changed.SetVScale(4.0f);
    K().ChangeMappingGroup(*first, changed, first->GetId());
    Step();
    CdnBitVector before, after;
    kernel.Scene().manager.GetMappingGroupSelection(before);
    // Starts from the present selection and turns on bit 0, so the two sets differ in that bit at
    // most.
    after = before;
    after.Set(0, true);
    K().NewMappingGroupSelection(before, after);
    Step();
    K().RenameMappingGroup(first, CdnString(u"Left"));
    Step();
    K().ResetMappingGroupSelection();
    Step();
    K().CreateMappingGroup(m3, nullptr, Faces(m3, {0, 1}), 1.0f, 1.0f);
    Step();
    K().CheckMappingGroups(m3->GetId());
    Step();

    // Duplicates.
    K().DuplicateMaterial(textured);
    Step();
    K().DuplicateObjects({m3, locator}, CdnVect3<double>(5, 0, 0));
    Step();

    // Texture coordinates and orientation.
    K().MergeUV(m3, Faces(m3, {0, 1, 2, 3, 4, 5}));
    // A grid of 3 by 2 has faces 0 to 5, so this covers the whole mesh.
    Step();
    K().SplitUV(m3, Faces(m3, {1, 2}));
    Step();
    CsgUVOldValues old;
    for (CdnUV* uv : m3->topo.uvs) {
      // TransformUV is called after the coordinates have changed, so the values to go back to must
      // be saved before SetValue overwrites them.
      old[uv] = uv->value;
      uv->SetValue(uv->value.x * 2, uv->value.y + 1, 0);
    }
    // The faces' corner UVs are rebuilt from the changed coordinates before the kernel records the
    // transform.
    for (CdnFace* face : m3->topo.faces)
      face->RebuildCornerUVs();
    K().TransformUV(m3, old);
    Step();
    kernel.Scene().mode = 16;
    K().InvertNormals({m3});
    Step();
    kernel.Scene().mode = 8;
    K().NewFacesSelection({m1}, {0});
    Step();
    K().InvertNormals({m1});
    Step();
    kernel.Scene().mode = 16;

    // Properties and transforms.
    K().SetDoubleProperty(m3, 15000001, 0.25);
    Step();
    K().SetIntProperty(m3, 15000002, 7);
    Step();
    K().SetBoolProperty(m3, 15000003, true);
    Step();
    K().SetStringProperty(m3, 15000004, CdnString(u"note"));
    Step();
    K().SetNamedDoubleProperty(m3, CdnString(u"Weight"), 1.5);
    Step();
    K().SetNamedIntProperty(m3, CdnString(u"Count"), 3);
    Step();
    K().SetNamedBoolProperty(m3, CdnString(u"Flag"), true);
    Step();
    K().SetNamedStringProperty(m3, CdnString(u"Label"), CdnString(u"label"));
    Step();
    // Works on a copy of the transform, so the node keeps its old one until the kernel performs
    // the edit.
    CsgTransformParams moved = m3->GetTransform();
    moved.Translate(CdnVect3<double>(0, 3, 0));
    K().SetTransformProperty(m3, 15000000, moved);
    Step();
    CsgTransformParams turned = m2->GetTransform();
    turned.SetRotation(CdnVect3<double>(0, 0.5, 0));
    K().GlobalTransform(m2, turned);
    Step();

    // World space.
    worldSpace = new SgTestWorldSpace;
    K().AddObject(worldSpace, false, false);
    Step();
    // Both calls belong to one recorded step; the state between them gets no dump.
    K().SetCurrentWorldSpace(worldSpace);
    K().ValidateWorldSpace();
    Step();

    // Deletions.
    // Removing a node forgets its selection and undo puts it back as its
    // group's last child: the last child, not selected.
    K().ResetObjectsSelection();
    Step();
    K().DeleteObject(m2->GetId());
    Step();
    K().DeleteMaterial(plain->GetId());
    Step();
    // As the editor deletes the selection: undo leaves what it restores
    // selected.
    K().NewObjectsSelection({group, m1, locator});
    Step();
    K().DeleteEntities({group, locator});
    Step();
  }
};

TEST(KernelSequence, UndoEverythingThenRedoEverything) {
  ScriptedProject p;
  p.Run();
  // A failed ASSERT inside Run only returns from Run, so the caller has to stop the test itself.
  ASSERT_FALSE(HasFatalFailure());
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(p.problems.empty()) << p.problems.front();
  const std::string last = p.Dump();
  const int steps = p.kernel.UndoCount();
  // Makes sure the script really filled the history; with few steps the loops below would prove
  // little.
  ASSERT_GT(steps, 40);
  while (p.kernel.UndoCount() > 0) {
    // A result of zero would mean nothing was undone, and the loop would then never end.
    ASSERT_GT(p.kernel.Undo(), 0);
    auto it = p.dumps.find(p.kernel.UndoCount());
    if (it != p.dumps.end()) {
      ASSERT_EQ(p.Dump(), it->second) << "after undo to " << it->first;
    }
    ASSERT_EQ(CheckAllMeshes(p.kernel.Db(), p.kernel.Scene()), "");
  }
  EXPECT_EQ(p.Dump(), p.dumps.at(0));
  // On the way forward the same dumps must appear again, looked up by undo count as before.
  while (p.kernel.RedoCount() > 0) {
    ASSERT_GT(p.kernel.Redo(), 0);
    auto it = p.dumps.find(p.kernel.UndoCount());
    if (it != p.dumps.end()) {
      ASSERT_EQ(p.Dump(), it->second) << "after redo to " << it->first;
    }
  }
  EXPECT_EQ(p.Dump(), last);
}

TEST(KernelSequence, RandomUndoRedoKeepsMeshesWholeAndFreesOnce) {
  // The live counters are static and shared by every test in the program, so only the difference
  // from this point counts.
  const int meshesBefore = SgTestMesh::live;
  const int locatorsBefore = SgTestLocator::live;
  {
    // The inner block destroys the kernel, its history and its database before the counters are
    // read at the end.
    ScriptedProject p;
    p.Run();
    ASSERT_FALSE(HasFatalFailure());
    // A fixed seed repeats the same walk in every run, so a failing step number can be reproduced.
    std::mt19937 random(45);
    for (int i = 0; i < 400; ++i) {
      // With nothing to redo it must undo, and with nothing to undo it must redo; only between the
      // two ends does the random number decide.
      const bool undo = p.kernel.RedoCount() == 0 || (p.kernel.UndoCount() > 0 && random() % 2 == 0);
      if (undo)
        p.kernel.Undo();
      else
        p.kernel.Redo();
      ASSERT_EQ(CheckAllMeshes(p.kernel.Db(), p.kernel.Scene()), "") << "step " << i;
      auto it = p.dumps.find(p.kernel.UndoCount());
      if (it != p.dumps.end()) {
        ASSERT_EQ(p.Dump(), it->second) << "step " << i;
      }
    }
    // Half undone, then a new edit drops the redo history with what it holds.
    while (p.kernel.UndoCount() > p.kernel.RedoCount())
      p.kernel.Undo();
    p.K().AddObject(MakeGridMesh("Late", 1, 1), false, false);
    EXPECT_EQ(p.kernel.RedoCount(), 0);
    EXPECT_EQ(CheckAllMeshes(p.kernel.Db(), p.kernel.Scene()), "");
  }
  // Equal counts mean that meshes held only by dropped redo actions were freed too: a leak would
  // leave the number higher, a double delete lower.
  EXPECT_EQ(SgTestMesh::live, meshesBefore);
  EXPECT_EQ(SgTestLocator::live, locatorsBefore);
}

}  // namespace
