// The FBX 6 reader over files of the 6.1 writer: the "tree" scene written as
// ASCII and binary, plain and in the 7-compatible variant ("FBX200900v7"),
// read back through the importer and compared with the written scene.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/nodes/KFbxCamera.h"

#include <gtest/gtest.h>

namespace {

// One row of the test parameters. The label ends each test's name, so it must be unique and hold
// only letters and digits, as gtest demands. Format and tag go to Write6 as they are; an empty tag
// stands for the plain 6.1 form.
struct R6RoundTripCase {
  const char* label;
  int format;
  const char* tag;
};

// Walks the written tree and looks for its counterpart in the read one. Children are matched by
// name, not by position, so a changed order of siblings passes. An ASSERT leaves just the current
// call; the caller's loop goes on with the next sibling.
void R6ExpectSameNode(KFbxNode* expected, KFbxNode* actual) {
  // Must come first: the recursion passes the result of FindChild straight in, and that is null
  // for a child the file lost. The message uses the written name since there is no read node to
  // ask.
  ASSERT_NE(actual, nullptr) << expected->GetName();
  EXPECT_STREQ(actual->GetName(), expected->GetName());
  for (const char* name : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"}) {
    KFbxProperty a = expected->FindProperty(name);
    KFbxProperty b = actual->FindProperty(name);
    ASSERT_TRUE(b.IsValid()) << actual->GetName() << "." << name;
    EXPECT_TRUE(a.CompareValue(b)) << actual->GetName() << "." << name;
  }
  KFbxNodeAttribute* a = expected->GetNodeAttribute();
  KFbxNodeAttribute* b = actual->GetNodeAttribute();
  // Both attributes are there or neither is. After this a non-null a means a non-null b, which the
  // next statement relies on when it dereferences both.
  ASSERT_EQ(a == nullptr, b == nullptr) << expected->GetName();
  if (a) EXPECT_EQ(a->GetClassId(), b->GetClassId()) << expected->GetName();
  // Closes the gap that the search by name leaves. With A and B written and A, B and C read, the
  // loop would find both names and miss the extra node; the count of 3 against 2 reports it.
  ASSERT_EQ(actual->GetChildCount(), expected->GetChildCount()) << expected->GetName();
  for (int i = 0; i < expected->GetChildCount(); ++i)
    R6ExpectSameNode(expected->GetChild(i), actual->FindChild(expected->GetChild(i)->GetName(), false));
}

}  // namespace

class KitFbx6ReaderRoundTrip : public KitFbxWriterTest, public ::testing::WithParamInterface<R6RoundTripCase> {
protected:
  void SetUp() override {
    KitFbxWriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
  }

  // The document through a bare 6.1 writer; the output path.
  std::string Write6(KFbxDocument* document, const char* name, int format, const char* tag) {
    return WriteThrough<KFbx6Writer>(document, name, format, tag, nullptr, nullptr);
  }
};

// Checks the file in two stages: what the importer can tell after Initialize alone (version, axis,
// unit, time, counts), then the scene that Import fills. The first stage must stay ahead of
// Import, or it would no longer show that the preview works without a scene.
TEST_P(KitFbx6ReaderRoundTrip, ImporterReadsTheWritersTree) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = kitfbx::MakeTreeScene(mManager);
  const std::string path = Write6(written, "tree.fbx", c.format, c.tag);
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "IOSRoot");
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  importer->SetPreloadGlobalSettings(true);
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings)) << importer->GetError().GetLastErrorText();
  // The expected version is 6.1 in the tagged rows too: the "FBX200900v7" variant still counts as
  // a 6.1 file.
  kitfbx::ExpectVersion(importer, 6, 1);
  // An ASSERT inside a helper ends just the helper. The wrapper turns its failure into the end of
  // this test.
  ASSERT_NO_FATAL_FAILURE(kitfbx::ExpectTreeAxisUnitAndTime(importer));
  KFbxCountingObjectTally counts;
  EXPECT_TRUE(importer->GetObjectCounts(&counts));
  EXPECT_GT(counts.GetCount(), 0);

  // Made under another name than the written scene, so the "tree" expected after the import must
  // come from the file.
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
  EXPECT_STREQ(read->GetName(), "tree");
  R6ExpectSameNode(written->GetRootNode(), read->GetRootNode());
  ASSERT_NO_FATAL_FAILURE(kitfbx::ExpectTreeUserProperties(read, false));
  KFbxNode* cube = read->FindNode(KString("Cube"));
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(cube->GetNodeAttribute(), nullptr);
  ASSERT_TRUE(cube->GetNodeAttribute()->Is(KFbxMesh::ClassId()));
  KFbxMesh* mesh = static_cast<KFbxMesh*>(cube->GetNodeAttribute());
  // A cube has 8 corners shared by 6 faces of 4 corners each. More than 8 points would mean that
  // shared corners were split; a triangulated cube would show 12 polygons.
  EXPECT_EQ(mesh->ControlPointCount(), 8);
  EXPECT_EQ(mesh->GetPolygonCount(), 6);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    EXPECT_EQ(mesh->PolygonSize(p), 4);
  importer->Delete();
}

