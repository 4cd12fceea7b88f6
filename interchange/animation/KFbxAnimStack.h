#pragma once
// KFbxAnimStack: one take of a document's animation. Its members are its
// layers (sources of class KFbxAnimLayer, the first one the base layer); it
// keeps the take's description, its local and reference time spans and a
// thumbnail it does not own.

#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/time/KTimeInterval.h"

class KFbxAnimEvaluator;
class KFbxTakeEntry;
class KFbxThumbnail;

class KFbxAnimStack : public KFbxCollection {
public:
  static KFbxClassHandle ClassId();
  static KFbxAnimStack* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the stack becomes a source of the container.
  static KFbxAnimStack* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // From a stack: names and the thumbnail pointer.
  void Copy(const KFbxObject& other) override;
  bool ConstructProperties(bool firstOfClass) override;
  virtual KFbxAnimStack* GetAnimStack() { return this; }

  KTimeInterval GetLocalTimeSpan() const;
  void SetLocalTimeSpan(const KTimeInterval& span);
  KTimeInterval GetReferenceTimeSpan() const;
  void SetReferenceTimeSpan(const KTimeInterval& span);
  KFbxThumbnail* GetThumbnail() const { return mThumbnail; }
  void SetThumbnail(KFbxThumbnail* thumbnail) { mThumbnail = thumbnail; }

  // The take's comments and spans (and its thumbnail); null clears the
  // description and the spans and keeps the thumbnail.
  void Reset(const KFbxTakeEntry* take);
  void ApplyTakeInfo(const KFbxTakeEntry* take) { Reset(take); }

  // Resamples the animation of every layer through the evaluator, from
  // start by period until stop is reached, into new curve nodes of the first
  // layer, then destroys the other layers. False, with nothing changed, for
  // a stack without a second layer, a period of zero or less, a null
  // evaluator, or a property the first layer cannot animate.
  bool BakeLayers(KFbxAnimEvaluator* evaluator, KTime start, KTime stop, KTime period);

  KFbxProperty Description;     // "Description"
  KFbxProperty LocalStart;      // "LocalStart"
  KFbxProperty LocalStop;       // "LocalStop"
  KFbxProperty ReferenceStart;  // "ReferenceStart"
  KFbxProperty ReferenceStop;   // "ReferenceStop"

  KFbxAnimStack(KFbxKitManager* manager, const char* name) : KFbxCollection(manager, name) {}

private:
  KFbxThumbnail* mThumbnail = nullptr;
};

// The object when it is an animation stack (or derived), else null.
KFbxAnimStack* KFbxAsAnimStack(KFbxObject* object);
