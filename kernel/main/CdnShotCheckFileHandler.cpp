/*
 * Tries out files for a shot whose image is missing, and asks the user for one. Check points the
 * shot at a candidate path and tests whether the file exists, and Restore puts the original file
 * back. Ask publishes a request, turns the answered file into a path or pattern that suits the
 * shot's kind, and keeps it if the image loads. Check and Ask leave the shot on the path they
 * tried, even on failure, so Restore is what undoes them.
 */
#include "kernel/main/CdnShotCheckFileHandler.h"

#include "database/elements/CdnShot.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/sequences/CdnImageSequence.h"

#include <sys/stat.h>

namespace zp {
inline namespace kernel_main {

namespace {

bool IsRegularFile(const CdnString& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a file passes, while a folder does not.
  return !path.IsEmpty() && ::stat(CdnFsPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file of the first frame that the path names for the shot's range: the
// pattern expanded, or the path itself when it is no pattern.
CdnString FirstFrameFile(const CdnString& path, const CdnShot& shot) {
  const int first = shot.GetFirstFrame();
  const CdnString expanded =
      CdnImageSequence::ExpandFrameName(first, path, first, shot.GetLastFrame(), shot.GetFrameStep());
  return expanded.IsEmpty() ? path : expanded;
}

// Kinds a user's answer is taken for as an ordinary photo (sequence).
bool IsPhotoKind(std::int32_t kind) { return kind == ShotPlain || kind == ShotPlane; }

}  // namespace

// The cast gives null for an element that is not a shot; Check, Restore and Ask test for that
// before using it.
CdnShotCheckFileHandler::CdnShotCheckFileHandler(CdnElement* element) : m_shot(dynamic_cast<CdnShot*>(element)) {
  if (m_shot) m_originalFile = m_shot->GetImageFile();
}

CdnShotCheckFileHandler::~CdnShotCheckFileHandler() = default;

bool PointShotImageAt(CdnShot& shot, const CdnString& path) {
  // Only the file changes; kind, frame range and step are copied from the shot, so a sequence
  // stays a sequence.
  CdnShotImageDesc desc;
  desc.file = path;
  desc.kind = shot.GetKind();
  desc.first = shot.GetFirstFrame();
  desc.last = shot.GetLastFrame();
  desc.step = shot.GetFrameStep();
  desc.current = -1;
  desc.sequence = shot.HasSeveralFrames() ? 1 : 0;
  return shot.SetImage(desc);
}

bool CdnShotCheckFileHandler::PointShotAt(const CdnString& path) {
  // Set before the attempt, so Restore also acts when SetImage fails. The caller must have made
  // sure that m_shot is not null.
  m_moved = true;
  return PointShotImageAt(*m_shot, path);
}

bool CdnShotCheckFileHandler::Check(const CdnString& path) {
  if (!m_shot) return false;
  // For this kind the file is only looked up and the shot is not touched.
  if (m_shot->GetKind() == ShotCubeMovie) return IsRegularFile(path);
  PointShotAt(path);
  // A pattern names no file itself: its first frame must exist.
  return IsRegularFile(FirstFrameFile(path, *m_shot));
}

void CdnShotCheckFileHandler::Restore() {
  if (m_shot && m_moved && m_shot->GetImageFile() != m_originalFile) PointShotAt(m_originalFile);
  // Cleared last, because PointShotAt has just set it again.
  m_moved = false;
}

// Returns false only when the shot has an image at the end; a declined question, a missing path or
// a failed load gives true.
bool CdnShotCheckFileHandler::Ask(const CdnString& missingPath) {
  if (missingPath.IsEmpty() || !m_shot) return true;
  CdnShotNotFoundNotifier request(FirstFrameFile(missingPath, *m_shot));
  Publish(&request);
  if (!request.found) return true;
  const CdnString reply = NormalizeSeparators(request.path);

  const std::int32_t kind = m_shot->GetKind();
  std::int32_t inferred = kind;
  CdnString newPath;
  if (IsPhotoKind(kind) && m_shot->HasSeveralFrames()) {
    // The sequence keeps its own numbering pattern, in the answered folder.
    CdnString drive, folder;
    SplitPath(reply, &drive, &folder, nullptr, nullptr);
    // The answer supplies just the folder: a reply of /new/a.jpg moves the whole sequence to /new
    // under its present file name.
    newPath = drive + folder + GetFileNameAndExtension(NormalizeSeparators(m_shot->GetImageFile()));
  } else if (IsPhotoKind(kind) || kind == ShotNadir) {
    newPath = reply;
  } else {
    CdnString drive, folder, title, extension;
    SplitPath(reply, &drive, &folder, &title, &extension);
    CdnString ending = title.Right(2);
    ending.MakeLower();
    static const char16_t* const kFaceEndings[] = {u"_f", u"_b", u"_l", u"_r", u"_u", u"_d"};
    static const char16_t* const kNumberEndings[] = {u" 6", u" 5", u" 4", u" 3", u" 2", u" 1"};
    // Drops the last character only, so "room_f" leaves "room_" and becomes the pattern
    // "room_[frblud]".
    const CdnString stem = title.Left(title.GetLength() - 1);
    bool done = false;
    for (const char16_t* face : kFaceEndings)
      if (ending == CdnString(face)) {
        newPath = drive + folder + stem + CdnString(u"[frblud]") + extension;
        inferred = ShotCube;
        done = true;
        break;
      }
    if (!done)
      for (const char16_t* number : kNumberEndings) {
        if (ending != CdnString(number)) continue;
        bool allSix = true;
        // Many ordinary names end in a number, so "room 3" counts as a cube face only if "room 1"
        // to "room 6" all exist as files.
        for (char16_t digit = u'1'; digit <= u'6' && allSix; ++digit)
          allSix = IsRegularFile(drive + folder + stem + CdnString(1, digit) + extension);
        if (allSix) {
          newPath = drive + folder + stem + CdnString(u"[123456]") + extension;
          inferred = ShotCube;
          done = true;
        }
        // No other ending can match the same title; without all six files the size test below
        // decides.
        break;
      }
    if (!done) {
      int width = 0, height = 0;
      CpdnLoaderList loaders;
      // A picture twice as wide as high, such as 4000 x 2000, is taken as spherical. Other shapes,
      // and files whose size cannot be read, count as cylindrical.
      inferred =
          loaders.GetSize(reply, width, height) && width > 0 && width == 2 * height ? ShotSpherical : ShotCylindrical;
      newPath = reply;
    }
  }
  // An answer of another kind than the shot's is not applied; the result then depends on the image
  // the shot already has.
  if (inferred != kind) return !m_shot->GetImage(-1);
  PointShotAt(newPath);
  const bool loaded = m_shot->GetImage(-1) != nullptr;
  // Recorded only after the image has really loaded, so m_found does not name a file that failed.
  if (loaded) m_found = newPath;
  return !loaded;
}

}  // namespace kernel_main
}  // namespace zp
