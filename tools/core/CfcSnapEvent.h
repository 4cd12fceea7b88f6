// CfcSnapEvent: the snapping state of one 3D view: which kinds of element the
// pointer snaps to, the axis and plane locks the keyboard sets, and the last
// snap result. The view embeds one; the tools read and feed it. GUI thread
// only.
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>

class CsgDrawContext;

class CfcSnapEvent {
public:
  // Bits of the snap kinds.
  enum Kind : std::int32_t { kPoints = 1, kEdges = 2, kFaces = 4 };
  enum Lock : std::int32_t { kNoLock = 0, kAxisLock = 1, kPlaneLock = 2 };

  CfcSnapEvent() = default;

  std::int32_t GetSnapKinds() const { return m_snapKinds; }
  void SetSnapKinds(std::int32_t kinds) { m_snapKinds = kinds; }

  // Forgets the snap result and every lock; the snap kinds stay.
  void Reset();
  // Forgets the locks only.
  void ClearLocks();
  void LockAxis(const CdnVect3<double>& origin, const CdnVect3<double>& direction);
  void LockPlane(const CdnVect3<double>& origin, const CdnVect3<double>& normal);
  std::int32_t GetLock() const { return m_lock; }
  bool IsLockedOnPlane() const { return m_lock == kPlaneLock; }
  const CdnVect3<double>& GetLockOrigin() const { return m_lockOrigin; }
  const CdnVect3<double>& GetLockDirection() const { return m_lockDirection; }

  // The snap result: a point the pointer snapped to, or none.
  void SetSnappedPoint(const CdnVect3<double>& point);
  bool HasSnappedPoint() const { return m_hasPoint; }
  const CdnVect3<double>& GetSnappedPoint() const { return m_point; }

  // Draws the snap feedback (a square of `size` pixels around the snapped
  // point) in the context's view; nothing without a snapped point.
  void DrawFeedback(CsgDrawContext* context, int size) const;

private:
  std::int32_t m_snapKinds = kPoints | kEdges | kFaces;
  std::int32_t m_lock = kNoLock;
  CdnVect3<double> m_lockOrigin{0, 0, 0};
  CdnVect3<double> m_lockDirection{0, 0, 1};
  bool m_hasPoint = false;
  CdnVect3<double> m_point{0, 0, 0};
};
