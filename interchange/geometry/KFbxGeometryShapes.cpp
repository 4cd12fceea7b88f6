// KFbxGeometry's shape interface and the exchange names of its shapes around
// the older file versions.

#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstdio>
#include <cstring>

namespace {

// Stays null until KFbxSetLayerKFCurveHook stores a function. While it is null, ShapeKFCurve
// reports the missing hook and answers null.
KFbxLayerKFCurveHook gKgeoLayerKFCurve = nullptr;

// The first layer of the scene's stack named take; without such a stack the
// first stack when firstWhenMissing is set, else none.
KFbxObject* KgeoFirstLayerOfStack(KFbxObject* scene, const char* take, bool firstWhenMissing) {
  // A null scene, a stack that is not found and a stack without a layer all end in a null layer,
  // which KgeoCurveNodeInLayer accepts, so callers need not test in between.
  if (!scene) return nullptr;
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  // A null take skips the search by name. With firstWhenMissing set it therefore means the first
  // stack, without it no stack at all.
  KFbxObject* stack = take ? scene->FindSourceObjectByName(&stackClass, take) : nullptr;
  if (!stack && firstWhenMissing) stack = scene->GetSrcObject(&stackClass, 0);
  if (!stack) return nullptr;
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  return stack->GetSrcObject(&layerClass, 0);
}

// The property's curve node that the layer holds (never created).
KFbxObject* KgeoCurveNodeInLayer(const KFbxProperty& property, KFbxObject* layer) {
  if (!property.IsValid() || !layer) return nullptr;
  const KFbxClassHandle nodeClass = KFbxKernelClassId(eKFbxClass_KFbxAnimCurveNode);
  // The cast needs an object that really is a collection. The callers pass either a layer taken
  // from a stack or, in MergeShapeAnimation, an object whose class was checked first.
  const auto* collection = static_cast<const KFbxCollection*>(layer);
  const int count = property.CountSourceObjects(&nodeClass);
  for (int i = 0; i < count; ++i) {
    KFbxObject* node = property.GetSourceObject(&nodeClass, i);
    // A property can have curve nodes in several layers at once. Membership picks the one of this
    // layer, and the first match wins.
    if (collection->IsMember(node)) return node;
  }
  return nullptr;
}

// The number of channels of a curve node (children of its compound "d").
int KgeoCountCurveNodeChannels(KFbxObject* node) {
  // The node must not be null. Without a compound "d" the walk starts on an invalid property and
  // the count is 0, which MergeShapeAnimation takes as nothing to merge.
  KFbxProperty channels = node->FindPropertyByName("d");
  int count = 0;
  for (KFbxProperty c = channels.IsValid() ? channels.GetChild() : KFbxProperty(); c.IsValid(); c = c.GetSibling())
    ++count;
  return count;
}

// A geometry can hang under several nodes; the first one decides which scene is searched for the
// take. Null when there is no node.
KFbxObject* KgeoSceneOfFirstNode(const KFbxGeometry& geometry) {
  KFbxNode* node = geometry.GetNode(0);
  return node ? node->GetScene() : nullptr;
}

}  // namespace

void KFbxSetLayerKFCurveHook(KFbxLayerKFCurveHook hook) { gKgeoLayerKFCurve = hook; }

// ---- numbering ----

KFbxBlendShape* KFbxGeometry::BlendShapeAt(int index) const {
  // The range check comes before the cast and records no error, because the loops over all blend
  // shapes in this code run until this method answers null.
  const KFbxClassHandle blendShape = KFbxBlendShape::ClassId();
  if (index < 0 || index >= GetSrcObjectCount(&blendShape)) return nullptr;
  return static_cast<KFbxBlendShape*>(GetSrcObject(&blendShape, index));
}

// Shapes are numbered by position: blend shape by blend shape, channel by channel, target by
// target. The total is counted anew on every call, and a number is valid only until a shape is
// attached or removed in front of it.
int KFbxGeometry::CountShapes() const {
  int total = 0;
  for (int b = 0; KFbxBlendShape* blendShape = BlendShapeAt(b); ++b)
    for (int c = 0; c < blendShape->GetChannelCount(); ++c)
      total += blendShape->GetChannel(c)->GetTargetShapeCount();
  return total;
}

