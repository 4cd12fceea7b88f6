/*
 * Opens a shot's image as a sequence and keeps its size, frame range, cameras, overlay, mask and
 * metadata in step with it. Size and metadata are read on demand and then cached. A panoramic shot
 * also gets a second shot, held in faceChain, whose six frames are cube faces rendered to
 * temporary PNG files. Those files belong to the panoramic shot: a new image, a failed extraction
 * or its destructor removes them through DeleteCubeFaces. Interlace mode and channel code are
 * stored in the shot as well as passed to open sequences, because the next sequence is built from
 * the stored values.
 */
#include "database/elements/CdnShot.h"

#include "database/elements/CdnMask.h"
#include "database/elements/CdnProgressMonitor.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "imaging/camera/CdnCameraInfo.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPanorama.h"
#include "imaging/model/CdnPixelConversion.h"

#include <cstdio>
#include <new>

namespace zp {
inline namespace database {

namespace {

constexpr int kFrameRate = 25;
// Indexed by the face number given to the renderers. The file pattern in ExtractCubeFaces lists
// the letters in this same order, and DeleteCubeFaces must name the same six.
constexpr const char16_t* kFaceSuffixes[6] = {u"_f", u"_r", u"_b", u"_l", u"_u", u"_d"};

std::unique_ptr<CdnImageSequence> MakeSequence(const CdnString& file, int first, int last, int step, int interlace,
                                               unsigned mask, bool numbered) {
  try {
    return std::make_unique<CdnImageSequence>(file, first, last, kFrameRate, step, interlace, mask, numbered);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void RemoveFile(const CdnString& path) { std::remove(path.ToMultiByte()); }

// Face i of a panorama, written as a PNG file; false on a failed render or write.
template <class P> bool WriteFace(const CdnImage& source, int face, bool cylindrical, CdnImageT<P>** holder,
                                  CdnPNGSaver& saver, const CdnString& path) {
  // The cast is unchecked: P must be the pixel type of the source, which RenderFaces ensures by
  // switching on the pixel kind.
  const auto& panorama = static_cast<const CdnImageT<P>&>(source);
  if (cylindrical)
    CylinderToCubeFace(panorama, holder, face, Bilinear);
  else if (!SphereToCubeFace(panorama, holder, face, panorama.GetWidth() / 4, Bilinear))
    return false;
  // The cylinder renderer's outcome is judged only by whether it left an image in the holder. A
  // spherical face is a quarter of the panorama's width, so 8192 pixels give faces of 2048.
  return *holder && saver.Save(*holder, path);
}

template <class P>
bool WriteFaces(const CdnImage& source, bool cylindrical, const CdnString& base, CdnProgressMonitor* monitor) {
  CdnPNGSaver saver;
  saver.SetCompression(6);
  // One holder serves all six faces and is freed once after the loop.
  CdnImageT<P>* holder = nullptr;
  bool ok = true;
  for (int i = 0; i < 6 && ok; ++i) {
    ok = WriteFace(source, i, cylindrical, &holder, saver, base + CdnString(kFaceSuffixes[i]) + CdnString(u".png"));
    // A stop request counts as failure even after the sixth face; the caller then deletes the
    // files already written.
    if (ok && monitor && !monitor->Step(i + 1, 6)) ok = false;
  }
  delete holder;
  return ok;
}

bool RenderFaces(const CdnImage& image, bool cylindrical, const CdnString& base, CdnProgressMonitor* monitor) {
  switch (image.GetPixelKind()) {
    case PixelColor: return WriteFaces<CdnColor>(image, cylindrical, base, monitor);
    case PixelRGBA: return WriteFaces<CdnRGBA>(image, cylindrical, base, monitor);
    case PixelColor16: return WriteFaces<CdnColor16>(image, cylindrical, base, monitor);
    case PixelRGBA16: return WriteFaces<CdnRGBA16>(image, cylindrical, base, monitor);
    case PixelRGBA32: return WriteFaces<CdnRGBA32>(image, cylindrical, base, monitor);
    default: {
      // Other pixel kinds go through a temporary colour copy, freed on return; a null conversion
      // gives false.
      std::unique_ptr<CdnImage> colour(MakeConvertedImage(PixelColor, image));
      return colour && WriteFaces<CdnColor>(*colour, cylindrical, base, monitor);
    }
  }
}

}  // namespace

unsigned PixelKindMaskOfChannelCode(std::int32_t code) {
  static constexpr unsigned table[17] = {1, 2, 4, 8, 16, 32, 9, 146, 36, 27, 3, 7, 24, 56, 131, 134, 63};
  // Codes outside 0 to 16 get mask 3, the same as code 10.
  return code >= 0 && code <= 16 ? table[code] : 3u;
}

bool IsAcceptableFrameRange(std::int32_t first, std::int32_t last, std::int32_t step) {
  if (step < 1) return false;
  // The difference is taken in 64 bits because extreme 32-bit ends would overflow. A last frame
  // below the first passes, since the difference is negative; GetFrameCount reports such a range
  // as 0 frames.
  return static_cast<std::int64_t>(last) - first < CdnShot::kMaxFrameCount;
}

CdnShot::CdnShot() = default;

CdnShot::~CdnShot() {
  // The face files are on disk and would outlive the shot if only the members were destroyed.
  DeleteCubeFaces();
  FreeShotRenderRecords(renderRecords);
}

std::int32_t CdnShot::GetWidth() {
  ReadImageSize();
  return width;
}

std::int32_t CdnShot::GetHeight() {
  ReadImageSize();
  return height;
}

double CdnShot::GetAspectRatio() {
  ReadImageSize();
  return static_cast<double>(width) / height;
}

void CdnShot::SetImageSize(std::int32_t w, std::int32_t h) {
  width = w;
  height = h;
  sizeKnown = true;
}

void CdnShot::ReadImageSize() {
  // A size given through SetImageSize also sets this flag, so it is never overwritten by a read.
  if (sizeKnown) return;
  int w = -1, h = -1;
  // An open sequence knows the size of its frames (a numbered pattern is no
  // file the readers could open).
  if (sequence && sequence->GetWidth() > 0 && sequence->GetHeight() > 0) {
    w = sequence->GetWidth();
    h = sequence->GetHeight();
  } else if (!imageFile.IsEmpty()) {
    CpdnLoaderList loaders;
    // A failed read may have changed one of the two values, so both are put back to -1.
    if (!loaders.GetSize(imageFile, w, h)) w = h = -1;
  }
  // A failure is cached too: -1 by -1 is stored as known, and the file is not tried again at each
  // query.
  SetImageSize(w, h);
}

bool CdnShot::SetImage(const CdnShotImageDesc& desc) {
  // Checked before anything changes, so a rejected range leaves the old image and its cube faces
  // in place.
  if (!IsAcceptableFrameRange(desc.first, desc.last, desc.step)) return false;
  // The faces were rendered from the previous image and must not survive it.
  DeleteCubeFaces();
  sequence.reset();
  imageKind = desc.kind;
  imageFile = desc.file;
  if (imageTitle.IsEmpty()) imageTitle = GetFileNameAndExtension(desc.file);
  firstFrame = desc.first;
  currentFrame = desc.current;
  lastFrame = desc.last;
  frameStep = desc.step;
  sequence = MakeSequence(imageFile, firstFrame, lastFrame, frameStep, interlaceMode,
                          PixelKindMaskOfChannelCode(channelCode), desc.sequence != 0);
  // On this failure the new file and range are already stored, but the shot has no open sequence.
  if (!sequence) return false;
  ReadImageSize();
  return true;
}

bool CdnShot::SetImageFile(const CdnString& file, std::int32_t kind) {
  CdnShotImageDesc desc;
  desc.file = file;
  desc.kind = kind;
  return SetImage(desc);
}

CdnImage* CdnShot::GetImage(std::int32_t frame) {
  if (!sequence) return nullptr;
  // -1 asks for the current frame, or for the sequence's first frame when no current one is set.
  if (frame == -1) frame = currentFrame != -1 ? currentFrame : sequence->GetFirstFrame();
  return sequence->GetFrame(frame);
}

bool CdnShot::SetFrameRange(std::int32_t first, std::int32_t last, std::int32_t step) {
  if (!IsAcceptableFrameRange(first, last, step)) return false;
  firstFrame = first;
  lastFrame = last;
  frameStep = step;
  // The old current frame may lie outside the new range, so the choice falls back to the default.
  currentFrame = -1;
  return true;
}

bool CdnShot::SetCurrentFrame(std::int32_t frame) {
  // Only the ends are checked, so a frame between two steps is accepted.
  if (frame < firstFrame || frame > lastFrame) return false;
  currentFrame = frame;
  return true;
}

std::int32_t CdnShot::GetFrameCount() const {
  if (lastFrame < firstFrame || frameStep < 1) return 0;
  // For frames 10 to 20 with step 4, 10 / 4 + 1 gives 3: frames 10, 14 and 18.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(lastFrame) - firstFrame) / frameStep + 1);
}

template <class F> void CdnShot::ForChain(F f) {
  // Visits this shot first, then each shot linked through faceChain.
  for (CdnShot* s = this; s; s = s->faceChain.get())
    f(*s);
}

void CdnShot::SetInterlaceMode(std::int32_t mode) {
  ForChain([mode](CdnShot& s) {
    s.interlaceMode = mode;
    if (s.sequence) s.sequence->SetDeinterlace(mode);
  });
}

// Open sequences receive the code's pixel-kind mask, as new ones do: the
// sequence reads the value as a mask, and the bare code would ask for other
// pixel kinds than the shot's code means.
void CdnShot::SetChannelCode(std::int32_t code) {
  ForChain([code](CdnShot& s) {
    s.channelCode = code;
    if (s.sequence) s.sequence->SetFlags(PixelKindMaskOfChannelCode(code));
  });
}

void CdnShot::SetOverlayInterlaceMode(std::int32_t mode) {
  overlayInterlaceMode = mode;
  if (overlaySequence) overlaySequence->SetDeinterlace(mode);
}

void CdnShot::SetAuxiliaryChannelCode(std::int32_t code) {
  auxiliaryChannelCode = code;
  if (auxiliarySequence) auxiliarySequence->SetFlags(PixelKindMaskOfChannelCode(code));
}

void CdnShot::SetOverlayChannelCode(std::int32_t code) {
  overlayChannelCode = code;
  if (overlaySequence) overlaySequence->SetFlags(PixelKindMaskOfChannelCode(code));
}

bool CdnShot::SetOverlayImage(const CdnString& file) {
  overlaySequence.reset();
  overlayFile = file;
  overlaySequence =
      MakeSequence(overlayFile, 0, 0, 1, overlayInterlaceMode, PixelKindMaskOfChannelCode(overlayChannelCode), true);
  if (!overlaySequence) return false;
  // The check needs the opened sequence, so the overlay is opened first and dropped again if its
  // size does not fit.
  if (!CheckOverlaySize()) {
    overlaySequence.reset();
    return false;
  }
  return true;
}

bool CdnShot::SetOverlayMode(std::int32_t mode) {
  const std::int32_t old = overlayMode;
  // CheckOverlaySize reads the member, so the new mode is stored for the test and the old one
  // restored on a mismatch.
  overlayMode = mode;
  if (CheckOverlaySize()) return true;
  overlayMode = old;
  return false;
}

bool CdnShot::CheckOverlaySize() {
  // Sizes must agree only in mode 1 and only once both sequences are open; otherwise there is
  // nothing to compare.
  if (overlayMode != 1 || !sequence || !overlaySequence) return true;
  return overlaySequence->GetWidth() == GetWidth() && overlaySequence->GetHeight() == GetHeight();
}

bool CdnShot::HasMask() const { return mask && !mask->IsEmpty(); }

void CdnShot::SetMask(CdnMask* m) { mask.reset(m); }

bool CdnShot::InitOwnCameras(std::int32_t type) {
  if (static_cast<std::int64_t>(lastFrame) - firstFrame >= kMaxFrameCount) return false;
  // The 64-bit counter lets the loop end even when lastFrame is the largest 32-bit value.
  for (std::int64_t f = firstFrame; f <= lastFrame; ++f) {
    CdnCamParam p;
    // Uses the stored size without triggering a read; while it is unknown the frames get default
    // parameters.
    if (width > 0 && height > 0) p.Init(type, width, height);
    camera.SetFrameParam(static_cast<std::int32_t>(f), p);
  }
  return true;
}

bool CdnShot::InitCameras(std::int32_t type) {
  if (!InitOwnCameras(type)) return false;
  // The face shots get the rectilinear type whatever type is asked for here.
  return !faceChain || faceChain->InitChainCameras();
}

bool CdnShot::InitChainCameras() {
  bool ok = true;
  // The call stands before "&& ok" so that one failure does not skip the remaining shots.
  ForChain([&ok](CdnShot& s) { ok = s.InitOwnCameras(kCameraTypeRectilinearP234Inverse) && ok; });
  return ok;
}

CdnShot* CdnShot::GetCubeFaceShot(CdnProgressMonitor* monitor) {
  // Other kinds need no faces and serve as their own face shot.
  if (imageKind != ShotSpherical && imageKind != ShotCylindrical && imageKind != ShotCylindrical2) return this;
  if (!faceChain) return ExtractCubeFaces(monitor) ? faceChain.get() : nullptr;
  CdnShot& chain = *faceChain;
  // The panorama's camera may have changed since extraction, so it is copied again, and the
  // intrinsics below are then reset to suit a face.
  CdnCamParam first;
  if (camera.GetCamParam(first, kFirstElementId)) {
    CdnCamera& c = chain.camera;
    if (!c.SetCamParam(first, kFirstElementId)) c.SetFrameParam(chain.firstFrame, first);
  }
  const double w = chain.GetWidth(), h = chain.GetHeight();
  chain.camera.SetImageSize(w, h, kFirstElementId);
  chain.camera.SetPrincipalPoint(w / 2, h / 2, kFirstElementId);
  // Half the height as focal length gives the 90 degree view of a cube face: at height 2048 the
  // focal is 1024, and atan(1024 / 1024) is 45 degrees to each side.
  chain.camera.SetFocal(h / 2, kFirstElementId);
  return faceChain.get();
}

bool CdnShot::ExtractCubeFaces(CdnProgressMonitor* monitor) {
  if (!sequence) return false;
  const int frame = sequence->GetFirstFrame();
  CdnImage* image = sequence->GetFrame(frame);
  if (!image) return false;
  // The reserved temporary file stays until DeleteCubeFaces, so that no other
  // file can take the names derived from it.
  cubeFaceBase = MakeTempFileName(CdnString(), true);
  if (cubeFaceBase.IsEmpty()) {
    // Every path after a successful GetFrame must release the frame, this early return included.
    sequence->ReleaseFrame(frame);
    return false;
  }
  bool ok = false;
  try {
    ok = RenderFaces(*image, imageKind != ShotSpherical, cubeFaceBase, monitor);
  } catch (...) {
    ok = false;  // a raster that could not be allocated
  }
  sequence->ReleaseFrame(frame);
  if (ok) {
    faceChain = std::make_unique<CdnShot>();
    // Both settings must be in place before SetImage, which builds the face sequence from them.
    faceChain->interlaceMode = interlaceMode;
    faceChain->channelCode = channelCode;
    CdnShotImageDesc desc;
    desc.file = cubeFaceBase + CdnString(u"_[frblud]") + cubeFaceExtension;
    desc.kind = imageKind;
    desc.first = 0;
    desc.last = 5;
    desc.sequence = 1;
    ok = faceChain->SetImage(desc);
  }
  if (!ok) {
    // Also removes the faces written before the failure and the reserved file.
    DeleteCubeFaces();
    return false;
  }
  CdnShot& chain = *faceChain;
  chain.InitChainCameras();
  CdnCamParam src, face;
  // Only pose, aspect and the k values come from the panorama. Without a readable source camera
  // the faces keep the parameters from InitChainCameras.
  if (camera.GetCamParam(src, kFirstElementId) && chain.camera.GetCamParam(face, kFirstElementId)) {
    face.position = src.position;
    face.aspect = src.aspect;
    for (int i = 0; i < 3; ++i)
      face.k[i] = src.k[i];
    face.rotation = src.rotation;
    const int w = chain.GetWidth(), h = chain.GetHeight();
    face.focal = h * 0.5;
    face.principalX = w / 2;
    face.principalY = h / 2;
    chain.camera.SetCamParam(face, kFirstElementId);
  }
  return true;
}

void CdnShot::DeleteCubeFaces() {
  // The chain goes first so that its sequence is destroyed before the files it reads are removed.
  faceChain.reset();
  // An empty base means no files are reserved, so repeated calls do nothing more.
  if (cubeFaceBase.IsEmpty()) return;
  static constexpr const char16_t* kSuffixes[6] = {u"_b", u"_d", u"_f", u"_l", u"_r", u"_u"};
  for (const char16_t* s : kSuffixes)
    RemoveFile(cubeFaceBase + CdnString(s) + cubeFaceExtension);
  RemoveFile(cubeFaceBase);
  cubeFaceBase.Empty();
}

bool CdnShot::LoadFrameMetadata(std::int32_t frame, bool force) {
  if (frame == -1) frame = firstFrame;
  if (!sequence) return false;
  auto list = std::make_unique<CdnExifTagList>();
  const CdnString file = sequence->GetFrameFileName(frame);
  if (file.IsEmpty() || ReadCameraInfo(file, *list) == Failed) {
    if (!force) return false;
    // With force, whatever a failed read left in the list is cleared and an initialised list is
    // stored instead.
    ClearExifTagList(*list);
    InitExifTagList(*list);
  }
  // Ownership passes to the map, which deletes any earlier list for this frame, so pointers
  // obtained before become invalid.
  SetFrameMetadata(list.release(), frame);
  return true;
}

bool CdnShot::EnsureFrameMetadata(std::int32_t frame, bool force) {
  // Resolved before the lookup, because GetFrameMetadata takes -1 literally.
  if (frame == -1) frame = firstFrame;
  return GetFrameMetadata(frame) || LoadFrameMetadata(frame, force);
}

const CdnExifTagList* CdnShot::GetFrameMetadata(std::int32_t frame) const {
  // Uses find because indexing would add an empty entry for the frame.
  auto it = frameMetadata.find(frame);
  return it == frameMetadata.end() ? nullptr : it->second.get();
}

const CdnExifTagList* CdnShot::GetLoadedFrameMetadata(std::int32_t frame, bool force) {
  if (frame == -1) frame = firstFrame;
  EnsureFrameMetadata(frame, force);
  return GetFrameMetadata(frame);
}

void CdnShot::SetFrameMetadata(CdnExifTagList* metadata, std::int32_t frame) { frameMetadata[frame].reset(metadata); }

double CdnShot::GetFocal35mm(std::int32_t frame) {
  // Nothing is forced here, so an unreadable file gives -1, as does a missing tag.
  const CdnExifTagList* list = GetLoadedFrameMetadata(frame, false);
  double value = -1;
  if (!list || !GetExifReal(*list, TagFocal35, value)) return -1;
  return value;
}

}  // namespace database
}  // namespace zp
