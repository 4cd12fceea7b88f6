// The visual scene, its nodes with their instances and extensions, and the
// node transforms of the COLLADA reader.
#include "interchange/formats/collada/KFbxColladaReader.h"

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/time/KTime.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/document/KFbxDisplayLayer.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/conversion/KFbxUnitConversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// ReadNode tests mNodeDepth against this before raising it, so a node met with the count at 512 is
// refused together with its subtree. This bounds the recursion on deeply nested input.
constexpr int kSceneMaxNodeDepth = 512;
constexpr double kSceneDegreesToRadians = 0.017453292519943295;

// Works on a copy of a, so the caller's string stays as it was. Calls can be nested to join more
// than three pieces, as the warnings below do.
KString SceneJoin(const KString& a, const char* b, const char* c = nullptr) {
  KString text = a;
  text += b;
  if (c) text += c;
  return text;
}

// The array starts at zero, so a component that GetValue does not fill reads as 0. The fourth
// component is 0 as well.
KFbxVector4 SceneGetVector(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 0.0);
}

void SceneSetVector(KFbxProperty& property, const KFbxVector4& vector) {
  const double xyz[3] = {vector[0], vector[1], vector[2]};
  property.SetValue(xyz, eKFbxVector);
}

void SceneSetNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }

// Quaternion of a rotation of angle degrees about an axis taken as written.
KFbxVector4 SceneAxisAngleQuaternion(double x, double y, double z, double angle) {
  // A quaternion takes half the angle: 90 degrees about (1, 0, 0) gives h = 0.785 and the result
  // (0.707, 0, 0, 0.707).
  const double h = angle * kSceneDegreesToRadians * 0.5;
  const double s = std::sin(h);
  return KFbxVector4(x * s, y * s, z * s, std::cos(h));
}

// The post-rotation (Euler XYZ degrees) of a node's "post-rotation" rotate
// elements (axis x, y, z and angle each), in document order. The elements
// hold what the kit applies, the inverse of the post-rotation: unit axes in
// the order X, Y, Z (the writer's form) give their angles negated. Two or
// more unit axes in the order Z, Y, X are the older form that held the
// post-rotation itself, one angle per axis. Any other run: the angles of the
// inverse of the elements' product.
KFbxVector4 ScenePostRotation(const std::vector<std::array<double, 4>>& elements) {
  KFbxVector4 result(0, 0, 0, 0);
  std::vector<int> axes;
  for (const auto& e : elements) {
    // The comparison is exact: an axis such as (0, 0, -1) or (0.6, 0.8, 0) gives -1. The break
    // then leaves axes shorter than elements, which sends the whole run to the product below.
    const int axis = e[0] == 1 && e[1] == 0 && e[2] == 0   ? 0
                     : e[0] == 0 && e[1] == 1 && e[2] == 0 ? 1
                     : e[0] == 0 && e[1] == 0 && e[2] == 1 ? 2
                                                           : -1;
    if (axis < 0) break;
    axes.push_back(axis);
  }
  if (axes.size() == elements.size()) {
    // A single element counts as ascending, never as descending, so its angle is negated. The
    // comparisons are strict, so a run that repeats an axis fits neither form. An empty run passes
    // as ascending and returns zero angles.
    bool ascending = true, descending = axes.size() > 1;
    for (size_t i = 1; i < axes.size(); ++i) {
      ascending = ascending && axes[i - 1] < axes[i];
      descending = descending && axes[i - 1] > axes[i];
    }
    // Elements X 10, Y 20, Z 30 return (-10, -20, -30), while Z 30, Y 20, X 10 return (10, 20,
    // 30). An axis that is absent from the run keeps 0.
    if (ascending || descending) {
      for (size_t i = 0; i < axes.size(); ++i)
        result[axes[i]] = descending ? elements[i][3] : -elements[i][3];
      return result;
    }
  }
  KFbxAffineMat44 product;  // the first element outermost, as for a baked stack
  for (const auto& e : elements) {
    KFbxAffineMat44 rotation;
    rotation.SetQuaternion(SceneAxisAngleQuaternion(e[0], e[1], e[2], e[3]));
    product = product * rotation;
  }
  // The transpose of a pure rotation is its inverse, which turns what the elements hold back into
  // the post-rotation.
  return product.Transpose().GetRotation();
}

// Whether the node's translation, rotation and scaling taken from the
// matrix give it back: no shear, within what six-digit text keeps.
bool SceneIsTrs(const KFbxAffineMat44& matrix) {
  // Rebuilds a matrix from the three extracted parts. These cannot express shear, so any shear in
  // the input shows up as a difference between the two.
  const KFbxAffineMat44 trs(matrix.GetTranslation(), matrix.GetRotation(), matrix.GetScaling());
  double size = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      size = std::max(size, std::fabs(matrix.Get(r, c)));
  // The tolerance follows the largest entry of the 3x3 part: if that is 100, entries may differ by
  // 0.001. Translation takes no part in the size or in the comparison.
  const double tolerance = 1e-5 * size;
  // The test is written as "not within" so that a NaN entry, which fails every comparison, gives
  // false rather than passing.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(trs.Get(r, c) - matrix.Get(r, c)) <= tolerance)) return false;
  return true;
}