// The cast selects the non-const overload; without it the method would call itself forever.
const KFbxShape* KFbxGeometry::ShapeAt(int index) const { return const_cast<KFbxGeometry*>(this)->ShapeAt(index); }

KFbxShape* KFbxGeometry::ShapeAt(int index) {
  if (index >= 0) {
    // The number of the current channel's first target. With channels of 2, 0 and 3 targets, index
    // 3 fails against 2, then against 2 again for the empty channel, and passes against 5 with
    // first = 2, which gives target 1 of the third channel.
    int first = 0;
    for (int b = 0; KFbxBlendShape* blendShape = BlendShapeAt(b); ++b) {
      for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
        KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
        const int count = channel->GetTargetShapeCount();
        if (index < first + count) return channel->GetTargetShape(index - first);
        first += count;
      }
    }
  }
  // Reached for negative numbers and for numbers at or past the total, so callers such as
  // ChannelOfShape need not record the error themselves.
  mError.SetLastError(eParameterOutOfRange);
  return nullptr;
}

KFbxBlendShapeChannel* KFbxGeometry::ChannelOfShape(int index) {
  KFbxShape* shape = ShapeAt(index);
  return shape ? shape->GetOwnerChannel() : nullptr;
}

const char* KFbxGeometry::ShapeNameAt(int index) {
  KFbxShape* shape = ShapeAt(index);
  return shape ? shape->GetName() : nullptr;
}

// An invalid blend shape number and an invalid channel number end in the same error; callers only
// have to test for null.
KFbxBlendShapeChannel* KFbxGeometry::ChannelAt(int blendShape, int channel) {
  KFbxBlendShape* owner = BlendShapeAt(blendShape);
  KFbxBlendShapeChannel* found = owner ? owner->GetChannel(channel) : nullptr;
  if (!found) mError.SetLastError(eParameterOutOfRange);
  return found;
}

// Answers -1 for a channel that does not exist, which keeps it apart from an existing channel
// without targets, which gives 0.
int KFbxGeometry::CountTargetShapes(int blendShape, int channel) const {
  KFbxBlendShapeChannel* found = const_cast<KFbxGeometry*>(this)->ChannelAt(blendShape, channel);
  return found ? found->GetTargetShapeCount() : -1;
}

const KFbxShape* KFbxGeometry::TargetShapeAt(int blendShape, int channel, int index) const {
  return const_cast<KFbxGeometry*>(this)->TargetShapeAt(blendShape, channel, index);
}

KFbxShape* KFbxGeometry::TargetShapeAt(int blendShape, int channel, int index) {
  KFbxBlendShapeChannel* found = ChannelAt(blendShape, channel);
  KFbxShape* shape = found ? found->GetTargetShape(index) : nullptr;
  if (!shape) mError.SetLastError(eParameterOutOfRange);
  return shape;
}

// ---- attaching ----