// The importer given a memory stream reads the file from it, without a
// temporary copy.
TEST_P(KitFbx6ReaderRoundTrip, ImporterReadsTheTreeFromAMemoryStream) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = kitfbx::MakeTreeScene(mManager);
  const std::string content = kitfbx::ReadText(Write6(written, "tree.fbx", c.format, c.tag));
  // The stream is opened on this buffer, so the buffer is declared first and lives past
  // importer->Delete() at the end of the test.
  std::vector<char> bytes(content.begin(), content.end());
  KFbxStream* stream = KFbxNew<KFbxStream>();
  ASSERT_TRUE(stream->OpenMemory(bytes.data(), bytes.size(), false));
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(stream)) << importer->GetError().GetLastErrorText();
  // The importer got no file name and no format, just the stream, so this shows that it found the
  // FBX 6 reader from the content.
  ASSERT_NE(dynamic_cast<KFbx6Reader*>(importer->GetReader()), nullptr);
  EXPECT_TRUE(importer->GetReader()->GetTemporaryCopy().IsEmpty());
  kitfbx::ExpectVersion(importer, 6, 1);
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
  EXPECT_STREQ(read->GetName(), "tree");
  R6ExpectSameNode(written->GetRootNode(), read->GetRootNode());
  importer->Delete();
}

// One material on three meshes is one object in the file, after reading and
// in the file written again from what was read.
TEST_P(KitFbx6ReaderRoundTrip, SharedMaterialStaysOne) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = KFbxScene::Create(mManager, "shared");
  KFbxSurfacePhong* paint = KFbxSurfacePhong::Create(written, "Paint");
  // Three nodes with meshes of their own (LeftMesh, MiddleMesh, RightMesh) get the same material
  // pointer, so the material is the one thing they share.
  for (const char* name : {"Left", "Middle", "Right"}) {
    const std::string meshName = std::string(name) + "Mesh";
    KFbxNode* node =
        kitfbx::AddNode(written, written->GetRootNode(), name, kitfbx::MakeCube(written, meshName.c_str()));
    node->AddMaterial(paint);
  }
  KFbxScene* read = kitfbx::ImportExpected(mManager, Write6(written, "shared.fbx", c.format, c.tag));
  ASSERT_NE(read, nullptr);
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&materialClass), 1);
  KFbxObject* material = read->GetSrcObject(&materialClass, 0);
  EXPECT_STREQ(material->GetName(), "Paint");
  for (const char* name : {"Left", "Middle", "Right"}) {
    KFbxNode* node = read->FindNode(KString(name));
    ASSERT_NE(node, nullptr) << name;
    ASSERT_EQ(node->GetMaterialCount(), 1) << name;
    // Compares the pointers. Three separate materials each named "Paint" would pass a check of the
    // names.
    EXPECT_EQ(node->GetMaterial(0), material) << name;
  }
  // Written as plain ASCII whatever form was read, so that the result can be searched as text.
  const std::string again = kitfbx::ReadText(Write6(read, "again.fbx", KFbx6Writer::eASCII, ""));
  // The first pattern matches the object record, which must appear once. The second matches the
  // connection from the material to a model, as in "Material::Paint", "Model::Left", and must
  // appear once for each of the three nodes.
  EXPECT_EQ(kitfbx6::CountOf(again, "Material: \"Material::Paint\""), 1u);
  EXPECT_EQ(kitfbx6::CountOf(again, "\"Material::Paint\", \"Model::"), 3u);
}

// Crosses two formats with two tags, so each TEST_P of the fixture runs four times. That includes
// the ones defined further down, because gtest pairs tests and parameters when the program starts,
// not where this macro stands.
INSTANTIATE_TEST_SUITE_P(Forms, KitFbx6ReaderRoundTrip,
                         ::testing::Values(R6RoundTripCase{"Ascii", KFbx6Writer::eASCII, ""},
                                           R6RoundTripCase{"Binary", KFbx6Writer::eBINARY, ""},
                                           R6RoundTripCase{"AsciiV7", KFbx6Writer::eASCII, "FBX200900v7"},
                                           R6RoundTripCase{"BinaryV7", KFbx6Writer::eBINARY, "FBX200900v7"}),
                         [](const ::testing::TestParamInfo<R6RoundTripCase>& info) { return info.param.label; });

