#pragma once
// Blend-shape animation moved onto the base geometry for the file versions
// that hold no blend-shape channels (FBX 7.1 and 6.1): for every channel's
// first target shape, a property of the geometry named like the shape takes
// the channel's "DeformPercent" value and, in every layer of every animation
// stack that animates it, a copy of its curve. The channel's own curve nodes
// and curves are hidden (object flag 1) for the write.
//
// Restore undoes all of it: the properties made for the write are destroyed,
// properties that existed get their value and curve back, and the channel's
// animation is shown again, so a write leaves the scene as it found it.

#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <vector>

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxGeometry;
class KFbxObject;
class KFbxScene;

class KFbxWriterShapeAnimation {
public:
  KFbxWriterShapeAnimation() = default;
  KFbxWriterShapeAnimation(const KFbxWriterShapeAnimation&) = delete;
  KFbxWriterShapeAnimation& operator=(const KFbxWriterShapeAnimation&) = delete;
  ~KFbxWriterShapeAnimation() { Restore(); }

  // Nothing happens for a null scene; without animation stack only the values move.
  void Move(KFbxScene* scene);
  // Puts back what the last Move changed; a second call does nothing.
  void Restore();

private:
  struct Moved {
    KFbxGeometry* geometry = nullptr;
    KString propertyName;
    bool created = false;
    double oldValue = 0.0;
  };
  // The copy of one layer's curve.
  struct MovedCurve {
    KFbxGeometry* geometry = nullptr;
    KString propertyName;
    KFbxObject* layer = nullptr;
    // The curve node made on the geometry's property for the write.
    KFbxAnimCurveNode* madeNode = nullptr;
    // The curve made in an existing, curveless curve node.
    KFbxAnimCurve* madeCurve = nullptr;
    // The keys the geometry's existing curve had before the copy.
    KFbxAnimCurve* backup = nullptr;
  };
  struct Hidden {
    KFbxObject* object;
    bool flag;
  };

  std::vector<Moved> mMoved;
  std::vector<MovedCurve> mCurves;
  std::vector<Hidden> mHidden;
};