// The id alone decides, and it must match a name in full: "top" is skipped, "top1" is not.
// ReadNode asks before it creates anything, so a match leaves out the element's children too.
bool SceneIsDefaultCamera(const KString& id) {
  for (const char* name : {"persp", "top", "bottom", "left", "right", "side", "front", "back"})
    if (id == name) return true;
  return false;
}

}  // namespace

// Follows the chain from <scene> through its <instance_visual_scene> url to the <visual_scene>
// with that id. Each missing link logs its own error and returns false before any node has been
// read.
bool KFbxColladaReader::ReadScene(xmlNode* root) {
  const xmlNode* scene = KColladaFindChild(root, "scene");
  if (!scene) {
    LogError("There is no <scene> element in this COLLADA file.");
    return false;
  }
  const xmlNode* instance = KColladaFindChild(scene, "instance_visual_scene");
  if (!instance) {
    LogError("There is no <instance_visual_scene> element in the <scene> element.");
    return false;
  }
  const KString url = KColladaGetUrlId(instance);
  const xmlNode* library = KColladaFindChild(root, "library_visual_scenes");
  if (!library) {
    LogError("There is no <library_visual_scene> element in this COLLADA file.");
    return false;
  }
  xmlNode* visualScene = KColladaFindChildByAttribute(library, "id", url.Text(), "");
  if (!visualScene) {
    KString text("There is no <visual_scene> element with ID ");
    text += KColladaQuoted(url);
    text += ".";
    LogError(text);
    return false;
  }
  return ReadVisualScene(visualScene, mScene);
}

// Finds a layer by name or creates it in mScene, so the "layer" attribute of a node and a <layer>
// element of the scene's extra that use the same name share one layer.
KFbxDisplayLayer* KFbxColladaReader::GetDisplayLayer(const KString& name) {
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  for (int i = 0; i < mScene->GetSrcObjectCount(&layerClass); ++i) {
    KFbxObject* layer = mScene->GetSrcObject(&layerClass, i);
    if (name == layer->GetName()) return static_cast<KFbxDisplayLayer*>(layer);
  }
  return KFbxDisplayLayer::Create(mScene, name.Text());
}

bool KFbxColladaReader::ReadVisualScene(xmlNode* visualScene, KFbxScene* scene) {
  // Must come before any node is read, as ReadNode and GetDisplayLayer create their objects in
  // mScene.
  mScene = scene;
  const KString sceneId = KColladaGetAttribute(visualScene, "id");
  KColladaSetObjectNameAndId(scene, KColladaGetAttribute(visualScene, "name"), sceneId);
  // Starts equal to the document unit, so without a <unit> in the scene's own <asset> the
  // comparison near the end finds no difference and nothing is rescaled.
  KFbxUnitScale unit = mDocumentUnit;
  for (xmlNode* child = visualScene->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    if (tag == "node") {
      // ReadNode returns null for a node it skips, such as a default camera, and nothing is added
      // for it.
      if (KFbxNode* node = ReadNode(child)) scene->GetRootNode()->AddChild(node);
    } else if (tag == "extra") {
      // Passing the previous technique resumes the search after it, so every technique of the
      // extra is handled in turn.
      for (xmlNode* technique = KColladaFindChild(child, "technique"); technique;
           technique = KColladaFindChild(child, "technique", technique))
        ReadVisualSceneExtra(technique, sceneId);
    } else if (tag == "asset") {
      if (const xmlNode* element = KColladaFindChild(child, "unit")) KColladaGetUnitScale(unit, element);
    } else {
      LogError(SceneJoin("Structure ", tag.Text(), " unknown"));
    }
  }
  for (const auto& [id, skin] : mSkinList)
    BindSkin(skin);
  // Targets wait until the whole tree is read, because a node may aim at one that comes later in
  // the document. A target id with no entry in mNodeIds leaves the node without a new look-at
  // target.
  for (const auto& [node, target] : mNodeTargets) {
    const auto found = mNodeIds.find(target);
    if (found != mNodeIds.end() && node->GetLookAtTarget() != found->second) node->SetLookAtTarget(found->second);
  }
  // A unit of the visual scene's own rescales the node tree into the
  // document unit; the conversion starts from the settings' unit.
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!(unit == mDocumentUnit) && settings) {
    settings->SetSystemUnit(unit);
    KFbxSceneUnitScale(mDocumentUnit).ConvertScene(scene);
  }
  return true;
}