int KFbxGeometry::AttachShape(KFbxShape* shape, const char* name) {
  if (!shape) {
    mError.SetLastError(eNullParameter);
    return -1;
  }
  // The trimmed text is what is tested for emptiness, compared with the other shapes and used to
  // name the property. A name that trims to nothing is refused.
  const KString trimmed = KString(name ? name : "").Trim(2);
  if (trimmed.GetLen() == 0) {
    mError.SetLastError(eShapeInvalidName);
    return -1;
  }
  // New shapes go to the first blend shape, which is created on demand. It must be attached to the
  // geometry before a channel is added, since the number worked out below depends on its place
  // there.
  KFbxBlendShape* blendShape = BlendShapeAt(0);
  if (!blendShape) {
    blendShape = KFbxBlendShape::Create(GetManager(), "");
    if (!blendShape || AttachDeformer(blendShape) < 0) return -1;
  }
  for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
    // Only the first target of each channel is compared, so further targets added with
    // AttachShapeToChannel take no part in the name and duplicate checks.
    KFbxShape* first = blendShape->GetChannel(c)->GetTargetShape(0);
    if (!first) continue;
    if (trimmed == first->GetName()) {
      mError.SetLastError(eShapeNameClash);
      return -1;
    }
    if (first == shape) {
      mError.SetLastError(eShapeAlreadyAdded);
      return -1;
    }
  }
  // Each shape attached this way gets a channel of its own with a full weight of 100, so it can be
  // driven independently of the others.
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(GetManager(), "");
  if (!channel || !blendShape->AttachChannel(channel) || !channel->AttachTargetShape(shape, 100.0)) return -1;
  CreateShapeProperty(trimmed.Text());
  shape->SetDocument(GetDocument());
  // The new shape's own number, also when later blend shapes hold targets.
  int number = 0;
  // Counts the targets in front of the new channel. If the first blend shape held channels of 2
  // and 1 targets, the new shape gets number 3, even when a second blend shape holds 4 more; those
  // four move from 3-6 to 4-7.
  for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
    KFbxBlendShapeChannel* other = blendShape->GetChannel(c);
    if (other == channel) return number + channel->IndexOfTargetShape(shape);
    number += other->GetTargetShapeCount();
  }
  return CountShapes() - 1;
}

// Adds a target to an existing channel. Unlike AttachShape it checks no names and creates no
// property, and the caller chooses the full weight.
bool KFbxGeometry::AttachShapeToChannel(int blendShape, int channel, KFbxShape* shape, double fullWeight) {
  if (!shape) {
    mError.SetLastError(eNullParameter);
    return false;
  }
  KFbxBlendShapeChannel* found = ChannelAt(blendShape, channel);
  return found && found->AttachTargetShape(shape, fullWeight);
}

void KFbxGeometry::CreateShapeProperty(const char* name) {
  // An existing property of that name is kept with its value and animation; only a new one is set
  // to 0.
  if (!name || FindPropertyByName(name).IsValid()) return;
  KFbxProperty property = KFbxProperty::CreateOnObject(this, KFbxGetBuiltInDataType(eDTNumber), name, "", false);
  if (!property.IsValid()) return;
  property.ModifyFlag(0x01, true);
  const double zero = 0.0;
  property.SetValue(&zero, eKFbxNumber);
}

void KFbxGeometry::DetachBlendShapes() {
  // Counts down because each disconnection moves the later blend shapes one place forward;
  // counting up would skip every second one.
  for (int b = GetDeformerCount(2) - 1; b >= 0; --b)
    DisconnectSrcObject(BlendShapeAt(b));
}

void KFbxGeometry::CopyShapes(const KFbxGeometry& source) {
  for (int b = 0; KFbxBlendShape* blendShape = BlendShapeAt(b); ++b)
    for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
      KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
      // Deletes from the last target to the first, so that the shrinking list does not shift the
      // targets still to come. This has to happen before DetachBlendShapes, after which the old
      // targets could no longer be reached through BlendShapeAt.
      for (int t = channel->GetTargetShapeCount() - 1; t >= 0; --t)
        channel->GetTargetShape(t)->Delete();
    }
  DetachBlendShapes();
  // Rebuilds blend shapes, channels and targets in the order of the source. New targets go
  // straight to their channel, so equal names in the source are copied too instead of being
  // refused as in AttachShape.
  for (int b = 0; KFbxBlendShape* from = source.BlendShapeAt(b); ++b) {
    KFbxBlendShape* blendShape = KFbxBlendShape::Create(GetManager(), from->GetName());
    if (!blendShape || AttachDeformer(blendShape) < 0) continue;
    for (int c = 0; c < from->GetChannelCount(); ++c) {
      const KFbxBlendShapeChannel* fromChannel = from->GetChannel(c);
      KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(GetManager(), fromChannel->GetName());
      if (!channel || !blendShape->AttachChannel(channel)) continue;
      const double* weights = fromChannel->GetTargetShapeFullWeights();
      for (int t = 0; t < fromChannel->GetTargetShapeCount(); ++t) {
        const KFbxShape* fromShape = fromChannel->GetTargetShape(t);
        KFbxShape* shape = KFbxShape::Create(GetManager(), fromShape->GetName());
        if (!shape) continue;
        shape->Copy(*fromShape);
        // Targets beyond the source's weight list get 100: with 3 targets and weights 50 and 80,
        // the third is attached at 100.
        channel->AttachTargetShape(shape, t < fromChannel->GetFullWeightCount() ? weights[t] : 100.0);
      }
    }
  }
}

