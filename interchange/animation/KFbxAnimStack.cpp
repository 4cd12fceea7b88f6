#include "interchange/animation/KFbxAnimStack.h"

#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/objects/KFbxKitManager.h"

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

}  // namespace

KFbxClassHandle KFbxAnimStack::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimStack); }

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
  SetLocalTimeSpan(KTimeInterval());
  SetReferenceTimeSpan(KTimeInterval());
  if (!take) return;
  SetLocalTimeSpan(take->mLocalTime);
  SetReferenceTimeSpan(take->mReferenceTime);
  mThumbnail = take->GetThumbnail();
}
