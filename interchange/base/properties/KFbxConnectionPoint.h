#pragma once
// The connection graph under every property: a KFbxConnectionPoint keeps its
// sources, then its destinations, in order with a connection type byte each; it
// asks both ends before a connection is made, tells them before and after, and
// keeps filtered views of its connections (sub points) up to date incrementally.
// No operation raises or reports an error: a refusal answers false, -1 or null
// with every list unchanged. Not locked: one thread at a time.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/properties/KFbxConnectionList.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class KFbxConnectionPoint;

// Decides which connections a sub point mirrors. Filters are kept through Ref and
// given back through Unref.
class KFbxConnectionFilter {
public:
  virtual ~KFbxConnectionFilter();
  // A reference for a holder, and its release (the base counts nothing).
  virtual void AddRef();
  virtual void Release();
  // Kind code (0 in the base).
  virtual uint32_t GetKindTag() const;
  virtual bool Match(KFbxConnectionPoint* point) const;
  virtual bool MatchConnection(KFbxConnectionPoint* point, int type) const;
  virtual bool IsEqual(const KFbxConnectionFilter* other) const;
};

// Events told through Notify (point = the point told, index = a position in its
// lists or -1, other = the point at the other end).
enum KFbxConnectionEvent {
  eKFbxAcceptSource = 0,       // may the point take the other as a source? (false refuses)
  eKFbxAcceptDestination = 1,  // may the point take the other as a destination?
  eKFbxSourceConnecting = 2,
  eKFbxDestinationConnecting = 3,
  eKFbxSourceConnected = 4,
  eKFbxDestinationConnected = 5,
  eKFbxSourceDisconnecting = 6,
  eKFbxDestinationDisconnecting = 7,
  eKFbxSourceDisconnected = 8,
  eKFbxDestinationDisconnected = 9,
  eKFbxReplacedBegin = 10,  // told to the point that is replaced
  eKFbxReplacedEnd = 11,
  eKFbxReplacingBegin = 12,  // told to the point whose list changes
  eKFbxReplacingEnd = 13,
  eKFbxSourceMoving = 14,
  eKFbxSourceMoved = 15,
  eKFbxBeginChange = 16,
  eKFbxEndChange = 17,
  eKFbxPointDestroying = 23,  // through Notify5
};

class KFbxConnectionPoint {
public:
  enum EFlag : uint8_t {
    eTakesSources = 0x01,
    eTakesDestinations = 0x02,
    eOneWayDestination = 0x04,  // sources do not record this point and are not asked
    eMirroring = 0x08,          // listed in the parent's sub points, holds a filtered copy
    eOwnedSubPoint = 0x10,      // made by GetSubPoint, destroyed with its parent
    eConstructed = 0x20,
    eDestroying = 0x40,
  };

  explicit KFbxConnectionPoint(void* owner = nullptr);
  // Made with the kit's allocation hook; released by Destroy.
  static KFbxConnectionPoint* Create(void* owner = nullptr);

  virtual ~KFbxConnectionPoint();
  // Forwarded to the parent; false without one.
  virtual bool HandlesChange(KFbxConnectionPoint* other, KFbxConnectionPoint* self);
  // Forwarded to the parent unless there is none or the point is an owned sub point; true.
  virtual bool NotifyChange(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other, int type);
  virtual bool Notify5(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other, int type);
  // Forwarded like NotifyChange; the parent's answer is returned (it matters
  // for events 0 and 1), true when not forwarded.
  virtual bool Notify(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other, int type,
                      void* extra);
  virtual void ConnectionsChanged(KFbxConnectionPoint* point);
  // False when the point is already the parent.
  virtual bool SetParent(KFbxConnectionPoint* parent);
  virtual void BeginChange();
  virtual void EndChange();
  virtual bool IsValidPoint() const;

  void* GetOwner() const { return mOwner; }
  KFbxConnectionPoint* GetParent() const { return mParent; }
  uint8_t GetFlags() const { return mFlags; }
  void SetFlags(uint8_t flags) { mFlags = flags; }
  KFbxConnectionFilter* GetFilter() const { return mFilter; }
  // Keeps filter's Ref, releases the previous one; flag 0x08 of flags decides
  // whether the point mirrors its parent.
  void SetFilter(KFbxConnectionFilter* filter, uint8_t flags);

  // Sub points.
  void AddSubPoint(KFbxConnectionPoint* point);
  bool RemoveSubPoint(KFbxConnectionPoint* point);
  // The last sub point whose filter IsEqual filter; this point for a null filter.
  KFbxConnectionPoint* FindSubPoint(const KFbxConnectionFilter* filter);
  // FindSubPoint, or a new owned mirroring sub point (null when memory runs out).
  KFbxConnectionPoint* GetSubPoint(KFbxConnectionFilter* filter);
  int GetSubPointCount() const { return mSubPoints.GetCount(); }
  KFbxConnectionPoint* GetSubPointAt(int index) const;