// ---- deform percentages ----

void KFbxGeometry::SetChannelDeformPercent(KFbxBlendShapeChannel* channel, double value) {
  // A null channel is ignored, so the setters by number can pass on a failed lookup; the lookup
  // has recorded the error already.
  if (channel) channel->DeformPercent.SetValue(&value, eKFbxNumber);
}

double KFbxGeometry::GetChannelDeformPercent(const KFbxBlendShapeChannel* channel) {
  return channel ? KFbxPropertyNumber::Get(channel->DeformPercent) : 0.0;
}

void KFbxGeometry::SetShapeDeformPercent(int index, double value) {
  // The percentage belongs to the channel, not to the shape: shapes that are targets of one
  // channel share it, and setting it through one changes it for all of them.
  SetChannelDeformPercent(ChannelOfShape(index), value);
}

double KFbxGeometry::GetShapeDeformPercent(int index) { return GetChannelDeformPercent(ChannelOfShape(index)); }

void KFbxGeometry::SetShapeDeformPercentByName(const char* name, double value) {
  if (!name) return;
  // Only the first shape with that name is set; an unknown name changes nothing and records no
  // error.
  for (int i = 0; i < CountShapes(); ++i)
    if (std::strcmp(ShapeAt(i)->GetName(), name) == 0) {
      SetShapeDeformPercent(i, value);
      return;
    }
}

double KFbxGeometry::GetShapeDeformPercentByName(const char* name) {
  if (!name) return 0.0;
  for (int i = CountShapes() - 1; i >= 0; --i)
    if (std::strcmp(ShapeAt(i)->GetName(), name) == 0) return GetShapeDeformPercent(i);
  return 0.0;
}

void KFbxGeometry::SetDeformPercent(int blendShape, int channel, double value) {
  SetChannelDeformPercent(ChannelAt(blendShape, channel), value);
}

double KFbxGeometry::GetDeformPercent(int blendShape, int channel) {
  return GetChannelDeformPercent(ChannelAt(blendShape, channel));
}

// ---- curves ----

KFbxAnimCurve* KFbxGeometry::ShapeCurveAt(int index, KFbxAnimLayer* layer, bool create) {
  // A missing layer is reported as eShapeNoCurveFound, an invalid number by ShapeAt as
  // eParameterOutOfRange. The curve is the channel's, so shapes of one channel get the same one.
  if (!layer) {
    mError.SetLastError(eShapeNoCurveFound);
    return nullptr;
  }
  KFbxBlendShapeChannel* channel = ChannelOfShape(index);
  return channel ? channel->DeformPercent.GetAnimCurve(layer, "DeformPercent", nullptr, create) : nullptr;
}

KFbxAnimCurve* KFbxGeometry::ShapeCurveByName(const char* name, KFbxAnimLayer* layer, bool create) {
  if (name && layer)
    for (int i = 0; i < CountShapes(); ++i)
      if (std::strcmp(ShapeAt(i)->GetName(), name) == 0) return ShapeCurveAt(i, layer, create);
  // Reached for a null name, a null layer or an unknown name. Once the name matches, the loop
  // returns whatever ShapeCurveAt answers, null included.
  mError.SetLastError(eShapeNoCurveFound);
  return nullptr;
}

KFbxAnimCurve* KFbxGeometry::ChannelCurve(int blendShape, int channel, KFbxAnimLayer* layer, bool create) {
  // The channel is looked up before the layer is tested, so an invalid channel is reported as out
  // of range even when the layer is null too.
  KFbxBlendShapeChannel* found = ChannelAt(blendShape, channel);
  if (!found) return nullptr;
  if (!layer) {
    mError.SetLastError(eShapeNoCurveFound);
    return nullptr;
  }
  return found->DeformPercent.GetAnimCurve(layer, "DeformPercent", nullptr, create);
}

