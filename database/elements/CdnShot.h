// CdnShot (element kind 1): one photograph, numbered image sequence or
// panorama of the project with the camera that took it: image file(s), size,
// frame range, camera device and per-frame camera parameters. A panoramic
// shot can render its six cube faces into PNG files (the face chain); each
// frame can keep the Exif entries of its file.
//
// Frame ranges are checked: a frame step below 1 or more than
// kMaxFrameCount frames is refused, so that no caller loops or allocates per
// frame over a range read from a damaged document.
#pragma once

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnElement.h"
#include "framework/CdnString.h"
#include "imaging/camera/CdnExifTags.h"
#include "imaging/model/CdnRenderData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace zp {
inline namespace imaging {
class CdnImage;
class CdnImageSequence;
}  // namespace imaging
inline namespace database {

class CdnMask;
class CdnProgressMonitor;

// Image kinds: how the image is laid out.
enum CdnShotKind : std::int32_t {
  ShotPlain = 0,
  ShotPlane = 1,
  ShotCube = 2,
  ShotSpherical = 3,
  ShotCylindrical = 4,
  ShotCylindrical2 = 5,
  ShotCubeMovie = 6,
  ShotNadir = 7
};

// The pixel-kind mask a new image sequence gets for a channel code (0-16;
// others give 3).
unsigned PixelKindMaskOfChannelCode(std::int32_t code);

struct CdnShotImageDesc {
  CdnString file;
  std::int32_t kind = ShotPlain;
  std::int32_t first = 0, last = 0, step = 1, current = -1;
  std::int32_t sequence = 0;  // nonzero: file is a pattern of numbered frames
};

// One equalisation record of a shot's image against another shot.
struct CdnEqualizationRecord {
  std::vector<double> values;
  double ml = 0, x = 0, y = 0, dx = 0, dy = 0;
  std::int32_t w = 0, h = 0;
};
using CdnEqualizationTable = std::map<std::int32_t, CdnEqualizationRecord>;

class CdnShot : public CdnElementNamed {
public:
  static constexpr std::int32_t kMaxFrameCount = 1 << 20;

  CdnShot();
  CdnShot(const CdnShot&) = delete;
  CdnShot& operator=(const CdnShot&) = delete;
  ~CdnShot() override;

  // Image size, read lazily from the file's header (-1 when unreadable).
  std::int32_t GetWidth();
  std::int32_t GetHeight();
  double GetAspectRatio();
  void SetImageSize(std::int32_t width, std::int32_t height);
  // Reads the header once; the size stays known even when no reader took it.
  void ReadImageSize();
  bool IsSizeKnown() const { return sizeKnown; }

  // Opens the image (sequence). False, nothing changed, for a step below 1
  // or a range of more than kMaxFrameCount frames; false when the sequence
  // cannot be made. An unreadable file still gives true.
  bool SetImage(const CdnShotImageDesc& desc);
  bool SetImageFile(const CdnString& file, std::int32_t kind);
  // The frame's cached image (-1: the current frame, or the sequence's first
  // when none is chosen); null without a sequence.
  CdnImage* GetImage(std::int32_t frame);
  void SetKind(std::int32_t kind) { imageKind = kind; }
  std::int32_t GetKind() const { return imageKind; }
  // False, nothing changed, as for SetImage; the current frame becomes -1.
  bool SetFrameRange(std::int32_t first, std::int32_t last, std::int32_t step);
  bool SetCurrentFrame(std::int32_t frame);
  std::int32_t GetCurrentFrame() const { return currentFrame == -1 ? firstFrame : currentFrame; }
  std::int32_t GetFirstFrame() const { return firstFrame; }
  std::int32_t GetLastFrame() const { return lastFrame; }
  std::int32_t GetFrameStep() const { return frameStep; }
  bool HasSeveralFrames() const { return static_cast<std::int64_t>(lastFrame) - firstFrame > 0; }
  std::int32_t GetFrameCount() const;

  void SetInterlaceMode(std::int32_t mode);
  std::int32_t GetInterlaceMode() const { return interlaceMode; }
  void SetChannelCode(std::int32_t code);
  std::int32_t GetChannelCode() const { return channelCode; }
  void SetOverlayInterlaceMode(std::int32_t mode);
  void SetAuxiliaryChannelCode(std::int32_t code);
  void SetOverlayChannelCode(std::int32_t code);
  bool SetOverlayImage(const CdnString& file);
  const CdnString& GetOverlayFile() const { return overlayFile; }
  CdnImageSequence* GetOverlaySequence() const { return overlaySequence.get(); }
  bool SetOverlayMode(std::int32_t mode);
  std::int32_t GetOverlayMode() const { return overlayMode; }
  bool CheckOverlaySize();

  CdnString GetExportImageFile() const { return alternateImageFile.IsEmpty() ? imageFile : alternateImageFile; }
  void SetAlternateImageFile(const CdnString& v) { alternateImageFile = v; }
  const CdnString& GetImageFile() const { return imageFile; }
  const CdnString& GetImageTitle() const { return imageTitle; }
  CdnImageSequence* GetImageSequence() const { return sequence.get(); }
  void SetImageHash(const CdnString& v) { imageHash = v; }
  const CdnString& GetImageHash() const { return imageHash; }
  void SetRemoteKey(const CdnString& v) { remoteKey = v; }
  const CdnString& GetRemoteKey() const { return remoteKey; }
  void SetMarkerCounter(std::int32_t v) { markerCounter = v; }
  std::int32_t GetMarkerCounter() const { return markerCounter; }
  void SetRotation(std::int32_t v) { rotation = v; }
  std::int32_t GetRotation() const { return rotation; }
  void SetRowColumn(double r, double c) {
    row = r;
    column = c;
  }
  void GetRowColumn(double& r, double& c) const {
    r = row;
    c = column;
  }
  void SetTfFlag(bool v) { tfFlag = v; }
  bool GetTfFlag() const { return tfFlag; }
  void SetZ(double v) { z = v; }
  double GetZ() const { return z; }
  void SetGroup(std::int32_t v) { group = v; }
  std::int32_t GetGroup() const { return group; }
  void SetEqualizationGain(float v) { equalizationGain = v; }
  float GetEqualizationGain() const { return equalizationGain; }
  void SetEb(float v) {
    eb = v;
    ebSet = true;
  }
  float GetEb() const { return eb; }
  bool IsEbSet() const { return ebSet; }
  // Takes ownership (null clears).
  void SetEqualization(CdnEqualizationTable* table) { equalization.reset(table); }
  const CdnEqualizationTable* GetEqualization() const { return equalization.get(); }
  bool HasMask() const;
  CdnMask* GetMask() const { return mask.get(); }
  // Takes ownership.
  void SetMask(CdnMask* m);
  bool IsImagePresent() const { return imagePresent; }
  void SetImagePresent(bool v) { imagePresent = v; }
  // The state word kept from loading and manual stitching: bit 1 a hand-made
  // marker, bit 2 located (placed by hand, pending resubmission; counts as
  // placed), bit 4 manual camera, bit 8 held.
  std::uint32_t GetLoadFlags() const { return loadFlags; }
  void SetLoadFlags(std::uint32_t v) { loadFlags = v; }
  // Stitched for manual stitching: a valid camera, or located by hand.
  bool IsStitched() { return camera.IsValid() || (loadFlags & 2) != 0; }
  // Listed in the thumbnail strip and drawn (true by default).
  bool IsDisplayed() const { return displayed; }
  void SetDisplayed(bool v) { displayed = v; }
  // The photo may be stitched by hand: the strip's stitch hint and the
  // manual stitch's photo list require it (set by default).
  std::uint8_t GetStitchFlag() const { return stitchFlag; }
  void SetStitchFlag(std::uint8_t v) { stitchFlag = v; }
  // Added but not processed yet: set by loading for a shot whose camera is
  // not valid and whose pose is still the origin, unturned. Not stored: the
  // state word's bit 2 (located) is the opposite case.
  bool IsPending() const { return pending; }
  void SetPending(bool v) { pending = v; }
  // A camera node of the scene shows the shot at its calibrated pose.
  bool IsPlaced() const { return placed; }
  void SetPlaced(bool v) { placed = v; }

  CdnCamera& GetCamera() { return camera; }

  // A camera per frame first..last (step 1), initialised for the type and
  // the image size; then the face chain's. False, nothing changed, when the
  // range holds more than kMaxFrameCount frames.
  bool InitCameras(std::int32_t type);
  bool InitChainCameras();

  // Kinds 3, 4, 5: the face chain, refreshed or extracted (null when the
  // extraction fails or is cancelled); other kinds: the shot itself.
  CdnShot* GetCubeFaceShot(CdnProgressMonitor* monitor);
  CdnShot* GetFaceChain() const { return faceChain.get(); }
  const CdnString& GetCubeFaceBase() const { return cubeFaceBase; }
  // Deletes the face chain and its files.
  void DeleteCubeFaces();

  bool LoadFrameMetadata(std::int32_t frame, bool force);
  bool EnsureFrameMetadata(std::int32_t frame, bool force);
  const CdnExifTagList* GetFrameMetadata(std::int32_t frame) const;
  const CdnExifTagList* GetLoadedFrameMetadata(std::int32_t frame, bool force);
  // Takes ownership.
  void SetFrameMetadata(CdnExifTagList* metadata, std::int32_t frame);
  void MarkFrame(std::int32_t frame) { markedFrames.insert(frame); }
  bool IsFrameMarked(std::int32_t frame) const { return markedFrames.count(frame) != 0; }
  // 35 mm equivalent focal length from the frame's metadata; -1 when none.
  double GetFocal35mm(std::int32_t frame);

  // Per-image rendering records by id, owned and freed with the shot, and
  // the value kept beside them.
  const CdnShotRenderRecords& GetRenderRecords() const { return renderRecords; }
  // Takes ownership; a record stored under the id before is deleted.
  void SetRenderRecord(std::int32_t id, CdnShotRenderRecord* record) { SetShotRenderRecord(renderRecords, id, record); }
  void FreeRenderRecords() { FreeShotRenderRecords(renderRecords); }
  float GetRenderValue() const { return renderValue; }
  void SetRenderValue(float v) { renderValue = v; }

  // The file prepared to upload the photo (the photo's own file or a
  // reduced copy); empty until a synchronisation prepared one. Not stored.
  const CdnString& GetUploadFile() const { return uploadFile; }
  void SetUploadFile(const CdnString& path) { uploadFile = path; }

private:
  bool InitOwnCameras(std::int32_t type);
  bool ExtractCubeFaces(CdnProgressMonitor* monitor);
  // Applies f to this shot and every shot of its face chain.
  template <class F> void ForChain(F f);

  std::int32_t imageKind = ShotPlain;
  CdnCamera camera;
  bool sizeKnown = false;
  std::int32_t width = -1, height = -1;
  bool imagePresent = true;
  std::int32_t currentFrame = -1, firstFrame = -1, lastFrame = -1, frameStep = 1;
  CdnString imageHash;
  CdnString imageFile;
  CdnString imageTitle;
  std::int32_t interlaceMode = 0;
  std::int32_t channelCode = 14;
  std::unique_ptr<CdnImageSequence> sequence;
  CdnString alternateImageFile;
  std::unique_ptr<CdnShot> faceChain;
  CdnString cubeFaceBase;
  CdnString cubeFaceExtension = ".png";
  CdnString remoteKey;
  std::int32_t auxiliaryChannelCode = 10;
  std::unique_ptr<CdnImageSequence> auxiliarySequence;
  std::int32_t markerCounter = 1;
  std::int32_t rotation = 0;
  double row = 0, column = 0;
  bool tfFlag = true;
  double z = 0;
  CdnString overlayFile;
  std::int32_t overlayInterlaceMode = 0;
  std::int32_t overlayMode = 0;
  std::int32_t overlayChannelCode = 10;
  std::unique_ptr<CdnImageSequence> overlaySequence;
  std::int32_t group = 0;
  std::unique_ptr<CdnEqualizationTable> equalization;
  float equalizationGain = 1.0f;
  std::unique_ptr<CdnMask> mask;
  std::uint32_t loadFlags = 0;
  bool displayed = true;
  std::uint8_t stitchFlag = 1;
  bool pending = false;
  bool placed = false;
  std::map<std::int32_t, std::unique_ptr<CdnExifTagList>> frameMetadata;
  std::set<std::int32_t> markedFrames;
  float eb = 1.0f;
  bool ebSet = false;
  CdnShotRenderRecords renderRecords;
  float renderValue = 0.0f;
  CdnString uploadFile;
};

// Frame range check shared by the shot's setters: step >= 1 and at most
// CdnShot::kMaxFrameCount frames (an empty range passes).
bool IsAcceptableFrameRange(std::int32_t first, std::int32_t last, std::int32_t step);

}  // namespace database
}  // namespace zp
