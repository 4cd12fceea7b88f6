#include "interchange/base/properties/KFbxConnectionPoint.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <vector>

// ---- KFbxConnectionFilter ----

KFbxConnectionFilter::~KFbxConnectionFilter() = default;
void KFbxConnectionFilter::AddRef() {}
void KFbxConnectionFilter::Release() {}
uint32_t KFbxConnectionFilter::GetKindTag() const { return 0; }
bool KFbxConnectionFilter::Match(KFbxConnectionPoint*) const { return false; }
bool KFbxConnectionFilter::MatchConnection(KFbxConnectionPoint* point, int) const { return Match(point); }
bool KFbxConnectionFilter::IsEqual(const KFbxConnectionFilter*) const { return false; }

// ---- KFbxConnectionPoint ----

namespace {
struct SelectedSub {
  KFbxConnectionPoint* point;
  int position;
};

bool SubTakesSource(KFbxConnectionPoint* sub, KFbxConnectionPoint* source, int type) {
  return (sub->GetFlags() & KFbxConnectionPoint::eTakesSources) &&
         (!sub->GetFilter() || sub->GetFilter()->MatchConnection(source, type));
}

bool SubTakesDestination(KFbxConnectionPoint* sub, KFbxConnectionPoint* destination, int type) {
  return (sub->GetFlags() & KFbxConnectionPoint::eTakesDestinations) &&
         (!sub->GetFilter() || sub->GetFilter()->MatchConnection(destination, type));
}
}  // namespace

KFbxConnectionPoint::KFbxConnectionPoint(void* owner) : mOwner(owner) {}

KFbxConnectionPoint* KFbxConnectionPoint::Create(void* owner) { return KFbxNew<KFbxConnectionPoint>(owner); }

KFbxConnectionPoint::~KFbxConnectionPoint() {
  Teardown();
  if (mFilter) mFilter->Release();
  mFilter = nullptr;
  // A mirroring point leaves its parent's list so that the parent never reaches it again.
  if (mParent && (mFlags & eMirroring)) mParent->RemoveSubPoint(this);
  mParent = nullptr;
  mExtra.Clear();
  mSubPoints.Clear();
  mConnections.Clear();
  mTypes.Clear();
  mSourceCounts.reset();
}

void KFbxConnectionPoint::Teardown() {
  if (!(mFlags & eMirroring)) DisconnectAll();
  DestroyOwnedSubPoints();
}

bool KFbxConnectionPoint::HandlesChange(KFbxConnectionPoint* other, KFbxConnectionPoint* self) {
  return mParent ? mParent->HandlesChange(other, self) : false;
}

bool KFbxConnectionPoint::NotifyChange(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other,
                                       int type) {
  if (mParent && !(mFlags & eOwnedSubPoint)) mParent->NotifyChange(event, point, index, other, type);
  return true;
}

bool KFbxConnectionPoint::Notify5(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other,
                                  int type) {
  if (mParent && !(mFlags & eOwnedSubPoint)) mParent->Notify5(event, point, index, other, type);
  return true;
}

bool KFbxConnectionPoint::Notify(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other, int type,
                                 void* extra) {
  if (mParent && !(mFlags & eOwnedSubPoint)) return mParent->Notify(event, point, index, other, type, extra);
  return true;
}

void KFbxConnectionPoint::ConnectionsChanged(KFbxConnectionPoint* point) {
  if (mParent) mParent->ConnectionsChanged(point);
}

bool KFbxConnectionPoint::SetParent(KFbxConnectionPoint* parent) {
  if (parent == mParent) return false;
  if (parent) {
    SetParent(nullptr);
    mParent = parent;
    if (mFlags & eMirroring) parent->AddSubPoint(this);
    return true;
  }
  if (mParent && (mFlags & eMirroring)) mParent->RemoveSubPoint(this);
  mParent = nullptr;
  return true;
}

void KFbxConnectionPoint::BeginChange() { Notify(eKFbxBeginChange, this, -1, nullptr, 0, nullptr); }

void KFbxConnectionPoint::EndChange() { Notify(eKFbxEndChange, this, -1, nullptr, 0, nullptr); }

bool KFbxConnectionPoint::IsValidPoint() const { return true; }

