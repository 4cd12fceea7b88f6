// Loading the database from a scene document: the file handling, the version
// rules, the two element passes, the cross-references and the side files,
// and the search for referenced files that are not where the document says.
#include "database/elements/CdnDatabase.h"
#include "database/contours/CdnContour.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnLoadReaders.h"
#include "database/io/CdnReferencedFile.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSceneContent.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "framework/CdnFileStream.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnReport.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace zp {
inline namespace database {

namespace {

// The first ten bytes spell "<?xml" in UTF-16LE without byte-order mark.
bool IsPlainUtf16Xml(const CdnString& path) {
  std::FILE* f = std::fopen(CdnFsPath(path).c_str(), "rb");
  if (!f) return false;
  unsigned char head[10] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const char kXml[] = "<?xml";
  if (n != sizeof head) return false;
  for (int i = 0; i < 5; ++i)
    if (head[2 * i] != static_cast<unsigned char>(kXml[i]) || head[2 * i + 1] != 0) return false;
  return true;
}

// Decompresses a gzip file into the target; data that is not gzip passes
// through unchanged. The target is removed on failure.
bool GunzipInto(const CdnString& source, const CdnString& target) {
  CdnInputStream in;
  if (!in.Open(CdnFsPath(source), true)) return false;
  std::FILE* out = std::fopen(CdnFsPath(target).c_str(), "wb");
  if (!out) return false;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const std::int64_t n = in.Read(buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
      ok = false;
      break;
    }
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok) std::remove(CdnFsPath(target).c_str());
  return ok;
}

// A private temporary file removed when it goes out of scope.
struct TempFile {
  CdnString path;
  ~TempFile() {
    if (!path.IsEmpty()) std::remove(CdnFsPath(path).c_str());
  }
};

// Parses a file that may be compressed: plain UTF-16LE XML directly, any
// other through a decompressed temporary file, deleted after parsing.
bool ParseAnyFile(CdnDatabase& database, const CdnString& path, CdnmlDocument& document) {
  if (IsPlainUtf16Xml(path)) return database.ParseSceneFile(path, document);
  TempFile temp;
  temp.path = MakeTempFileName(CdnString(), false);
  if (temp.path.IsEmpty() || !GunzipInto(path, temp.path)) return false;
  return database.ParseSceneFile(temp.path, document);
}

std::int32_t ShiftedId(std::int32_t stored, std::int32_t offset, std::int32_t kind) {
  return MakeElementId(
      kind, static_cast<std::int32_t>((static_cast<std::uint32_t>(stored) + static_cast<std::uint32_t>(offset)) &
                                      kElementSerialMask));
}

std::int32_t LocatorType(std::int32_t code) {
  switch (code) {
    case 2: return 1;
    case 4: return 3;
    case 1: return 0;
    default: return code == 3 || code == 0 ? 2 : 0;
  }
}

CdnLocator* ReadLocator(const CdnmlLocator* element, const CdnStringVer& version) {
  auto* locator = new CdnLocator;
  locator->SetName(element->GetName());
  locator->type = LocatorType(element->GetKind());
  if (version < CdnStringVer(u"1.4.5"))
    locator->origin = CdnLocator::FromOldDocument;
  else
    locator->origin = element->GetAutomatic() ? CdnLocator::AutoMatched : CdnLocator::UserMade;
  if (const CdnmlPosition* p = element->GetPosition(0)) {
    locator->hasPosition = true;
    locator->position = CdnVect3<double>(p->GetX(), p->GetY(), p->GetZ());
  }
  if (const CdnmlColor* c = element->GetColor()) {
    locator->hasColour = true;
    locator->colour[0] = c->GetBlue();
    locator->colour[1] = c->GetGreen();
    locator->colour[2] = c->GetRed();
  }
  for (int id : element->GetShotIdList())
    locator->shots.push_back(id);
  return locator;
}

void PublishProgress(const CdnString& project, std::int32_t stage, std::int32_t total, std::int32_t done) {
  CdnLoadingXrefNotifier notifier;
  notifier.text = project;
  notifier.stage = stage;
  notifier.total = total;
  notifier.done = done;
  CdnPublisher::Publish(&notifier);
}

constexpr std::int32_t kProgressStart = 1, kProgressStep = 2, kProgressEnd = 3, kProgressDone = 4, kProgressPass = 5;

const CdnString kXrefPrefix(u"2.1.0/XREF/");
constexpr double kDegreesToRadians = 0.017453292519943295;

// The first ANIM element: one key frame per CFRM child.
bool ReadAnimationPath(CdnDatabase& database, const CdnmlAnimationPath* path) {
  for (std::size_t i = 0; i < path->GetCameraFrameCount(); ++i) {
    const CdnmlCameraFrame* frame = path->GetCameraFrame(i);
    CdnVect3<double> position(0, 0, 0);
    if (const CdnmlTranslation* t = frame->GetTranslation())
      position = CdnVect3<double>(t->GetX(), t->GetY(), t->GetZ());
    CdnMatrix33 m;
    double angles[3] = {0, 0, 0};
    if (const CdnmlRotation* r = frame->GetRotation()) {
      angles[0] = r->GetX() * kDegreesToRadians;
      angles[1] = r->GetY() * kDegreesToRadians;
      angles[2] = r->GetZ() * kDegreesToRadians;
    }
    RotationFromEulerXYZ(&m(0, 0), &angles[0], &angles[1], &angles[2]);
    const CdnQuaternion q = CdnQuaternion::FromMatrix(m);
    auto* key = new CdnKeyFrame(frame->GetTime(), position, frame->GetFov(), CdnVect4<double>(q.x, q.y, q.z, q.w));
    if (database.AddKeyFrame(key, true) == -1) {
      delete key;
      return false;
    }
  }
  return true;
}

}  // namespace

