#pragma once
// Off-load peripheral: what a document asks to load or off-load the content of
// its objects (for example to a cache on disk). Implementations answer false
// to refuse; the object's content flag and count then stay as they were.

class KFbxObject;

class KFbxPeripheral {
public:
  virtual ~KFbxPeripheral() = default;
  // Brings the object's content back; false refuses.
  virtual bool LoadContent(KFbxObject* object) = 0;
  // Takes the object's content away (the object then clears it); false refuses.
  virtual bool UnloadContent(KFbxObject* object) = 0;
};
