/*
 * Builds the properties of a video clip, gives typed access to them and hands the clip's file
 * names to whatever it feeds. Most of the state lives in properties, which ConstructProperties
 * sets up for the accessors; two flags and two file names are plain members that Reset and Copy
 * treat by hand. Names travel in two ways: the setters push a changed name to a connected file
 * texture, and ConnectNotify pushes the current names when a new connection is made.
 */
#include "interchange/scene/materials/KFbxVideo.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>

namespace {

// A text's position is the enum value stored in InterlaceMode, so the order must follow
// EInterlaceMode: "HalfOdd" stands at 3 and eHalfOdd is 3. The closing nullptr marks the end, as
// no count goes along with the list.
const char* const kVideoInterlaceTexts[] = {"None",     "Fields",  "HalfEven",    "HalfOdd",
                                            "FullEven", "FullOdd", "FullEvenOdd", nullptr};
// Indexed by EAccessMode in the same way: a stored 2 is eDiskAsync and reads "DiskAsync".
const char* const kVideoAccessTexts[] = {"Disk", "Memory", "DiskAsync", nullptr};
// No nullptr ends this list, so the count given to KFbxError in GetError must change with it.
const char* const kVideoErrors[] = {"Error"};

// value is untyped, so type, code and the variable behind value must agree: a bool for eKFbxBool,
// an int32_t for eKFbxInteger and eKFbxEnum, a double for eKFbxNumber. A mismatch would still
// compile. Only the enum properties pass texts.
void VideoInitValue(KFbxProperty& handle, KFbxObject* object, const char* name, EKFbxBuiltInDataType type, int code,
                    const void* value, bool force, const char* const* texts = nullptr) {
  KFbxInitProperty(handle, object, name, KFbxGetBuiltInDataType(type), code, value, force, 0, texts);
}

// SetValue sees just an address and a code, so T must match code. The integer and enum setters
// name int32_t outright to fix the width.
template <typename T> void VideoSet(KFbxProperty& property, T value, int code) { property.SetValue(&value, code); }

}  // namespace

KFbxClassHandle KFbxVideo::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxVideo); }

KFbxVideo* KFbxVideo::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxVideo>(ClassId(), manager, name);
}

KFbxVideo* KFbxVideo::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxVideo>(ClassId(), container, name);
}

KFbxError& KFbxVideo::GetError() {
  // Built on the first call and shared by all clips, so an error held here is not tied to one
  // clip.
  static KFbxError error(kVideoErrors, 1);
  return error;
}

bool KFbxVideo::Construct(const KFbxObject* from) {
  const bool result = KFbxObject::Construct(from);
  Reset();
  return result;
}

bool KFbxVideo::ConstructProperties(bool force) {
  KFbxObject::ConstructProperties(force);
  // One set of typed defaults serves all the properties: switches off, frames and sizes 0, and
  // both enums on their first text, "None" and "Disk".
  const bool off = false;
  const int32_t zero = 0;
  const double none = 0.0;
  const KString empty;
  const KTime start;
  VideoInitValue(ImageSequence, this, "ImageSequence", eDTBool, eKFbxBool, &off, force);
  VideoInitValue(ImageSequenceOffset, this, "ImageSequenceOffset", eDTInteger, eKFbxInteger, &zero, force);
  VideoInitValue(FrameRate, this, "FrameRate", eDTNumber, eKFbxNumber, &none, force);
  VideoInitValue(LastFrame, this, "LastFrame", eDTInteger, eKFbxInteger, &zero, force);
  VideoInitValue(Width, this, "Width", eDTInteger, eKFbxInteger, &zero, force);
  VideoInitValue(Height, this, "Height", eDTInteger, eKFbxInteger, &zero, force);
  // The clip's file name has no member of its own; GetFileName and SetFileName work on this
  // property.
  VideoInitValue(Path, this, "Path", eDTXRefUrl, eKFbxString, &empty, force);
  VideoInitValue(StartFrame, this, "StartFrame", eDTInteger, eKFbxInteger, &zero, force);
  VideoInitValue(StopFrame, this, "StopFrame", eDTInteger, eKFbxInteger, &zero, force);
  VideoInitValue(PlaySpeed, this, "PlaySpeed", eDTNumber, eKFbxNumber, &none, force);
  VideoInitValue(Offset, this, "Offset", eDTTime, eKFbxTime, &start, force);
  VideoInitValue(InterlaceMode, this, "InterlaceMode", eDTEnum, eKFbxEnum, &zero, force, kVideoInterlaceTexts);
  VideoInitValue(FreeRunning, this, "FreeRunning", eDTBool, eKFbxBool, &off, force);
  VideoInitValue(Loop, this, "Loop", eDTBool, eKFbxBool, &off, force);
  VideoInitValue(AccessMode, this, "AccessMode", eDTEnum, eKFbxEnum, &zero, force, kVideoAccessTexts);
  return true;
}

// Touches neither mRelativeFileName nor the properties, so Path survives a reset.
void KFbxVideo::Reset() {
  mUseMipMap = false;
  mOriginalFormat = true;
  mOriginalFileName = "";
}

void KFbxVideo::Copy(const KFbxObject& other) {
  // Has to come before the cast below, which is valid only for an object of this class. Otherwise
  // the clip stays as it was.
  if (&other == this || !IsSameClass(other)) return;
  KFbxObject::Copy(other);
  const auto& source = static_cast<const KFbxVideo&>(other);
  mUseMipMap = source.mUseMipMap;
  mOriginalFormat = source.mOriginalFormat;
  mOriginalFileName = source.mOriginalFileName;
  mRelativeFileName = source.mRelativeFileName;
}

KStringList KFbxVideo::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Clip");
  return flags;
}

