// Loading the database from a scene document: the file handling, the version
// rules, the two element passes, the cross-references and the side files,
// and the search for referenced files that are not where the document says.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnReferencedFile.h"
#include "database/io/CdnSafeFile.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "framework/CdnFileStream.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

bool g_oldCoordinates = false;

bool FileExists(const CdnString& path) {
  struct stat info {};
  return !path.IsEmpty() && ::stat(CdnFsPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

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
CdnFileNotFoundRequest::~CdnFileNotFoundRequest() = default;
CdnGetFromS3Notifier::~CdnGetFromS3Notifier() = default;

bool CdnXrefFileCheck::Check(const CdnString& path) { return FileExists(path); }

bool CdnXrefFileCheck::Ask(const CdnString& path) {
  if (path.IsEmpty()) return true;
  CdnFileNotFoundRequest request;
  request.path = path;
  CdnPublisher::Publish(&request);
  if (!request.answered) return true;
  m_path = request.path;
  return !Check(m_path);
}

std::int32_t CdnXrefFileCheck::GetFetchKind() const {
  switch (m_subId) {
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

bool CdnDatabase::IsOldCoordinates() { return g_oldCoordinates; }

bool CdnDatabase::ParseSceneFile(const CdnString& path, CdnmlDocument& document) {
  CdnmlParser parser;
  return parser.ParseFile(path, &document) && document.GetProject() != nullptr;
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
  const CdnString module = GetModuleDirectory();
  if (!module.IsEmpty())
    candidates.push_back(JoinPath(JoinPath(GetDirectoryPart(module), CdnString(u"Tutorial")), name));
  for (const CdnString& candidate : candidates) {
    if (check.Check(candidate)) {
      if (out) *out = candidate;
      return true;
    }
  }
  // Nothing accepted: the owner keeps its stored path, not the last candidate.
  check.Restore();
  const std::int32_t fetchKind = check.GetFetchKind();
  if (!ask || fetchKind == 0) return false;

  // The local target stays inside the project's folder: a stored path that
  // leaves it (absolute or with "..") is fetched by its file name only, and a
  // cloud key that could name another project's objects is refused.
  const CdnString folder = GetDirectoryPart(NormalizeSeparators(firstBase));
  if (folder.IsEmpty() || name.IsEmpty() || name == CdnString(u"..") || name == CdnString(u".")) return false;
  if (!cloudKey.IsEmpty() && !IsContainedRelativePath(cloudKey)) return false;
  CdnString target =
      fetchKind != 1 && IsContainedRelativePath(file) ? JoinPath(folder, native) : JoinPath(folder, name);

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
  if (request.reply == 2) {
    if (!check.Ask(JoinPath(folder, name))) {
      if (out) *out = check.GetPath();
      m_changedWhileLoading = true;
      return true;
    }
    check.Restore();
  }
  return false;
}

namespace {

bool ReadLocatorsInto(CdnDatabase& database, const CdnString& path, bool shift, bool coloursOnly) {
  database.SetChangedWhileLoading(false);
  CdnmlDocument document;
  if (!database.ParseSceneFile(path, document)) return false;
  const CdnmlProject* root = document.GetProject();
  const CdnStringVer version(root->GetVersion());
  std::int32_t offset = 0;
  if (shift) {
    offset = 1;
    for (auto it = database.GetLocatorIterator(); !it.IsDone(); it.Next())
      ++offset;
  }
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
  return ReadLocatorsInto(*this, path, shift, false);
}

bool CdnDatabase::LoadLocatorColours(const CdnString& path, bool shift) {
  return ReadLocatorsInto(*this, path, shift, true);
}

bool CdnDatabase::LoadDocument(const CdnString& path, std::int32_t mode, CsgGroup* /*group*/) {
  m_documentPath = path;
  m_changedWhileLoading = false;
  CdnmlDocument document;
  if (!ParseAnyFile(*this, path, document)) return false;
  CdnmlProject* root = document.GetProject();
  if (!root) return false;

  const bool open = mode == -1;
  const std::int32_t locatorOffset = m_locators.GetCounter();

  CdnStringVer version(root->GetVersion());
  if (version == CdnStringVer(u"1.1")) {
    root->SetVersion(CdnString(u"1.1.1"));
    version = CdnStringVer(u"1.1.1");
  }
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
  g_oldCoordinates = version < CdnStringVer(u"1.1.1");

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
  const std::int32_t total = static_cast<std::int32_t>(root->GetShotCount()) + xrefCount;
  std::int32_t done = 0;
  PublishProgress(m_projectId, kProgressStart, total, done);

  for (int pass = 0; pass < 2; ++pass) {
    const bool withIds = pass == 0;
    if (open) {
      for (std::size_t i = 0; i < root->GetLocatorCount(); ++i) {
        const CdnmlLocator* element = root->GetLocator(i);
        if ((element->GetId() != 0) != withIds) continue;
        CdnLocator* locator = ReadLocator(element, version);
        const bool added =
            withIds ? AddLocatorWithId(locator, ShiftedId(element->GetId(), locatorOffset, KindLocator), true)
                    : AddLocator(locator, true) != -1;
        if (!added) {
          delete locator;
          return false;
        }
      }
      if (root->GetCalibrationSystemCount() > 0 && version >= CdnStringVer(u"1.4.1"))
        m_documentKind = kVirtualTourDocument;
    }
    PublishProgress(m_projectId, kProgressPass, total, done);
  }

  // Cross-references.
  const CdnString folder = GetDirectoryPart(path);
  const CdnString title = GetFileTitle(path);
  const CdnString firstBase = NormalizeSeparators(path);
  for (auto it = GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    if (!m_loadContinue) {
      m_loadContinue = true;
      return false;
    }
    if (!m_keepReading) break;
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
      PublishProgress(m_projectId, kProgressStep, total, ++done);
    } else if (kind == 3 || kind == 5) {
      CdnXrefFileCheck check(expected, kind == 3 ? 1 : 2);
      CdnString found;
      if (FindReferencedFile(check, firstBase, root->GetPath(), expected, &found, true, url)) {
        TempFile temp;
        temp.path = MakeTempFileName(CdnString(), false);
        if (!temp.path.IsEmpty() && GunzipInto(found, temp.path)) {
          if (kind == 3)
            LoadLocators(temp.path, false);
          else
            LoadLocatorColours(temp.path, false);
        }
      }
      PublishProgress(m_projectId, kProgressStep, total, ++done);
    }
  }

  if (!m_loadContinue) {
    PublishProgress(m_projectId, kProgressEnd, total, done);
    PublishProgress(m_projectId, kProgressDone, total, done);
    m_loadError = 2;
    m_loadContinue = true;
    return false;
  }
  PublishProgress(m_projectId, kProgressEnd, total, done);
  PublishProgress(m_projectId, kProgressDone, total, done);
  if (root->GetAnimationPathCount() > 0 && !ReadAnimationPath(*this, root->GetAnimationPath(0))) return false;
  if (CdnmlPreferences* prefs = root->GetPreferences()) m_documentPreferences.Read(prefs);
  return true;
}
