// Readers of the photograph side of a scene document: camera descriptions
// into camera devices, free camera frames into camera nodes, shots with
// their image planes, camera frames, markers, contour masks, Exif records
// and equalisation, and the mosaic into a stitch with its hot spots.
#include "database/contours/CdnContour.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/io/CdnLoadReaders.h"
#include "database/io/CdnSceneContent.h"
#include "documents/scene/CdnmlDocument.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "geometry/camera/LensModels.h"
#include "imaging/camera/CdnExifTags.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPixelConversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace zp {
inline namespace database {

namespace {

// Multiplying degrees by this gives radians, so 180 becomes about 3.14159; the trigonometric calls
// below take radians while the document's field of view and Euler angles are in degrees.
constexpr double kShotDegrees = 0.017453292519943295;

// Focal length in pixels of a horizontal field of view over an image width.
double FocalOfFieldOfView(double width, double degrees) { return width * 0.5 / std::tan(degrees * 0.5 * kShotDegrees); }

// Document distortion law ("disto3d" 1 ... "disto35i" 6) to the law the
// saver wrote it from.
std::int32_t DistortionLawOfCode(std::int32_t code) {
  // A code outside 1 to 6, such as 0, ends in the default and reads like code 4, so a document
  // without a usable code still gets a law.
  switch (code) {
    case 1: return kDistortionP3Direct;     // "disto3d"
    case 2: return kDistortionP234Direct;   // "disto234d"
    case 3: return kDistortionP35Direct;    // "disto35d"
    case 4: return kDistortionP3Inverse;    // "disto3i"
    case 5: return kDistortionP234Inverse;  // "disto234i"
    case 6: return kDistortionP35Inverse;   // "disto35i"
    default: return kDistortionP3Inverse;
  }
}

// An empty path is refused before the file system is asked, and a directory fails the regular file
// test, so a candidate that names a folder is not taken for an image.
bool ShotFileExists(const CdnString& path) {
  struct stat info {};
  return !path.IsEmpty() && ::stat(CdnFsPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Applies a camera frame's position and orientation to a record.
void ApplyFramePose(const CdnmlCameraFrame* frame, CdnCamParam& camera) {
  // Translation and rotation are optional and independent: a missing one leaves the record's
  // position or rotation as it was.
  if (const CdnmlTranslation* t = frame->GetTranslation()) camera.position = {t->GetX(), t->GetY(), t->GetZ()};
  if (const CdnmlRotation* r = frame->GetRotation())
    camera.rotation = cdn_load::RotationFromEulerDegrees(r->GetX(), r->GetY(), r->GetZ());
}

// The panorama camera and the shared lens values of a stitch from the
// mosaic's first camera frame and the first camera device.
bool FillStitchCamera(CdnStitch& stitch, const CdnmlCameraFrame* frame, const CdnCameraDevice& device) {
  CdnCamParam& camera = stitch.panoramaCamera;
  // The width comes from the device and the angle from the frame. A width of 2000 with 90 degrees
  // gives 1000 / tan(45°), which is a focal length of 1000 pixels.
  camera.focal = FocalOfFieldOfView(device.GetImageWidth(), frame->GetFov());
  camera.k[0] = frame->GetRadialDistortion();
  camera.k[1] = frame->GetRadialDistortion2();
  camera.k[2] = frame->GetRadialDistortion3();
  camera.aspect = frame->GetPixelRatio();
  ApplyFramePose(frame, camera);
  stitch.hd = frame->GetHd();
  // The unit of this field depends on the camera model: an angle in radians when the model is not
  // 0, a length in pixels when it is. Whoever reads it has to look at cameraModel as well.
  stitch.focal = device.GetCameraModel() != 0 ? device.GetFieldOfView() * kShotDegrees : device.GetFocalPixels();
  device.GetDistortion(stitch.distortion);
  device.GetPrincipalPoint(stitch.principalX, stitch.principalY);
  stitch.radius = device.GetRadius();
  stitch.cameraModel = device.GetCameraModel();
  const std::int32_t fov = device.GetFieldOfViewStatus();
  // The device's status 1 becomes 0, 3 becomes 2, and whatever else it may be becomes 1. The two
  // statuses below use another scale, where 1 stays 1 and the rest become 2.
  stitch.focalStatus = fov == 1 ? 0 : fov == 3 ? 2 : 1;
  stitch.distortionStatus = device.GetDistortionStatus() == 1 ? 1 : 2;
  stitch.principalPointStatus = device.GetPrincipalPointStatus() == 1 ? 1 : 2;
  return true;
}

// The stitch that collects the shots while they are read: the selected one,
// else a new placeholder. Null when the load is to fail.
CdnStitch* PlaceholderStitch(CdnLoadContext& load, const CdnmlMosaic* mosaic) {
  CdnDatabase& db = load.database;
  // ReadShot calls this once per shot, so the selection carries the placeholder from one call to
  // the next: the first call creates and selects it, later ones find it here.
  CdnDequeIterator<std::int32_t> selection = db.GetSelection(KindStitch);
  if (!selection.IsDone())
    if (CdnStitch* selected = db.GetStitch(selection.Current())) return selected;
  auto stitch = std::make_unique<CdnStitch>();
  stitch->SetName(CdnString(u"dummy_stitch_for_load"));
  // Without a camera frame in the mosaic the placeholder keeps its default camera, and no camera
  // device is needed.
  if (const CdnmlCameraFrame* frame = mosaic->GetCameraFrame(0)) {
    const CdnCameraDevice* device = db.GetCameraDevice(kFirstElementId);
    if (!device) {
      db.FailLoad(CdnString(u"the mosaic has a camera but the project no camera description"));
      return nullptr;
    }
    FillStitchCamera(*stitch, frame, *device);
    // A camera model other than 0 is accepted in document kind 4 alone; in the other kinds the
    // load ends here, before the stitch reaches the database.
    if (device->GetCameraModel() != 0 && db.GetDocumentKind() != 4) {
      db.FailLoad(cdn_load::Named("the mosaic's camera description ", device->GetName(),
                                  " has a fish-eye lens, which this project cannot hold"));
      return nullptr;
    }
  }
  // The unique_ptr keeps ownership until the database has accepted the stitch. When the id is -1
  // the stitch is deleted on return, so release() has to stay after the check.
  const std::int32_t id = db.AddStitch(stitch.get(), true);
  if (id == -1) return nullptr;
  db.SelectOnly(id);
  return stitch.release();
}

// Marker kind letter -> (kind or -1 to keep a new marker's, category or -1).
void MarkerKindOfCode(std::int32_t code, std::int32_t& kind, std::int32_t& category, bool& manual) {
  // The outputs are set first because most codes fill only some of them. An unknown code leaves
  // -1, -1 and false, and ReadMarkers then keeps the marker's own kind and records no range.
  kind = -1;
  category = -1;
  manual = false;
  switch (code) {
    case 6: kind = CdnMarker::KindS, category = 0; break;   // "s"
    // Code 8 has a category but no kind: the marker keeps the kind it was constructed with, yet
    // its locator counts for range 1.
    case 8: category = 1; break;                            // "f"
    case 5: kind = CdnMarker::KindP, category = 2; break;   // "p"
    case 3: kind = CdnMarker::KindA, category = 3; break;   // "a"
    // Code 7 has no category, so such a marker widens no locator range; it is reported through the
    // shot's load flags instead.
    case 7: kind = CdnMarker::KindM, manual = true; break;  // "m"
    default: break;
  }
}

// Frame index of an image frame: the cube face, or t + the plane's first frame.
std::int32_t FrameIndexOf(const CdnmlImageFrame* frame, std::int32_t first) {
  // A face code wins over the frame number. The codes do not follow the index order: 2, 5, 4, 3,
  // 6, 7 give 0 to 5, the range that ReadShot sets for a cube.
  switch (frame->GetFace()) {
    case 2: return 0;  // "f"
    case 5: return 1;  // "l"
    case 4: return 2;  // "b"
    case 3: return 3;  // "r"
    case 6: return 4;  // "u"
    case 7: return 5;  // "d"
    // The sum is formed in 64 bits so that two large document values cannot overflow a signed int.
    // Frame 3 in a plane that starts at 10 gives index 13.
    default: return static_cast<std::int32_t>(static_cast<std::int64_t>(frame->GetFrame()) + first);
  }
}

// Needs a shot that already has its size and its database id, since positions are scaled by the
// size and markers are filed under the id. Returns false as soon as the database refuses a marker;
// those added before it are not taken back here.
bool ReadMarkers(CdnLoadContext& load, CdnShot* shot, const CdnmlShot* element, const CdnmlImagePlane* plane) {
  CdnDatabase& db = load.database;
  const bool old = load.database.IsOldCoordinates();
  // Three coordinate conventions meet below: old coordinates with y counted from the other edge,
  // plain 2D values before 1.4.0, and from then on percentages or 3D points.
  const bool before140 = load.version < CdnStringVer(u"1.4.0");
  const double width = shot->GetWidth(), height = shot->GetHeight();
  std::int32_t highestRl = 0;
  // The bounds start inverted, so a category without markers ends with low above high, which is
  // how the loop at the end recognises it.
  std::int32_t low[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, high[4] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  for (std::size_t f = 0; f < plane->GetImageFrameCount(); ++f) {
    const CdnmlImageFrame* frame = plane->GetImageFrame(f);
    const std::int32_t index = FrameIndexOf(frame, plane->GetFirstFrame());
    // The counter follows the highest value over all frames, whatever their order: values 4, 9, 2
    // leave it at 10.
    if (frame->GetRl() > highestRl) {
      highestRl = frame->GetRl();
      // The marker counter stays a positive int at the last rl.
      shot->SetMarkerCounter(highestRl < INT_MAX ? highestRl + 1 : INT_MAX);
    }
    // Chosen once per image frame, so the markers of one frame share it: 0 when the frame's rl is
    // positive, 4 otherwise.
    const std::int32_t first = frame->GetRl() > 0 ? 0 : 4;
    for (std::size_t m = 0; m < frame->GetMarkerCount(); ++m) {
      const CdnmlMarker* e = frame->GetMarker(m);
      // The shifted id is used both for AddMarker and for the ranges, so the two agree when the
      // document's locators are moved by an offset.
      const std::int32_t locator = CdnLoadContext::Shift(e->GetLocatorId(), load.locatorOffset, KindLocator);
      CdnMarker marker;
      // Old documents are flipped vertically: with a height of 3000 a stored y of 1000 becomes
      // 2000. In newer ones with dimension 1 the values are percentages, so x 25 in a width of
      // 4000 is 1000 pixels.
      if (old)
        marker.SetPosition2D(e->GetX(), element->GetHeight() - e->GetY());
      else if (before140)
        marker.SetPosition2D(e->GetX(), e->GetY());
      else if (e->GetDimension() == 1)
        marker.SetPosition2D(e->GetX() * width / 100.0, e->GetY() * height / 100.0);
      else
        marker.SetPosition3D(e->GetX(), e->GetY(), e->GetZ());
      marker.re = e->GetRe();
      marker.cs = e->GetCs();
      marker.sc = e->GetSc();
      marker.ls = static_cast<std::int32_t>(e->GetLs());
      std::int32_t kind, category;
      bool manual;
      MarkerKindOfCode(e->GetKind(), kind, category, manual);
      // -1 means that the code does not decide the kind, so the marker's default must not be
      // overwritten.
      if (kind >= 0) marker.kind = kind;
      // Bit 0 reports a marker of code 7. BuildStitch later looks at whether the flags are still
      // 0, so the bits set in this function also steer the stitch.
      if (manual) shot->SetLoadFlags(shot->GetLoadFlags() | 1u);
      if (category >= 0) {
        low[category] = std::min(low[category], locator);
        high[category] = std::max(high[category], locator);
      }
      if (!db.AddMarker(marker, first, index, shot->GetId(), locator)) return false;
    }
  }
  bool any = false;
  CdnLocatorRanges ranges;
  for (int c = 0; c < 4; ++c) {
    if (low[c] > high[c]) continue;
    any = true;
    ranges.range[c] = {low[c], high[c]};
    // Categories 1, 2 and 3 set bits 1, 2 and 3, which are the values 2, 4 and 8. Category 0 sets
    // none, because bit 0 belongs to the manual markers.
    if (c > 0) shot->SetLoadFlags(shot->GetLoadFlags() | (1u << c));
  }
  // The shot's entry is replaced only when a category was seen. Categories without markers keep
  // the default range of CdnLocatorRanges.
  if (any) db.GetMarkerDatabase().RangesOf(shot->GetId()) = ranges;
  return true;
}

void ReadEqualization(CdnShot* shot, const CdnmlEqualizationFunction* equalization) {
  shot->SetEqualizationGain(static_cast<float>(equalization->GetGain()));
  auto table = std::make_unique<CdnEqualizationTable>();
  // Records are stored by pair id, so when two pairs carry the same id the later one replaces the
  // earlier.
  for (std::size_t i = 0; i < equalization->GetPairFunctionCount(); ++i) {
    const CdnmlPairEqualizationFunc* pair = equalization->GetPairFunction(i);
    CdnEqualizationRecord record;
    // Just the first lookup table of a pair is read; a pair without one is still stored, with an
    // empty value list.
    if (const CdnmlLookupTable* lut = pair->GetLookupTable(0))
      for (std::size_t v = 0; v < lut->GetValueCount(); ++v)
        record.values.push_back(lut->GetValue(v));
    record.ml = pair->GetLevel();
    record.x = pair->GetX();
    record.y = pair->GetY();
    record.dx = pair->GetDx();
    record.dy = pair->GetDy();
    record.w = pair->GetWidth();
    record.h = pair->GetHeight();
    (*table)[pair->GetId()] = std::move(record);
  }
  // The shot receives the table as a raw pointer, and does so even when the element held no pairs.
  shot->SetEqualization(table.release());
}

// Tags are merged per frame: several Exif elements for the same frame add to one list, and a tag
// written again replaces or joins what the list already held through the SetExif calls.
void ReadExif(CdnShot* shot, const CdnmlImagePlane* plane) {
  for (std::size_t i = 0; i < plane->GetExifCount(); ++i) {
    const CdnmlExif* exif = plane->GetExif(i);
    const std::int32_t frame = exif->GetFrame();
    auto tags = std::make_unique<CdnExifTagList>();
    // Works on a copy of the frame's present list, so the list the shot holds is not edited in
    // place; the finished copy is handed over at the end. A frame without a list starts from an
    // initialised one.
    if (const CdnExifTagList* existing = shot->GetFrameMetadata(frame))
      *tags = *existing;
    else
      InitExifTagList(*tags);
    // Tag names are decimal numbers. Empty names, other characters and more than nine digits are
    // refused; nine digits reach at most 999999999, which fits an int, so stoi cannot throw. "271"
    // gives 271, while "0x10f" is skipped.
    auto tagOf = [](const CdnString& name, int& tag) {
      const std::string text = name.ToUtf8();
      if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
      tag = std::stoi(text);
      return true;
    };
    int tag;
    // The numbers 3, 5 and 2 passed in these three loops are the Exif field types SHORT, RATIONAL
    // and ASCII.
    for (std::size_t v = 0; v < exif->GetIntegerValueCount(); ++v)
      if (tagOf(exif->GetIntegerValue(v)->GetName(), tag))
        SetExifShort(*tags, tag, 3, exif->GetIntegerValue(v)->GetValue());
    for (std::size_t v = 0; v < exif->GetRealValueCount(); ++v)
      if (tagOf(exif->GetRealValue(v)->GetName(), tag)) SetExifReal(*tags, tag, 5, exif->GetRealValue(v)->GetValue());
    for (std::size_t v = 0; v < exif->GetStringValueCount(); ++v)
      if (tagOf(exif->GetStringValue(v)->GetName(), tag))
        SetExifString(*tags, tag, 2, exif->GetStringValue(v)->GetValue());
    shot->SetFrameMetadata(tags.release(), frame);
    shot->MarkFrame(frame);
  }
}

// Turns the contour masks of the image frames into named polygons, registers each with the
// database and then attaches it to the shot's mask.
void ReadContourMasks(CdnLoadContext& load, CdnShot* shot, const CdnmlImagePlane* plane) {
  // The cast also yields null when the shot has no mask; in both cases the contours are ignored
  // and the load goes on.
  auto* mask = dynamic_cast<CdnMaskContour*>(shot->GetMask());
  if (!mask) return;
  for (std::size_t f = 0; f < plane->GetImageFrameCount(); ++f) {
    const CdnmlImageFrame* frame = plane->GetImageFrame(f);
    for (std::size_t c = 0; c < frame->GetContourMaskCount(); ++c) {
      const CdnmlContourMask* element = frame->GetContourMask(c);
      auto polygon = std::make_unique<CdnPolygon2D>();
      const CdnString& name = element->GetName();
      polygon->SetName(name);
      // The mode is not stored as a value of its own but is recognised by a part of the name, so
      // the name must be kept unchanged. A name without one of the four parts leaves the polygon's
      // default mode.
      if (name.Find(CdnString(u"_exclude_onlyzoneinthisshot")) >= 0)
        polygon->SetMaskMode(0);
      else if (name.Find(CdnString(u"_exclude_onlyzoneinothershots")) >= 0)
        polygon->SetMaskMode(1);
      else if (name.Find(CdnString(u"_inversepolygons")) >= 0)
        polygon->SetMaskMode(2);
      else if (name.Find(CdnString(u"_inverseexclusivepolygons")) >= 0)
        polygon->SetMaskMode(3);
      for (std::size_t v = 0; v < element->GetVertexCount(); ++v)
        polygon->AddNode({element->GetVertex(v)->GetX(), element->GetVertex(v)->GetY()});
      // The id is needed before the mask can refer to the polygon. When the database refuses it,
      // the unique_ptr deletes the polygon and the next contour is tried, so one bad outline does
      // not fail the load.
      const std::int32_t id = load.database.AddContour(polygon.get(), false);
      if (id == -1) continue;
      mask->SetContour(static_cast<std::int32_t>(f), id, polygon.release());
    }
  }
}

// The first of the nadir image's candidate paths that exists; empty when none.
CdnString FindNadirImage(CdnLoadContext& load, const CdnString& img) {
  const CdnString native = NormalizeSeparators(img);
  const CdnString rootPath = load.root->GetPath();
  std::vector<CdnString> candidates;
  // An absolute path is the sole candidate. A relative one gives up to four, and their order
  // decides when more than one exists.
  if (IsAbsolutePath(native)) {
    candidates.push_back(native);
  } else {
    // The root's own path goes ahead of the document path in both pairs, and is left out when it
    // is empty.
    if (!rootPath.IsEmpty()) candidates.push_back(MakeAbsolutePath(native, rootPath));
    candidates.push_back(MakeAbsolutePath(native, load.documentPath));
    if (!rootPath.IsEmpty()) candidates.push_back(JoinPath(GetDirectoryPart(rootPath), native));
    candidates.push_back(JoinPath(GetDirectoryPart(load.documentPath), native));
  }
  for (const CdnString& candidate : candidates)
    if (ShotFileExists(candidate)) return candidate;
  // On an empty result ReadShot sets no alternate file and passes the image path from the document
  // to the loaded handler.
  return CdnString();
}

CdnString RenderNadir(CdnShot* shot, const CdnString& found);

// The nadir image warped into the shot's geometry, written to a private
// temporary TIFF; its path, or empty when the image cannot be read or written,
// or a raster of the shot's size or the image's cannot be allocated.
CdnString RenderNadirToTemporary(CdnShot* shot, const CdnString& found) {
  // The catch takes every exception, so a failed allocation or a throwing loader costs the shot
  // its warped image but not the whole load.
  try {
    return RenderNadir(shot, found);
  } catch (...) {
    return CdnString();
  }
}

CdnString RenderNadir(CdnShot* shot, const CdnString& found) {
  CdnCamParam camera;
  // The warp depends on the shot's first record, so the device and the camera frames must have
  // been applied before this runs.
  if (!shot->GetCamera().GetCamParam(camera, kFirstElementId)) return CdnString();
  const std::int32_t width = shot->GetWidth(), height = shot->GetHeight();
  if (width <= 0 || height <= 0) return CdnString();
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> source(loaders.Load(found));
  if (!source) return CdnString();
  // The conversion is required because RenderNadirImage works on RGBA images alone and otherwise
  // returns without drawing.
  std::unique_ptr<CdnImage> rgba(MakeConvertedImage(PixelRGBA, *source));
  if (!rgba) return CdnString();
  // The target has the shot's size, not the source's, and starts filled with 0; pixels that the
  // warp does not reach keep that value.
  CdnImageRGBA target(width, height, 0);
  CdnDatabase::RenderNadirImage(*rgba, target, camera);
  const CdnString path = MakeTempFileName(CdnString(), true);
  if (path.IsEmpty()) return CdnString();
  CdnTIFFSaver saver;
  if (!saver.Save(&target, path)) {
    // A failed save may leave a partial file behind, so it is removed before the empty path is
    // returned. After a successful save the file stays and the caller works with its path.
    std::remove(CdnFsPath(path).c_str());
    return CdnString();
  }
  return path;
}

// The parameter record of the shot's first frame, filled from its camera
// device. A shot without camera frames of its own (focalInPixels) takes the
// device's angle of view as its focal length in pixels: no frame's fovx
// replaces the device's angle there.
void ApplyDeviceToFirstFrame(CdnLoadContext& load, CdnShot* shot, bool focalInPixels) {
  // Runs after InitChainCameras, which supplies the record, and before ReadCameraFrames, whose
  // values then replace the device's for the frames the document lists.
  CdnCamera& camera = shot->GetCamera();
  const std::int32_t deviceId = camera.GetCameraDeviceId();
  // The ids 0 and kFirstElementId are treated as having no device of the shot's own; the record
  // then stays at its defaults.
  const CdnCameraDevice* device =
      deviceId == 0 || deviceId == kFirstElementId ? nullptr : load.database.GetCameraDevice(deviceId);
  if (!device) return;
  CdnCamParam record;
  // The existing record is read first so that fields the device does not supply, such as the pose,
  // survive the write at the end.
  camera.GetCamParam(record, kFirstElementId);
  record.type = device->GetCameraType();
  device->GetDistortion(record.k);
  const double fov = device->GetFieldOfView();
  // The conversion to pixels is limited to angles strictly between 0 and 180 degrees, where half
  // the angle has a positive, finite tangent. A width of 3000 with 60 degrees gives 1500 /
  // tan(30°), about 2598. In the other cases the field receives the angle in degrees.
  record.focal = focalInPixels && !IsFishEyeType(record.type) && shot->GetWidth() > 0 && fov > 0 && fov < 180
                     ? FocalOfFieldOfView(shot->GetWidth(), fov)
                     : fov;
  record.fishEyeRadius = device->GetRadius();
  double px, py;
  device->GetPrincipalPoint(px, py);
  // The device holds the principal point as a fraction of the image: 0.5 in a width of 4000
  // becomes 2000 pixels.
  record.principalX = px * shot->GetWidth();
  record.principalY = py * shot->GetHeight();
  // Documents up to and including 1.4.1 have their fish-eye angle set from the device, in radians.
  // It comes after the focal and radius assignments so that these do not overwrite what it sets.
  if (IsFishEyeType(record.type) && load.version <= CdnStringVer(u"1.4.1"))
    record.SetFishEyeFov(device->GetRadius(), device->GetFieldOfView() * kShotDegrees);
  camera.SetCamParam(record, kFirstElementId);
}

// Writes the document's camera frames over the records that the shot already has. The records are
// created beforehand by InitChainCameras; none is added here.
void ReadCameraFrames(CdnLoadContext& load, CdnShot* shot, const CdnmlShot* element, const CdnmlImagePlane* plane) {
  CdnCamera& camera = shot->GetCamera();
  const std::int32_t deviceId = camera.GetCameraDeviceId();
  const CdnCameraDevice* device =
      deviceId == 0 || deviceId == kFirstElementId ? nullptr : load.database.GetCameraDevice(deviceId);
  // For these shots the angle of the device is used and the frame's own is ignored. The null test
  // on the device also protects its use inside the loop.
  const bool oldFishEye = device && IsFishEyeType(device->GetCameraType()) && load.version <= CdnStringVer(u"1.4.1");
  const bool old = load.database.IsOldCoordinates();
  const double width = shot->GetWidth(), height = shot->GetHeight();
  for (std::size_t i = 0; i < element->GetCameraFrameCount(); ++i) {
    const CdnmlCameraFrame* frame = element->GetCameraFrame(i);
    // Time is relative to the plane's first frame, so time 4 in a plane that starts at 100
    // addresses frame 104. The sum is made in 64 bits to avoid signed overflow.
    const std::int32_t index =
        static_cast<std::int32_t>(static_cast<std::int64_t>(frame->GetTime()) + plane->GetFirstFrame());
    CdnCamParam record;
    // Frames for which the shot has no record are skipped. For the rest, fields not set below,
    // such as the camera type and the fish-eye radius, keep the value from the record.
    if (!camera.GetCamParam(record, index)) continue;
    record.focal = oldFishEye ? device->GetFieldOfView() : FocalOfFieldOfView(width, frame->GetFov());
    record.k[0] = frame->GetRadialDistortion();
    record.k[1] = frame->GetRadialDistortion2();
    record.k[2] = frame->GetRadialDistortion3();
    record.valid = frame->GetValid();
    record.aspect = frame->GetPixelRatio();
    record.principalX = frame->GetPrincipalPointX() * width;
    // Old coordinates measure the fraction from the other edge: 0.4 becomes 0.6 before it is
    // scaled by the height.
    record.principalY = (old ? 1.0 - frame->GetPrincipalPointY() : frame->GetPrincipalPointY()) * height;
    if (const CdnmlTranslation* t = frame->GetTranslation()) record.position = {t->GetX(), t->GetY(), t->GetZ()};
    const CdnmlRotation* r = frame->GetRotation();
    // A missing rotation is reset to that of zero angles, which is not the identity because of the
    // axis flip in RotationFromEulerDegrees. A missing translation, in contrast, leaves the
    // position alone.
    record.rotation = r ? cdn_load::RotationFromEulerDegrees(r->GetX(), r->GetY(), r->GetZ())
                        : cdn_load::RotationFromEulerDegrees(0, 0, 0);
    camera.SetCamParam(record, index);
  }
}

// The device's image size follows the shot's.
void MatchDeviceSize(CdnLoadContext& load, CdnShot* shot, std::int32_t width, std::int32_t height) {
  // ReadShot calls this twice: with the document's size before the shot is added, and again with
  // the shot's size once the image has been looked for.
  const std::int32_t deviceId = shot->GetCamera().GetCameraDeviceId();
  if (deviceId == 0 || deviceId == kFirstElementId) return;
  if (CdnCameraDevice* device = load.database.GetCameraDevice(deviceId))
    if (device->GetImageWidth() != width || device->GetImageHeight() != height) device->SetImageSize(width, height);
}

}  // namespace

namespace cdn_load {

// Angles are in degrees. The matrices for x, y and z are built separately and multiplied in a
// fixed order, so the arguments cannot be swapped for one another.
CdnMatrix33 RotationFromEulerDegrees(double x, double y, double z) {
  const double a = x * kShotDegrees, b = y * kShotDegrees, c = z * kShotDegrees;
  // The code relies on a new matrix being the identity: only the entries that differ from it are
  // assigned.
  CdnMatrix33 mx, my, mz, flip;
  mx(1, 1) = std::cos(a), mx(1, 2) = -std::sin(a), mx(2, 1) = std::sin(a), mx(2, 2) = std::cos(a);
  my(0, 0) = std::cos(b), my(0, 2) = std::sin(b), my(2, 0) = -std::sin(b), my(2, 2) = std::cos(b);
  mz(0, 0) = std::cos(c), mz(0, 1) = -std::sin(c), mz(1, 0) = std::sin(c), mz(1, 1) = std::cos(c);
  flip(1, 1) = -1, flip(2, 2) = -1;
  // Applied to a column vector, the flip of y and z acts first, then x, y and z. Zero angles give
  // the diagonal 1, -1, -1, and x 0, y 0, z 90 gives the rows (0, 1, 0), (1, 0, 0), (0, 0, -1).
  return mz * my * mx * flip;
}

// The caller receives ownership of a new device that is not yet in the database, or null when the
// document kind does not take the lens type.
CdnCameraDevice* ReadCameraDevice(CdnLoadContext& load, const CdnmlCameraInfo* info) {
  CdnDatabase& db = load.database;
  const std::int32_t type = info->GetType();
  // Types 2 to 5 are limited to document kind 4. The test precedes the allocation, so nothing has
  // to be undone.
  if (type >= 2 && type <= 5 && db.GetDocumentKind() != 4) return nullptr;
  auto device = std::make_unique<CdnCameraDevice>();
  device->SetName(info->GetName().IsEmpty() ? CdnString(u"Camera Device") : info->GetName());
  device->SetFilmBack(CameraStatusFromCode(info->GetFilmBackStatus()), info->GetFilmBackWidth(),
                      info->GetFilmBackHeight());
  device->SetFieldOfView(CameraStatusFromCode(info->GetFovStatus()), info->GetFov());
  device->SetDistortion(CameraStatusFromCode(info->GetDistortionStatus()), info->GetRadialDistortion(),
                        info->GetRadialDistortion2(), info->GetRadialDistortion3());
  std::int32_t lens;
  // Type 3 shares the default with unknown types, although the test above counts it among the
  // restricted ones.
  switch (type) {
    case 1: lens = kProjectionRectilinear; break;
    case 2:
    case 4:
    case 5: lens = kProjectionFishEye; break;
    default: lens = kCameraTypeFishEye186; break;
  }
  // The rectilinear and fish-eye projections are combined with a distortion law into a full camera
  // type. kCameraTypeFishEye186 is used as it is and takes no law.
  if (lens != kCameraTypeFishEye186) {
    const CdnString app = db.GetApplicationName();
    const bool before140 = load.version < CdnStringVer(u"1.4.0");
    std::int32_t law;
    // Before 1.4.0 the law follows from the application that wrote the document, and the stored
    // distortion code is ignored. Both conditions are needed: from 1.4.0 on the stored code
    // counts, whatever the name.
    if (app.Find(CdnString(u"Facetor")) >= 0 && before140)
      law = kDistortionP3Inverse;
    else if (app.Find(CdnString(u"Strelmo")) >= 0 && before140)
      law = kDistortionP234Inverse;
    else
      law = DistortionLawOfCode(info->GetDistortionType());
    lens = MakeCameraType(lens, law);
  }
  device->SetLensType(lens);
  // The same vertical flip as in ReadCameraFrames, here on the fraction itself, since the device
  // keeps the principal point relative to the image size.
  const double ppy = load.database.IsOldCoordinates() ? 1.0 - info->GetPrincipalPointY() : info->GetPrincipalPointY();
  device->SetPrincipalPoint(CameraStatusFromCode(info->GetPrincipalPointStatus()), info->GetPrincipalPointX(), ppy);
  device->SetImageSize(info->GetWidth(), info->GetHeight());
  device->SetHd(info->GetHd());
  device->SetRadius(CameraStatusFromCode(info->GetRadiusStatus()), info->GetRadius());
  device->SetCameraModel(CameraModelFromCode(type));
  if (const CdnmlCameraResponse* response = info->GetCameraResponse())
    if (const CdnmlFunc* func = response->GetFunc()) {
      std::vector<float> values;
      // A sample may have several components; the first is taken as the response value. Empty
      // samples are dropped, so the list can be shorter than the sample count.
      for (std::size_t i = 0; i < func->GetSampleCount(); ++i) {
        const std::vector<double> sample = func->GetSample(i);
        if (!sample.empty()) values.push_back(static_cast<float>(sample[0]));
      }
      device->SetFunctionValues(values);
    }
  return device.release();
}

// A camera that cannot be created, for want of scene content or of a node, is passed over with
// true. False is left for the case where the database refuses the node.
bool ReadFreeCamera(CdnLoadContext& load, const CdnmlCameraFrame* frame) {
  CdnSceneContent_Itf* content = load.content;
  if (!content) return true;
  CdnEntity* node = content->CreateFreeCamera(frame->GetFov());
  if (!node) return true;
  node->SetName(frame->GetName().IsEmpty() ? CdnString(u"Camera") : frame->GetName());
  CdnSceneTransform transform;
  // Starting from the new node's own transform lets a frame without translation or rotation keep
  // the node's values for that part.
  content->GetTransform(node, transform);
  if (const CdnmlTranslation* t = frame->GetTranslation()) transform.translation = {t->GetX(), t->GetY(), t->GetZ()};
  // The scene node takes the three angles themselves, in radians, so neither the rotation matrix
  // nor its axis flip is involved here.
  if (const CdnmlRotation* r = frame->GetRotation())
    transform.rotation = {r->GetX() * kShotDegrees, r->GetY() * kShotDegrees, r->GetZ() * kShotDegrees};
  content->SetTransform(node, transform);
  // Until the database accepts it the node belongs to this function, which is why it is deleted on
  // refusal. Attaching it to the group follows afterwards, so a refused node never becomes a
  // child.
  if (load.database.AddEntity(node, true) == -1) {
    delete node;
    return false;
  }
  if (load.group)
    if (CdnEntity* parent = content->GetGroupNode(load.group)) content->AddChild(parent, node);
  return true;
}

// The order of the steps matters: size and device first, then the shot enters the database and
// gets its id, then image and frame range, markers, camera records, the search for the image, and
// last the masks and Exif data.
bool ReadShot(CdnLoadContext& load, const CdnmlShot* element, bool withIds) {
  CdnDatabase& db = load.database;
  CdnShot* shot = db.GetCreateShotHandler()->CreateShot();
  if (!shot) return false;
  // Guards the new shot against the early return when the database does not take it.
  std::unique_ptr<CdnShot> owned(shot);
  shot->SetName(element->GetName().IsEmpty() ? CdnString(u"Shot") : element->GetName());
  const std::int32_t width = element->GetWidth(), height = element->GetHeight();
  shot->SetImageSize(width, height);
  // The codes are not simply one less than the code: 2 gives 1, 3 gives 3 and 4 gives 2, with 0
  // for the rest.
  switch (element->GetRotation()) {
    case 2: shot->SetRotation(1); break;
    case 3: shot->SetRotation(3); break;
    case 4: shot->SetRotation(2); break;
    default: shot->SetRotation(0); break;
  }
  shot->SetRowColumn(element->GetRow(), element->GetColumn());
  shot->SetTfFlag(element->GetTf());
  shot->SetZ(element->GetZ());
  // A stored 0 means no camera device. It must be tested before the shift, which is meant for real
  // ids.
  if (element->GetCameraInfoId() != 0) {
    shot->GetCamera().SetCameraDeviceId(
        CdnLoadContext::Shift(element->GetCameraInfoId(), load.deviceOffset, KindCameraDevice));
    MatchDeviceSize(load, shot, width, height);
  }
  // With ids the document's own number is kept, moved by the offset, and can clash with a photo
  // already present; otherwise the database hands out the id.
  const bool added =
      withIds ? db.AddShotWithId(shot, CdnLoadContext::Shift(element->GetId(), load.shotOffset, KindShot), true)
              : db.AddShot(shot, true) != -1;
  if (!added) return db.FailLoad(cdn_load::Numbered("two photos have the id ", element->GetId(), ""));
  // From here on the database holds the shot, so later failures return without deleting it.
  owned.release();
  const std::int32_t shotId = shot->GetId();

  // The placeholder is used only while a document is opened and has a mosaic. A shot joins it when
  // its id is in the mosaic's list, compared after the shift because shotId is already shifted.
  if (const CdnmlMosaic* mosaic = load.root->GetMosaic(); mosaic && load.open) {
    CdnStitch* stitch = PlaceholderStitch(load, mosaic);
    if (!stitch) return false;
    for (int stored : mosaic->GetShotIdList())
      if (CdnLoadContext::Shift(stored, load.shotOffset, KindShot) == shotId) stitch->shots[shotId] = shot;
  }

  const CdnmlImagePlane* plane = element->GetImagePlane();
  if (!plane) return db.FailLoad(cdn_load::Named("the photo ", shot->GetName(), " has no image plane"));
  const CdnString img = plane->GetImage();
  std::int32_t kind;
  switch (plane->GetKind()) {
    case 1: kind = ShotPlane; break;
    case 2: kind = ShotCube; break;
    case 3: kind = ShotCylindrical; break;
    case 5: kind = ShotSpherical; break;
    case 6: kind = ShotNadir; break;
    default: kind = ShotPlain; break;
  }
  // A plane with a single image frame is a still image; from two image frames on, the range and
  // step are passed along in the description.
  const bool sequence = kind == ShotPlane && plane->GetImageFrameCount() > 1;
  CdnShotImageDesc desc;
  desc.file = img;
  desc.kind = kind;
  desc.sequence = sequence ? 1 : 0;
  if (sequence) {
    desc.first = plane->GetFirstFrame();
    desc.last = plane->GetLastFrame();
    desc.step = plane->GetStep();
  }
  // If the shot refuses the full description, the file name and kind are still set, so the shot
  // keeps a reference to its image.
  if (!shot->SetImage(desc)) shot->SetImageFile(img, kind);
  shot->SetKind(kind);
  if (kind == ShotNadir) {
    shot->SetOverlayMode(2);
    shot->SetChannelCode(8);
  }
  if (kind == ShotCube && !sequence) {
    const CdnString extension = GetExtension(img);
    // The length test makes this an exact comparison: together with a match at position 0, three
    // characters can only be "mov" in upper or lower case.
    if (extension.ToUtf8().size() == 3 && FindNoCase(extension, CdnString(u"mov")) == 0) shot->SetKind(ShotCubeMovie);
    // A cube has one frame per face, and 0 to 5 are the indices that FrameIndexOf returns for the
    // faces. The document's own range is not used.
    shot->SetFrameRange(0, 5, 1);
  } else {
    shot->SetFrameRange(plane->GetFirstFrame(), plane->GetLastFrame(), plane->GetStep());
  }
  // What the saver wrote for every kind, image sequences and cubes included.
  shot->SetEb(static_cast<float>(plane->GetEb()));
  switch (plane->GetInterlaceMode()) {
    case 2: shot->SetInterlaceMode(1); break;
    case 3: shot->SetInterlaceMode(2); break;
    default: shot->SetInterlaceMode(0); break;
  }
  if (!ReadMarkers(load, shot, element, plane))
    return db.FailLoad(cdn_load::Named("the markers of the photo ", shot->GetName(), " could not be read"));
  if (const CdnmlEqualizationFunction* equalization = plane->GetEqualization()) ReadEqualization(shot, equalization);

  // Every frame gets default parameters, also in a shot without camera
  // frames (older documents): without a record for its first frame the shot
  // could not be saved again. A document's shots together get no more
  // records than the longest shot may have, so that a small file cannot
  // make the load take all memory.
  load.frameRecords += std::max<std::int64_t>(0, std::int64_t{shot->GetLastFrame()} - shot->GetFirstFrame() + 1);
  // Checked before InitChainCameras creates the records. The total runs over the shots read so
  // far: a shot from 0 to 99 adds 100, and a range that ends before it starts adds nothing. The
  // 64-bit arithmetic keeps extreme bounds from overflowing.
  if (load.frameRecords > CdnShot::kMaxFrameCount)
    return db.FailLoad(cdn_load::Numbered("the photos hold more than ", CdnShot::kMaxFrameCount, " frames together"));
  shot->InitChainCameras();
  if (element->GetCameraFrameCount() == 0) load.shotsWithoutFrames.insert(shotId);
  // The device goes first and the camera frames second, so a frame's own values win. Reversing the
  // two calls would put the device's lens values back into the first frame.
  ApplyDeviceToFirstFrame(load, shot, element->GetCameraFrameCount() == 0);
  ReadCameraFrames(load, shot, element, plane);
  CdnString firstBase = load.internalPath, imagePath = img;
  // The nadir image is warped with the camera as read: before its frames
  // are read a shot has only the default rectilinear record.
  if (kind == ShotNadir) {
    const CdnString found = FindNadirImage(load, img);
    CdnCamParam first;
    if (!found.IsEmpty()) {
      // A rectilinear first record needs no warp, so the file that was found is used directly as
      // the alternate image.
      if (shot->GetCamera().GetCamParam(first, kFirstElementId) && IsRectilinearType(first.type)) {
        shot->SetAlternateImageFile(found);
      } else {
        const CdnString rendered = RenderNadirToTemporary(shot, found);
        // After a successful warp the roles change: the document's path becomes the alternate file
        // and the temporary one goes to the loaded handler. If the warp fails, both stay as they
        // were.
        if (!rendered.IsEmpty()) {
          shot->SetAlternateImageFile(img);
          imagePath = rendered;
        }
      }
      // Replaces the internal path as the place where the handler starts, but only when the nadir
      // image was found.
      firstBase = JoinPath(NormalizeSeparators(GetDirectoryPart(found)), GetFileNameAndExtension(found));
    }
  } else {
    shot->SetImageHash(plane->GetHash());
  }
  // A missing image does not fail the load; the shot is kept and marked as having none. Without a
  // handler the mark is not touched.
  if (CdnShotLoadedHandler* handler = db.GetShotLoadedHandler())
    if (!handler->ShotLoaded(shot, firstBase, load.root->GetPath(), imagePath)) shot->SetImagePresent(false);
  // After the search for the image, which points the shot at each candidate
  // file anew; a current frame outside the range is refused by the shot.
  shot->SetCurrentFrame(plane->GetCurrentFrame());
  // Reads the size from the shot again instead of reusing the document's values, so the device
  // follows the size that holds after the image search. Nadir shots are left out.
  if (kind != ShotNadir && element->GetCameraInfoId() != 0)
    MatchDeviceSize(load, shot, shot->GetWidth(), shot->GetHeight());

  ReadContourMasks(load, shot, plane);
  ReadExif(shot, plane);
  ++load.done;
  load.Progress(2);
  return true;
}

// Precondition: the document has a mosaic, and its shots and camera devices are already in the
// database, since they are looked up by id here. Several failures end the whole load, while
// incomplete hot spots and render areas are merely skipped.
bool BuildStitch(CdnLoadContext& load) {
  CdnDatabase& db = load.database;
  const CdnmlMosaic* mosaic = load.root->GetMosaic();
  auto stitch = std::make_unique<CdnStitch>();
  stitch->SetName(mosaic->GetName());
  for (int stored : mosaic->GetShotIdList()) {
    const std::int32_t id = CdnLoadContext::Shift(stored, load.shotOffset, KindShot);
    CdnShot* shot = db.GetShot(id);
    if (!shot)
      return db.FailLoad(
          cdn_load::Numbered("the mosaic names the photo ", stored, ", which the project does not hold"));
    stitch->shots[id] = shot;
    // Only flags that are still 0 are changed, so the bits that ReadMarkers derived from the
    // markers are kept.
    if (shot->GetLoadFlags() == 0) shot->SetLoadFlags(1);
  }
  for (std::size_t i = 0; i < mosaic->GetStitchingCount(); ++i) {
    const CdnmlStitching* pair = mosaic->GetStitching(i);
    // A stored 0 names no shot, whatever the offset.
    const std::int32_t a =
        pair->GetShot1() != 0 ? CdnLoadContext::Shift(pair->GetShot1(), load.shotOffset, KindShot) : 0;
    const std::int32_t b =
        pair->GetShot2() != 0 ? CdnLoadContext::Shift(pair->GetShot2(), load.shotOffset, KindShot) : 0;
    // An id whose serial part is 0 names no shot, even when the other bits are set.
    const bool hasA = (a & kElementSerialMask) != 0, hasB = (b & kElementSerialMask) != 0;
    // Links are kept in both directions: shots 3 and 7 set [3][7] and [7][3]. A pair with one
    // shot, or the same shot twice, sets [3][3], so a shot without a partner is still known to the
    // groups.
    if (hasA && hasB && a != b) {
      stitch->links[a][b] = true;
      stitch->links[b][a] = true;
    } else if (hasA || hasB) {
      const std::int32_t only = hasA ? a : b;
      stitch->links[only][only] = true;
    }
  }
  // Must follow the loop, because the groups are computed from the finished links.
  stitch->ComputeGroups();

  const CdnCameraDevice* device = nullptr;
  if (const CdnmlCameraFrame* frame = mosaic->GetCameraFrame(0)) {
    device = db.GetCameraDevice(kFirstElementId);
    if (!device) return db.FailLoad(CdnString(u"the mosaic has a camera but the project no camera description"));
    FillStitchCamera(*stitch, frame, *device);
  }
  // The first frame was used for the panorama camera, so the rest are stored one lower: frame 1
  // goes to key 0 and frame 2 to key 1.
  for (std::size_t i = 1; i < mosaic->GetCameraFrameCount(); ++i) {
    const CdnmlCameraFrame* frame = mosaic->GetCameraFrame(i);
    if (!device) return db.FailLoad(CdnString(u"the mosaic has a camera but the project no camera description"));
    CdnCamParam camera;
    camera.focal = FocalOfFieldOfView(device->GetImageWidth(), frame->GetFov());
    camera.k[0] = frame->GetRadialDistortion();
    camera.k[1] = frame->GetRadialDistortion2();
    camera.k[2] = frame->GetRadialDistortion3();
    camera.aspect = frame->GetPixelRatio();
    ApplyFramePose(frame, camera);
    stitch->frameCameras[static_cast<std::int32_t>(i - 1)] = camera;
  }
  if (const CdnmlCameraInfo* lens = mosaic->GetCameraInfo()) {
    const int type = lens->GetType();
    CdnShot* first = db.GetShot(kFirstElementId);
    // The image model is taken over for these four lens types only, and only when the shot with
    // the first id exists.
    if ((type == 2 || type == 4 || type == 5 || type == 6) && first) {
      // The first shot's record is the base; principal point, fish-eye angle and distortion are
      // then replaced by the mosaic's. The principal point is copied without scaling by the image
      // size, unlike in ReadCameraFrames.
      first->GetCamera().GetCamParam(stitch->imageModel, kFirstElementId);
      stitch->imageModel.principalX = lens->GetPrincipalPointX();
      stitch->imageModel.principalY = lens->GetPrincipalPointY();
      // The saver writes this angle in radians.
      stitch->imageModel.SetFishEyeFov(lens->GetRadius(), lens->GetFov());
      stitch->imageModel.k[0] = lens->GetRadialDistortion();
      stitch->imageModel.k[1] = lens->GetRadialDistortion2();
      stitch->imageModel.k[2] = lens->GetRadialDistortion3();
    }
  }
  if (const CdnmlPanorama* pan = mosaic->GetPanorama()) {
    // These settings belong to the database and not to the stitch, so they are changed even if
    // adding the stitch fails further down.
    CdnStrelmoRenderParams& params = db.GetStrelmoRenderParams();
    params.panoramaFormat = PanoramaFormatFromCode(pan->GetFormat());
    params.imageFormat = ImageFormatFromCode(pan->GetImageFormat());
    // An empty path keeps the folder and name that were set before.
    if (!pan->GetPath().IsEmpty()) {
      const CdnString output = MakeAbsolutePath(pan->GetPath(), load.root->GetPath());
      params.outputFolder = GetDirectoryPart(output);
      params.outputName = GetFileNameAndExtension(output);
    }
    params.nameMode = pan->GetNaming() == 1 ? 1 : 0;
    params.fxFlag = pan->GetFx();
    params.cameraFlag = pan->GetCam();
    params.secondFlag = pan->GetAc();
    params.brFlag = pan->GetBr();
    params.userDefinedViewport = pan->GetUseDefinedViewport();
    params.viewportWidth = pan->GetViewportWidth();
    params.viewportHeight = pan->GetViewportHeight();
    params.outputWidth = pan->GetWidth();
    params.outputHeight = pan->GetHeight();
    // Levels 1 to 4 become 0 to 3, and an unknown level is treated like level 2.
    switch (pan->GetLevel()) {
      case 1: params.quality = 0; break;
      case 3: params.quality = 2; break;
      case 4: params.quality = 3; break;
      default: params.quality = 1; break;
    }
    // Not a plain shift as for the level: mode 2 gives 2, while 3 and unknown modes give 1.
    switch (pan->GetRenderingMode()) {
      case 1: params.rmCode = 0; break;
      case 2: params.rmCode = 2; break;
      case 4: params.rmCode = 3; break;
      default: params.rmCode = 1; break;
    }
    params.interpolationCode = InterpolationFromCode(pan->GetInterpolation());
    params.renderOrder = pan->GetRenderOrder();
  }
  if (const CdnmlHorizon* horizon = mosaic->GetHorizon())
    if (const CdnmlRotation* r = horizon->GetRotation()) {
      // Uses the same conversion as the camera poses, axis flip included, so the horizon and the
      // cameras share one convention.
      stitch->horizonRotation = RotationFromEulerDegrees(r->GetX(), r->GetY(), r->GetZ());
      stitch->horizonFlag = horizon->GetEf();
    }
  for (std::size_t i = 0; i < mosaic->GetHotSpotCount(); ++i) {
    const CdnmlHotSpot* element = mosaic->GetHotSpot(i);
    const CdnmlURLAddress* url = element->GetURLAddress();
    const CdnmlContourMask* contour = element->GetContourMask();
    // Outside input: a hot spot without its link or its outline is skipped.
    if (!url || !contour) continue;
    auto spot = std::make_unique<CdnHotSpot>();
    spot->text2 = element->GetName();
    spot->code2 = HotSpotTargetFromCode(element->GetTarget());
    spot->text3 = element->GetTargetName();
    spot->flag2 = element->GetHasView() ? 1 : 0;
    // The view angles are read only when the hot spot has a view; otherwise the spot keeps its
    // default values.
    if (spot->flag2) {
      spot->flag1 = element->GetC() ? 1 : 0;
      // Converting a double outside the int32 range is undefined, so the value is first limited to
      // two thousand million either way. The fraction is cut towards zero: -12.7 becomes -12.
      spot->values[0] = static_cast<std::int32_t>(std::trunc(std::clamp(element->GetPan(), -2e9, 2e9)));
      spot->values[1] = static_cast<std::int32_t>(std::trunc(std::clamp(element->GetTilt(), -2e9, 2e9)));
      spot->values[2] = static_cast<std::int32_t>(std::trunc(std::clamp(element->GetFov(), -2e9, 2e9)));
    }
    spot->code1 = HotSpotLinkFromCode(url->GetKind());
    spot->text1 = url->GetAddress();
    for (std::size_t v = 0; v < contour->GetVertexCount(); ++v) {
      const CdnmlVertex* vertex = contour->GetVertex(v);
      spot->AddNode({vertex->GetX(), vertex->GetY(), vertex->GetZ()});
    }
    // A refused spot is deleted by its unique_ptr and the next one is read; the load does not fail
    // for it.
    if (db.AddContour(spot.get(), true) != -1) spot.release();
  }
  // Outside input: a render area without its rectangle is skipped.
  if (const CdnmlRenderArea* area = mosaic->GetRenderArea(); area && area->GetRectangle()) {
    // Starts from the panorama camera, so this block has to come after FillStitchCamera. The
    // area's own frame then replaces the focal length and, if present, the rotation.
    stitch->renderCamera = stitch->panoramaCamera;
    const int mode = area->GetProjection();
    stitch->renderAreaMode = mode >= 1 && mode <= 3 ? mode : 0;
    stitch->renderAreaIds[0] = area->GetWidth();
    stitch->renderAreaIds[1] = area->GetHeight();
    const CdnmlRectangle* rect = area->GetRectangle();
    stitch->renderRect[0] = static_cast<float>(rect->GetLeft());
    stitch->renderRect[1] = static_cast<float>(rect->GetTop());
    stitch->renderRect[2] = static_cast<float>(rect->GetRight());
    stitch->renderRect[3] = static_cast<float>(rect->GetBottom());
    if (const CdnmlCameraFrame* frame = area->GetCameraFrame())
      if (const CdnmlShot* shot = load.root->GetShot(0)) {
        // The width is that of the document's first shot, not of the camera device as for the
        // panorama camera.
        stitch->renderCamera.focal = FocalOfFieldOfView(shot->GetWidth(), frame->GetFov());
        if (const CdnmlRotation* r = frame->GetRotation())
          stitch->renderCamera.rotation = RotationFromEulerDegrees(r->GetX(), r->GetY(), r->GetZ());
      }
  }
  // A factor of exactly 1.0 means no correction. Only one can be stored, and the lower one wins
  // when both differ from 1.0.
  if (mosaic->GetLowerCorrection() != 1.0) {
    stitch->gcMode = 1;
    stitch->gcValue = static_cast<float>(mosaic->GetLowerCorrection());
  } else if (mosaic->GetUpperCorrection() != 1.0) {
    stitch->gcMode = 2;
    stitch->gcValue = static_cast<float>(mosaic->GetUpperCorrection());
  }
  // Same ownership rule as for the placeholder: the stitch is released only after the database has
  // returned a valid id, and it is selected last.
  const std::int32_t id = db.AddStitch(stitch.get(), true);
  if (id == -1) return false;
  stitch.release();
  db.SelectOnly(id);
  return true;
}

}  // namespace cdn_load

// Works backwards from the target: each target pixel is turned into a ray by the fish-eye camera,
// and the ray is projected into the flat source image. This leaves no holes, which pushing source
// pixels forward could do.
void CdnDatabase::RenderNadirImage(const CdnImage& source, CdnImage& target, const CdnCamParam& camera) {
  const auto* src = dynamic_cast<const CdnImageRGBA*>(&source);
  auto* dst = dynamic_cast<CdnImageRGBA*>(&target);
  // With another pixel type on either side the target is left unchanged, and the caller is not
  // told.
  if (!src || !dst) return;
  const int ws = src->GetWidth(), hs = src->GetHeight();
  const int w = dst->GetWidth(), h = dst->GetHeight();
  // Keeps the width from being a zero divisor in the focal length below.
  if (ws <= 0 || hs <= 0) return;
  // A planar camera looking straight down at the nadir image.
  const double focal = w < ws ? 500.0 : static_cast<double>(w) / ws + 500.0;
  const CdnDistoCamera234 planar(CdnVect3<double>(0, 0, 0), CdnMatrix33(), focal, 1.0, ws / 2.0, hs / 2.0,
                                 CdnVect3<double>(0, 0, 0));
  const CdnFishEye3Camera fishEye = MakeFishEyeCamera(camera);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const CdnVect2<double> pixel(static_cast<double>(j), static_cast<double>(i));
      if (!fishEye.IsPixelInImage(pixel)) continue;
      const CdnVect3<double> ray = fishEye.PixelToCameraRay(pixel);
      // Rays level with or behind the image plane cannot meet it, and the division below needs a z
      // above 0. The negated form also rejects NaN.
      if (!(ray.z > 0)) continue;
      // The ray is scaled to depth 1 before projection: (0.2, 0.1, 0.5) becomes (0.4, 0.2, 1).
      const CdnVect2<double> at = planar.CameraPointToPixel(CdnVect3<double>(ray.x / ray.z, ray.y / ray.z, 1.0));
      // Negated for the same reason. It also guarantees that the truncated coordinates below are
      // valid indices.
      if (!(at.x >= 0 && at.x < ws && at.y >= 0 && at.y < hs)) continue;
      // Takes a single source pixel without blending: a position of 10.9 reads column 10.
      dst->At(j, i) = src->At(static_cast<int>(at.x), static_cast<int>(at.y));
    }
}

}  // namespace database
}  // namespace zp