KFCurve* KFbxGeometry::ShapeKFCurve(int index, bool create, const char* take) {
  KFbxBlendShapeChannel* channel = ChannelOfShape(index);
  // An unknown or null take falls back to the scene's first stack here, whereas the exchange name
  // methods insist on the named stack.
  KFbxObject* layer = channel ? KgeoFirstLayerOfStack(GetScene(), take, true) : nullptr;
  if (!layer) return nullptr;
  if (!gKgeoLayerKFCurve) {
    KFbxReportMissingHook("KFbxLayerKFCurveHook", "the program (animation library)");
    return nullptr;
  }
  return gKgeoLayerKFCurve(layer, channel->DeformPercent, create);
}

// ---- exchange names ----

KString KFbxGeometry::ShapeLabel(int index) {
  // Numbers in the label start at 1 and have at least two digits: index 0 gives "Shape 01
  // (Shape)", index 99 gives "Shape 100 (Shape)".
  if (index < 0) return KString();
  char text[48];
  std::snprintf(text, sizeof(text), "Shape %02d (Shape)", index + 1);
  return KString(text);
}

KString KFbxGeometry::ShapePropertyName(const char* name) {
  KString result = KString(name ? name : "").Trim(0);
  static const char kSuffix[] = " (Shape)";
  const int suffix = int(sizeof(kSuffix) - 1);
  // The suffix is added only once: "Smile" becomes "Smile (Shape)", and "Smile (Shape)" stays as
  // it is. The length test spares Right a text shorter than the 8 characters of the suffix.
  if (result.GetLen() < suffix || result.Right(suffix) != kSuffix) result += kSuffix;
  return result;
}

KFbxProperty KFbxGeometry::ShapeProperty(int index) {
  KFbxShape* shape = ShapeAt(index);
  if (!shape) return KFbxProperty();
  // The geometry's own property with the shape's name goes first; the channel's DeformPercent
  // stands in when there is none. The result depends on the name the shape carries at the time of
  // the call.
  KFbxProperty property = FindPropertyByName(shape->GetName());
  if (!property.IsValid())
    if (KFbxBlendShapeChannel* channel = shape->GetOwnerChannel()) property = channel->DeformPercent;
  return property;
}

void KFbxGeometry::StoreShapeNames(int index, const char* own, const char* exchange, const char* exchangeProperty) {
  // Three parallel lists that own their strings, with one entry per shape number. After a run over
  // 3 shapes, a run over 4 overwrites entries 0 to 2 and appends entry 3.
  KPtrArray<KString*>* lists[3] = {&mShapeNames, &mShapeExchangeNames, &mShapeExchangePropertyNames};
  const char* texts[3] = {own, exchange, exchangeProperty};
  const bool replace = index < mShapeNames.GetCount();
  for (int l = 0; l < 3; ++l) {
    if (replace && index < lists[l]->GetCount()) {
      *lists[l]->GetAt(index) = texts[l];
    } else if (KString* text = KFbxNew<KString>(texts[l])) {
      // A string that the list did not take has no owner and is freed here.
      if (lists[l]->Add(text) < 0) KFbxDelete(text);
    }
  }
}

