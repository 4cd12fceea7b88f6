#pragma once
// KFbxSelectionSet: a named set of objects and of parts of meshes.
// KFbxSelectionNode: the member that refers to one object (its only source)
// and, optionally, to some of its vertices, edges and polygons.

#include "interchange/base/documents/KFbxCollection.h"

#include <cstdint>
#include <vector>

class KFbxSelectionNode : public KFbxObject {
public:
  enum EComponent { eVertexComponent = 0, eEdgeComponent = 1, ePolygonComponent = 2 };

  static KFbxClassHandle ClassId();
  static KFbxSelectionNode* Create(KFbxKitManager* manager, const char* name);
  static KFbxSelectionNode* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // When the referred object goes away (a disconnection from its side), the
  // node leaves its selection set.
  bool ConnectNotify(const KFbxConnectNotice& notice) override;

  // Disconnects every source first.
  void SetObject(KFbxObject* object);
  KFbxObject* GetObject() const { return GetSrcObject(nullptr, 0); }
  bool IsValid() const { return GetSrcObjectCount() > 0; }

  // The index array of a component kind (0 vertices, 1 edges, 2 polygons); null outside.
  std::vector<int32_t>* GetComponentIndices(int kind);

  bool mIsTheNodeInSet = false;
  std::vector<int32_t> mVertexIndexArray, mEdgeIndexArray, mPolygonIndexArray;

  KFbxSelectionNode(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};

class KFbxSelectionSet : public KFbxCollection {
public:
  static KFbxClassHandle ClassId();
  static KFbxSelectionSet* Create(KFbxKitManager* manager, const char* name);
  static KFbxSelectionSet* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  bool ConstructProperties(bool firstOfClass) override;

  // A selection node's own indices, or those of the selection node that
  // refers to the member; the output is untouched when there is none.
  void GetVertexIndices(const KFbxObject* member, std::vector<int32_t>& indices) const;
  void GetEdgeIndices(const KFbxObject* member, std::vector<int32_t>& indices) const;
  void GetPolygonIndices(const KFbxObject* member, std::vector<int32_t>& indices) const;
  // Every member in connection order: selection nodes to the first list, the rest to the second.
  void GetMembersByKind(std::vector<KFbxSelectionNode*>& selectionNodes, std::vector<KFbxObject*>& others) const;

  KFbxProperty SelectionSetAnnotation;

  KFbxSelectionSet(KFbxKitManager* manager, const char* name) : KFbxCollection(manager, name) {}

private:
  static void GetComponentIndices(const KFbxObject* member, int kind, std::vector<int32_t>& indices);
};