CdnReferencedFileCheck::~CdnReferencedFileCheck() = default;
CdnXrefFileCheck::~CdnXrefFileCheck() = default;
CdnFileUpdatedNotifier::~CdnFileUpdatedNotifier() = default;
CdnGetFromS3Notifier::~CdnGetFromS3Notifier() = default;

std::int32_t CdnXrefFileCheck::GetFetchKind() const {
  switch (m_handler.GetKind()) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 2;
    default: return 0;
  }
}

bool IsContainedRelativePath(const CdnString& path) {
  const std::u16string& text = path.Text();
  if (text.empty() || text[0] == u'/' || text[0] == u'\\') return false;
  if (text.find(u'\0') != std::u16string::npos) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = text.size();
    if (text.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool CdnDatabase::ParseSceneFile(const CdnString& path, CdnmlDocument& document) {
  CdnmlParser parser;
  if (!parser.ParseFile(path, &document)) return false;
  // Any element may be a file's root: a document without the scene root is
  // refused with the reason.
  const CdnString problem = document.GetProjectProblem();
  if (problem.IsEmpty()) return true;
  CdnReport("%s: %s\n", path.ToUtf8().c_str(), problem.ToUtf8().c_str());
  return false;
}

bool CdnDatabase::FindReferencedFile(CdnReferencedFileCheck& check, const CdnString& firstBase,
                                     const CdnString& secondBase, const CdnString& file, CdnString* out, bool ask,
                                     const CdnString& cloudKey) {
  const CdnString native = NormalizeSeparators(file);
  const CdnString name = GetFileNameAndExtension(native);
  std::vector<CdnString> candidates;
  if (IsAbsolutePath(native)) candidates.push_back(JoinPath(GetDirectoryPart(native), name));
  if (!IsAbsolutePath(native)) {
    if (!firstBase.IsEmpty()) candidates.push_back(MakeAbsolutePath(native, NormalizeSeparators(firstBase)));
    if (!secondBase.IsEmpty()) candidates.push_back(MakeAbsolutePath(native, NormalizeSeparators(secondBase)));
  }
  if (!firstBase.IsEmpty()) candidates.push_back(JoinPath(GetDirectoryPart(NormalizeSeparators(firstBase)), name));
  if (!secondBase.IsEmpty()) candidates.push_back(JoinPath(GetDirectoryPart(NormalizeSeparators(secondBase)), name));
  // "../Tutorial/" from the program's folder, which ends with a slash.
  const CdnString module = GetModuleDirectory();
  if (module.GetLength() > 1)
    candidates.push_back(
        JoinPath(JoinPath(GetDirectoryPart(module.Left(module.GetLength() - 1)), CdnString(u"Tutorial")), name));
  for (const CdnString& candidate : candidates) {
    if (check.Check(candidate)) {
      if (out) *out = candidate;
      return true;
    }
  }
  // Nothing accepted: the owner keeps its stored path, not the last candidate.
  check.Restore();
  const std::int32_t fetchKind = check.GetFetchKind();
  if (!ask || m_checking) return false;
  // Where the user is asked: the file's name, relative to the project's
  // folder.
  const auto askUser = [&](const CdnString& where) {
    if (!check.Ask(where)) {
      if (out) *out = check.GetPath();
      m_changedWhileLoading = true;
      return true;
    }
    check.Restore();
    return false;
  };
  // A file the cloud does not keep (a texture) is asked for at once.
  if (fetchKind == 0)
    return !name.IsEmpty() && askUser(JoinPath(GetDirectoryPart(NormalizeSeparators(firstBase)), name));

  // The local target stays inside the project's folder: a stored path that
  // leaves it (absolute or with "..") is fetched by its file name only, and a
  // cloud key that could name another project's objects is refused.
  const CdnString folder = GetDirectoryPart(NormalizeSeparators(firstBase));
  if (folder.IsEmpty() || name.IsEmpty() || name == CdnString(u"..") || name == CdnString(u".")) return false;
  if (!cloudKey.IsEmpty() && !IsContainedRelativePath(cloudKey)) return false;
  CdnString target =
      fetchKind != 1 && IsContainedRelativePath(file) ? JoinPath(folder, native) : JoinPath(folder, name);
  // An absolute path inside the project's folder (the file a compact mesh
  // expects in the project's data folder) is fetched where it belongs.
  if (fetchKind != 1 && IsAbsolutePath(native)) {
    const CdnString relative = MakeRelativePath(native, NormalizeSeparators(firstBase));
    if (!IsAbsolutePath(relative) && IsContainedRelativePath(relative)) target = JoinPath(folder, relative);
  }

  CdnGetFromS3Notifier request;
  request.requests[cloudKey] = target;
  request.projectId = GetProjectId();
  request.askFirst = 1;
  request.fetchKind = fetchKind;
  CdnPublisher::Publish(&request);
  if (request.answered && request.reply == 1) {
    // One more search after a fetch; a receiver that answers 1 without
    // making the file appear cannot make it repeat.
    return FindReferencedFile(check, firstBase, secondBase, file, out, false, CdnString());
  }
  // The user locates the file; so too a side file when nobody answered
  // for the cloud (the receiver's own choices stand otherwise).
  if (request.reply == 2 || (fetchKind != 1 && !request.answered && request.reply == 0))
    return askUser(JoinPath(folder, name));
  return false;
}

namespace {

// The offset of LoadLocators' shift flag: the number of locators plus one.
std::int32_t LocatorShiftOf(CdnDatabase& database, bool shift) {
  std::int32_t offset = shift ? 1 : 0;
  if (shift)
    for (auto it = database.GetLocatorIterator(); !it.IsDone(); it.Next())
      ++offset;
  return offset;
}

// resetChanged: LoadLocators and LoadLocatorColours start a load of their
// own; the loader's side files keep what the searches of this load recorded
// (a file the user located).
bool ReadLocatorsInto(CdnDatabase& database, const CdnString& path, std::int32_t offset, bool coloursOnly,
                      bool resetChanged) {
  if (resetChanged) database.SetChangedWhileLoading(false);
  CdnmlDocument document;
  if (!database.ParseSceneFile(path, document)) return false;
  const CdnmlProject* root = document.GetProject();
  const CdnStringVer version(root->GetVersion());
  for (std::size_t i = 0; i < root->GetLocatorCount(); ++i) {
    const CdnmlLocator* element = root->GetLocator(i);
    if (!element) return false;
    if (coloursOnly && !element->GetColor()) continue;
    std::unique_ptr<CdnLocator> read(ReadLocator(element, version));
    const std::int32_t id = ShiftedId(element->GetId(), offset, KindLocator);
    if (CdnLocator* existing = element->GetId() != 0 ? database.GetLocator(id) : nullptr) {
      if (!coloursOnly) {
        existing->SetName(read->GetName());
        if (read->hasPosition) {
          existing->hasPosition = true;
          existing->position = read->position;
        }
        existing->type = read->type;
        existing->origin = read->origin;
        existing->shots = read->shots;
      }
      if (read->hasColour) {
        existing->hasColour = true;
        for (int c = 0; c < 3; ++c)
          existing->colour[c] = read->colour[c];
      }
      continue;
    }
    CdnLocator* locator = read.release();
    const bool added =
        element->GetId() != 0 ? database.AddLocatorWithId(locator, id, true) : database.AddLocator(locator, true) != -1;
    if (!added) {
      delete locator;
      return false;
    }
  }
  return true;
}

}  // namespace

bool CdnDatabase::LoadLocators(const CdnString& path, bool shift) {
  return ReadLocatorsInto(*this, path, LocatorShiftOf(*this, shift), false, true);
}

bool CdnDatabase::LoadLocatorColours(const CdnString& path, bool shift) {
  return ReadLocatorsInto(*this, path, LocatorShiftOf(*this, shift), true, true);
}

bool CdnDatabase::FailLoad(const CdnString& reason) {
  if (m_loadFailure.IsEmpty()) m_loadFailure = reason;
  return false;
}

CdnString cdn_load::Named(const char* before, const CdnString& name, const char* after) {
  return CdnString::FromUtf8(before) + CdnString(u"\"") + name + CdnString(u"\"") + CdnString::FromUtf8(after);
}

CdnString cdn_load::Numbered(const char* before, std::int64_t number, const char* after) {
  return CdnString::FromUtf8(before + std::to_string(number) + after);
}

std::int32_t CdnLoadContext::Shift(std::int32_t stored, std::int32_t offset, std::int32_t kind) {
  return ShiftedId(stored, offset, kind);
}

void CdnLoadContext::Progress(std::int32_t stage) {
  if (!database.IsChecking()) PublishProgress(database.GetProjectId(), stage, total, done);
}

namespace {

// The locators of one pass; in open mode with a group, each new locator also
// gets a locator node in the group when the database already held more than
// one locator.
bool ReadLocatorsOfPass(CdnLoadContext& load, bool withIds) {
  CdnDatabase& db = load.database;
  std::size_t before = 0;
  for (auto it = db.GetLocatorIterator(); !it.IsDone() && before < 2; it.Next())
    ++before;
  CdnSceneContent_Itf* content = load.content;
  CdnEntity* groupNode = load.group && content && before > 1 ? content->GetGroupNode(load.group) : nullptr;
  for (std::size_t i = 0; i < load.root->GetLocatorCount(); ++i) {
    const CdnmlLocator* element = load.root->GetLocator(i);
    if ((element->GetId() != 0) != withIds) continue;
    CdnLocator* locator = ReadLocator(element, load.version);
    const bool added =
        withIds ? db.AddLocatorWithId(locator, ShiftedId(element->GetId(), load.locatorOffset, KindLocator), true)
                : db.AddLocator(locator, true) != -1;
    if (!added) {
      delete locator;
      return db.FailLoad(cdn_load::Numbered("two locators have the id ", element->GetId(), ""));
    }
    if (!groupNode) continue;
    if (CdnEntity* node = content->CreateLocatorNode(&db, locator->GetId(), groupNode)) {
      node->SetName(locator->GetName());
      if (db.AddEntity(node, true) == -1)
        delete node;
      else
        content->AddChild(groupNode, node);
    }
  }
  return true;
}

// One of the two element passes: with ids (stored i not 0) or without.
bool ReadPass(CdnLoadContext& load, bool withIds) {
  CdnDatabase& db = load.database;
  CdnmlProject* root = load.root;
  auto wanted = [withIds](int id) { return (id != 0) == withIds; };
  if (load.open) {
    if (!ReadLocatorsOfPass(load, withIds)) return false;
    if (!withIds) {
      for (std::size_t i = 0; i < root->GetPointRelationCount(); ++i)
        if (!cdn_load::ReadPointConstraint(load, root->GetPointRelation(i))) return false;
      for (std::size_t i = 0; i < root->GetCameraConstraintCount(); ++i)
        if (!cdn_load::ReadCameraConstraint(load, root->GetCameraConstraint(i))) return false;
    }
    for (std::size_t i = 0; i < root->GetReferenceSystemCount(); ++i) {
      const CdnmlReferenceSystem* element = root->GetReferenceSystem(i);
      if (wanted(element->GetId()) && !cdn_load::ReadReferenceSystem(load, element, i, withIds)) return false;
    }
    for (std::size_t i = 0; i < root->GetCalibrationSystemCount(); ++i) {
      const CdnmlCalibrationSystem* element = root->GetCalibrationSystem(i);
      if (!wanted(element->GetId())) continue;
      cdn_load::ReadCalibrationSystem(load, element);
      if (load.version >= CdnStringVer(u"1.4.1")) db.SetDocumentKind(CdnDatabase::kVirtualTourDocument);
    }
    for (std::size_t i = 0; i < root->GetCameraInfoCount(); ++i) {
      const CdnmlCameraInfo* element = root->GetCameraInfo(i);
      if (!wanted(element->GetId())) continue;
      CdnCameraDevice* device = cdn_load::ReadCameraDevice(load, element);
      if (!device)
        return db.FailLoad(cdn_load::Named("the camera description ", element->GetName(),
                                           " has a fish-eye lens, which this project cannot hold"));
      const bool added = withIds ? db.AddCameraDeviceWithId(
                                       device, ShiftedId(element->GetId(), load.deviceOffset, KindCameraDevice), true)
                                 : db.AddCameraDevice(device, true) != -1;
      if (!added) {
        delete device;
        return db.FailLoad(cdn_load::Numbered("two camera descriptions have the id ", element->GetId(), ""));
      }
      db.SelectOnly(device->GetId());
    }
    if (db.GetCreateShotHandler()) {
      if (!withIds)
        for (std::size_t i = 0; i < root->GetCameraFrameCount(); ++i)
          if (!cdn_load::ReadFreeCamera(load, root->GetCameraFrame(i))) return false;
      for (std::size_t i = 0; i < root->GetShotCount(); ++i) {
        const CdnmlShot* element = root->GetShot(i);
        if (wanted(element->GetId()) && !cdn_load::ReadShot(load, element, withIds)) return false;
      }
    }
  }
  load.Progress(kProgressPass);
  if (db.HasMeshReader())
    for (std::size_t i = 0; i < root->GetMaterialCount(); ++i) {
      const CdnmlMaterial* element = root->GetMaterial(i);
      if (wanted(element->GetId()) && !cdn_load::ReadMaterial(load, element)) return false;
    }
  return true;
}

// Cross-references: the side files of locators and their colours are found
// (fetched when missing), inflated and read. False when the load was
// cancelled.
bool ResolveCrossReferences(CdnLoadContext& load) {
  CdnDatabase& db = load.database;
  const CdnString folder = GetDirectoryPart(load.documentPath);
  const CdnString title = GetFileTitle(load.documentPath);
  for (auto it = db.GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    if (!db.IsLoadContinue()) {
      db.SetLoadContinue(true);
      return false;
    }
    if (!db.IsKeepReading()) break;
    CdnXreference* xref = it.Current();
    // The stored id is outside input: one file-name component under the
    // side-file folder.
    const CdnString expected =
        JoinPath(JoinPath(folder, title), ToFileNameComponent(xref->GetRefProject(), CdnString(u"loc.tmp")));
    CdnString url = xref->GetUrl();
    if (url.Find(CdnString(u"/")) < 0) {
      url = kXrefPrefix + url;
      if (xref->GetKind() != 1) xref->SetUrl(url);
    }
    const std::int32_t kind = xref->GetKind();
    if (kind == 2) {
      ++load.done;
      load.Progress(kProgressStep);
    } else if (kind == 3 || kind == 5) {
      CdnXrefFileCheck check(expected, kind == 3 ? 1 : 2);
      CdnString found;
      if (db.FindReferencedFile(check, load.internalPath, load.root->GetPath(), expected, &found, true, url)) {
        TempFile temp;
        temp.path = MakeTempFileName(CdnString(), false);
        if (!temp.path.IsEmpty() && GunzipInto(found, temp.path)) {
          // Shifted as the document's own locators and markers are, so that
          // a second document's side files do not land on the first's.
          ReadLocatorsInto(db, temp.path, load.locatorOffset, kind == 5, false);
        }
      }
      ++load.done;
      load.Progress(kProgressStep);
    }
  }
  return true;
}

double RotationDistanceFromIdentity(const CdnMatrix33& r) {
  double sum = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      sum += std::fabs(r(i, j) - (i == j ? 1.0 : 0.0));
  return sum;
}

// Known defects of old documents: shots without valid first-frame
// parameters, and the flag of shots whose invalid camera was placed anyway.
void RepairShots(CdnLoadContext& load) {
  CdnDatabase& db = load.database;
  const bool upTo149 = load.version <= CdnStringVer(u"1.4.9");
  for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    CdnCamera& camera = shot->GetCamera();
    CdnCamParam first;
    const bool has = camera.GetCamParam(first, kFirstElementId);
    if (upTo149 && has && !first.valid) {
      camera.SetCentre(CdnVect3<double>(0, 0, 0), kFirstElementId);
      camera.SetRotation(CdnMatrix33(), kFirstElementId);
    }
    if (!camera.IsValid()) {
      const CdnVect3<double> c = camera.GetCentre();
      const bool moved = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) >= 1e-6;
      const bool turned = RotationDistanceFromIdentity(camera.GetRotation()) >= 1e-6;
      if (moved && turned) shot->SetLoadFlags(shot->GetLoadFlags() | 2u);
      // Still at the origin, unturned: added but not processed yet.
      shot->SetPending(!moved && !turned);
    }
  }
}

// Locators that list the shots seeing them get a marker where they project
// inside those shots' images; their lists are then emptied. A shot without
// camera frames in the document has only a default camera, which places no
// marker.
void ProjectLocatorMarkers(CdnDatabase& db, const std::set<std::int32_t>& shotsWithoutFrames) {
  for (auto it = db.GetLocatorIterator(); !it.IsDone(); it.Next()) {
    CdnLocator* locator = it.Current();
    if (locator->origin == CdnLocator::UserMade || locator->shots.empty()) continue;
    // Without a 3D position there is nothing to project.
    if (locator->hasPosition)
      for (std::int32_t stored : locator->shots) {
        const std::int32_t shotId = MakeElementId(KindShot, stored & kElementSerialMask);
        CdnShot* shot = db.GetShot(shotId);
        CdnCamParam camera;
        if (!shot || shotsWithoutFrames.count(shotId) || !shot->GetCamera().GetCamParam(camera, kFirstElementId))
          continue;
        const double relative[3] = {locator->position.x - camera.position.x, locator->position.y - camera.position.y,
                                    locator->position.z - camera.position.z};
        double pixel[2];
        if (!camera.ProjectRelativePoint(relative, pixel)) continue;
        if (!(pixel[0] >= 0 && pixel[0] < shot->GetWidth() && pixel[1] >= 0 && pixel[1] < shot->GetHeight())) continue;
        CdnMarker marker;
        marker.SetPosition2D(pixel[0], pixel[1]);
        marker.kind = CdnMarker::KindA;
        db.AddMarker(marker, 4, 0, shotId, locator->GetId());
      }
    locator->shots.clear();
  }
}

// The document's materials named "default material" leave the faces that
// use them and the database; the application's own (bit 0 clear) stay.
void RemoveDefaultMaterials(CdnLoadContext& load) {
  CdnDatabase& db = load.database;
  std::vector<std::int32_t> ids;
  for (auto it = db.GetMaterialIterator(); !it.IsDone(); it.Next()) {
    if (!it.Current()->TestFlag(FlagRemovedOnEmpty)) continue;
    std::string name = it.Current()->GetName().ToUtf8();
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("default material") != std::string::npos) ids.push_back(it.Current()->GetId());
  }
  for (std::int32_t id : ids) {
    if (load.content) load.content->DetachMaterial(&db, db.GetMaterial(id));
    delete db.RemoveMaterial(id, true);
  }
}

