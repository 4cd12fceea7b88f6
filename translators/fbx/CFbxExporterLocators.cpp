// CFbxExporter: marker nodes for the locators, line nodes for the lines.
#include "documents/scene/generated/CdnmlElements.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/nodes/KFbxOpticalReference.h"
#include "interchange/scene/document/KFbxScene.h"
#include "translators/fbx/CFbxExporter.h"

using namespace zp;

namespace {

// Turns the document's locators and lines into nodes of the kit scene. ExportLocatorGroup descends
// recursively through nested groups and hangs markers under their group's node, while ExportLines
// puts line nodes directly under the root. Both test coordinates before making the node that would
// carry them, and stop at the first one that is not finite. The shot cameras have to be exported
// first, because the frame slots they record decide whether tracked locators are written.
void MarkerSetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

}  // namespace

int CFbxExporter::ExportLocatorGroup(KFbxKitManager* manager, KFbxScene* scene, KFbxNode* parent, int group) {
  const std::size_t g = std::size_t(group);
  const std::vector<CdnmlLocator*> locators = GetGroupLocators(g);
  KFbxNode* node = parent;
  if (group != 0) {
    // This return comes before the child groups are visited, so nothing below such an object is
    // written either.
    if (locators.empty()) return 0;
    bool tracked = false;
    // One locator with several positions makes the whole group an optical reference, even when the
    // loop further down leaves that locator out.
    for (const CdnmlLocator* locator : locators)
      tracked = tracked || locator->GetPositionCount() > 1;
    node = KFbxNode::Create(scene, GetGroupName(g).ToUtf8().c_str());
    if (!node) return 0;
    if (tracked)
      node->SetNodeAttribute(KFbxOpticalReference::Create(scene, ""));
    else
      node->SetNodeAttribute(KFbxNull::Create(scene, ""));
    parent->AddChild(node);
  }
  // Child groups are added ahead of this group's own markers, and a failure in one ends the whole
  // walk.
  for (std::size_t child : GetChildGroups(g))
    if (ExportLocatorGroup(manager, scene, node, int(child)) != 0) return 1;

  const std::size_t frameSlots = GetFrameSlotCount();
  for (const CdnmlLocator* locator : locators) {
    // The count test also guards GetPosition(0) below.
    if (locator->GetAutomatic() || locator->GetPositionCount() == 0) continue;
    // Once any frame slot is recorded, a locator with several positions gets no marker; without
    // slots it is written at its first position.
    if (locator->GetPositionCount() > 1 && frameSlots >= 1) continue;
    const CdnmlPosition* p = locator->GetPosition(0);
    const std::string why = NonFiniteAxis("position (\"P\")", {p->GetX(), p->GetY(), p->GetZ()});
    if (!why.empty()) {
      SetErrorText(
          CdnString::FromUtf8(DocumentNamed() + "locator \"" + locator->GetName().ToUtf8() + "\"" +
                              (group == 0 ? std::string() : " of object \"" + GetGroupName(g).ToUtf8() + "\"") + ": " +
                              why + "; the locator is not written"));
      return 1;
    }
    KFbxNode* marker = nullptr;
    if (const CdnmlColor* color = locator->GetColor())
      marker = CreateColoredMarkerNode(scene, locator->GetName(), p->GetX(), p->GetY(), p->GetZ(), color->GetRed(),
                                       color->GetGreen(), color->GetBlue(), 0, 0.1f);
    else
      marker = CreateMarkerNode(scene, locator->GetName(), p->GetX(), p->GetY(), p->GetZ(), 0, 0.1f);
    if (marker) node->AddChild(marker);
  }
  return 0;
}

// Position goes into the node's translation and size into a uniform scaling. The node is returned
// without a parent, so the caller has to add it.
KFbxNode* CFbxExporter::CreateMarkerNode(KFbxScene* scene, const CdnString& name, double x, double y, double z,
                                         int kind, float size) {
  const std::string text = name.ToUtf8();
  KFbxMarker* marker = KFbxMarker::Create(scene, text.c_str());
  KFbxNode* node = KFbxNode::Create(scene, text.c_str());
  if (!marker || !node) return nullptr;
  marker->SetType(KFbxMarkerType(kind));
  MarkerSetVector(node->LclTranslation, x, y, z);
  MarkerSetVector(node->LclRotation, 0, 0, 0);
  MarkerSetVector(node->LclScaling, size, size, size);
  node->SetNodeAttribute(marker);
  return node;
}

KFbxNode* CFbxExporter::CreateColoredMarkerNode(KFbxScene* scene, const CdnString& name, double x, double y, double z,
                                                double red, double green, double blue, int kind, float size) {
  // The cast below relies on CreateMarkerNode having set a KFbxMarker as the attribute. Colour
  // parts are scaled from 0..255 to 0..1, so 128 becomes about 0.502.
  KFbxNode* node = CreateMarkerNode(scene, name, x, y, z, kind, size);
  if (node)
    static_cast<KFbxMarker*>(node->GetNodeAttribute())->SetColor(KFbxColor(red / 255, green / 255, blue / 255, 1.0));
  return node;
}

int CFbxExporter::ExportLines(KFbxKitManager*, KFbxScene* scene) {
  KFbxNode* root = scene->GetRootNode();
  std::size_t number = 0;
  for (const CdnmlLine* element : GetLines()) {
    ++number;
    const int n = int(element->GetVertexCount());
    for (int i = 0; i < n; ++i) {
      const CdnmlVertex* v = element->GetVertex(std::size_t(i));
      const std::string why = NonFiniteAxis("(\"V\")", {v->GetX(), v->GetY(), v->GetZ()});
      if (why.empty()) continue;
      std::string name;
      // Serves the message only: the owning object is found by comparing element pointers, and a
      // line without one is named by its number alone.
      for (std::size_t k = 0; m_project && k < m_project->GetSceneObjectCount(); ++k)
        if (m_project->GetSceneObject(k)->GetLine() == element)
          name = " of object \"" + m_project->GetSceneObject(k)->GetName().ToUtf8() + "\"";
      SetErrorText(CdnString::FromUtf8(DocumentNamed() + "line " + std::to_string(number) + name + ": vertex " +
                                       std::to_string(i + 1) + " " + why + "; the line is not written"));
      return 1;
    }
    KFbxLine* line = KFbxLine::Create(scene, CdnString(CdnmlLine::kTag).ToUtf8().c_str());
    KFbxNode* node = KFbxNode::Create(scene, "");
    if (!line || !node) continue;
    line->InitControlPoints(n);
    line->SetIndexArraySize(n);
    for (int i = 0; i < n; ++i) {
      const CdnmlVertex* v = element->GetVertex(std::size_t(i));
      // Index i refers to control point i, which joins the vertices in document order.
      line->SetPointIndexAt(i, i, false);
      line->SetControlPointAt(KFbxVector4(v->GetX(), v->GetY(), v->GetZ(), 1.0), i);
    }
    // Four vertices give end point 3, which the file shows as 0,1,2,-4. A line without vertices
    // has no end point but still gets its node.
    if (n > 0) line->AddEndPoint(n - 1);
    root->AddChild(node);
    node->SetNodeAttribute(line);
  }
  return 0;
}