// ---- Takes -------------------------------------------------------------------------------------

namespace {

// Turns a frame number into a time at 30 frames a second, so frame 10 is a third of a second.
// Written and expected keys go through the same conversion, which lets the tests compare times for
// equality.
KTime R6Frame(int frame) {
  KTime time;
  time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
  return time;
}

}  // namespace

TEST_P(KitFbx6ReaderRoundTrip, CameraKeysComeBack) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = KFbxScene::Create(mManager, "anim");
  KFbxNode* cam = kitfbx::AddNode(written, written->GetRootNode(), "Cam", KFbxCamera::Create(written, "CamAttr"));
  KFbxAnimLayer* layer = kitfbx::AddTake(written, "Take 001");
  // The last argument true creates the curve if it is missing. The lookups after reading pass
  // false, so that a lost curve shows as null and is not made by the test itself.
  KFbxAnimCurve* x = cam->LclTranslation.GetAnimCurve(layer, "T", "X", true);
  ASSERT_NE(x, nullptr);
  // One key for each interpolation kind, to catch a reader that gives one kind to the whole curve.
  // The values 1.0, 2.5 and -3.0 have exact float forms, so the check needs no tolerance.
  const struct {
    int frame;
    double value;
    uint32_t interpolation;
  } keys[] = {{0, 1.0, KFCURVE_INTERPOLATION_LINEAR},
              {10, 2.5, KFCURVE_INTERPOLATION_CUBIC},
              {20, -3.0, KFCURVE_INTERPOLATION_CONSTANT}};
  for (const auto& key : keys) {
    const int index = x->KeyAdd(R6Frame(key.frame));
    x->KeySet(index, R6Frame(key.frame), key.value, key.interpolation);
  }
  const KString active("Take 001");
  written->ActiveAnimStackName.SetValue(&active, eKFbxString);
  KFbxScene* read = kitfbx::ImportExpected(mManager, Write6(written, "anim.fbx", c.format, c.tag));
  ASSERT_NE(read, nullptr);
  KFbxNode* node = read->FindNode(KString("Cam"));
  ASSERT_NE(node, nullptr);
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  KFbxAnimStack* readStack =
      static_cast<KFbxAnimStack*>(read->RootProperty().FindSourceObjectByName(&stackClass, "Take 001"));
  ASSERT_NE(readStack, nullptr);
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  auto* readLayer = static_cast<KFbxAnimLayer*>(readStack->GetSrcObject(&layerClass, 0));
  ASSERT_NE(readLayer, nullptr);
  KFbxAnimCurve* readX = node->LclTranslation.GetAnimCurve(readLayer, "T", "X", false);
  ASSERT_NE(readX, nullptr);
  ASSERT_EQ(readX->GetKeyCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(readX->GetKeyTime(i), R6Frame(keys[i].frame)) << i;
    EXPECT_EQ(readX->GetKeyValue(i), float(keys[i].value)) << i;
    EXPECT_EQ(readX->GetKeyInterpolation(i), keys[i].interpolation) << i;
  }
  // Only X was given a curve, so reading must not make one for Y.
  EXPECT_EQ(node->LclTranslation.GetAnimCurve(readLayer, "T", "Y", false), nullptr);
}

// An attribute the writer marks as an instance of another reads back as an
// instance of that attribute.
TEST_P(KitFbx6ReaderRoundTrip, InstancedAttributeKeepsItsSource) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = KFbxScene::Create(mManager, "instances");
  KFbxNull* source = KFbxNull::Create(written, "Source");
  // Differs from 100.0, the size a null has by default, so a 12.0 read back must come from the
  // file.
  const double size = 12.0;
  source->Size.SetValue(&size, eKFbxNumber);
  KFbxObject* instance = source->Clone(1, written);
  ASSERT_NE(instance, nullptr);
  instance->SetName("Copy");
  kitfbx::AddNode(written, written->GetRootNode(), "A", source);
  kitfbx::AddNode(written, written->GetRootNode(), "B", static_cast<KFbxNodeAttribute*>(instance));
  const std::string path = Write6(written, "instances.fbx", c.format, c.tag);
  // The reference names the document "instances": a document of that name
  // in the manager would provide the source.
  written->SetName("written");
  KFbxScene* read = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(read, nullptr);
  KFbxNode* a = read->FindNode(KString("A"));
  KFbxNode* b = read->FindNode(KString("B"));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->GetNodeAttribute() && b->GetNodeAttribute());
  // Two attributes are wanted, one the instance of the other. If both nodes shared one attribute,
  // the Size check alone would still pass.
  EXPECT_NE(a->GetNodeAttribute(), b->GetNodeAttribute());
  EXPECT_STREQ(b->GetNodeAttribute()->GetName(), "Copy");
  EXPECT_EQ(b->GetNodeAttribute()->GetInstanceSource(), a->GetNodeAttribute());
  EXPECT_EQ(b->GetNodeAttribute()->FindProperty("Size").GetDouble(), 12.0);
}