// The entity ids the document's scene objects (at any depth) will ask for
// that are free now.
void CollectStoredObjectIds(CdnDatabase& db, const CdnmlSceneObject* object, std::set<std::int32_t>& ids) {
  if (!object) return;
  const std::int32_t id = MakeElementId(KindEntity, object->GetId() & kElementSerialMask);
  if ((object->GetId() & kElementSerialMask) != 0 && !db.GetEntity(id)) ids.insert(id);
  for (std::size_t i = 0; i < object->GetSceneObjectCount(); ++i)
    CollectStoredObjectIds(db, object->GetSceneObject(i), ids);
}

// Documents before 1.3.3 number their meshes instead of keeping their ids.
void NumberOldMeshes(CdnLoadContext& load) {
  CdnSceneContent_Itf* content = load.content;
  if (!content) return;
  std::int32_t number = 1;
  for (auto it = load.database.GetEntityIterator(); !it.IsDone(); it.Next()) {
    const CdnEntity* entity = it.Current();
    if (content->GetNodeKind(entity) != CdnSceneContent_Itf::NodeMesh) continue;
    if (content->IsGroup(entity) && content->GetChildCount(entity) > 0) continue;
    load.objectIds[number++] = entity->GetId();
  }
}

}  // namespace

bool CdnDatabase::LoadDocument(const CdnString& path, std::int32_t mode, CsgGroup* group) {
  m_documentPath = path;
  m_changedWhileLoading = false;
  m_loadWarnings.clear();
  m_loadFailure = CdnString();
  CdnmlDocument document;
  if (!ParseAnyFile(*this, path, document)) return false;
  CdnmlProject* root = document.GetProject();
  if (!root) return false;

  // A root path that names no folder (a copy shared without its sender's
  // folders) is no base for the files the document names: they are looked
  // for beside the document, never in the current folder.
  if (!IsAbsolutePath(NormalizeSeparators(root->GetPath()))) root->SetPath(CdnString());
  CdnLoadContext load(*this, document, m_sceneContent);
  load.root = root;
  load.open = mode == -1;
  load.group = group;
  load.documentPath = path;
  load.internalPath = JoinPath(NormalizeSeparators(GetDirectoryPart(path)), GetFileNameAndExtension(path));
  load.shotOffset = m_shots.GetCounter();
  load.deviceOffset = m_cameraDevices.GetCounter();
  load.locatorOffset = m_locators.GetCounter();
  load.manipOffset = m_monoCalibrationManips.GetCounter();
  load.materialOffset = m_materials.GetCounter();

  CdnStringVer version(root->GetVersion());
  if (version == CdnStringVer(u"1.1")) {
    root->SetVersion(CdnString(u"1.1.1"));
    version = CdnStringVer(u"1.1.1");
  }
  load.version = version;
  m_documentVersion = version;
  const CdnString app = root->GetApplication();
  for (const char16_t* word : {u"PANTREL", u"PanTrel", u"Pantrel", u"pantrel"})
    if (app.Find(CdnString(word)) >= 0) {
      m_documentKind = kVirtualTourDocument;
      break;
    }
  {
    const int blank = m_applicationName.Find(CdnString(u" "));
    const CdnString first = blank >= 0 ? m_applicationName.Left(blank) : m_applicationName;
    if (first == CdnString(u"Strelmo") && version < CdnStringVer(u"1.2.0") && m_displayMessage)
      m_displayMessage->DisplayMessage(2);
  }
  m_oldCoordinates = version < CdnStringVer(u"1.1.1");

  for (std::size_t i = 0; i < root->GetXrefCount(); ++i) {
    const CdnmlXref* element = root->GetXref(i);
    auto* xref = new CdnXreference(XreferenceKindFromCode(element->GetKind()));
    xref->SetUrl(element->GetUrl());
    xref->SetRefProject(element->GetXrefId());
    if (AddXreference(xref, true) == -1) {
      delete xref;
      return false;
    }
  }
  if (const CdnmlMosaic* mosaic = root->GetMosaic())
    if (mosaic->GetHotSpotCount() > 0 && mosaic->GetStitchingCount() == 0) {
      m_loadError = 1;
      return false;
    }
  m_projectId = root->GetProjectId();
  std::int32_t xrefCount = 0;
  for (auto it = GetXreferenceIterator(); !it.IsDone(); it.Next())
    ++xrefCount;
  load.total = static_cast<std::int32_t>(root->GetShotCount()) + xrefCount;
  load.Progress(kProgressStart);

  // Textures made by the material reader become entities on every way out.
  struct TextureEntities {
    CdnLoadContext& load;
    void Flush() {
      CdnDatabase& db = load.database;
      for (CsgTexture* texture : load.textures)
        if (CdnEntity* node = load.content ? load.content->GetTextureNode(texture) : nullptr)
          if (db.AddEntity(node, true) == -1) delete node;
      load.textures.clear();
    }
    ~TextureEntities() { Flush(); }
  } textures{load};
  // Entities given new ids before the scene objects are read (free cameras,
  // locator nodes, world spaces, triedrons) skip the ids the objects keep.
  struct Reservation {
    std::set<std::int32_t>& ids;
    ~Reservation() { ids.clear(); }
  } reservation{m_reservedEntityIds};
  if (load.content && version >= CdnStringVer(u"1.3.3"))
    for (std::size_t i = 0; i < root->GetSceneObjectCount(); ++i)
      CollectStoredObjectIds(*this, root->GetSceneObject(i), m_reservedEntityIds);
  if (!ReadPass(load, true) || !ReadPass(load, false)) return false;

  if (!ResolveCrossReferences(load)) return false;
  RepairShots(load);
  if (root->GetMosaic() && load.open) {
    CdnMapIterator<CdnStitch*> stitches = GetStitchIterator();
    std::int32_t count = 0;
    for (auto it = GetStitchIterator(); !it.IsDone(); it.Next())
      ++count;
    // The placeholder, made with the first shot; a mosaic whose photos all
    // left the project before it was saved has none and is built all the same.
    if (count > 1 || (count == 0 && root->GetShotCount() > 0))
      return FailLoad(CdnString(u"the photos of the mosaic could not be gathered"));
    if (count == 1) delete RemoveStitch(stitches.Current()->GetId(), true);
    if (!cdn_load::BuildStitch(load)) return false;
  }
  for (std::size_t i = 0; i < root->GetSceneObjectCount(); ++i) {
    if (!m_loadContinue) {
      m_loadContinue = true;
      return false;
    }
    if (!m_keepReading) break;
    if (!cdn_load::ReadTopLevelSceneObject(load, root->GetSceneObject(i)))
      return FailLoad(cdn_load::Named("the 3D object ", root->GetSceneObject(i)->GetName(), " could not be read"));
  }
  m_reservedEntityIds.clear();
  // The texture nodes become entities once the scene objects hold their
  // stored ids, so that they do not take them.
  textures.Flush();
  if (!m_loadContinue) {
    load.Progress(kProgressEnd);
    load.Progress(kProgressDone);
    m_loadError = 2;
    m_loadContinue = true;
    return false;
  }
  for (std::size_t i = 0; i < root->GetRulerCount(); ++i)
    if (!cdn_load::ReadRuler(load, root->GetRuler(i))) return false;
  load.Progress(kProgressStep);
  load.Progress(kProgressEnd);
  load.Progress(kProgressDone);
  if (version < CdnStringVer(u"1.3.3")) NumberOldMeshes(load);
  cdn_load::ReadMappingGroups(load);
  if (root->GetAnimationPathCount() > 0 && !ReadAnimationPath(*this, root->GetAnimationPath(0)))
    return FailLoad(CdnString(u"the animation path could not be read"));
  if (CdnmlPreferences* prefs = root->GetPreferences()) m_documentPreferences.Read(prefs);
  m_markers.Sort();
  RemoveDefaultMaterials(load);
  ProjectLocatorMarkers(*this, load.shotsWithoutFrames);
  m_markers.Sort();
  return true;
}

