/*
 * Checks the marker, null and optical reference attributes, first on their own and then attached
 * to nodes. Much of it turns on the marker's kind: setting a kind adds or removes properties, and
 * the getters for those properties depend on both the kind and the property's presence. Copy and
 * Reset change the kind without that step, so kind and properties can then disagree. Property
 * names are listed in creation order, which makes an extra, lost or moved property visible.
 */
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/nodes/KFbxOpticalReference.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <string>
#include <vector>

namespace {

using KitLocatorAttributeTest = KitSceneTest;

// The names of the object's properties in creation order.
std::vector<std::string> PropertyNames(const KFbxObject* object) {
  std::vector<std::string> names;
  KFbxPropertyIterator it(object);
  for (it.First(); !it.AtEnd(); it.Next())
    names.push_back(it.property.GetName().Text());
  return names;
}

// Presence is judged by whether the lookup returns a valid property, independently of the marker's
// kind, so it can be compared with the getters that do depend on the kind.
bool HasProperty(const KFbxObject* object, const char* name) {
  return object->FindPropertyByName(name, true).IsValid();
}

TEST_F(KitLocatorAttributeTest, NewMarkerIsARedStandardMarker) {
  KFbxMarker* marker = KFbxMarker::Create(mManager, "locator");
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->Is(KFbxNodeAttribute::ClassId()));
  EXPECT_EQ(marker->GetAttributeType(), int(eKFbxMarker));
  EXPECT_EQ(marker->GetType(), eKFbxMarkerStandard);
  EXPECT_STREQ(marker->GetTypeName(), "Marker");
  KStringList flags = marker->GetTypeFlags();
  ASSERT_EQ(flags.GetCount(), 1);
  EXPECT_STREQ(flags.GetStringAt(0), "Marker");
  // These six properties are the base set that the later size checks count from.
  EXPECT_EQ(PropertyNames(marker),
            (std::vector<std::string>{"Color", "Look", "DrawLink", "Size", "ShowLabel", "IKPivot"}));
  const KFbxVector4 color = KitVectorOf(marker->Color);
  EXPECT_EQ(color[0], 1.0);
  EXPECT_EQ(color[1], 0.0);
  EXPECT_EQ(color[2], 0.0);
  EXPECT_EQ(KFbxPropertyEnum::Get(marker->Look), 0);
  EXPECT_EQ(marker->Look.GetEnumCount(), 10);
  EXPECT_STREQ(marker->Look.GetEnumValue(1), "Hard Cross");
  EXPECT_STREQ(marker->Look.GetEnumValue(9), "Stick");
  EXPECT_EQ(KFbxPropertyNumber::Get(marker->Size), 100.0);
  EXPECT_FALSE(KFbxPropertyBool::Get(marker->DrawLink));
  EXPECT_FALSE(KFbxPropertyBool::Get(marker->ShowLabel));
  EXPECT_STREQ(marker->IKPivot.GetDataType().GetName(), "Vector3D");
  // Color is left out of this list; the flag is checked on the other five. The Occlusion property
  // of an optical marker does carry it, as tested further down.
  for (const KFbxProperty* p : {&marker->Look, &marker->DrawLink, &marker->Size, &marker->ShowLabel, &marker->IKPivot})
    EXPECT_FALSE(p->HasFlag(0x01)) << p->GetName().Text();

  // The translator's sequence: Standard changes nothing, the colour is clamped.
  marker->SetType(eKFbxMarkerStandard);
  EXPECT_EQ(PropertyNames(marker).size(), 6u);
  // The alpha of 0.5 is lost: the property is compared by its three components, and GetColor
  // returns an alpha of 1.
  marker->SetColor(KFbxColor(0.3, 0.9, 1.0, 0.5));
  const KFbxVector4 stored = KitVectorOf(marker->Color);
  EXPECT_EQ(stored[0], 0.3);
  EXPECT_EQ(stored[1], 0.9);
  EXPECT_EQ(stored[2], 1.0);
  EXPECT_EQ(marker->GetColor(), KFbxColor(0.3, 0.9, 1.0, 1.0));
  // Writing the property directly goes round SetColor, and GetColor still answers values within 0
  // to 1: 2 becomes 1, -1 becomes 0 and 0.5 stays.
  KitSetVector(marker->Color, 2.0, -1.0, 0.5);
  EXPECT_EQ(marker->GetColor(), KFbxColor(1.0, 0.0, 0.5, 1.0));
}