KString KFbxVideo::GetFileName() const { return Path.GetString(); }

bool KFbxVideo::SetFileName(const char* name) {
  // An empty name is refused, so this setter cannot clear a path.
  if (!name || !*name) return false;
  // An unchanged name counts as success but is not pushed again. As Path is written before the
  // texture is told, a call coming back with the same name would stop here.
  if (GetFileName() != name) {
    const KString text(name);
    Path.SetValue(&text, eKFbxString);
    const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
    // Index 0 asks for the first file texture only; others connected to the clip are not told. The
    // class filter makes the cast valid, and without a texture the name is just stored.
    if (auto* texture = static_cast<KFbxFileTexture*>(GetDstObject(&textureClass, 0))) texture->SetFileName(name);
  }
  return true;
}

bool KFbxVideo::SetRelativeFileName(const char* name) {
  if (!name || !*name) return false;
  // Same early exit as in SetFileName, here against the plain member.
  if (mRelativeFileName == name) return true;
  mRelativeFileName = name;
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  if (auto* texture = static_cast<KFbxFileTexture*>(GetDstObject(&textureClass, 0))) texture->SetRelativeFileName(name);
  return true;
}

bool KFbxVideo::ConnectNotify(const KFbxConnectNotice& notice) {
  // Names move only when a connection is made and its source is this clip's own root property.
  // Other notices go straight to the base class.
  if (notice.kind == KFbxConnectNotice::eConnected && notice.source && notice.destination &&
      *notice.source == RootProperty() && notice.destination->IsValid()) {
    const KFbxProperty& destination = *notice.destination;
    KFbxObject* owner = destination.GetOwnerObject();
    const KString path = GetFileName();
    if (owner && destination.IsRoot() && owner->Is(KFbxFileTexture::ClassId())) {
      auto* texture = static_cast<KFbxFileTexture*>(owner);
      // The names are passed as they are, even when empty.
      texture->SetFileName(path.Text());
      texture->SetRelativeFileName(mRelativeFileName.Text());
      texture->SetMediaName(GetName());
    } else if (owner && destination.IsRoot() && owner->Is(KFbxKernelClassId(eKFbxClass_KFbxLight))) {
      // A light takes the path alone; the relative name is not passed.
      KFbxProperty fileName = owner->FindPropertyByName("FileName");
      fileName.SetValue(&path, eKFbxString);
    } else if (owner && owner->Is(KFbxKernelClassId(eKFbxClass_KFbxBindingTable)) &&
               destination.GetName() == "DescAbsoluteURL") {
      // Here the clip is connected to a named property instead of the owner's root, and that one
      // connection fills both the absolute and the relative entry.
      KFbxProperty absolute = owner->FindPropertyByName("DescAbsoluteURL");
      KFbxProperty relative = owner->FindPropertyByName("DescRelativeURL");
      absolute.SetValue(&path, eKFbxString);
      relative.SetValue(&mRelativeFileName, eKFbxString);
    }
  }
  return KFbxObject::ConnectNotify(notice);
}

void KFbxVideo::SetImageSequence(bool on) { VideoSet(ImageSequence, on, eKFbxBool); }
bool KFbxVideo::GetImageSequence() const { return ImageSequence.GetBool(); }
void KFbxVideo::SetImageSequenceOffset(int offset) { VideoSet<int32_t>(ImageSequenceOffset, offset, eKFbxInteger); }
int KFbxVideo::GetImageSequenceOffset() const { return ImageSequenceOffset.GetInt(); }
// Frame rate, last frame, width and height have no setters in the class; a writer uses the public
// properties directly.
double KFbxVideo::GetFrameRate() const { return FrameRate.GetDouble(); }
int KFbxVideo::GetLastFrame() const { return LastFrame.GetInt(); }
int KFbxVideo::GetWidth() const { return Width.GetInt(); }
int KFbxVideo::GetHeight() const { return Height.GetInt(); }
void KFbxVideo::SetStartFrame(int frame) { VideoSet<int32_t>(StartFrame, frame, eKFbxInteger); }
int KFbxVideo::GetStartFrame() const { return StartFrame.GetInt(); }
void KFbxVideo::SetStopFrame(int frame) { VideoSet<int32_t>(StopFrame, frame, eKFbxInteger); }
int KFbxVideo::GetStopFrame() const { return StopFrame.GetInt(); }
void KFbxVideo::SetPlaySpeed(double speed) { VideoSet(PlaySpeed, speed, eKFbxNumber); }
double KFbxVideo::GetPlaySpeed() const { return PlaySpeed.GetDouble(); }
void KFbxVideo::SetOffset(const KTime& offset) { VideoSet(Offset, offset, eKFbxTime); }
// The code must be the one SetOffset and ConstructProperties use for this property.
KTime KFbxVideo::GetOffset() const { return Offset.Get<KTime>(eKFbxTime); }
void KFbxVideo::SetFreeRunning(bool on) { VideoSet(FreeRunning, on, eKFbxBool); }
bool KFbxVideo::GetFreeRunning() const { return FreeRunning.GetBool(); }
void KFbxVideo::SetLoop(bool on) { VideoSet(Loop, on, eKFbxBool); }
bool KFbxVideo::GetLoop() const { return Loop.GetBool(); }
// The number is stored without a range check; callers are expected to pass an EInterlaceMode
// value.
void KFbxVideo::SetInterlaceMode(int mode) { VideoSet<int32_t>(InterlaceMode, mode, eKFbxEnum); }
int KFbxVideo::GetInterlaceMode() const { return InterlaceMode.GetInt(); }
void KFbxVideo::SetAccessMode(int mode) { VideoSet<int32_t>(AccessMode, mode, eKFbxEnum); }
int KFbxVideo::GetAccessMode() const { return AccessMode.GetInt(); }