void KFbxGeometry::PrepareShapeNames(const char* take) {
  if (!take || !*take || GetNodeCount() == 0) return;
  // The layer may be null when no stack has the take's name; the shapes are then renamed all the
  // same and only the curve nodes stay untouched.
  KFbxObject* layer = KgeoFirstLayerOfStack(KgeoSceneOfFirstNode(*this), take, false);
  const bool mesh = GetAttributeType() == eKFbxMesh;
  for (int index = 0; index < CountShapes(); ++index) {
    KFbxShape* shape = ShapeAt(index);
    const KString own = shape->GetName();
    // Must come before SetName below, because the property is found through the shape's present
    // name.
    KFbxProperty property = ShapeProperty(index);
    if (!property.IsValid()) continue;
    char numbered[32];
    std::snprintf(numbered, sizeof(numbered), "Shape %02d", index + 1);
    // A mesh shape "Smile" keeps its name and gets the property name "Smile (Shape)". On any other
    // geometry the first shape becomes "Shape 01" with "Shape 01 (Shape)".
    const KString exchange = mesh ? own : KString(numbered);
    const KString exchangeProperty = mesh ? ShapePropertyName(own.Text()) : ShapeLabel(index);
    // Saves the present name for RestoreShapeNames. Calling this method twice without restoring in
    // between would, on a geometry that is not a mesh, save "Shape 01" as the shape's own name.
    StoreShapeNames(index, own.Text(), exchange.Text(), exchangeProperty.Text());
    shape->SetName(exchange.Text());
    if (KFbxObject* node = KgeoCurveNodeInLayer(property, layer)) node->SetName(own.Text());
  }
}

void KFbxGeometry::RestoreShapeNames(const char* take) {
  if (!take || !*take || GetNodeCount() == 0) return;
  KFbxObject* layer = KgeoFirstLayerOfStack(KgeoSceneOfFirstNode(*this), take, false);
  const int count = CountShapes();
  for (int index = 0; index < count; ++index) {
    // Stops at the first number without a full set of saved names: with 3 sets and 5 shapes, the
    // last two keep the names they have.
    if (index >= mShapeNames.GetCount() || index >= mShapeExchangeNames.GetCount() ||
        index >= mShapeExchangePropertyNames.GetCount())
      break;
    KFbxProperty property = ShapeProperty(index);
    // The property is looked up under the exchange name the shape carries now.
    if (!property.IsValid()) property = FindPropertyByName(mShapeNames[index]->Text());
    KFbxObject* node = KgeoCurveNodeInLayer(property, layer);
    if (node) {
      node->SetName(mShapeExchangePropertyNames[index]->Text());
    }
    ShapeAt(index)->SetName(mShapeNames[index]->Text());
  }
}

void KFbxGeometry::MergeShapeAnimation(KFbxObject* layer) {
  // The class check also makes the collection cast in KgeoCurveNodeInLayer valid. Meshes are left
  // alone.
  if (!layer || !layer->Is(KFbxKernelClassId(eKFbxClass_KFbxAnimLayer)) || GetAttributeType() == eKFbxMesh) return;
  const KFbxClassHandle curveClass = KFbxKernelClassId(eKFbxClass_KFbxAnimCurve);
  for (int index = 0; index < CountShapes(); ++index) {
    const KString name = ShapeAt(index)->GetName();
    KFbxProperty own = FindPropertyByName(name.Text());
    KFbxObject* target = KgeoCurveNodeInLayer(own, layer);
    // Curves are only moved onto a curve node that the shape's own property already has in this
    // layer; none is created.
    if (!target) continue;
    KFbxProperty legacy = FindPropertyByName(ShapePropertyName(name.Text()).Text());
    if (!legacy.IsValid()) legacy = FindPropertyByName(ShapeLabel(index).Text());
    // A shape whose name already ends in " (Shape)" finds its own property as the legacy one.
    // Going on would merge the curve node into itself and then delete it.
    if (!legacy.IsValid() || legacy == own) continue;
    KFbxObject* source = KgeoCurveNodeInLayer(legacy, layer);
    if (!source) continue;
    const int channels = KgeoCountCurveNodeChannels(target);
    // Channels are paired by position, so both nodes need the same number of them; otherwise
    // curves would be left behind on the node that is deleted.
    if (channels <= 0 || KgeoCountCurveNodeChannels(source) != channels) continue;
    KFbxProperty to = target->FindPropertyByName("d").GetChild();
    KFbxProperty from = source->FindPropertyByName("d").GetChild();
    for (; to.IsValid() && from.IsValid(); to = to.GetSibling(), from = from.GetSibling())
      for (int k = 0; k < from.CountSourceObjects(&curveClass); ++k)
        to.ConnectSourceObject(from.GetSourceObject(&curveClass, k));
    // Deleted only after its curves are connected to the target's channels.
    source->Delete();
  }
}
