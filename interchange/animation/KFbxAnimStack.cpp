/*
 * Implements one take: its description and time spans stored as properties, a borrowed thumbnail
 * pointer, and the merging of all its layers into the first. Baking gathers the curve nodes per
 * animated property, samples the combined result through the evaluator, writes it as keys into new
 * curve nodes of the base layer, and only then deletes the old nodes and the upper layers. The
 * helpers share a BakeEntry per property, which carries the samples from the reading phase to the
 * writing phase.
 */
#include "interchange/animation/KFbxAnimStack.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
#include <vector>

namespace {

// Each animation class file installs the classes, so linking any of them does it.
const bool kStackFileInstallsClasses = (KFbxAnimationInitialize(), true);

const KString kEmptyText;
const KTime kZeroTime;

void SetSpan(KFbxProperty& start, KFbxProperty& stop, const KTimeInterval& span) {
  const KTime first = span.GetStart();
  const KTime last = span.GetStop();
  start.SetValue(&first, eKFbxTime);
  stop.SetValue(&last, eKFbxTime);
}

KTimeInterval GetSpan(const KFbxProperty& start, const KFbxProperty& stop) {
  return KTimeInterval(start.Get<KTime>(eKFbxTime), stop.Get<KTime>(eKFbxTime));
}

// One animated property of the stack and the curve nodes that animate it.
struct BakeEntry {
  // Identifies the entry: a curve node whose property equals this one joins the same entry,
  // whatever layer it comes from.
  KFbxProperty property;
  std::vector<KFbxAnimCurveNode*> curveNodes;
  // Turns false as soon as one curve node comes from a layer other than the first.
  bool onlyInBase = true;
  char kind = 0;                // 't', 'r', 's' for a node's local transform, else 0
  std::vector<double> samples;  // per sample time: 3 values (kind t/r/s) or one per channel
  // Also the stride of samples: channel j of sample i is at i * channels + j.
  int channels = 0;
  // Null until the base layer has made the replacement node, so it also marks what must be undone
  // when a later property fails.
  KFbxAnimCurveNode* baked = nullptr;
};

// Chooses how a property is sampled. The class test comes before the cast, because properties of
// other objects can be animated too; those give 0 and are read through their evaluated property
// state.
char BakeKind(const KFbxProperty& property) {
  KFbxObject* owner = property.GetOwnerObject();
  if (!owner || !owner->Is(KFbxNode::ClassId())) return 0;
  KFbxNode* node = static_cast<KFbxNode*>(owner);
  if (property == node->LclTranslation) return 't';
  if (property == node->LclRotation) return 'r';
  if (property == node->LclScaling) return 's';
  return 0;
}

void SampleBakeEntry(BakeEntry& entry, KFbxAnimEvaluator& evaluator, KTime start, KTime period, int64_t count) {
  // This pointer is used only when kind is set, and BakeKind sets it only for properties owned by
  // a KFbxNode.
  KFbxNode* node = static_cast<KFbxNode*>(entry.property.GetOwnerObject());
  KTime time = start;
  entry.channels = entry.kind ? 3 : 0;
  for (int64_t i = 0; i < count; ++i, time += period) {
    if (entry.kind) {
      const KFbxVector4& v = entry.kind == 't'   ? evaluator.GetNodeLocalTranslation(node, time)
                             : entry.kind == 'r' ? evaluator.GetNodeLocalRotation(node, time)
                                                 : evaluator.GetNodeLocalScaling(node, time);
      for (int j = 0; j < 3; ++j)
        entry.samples.push_back(v[j]);
      continue;
    }
    const KFbxPropertyEvalState* state = evaluator.PropertyRecordAt(entry.property, time);
    const int channels = state ? state->channelCount : 0;
    // The first sample fixes the channel count for the whole entry. Later samples are cut or
    // padded with zeros to that width, so the stride stays constant even if a state is missing or
    // has another size.
    if (i == 0) entry.channels = channels;
    // Values go through 32-bit floats as the keys store them.
    for (int j = 0; j < entry.channels; ++j)
      entry.samples.push_back(j < channels ? double(float(state->values[j])) : 0.0);
  }
}

// Makes one curve per channel of the new node and adds a key at each sample time. It must get the
// same start, period and count as the sampling pass, since samples are matched to times by index
// alone.
void WriteBakedKeys(BakeEntry& entry, KTime start, KTime period, int64_t count) {
  KFbxAnimCurveNode* curveNode = entry.baked;
  const int channels = int(curveNode->GetChannelsCount());
  std::vector<KFbxAnimCurve*> curves;
  for (int j = 0; j < channels; ++j) {
    KFbxAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), j);
    if (curve) {
      // The channel's present value becomes the default of the new curve before any key is added.
      KFbxAnimCurveNode::SetCurveDefaultValue(curve, curveNode->GetChannelValue(j, 0.0f));
      curve->ReserveKeys(int(count + 2));
      curve->BeginKeyChanges();
    }
    // Null curves are stored too, so the position in the vector remains the channel number.
    curves.push_back(curve);
  }
  KTime time = start;
  for (int64_t i = 0; i < count; ++i, time += period) {
    for (int j = 0; j < channels; ++j) {
      if (!curves[size_t(j)]) continue;
      // With 3 channels, sample 2 of channel 1 is at index 2 * 3 + 1 = 7. Channels the sampling
      // did not deliver get keys of 0.
      const double value = j < entry.channels ? entry.samples[size_t(i * entry.channels + j)] : 0.0;
      const KFbxAnimCurveKey key(time, float(value));
      curves[size_t(j)]->AddKey(time, &key);
    }
  }
  // Closes the change bracket opened on each curve before its keys were added.
  for (KFbxAnimCurve* curve : curves)
    if (curve) curve->EndKeyChanges();
}

}  // namespace