void CdnDatabase::ResolveLocatorNodeIds() {
  std::map<std::int32_t, std::int32_t> nodes;  // locator id -> node id
  if (m_sceneContent)
    for (auto it = GetEntityIterator(); !it.IsDone(); it.Next())
      if (m_sceneContent->GetNodeKind(it.Current()) == CdnSceneContent_Itf::NodeLocator) {
        const std::int32_t locator = m_sceneContent->GetShownLocatorId(it.Current());
        if (locator != -1 && !nodes.count(locator)) nodes[locator] = it.Current()->GetId();
      }
  // Only locator ids are converted: entries already naming nodes stay.
  auto convert = [&nodes](std::int32_t& id) {
    if (id == -1 || (id >> 24) != KindLocator) return;
    const auto it = nodes.find(id);
    id = it == nodes.end() ? -1 : it->second;
  };
  for (auto it = GetGeometricConstraintIterator(); !it.IsDone(); it.Next())
    if (auto* point = dynamic_cast<CdnPointConstraint*>(it.Current()))
      if (point->GetType() >= 1 && point->GetType() <= 5)
        for (std::int32_t& entry : point->GetLocators())
          convert(entry);
  std::vector<std::int32_t> pending;
  pending.swap(m_pendingWorldSpaces);
  for (std::int32_t id : pending) {
    CdnEntity* space = GetEntity(id);
    CdnWorldSpaceDesc desc;
    if (!space || !m_sceneContent || !m_sceneContent->GetWorldSpace(space, desc)) continue;
    convert(desc.origin);
    for (int i = 0; i < 3; ++i) {
      convert(desc.firstAxis[i]);
      convert(desc.secondAxis[i]);
    }
    convert(desc.referenceEntities[0]);
    convert(desc.referenceEntities[1]);
    // A space that names no axes but holds a reference pair of two shown
    // points is the scale alone (as the reference distance tool saves it):
    // kept with its pair, not dropped for having no frame.
    const bool namesAxes = desc.origin != -1 || desc.firstAxis[0] != -1 || desc.secondAxis[0] != -1;
    const bool scaleOnly = !namesAxes && desc.hasReferenceDistance && desc.referenceEntities[0] != -1 &&
                           desc.referenceEntities[1] != -1 && desc.referenceEntities[0] != desc.referenceEntities[1];
    if (!m_sceneContent->SetWorldSpace(space, desc) || (!scaleOnly && !m_sceneContent->IsWorldSpaceValid(this, space)))
      delete RemoveEntity(id, true);
  }
}

}  // namespace database
}  // namespace zp
