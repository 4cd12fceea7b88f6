// Mesh records: allocation, and meshes stored, saved, reloaded and read back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interchange/formats/3ds/toolkit/MeshRecord3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Database3dsTestSupport.h"

namespace {

using namespace Chunk3ds;

class MeshRecord3dsTest : public tds_test::SceneDatabaseTest {};

TEST_F(MeshRecord3dsTest, NewRecordAndResize) {
  MeshRecord3ds* mesh = nullptr;
  // The flags choose the optional arrays; texture vertices are then allocated in the same number
  // as vertices.
  NewMeshRecord3ds(&mesh, 4, 2, kMeshTexVertices3ds | kMeshSmoothing3ds);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(mesh->texVertexCount, 4);
  EXPECT_EQ(mesh->vertices[3].z, 0.0f);
  EXPECT_EQ(mesh->texVertices[3].v, 0.0f);
  // New faces are not all zero: corner c already holds 2, even in the last face.
  EXPECT_EQ(mesh->faces[1].c, 2);
  EXPECT_EQ(mesh->smoothing[1], 0u);
  EXPECT_EQ(mesh->procedural, 0);
  EXPECT_EQ(mesh->mapMatrix[4], 1.0f);
  mesh->faces[1] = {3, 2, 1, 7};
  // The new count must be set before the resize, which receives only the record and a mask and so
  // takes the sizes from the record. The faces already there are kept.
  mesh->faceCount = 3;
  ResizeMeshArrays3ds(mesh, kMeshFaces3ds);
  EXPECT_EQ(mesh->faces[1].flags, 7);
  // A reset record starts over, the procedural flag cleared.
  mesh->procedural = 1;
  // Passing a pointer that already holds a record resets that record. With a count of 0 the vertex
  // array is null.
  NewMeshRecord3ds(&mesh, 0, 0, 0);
  EXPECT_EQ(mesh->procedural, 0);
  EXPECT_EQ(mesh->vertices, nullptr);
  // The record has no groups, so even index 0 is out of range and is reported as an error.
  NewGroupFaceList3ds(mesh, 0, 1);
  EXPECT_EQ(FirstError(), ERR_INVALID_DATA);
  FreeMeshRecord3ds(&mesh);
  EXPECT_EQ(mesh, nullptr);
}

TEST_F(MeshRecord3dsTest, MeshRoundTrip) {
  MeshRecord3ds* mesh = nullptr;
  NewMeshRecord3ds(&mesh, 4, 2, kMeshTexVertices3ds | kMeshSmoothing3ds);
  std::strcpy(mesh->name, "quad");
  for (int i = 0; i < 4; ++i) {
    // Every axis gets a different multiple, so swapped coordinates would show: vertex 3 is (3, 6,
    // 9) with texture vertex (0.75, 0.25). The arrays are compared byte by byte later, so the
    // floats must return unchanged.
    mesh->vertices[i] = {float(i), float(i * 2), float(i * 3)};
    mesh->texVertices[i] = {i * 0.25f, 1 - i * 0.25f};
  }
  mesh->faces[0] = {0, 1, 2, 7};
  mesh->faces[1] = {0, 2, 3, 6};
  mesh->smoothing[0] = 1;
  // Uses the highest bit and a low one, so a mask narrowed to 16 bits would not come back equal.
  mesh->smoothing[1] = 0x80000002u;
  // As with faces, the count goes in first and the resize follows; only then can the groups be
  // filled, each with its own face list.
  mesh->groupCount = 2;
  ResizeMeshArrays3ds(mesh, kMeshGroups3ds);
  const char* groupNames[] = {"red", "blue_material_x"};
  for (uint16_t g = 0; g < 2; ++g) {
    std::strcpy(mesh->groups[g].name, groupNames[g]);
    mesh->groups[g].faceCount = 1;
    NewGroupFaceList3ds(mesh, g, 1);
    // Group 0 gets face 1 and group 1 gets face 0, so lists attached to the wrong group would be
    // noticed.
    mesh->groups[g].faces[0] = uint16_t(1 - g);
  }
  mesh->usesBoxMap = 1;
  for (int i = 0; i < 6; ++i)
    std::strcpy(mesh->boxMap[i], ("side" + std::to_string(i)).c_str());
  mesh->usesMapping = 1;
  mesh->tilingU = 2;
  mesh->localAxes[0] = mesh->localAxes[4] = mesh->localAxes[8] = 1;
  mesh->localAxes[11] = 5;
  mesh->meshColor = 3;
  mesh->hidden = mesh->frozen = 1;
  StoreMesh3ds(db_, mesh);
  ASSERT_FALSE(ErrorPending3ds());

  ChunkDatabase3ds* back = Reload();
  EXPECT_EQ(CountMeshes3ds(back), 1u);
  MeshRecord3ds* read = nullptr;
  GetMeshByIndex3ds(back, 0, &read);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->name, "quad");
  ASSERT_EQ(read->vertexCount, 4);
  EXPECT_EQ(0, std::memcmp(read->vertices, mesh->vertices, 4 * sizeof(Point3ds)));
  ASSERT_EQ(read->texVertexCount, 4);
  EXPECT_EQ(0, std::memcmp(read->texVertices, mesh->texVertices, 4 * sizeof(TexVert3ds)));
  ASSERT_EQ(read->faceCount, 2);
  EXPECT_EQ(0, std::memcmp(read->faces, mesh->faces, 2 * sizeof(Face3ds)));
  EXPECT_EQ(read->smoothing[1], 0x80000002u);
  ASSERT_EQ(read->groupCount, 2);
  EXPECT_STREQ(read->groups[1].name, "blue_material_x");
  EXPECT_EQ(read->groups[0].faces[0], 1);
  EXPECT_EQ(read->groups[1].faces[0], 0);
  EXPECT_EQ(read->usesBoxMap, 1);
  EXPECT_STREQ(read->boxMap[5], "side5");
  EXPECT_EQ(read->usesMapping, 1);
  EXPECT_EQ(read->tilingU, 2.0f);
  EXPECT_EQ(read->localAxes[11], 5.0f);
  EXPECT_EQ(read->meshColor, 3);
  EXPECT_EQ(read->hidden, 1);
  EXPECT_EQ(read->frozen, 1);
  // matte was never set; it must stay 0 beside the two flags that were.
  EXPECT_EQ(read->matte, 0);
  FreeMeshRecord3ds(&read);