KFbxClassHandle KFbxAnimStack::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimStack); }

// Null passes through as null, so lookup results can be handed in unchecked.
KFbxAnimStack* KFbxAsAnimStack(KFbxObject* object) {
  return object && object->Is(KFbxAnimStack::ClassId()) ? static_cast<KFbxAnimStack*>(object) : nullptr;
}

KFbxAnimStack* KFbxAnimStack::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimStack>(ClassId(), manager, name);
}

KFbxAnimStack* KFbxAnimStack::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxAnimStack>(ClassId(), container, name);
}

bool KFbxAnimStack::ConstructProperties(bool firstOfClass) {
  KFbxCollection::ConstructProperties(firstOfClass);
  Description = KFbxAnimInitProperty(this, "Description", eDTKString, eKFbxString, &kEmptyText, firstOfClass, 0);
  LocalStart = KFbxAnimInitProperty(this, "LocalStart", eDTTime, eKFbxTime, &kZeroTime, firstOfClass, 0);
  LocalStop = KFbxAnimInitProperty(this, "LocalStop", eDTTime, eKFbxTime, &kZeroTime, firstOfClass, 0);
  ReferenceStart = KFbxAnimInitProperty(this, "ReferenceStart", eDTTime, eKFbxTime, &kZeroTime, firstOfClass, 0);
  ReferenceStop = KFbxAnimInitProperty(this, "ReferenceStop", eDTTime, eKFbxTime, &kZeroTime, firstOfClass, 0);
  return true;
}

// An object of another class, or the stack itself, is ignored. The thumbnail is copied as a
// pointer, so both stacks then refer to the same one.
void KFbxAnimStack::Copy(const KFbxObject& other) {
  if (!IsSameClass(other) || &other == this) return;
  KFbxCollection::Copy(other);
  mThumbnail = static_cast<const KFbxAnimStack&>(other).mThumbnail;
}

KTimeInterval KFbxAnimStack::GetLocalTimeSpan() const { return GetSpan(LocalStart, LocalStop); }
void KFbxAnimStack::SetLocalTimeSpan(const KTimeInterval& span) { SetSpan(LocalStart, LocalStop, span); }
KTimeInterval KFbxAnimStack::GetReferenceTimeSpan() const { return GetSpan(ReferenceStart, ReferenceStop); }
void KFbxAnimStack::SetReferenceTimeSpan(const KTimeInterval& span) { SetSpan(ReferenceStart, ReferenceStop, span); }

void KFbxAnimStack::Reset(const KFbxTakeEntry* take) {
  const KString& comments = take ? take->mComments : kEmptyText;
  Description.SetValue(&comments, eKFbxString);
  // The spans are cleared first, so the null case can simply stop here; with a take they are
  // overwritten just below.
  SetLocalTimeSpan(KTimeInterval());
  SetReferenceTimeSpan(KTimeInterval());
  if (!take) return;
  SetLocalTimeSpan(take->mLocalTime);
  SetReferenceTimeSpan(take->mReferenceTime);
  mThumbnail = take->GetThumbnail();
}

