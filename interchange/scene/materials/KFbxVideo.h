#pragma once
// KFbxVideo: the media object behind a file texture: the image or movie file
// (the "Path" property), whether it is a numbered image sequence and how its
// frames play. A file texture shows the clip connected to it as a source; the
// two keep their file names equal. A clip connected to a light or a binding
// table passes its file name on to them.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTime.h"

class KFbxVideo : public KFbxObject {
public:
  enum EInterlaceMode { eNone = 0, eFields, eHalfEven, eHalfOdd, eFullEven, eFullOdd, eFullEvenOdd };
  enum EAccessMode { eDisk = 0, eMemory, eDiskAsync };

  static KFbxClassHandle ClassId();
  static KFbxVideo* Create(KFbxKitManager* manager, const char* name);
  static KFbxVideo* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxVideo(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

  // The object construction, then Reset.
  bool Construct(const KFbxObject* from) override;
  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: the object copy, then the plain members.
  void Copy(const KFbxObject& other) override;
  // "Clip".
  KStringList GetTypeFlags() const override;
  // Connected to a file texture, a light or a binding table: passes the names on.
  bool ConnectNotify(const KFbxConnectNotice& notice) override;

  // False for a null or empty text; a changed name goes to the first file
  // texture the clip is connected to.
  bool SetFileName(const char* name);
  KString GetFileName() const;
  bool SetRelativeFileName(const char* name);
  const char* GetRelativeFileName() const { return mRelativeFileName.Text(); }

  void SetUseMipMap(bool use) { mUseMipMap = use; }
  bool GetUseMipMap() const { return mUseMipMap; }
  void SetOriginalFormat(bool original) { mOriginalFormat = original; }
  bool GetOriginalFormat() const { return mOriginalFormat; }
  void SetOriginalFileName(const char* name) { mOriginalFileName = name ? name : ""; }
  const char* GetOriginalFileName() const { return mOriginalFileName.Text(); }
  void Reset();

  void SetImageSequence(bool on);
  bool GetImageSequence() const;
  void SetImageSequenceOffset(int offset);
  int GetImageSequenceOffset() const;
  double GetFrameRate() const;
  int GetLastFrame() const;
  int GetWidth() const;
  int GetHeight() const;
  void SetStartFrame(int frame);
  int GetStartFrame() const;
  void SetStopFrame(int frame);
  int GetStopFrame() const;
  void SetPlaySpeed(double speed);
  double GetPlaySpeed() const;
  void SetOffset(const KTime& offset);
  KTime GetOffset() const;
  void SetFreeRunning(bool on);
  bool GetFreeRunning() const;
  void SetLoop(bool on);
  bool GetLoop() const;
  void SetInterlaceMode(int mode);
  int GetInterlaceMode() const;
  void SetAccessMode(int mode);
  int GetAccessMode() const;

  // The class's shared error holder (one text, "Error").
  static KFbxError& GetError();
  static int GetLastErrorID() { return GetError().GetLastErrorID(); }
  static const char* GetLastErrorString() { return GetError().GetLastErrorText(); }

  KFbxProperty ImageSequence, ImageSequenceOffset, FrameRate, LastFrame, Width, Height, Path, StartFrame, StopFrame,
      PlaySpeed, Offset, InterlaceMode, FreeRunning, Loop, AccessMode;

private:
  bool mUseMipMap = false;
  bool mOriginalFormat = true;
  KString mOriginalFileName;
  KString mRelativeFileName;
};