namespace {

// The property's first curve in the layer.
KFbxAnimCurve* LayerCurve(KFbxProperty& property, KFbxAnimLayer* layer) {
  KFbxAnimCurveNode* node = property.GetCurveNode(layer);
  return node && node->GetChannelsCount() > 0 ? node->GetCurve(0) : nullptr;
}

}  // namespace

// Every take keeps its curves: a shape's weight (written as the channel named
// like the shape) and a camera's focus distance animated in three takes read
// back into the channel's DeformPercent and the camera's property of each.
TEST_P(KitFbx6ReaderRoundTrip, EveryTakeKeepsItsShapeAndCameraCurves) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = KFbxScene::Create(mManager, "takes");
  KFbxMesh* mesh = kitfbx::MakeCube(written, "FaceMesh");
  kitfbx::AddNode(written, written->GetRootNode(), "Face", mesh);
  // The weight hangs at the end of a chain: the mesh holds the blend shape as a deformer, the
  // blend shape holds the channel, and the channel holds the target shape. The animated
  // DeformPercent belongs to the channel.
  KFbxBlendShape* blendShape = KFbxBlendShape::Create(written, "Keys");
  mesh->AttachDeformer(blendShape);
  // UTF-8 bytes of a name with an umlaut. The literal is split after the a4 escape because a hex
  // escape takes in as many hex digits as follow, and the c of "cheln" is one.
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(written, "L\xc3\xa4" "cheln");
  blendShape->AttachChannel(channel);
  KFbxShape* shape = KFbxShape::Create(written, "L\xc3\xa4" "cheln");
  shape->InitControlPoints(mesh->ControlPointCount());
  for (int i = 0; i < mesh->ControlPointCount(); ++i)
    shape->SetControlPointAt(KFbxVector4(0, i == 3 ? 1.0 : 0.0, 0, 1), i);
  channel->AttachTargetShape(shape, 100.0);
  auto* camera = KFbxCamera::Create(written, "LensAttr");
  kitfbx::AddNode(written, written->GetRootNode(), "Lens", camera);
  // Not animatable by default: a file of another program animates it.
  camera->FocusDistance.ModifyFlag(eKFbxKeyable, true);
  const char* const takes[] = {"Take 001", "Take 002", "Take 003"};
  // The values tell the takes apart: 10 and 11 in the first, 20 and 21 in the second, 30 and 31 in
  // the third. A curve that ends up in the wrong take shows by its numbers.
  for (int t = 0; t < 3; ++t) {
    KFbxAnimLayer* layer = kitfbx::AddTake(written, takes[t]);
    for (KFbxAnimCurve* curve :
         {channel->DeformPercent.GetAnimCurve(layer, "DeformPercent", nullptr, true),
          camera->FocusDistance.GetAnimCurve(layer, "FocusDistance", nullptr, true)}) {
      ASSERT_NE(curve, nullptr) << takes[t];
      for (int k = 0; k < 2; ++k) {
        const int index = curve->KeyAdd(R6Frame(k * 10));
        curve->KeySet(index, R6Frame(k * 10), 10.0 * (t + 1) + k, KFCURVE_INTERPOLATION_LINEAR);
      }
    }
  }
  const KString active(takes[0]);
  written->ActiveAnimStackName.SetValue(&active, eKFbxString);
  // The scene as built and as read from an FBX 7 file, as another program's scene comes.
  KFbxScene* fromFbx7 = kitfbx::ImportExpected(mManager, WriteWith(written, "takes7.fbx", KFbx7Writer::eBINARY, ""));
  ASSERT_NE(fromFbx7, nullptr);
  for (KFbxScene* source : {written, fromFbx7}) {
    SCOPED_TRACE(source == written ? "built" : "read from FBX 7");
    KFbxScene* read = kitfbx::ImportExpected(mManager, Write6(source, "takes.fbx", c.format, c.tag));
    ASSERT_NE(read, nullptr);
    const KFbxClassHandle channelClass = KFbxBlendShapeChannel::ClassId();
    const KFbxClassHandle cameraClass = KFbxCamera::ClassId();
    // One channel and one camera, however many takes animate them; this also makes index 0 below
    // unambiguous.
    ASSERT_EQ(read->GetSrcObjectCount(&channelClass), 1);
    ASSERT_EQ(read->GetSrcObjectCount(&cameraClass), 1);
    auto* readChannel = static_cast<KFbxBlendShapeChannel*>(read->GetSrcObject(&channelClass, 0));
    auto* readCamera = static_cast<KFbxCamera*>(read->GetSrcObject(&cameraClass, 0));
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(takes[t]);
      auto* stack = static_cast<KFbxAnimStack*>(read->RootProperty().FindSourceObjectByName(&stackClass, takes[t]));
      ASSERT_NE(stack, nullptr);
      auto* layer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0));
      ASSERT_NE(layer, nullptr);
      const struct {
        const char* name;
        KFbxAnimCurve* curve;
      } curves[] = {{"DeformPercent", LayerCurve(readChannel->DeformPercent, layer)},
                    {"FocusDistance", LayerCurve(readCamera->FocusDistance, layer)}};
      for (const auto& curve : curves) {
        SCOPED_TRACE(curve.name);
        ASSERT_NE(curve.curve, nullptr);
        ASSERT_EQ(curve.curve->GetKeyCount(), 2);
        EXPECT_EQ(curve.curve->GetKeyValue(0), float(10.0 * (t + 1)));
        EXPECT_EQ(curve.curve->GetKeyValue(1), float(10.0 * (t + 1) + 1));
        EXPECT_EQ(curve.curve->GetKeyTime(1), R6Frame(10));
      }
    }
  }
}