TEST_F(KitLocatorAttributeTest, MarkerKindsAddAndRemoveTheirProperties) {
  KFbxMarker* marker = KFbxMarker::Create(mManager, "m");
  // The steps run on one marker, so their order is part of the test. Optical to IK has to drop
  // Occlusion and add two properties, FK drops those two, the second IK step adds them again, and
  // Standard ends with neither.
  const struct {
    KFbxMarkerType kind;
    const char* typeName;
    bool occlusion;
    bool ikReach;
  } steps[] = {
      {eKFbxMarkerOptical, "OpticalMarker", true, false},  {eKFbxMarkerIKEffector, "IKEffector", false, true},
      {eKFbxMarkerFKEffector, "FKEffector", false, false}, {eKFbxMarkerIKEffector, "IKEffector", false, true},
      {eKFbxMarkerStandard, "Marker", false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typeName);
    marker->SetType(step.kind);
    EXPECT_EQ(marker->GetType(), step.kind);
    EXPECT_STREQ(marker->GetTypeName(), step.typeName);
    EXPECT_EQ(HasProperty(marker, "Occlusion"), step.occlusion);
    EXPECT_EQ(HasProperty(marker, "IK Reach Translation"), step.ikReach);
    EXPECT_EQ(HasProperty(marker, "IK Reach Rotation"), step.ikReach);
    // The pointer getters must agree with the lookup by name at each step, null whenever the
    // property is absent.
    EXPECT_EQ(marker->GetOcclusionProperty() != nullptr, step.occlusion);
    EXPECT_EQ(marker->GetIKReachRotationProperty() != nullptr, step.ikReach);
    // Six base properties, plus one for Occlusion or two for the IK reach pair: 7 for optical, 8
    // for IK and 6 for the other kinds.
    EXPECT_EQ(int(PropertyNames(marker).size()), 6 + (step.occlusion ? 1 : 0) + (step.ikReach ? 2 : 0));
  }

  marker->SetType(eKFbxMarkerOptical);
  KFbxProperty* occlusion = marker->GetOcclusionProperty();
  ASSERT_NE(occlusion, nullptr);
  EXPECT_STREQ(occlusion->GetDataType().GetName(), "Occlusion");
  // The data type has a name of its own, but the value is stored as a plain number, so the number
  // getter below can read it.
  EXPECT_EQ(occlusion->GetTypeCode(), int(eKFbxNumber));
  EXPECT_TRUE(occlusion->HasFlag(0x01));
  EXPECT_EQ(KFbxPropertyNumber::Get(*occlusion), 0.0);
  marker->SetDefaultOcclusion(0.25);
  EXPECT_EQ(marker->GetDefaultOcclusion(), 0.25);
  // The IK getter answers 0 on an optical marker, which has no such property.
  EXPECT_EQ(marker->GetDefaultIKReachTranslation(), 0.0);
  marker->SetDefaultIKReachTranslation(3.0);  // wrong kind: nothing
  EXPECT_FALSE(HasProperty(marker, "IK Reach Translation"));

  // The same kind again changes nothing, even with its property gone.
  occlusion->Destroy();
  marker->SetType(eKFbxMarkerOptical);
  EXPECT_FALSE(HasProperty(marker, "Occlusion"));
  EXPECT_EQ(marker->GetOcclusionProperty(), nullptr);
  EXPECT_EQ(marker->GetDefaultOcclusion(), 0.0);
  // No property is left to receive this value, so the call has to pass without effect.
  marker->SetDefaultOcclusion(1.0);

  // A reset stores Standard as a plain value: the IK properties stay, and
  // the kind getters answer 0.
  marker->SetType(eKFbxMarkerIKEffector);
  marker->SetDefaultIKReachRotation(0.5);
  EXPECT_EQ(marker->GetDefaultIKReachRotation(), 0.5);
  // The first marker had already lost Occlusion when it became an IK effector. This second one
  // changes kind with the property still present, so it is the one that shows SetType removing it.
  KFbxMarker* optical = KFbxMarker::Create(mManager, "optical");
  optical->SetType(eKFbxMarkerOptical);
  optical->SetType(eKFbxMarkerIKEffector);
  EXPECT_FALSE(HasProperty(optical, "Occlusion"));
  // The 0.5 stored above makes the last check meaningful: the property is still found by name, yet
  // the getter answers 0 because the kind is now Standard.
  marker->Reset();
  EXPECT_EQ(marker->GetType(), eKFbxMarkerStandard);
  EXPECT_TRUE(HasProperty(marker, "IK Reach Rotation"));
  EXPECT_EQ(marker->GetDefaultIKReachRotation(), 0.0);
}

