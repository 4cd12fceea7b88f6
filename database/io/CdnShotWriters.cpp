// Writers of camera devices, shots (camera frame, image plane, image frames
// with markers and mask contours, equalisation, Exif values) and stitches.
#include "database/contours/CdnContour.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/io/CdnSaveWriters.h"
#include "documents/scene/CdnmlDocument.h"
#include "framework/CdnPath.h"
#include "framework/CdnSettingsFile.h"
#include "geometry/camera/RotationParams.h"
#include "imaging/camera/CdnExifTags.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <cmath>

namespace zp {
// Turns the database's camera devices, shots and stitches into elements of a CdnmlProject tree,
// mapping internal codes to the document's through small tables and switches. ExportShot fills the
// shot and its first camera frame, then hands over to ExportImagePlane, which adds markers,
// equalisation and Exif values and gets the marker frames from ExportMarkers. ExportStitch takes
// its fields of view from the width of the root's first shot, so shots have to be written before
// stitches. A failed element creation travels up as null or false, and elements already added stay
// in the tree.
inline namespace database {

namespace {

// Equals 360 / pi: it doubles the half angle given by atan and turns radians into degrees in one
// multiplication.
constexpr double kFieldOfViewFactor = 114.59155902616465;

// Status 0-5 -> "k" "v" "c" "i" "u" "s".
int StatusCode(std::int32_t status) {
  static constexpr int table[6] = {1, 3, 2, 4, 5, 6};
  // The range check guards the table index; a status outside 0-5 gives 0, which is none of the six
  // letters.
  return status >= 0 && status < 6 ? table[status] : 0;
}

// Models without a case of their own, 0 and negative ones included, fall back to type 1.
int LensKindCode(std::int32_t model) {
  switch (model) {
    case 3: return 2;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return 1;
  }
}

// 0 leaves the element's default.
int DistortionTypeCode(std::int32_t lensType) {
  // The code of an inverse law is the code of its direct law plus 3: P3 1 and 4, P234 2 and 5, P35
  // 3 and 6.
  switch (DistortionLawOf(lensType)) {
    case kDistortionP3Direct: return 1;
    case kDistortionP3Inverse: return 4;
    case kDistortionP35Direct: return 3;
    case kDistortionP35Inverse: return 6;
    case kDistortionP234Direct: return 2;
    case kDistortionP234Inverse: return 5;
    default: return 0;
  }
}

// Several kinds share one code, so the mapping cannot be undone. Kinds 2 and 6 both give 2, the
// value ExportImagePlane tests to decide whether to write markers for six cube faces; changing
// that code here changes which markers are saved.
int ImageKindCode(std::int32_t kind) {
  switch (kind) {
    case 0:
    case 1: return 1;
    case 2:
    case 6: return 2;
    case 3: return 5;
    case 4:
    case 5: return 3;
    case 7: return 6;
    default: return 0;
  }
}

// The codes do not follow the input order: 2 gives 4 while 3 stays 3. Other values count as
// unrotated and give 1.
int RotationCode(std::int32_t rotation) {
  switch (rotation) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    default: return 1;
  }
}

int InterlaceCode(std::int32_t mode) { return mode == 1 ? 2 : mode == 2 ? 3 : 1; }

// Cube face (IFRM "f") by face index 0 to 6.
constexpr int kCubeFaceCodes[7] = {1, 2, 5, 4, 3, 6, 7};

bool SetTranslation(CdnmlCameraFrame* frame, const CdnVect3<double>& p) {
  CdnmlTranslation* t = frame->AddTranslation();
  if (!t) return false;
  t->SetX(p.x);
  t->SetY(p.y);
  t->SetZ(p.z);
  return true;
}

// Callers pass the result of AddRotation straight in, so the null test here is what reports a
// failed creation.
bool SetRotation(CdnmlRotation* r, const CdnMatrix33& rotation) {
  if (!r) return false;
  double angles[3];
  RotationToDocumentAngles(rotation, angles);
  r->SetX(angles[0]);
  r->SetY(angles[1]);
  r->SetZ(angles[2]);
  return true;
}

// The camera frame of a panorama camera: field of view from its focal and
// the first shot's width (when the root has a shot), distortion, position
// and rotation.
bool FillPanoramaFrame(CdnmlCameraFrame* frame, const CdnCamParam& camera, CdnmlProject* root) {
  if (!frame) return false;
  // The width is read from the document element, not from the database. While the root has no shot
  // the field of view is left unset and the rest is still filled.
  if (const CdnmlShot* first = root->GetShot(0)) frame->SetFov(FieldOfViewDegrees(first->GetWidth(), camera.focal));
  frame->SetRadialDistortion(camera.k[0]);
  frame->SetRadialDistortion2(camera.k[1]);
  frame->SetRadialDistortion3(camera.k[2]);
  return SetTranslation(frame, camera.position) && SetRotation(frame->AddRotation(), camera.rotation);
}

// The "t" of the image frame holding the markers of a frame: the reader adds
// the plane's first frame back (modulo 2^32, as it wraps), so frame 0 of a
// shot whose first frame is -1 or 5 is written as 1 or -5.
std::int32_t FrameTimeOf(std::int32_t frame, std::int32_t first) {
  // Unsigned subtraction keeps the wrap defined where signed subtraction would overflow: frame 0
  // with first frame -2147483648 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) - static_cast<std::uint32_t>(first));
}

// One image frame's markers (and, for kind 0 on the first frame, the mask
// contours). frameNumber is written as the frame's "t".
bool ExportMarkersOfFrame(CdnmlImagePlane* plane, CdnMarkerDatabase& markers, std::int32_t kind, std::int32_t sub,
                          int faceCode, std::int32_t frameNumber, bool withMask, CdnShot* shot, bool markerFlag) {
  CdnmlImageFrame* frame = nullptr;
  // Only kind 0 carries the mask, so the calls ExportImagePlane makes with kind 4 do not write the
  // contours a second time.
  if (withMask && kind == 0 && shot->HasMask()) {
    auto* contours = dynamic_cast<CdnMaskContour*>(shot->GetMask());
    // A mask of another class makes the whole export fail, whereas a contour that is not a polygon
    // is just skipped further down.
    if (!contours) return false;
    frame = plane->AddImageFrame();
    if (!frame) return false;
    // Only the contours of frame 0 are written. A null map means there are none and is no error;
    // the image frame has been added by then all the same.
    if (CdnMaskContour::ContourMap* polygons = contours->ExistingFrameMap(0)) {
      for (const auto& [id, contour] : *polygons) {
        auto* polygon = dynamic_cast<CdnPolygon2D*>(contour);
        if (!polygon) continue;
        CdnmlContourMask* element = frame->AddContourMask();
        if (!element) return false;
        element->SetSpace(1);
        element->SetName(polygon->GetName());
        for (const auto& node : polygon->GetNodes()) {
          CdnmlVertex* v = element->AddVertex();
          if (!v) return false;
          v->SetX(node.position.x);
          v->SetY(node.position.y);
        }
      }
    }
  }
  // The second key, sub, is a zero-based cube face when called through ExportMarkers and a frame
  // number when called for the other frames of a sequence.
  CdnMarkerIterator it;
  markers.IterateDimension4(it, kind, sub, shot->GetId(), 0);
  // No markers is a success, and without a mask no image frame is added, so frames without content
  // leave no trace in the document.
  if (!it.IsValid()) return true;
  // Reuses the frame created for the mask, so that contours and markers of the same picture share
  // one image frame.
  if (!frame) frame = plane->AddImageFrame();
  if (!frame) return false;
  frame->SetFace(faceCode);
  frame->SetFrame(frameNumber);
  if (kind == 0) frame->SetRl(shot->GetMarkerCounter() - 1);
  // Read before the loop, so the settings are opened once per image frame and not once per marker.
  const bool noAutoMarkers = ReadNoAutoMarkersSetting();
  CdnLocatorRanges ranges;
  markers.GetLocatorRanges(shot->GetId(), ranges);
  // Held as double so that the percentages below keep their fractions.
  const double width = shot->GetWidth(), height = shot->GetHeight();
  for (; it.IsValid(); it.Next()) {
    const CdnMarker& marker = it.Current();
    // Either the user setting or the caller's flag is enough to leave out KindA markers. The image
    // frame stays even if this skips all of its markers.
    if ((noAutoMarkers || markerFlag) && marker.kind == CdnMarker::KindA) continue;
    CdnmlMarker* element = frame->AddMarker();
    if (!element) return false;
    const std::int32_t locator = it.Key(DimLocator);
    element->SetLocatorId(DocumentId(locator));
    // 3D markers keep their coordinates as they are, with dimension 2. Others become percentages
    // of the shot's size, with dimension 1: x 480 in a shot 1920 wide is written as 25. The
    // dimension tells a reader which of the two it has.
    if (marker.is3D) {
      element->SetX(marker.x);
      element->SetY(marker.y);
      element->SetZ(marker.z);
      element->SetDimension(2);
    } else {
      element->SetX(marker.x / width * 100.0);
      element->SetY(marker.y / height * 100.0);
      element->SetDimension(1);
    }
    static constexpr int rangeCodes[4] = {6, 8, 5, 3};  // "s" "f" "p" "a"
    int code = 7;                                       // "m"
    for (int letter = 0; letter < 4; ++letter) {
      // The bounds are inclusive and the first range that holds the locator wins, so the order of
      // rangeCodes matters if ranges overlap. A locator in no range keeps 7.
      const auto& [low, high] = ranges.range[letter];
      if (low <= locator && locator <= high) {
        code = rangeCodes[letter];
        break;
      }
    }
    // The marker's kind overrides the letter found from the locator range: a KindP marker in the
    // "s" range is written as 5, not 6. A kind without a case keeps the range's code.
    switch (marker.kind) {
      case CdnMarker::KindP: code = 5; break;
      case CdnMarker::KindS: code = 6; break;
      case CdnMarker::KindA: code = 3; break;
      // A marker read as "f" keeps its letter: the reader files it in the
      // "f" range with the kind of a new marker, which is "m".
      case CdnMarker::KindM:
        // Only 8 survives for KindM; one whose locator lies in the "s" range goes from 6 back to
        // 7.
        if (code != 8) code = 7;
        break;
      default: break;
    }
    element->SetKind(code);
    element->SetRe(marker.re);
    element->SetCs(marker.cs);
    element->SetSc(marker.sc);
    element->SetLs(static_cast<std::uint32_t>(marker.ls));
  }
  return true;
}

}  // namespace

// Gives the full angle across the width, with focal in the same unit as width: width 2000 and
// focal 1000 give atan(1) * 114.59 = 90 degrees. A focal of 0 with a positive width gives 180.
double FieldOfViewDegrees(double width, double focal) { return std::atan(width * 0.5 / focal) * kFieldOfViewFactor; }

void RotationToDocumentAngles(const CdnMatrix33& rotation, double angles[3]) {
  // Works on a copy, since the columns are changed below and the caller's matrix must stay as it
  // is.
  CdnMatrix33 m = rotation;
  // Negating columns 1 and 2 multiplies by diag(1, -1, -1), a half turn about X. Two sign changes
  // keep the determinant, so the result is still a rotation and can be split into Euler angles;
  // negating a single column would make it a reflection.
  for (int row = 0; row < 3; ++row) {
    m(row, 1) = -m(row, 1);
    m(row, 2) = -m(row, 2);
  }
  double a, b, c;
  // The matrix is passed as a pointer to its first element, so this relies on its nine values
  // lying next to each other in memory.
  InverseEulerXYZFromRotation(&m(0, 0), &a, &b, &c);
  // All three angles change sign as well as unit. The column flip and these signs belong together
  // as one convention, so neither can be changed alone.
  angles[0] = -a * kRadiansToDegrees;
  angles[1] = -b * kRadiansToDegrees;
  angles[2] = -c * kRadiansToDegrees;
}

bool ReadNoAutoMarkersSetting() {
  // The default is true: as long as the user has no stored value, KindA markers are left out of
  // the document.
  return OpenUserSettings(QStringLiteral("Brinmark/Zelvo Pindle"), QStringLiteral("ADT_PREF"))
      ->value(QStringLiteral("NoAutoMarkers"), true)
      .toBool();
}

CdnmlCameraInfo* ExportCameraDevice(CdnmlProject* root, const CdnCameraDevice* device) {
  if (!root || !device) return nullptr;
  CdnmlCameraInfo* info = root->AddCameraInfo();
  if (!info) return nullptr;
  info->SetId(DocumentId(device->GetId()));
  info->SetName(device->GetName());
  info->SetType(LensKindCode(device->GetCameraModel()));
  info->SetWidth(device->GetImageWidth());
  info->SetHeight(device->GetImageHeight());
  info->SetFilmBackStatus(StatusCode(device->GetFilmBackStatus()));
  info->SetFilmBackWidth(device->GetFilmBackWidth());
  info->SetFilmBackHeight(device->GetFilmBackHeight());
  info->SetFovStatus(StatusCode(device->GetFieldOfViewStatus()));
  info->SetFov(device->GetFieldOfView());
  info->SetDistortionStatus(StatusCode(device->GetDistortionStatus()));
  double k[3];
  device->GetDistortion(k);
  info->SetRadialDistortion(k[0]);
  info->SetRadialDistortion2(k[1]);
  info->SetRadialDistortion3(k[2]);
  info->SetRadiusStatus(StatusCode(device->GetRadiusStatus()));
  info->SetRadius(device->GetRadius());
  info->SetHd(device->GetHd());
  info->SetPrincipalPointStatus(StatusCode(device->GetPrincipalPointStatus()));
  double x, y;
  device->GetPrincipalPoint(x, y);
  info->SetPrincipalPointX(x);
  info->SetPrincipalPointY(y);
  if (const int law = DistortionTypeCode(device->GetCameraType())) info->SetDistortionType(law);
  std::vector<float> values;
  device->GetFunctionValues(values);
  // A device without function values gets no response element at all. Otherwise each value becomes
  // a one-dimensional sample, in the order of the vector.
  if (!values.empty()) {
    CdnmlCameraResponse* response = info->AddCameraResponse();
    // Folds both failures, no response and no function, into the one null test below.
    CdnmlFunc* func = response ? response->AddFunc() : nullptr;
    if (!func) return nullptr;
    func->SetDimension(1);
    for (float v : values)
      func->AddSample({static_cast<double>(v)});
  }
  return info;
}

// Overwrites size, field of view, distortion and principal point of a camera element with those of
// the first stitch, so it only has a lasting effect after ExportCameraDevice has filled that
// element. The database must not be null; without a first stitch the element is left alone.
void ApplyFirstStitch(CdnmlCameraInfo* info, CdnDatabase* database) {
  CdnStitch* stitch = database->GetStitch(kFirstElementId);
  if (!info || !stitch) return;
  // The size has to be set before the field of view, which reads the width back from the element.
  if (CdnShot* shot = database->GetShot(kFirstElementId)) {
    info->SetWidth(shot->GetWidth());
    info->SetHeight(shot->GetHeight());
  }
  // These are document codes as StatusCode yields them: focalStatus 0 gives 3 ("v"), 2 gives 4
  // ("i") and other values give 2 ("c").
  info->SetFovStatus(stitch->focalStatus == 0 ? 3 : stitch->focalStatus == 2 ? 4 : 2);
  // With a non-zero camera model the stitch's focal is handled as an angle in radians, so 0.5
  // becomes about 28.65 degrees. With model 0 it is a focal length in the unit of the width.
  if (stitch->cameraModel != 0)
    info->SetFov(stitch->focal * kRadiansToDegrees);
  else
    info->SetFov(FieldOfViewDegrees(static_cast<std::uint32_t>(info->GetWidth()), stitch->focal));
  info->SetDistortionStatus(stitch->distortionStatus == 1 ? 3 : 2);
  info->SetRadialDistortion(stitch->distortion[0]);
  info->SetRadialDistortion2(stitch->distortion[1]);
  info->SetRadialDistortion3(stitch->distortion[2]);
  info->SetPrincipalPointStatus(stitch->principalPointStatus == 1 ? 3 : 2);
  info->SetPrincipalPointX(stitch->principalX);
  info->SetPrincipalPointY(stitch->principalY);
}

CdnmlShot* ExportShot(CdnDatabase* database, CdnShot* shot, CdnmlProject* root, std::int32_t kinds, bool markerFlag) {
  if (!root || !shot) return nullptr;
  CdnmlShot* element = root->AddShot();
  if (!element) return nullptr;
  element->SetId(DocumentId(shot->GetId()));
  element->SetName(shot->GetName());
  element->SetCameraInfoId(DocumentId(shot->GetCamera().GetCameraDeviceId()));
  const std::int32_t width = shot->GetWidth(), height = shot->GetHeight();
  element->SetWidth(width);
  element->SetHeight(height);
  element->SetRotation(RotationCode(shot->GetRotation()));
  element->SetTf(shot->GetTfFlag());
  element->SetZ(shot->GetZ());
  double row, column;
  shot->GetRowColumn(row, column);
  element->SetRow(row);
  element->SetColumn(column);

  // The loader gives the frame back to the plane's first frame ("b" plus the
  // frame's "t" of 0), so the record written is the first frame's; frame 0's
  // when the first frame has none (a shot whose frame range was never set).
  // Reading frame 0 alone refused, at the next save, every shot whose first
  // frame is not 0, a loaded shot without a frame range among them.
  CdnCamParam camera;
  if (!shot->GetCamera().GetCamParam(camera, shot->GetFirstFrame()) && !shot->GetCamera().GetCamParam(camera, 0))
    return nullptr;
  CdnmlCameraFrame* frame = element->AddCameraFrame();
  if (!frame) return nullptr;
  // Computed from this shot's own width, unlike the stitch frames, which use the first shot's.
  frame->SetFov(FieldOfViewDegrees(width, camera.focal));
  frame->SetPixelRatio(camera.aspect);
  frame->SetRadialDistortion(camera.k[0]);
  frame->SetRadialDistortion2(camera.k[1]);
  frame->SetRadialDistortion3(camera.k[2]);
  frame->SetValid(camera.valid);
  // Written as a fraction of the picture size, so 960 in a shot 1920 wide becomes 0.5.
  // ExportStitch writes its lens's principal point without this division.
  frame->SetPrincipalPointX(camera.principalX / width);
  frame->SetPrincipalPointY(camera.principalY / height);
  if (!SetTranslation(frame, camera.position) || !SetRotation(frame->AddRotation(), camera.rotation)) return nullptr;
  return ExportImagePlane(element, root, database, shot, kinds, markerFlag) ? element : nullptr;
}

// True when the recorded path is a bare file name: "scene.ext" gives true, "folder/scene.ext"
// gives false. A null database or an empty path also gives false, and images are then written
// relative to the project.
bool RecordedUnderFileNameOnly(const CdnDatabase* database) {
  const CdnString recorded = database ? database->GetRecordedPath() : CdnString();
  return !recorded.IsEmpty() && GetDirectoryPart(recorded).IsEmpty();
}

CdnmlImagePlane* ExportImagePlane(CdnmlShot* shotElement, CdnmlProject* root, CdnDatabase* database, CdnShot* shot,
                                  std::int32_t kinds, bool markerFlag) {
  CdnmlImagePlane* plane = shotElement ? shotElement->AddImagePlane() : nullptr;
  if (!plane) return nullptr;
  // A nadir shot is written with its export image; its other image file does not reach the
  // document.
  const CdnString file = shot->GetKind() == ShotNadir ? shot->GetExportImageFile() : shot->GetImageFile();
  plane->SetHash(shot->GetImageHash());
  plane->SetKind(ImageKindCode(shot->GetKind()));
  // A copy that leaves the computer names its photos by their file names
  // (they travel beside it).
  plane->SetImage(RecordedUnderFileNameOnly(database) ? GetFileNameAndExtension(file)
                                                      : MakeRelativePath(file, root->GetPath()));
  plane->SetInterlaceMode(InterlaceCode(shot->GetInterlaceMode()));
  plane->SetFirstFrame(shot->GetFirstFrame());
  plane->SetLastFrame(shot->GetLastFrame());
  if (shot->HasSeveralFrames()) plane->SetCurrentFrame(shot->GetCurrentFrame());
  plane->SetEb(shot->GetEb());

  if (kinds & SaveMarkers) {
    CdnMarkerDatabase& markers = database->GetMarkerDatabase();
    // Kind 0 comes first and only once. This call is also the one that writes the mask contours.
    if (!ExportMarkers(plane, markers, 0, 0, shot, markerFlag)) return nullptr;
    // Tests the document code just set, so image kinds 2 and 6 both take the six-face branch.
    // Faces count from 1 here because ExportMarkers reserves 0 for a plain picture.
    if (plane->GetKind() == 2) {
      for (int face = 1; face <= 6; ++face)
        if (!ExportMarkers(plane, markers, 4, face, shot, markerFlag)) return nullptr;
    } else {
      if (!ExportMarkers(plane, markers, 4, 0, shot, markerFlag)) return nullptr;
      // The markers of the shot's other frames, one image frame each: a
      // sequence's frames, or frame -1 where an older document put them.
      for (std::int64_t f = shot->GetFirstFrame(); f <= shot->GetLastFrame(); ++f) {
        // The loop counter has 64 bits so that the loop still ends when the last frame is
        // 2147483647; the value itself fits in 32 bits.
        const auto frame = static_cast<std::int32_t>(f);
        // Frame 0 is left out because the ExportMarkers call above has already written it.
        if (frame != 0 && !ExportMarkersOfFrame(plane, markers, 4, frame, kCubeFaceCodes[0],
                                                FrameTimeOf(frame, shot->GetFirstFrame()), false, shot, markerFlag))
          return nullptr;
      }
    }
  }

  if (const CdnEqualizationTable* table = shot->GetEqualization()) {
    CdnmlEqualizationFunction* equalization = plane->AddEqualization();
    if (!equalization) return nullptr;
    equalization->SetGain(shot->GetEqualizationGain());
    for (const auto& [key, record] : *table) {
      // A record with a negative ml gets no element, so the document can hold fewer pairs than the
      // table.
      if (record.ml < 0) continue;
      CdnmlPairEqualizationFunc* pair = equalization->AddPairFunction();
      if (!pair) return nullptr;
      pair->SetId(key);
      pair->SetLevel(record.ml);
      pair->SetX(record.x);
      pair->SetY(record.y);
      pair->SetDx(record.dx);
      pair->SetDy(record.dy);
      pair->SetWidth(record.w);
      pair->SetHeight(record.h);
      CdnmlLookupTable* lut = pair->AddLookupTable();
      if (!lut) return nullptr;
      // The fraction is dropped and the low 8 bits are kept: 200.7 is stored as 200.
      for (double v : record.values)
        lut->AddValue(static_cast<std::uint8_t>(static_cast<std::int64_t>(v) & 0xFF));
    }
  }

  for (std::int32_t f = shot->GetFirstFrame(); f <= shot->GetLastFrame(); ++f) {
    // Only frames that are marked and also have metadata get an Exif element; the others are
    // passed over without an error.
    if (!shot->IsFrameMarked(f)) continue;
    const CdnExifTagList* metadata = shot->GetFrameMetadata(f);
    if (!metadata) continue;
    CdnmlExif* exif = plane->AddExif();
    if (!exif) return nullptr;
    // The frame number is written as it is, not relative to the first frame as the "t" of the
    // marker frames is.
    exif->SetFrame(f);
    auto addReal = [&](int tag) {
      double value;
      // A missing tag or the value -9999 counts as success with nothing written. The lambda
      // returns false only when the element cannot be created, so a photo with few Exif values
      // does not stop the save.
      if (!GetExifReal(*metadata, tag, value) || value == -9999) return true;
      CdnmlRealValue* element = exif->AddRealValue();
      if (!element) return false;
      element->SetName(CdnString().Format(CdnString(u"%d"), tag));
      element->SetValue(value);
      return true;
    };
    int iso;
    // The tag number in decimal serves as the element's name. The && chain stops at the first
    // failed creation, and ok carries that failure to the return below.
    bool ok = addReal(33437) && addReal(33434);
    if (ok && GetExifInt(*metadata, 34855, iso) && iso != -9999) {
      CdnmlIntegerValue* element = exif->AddIntegerValue();
      ok = element != nullptr;
      if (ok) {
        element->SetName(CdnString(u"34855"));
        element->SetValue(iso);
      }
    }
    if (!ok || !addReal(65532)) return nullptr;
  }
  return plane;
}

bool ExportMarkers(CdnmlImagePlane* plane, CdnMarkerDatabase& markers, std::int32_t kind, std::int32_t face,
                   CdnShot* shot, bool markerFlag) {
  // The check on face keeps the index into kCubeFaceCodes within its seven entries.
  if (!plane || !shot || face < 0 || face > 6) return false;
  // A cube face is found by its code; frame 0 ("na") by its "t".
  const std::int32_t time = face == 0 ? FrameTimeOf(0, shot->GetFirstFrame()) : 0;
  // Faces 1-6 read sub-keys 0-5. Face 0 also reads sub-key 0 but is written with face code 1: face
  // 2, for instance, reads sub-key 1 and is written with code 5.
  return ExportMarkersOfFrame(plane, markers, kind, std::max(face - 1, 0), kCubeFaceCodes[face], time, true, shot,
                              markerFlag);
}

CdnmlMosaic* ExportStitch(CdnDatabase* database, CdnStitch* stitch, CdnmlProject* root) {
  if (!root || !stitch) return nullptr;
  CdnmlMosaic* mosaic = root->AddMosaic();
  if (!mosaic) return nullptr;
  mosaic->SetName(stitch->GetName());
  // Only the shots this document holds: a shot that left the database (its
  // removal held by the undo list, or replaced by another) or that is not
  // saved would name a photo the document does not have, and opening the
  // project again would fail.
  const auto written = [database](std::int32_t id) -> CdnShot* {
    CdnShot* shot = database->GetShot(id);
    return shot && shot->IsEnabled() ? shot : nullptr;
  };
  for (const auto& entry : stitch->shots) {
    const std::int32_t id = entry.first;
    CdnShot* shot = written(id);
    if (!shot) continue;
    mosaic->AddShotId(DocumentId(id));
    // A shot of group 0 is listed in the mosaic but gets no stitching element, even if it has
    // links.
    if (shot->GetGroup() == 0) continue;
    bool paired = false;
    const auto links = stitch->links.find(id);
    if (links != stitch->links.end()) {
      for (const auto& [partner, linked] : links->second) {
        // A link is written only from the shot with the lower id, so a link between 2 and 5 held
        // under both appears once, as 2 and 5.
        if (partner <= id || !linked || !written(partner)) continue;
        CdnmlStitching* pair = mosaic->AddStitching();
        if (!pair) return nullptr;
        pair->SetShot1(DocumentId(id));
        pair->SetShot2(DocumentId(partner));
        paired = true;
      }
    }
    // A shot with no written partner of higher id gets an element with only its first shot set.
    // With 2 and 5 linked, shot 5 therefore has one of its own besides the pair.
    if (!paired) {
      CdnmlStitching* single = mosaic->AddStitching();
      if (!single) return nullptr;
      single->SetShot1(DocumentId(id));
    }
  }
  CdnmlCameraFrame* panorama = mosaic->AddCameraFrame();
  // The helper tests the new frame for null, so the call to SetHd must stay after it.
  if (!FillPanoramaFrame(panorama, stitch->panoramaCamera, root)) return nullptr;
  panorama->SetHd(stitch->hd);
  for (const auto& [frame, camera] : stitch->frameCameras)
    if (!FillPanoramaFrame(mosaic->AddCameraFrame(), camera, root)) return nullptr;

  CdnmlCameraInfo* lens = mosaic->AddCameraInfo();
  if (!lens) return nullptr;
  const CdnCamParam& model = stitch->imageModel;
  // The test for the 186 type comes first, so it gets 6 whatever the later test would say; other
  // non-rectilinear types share 2.
  lens->SetType(model.type == kCameraTypeFishEye186 ? 6 : IsRectilinearType(model.type) ? 1 : 2);
  // In radians here, as the loader reads it back into the model.
  if (IsFishEyeType(model.type)) lens->SetFov(model.GetFishEyeFov());
  lens->SetRadialDistortion(model.k[0]);
  lens->SetRadialDistortion2(model.k[1]);
  lens->SetRadialDistortion3(model.k[2]);
  lens->SetPrincipalPointX(model.principalX);
  lens->SetPrincipalPointY(model.principalY);
  lens->SetRadius(model.fishEyeRadius);

  CdnmlPanorama* pan = mosaic->AddPanorama();
  if (!pan) return nullptr;
  ExportPanoramaRenderParams(database->GetStrelmoRenderParams(), pan, root);

  CdnmlHorizon* horizon = mosaic->AddHorizon();
  if (!horizon) return nullptr;
  horizon->SetEf(stitch->horizonFlag);
  if (!SetRotation(horizon->AddRotation(), stitch->horizonRotation)) return nullptr;

  // Walks the contours of the whole database, not of this stitch, so each exported stitch receives
  // all the hot spots. Other contour classes fail the cast and are skipped.
  for (auto it = database->GetContourIterator(); !it.IsDone(); it.Next()) {
    auto* spot = dynamic_cast<CdnHotSpot*>(it.Current());
    if (!spot) continue;
    CdnmlHotSpot* element = mosaic->AddHotSpot();
    if (!element) return nullptr;
    element->SetName(spot->text2);
    CdnmlURLAddress* url = element->AddURLAddress();
    if (!url) return nullptr;
    static constexpr int linkCodes[5] = {0, 4, 1, 3, 2};
    // The range test comes before the table lookup: codes 1 to 4 become 4, 1, 3 and 2, and other
    // codes give 0.
    url->SetKind(spot->code1 >= 1 && spot->code1 <= 4 ? linkCodes[spot->code1] : 0);
    url->SetAddress(spot->text1);
    CdnmlContourMask* contour = element->AddContourMask();
    if (!contour) return nullptr;
    contour->SetSpace(2);
    element->SetHasView(spot->flag2 != 0);
    element->SetTargetName(spot->text3);
    element->SetTarget(spot->code2 >= 1 && spot->code2 <= 5 ? spot->code2 : 0);
    // The view values are written only when flag2 is set, in step with SetHasView above.
    if (spot->flag2) {
      element->SetC(spot->flag1 != 0);
      element->SetPan(spot->values[0]);
      element->SetTilt(spot->values[1]);
      element->SetFov(spot->values[2]);
    }
    // Hot spot vertices carry three coordinates in space 2, while the mask contours of an image
    // frame carry two in space 1.
    for (const auto& node : spot->GetNodes()) {
      CdnmlVertex* v = contour->AddVertex();
      if (!v) return nullptr;
      v->SetX(node.position.x);
      v->SetY(node.position.y);
      v->SetZ(node.position.z);
    }
  }

  // Mode 0 writes no render area. Other modes do, but a mode outside 1-3 gets projection 0.
  if (stitch->renderAreaMode != 0) {
    CdnmlRenderArea* area = mosaic->AddRenderArea();
    if (!area) return nullptr;
    area->SetWidth(stitch->renderAreaIds[0]);
    area->SetHeight(stitch->renderAreaIds[1]);
    area->SetProjection(stitch->renderAreaMode >= 1 && stitch->renderAreaMode <= 3 ? stitch->renderAreaMode : 0);
    CdnmlRectangle* rect = area->AddRectangle();
    if (!rect) return nullptr;
    // renderRect is ordered left, top, right, bottom, which is why the indices here run 0, 2, 1,
    // 3.
    rect->SetLeft(stitch->renderRect[0]);
    rect->SetRight(stitch->renderRect[2]);
    rect->SetTop(stitch->renderRect[1]);
    rect->SetBottom(stitch->renderRect[3]);
    CdnmlCameraFrame* frame = area->AddCameraFrame();
    if (!frame) return nullptr;
    if (const CdnmlShot* first = root->GetShot(0))
      frame->SetFov(FieldOfViewDegrees(first->GetWidth(), stitch->renderCamera.focal));
    if (!SetRotation(frame->AddRotation(), stitch->renderCamera.rotation)) return nullptr;
  }
  // One value serves both corrections and gcMode picks which is written; with other modes neither
  // is set.
  if (stitch->gcMode == 1) mosaic->SetLowerCorrection(stitch->gcValue);
  if (stitch->gcMode == 2) mosaic->SetUpperCorrection(stitch->gcValue);
  return mosaic;
}

void ExportPanoramaRenderParams(const CdnStrelmoRenderParams& params, CdnmlPanorama* pan, CdnmlProject* root) {
  if (!pan) return;
  static constexpr int formats[14] = {9, 1, 2, 11, 12, 10, 6, 5, 8, 9, 3, 4, 9, 7};
  // Entry 0 of the table is never read, since the test starts at 1. Format 3 is written as 11, and
  // values outside 1-13 become 9.
  pan->SetFormat(params.panoramaFormat >= 1 && params.panoramaFormat <= 13 ? formats[params.panoramaFormat] : 9);
  static constexpr int images[14] = {1, 1, 9, 2, 10, 11, 3, 4, 5, 6, 7, 8, 12, 13};
  pan->SetImageFormat(params.imageFormat >= 1 && params.imageFormat <= 13 ? images[params.imageFormat] : 1);
  // Without a folder and a name no path is written. If either is present the two are joined and
  // made relative to the project's path.
  if (!params.outputFolder.IsEmpty() || !params.outputName.IsEmpty())
    pan->SetPath(MakeRelativePath(JoinPath(params.outputFolder, params.outputName), root->GetPath()));
  pan->SetFx(params.fxFlag);
  pan->SetNaming(params.nameMode == 1 ? 1 : 2);
  pan->SetViewportWidth(params.viewportWidth);
  pan->SetViewportHeight(params.viewportHeight);
  pan->SetWidth(params.outputWidth);
  pan->SetHeight(params.outputHeight);
  pan->SetCam(params.cameraFlag);
  // Quality 0, 2 and 3 become 1, 3 and 4; 1 and unknown values become 2. The rendering mode below
  // has a fallback of its own, 3.
  pan->SetLevel(params.quality == 0 ? 1 : params.quality == 2 ? 3 : params.quality == 3 ? 4 : 2);
  pan->SetRenderingMode(params.rmCode == 0 ? 1 : params.rmCode == 2 ? 2 : params.rmCode == 3 ? 4 : 3);
  pan->SetRenderOrder(params.renderOrder != 0);
  pan->SetAc(params.secondFlag);
  pan->SetBr(params.brFlag);
  pan->SetUseDefinedViewport(params.userDefinedViewport);
  const std::int32_t i = params.interpolationCode;
  // Codes 1-4 keep their value and 7, 8 and 9 close up to 5, 6 and 7. The gap at 5 and 6, like
  // other values, gives 0.
  pan->SetInterpolation(i >= 1 && i <= 4 ? i : i == 7 ? 5 : i == 8 ? 6 : i == 9 ? 7 : 0);
}

}  // namespace database
}  // namespace zp