// A texture's Media names a video the file holds when the videos are renamed
// for uniqueness (a texture named like its material, as read from OBJ, or two
// textures of one name), and read back each texture has its video again.
TEST_P(KitFbx6ReaderRoundTrip, TextureMediaNamesTheRenamedVideo) {
  const R6RoundTripCase& c = GetParam();
  KFbxScene* written = KFbxScene::Create(mManager, "media");
  // Pairs of material and texture name. "Wall" clashes between a material and its texture, "Tile"
  // between two textures, which covers both reasons for a rename.
  const char* const names[][2] = {{"Wall", "Wall"}, {"Floor", "Tile"}, {"Roof", "Tile"}};
  for (const auto& [material, texture] : names) {
    KFbxMesh* mesh = kitfbx::MakeCube(written, (std::string(material) + "Mesh").c_str());
    KFbxNode* node = kitfbx::AddNode(written, written->GetRootNode(), (std::string(material) + "Node").c_str(), mesh);
    KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(written, material);
    node->AddMaterial(phong);
    KFbxFileTexture* file = KFbxFileTexture::Create(written, texture);
    // Named after the material, not the texture, so the two "Tile" textures point to different
    // files (Floor.png and Roof.png) and mixed-up videos can be told apart.
    file->SetFileName((mDir / (std::string(material) + ".png")).c_str());
    phong->DiffuseColor.ConnectSourceObject(file);
  }
  const std::string path = Write6(written, "media.fbx", c.format, c.tag);
  const std::string tree = kitfbx6::DumpSection(path, -1);
  const std::string objects = kitfbx6::DumpBlockOf(tree, "Objects:");
  size_t media = 0;
  for (size_t at = objects.find("Media: \""); at != std::string::npos; at = objects.find("Media: \"", at + 1)) {
    // The search pattern, up to and including its opening quote, is 8 characters long, so the name
    // starts at at + 8 and runs to the next quote. For Media: "Video::Wall" this gives
    // Video::Wall, which must also name a Video record.
    const std::string name = objects.substr(at + 8, objects.find('"', at + 8) - at - 8);
    EXPECT_NE(objects.find("Video: \"" + name + "\""), std::string::npos) << name << "\n" << objects;
    ++media;
  }
  // Without this count a file with no Media field would pass the loop above.
  EXPECT_EQ(media, 3u) << objects;
  KFbxScene* read = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(read, nullptr);
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&textureClass), 3);
  for (int i = 0; i < 3; ++i) {
    auto* texture = static_cast<KFbxFileTexture*>(read->GetSrcObject(&textureClass, i));
    KFbxObject* video = texture->GetSrcObject(&videoClass, 0);
    ASSERT_NE(video, nullptr) << texture->GetName();
    EXPECT_EQ(texture->GetMediaName(), KString(video->GetName())) << texture->GetName();
    // A matching name could still be the other texture's video; the equal file name shows that the
    // pair belongs together.
    EXPECT_EQ(KString(texture->GetFileName()), KString(static_cast<KFbxVideo*>(video)->GetFileName()));
  }
}