void KFbxColladaReader::ReadVisualSceneExtra(const xmlNode* technique, const KString& sceneId) {
  const KString profile = KColladaGetAttribute(technique, "profile");
  // At most one of the three flags is true, and each element name is tested together with its
  // flag. A <frame_rate> under the FCOLLADA profile therefore ends in the warning at the bottom.
  const bool frameRate = profile == "TORVEK3D", timeline = profile == "FCOLLADA", layers = profile == "ELMIRA";
  if (!frameRate && !timeline && !layers) {
    KString text("The unsupported technique element with profile ");
    text += KColladaQuoted(profile);
    text += " in visual_scene element ";
    text += KColladaQuoted(sceneId);
    LogWarning(text);
    return;
  }
  KFbxGlobalSettings* settings = mScene->GetGlobalSettings();
  for (xmlNode* child = technique->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    double value = 0.0;
    if (frameRate && tag == "frame_rate") {
      KColladaGetContentDouble(child, value);
      // A rate that gives mode 0 or 14 is kept as a custom frame rate and the mode becomes 14. For
      // any other result the mode alone carries the rate.
      int mode = KTime::ConvertFrameRateToTimeMode(value, 1e-8);
      if (mode == 0 || mode == 14) {
        if (settings) settings->SetCustomFrameRate(value);
        mode = 14;
      }
      if (settings) settings->SetTimeMode(mode);
    } else if (timeline && (tag == "start_time" || tag == "end_time")) {
      KColladaGetContentDouble(child, value);
      KTime time;
      time.SetSeconds(value);
      KTimeInterval span;
      if (settings) {
        // The present span is read first so that changing one end keeps the other. <start_time>
        // and <end_time> can thus come in either order, or one of them alone.
        settings->GetTimelineDefaultTimeSpan(span);
        if (tag == "start_time")
          span.SetStart(time);
        else
          span.SetStop(time);
        settings->SetTimelineDefaultTimeSpan(span);
      }
    } else if (layers && tag == "layer") {
      const KString name = KColladaGetAttribute(child, "name");
      if (name.IsEmpty()) continue;
      KFbxDisplayLayer* layer = GetDisplayLayer(name);
      const KColladaElementText text(child);
      const char* p = text.GetText();
      KString id;
      // The text is a list of node ids separated by white space. An id is looked up among the
      // nodes read so far, so the nodes must precede this extra; an unknown id is passed over
      // without a message.
      while (layer && p && KColladaParseToken(p, id, &p)) {
        const auto found = mNodeIds.find(id);
        if (found != mNodeIds.end()) layer->AddMember(found->second);
      }
    } else {
      KString text("The unsupported element in visual_scene ");
      text += profile;
      text += " extension: ";
      text += KColladaQuoted(tag);
      LogWarning(text);
    }
  }
}

KFbxObject* KFbxColladaReader::ReadLibraryNode(xmlNode* element) {
  // mInProgress holds the elements whose ReadNode call has not yet finished, so a hit means that
  // the node contains itself. The same node instantiated twice side by side is no cycle, because
  // ReadNode erases the element when it is done.
  if (mInProgress.count(element)) {
    KString text("The node ");
    text += KColladaQuoted(KColladaGetAttribute(element, "id"));
    text += " instantiates itself through <instance_node>; the instance is skipped.";
    LogError(text);
    return nullptr;
  }
  return ReadNode(element);
}