void KFbxConnectionPoint::SetFilter(KFbxConnectionFilter* filter, uint8_t flags) {
  KFbxConnectionFilter* previous = mFilter;
  if (filter) filter->AddRef();
  mFilter = filter;
  if (previous) previous->Release();
  if ((flags & eMirroring) != (mFlags & eMirroring)) {
    mFlags = uint8_t((mFlags & ~eMirroring) | (flags & eMirroring));
    if ((mFlags & eMirroring) && mParent)
      mParent->AddSubPoint(this);
    else if (!(mFlags & eMirroring) && mParent)
      mParent->RemoveSubPoint(this);
  }
}

void KFbxConnectionPoint::CopyPassingConnectionsInto(KFbxConnectionPoint* sub) {
  if (sub->mFlags & eTakesSources)
    for (int i = 0; i < mSourceCount; ++i)
      if (SubTakesSource(sub, GetSource(i), GetSourceType(i)))
        sub->InsertSource(sub->mSourceCount, GetSource(i), GetSourceType(i));
  if (sub->mFlags & eTakesDestinations)
    for (int i = 0; i < mDestinationCount; ++i)
      if (SubTakesDestination(sub, GetDestination(i), GetDestinationType(i)))
        sub->InsertDestination(sub->mDestinationCount, GetDestination(i), GetDestinationType(i));
}

void KFbxConnectionPoint::AddSubPoint(KFbxConnectionPoint* point) {
  if (!point || mSubPoints.Add(point) < 0) return;
  CopyPassingConnectionsInto(point);
}

bool KFbxConnectionPoint::RemoveSubPoint(KFbxConnectionPoint* point) { return mSubPoints.RemoveItem(point); }