  // Connecting. The insert-before points name entries of the source's
  // destinations and of the destination's sources (null or absent: append).
  static bool ConnectPoints(KFbxConnectionPoint* source, KFbxConnectionPoint* sourceInsertBefore,
                            KFbxConnectionPoint* destination, KFbxConnectionPoint* destinationInsertBefore, int type);
  static bool Connect(KFbxConnectionPoint* source, KFbxConnectionPoint* destination, int type);
  static bool ConnectAt(KFbxConnectionPoint* source, int sourceIndex, KFbxConnectionPoint* destination,
                        int destinationIndex, int type);
  bool ConnectSource(KFbxConnectionPoint* point, int type = 0);
  bool ConnectDestination(KFbxConnectionPoint* point, int type = 0);
  bool ConnectSourceAt(int index, KFbxConnectionPoint* point, int type = 0);
  bool ConnectDestinationAt(int index, KFbxConnectionPoint* point, int type = 0);

  static bool DisconnectPoints(KFbxConnectionPoint* source, KFbxConnectionPoint* destination);
  bool DisconnectSource(KFbxConnectionPoint* point);
  bool DisconnectDestination(KFbxConnectionPoint* point);
  bool DisconnectSourceAt(int index);
  bool DisconnectDestinationAt(int index);
  void DisconnectAllSources();
  void DisconnectAllDestinations();
  void DisconnectAll();

  bool MoveSource(int index, int position);
  bool MoveSourceTo(int from, int to);
  bool MoveSourceToPoint(KFbxConnectionPoint* from, KFbxConnectionPoint* to);
  bool SwapSources(int i, int j);
  bool ReplaceDestination(KFbxConnectionPoint* oldPoint, KFbxConnectionPoint* newPoint, int position);
  bool ReplaceSource(KFbxConnectionPoint* oldPoint, KFbxConnectionPoint* newPoint, int position);
  bool SetDestinationAt(int index, KFbxConnectionPoint* point);
  bool SetSourceAt(int index, KFbxConnectionPoint* point);

  bool IsConnectedSource(KFbxConnectionPoint* point) const;
  bool IsConnectedDestination(KFbxConnectionPoint* point) const { return IndexOfDestination(point) >= 0; }
  int IndexOfSource(const KFbxConnectionPoint* point) const;
  int IndexOfDestination(const KFbxConnectionPoint* point) const;
  int GetSourceCount() const { return mSourceCount; }
  int GetDestinationCount() const { return mDestinationCount; }
  // Null out of range.
  KFbxConnectionPoint* GetSource(int index) const;
  KFbxConnectionPoint* GetDestination(int index) const;
  // 0 out of range.
  int GetSourceType(int index) const;
  int GetDestinationType(int index) const;

  // Position in this sub point's lists that corresponds to a parent position.
  int SubSourcePosition(const KFbxConnectionPoint* parent, int position) const;
  int SubDestinationPosition(const KFbxConnectionPoint* parent, int position) const;

  // Frees both lists without any event, then destroys the owned sub points.
  void ClearConnections();
  void DestroyOwnedSubPoints();
  // Tells 23, disconnects (unless mirroring), destroys owned sub points, runs the
  // destructor and frees the point (which must come from Create).
  void Destroy();

private:
  KFbxConnectionPoint* MirroredParent() const { return (mFlags & eMirroring) ? mParent : nullptr; }
  bool TakesSource(KFbxConnectionPoint* source, int type);
  bool TakesDestination(KFbxConnectionPoint* destination, int type);
  void InsertSource(int position, KFbxConnectionPoint* point, int type);
  void InsertDestination(int position, KFbxConnectionPoint* point, int type);
  void RemoveEntry(int entry);
  void CopyPassingConnectionsInto(KFbxConnectionPoint* sub);
  void TellSubPoints(int event, KFbxConnectionPoint* other, KFbxConnectionPoint* extra);
  void Teardown();

  void* mOwner;
  KFbxConnectionPoint* mParent = nullptr;
  KFbxConnectionList<KFbxConnectionPoint*> mConnections;  // sources, then destinations
  KFbxConnectionList<uint8_t> mTypes;
  int32_t mSourceCount = 0;
  int32_t mDestinationCount = 0;
  // How often each point is a source, made when a long source list is first
  // asked about (documents and scenes hold every object as a source) and
  // kept with the list from then on.
  mutable std::unique_ptr<std::unordered_map<const KFbxConnectionPoint*, int32_t>> mSourceCounts;
  KPtrArray<KFbxConnectionPoint*> mSubPoints;
  KPtrArray<void*> mExtra;  // only freed by the destructor
  uint8_t mFlags = 0x23;
  KFbxConnectionFilter* mFilter = nullptr;
};
