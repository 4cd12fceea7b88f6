#pragma once
// KFbxGeometryWeightedMap: weighted links between the elements of a source
// geometry (the map's first source of class KFbxGeometry) and those of a
// destination geometry (its first destination of that class). The geometry
// converter records with it how a generated mesh's points come from a
// surface's points.

#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"

class KFbxGeometry;

class KFbxGeometryWeightedMap : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxGeometryWeightedMap* Create(KFbxKitManager* manager, const char* name);
  static KFbxGeometryWeightedMap* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxGeometryWeightedMap(KFbxKitManager* manager, const char* name);
  ~KFbxGeometryWeightedMap() override;

  // Destroys the owned table, then the object's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // Same class only: the object copy, then copies of the source table's
  // links (a table is created here when this map has none).
  void Copy(const KFbxObject& other) override;

  // Takes ownership of the table; answers the previous one, which the caller
  // then owns.
  KFbxIndexWeightTable* SetValues(KFbxIndexWeightTable* values);
  KFbxIndexWeightTable* GetValues() const { return mValues; }
  KFbxGeometry* GetSourceGeometry() const;
  KFbxGeometry* GetDestinationGeometry() const;

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

private:
  KFbxIndexWeightTable* mValues = nullptr;
  KFbxError mError;
};