  // Without faces: no FACE_ARRAY, so no groups, smoothing or box map.
  mesh->faceCount = 0;
  std::strcpy(mesh->name, "bare");
  // The record still has groupCount 2 and usesBoxMap 1, so the zeros read back show that the faces
  // decide whether these parts are written.
  StoreMesh3ds(db_, mesh);
  GetMeshByName3ds(Reload(), "bare", &read);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->faceCount, 0);
  EXPECT_EQ(read->groupCount, 0);
  EXPECT_EQ(read->usesBoxMap, 0);
  FreeMeshRecord3ds(&read);
  // Puts the count back so that the record again matches the arrays it holds before it is freed.
  mesh->faceCount = 2;
  FreeMeshRecord3ds(&mesh);
}

TEST_F(MeshRecord3dsTest, StoringOverAnObjectKeepsPlaceAndExtraData) {
  MeshRecord3ds* mesh = nullptr;
  NewMeshRecord3ds(&mesh, 3, 1, 0);
  std::strcpy(mesh->name, "first");
  StoreMesh3ds(db_, mesh);
  ChunkNode3ds* tri = nullptr;
  // Only one mesh is stored so far, so the first N_TRI_OBJECT found belongs to "first". The extra
  // chunk is added before the second mesh exists.
  FindInSubtree3ds(db_->top, N_TRI_OBJECT, &tri);
  AddChildWithId3ds(XDATA_SECTION, tri);
  std::strcpy(mesh->name, "second");
  StoreMesh3ds(db_, mesh);
  std::strcpy(mesh->name, "first");
  // The third store finds "first" already there and replaces it: two names remain, and "first"
  // keeps index 0.
  StoreMesh3ds(db_, mesh);
  ASSERT_FALSE(ErrorPending3ds());
  StringList3ds* names = nullptr;
  ListMeshNames3ds(Reload(), &names);
  ASSERT_EQ(names->count, 2u);
  EXPECT_STREQ(names->entries[0], "first");
  FreeStringList3ds(&names);
  ChunkNode3ds* object = nullptr;
  // Searches the reloaded tree, which shows that the extra chunk also came through the file.
  FindObjectByName3ds(loaded_, "first", &object);
  ChunkNode3ds* extra = nullptr;
  FindInSubtree3ds(object, XDATA_SECTION, &extra);
  EXPECT_NE(extra, nullptr);

  // A camera read as a mesh is the wrong object; deleting by a mesh name
  // deletes whatever object has it.
  CameraRecord3ds* camera = nullptr;
  NewCameraRecord3ds(&camera);
  std::strcpy(camera->name, "cam");
  StoreCamera3ds(db_, camera);
  // The record can go right after the store; the camera object in db_ does not depend on it.
  FreeCameraRecord3ds(&camera);
  ChunkNode3ds* cam = nullptr;
  FindObjectByName3ds(db_, "cam", &cam);
  MeshRecord3ds* read = nullptr;
  ReadMeshFromObject3ds(cam, &read);
  EXPECT_EQ(FirstError(), ERR_WRONG_OBJECT);
  ClearErrors3ds();
  DeleteMeshByName3ds(db_, "cam");
  EXPECT_EQ(CountCameras3ds(db_), 0u);
  FreeMeshRecord3ds(&read);
  FreeMeshRecord3ds(&mesh);
}

}  // namespace