// Works in phases whose order matters: collect, sample, create nodes, write keys, delete.
// Everything that can still refuse the bake happens before the first old curve node is deleted, so
// a refusal leaves the original animation in place.
bool KFbxAnimStack::BakeLayers(KFbxAnimEvaluator* evaluator, KTime start, KTime stop, KTime period) {
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  const int layerCount = GetMemberCount(layerClass);
  // A zero or negative period would never reach stop; a stack without a
  // second layer has nothing to merge.
  if (layerCount < 2 || period.Get() <= 0 || !evaluator) return false;

  // The bound is stop + period so that the samples reach stop even when the period does not divide
  // the range. From 0 to 10 by 4 the times are 0, 4, 8 and 12, so count is 4; from 0 to 8 they are
  // 0, 4 and 8.
  int64_t count = 0;
  for (KTime time = start; time < stop + period; time += period)
    ++count;

  // Every animated property with its curve nodes, in layer and member order.
  const KFbxClassHandle curveNodeClass = KFbxAnimCurveNode::ClassId();
  KFbxAnimLayer* base = static_cast<KFbxAnimLayer*>(GetMember(layerClass, 0));
  std::vector<BakeEntry> entries;
  for (int l = 0; l < layerCount; ++l) {
    KFbxObject* layer = GetMember(layerClass, l);
    const int members = layer->RootProperty().CountSourceObjects(&curveNodeClass);
    for (int m = 0; m < members; ++m) {
      auto* curveNode = static_cast<KFbxAnimCurveNode*>(layer->RootProperty().GetSourceObject(&curveNodeClass, m));
      const KFbxProperty property = curveNode->GetConnectedProperty(0);
      // A curve node that drives no property has nothing to sample and is left out of the entries.
      if (!property.IsValid()) continue;
      auto found = std::find_if(entries.begin(), entries.end(),
                                [&](const BakeEntry& entry) { return entry.property == property; });
      if (found == entries.end())
        found = entries.insert(entries.end(), BakeEntry{property, {}, true, 0, {}, 0, nullptr});
      // The lists are complete before any new node is made, so the deletion pass further down
      // cannot hit a baked node.
      found->curveNodes.push_back(curveNode);
      if (l != 0) found->onlyInBase = false;
    }
  }
  // A property with a single curve node, in the base layer, already has its final animation and is
  // kept as it is. Two nodes in the base layer, or one in any upper layer, call for baking.
  const auto baked = [](const BakeEntry& entry) { return !(entry.onlyInBase && entry.curveNodes.size() == 1); };

  // Sample everything before the first new curve node joins a property, so
  // no evaluation sees a half-baked stack.
  evaluator->SetCurrentStack(this);
  for (BakeEntry& entry : entries) {
    if (!baked(entry)) continue;
    entry.kind = BakeKind(entry.property);
    SampleBakeEntry(entry, *evaluator, start, period, count);
  }
  // A property the base layer cannot animate would lose its animation: then
  // nothing is baked.
  for (BakeEntry& entry : entries) {
    if (!baked(entry)) continue;
    entry.baked = base->CreateCurveNode(entry.property);
    if (entry.baked) continue;
    // Entries after the failing one still have a null baked pointer, so this removes exactly the
    // nodes made so far. No keys have been written yet.
    for (BakeEntry& made : entries)
      if (made.baked) {
        made.baked->Delete();
        made.baked = nullptr;
      }
    // Discards evaluation state, which may have been built while the removed nodes were connected.
    evaluator->ClearState();
    return false;
  }
  for (BakeEntry& entry : entries)
    if (entry.baked) WriteBakedKeys(entry, start, period, count);

  for (BakeEntry& entry : entries)
    if (baked(entry))
      for (KFbxAnimCurveNode* curveNode : entry.curveNodes)
        curveNode->Delete();
  // Layers go from the last to the second, so index 0, the base layer with the baked nodes, is
  // never touched. The count is read again each time because every deletion shrinks it.
  while (GetMemberCount(layerClass) > 1)
    GetMember(layerClass, GetMemberCount(layerClass) - 1)->Delete();

  // The evaluator drops what it cached for the old layers.
  evaluator->SetCurrentStack(nullptr);
  evaluator->SetCurrentStack(this);

  // If the baked range differs from the stored local span, the span is taken from the keys now in
  // the base layer. That includes nodes that were not baked, so it need not equal start and stop.
  if (start != LocalStart.Get<KTime>(eKFbxTime) || stop != LocalStop.Get<KTime>(eKFbxTime)) {
    // The two values begin as a reversed, empty range, and each curve node's interval is then
    // applied to them in turn.
    KTime first(KTime::kInfinite);
    KTime last(KTime::kMinusInfinite + 1);
    const int members = base->RootProperty().CountSourceObjects(&curveNodeClass);
    for (int m = 0; m < members; ++m) {
      auto* curveNode = static_cast<KFbxAnimCurveNode*>(base->RootProperty().GetSourceObject(&curveNodeClass, m));
      curveNode->GetAnimationInterval(first, last);
    }
    LocalStart.SetValue(&first, eKFbxTime);
    LocalStop.SetValue(&last, eKFbxTime);
  }
  return true;
}