TEST_F(KitLocatorAttributeTest, MarkerCopyTakesTheKindAsAPlainValue) {
  KFbxMarker* source = KFbxMarker::Create(mManager, "source");
  source->SetType(eKFbxMarkerIKEffector);
  // Twelve differs from the default size of 100, so the copy's size can come from nowhere but the
  // source.
  const double size = 12.0;
  source->Size.SetValue(&size, eKFbxNumber);
  KFbxMarker* copy = KFbxMarker::Create(mManager, "copy");
  copy->Copy(*source);
  EXPECT_EQ(copy->GetType(), eKFbxMarkerIKEffector);
  EXPECT_EQ(KFbxPropertyNumber::Get(copy->Size), 12.0);

  // Another class: nothing.
  KFbxNull* null = KFbxNull::Create(mManager, "null");
  KFbxMarker* untouched = KFbxMarker::Create(mManager, "untouched");
  // The name is checked too, since a copy between different classes must not even take over the
  // base data.
  untouched->Copy(*null);
  EXPECT_EQ(untouched->GetType(), eKFbxMarkerStandard);
  EXPECT_STREQ(untouched->GetName(), "untouched");

  // A stored kind outside the table reports "Marker".
  KFbxMarker* odd = KFbxMarker::Create(mManager, "odd");
  // The cast stores 7 as the kind, and the type name falls back to the one used for Standard.
  odd->SetType(KFbxMarkerType(7));
  EXPECT_STREQ(odd->GetTypeName(), "Marker");
}