namespace {
// Look-at of a node: eye, interest and up from its "lookat" child, and the
// rotation whose rows are x, up and z.
bool SceneReadLookAt(const xmlNode* element, KFbxVector4& eye, KFbxVector4& interest, KFbxVector4& up,
                     KFbxAffineMat44& matrix) {
  // Without a <lookat> the output arguments keep the values the caller gave them.
  const xmlNode* lookAt = KColladaFindChild(element, "lookat");
  if (!lookAt) return false;
  const KColladaElementText text(lookAt);
  // The nine numbers are read as three vectors in a row. Each call moves p past what it has read,
  // so the order eye, interest, up is fixed.
  const char* p = text.GetText();
  KColladaParseVector(p, eye, &p);
  KColladaParseVector(p, interest, &p);
  KColladaParseVector(p, up, &p);
  up.Normalize();
  // z points from the interest back to the eye, so the view runs along negative z. Eye (0, 0, 10),
  // interest (0, 0, 0) and up (0, 1, 0) give z = (0, 0, 1) and x = (1, 0, 0), which is the
  // identity.
  KFbxVector4 z = eye.Subtract(interest);
  z.Normalize();
  KFbxVector4 x = up.CrossProduct(z);
  x.Normalize();
  matrix.SetIdentity();
  const KFbxVector4 rows[3] = {x, up, z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      matrix.SetElement(r, c, rows[r][c]);
  return true;
}
}  // namespace

// Reads the transform first, then the children in document order, recursing for nested nodes. A
// node carries one attribute, so an element with several instances becomes one node plus extra
// child nodes, one for each further attribute. Returns null when the element is skipped.
KFbxNode* KFbxColladaReader::ReadNode(xmlNode* element) {
  const KString name = KColladaGetAttribute(element, "name");
  const KString id = KColladaGetAttribute(element, "id");
  const KString sid = KColladaGetAttribute(element, "sid");
  const KString layerName = KColladaGetAttribute(element, "layer");
  if (SceneIsDefaultCamera(id)) {
    LogWarning(SceneJoin(SceneJoin("Camera ", id.Text()), " will not be imported."));
    return nullptr;
  }
  // The early returns stand before mNodeDepth and mInProgress are changed, so they have nothing to
  // undo.
  if (mNodeDepth >= kSceneMaxNodeDepth) {
    KString text("The node hierarchy is deeper than ");
    text += kSceneMaxNodeDepth;
    text += " levels at node ";
    text += KColladaQuoted(id);
    text += "; its subtree is skipped.";
    LogError(text);
    return nullptr;
  }
  // "layer" is a list of layer names separated by white space. A kit node
  // belongs to one display layer: the first named; the others are made and
  // the node's place in them is warned as lost.
  std::vector<KFbxDisplayLayer*> layers;
  KString layerToken;
  // A name given twice counts once: "a b a" yields the layers a and b. GetDisplayLayer creates the
  // missing ones even if the node does not join them.
  for (const char* p = layerName.Text(); p && KColladaParseToken(p, layerToken, &p);)
    if (KFbxDisplayLayer* named = GetDisplayLayer(layerToken);
        named && std::find(layers.begin(), layers.end(), named) == layers.end())
      layers.push_back(named);
  if (layers.size() > 1) {
    KString text("Node ");
    text += KColladaQuoted(id);
    text += " is in the display layers";
    for (size_t i = 0; i < layers.size(); ++i)
      (text += i == 0 ? " " : ", ") += KColladaQuoted(layers[i]->GetName());
    text += "; it joins ";
    text += KColladaQuoted(layers[0]->GetName());
    text += " only, as a node belongs to one display layer.";
    LogWarning(text);
  }
  KFbxDisplayLayer* layer = layers.empty() ? nullptr : layers[0];
  KFbxNode* result = KFbxNode::Create(mScene, "");
  if (!result) return nullptr;
  if (layer) layer->AddMember(result);
  // The depth and the in-progress mark are taken back together at the end of this method. A return
  // added in between would have to undo both, or later nodes would be refused as too deep or as
  // cycles.
  ++mNodeDepth;
  mInProgress.insert(element);

  // The parent hands its turn over through members. It is copied and the flag cleared at once, so
  // that nodes read from here on, including those reached through <instance_node>, do not take it
  // for their own.
  const bool turnedParent = mHasParentTurn;
  const KFbxAffineMat44 parentTurn = mParentTurn;
  mHasParentTurn = false;
  ReadNodeTransform(element, result, turnedParent ? &parentTurn : nullptr);
  // current is the node that receives the next attribute. It starts as result and moves to a new
  // node whenever it has been filled.
  KFbxNode* current = result;
  // The turn given to this node (camera or light aim), inverted, in its
  // children's frame: they stay where the document places them.
  bool turned = false;
  KFbxAffineMat44 childTurn;
  auto turn = [&](int axis) {
    // Document children are attached to result, so a turn of an extra node does not affect them
    // and needs no inverse. childTurn is worked out before the node is turned, while it still has
    // its original transform.
    if (current == result) {
      turned = true;
      childTurn = KColladaTurnChange(current, axis, -90.0).Inverse();
    }
    KColladaTurnKeepingOrigin(current, axis, -90.0);
  };
  // Called after an instance. If current received no attribute it stays in use for the next one.
  // Otherwise an extra node is attached to result and an empty one takes its place. Two geometries
  // and a light give result with the first geometry and two child nodes with the rest.
  auto attributeRule = [&]() {
    if (!current->GetNodeAttribute()) return;
    if (current != result) result->AddChild(current);
    current = KFbxNode::Create(mScene, "");
    if (current && layer) layer->AddMember(current);
  };
  for (xmlNode* child = element->children; child && current; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    if (tag == "instance_geometry" || tag == "instance_controller") {
      // The list goes through BindMaterials before the geometry or controller is fetched with it,
      // so the two calls must keep this order.
      SymbolList symbols;
      BindMaterials(current, child, symbols);
      const KString url = KColladaGetUrlId(child);
      KFbxGeometry* geometry = tag == "instance_geometry" ? GetGeometry(url, symbols) : GetController(url, symbols);
      // A url found in mRegistry does exist in the document, so a null geometry for it is not
      // reported as a missing element.
      if (!geometry && !mRegistry.count(url)) {
        KString text(tag == "instance_geometry" ? "No <geometry> element with ID "
                                                : "No <controller> element with ID ");
        text += KColladaQuoted(url);
        text += " exists.";
        LogError(text);
      }
      if (geometry) {
        // This name lasts on the extra nodes. On result, the element's own name and id are applied
        // after the loop.
        current->SetName(geometry->GetName());
        current->SetNodeAttribute(geometry);
      }
      attributeRule();
    } else if (tag == "instance_light") {
      KFbxObject* object = LookUp(eLights, KColladaGetUrlId(child));
      if (object && object->Is(KFbxLight::ClassId())) {
        auto* light = static_cast<KFbxLight*>(object);
        current->SetName(light->GetName());
        const int type = light->LightType.GetInt();
        // Other light types are not turned, so turned stays false for them and the child nodes
        // need no correction.
        if (type == 1 || type == 2) turn(0);
        current->SetNodeAttribute(light);
      }
      attributeRule();
    } else if (tag == "instance_camera") {
      KFbxObject* object = LookUp(eCameras, KColladaGetUrlId(child));
      if (object && object->Is(KFbxCamera::ClassId())) {
        auto* camera = static_cast<KFbxCamera*>(object);
        current->SetName(camera->GetName());
        KFbxVector4 eye(0, 0, 0), interest(0, -1, 0), up(0, 1, 0);
        KFbxAffineMat44 lookAt;
        // With a <lookat> the rotation from the eye and interest replaces the node's local
        // rotation, and the focus distance is the length between the two points: 10 for eye (0, 0,
        // 10) and interest at the origin. Without one, the camera's own values are left alone.
        if (SceneReadLookAt(element, eye, interest, up, lookAt)) {
          SceneSetVector(camera->Position, eye);
          SceneSetVector(camera->InterestPosition, interest);
          SceneSetVector(camera->UpVector, up);
          SceneSetVector(current->LclRotation, lookAt.GetRotation());
          const int32_t source = 0;
          camera->FocusSource.SetValue(&source, eKFbxEnum);
          SceneSetNumber(camera->FocusDistance, eye.Subtract(interest).Length());
        }
        // Turned from the post-rotation the node's own "post-rotation" elements gave.
        turn(1);
        current->SetNodeAttribute(camera);
      }
      attributeRule();
    } else if (tag == "node") {
      // Passes the inverse turn to the child's ReadNode. turned is set by a camera or light met
      // earlier in this loop, so the order of the siblings counts.
      mHasParentTurn = turned;
      mParentTurn = childTurn;
      KFbxNode* node = ReadNode(child);
      // Cleared here as well because ReadNode can return before it reaches its own reset, for
      // instance on a default camera, and the flag would then reach an unrelated node.
      mHasParentTurn = false;
      if (node) result->AddChild(node);
    } else if (tag == "instance_node") {
      // The lookup can yield null, for example when the node would contain itself. The instance is
      // then left out and the rest of the element is still read.
      KFbxObject* object = LookUp(eNodes, KColladaGetUrlId(child));
      if (object && object->Is(KFbxNode::ClassId())) result->AddChild(static_cast<KFbxNode*>(object));
    } else if (tag == "extra") {
      for (xmlNode* technique = KColladaFindChild(child, "technique"); technique;
           technique = KColladaFindChild(child, "technique", technique))
        ReadNodeExtra(technique, result, id);
      attributeRule();
    } else if (tag == "lookat" || tag == "matrix" || tag == "rotate" || tag == "scale" || tag == "skew" ||
               tag == "translate") {
    } else {
      // Transform elements do not get here. The empty branch above accepts them because
      // ReadNodeTransform has already dealt with them.
      LogError(SceneJoin("Structure ", tag.Text(), " unknown"));
      attributeRule();
    }
  }
  // After the last filled attribute an empty spare node is left over. It was never attached to
  // result, so it has to be deleted here.
  if (current && current != result && !current->GetNodeAttribute()) current->Delete();
  KColladaSetObjectNameAndId(result, name, id);
  // An element without an attribute of its own becomes a skeleton if its type is JOINT, or a null
  // if it has no children. A plain group with children stays without an attribute.
  if (!result->GetNodeAttribute()) {
    if (KColladaAttributeEquals(element, "type", "JOINT")) {
      KFbxSkeleton* skeleton = KFbxSkeleton::Create(GetManager(), "");
      if (skeleton) {
        KColladaSetObjectNameAndId(skeleton, name, id);
        skeleton->SetSkeletonType(2);
        result->SetNodeAttribute(skeleton);
      }
    } else if (result->GetChildCount() == 0) {
      if (KFbxNull* null = KFbxNull::Create(GetManager(), "")) result->SetNodeAttribute(null);
    }
  }
  // Entered once the node is complete. A later node with the same id or sid replaces the earlier
  // entry, so lookups find the one read last.
  if (!id.IsEmpty()) mNodeIds[id] = result;
  if (!sid.IsEmpty()) mNodeSids[sid] = result;
  mInProgress.erase(element);
  --mNodeDepth;
  return result;
}

void KFbxColladaReader::ReadNodeExtra(const xmlNode* technique, KFbxNode* node, const KString& nodeId) {
  const KString profile = KColladaGetAttribute(technique, "profile");
  // Each profile admits one element name: FCOLLADA <visibility>, ZRP <VQ_Visibility> and FBX
  // <target>. Any other pairing is warned about in the last branch.
  const bool visibility = profile == "FCOLLADA", parameter = profile == "ZRP", target = profile == "FBX";
  if (!visibility && !parameter && !target) {
    KString text("The unsupported technique element with profile ");
    text += KColladaQuoted(profile);
    text += " in node element ";
    text += KColladaQuoted(nodeId);
    LogWarning(text);
    return;
  }
  for (xmlNode* child = technique->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    if (visibility && tag == "visibility") {
      double value = 0.0;
      KColladaGetContentDouble(child, value);
      node->SetVisibilityValue(value);
    } else if (parameter && tag == "VQ_Visibility") {
      const xmlNode* flag = KColladaFindChildByAttribute(child, "sid", "visibility", "");
      if (!flag) continue;
      KString text;
      KColladaGetContentToken(flag, text);
      // Any text other than TRUE or FALSE leaves the node's visibility as it was.
      if (text == "TRUE") node->SetVisibilityValue(1.0);
      if (text == "FALSE") node->SetVisibilityValue(0.0);
    } else if (target && tag == "target") {
      KString text;
      KColladaGetContentToken(child, text);
      if (!text.IsEmpty()) {
        // mNodeTargets keeps one entry per node, so a second <target> replaces the first. Mid(1)
        // drops the leading character, "#lamp" becoming "lamp", to match the keys of mNodeIds.
        // ReadVisualScene resolves the ids later.
        auto known = std::find_if(mNodeTargets.begin(), mNodeTargets.end(),
                                  [node](const auto& entry) { return entry.first == node; });
        if (known == mNodeTargets.end())
          mNodeTargets.emplace_back(node, text.Mid(1));
        else
          known->second = text.Mid(1);
      }
    } else {
      KString text("The unsupported element in node ");
      text += profile;
      text += " extension: ";
      text += KColladaQuoted(tag);
      LogWarning(text);
    }
  }
}

// ---- Node transforms -------------------------------------------------------------------

int KFbxColladaReader::ReadRotate(const xmlNode* element, KFbxVector4& vector) {
  double values[4] = {0, 0, 0, 0};
  KColladaGetContentDouble4(element, values);
  const double x = values[0], y = values[1], z = values[2], angle = values[3];
  // For a unit axis one component is written and the others keep what the caller passed in, so
  // separate X, Y and Z elements can fill one vector. "0 1 0 45" sets vector[1] to 45 and returns
  // 1.
  if (x == 1 && y == 0 && z == 0) {
    vector[0] = angle;
    return 0;
  }
  if (x == 0 && y == 1 && z == 0) {
    vector[1] = angle;
    return 1;
  }
  if (x == 0 && y == 0 && z == 1) {
    vector[2] = angle;
    return 2;
  }
  // Any other axis is converted to three Euler angles that overwrite the whole vector, and the
  // index returned is 0.
  KFbxVector4 euler;
  euler.SetFromQuaternion(SceneAxisAngleQuaternion(x, y, z, angle));
  vector[0] = euler[0];
  vector[1] = euler[1];
  vector[2] = euler[2];
  return 0;
}

void KFbxColladaReader::ApplyRotationOrder(KFbxNode* node, const std::vector<int>& axisOrder) {
  // Order 0 stands unless there are exactly three rotations whose axes match a row below. A run
  // that repeats an axis matches none.
  int order = 0;
  if (axisOrder.size() == 3) {
    // Rows in the order the rotations apply, which is the reverse of the
    // document order (rotateZ, rotateY, rotateX apply X first: "Euler XYZ").
    static const int kOrders[6][4] = {{0, 1, 2, 0}, {0, 2, 1, 1}, {1, 2, 0, 2},
                                      {1, 0, 2, 3}, {2, 0, 1, 4}, {2, 1, 0, 5}};
    // The row is compared with axisOrder read backwards. Document order Z, Y, X is {2, 1, 0} and
    // matches the first row, order 0; X, Y, Z is {0, 1, 2} and matches the last row, order 5.
    for (const auto& row : kOrders)
      if (axisOrder[2] == row[0] && axisOrder[1] == row[1] && axisOrder[0] == row[2]) order = row[3];
  }
  if (node) node->SetRotationOrder(0, order);
}

// Works in one of two ways. If the stack fits the node's model, each element goes to its own
// property, pivot or offset. If not, all elements are multiplied into one matrix that is split
// into translation, rotation and scaling after the loop.
bool KFbxColladaReader::ReadNodeTransform(xmlNode* element, KFbxNode* node, const KFbxAffineMat44* parentTurn) {
  node->SetInheritType(1);
  const KString nodeId = KColladaGetAttribute(element, "id");
  const bool fits = KColladaIsTransformStackSupported(element);
  // A stack that undoes its parent's aim itself (kColladaAimInverseSid) needs
  // no more; a stack of the kit's model cannot take the turn (left as read).
  for (const xmlNode* child = element->children; child && parentTurn; child = child->next)
    if (child->type == XML_ELEMENT_NODE && KColladaAttributeEquals(child, "sid", kColladaAimInverseSid))
      parentTurn = nullptr;
  if (fits) parentTurn = nullptr;
  // Every element multiplied in document order, the first one outermost
  // (a * b applies b first).
  KFbxAffineMat44 baked = parentTurn ? *parentTurn : KFbxAffineMat44();
  std::vector<int> axisOrder;
  std::vector<std::array<double, 4>> postElements;
  // Builds the address under which an animation channel names its target. Node "arm" with sid
  // "rotateX" and suffix ".ANGLE" gives "arm/rotateX.ANGLE".
  auto target = [&](const KString& sid, const char* suffix = nullptr) {
    KString path = nodeId;
    path += "/";
    path += sid;
    if (suffix) path += suffix;
    return path;
  };
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  for (xmlNode* child = element->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    const KString sid = KColladaGetAttribute(child, "sid");
    // Undoes the aim of a parent this reader turns back: left out.
    if ((tag == "rotate" || tag == "matrix") && sid == kColladaAimInverseSid) continue;
    if (tag == "perspective" || tag == "skew") {
      LogWarning(SceneJoin(SceneJoin("<", tag.Text()), "> is not supported."));
    } else if (tag == "matrix") {
      KFbxAffineMat44 matrix;
      KColladaGetContentMatrix(child, matrix);
      baked = baked * matrix;
      // Matrix animation is looked for under two fixed names, whatever sid the element itself has.
      // parentTurn goes along so that the animation can take account of the same turn as the
      // static matrix.
      BindMatrixAnimation(node, target("matrix"), parentTurn);
      BindMatrixAnimation(node, target("transform"), parentTurn);
    } else if (tag == "rotate" && fits) {
      const bool pre = sid == "jointOrientX" || sid == "jointOrientY" || sid == "jointOrientZ";
      const bool post = sid == "post-rotationX" || sid == "post-rotationY" || sid == "post-rotationZ";
      const bool axis = sid == "rotateAxisX" || sid == "rotateAxisY" || sid == "rotateAxisZ";
      if (post) {
        std::array<double, 4> values = {0, 0, 0, 0};
        KColladaGetContentDouble4(child, values.data());
        postElements.push_back(values);
        // Set again after each element, because the meaning of the angles depends on the whole run
        // so far. Z 30 alone gives (0, 0, -30); once Y 20 follows, the run is descending and gives
        // (0, 20, 30).
        node->SetPostRotation(0, ScenePostRotation(postElements));
        node->SetRotationActive(true);
      } else if (pre || axis) {
        // Starts from the rotation already on the node, so that three elements, one per axis,
        // build up a single vector. rotateAxis angles are stored negated: rotateAxisX of 30
        // becomes a post-rotation of -30 about X.
        KFbxVector4 rotation = node->GetPivotVector(0, pre ? KFbxPivotSet::ePreRotation : KFbxPivotSet::ePostRotation);
        const int index = ReadRotate(child, rotation);
        if (axis) rotation[index] = -rotation[index];
        if (pre)
          node->SetPreRotation(0, rotation);
        else
          node->SetPostRotation(0, rotation);
        node->SetRotationActive(true);
      } else {
        KFbxVector4 rotation = SceneGetVector(node->LclRotation);
        const int index = ReadRotate(child, rotation);
        // Collects the axes in document order for ApplyRotationOrder. Pre- and post-rotations stay
        // out of it, as they do not decide the Euler order.
        axisOrder.push_back(index);
        SceneSetVector(node->LclRotation, rotation);
        node->SetRotationActive(true);
        BindPropertyAnimation(node->LclRotation, target(sid, ".ANGLE"), kAxes[index]);
      }
    } else if (tag == "rotate") {
      double values[4] = {0, 0, 0, 0};
      KColladaGetContentDouble4(child, values);
      // A rotation by zero degrees changes nothing, so the multiplication is left out.
      if (values[3] != 0.0) {
        KFbxAffineMat44 rotation;
        rotation.SetQuaternion(SceneAxisAngleQuaternion(values[0], values[1], values[2], values[3]));
        baked = baked * rotation;
      }
    } else if (tag == "scale") {
      double values[3] = {0, 0, 0};
      KColladaGetContentDouble3(child, values);
      if (fits) {
        if (sid == "scale" || sid.IsEmpty()) {
          SceneSetVector(node->LclScaling, KFbxVector4(values[0], values[1], values[2]));
          // Channels may drive the whole vector, as "arm/scale", or a single component, as
          // "arm/scale.X", so both forms are bound.
          BindPropertyAnimation(node->LclScaling, target(sid), nullptr);
          for (int a = 0; a < 3; ++a)
            BindPropertyAnimation(node->LclScaling, target(sid, (KString(".") += kAxes[a]).Text()), kAxes[a]);
        } else {
          LogWarning(SceneJoin("Unknown <scale> element with SID ", KColladaQuoted(sid).Text()));
        }
      } else if (!(values[0] == 1 && values[1] == 1 && values[2] == 1)) {
        KFbxAffineMat44 scaling;
        scaling.SetScaling(KFbxVector4(values[0], values[1], values[2]));
        baked = baked * scaling;
      }
    } else if (tag == "translate") {
      double values[3] = {0, 0, 0};
      KColladaGetContentDouble3(child, values);
      const KFbxVector4 v(values[0], values[1], values[2]);
      if (fits) {
        if (sid == "rotatePivot")
          node->SetRotationPivot(0, v);
        else if (sid == "scalePivot")
          node->SetScalingPivot(0, v);
        else if (sid == "rotatePivotTranslation")
          node->SetRotationOffset(0, v);
        else if (sid == "scalePivotTranslation")
          node->SetScalingOffset(0, v);
        else if (sid == "origin") {
          // Added to the translation rather than stored over it, since <translate> uses the same
          // property: origin (1, 0, 0) and translate (5, 0, 0) give (6, 0, 0). The same offset is
          // passed on for the translation curves.
          SceneSetVector(node->LclTranslation, SceneGetVector(node->LclTranslation).Add(v));
          KColladaOffsetTranslationCurves(node, v[0], v[1], v[2]);
        } else if (sid == "translate" || sid == "translation" || sid.IsEmpty()) {
          SceneSetVector(node->LclTranslation, SceneGetVector(node->LclTranslation).Add(v));
          BindPropertyAnimation(node->LclTranslation, target(sid), nullptr);
          // The temporary string behind Text() lives until the end of the full statement, so the
          // suffix pointer is still valid while target() uses it.
          for (int a = 0; a < 3; ++a)
            BindPropertyAnimation(node->LclTranslation, target(sid, (KString(".") += kAxes[a]).Text()), kAxes[a]);
        }
      } else if (!(v[0] == 0 && v[1] == 0 && v[2] == 0)) {
        KFbxAffineMat44 translation;
        translation.SetTranslation(v);
        baked = baked * translation;
      }
    } else if (tag == "instance_geometry" || tag == "extra" || tag == "instance_camera" || tag == "instance_light" ||
               tag == "instance_controller" || tag == "boundingbox" || tag == "node" || tag == "lookat" ||
               tag == "instance_node") {
    } else {
      // Ends the read at once, before the product is written to the node and the rotation order is
      // applied.
      LogError(SceneJoin("Structure ", tag.Text(), " unknown\n"));
      return false;
    }
  }
  // The product exists in full only after the loop, so the local properties are written here in
  // one go.
  if (!fits) {
    SceneSetVector(node->LclTranslation, baked.GetTranslation());
    SceneSetVector(node->LclRotation, baked.GetRotation());
    node->SetRotationActive(true);
    SceneSetVector(node->LclScaling, baked.GetScaling());
    // Said once for the document, with the count (ReadDocumentFlow), when
    // the TRS lose a shear; a node read again through another instance is
    // the same node.
    if (!SceneIsTrs(baked) && mBakedNodes.insert(element).second && mBakedNodes.size() == 1)
      mFirstBakedNode = nodeId.IsEmpty() ? KString(node->GetName()) : nodeId;
  }
  BindPropertyAnimation(node->Visibility, target("visibility"), nullptr);
  // axisOrder is filled only for a stack that fits. For a multiplied one it is empty, and the
  // rotation order is set to 0.
  ApplyRotationOrder(node, axisOrder);
  // Stands last because the pivots, offsets, pre- and post-rotation and rotation order must all be
  // set on the node before its properties are updated from them.
  node->UpdatePropertiesFromPivotsAndLimits();
  return true;
}
