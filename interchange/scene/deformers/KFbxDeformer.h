#pragma once
// Deformer bases. KFbxDeformer is the base of the deformers attached to a
// geometry (skin, blend shape, vertex cache deformer), KFbxSubDeformer of the
// parts of a skin or blend shape (cluster, blend shape channel). The two are
// unrelated kit objects that add the same things: a multi-layer switch
// (written as "MultiLayer"), an error holder with the one text "Error", and a
// type code each concrete class reports (0 for a plain base object).

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"

// What both bases add to a kit object (a second base of each, not a kit class).
class KFbxDeformerParts {
public:
  void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
  bool GetMultiLayer() const { return mMultiLayer; }
  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

protected:
  KFbxDeformerParts();

private:
  KFbxError mError;
  bool mMultiLayer = false;
};

class KFbxDeformer : public KFbxObject, public KFbxDeformerParts {
public:
  enum EDeformerType { eUnknown = 0, eSkin = 1, eBlendShape = 2, eVertexCache = 3 };

  static KFbxClassHandle ClassId();
  static KFbxDeformer* Create(KFbxKitManager* manager, const char* name);
  static KFbxDeformer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override { return KStringList(); }
  virtual int GetDeformerType() const { return eUnknown; }

  KFbxDeformer(KFbxKitManager* manager, const char* name);
};

class KFbxSubDeformer : public KFbxObject, public KFbxDeformerParts {
public:
  enum ESubDeformerType { eUnknown = 0, eCluster = 1, eBlendShapeChannel = 2 };

  static KFbxClassHandle ClassId();
  static KFbxSubDeformer* Create(KFbxKitManager* manager, const char* name);
  static KFbxSubDeformer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override { return KStringList(); }
  virtual int GetSubDeformerType() const { return eUnknown; }

  KFbxSubDeformer(KFbxKitManager* manager, const char* name);
};
