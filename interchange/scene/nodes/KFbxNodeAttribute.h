#pragma once
// KFbxNodeAttribute: base of every node attribute (what a node stands for:
// null, marker, camera, light, geometry ...). An attribute is a source of the
// root property of each node that uses it; one attribute may serve several
// nodes. Its only property of its own is "Color".

#include "interchange/base/objects/KFbxObject.h"

class KFbxNode;

// Attribute type codes reported by GetAttributeType.
enum KFbxAttributeType {
  eKFbxUnidentified = 0,
  eKFbxNull = 1,
  eKFbxMarker = 2,
  eKFbxSkeleton = 3,
  eKFbxMesh = 4,
  eKFbxNurb = 5,
  eKFbxPatch = 6,
  eKFbxCamera = 7,
  eKFbxCameraStereo = 8,
  eKFbxCameraSwitcher = 9,
  eKFbxLight = 10,
  eKFbxOpticalReference = 11,
  eKFbxReserved = 12,
  eKFbxNurbsCurve = 13,
  eKFbxTrimNurbsSurface = 14,
  eKFbxBoundary = 15,
  eKFbxNurbsSurface = 16,
  eKFbxShape = 17,
  eKFbxLodGroup = 18,
  eKFbxSubdiv = 19,
  eKFbxCachedEffect = 20,
  eKFbxLine = 21
};

class KFbxNodeAttribute : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxNodeAttribute* Create(KFbxKitManager* manager, const char* name);
  static KFbxNodeAttribute* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // "Color" (0.8, 0.8, 0.8), no flags; true.
  bool ConstructProperties(bool firstOfClass) override;
  virtual int GetAttributeType() const { return eKFbxUnidentified; }

  // The nodes using this attribute (destinations of class KFbxNode).
  int GetNodeCount() const;
  // Null for an index outside [0, count).
  KFbxNode* GetNode(int index = 0) const;

  KFbxProperty Color;

  KFbxNodeAttribute(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
