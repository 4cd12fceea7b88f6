// The fixture project of the save and load tests: two camera devices, a
// sequence shot with markers on frames 0 and 3, a cube shot, locators made
// by hand and matched automatically, constraints, a world space, key frames,
// textured materials, a mesh with a mapping group and the cross-reference of
// the locator side file, over a recording scene content.
#pragma once

#include "RecordingSceneContent.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnSaveWriters.h"
#include "imaging/model/CdnImageT.h"

#include <memory>
#include <string>

namespace database_test {

// Puts the principal point in the middle of the image: Camera(500, 640, 480) gives (320, 240). The
// position is the same for each camera made here.
inline zp::CdnCamParam Camera(double focal, double width, double height) {
  zp::CdnCamParam camera;
  camera.valid = true;
  camera.focal = focal;
  camera.principalX = width / 2;
  camera.principalY = height / 2;
  camera.position = {1, 2, 3};
  return camera;
}

inline zp::CdnMarker Marker2D(double x, double y, std::int32_t kind = zp::CdnMarker::KindM) {
  zp::CdnMarker marker;
  marker.SetPosition2D(x, y);
  marker.kind = kind;
  return marker;
}

// Red grows with x and blue with y, up to 120 and 150 at the last pixel, so a flipped or
// transposed image can be told from the right one.
inline std::unique_ptr<zp::CdnImage> SmallImage() {
  auto image = std::make_unique<zp::CdnImageColor>(4, 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      image->At(x, y) = {static_cast<std::uint8_t>(40 * x), 90, static_cast<std::uint8_t>(50 * y)};
  return image;
}

// A project with two camera devices, a sequence shot with markers on frames
// 0 and 3, a cube shot, locators made by hand and matched automatically,
// constraints, a world space, key frames, textured materials, a mesh with a
// mapping group and the cross-reference of the locator side file.
struct Project {
  zp::CdnDatabase db{true};
  RecordingSceneContent scene;
  TestTexture brick, wood;
  std::int32_t sequence = 0, cube = 0, manual = 0, automatic = 0, automatic2 = 0;
  // Borrowed pointers: these nodes are handed to the database in the constructor and must not be
  // deleted here.
  TestNode* locatorNodes[2] = {};
  TestNode* mesh = nullptr;

  Project() {
    db.SetSceneContent(&scene);
    // Just a non-null handle. The scene content ignores its material manager arguments, so nothing
    // may dereference this pointer as a real manager.
    db.SetSceneLink(reinterpret_cast<zp::CsgMaterialMgr*>(&scene));
    db.SetProjectId(CdnString(u"tour-42"));

    auto* body = new zp::CdnCameraDevice;
    body->SetName(CdnString(u"Body A"));
    body->SetImageSize(640, 480);
    body->SetFieldOfView(1, 60);
    const std::int32_t bodyId = db.AddCameraDevice(body, false);
    auto* second = new zp::CdnCameraDevice;
    second->SetName(CdnString(u"Body B"));
    second->SetImageSize(4000, 3000);
    second->SetLensType(0x61);
    const std::int32_t secondId = db.AddCameraDevice(second, false);

    auto* seq = new zp::CdnShot;
    seq->SetName(CdnString(u"Walk"));
    zp::CdnShotImageDesc frames;
    // The number of the frame goes into the pattern, so frame 3 is f0003.jpg. The image size is
    // set by hand below, which spares reading these files.
    frames.file = CdnString(u"/nowhere/frames/f%04d.jpg");
    frames.last = 5;
    frames.sequence = 1;
    seq->SetImage(frames);
    seq->SetImageSize(640, 480);
    seq->GetCamera().SetCameraDeviceId(bodyId);
    // Only frame 0 gets a camera. The marker on frame 3 further down therefore lies on a frame
    // without camera parameters of its own.
    seq->GetCamera().SetFrameParam(0, Camera(500, 640, 480));
    sequence = db.AddShot(seq, false);

    auto* pano = new zp::CdnShot;
    pano->SetName(CdnString(u"Pano"));
    pano->SetImageFile(CdnString(u"/nowhere/pano.jpg"), ShotCube);
    pano->SetImageSize(4000, 3000);
    pano->GetCamera().SetCameraDeviceId(secondId);
    pano->GetCamera().SetFrameParam(0, Camera(2000, 4000, 3000));
    cube = db.AddShot(pano, false);

    // The three locators differ in what they carry: the first has a name and a position, the
    // second a colour and a position left at its default, the third neither position nor colour,
    // and no marker refers to it.
    auto* l1 = new zp::CdnLocator;
    l1->SetName(CdnString(u"Corner"));
    l1->origin = zp::CdnLocator::UserMade;
    l1->hasPosition = true;
    l1->position = {1, 0, 0};
    manual = db.AddLocator(l1, false);
    auto* l2 = new zp::CdnLocator;
    l2->origin = zp::CdnLocator::AutoMatched;
    l2->hasColour = true;
    l2->colour[0] = 10, l2->colour[1] = 20, l2->colour[2] = 30;
    l2->hasPosition = true;
    automatic = db.AddLocator(l2, false);
    auto* l3 = new zp::CdnLocator;
    l3->origin = zp::CdnLocator::AutoMatched;
    automatic2 = db.AddLocator(l3, false);

    // Markers need the ids of their shot and locator, so both are added first. The manual locator
    // is seen in both shots, each time at the image centre, which is also the principal point of
    // the camera there.
    db.AddMarker(Marker2D(320, 240), 4, 0, sequence, manual);
    db.AddMarker(Marker2D(100, 50), 4, 3, sequence, automatic);
    db.AddMarker(Marker2D(2000, 1500), 4, 0, cube, manual);

    // Node 0 shows the manual locator and node 1 the automatic one. The saved flag is cleared just
    // as CreateLocatorNode does for loaded nodes, so both ways of making a locator node agree.
    for (int i = 0; i < 2; ++i) {
      locatorNodes[i] = new TestNode(zp::CdnSceneContent_Itf::NodeLocator, u"LocatorNode");
      locatorNodes[i]->shownLocator = i == 0 ? manual : automatic;
      locatorNodes[i]->SetFlag(FlagSaved, false);
      db.AddEntity(locatorNodes[i], false);
    }
    auto* distance = new zp::CdnPointConstraint(zp::CdnPointConstraint::Distance);
    distance->SetName(CdnString(u"Span"));
    distance->SetDistance(2.5);
    // The constraint is given the ids of the scene nodes, not those of the locators they show, so
    // it can be filled only after the nodes were added.
    distance->AddLocator(locatorNodes[0]->GetId());
    distance->AddLocator(locatorNodes[1]->GetId());
    db.AddGeometricConstraint(distance, false);
    auto* aim = new zp::CdnCameraConstraint;
    aim->SetName(CdnString(u"Aim"));
    // The camera of this constraint is named by the id of the cube shot.
    aim->SetCameraId(cube);
    aim->SetPosition(1, 1, 1);
    aim->SetUVector(0, 0, 1);
    db.AddGeometricConstraint(aim, false);

    auto* space = new TestNode(zp::CdnSceneContent_Itf::NodeWorldSpace, u"World");
    space->SetFlag(FlagSaved, false);
    // Origin and both axis tips name locator nodes, which is what IsWorldSpaceValid asks for. Both
    // axes use the second node as their tip and differ only in the axis code.
    space->space.hasAxes = true;
    space->space.origin = locatorNodes[0]->GetId();
    space->space.firstAxisCode = 1;
    space->space.firstAxis[0] = locatorNodes[1]->GetId();
    space->space.secondAxisCode = 2;
    space->space.secondAxis[0] = locatorNodes[1]->GetId();
    space->space.hasReferenceDistance = true;
    space->space.referenceEntities[0] = locatorNodes[0]->GetId();
    space->space.referenceEntities[1] = locatorNodes[1]->GetId();
    space->space.referenceDistance = 3;
    db.AddEntity(space, false);

    // The fractions and the two signs tell ways of rounding apart: -2.9 becomes -2 when truncated
    // but -3 when rounded down or to the nearest.
    db.AddKeyFrame(new zp::CdnKeyFrame(2.9, {0, 0, 5}, 40, {0, 0, 0, 1}), false);
    db.AddKeyFrame(new zp::CdnKeyFrame(-2.9, {0, 1, 5}, 45, {0, 0, 0, 1}), false);

    // Brick has both pixels and a source file name, wood has pixels only, so both kinds of texture
    // reach the saver. The records belong to this fixture and not to the materials that point to
    // them.
    brick.image = SmallImage();
    brick.file = CdnString(u"/nowhere/brick-source.png");
    wood.image = SmallImage();
    auto* brickMaterial = new TestMaterial(zp::CdnSceneContent_Itf::MaterialTexturableColor, u"Brick");
    brickMaterial->colour.hasTexture = true;
    brickMaterial->colour.texture = brick.Handle();
    const std::int32_t brickId = db.AddMaterial(brickMaterial, false);
    auto* woodMaterial = new TestMaterial(zp::CdnSceneContent_Itf::MaterialTexturableColor, u"Wood");
    woodMaterial->colour.hasTexture = true;
    woodMaterial->colour.texture = wood.Handle();
    db.AddMaterial(woodMaterial, false);
    db.AddMaterial(new TestMaterial(zp::CdnSceneContent_Itf::MaterialDefault, u"Default"), false);

    mesh = new TestNode(zp::CdnSceneContent_Itf::NodeMesh, u"Model");
    mesh->faceCount = 4;
    db.AddEntity(mesh, false);
    auto* group = new zp::CdnMappingGroup;
    group->SetName(CdnString(u"Front"));
    // The group ties mesh and material together by id, so both have to be in the database before
    // this point.
    group->SetMeshId(mesh->GetId());
    group->SetMaterialId(brickId);
    group->SetVScale(2);
    group->SetUVRatio(1.5f);
    db.AddMappingGroup(group, false);
    // Faces are numbered from 1, so of the four faces 3 and 4 stay without a group. The key is the
    // id of the group, read after the group was added.
    mesh->groupFaces[group->GetId()] = {1, 2};
    // The scene content cannot ask a material manager for its groups, so a group missing from this
    // list would not be found when saving.
    scene.mappingGroups.push_back(group);

    auto* xref = new zp::CdnXreference(3);
    xref->SetUrl(CdnString(u"loc"));
    xref->SetRefProject(CdnString(u"loc.tmp"));
    db.AddXreference(xref, false);
  }

  // The copy flag drives two arguments with opposite values, so a caller cannot set them
  // independently. When text is given, it is passed on to the save call to be filled.
  bool Save(const std::string& path, CdnString* text = nullptr, bool copy = false) {
    return db.SaveToFile(CdnString::FromUtf8(path), TexturePng, -1, copy, !copy, text, true);
  }
};

}  // namespace database_test