TEST_F(KitLocatorAttributeTest, NullAndOpticalReference) {
  KFbxNull* null = KFbxNull::Create(mManager, "");
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->GetAttributeType(), int(eKFbxNull));
  EXPECT_STREQ(null->GetTypeName(), "Null");
  EXPECT_STREQ(null->GetClassId().GetFbxTypeName(), "NodeAttribute");
  KStringList nullFlags = null->GetTypeFlags();
  ASSERT_EQ(nullFlags.GetCount(), 1);
  EXPECT_STREQ(nullFlags.GetStringAt(0), "Null");
  EXPECT_EQ(PropertyNames(null), (std::vector<std::string>{"Color", "Size", "Look"}));
  EXPECT_EQ(KFbxPropertyNumber::Get(null->Size), 100.0);
  // Look is an index into the two entries below, so the default of 1 means "Cross".
  EXPECT_EQ(KFbxPropertyEnum::Get(null->Look), 1);
  ASSERT_EQ(null->Look.GetEnumCount(), 2);
  EXPECT_STREQ(null->Look.GetEnumValue(0), "None");
  EXPECT_STREQ(null->Look.GetEnumValue(1), "Cross");
  EXPECT_EQ(KFbxNull::GetDefaultSize(), 100.0);
  // The size is moved away from 100 before Reset; otherwise a Reset that did nothing would pass.
  const double size = 5.0;
  null->Size.SetValue(&size, eKFbxNumber);
  null->Reset();
  EXPECT_EQ(KFbxPropertyNumber::Get(null->Size), 100.0);

  // Copying from another class changes nothing.
  null->Size.SetValue(&size, eKFbxNumber);
  KFbxOpticalReference* optical = KFbxOpticalReference::Create(mManager, "");
  ASSERT_NE(optical, nullptr);
  null->Copy(*optical);
  EXPECT_EQ(KFbxPropertyNumber::Get(null->Size), 5.0);

  EXPECT_EQ(optical->GetAttributeType(), int(eKFbxOpticalReference));
  EXPECT_STREQ(optical->GetTypeName(), "Optical");
  KStringList opticalFlags = optical->GetTypeFlags();
  ASSERT_EQ(opticalFlags.GetCount(), 1);
  // Type name and type flag differ here: the name is "Optical", but the flag is the one markers
  // use.
  EXPECT_STREQ(opticalFlags.GetStringAt(0), "Marker");
  EXPECT_EQ(PropertyNames(optical), (std::vector<std::string>{"Color"}));
}

TEST_F(KitLocatorAttributeTest, NodesReportAndReactToTheirLocatorAttributes) {
  KFbxNode* node = KFbxNode::Create(mManager, "group");
  KFbxNull* null = KFbxNull::Create(mManager, "");
  // The node had no attribute before, and the call answers null.
  EXPECT_EQ(node->SetNodeAttribute(null), nullptr);
  EXPECT_EQ(node->GetNull(), null);
  // The typed getters answer null when the attached attribute is of another class.
  EXPECT_EQ(node->GetMarker(), nullptr);
  EXPECT_STREQ(node->GetTypeName(), "Null");

  // Marker kinds decide multi-layer and multi-take.
  const struct {
    KFbxMarkerType kind;
    bool multiLayer;
    int multiTake;
    const char* typeName;
  } kinds[] = {
      {eKFbxMarkerStandard, false, 1, "Marker"},
      {eKFbxMarkerOptical, false, 0, "OpticalMarker"},
      {eKFbxMarkerFKEffector, true, 1, "FKEffector"},
      {eKFbxMarkerIKEffector, true, 1, "IKEffector"},
  };
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.typeName);
    // A new node and marker for each row keep the kinds apart, and the kind is set before the
    // attribute is attached.
    KFbxNode* markerNode = KFbxNode::Create(mManager, "marker");
    KFbxMarker* marker = KFbxMarker::Create(mManager, "marker");
    marker->SetType(c.kind);
    markerNode->SetNodeAttribute(marker);
    EXPECT_EQ(markerNode->GetMarker(), marker);
    EXPECT_EQ(markerNode->GetNull(), nullptr);
    EXPECT_EQ(markerNode->GetMultiLayer(), c.multiLayer);
    EXPECT_EQ(markerNode->GetMultiTake(), c.multiTake);
    // The node passes on the marker's type name, which varies with the kind, while the flag stays
    // "Marker" in all four rows.
    EXPECT_STREQ(markerNode->GetTypeName(), c.typeName);
    EXPECT_STREQ(markerNode->GetTypeFlags().GetStringAt(0), "Marker");
  }

  KFbxNode* opticalNode = KFbxNode::Create(mManager, "optical");
  KFbxOpticalReference* optical = KFbxOpticalReference::Create(mManager, "");
  opticalNode->SetNodeAttribute(optical);
  EXPECT_EQ(opticalNode->GetOpticalReference(), optical);
  EXPECT_STREQ(opticalNode->GetTypeName(), "Optical");
  // Attaching also sets the link back, so the attribute can name its node.
  EXPECT_EQ(optical->GetNode(), opticalNode);
}

}  // namespace