KFbxConnectionPoint* KFbxConnectionPoint::FindSubPoint(const KFbxConnectionFilter* filter) {
  if (!filter) return this;
  for (int i = mSubPoints.GetCount() - 1; i >= 0; --i) {
    KFbxConnectionPoint* sub = mSubPoints.GetAt(i);
    if (sub->mFilter && sub->mFilter->IsEqual(filter)) return sub;
  }
  return nullptr;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetSubPoint(KFbxConnectionFilter* filter) {
  if (KFbxConnectionPoint* found = FindSubPoint(filter)) return found;
  KFbxConnectionPoint* sub = Create(nullptr);
  if (!sub) return nullptr;
  sub->SetParent(this);
  sub->SetFilter(filter, eMirroring);
  sub->mFlags |= eOwnedSubPoint;
  return sub;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetSubPointAt(int index) const {
  return index >= 0 && index < mSubPoints.GetCount() ? mSubPoints.GetAt(index) : nullptr;
}

bool KFbxConnectionPoint::TakesSource(KFbxConnectionPoint* source, int type) {
  return (mFlags & eTakesSources) && (!mFilter || mFilter->MatchConnection(source, type)) &&
         Notify(eKFbxAcceptSource, this, -1, source, type, nullptr);
}

bool KFbxConnectionPoint::TakesDestination(KFbxConnectionPoint* destination, int type) {
  return (mFlags & eTakesDestinations) && (!mFilter || mFilter->MatchConnection(destination, type)) &&
         Notify(eKFbxAcceptDestination, this, -1, destination, type, nullptr);
}

void KFbxConnectionPoint::InsertSource(int position, KFbxConnectionPoint* point, int type) {
  if (mConnections.InsertAt(position, point) < 0) return;
  if (mTypes.InsertAt(position, uint8_t(type)) < 0) {
    mConnections.RemoveAt(position);
    return;
  }
  ++mSourceCount;
  if (mSourceCounts) ++(*mSourceCounts)[point];
}

void KFbxConnectionPoint::InsertDestination(int position, KFbxConnectionPoint* point, int type) {
  int entry = mSourceCount + position;
  if (mConnections.InsertAt(entry, point) < 0) return;
  if (mTypes.InsertAt(entry, uint8_t(type)) < 0) {
    mConnections.RemoveAt(entry);
    return;
  }
  ++mDestinationCount;
}

void KFbxConnectionPoint::RemoveEntry(int entry) {
  if (mSourceCounts && entry < mSourceCount) {
    auto found = mSourceCounts->find(mConnections.GetAt(entry));
    if (found != mSourceCounts->end() && --found->second == 0) mSourceCounts->erase(found);
  }
  mConnections.RemoveAt(entry);
  mTypes.RemoveAt(entry);
  if (entry < mSourceCount)
    --mSourceCount;
  else
    --mDestinationCount;
}

bool KFbxConnectionPoint::ConnectPoints(KFbxConnectionPoint* source, KFbxConnectionPoint* sourceInsertBefore,
                                        KFbxConnectionPoint* destination, KFbxConnectionPoint* destinationInsertBefore,
                                        int type) {
  int effective = type;
  for (;;) {
    if (!source || !destination || source == destination) return false;
    effective = (destination->mFlags & eOneWayDestination) ? (type | 0x80) : type;
    if (!destination->TakesSource(source, effective)) return false;
    if (!(effective & 0x80) && !source->TakesDestination(destination, effective)) return false;
    KFbxConnectionPoint* sourceParent = source->MirroredParent();
    KFbxConnectionPoint* destinationParent = destination->MirroredParent();
    if (!sourceParent && !destinationParent) break;
    if (sourceParent) source = sourceParent;
    if (destinationParent) destination = destinationParent;
  }
  const bool oneWay = (effective & 0x80) != 0;
  // Room first, so that a failed allocation leaves every list unchanged.
  if (!destination->mConnections.Reserve() || !destination->mTypes.Reserve()) return false;
  if (!oneWay && (!source->mConnections.Reserve() || !source->mTypes.Reserve())) return false;

  destination->Notify(eKFbxSourceConnecting, destination, -1, source, effective, nullptr);
  if (!oneWay) source->Notify(eKFbxDestinationConnecting, source, -1, destination, effective, nullptr);

  // Appending (no insert-before point) needs no search of the lists.
  int destinationPosition = destinationInsertBefore ? destination->IndexOfSource(destinationInsertBefore) : -1;
  if (destinationPosition < 0) destinationPosition = destination->mSourceCount;
  int sourcePosition = sourceInsertBefore ? source->IndexOfDestination(sourceInsertBefore) : -1;
  if (sourcePosition < 0) sourcePosition = source->mDestinationCount;

  std::vector<SelectedSub> destinationSubs;
  std::vector<SelectedSub> sourceSubs;
  for (int i = 0; i < destination->mSubPoints.GetCount(); ++i) {
    KFbxConnectionPoint* sub = destination->mSubPoints.GetAt(i);
    if (SubTakesSource(sub, source, effective) && sub->Notify(eKFbxAcceptSource, sub, -1, source, effective, nullptr))
      destinationSubs.push_back({sub, sub->SubSourcePosition(destination, destinationPosition)});
  }
  if (!oneWay) {
    for (int i = 0; i < source->mSubPoints.GetCount(); ++i) {
      KFbxConnectionPoint* sub = source->mSubPoints.GetAt(i);
      if (SubTakesDestination(sub, destination, effective) &&
          sub->Notify(eKFbxAcceptDestination, sub, -1, destination, effective, nullptr))
        sourceSubs.push_back({sub, sub->SubDestinationPosition(source, sourcePosition)});
    }
  }
  for (const SelectedSub& s : destinationSubs)
    s.point->Notify(eKFbxSourceConnecting, s.point, -1, source, effective, nullptr);
  for (const SelectedSub& s : sourceSubs)
    s.point->Notify(eKFbxDestinationConnecting, s.point, -1, destination, effective, nullptr);

  destination->InsertSource(destinationPosition, source, effective);
  if (!oneWay) source->InsertDestination(sourcePosition, destination, effective);
  for (const SelectedSub& s : destinationSubs)
    s.point->InsertSource(s.position, source, effective);
  for (const SelectedSub& s : sourceSubs)
    s.point->InsertDestination(s.position, destination, effective);

  destination->Notify(eKFbxSourceConnected, destination, destinationPosition, source, effective, nullptr);
  if (!oneWay) source->Notify(eKFbxDestinationConnected, source, sourcePosition, destination, effective, nullptr);
  for (const SelectedSub& s : destinationSubs)
    s.point->Notify(eKFbxSourceConnected, s.point, s.position, source, effective, nullptr);
  for (const SelectedSub& s : sourceSubs)
    s.point->Notify(eKFbxDestinationConnected, s.point, s.position, destination, effective, nullptr);
  return true;
}

bool KFbxConnectionPoint::Connect(KFbxConnectionPoint* source, KFbxConnectionPoint* destination, int type) {
  return ConnectPoints(source, nullptr, destination, nullptr, type);
}

bool KFbxConnectionPoint::ConnectAt(KFbxConnectionPoint* source, int sourceIndex, KFbxConnectionPoint* destination,
                                    int destinationIndex, int type) {
  if (!source || !destination) return false;
  return ConnectPoints(source, source->GetDestination(sourceIndex), destination,
                       destination->GetSource(destinationIndex), type);
}

bool KFbxConnectionPoint::ConnectSource(KFbxConnectionPoint* point, int type) {
  return ConnectPoints(point, nullptr, this, nullptr, type);
}

bool KFbxConnectionPoint::ConnectDestination(KFbxConnectionPoint* point, int type) {
  return ConnectPoints(this, nullptr, point, nullptr, type);
}

bool KFbxConnectionPoint::ConnectSourceAt(int index, KFbxConnectionPoint* point, int type) {
  return ConnectPoints(point, nullptr, this, GetSource(index), type);
}

bool KFbxConnectionPoint::ConnectDestinationAt(int index, KFbxConnectionPoint* point, int type) {
  return ConnectPoints(this, GetDestination(index), point, nullptr, type);
}

bool KFbxConnectionPoint::DisconnectPoints(KFbxConnectionPoint* source, KFbxConnectionPoint* destination) {
  for (;;) {
    if (!source || !destination) return false;
    KFbxConnectionPoint* sourceParent = source->MirroredParent();
    KFbxConnectionPoint* destinationParent = destination->MirroredParent();
    if (!sourceParent && !destinationParent) break;
    if (sourceParent) source = sourceParent;
    if (destinationParent) destination = destinationParent;
  }
  if (!(destination->mFlags & eTakesSources) || (destination->mFilter && !destination->mFilter->Match(source)))
    return false;
  if (!(source->mFlags & eTakesDestinations) || (source->mFilter && !source->mFilter->Match(destination))) return false;
  const int a = destination->IndexOfSource(source);
  const int b = source->IndexOfDestination(destination);
  if (a < 0 && b < 0) return false;
  const int typeA = destination->GetSourceType(a);
  const int typeB = source->GetDestinationType(b);

  std::vector<KFbxConnectionPoint*> destinationSubs;
  std::vector<KFbxConnectionPoint*> sourceSubs;
  if (a >= 0)
    for (int i = 0; i < destination->mSubPoints.GetCount(); ++i) {
      KFbxConnectionPoint* sub = destination->mSubPoints.GetAt(i);
      if ((sub->mFlags & eTakesSources) && (!sub->mFilter || sub->mFilter->Match(source)))
        destinationSubs.push_back(sub);
    }
  if (b >= 0)
    for (int i = 0; i < source->mSubPoints.GetCount(); ++i) {
      KFbxConnectionPoint* sub = source->mSubPoints.GetAt(i);
      if ((sub->mFlags & eTakesDestinations) && (!sub->mFilter || sub->mFilter->Match(destination)))
        sourceSubs.push_back(sub);
    }

  destination->Notify(eKFbxSourceDisconnecting, destination, a, source, typeA, nullptr);
  source->Notify(eKFbxDestinationDisconnecting, source, b, destination, typeB, nullptr);
  for (KFbxConnectionPoint* sub : destinationSubs)
    sub->Notify(eKFbxSourceDisconnecting, sub, -1, source, typeA, nullptr);
  for (KFbxConnectionPoint* sub : sourceSubs)
    sub->Notify(eKFbxDestinationDisconnecting, sub, -1, destination, typeB, nullptr);

  std::vector<int> destinationSubIndexes;
  std::vector<int> sourceSubIndexes;
  for (KFbxConnectionPoint* sub : destinationSubs)
    destinationSubIndexes.push_back(sub->IndexOfSource(source));
  for (KFbxConnectionPoint* sub : sourceSubs)
    sourceSubIndexes.push_back(sub->IndexOfDestination(destination));
  // Handlers of the events above may have changed the lists: find the entries again.
  const int removeA = destination->IndexOfSource(source);
  const int removeB = source->IndexOfDestination(destination);
  if (removeA >= 0) destination->RemoveEntry(removeA);
  if (removeB >= 0) source->RemoveEntry(source->mSourceCount + removeB);
  for (size_t i = 0; i < destinationSubs.size(); ++i)
    if (destinationSubIndexes[i] >= 0) destinationSubs[i]->RemoveEntry(destinationSubIndexes[i]);
  for (size_t i = 0; i < sourceSubs.size(); ++i)
    if (sourceSubIndexes[i] >= 0) sourceSubs[i]->RemoveEntry(sourceSubs[i]->mSourceCount + sourceSubIndexes[i]);

  destination->Notify(eKFbxSourceDisconnected, destination, a, source, typeA, nullptr);
  source->Notify(eKFbxDestinationDisconnected, source, b, destination, typeB, nullptr);
  for (size_t i = 0; i < destinationSubs.size(); ++i)
    if (destinationSubIndexes[i] >= 0)
      destinationSubs[i]->Notify(eKFbxSourceDisconnected, destinationSubs[i], destinationSubIndexes[i], source, typeA,
                                 nullptr);
  for (size_t i = 0; i < sourceSubs.size(); ++i)
    if (sourceSubIndexes[i] >= 0)
      sourceSubs[i]->Notify(eKFbxDestinationDisconnected, sourceSubs[i], sourceSubIndexes[i], destination, typeB,
                            nullptr);

  if (!source->HandlesChange(destination, source)) {
    destination->ConnectionsChanged(destination);
    source->ConnectionsChanged(source);
  }
  return true;
}

bool KFbxConnectionPoint::DisconnectSource(KFbxConnectionPoint* point) { return DisconnectPoints(point, this); }

bool KFbxConnectionPoint::DisconnectDestination(KFbxConnectionPoint* point) { return DisconnectPoints(this, point); }

bool KFbxConnectionPoint::DisconnectSourceAt(int index) {
  KFbxConnectionPoint* point = GetSource(index);
  return point && DisconnectPoints(point, this);
}

bool KFbxConnectionPoint::DisconnectDestinationAt(int index) {
  KFbxConnectionPoint* point = GetDestination(index);
  return point && DisconnectPoints(this, point);
}

void KFbxConnectionPoint::DisconnectAllSources() {
  for (int i = mSourceCount - 1; i >= 0;) {
    DisconnectSourceAt(i);
    --i;
    if (i >= mSourceCount) i = mSourceCount - 1;
  }
}

void KFbxConnectionPoint::DisconnectAllDestinations() {
  for (int i = mDestinationCount - 1; i >= 0;) {
    DisconnectDestinationAt(i);
    --i;
    if (i >= mDestinationCount) i = mDestinationCount - 1;
  }
}

void KFbxConnectionPoint::DisconnectAll() {
  if (!(mFlags & eMirroring)) {
    DisconnectAllSources();
    DisconnectAllDestinations();
  }
  DestroyOwnedSubPoints();
}

bool KFbxConnectionPoint::MoveSource(int index, int position) {
  if (index < 0 || index >= mSourceCount || position < 0 || position > mSourceCount || position == index ||
      position == index + 1)
    return false;
  KFbxConnectionPoint* point = GetSource(index);
  const int type = GetSourceType(index);
  // A point connected twice is moved as the same occurrence in the sub points,
  // so that they keep the parent's order.
  int occurrence = 0;
  for (int i = 0; i < index; ++i)
    if (GetSource(i) == point) ++occurrence;
  for (int i = 0; i < mSubPoints.GetCount(); ++i) {
    KFbxConnectionPoint* sub = mSubPoints.GetAt(i);
    int subIndex = -1;
    for (int j = 0, seen = 0; j < sub->mSourceCount; ++j) {
      if (sub->GetSource(j) == point && seen++ == occurrence) {
        subIndex = j;
        break;
      }
    }
    if (subIndex >= 0) sub->MoveSource(subIndex, sub->SubSourcePosition(this, position));
  }
  Notify(eKFbxSourceMoving, this, index, point, type, nullptr);
  RemoveEntry(index);
  if (position > index) --position;
  InsertSource(position, point, type);
  Notify(eKFbxSourceMoved, this, position, point, type, nullptr);
  return true;
}

bool KFbxConnectionPoint::MoveSourceTo(int from, int to) {
  if (from < 0 || from >= mSourceCount || to < 0 || to >= mSourceCount || from == to) return false;
  if (KFbxConnectionPoint* parent = MirroredParent()) return parent->MoveSourceToPoint(GetSource(from), GetSource(to));
  return to > from ? MoveSource(from, to + 1) : MoveSource(from, to);
}

bool KFbxConnectionPoint::MoveSourceToPoint(KFbxConnectionPoint* from, KFbxConnectionPoint* to) {
  return MoveSourceTo(IndexOfSource(from), IndexOfSource(to));
}

bool KFbxConnectionPoint::SwapSources(int i, int j) {
  const int lo = i < j ? i : j;
  const int hi = i < j ? j : i;
  MoveSourceTo(hi, lo);
  MoveSourceTo(lo + 1, hi);
  return true;
}

void KFbxConnectionPoint::TellSubPoints(int event, KFbxConnectionPoint* other, KFbxConnectionPoint* extra) {
  for (int i = 0; i < mSubPoints.GetCount(); ++i)
    mSubPoints.GetAt(i)->Notify(event, mSubPoints.GetAt(i), -1, other, 0, extra);
}

bool KFbxConnectionPoint::ReplaceDestination(KFbxConnectionPoint* oldPoint, KFbxConnectionPoint* newPoint,
                                             int position) {
  const int i = IndexOfDestination(oldPoint);
  if (i < 0) return false;
  oldPoint->Notify(eKFbxReplacingBegin, oldPoint, -1, this, 0, newPoint);
  oldPoint->TellSubPoints(eKFbxReplacingBegin, this, newPoint);
  Notify(eKFbxReplacedBegin, this, -1, oldPoint, 0, newPoint);
  TellSubPoints(eKFbxReplacedBegin, oldPoint, newPoint);
  bool connected = false;
  if (DisconnectPoints(this, oldPoint))
    connected = ConnectPoints(this, GetDestination(i), newPoint, newPoint ? newPoint->GetSource(position) : nullptr, 0);
  oldPoint->Notify(eKFbxReplacingEnd, oldPoint, -1, this, 0, newPoint);
  oldPoint->TellSubPoints(eKFbxReplacingEnd, this, newPoint);
  Notify(eKFbxReplacedEnd, this, -1, oldPoint, 0, newPoint);
  TellSubPoints(eKFbxReplacedEnd, oldPoint, newPoint);
  oldPoint->ConnectionsChanged(oldPoint);
  ConnectionsChanged(this);
  return connected;
}

bool KFbxConnectionPoint::ReplaceSource(KFbxConnectionPoint* oldPoint, KFbxConnectionPoint* newPoint, int position) {
  const int i = IndexOfSource(oldPoint);
  if (i < 0) return false;
  Notify(eKFbxReplacingBegin, this, -1, oldPoint, 0, newPoint);
  TellSubPoints(eKFbxReplacingBegin, oldPoint, newPoint);
  oldPoint->Notify(eKFbxReplacedBegin, oldPoint, -1, this, 0, newPoint);
  oldPoint->TellSubPoints(eKFbxReplacedBegin, this, newPoint);
  bool connected = false;
  if (DisconnectPoints(oldPoint, this))
    connected = ConnectPoints(newPoint, newPoint ? newPoint->GetDestination(position) : nullptr, this, GetSource(i), 0);
  Notify(eKFbxReplacingEnd, this, -1, oldPoint, 0, newPoint);
  TellSubPoints(eKFbxReplacingEnd, oldPoint, newPoint);
  oldPoint->Notify(eKFbxReplacedEnd, oldPoint, -1, this, 0, newPoint);
  oldPoint->TellSubPoints(eKFbxReplacedEnd, this, newPoint);
  ConnectionsChanged(this);
  oldPoint->ConnectionsChanged(oldPoint);
  return connected;
}

bool KFbxConnectionPoint::SetDestinationAt(int index, KFbxConnectionPoint* point) {
  if (index >= mDestinationCount) return Connect(this, point, 0);
  KFbxConnectionPoint* current = GetDestination(index);
  return current && ReplaceDestination(current, point, -1);
}

bool KFbxConnectionPoint::SetSourceAt(int index, KFbxConnectionPoint* point) {
  if (index >= mSourceCount) return Connect(point, this, 0);
  KFbxConnectionPoint* current = GetSource(index);
  return current && ReplaceSource(current, point, -1);
}

bool KFbxConnectionPoint::IsConnectedSource(KFbxConnectionPoint* point) const {
  constexpr int kCountedSources = 64;
  if (mSourceCount < kCountedSources) return IndexOfSource(point) >= 0;
  if (!mSourceCounts) {
    mSourceCounts = std::make_unique<std::unordered_map<const KFbxConnectionPoint*, int32_t>>();
    for (int i = 0; i < mSourceCount; ++i)
      ++(*mSourceCounts)[mConnections.GetAt(i)];
  }
  return mSourceCounts->count(point) != 0;
}

int KFbxConnectionPoint::IndexOfSource(const KFbxConnectionPoint* point) const {
  for (int i = 0; i < mSourceCount; ++i)
    if (mConnections.GetAt(i) == point) return i;
  return -1;
}

int KFbxConnectionPoint::IndexOfDestination(const KFbxConnectionPoint* point) const {
  for (int i = 0; i < mDestinationCount; ++i)
    if (mConnections.GetAt(mSourceCount + i) == point) return i;
  return -1;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetSource(int index) const {
  return index >= 0 && index < mSourceCount ? mConnections.GetAt(index) : nullptr;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetDestination(int index) const {
  return index >= 0 && index < mDestinationCount ? mConnections.GetAt(mSourceCount + index) : nullptr;
}

int KFbxConnectionPoint::GetSourceType(int index) const {
  return index >= 0 && index < mSourceCount ? mTypes.GetAt(index) : 0;
}

int KFbxConnectionPoint::GetDestinationType(int index) const {
  return index >= 0 && index < mDestinationCount ? mTypes.GetAt(mSourceCount + index) : 0;
}

int KFbxConnectionPoint::SubSourcePosition(const KFbxConnectionPoint* parent, int position) const {
  if (position < 0) return -1;
  if (position >= parent->mSourceCount) return mSourceCount;
  if (mSourceCount == 0) return 0;
  int p = 0;
  for (int i = 0; i < mSourceCount; ++i) {
    while (p < parent->mSourceCount && parent->GetSource(p) != GetSource(i))
      ++p;
    if (p >= position) return i;
    ++p;
  }
  return mSourceCount;
}

int KFbxConnectionPoint::SubDestinationPosition(const KFbxConnectionPoint* parent, int position) const {
  if (position < 0) return -1;
  if (position >= parent->mDestinationCount) return mDestinationCount;
  if (mDestinationCount == 0) return 0;
  int p = 0;
  for (int i = 0; i < mDestinationCount; ++i) {
    while (p < parent->mDestinationCount && parent->GetDestination(p) != GetDestination(i))
      ++p;
    if (p >= position) return i;
    ++p;
  }
  return mDestinationCount;
}

void KFbxConnectionPoint::ClearConnections() {
  mSourceCounts.reset();
  mConnections.Clear();
  mTypes.Clear();
  mSourceCount = 0;
  mDestinationCount = 0;
  DestroyOwnedSubPoints();
}

void KFbxConnectionPoint::DestroyOwnedSubPoints() {
  for (int i = mSubPoints.GetCount() - 1; i >= 0; --i) {
    if (i >= mSubPoints.GetCount()) continue;
    KFbxConnectionPoint* sub = mSubPoints.GetAt(i);
    mSubPoints.RemoveAt(i);
    if (sub->mFlags & eOwnedSubPoint) {
      sub->Destroy();
    } else {
      sub->mParent = nullptr;  // no longer listed: it must not reach this point again
    }
  }
}

void KFbxConnectionPoint::Destroy() {
  mFlags |= eDestroying;
  Notify5(eKFbxPointDestroying, this, 0, nullptr, 0);
  Teardown();
  KFbxDelete(this);
}
