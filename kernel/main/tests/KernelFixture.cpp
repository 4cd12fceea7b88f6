/*
 * Builds the objects the kernel tests work on and turns the state of a database into text that can
 * be compared. Constructing a TestApplicationKernel fills the message table first and then joins
 * the three kernels, with the object itself as their data server, so a record passed to Query is
 * answered by the same object the test edits. The recorder collects what is published meanwhile
 * and can answer it through a callback. TempFolder and MakePhoto provide real files that
 * MakePhotoShot then names, and DumpDatabase prints elements with their ids, so equal states give
 * equal strings.
 */
#include "KernelFixture.h"

#include "database/contours/CdnContour.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"

#ifdef DN_HAVE_CATALOG
#include "catalog/DefaultMessages.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace zp;

void LoadKernelTestMessages() {
  // The initialiser of a local static runs once per process, so the table is filled by the first
  // kernel a test builds and left alone by the later ones.
  static const bool loaded = [] {
#ifdef DN_HAVE_CATALOG
    LoadDefaultMessages();
#else
    // Tests that spell a text out in full, such as the read-only message 1000011 or the revert
    // question 1000015, rely on the wording here being that of the catalog.
    CdnMessageServer& m = CdnMessageServer::Instance();
    m.SetMessage(1000005, CdnString(u"%s must be between %g and %g."));
    m.SetMessage(1000001, CdnString(u"%s must be greater than %g."));
    m.SetMessage(1000007, CdnString(u"Error during file load. Reverting to an empty document."));
    m.SetMessage(1000008, CdnString(u"Error during file load. Hotspot Files created in Panorama Conversion are not "
                                    u"compatible. Reverting to an empty document."));
    m.SetMessage(1000011, CdnString(u"%s: This file exists with Read Only attributes. Please use another file name."));
    m.SetMessage(1000015, CdnString(u"Lose all changes since your last save?"));
    m.SetMessage(1000017, CdnString(u"%s is a reserved keyword."));
#endif
    return true;
  }();
  (void)loaded;
}

TestApplicationKernel::TestApplicationKernel(CdnPreferencesKernel* preferences, bool multiKind) : CdnKernel(multiKind) {
  LoadKernelTestMessages();
  // Converting once to the CdnKernel base gives all three Connect calls the same main kernel. The
  // calls are qualified because the name is found in several bases and would otherwise be
  // ambiguous.
  CdnKernel* main = this;
  CdnKernel::Connect(main, this, preferences);
  CshotKernel::Connect(main, this, preferences);
  CdnProgressKernel::Connect(main, this, preferences);
  SetActionContext(static_cast<CdnActionHandler*>(this));
}

TestApplicationKernel::~TestApplicationKernel() = default;

CdnDataControl TestApplicationKernel::Query(std::int32_t id, std::int32_t parameter) {
  CdnDataControl record;
  record.InitQuery(id, -1, parameter);
  // The server answers by filling the record in place. Tests query again after a change instead of
  // reading an older record.
  Server().Query(record);
  return record;
}

NotificationRecorder::NotificationRecorder(std::vector<std::int32_t> types) {
  for (std::int32_t type : types)
    Subscribe(type);
}

void NotificationRecorder::OnNotify(CdnNotifier* notifier) {
  // Recorded before the callback runs, so the entry stands whatever the callback does to the
  // notifier.
  seen.emplace_back(notifier->GetType(), notifier->GetSubId());
  // A prompt is recognised by its class, so notifiers of other subscribed types leave the prompts
  // list alone.
  if (auto* prompt = dynamic_cast<CdnMessagePromptNotifier*>(notifier)) prompts.push_back(prompt->message);
  if (answer) answer(notifier);
}

// A sub id of -1 counts every sub id of the type: with (1000000,4), (1000000,4) and (1000000,7)
// seen, sub id 4 gives 2 and -1 gives 3.
int NotificationRecorder::Count(std::int32_t type, std::int32_t subId) const {
  int n = 0;
  for (const auto& [t, s] : seen)
    if (t == type && (subId == -1 || s == subId)) ++n;
  return n;
}

// Qt deletes the folder with its contents when this object dies, so whatever uses its paths has to
// finish first.
TempFolder::TempFolder() { m_dir.setAutoRemove(true); }

CdnString TempFolder::Path(const std::string& name) const { return CdnFromFsPath(FsPath(name)); }

// An empty name gives the folder itself without a trailing slash.
std::string TempFolder::FsPath(const std::string& name) const {
  std::string base = m_dir.path().toStdString();
  return name.empty() ? base : base + "/" + name;
}

// Only a name ending in lower-case ".png" gets the PNG prefix; otherwise ImageMagick chooses the
// format by the file's extension.
bool MakePhoto(const std::string& path, int width, int height) {
  // PNG files as 8-bit colour (not a palette).
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " -depth 8 gradient:red-blue '" + (png ? "PNG24:" : "") + path + "' 2>/dev/null";
  // A missing convert makes the shell return a non-zero status, so it shows up as false just like
  // a failed conversion. Its error text is discarded.
  return std::system(command.c_str()) == 0;
}

// rename replaces an existing target and fails between file systems, so both paths belong in one
// temporary folder.
bool MoveFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

CdnShot* MakePhotoShot(const CdnString& file, const CdnString& name, bool withCamera) {
  auto* shot = new CdnShot;
  shot->SetName(name);
  shot->SetImageFile(file, ShotPlane);
  shot->SetFrameRange(0, 0, 1);
  if (withCamera) shot->GetCamera().SetFrameParam(0, CdnCamParam{});
  return shot;
}

CdnCameraDevice* MakeDevice(const CdnString& name, double filmWidth, double filmHeight, double fov) {
  auto* device = new CdnCameraDevice;
  device->SetName(name);
  device->SetFilmBack(0, filmWidth, filmHeight);
  device->SetFieldOfView(2, fov);
  return device;
}

namespace {

// Writes into the caller's stream and so inherits its precision of 17 digits.
void DumpCamera(std::ostringstream& out, const CdnCamParam& c) {
  double r[9];
  c.rotation.ToArray(r);
  out << " valid=" << c.valid << " type=" << c.type << " pos=" << c.position.x << "," << c.position.y << ","
      << c.position.z << " rot=";
  for (double v : r)
    out << v << ",";
  out << " f=" << c.focal << " pp=" << c.principalX << "," << c.principalY << " k=" << c.k[0] << "," << c.k[1] << ","
      << c.k[2] << " aspect=" << c.aspect;
}

}  // namespace

std::string DumpDatabase(CdnDatabase& db) {
  std::ostringstream out;
  // Seventeen significant digits tell any two different doubles apart; with the default six, 50
  // and 50.0000001 would print alike.
  out.precision(17);
  for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* s = it.Current();
    out << "shot " << s->GetId() << " '" << s->GetName().ToUtf8() << "' file=" << s->GetImageFile().ToUtf8()
        << " kind=" << s->GetKind() << " code=" << s->GetRotation() << " overlay=" << s->GetOverlayMode() << ":"
        << s->GetOverlayFile().ToUtf8() << " use=" << s->GetTfFlag() << " value=" << s->GetZ()
        << " device=" << s->GetCamera().GetCameraDeviceId() << " mask=" << (s->GetMask() != nullptr) << "\n";
    // Frames without camera parameters are left out, and frames above 3 are not looked at, so a
    // change there does not show in the dump.
    for (std::int32_t frame = -1; frame <= 3; ++frame) {
      CdnCamParam c;
      if (!s->GetCamera().GetCamParam(c, frame)) continue;
      out << "  frame " << frame;
      DumpCamera(out, c);
      out << "\n";
    }
    if (auto* mask = dynamic_cast<CdnMaskContour*>(s->GetMask()))
      for (std::int32_t frame = 0; frame <= 3; ++frame)
        if (auto* contours = mask->ExistingFrameMap(frame))
          for (const auto& [id, contour] : *contours)
            out << "  mask " << frame << " contour " << id << "\n";
  }
  for (auto it = db.GetCameraDeviceIterator(); !it.IsDone(); it.Next()) {
    CdnCameraDevice* d = it.Current();
    double k[3], px, py;
    d->GetDistortion(k);
    d->GetPrincipalPoint(px, py);
    out << "device " << d->GetId() << " '" << d->GetName().ToUtf8() << "' type=" << d->GetCameraType()
        << " film=" << d->GetFilmBackStatus() << ":" << d->GetFilmBackWidth() << "x" << d->GetFilmBackHeight()
        << " fov=" << d->GetFieldOfViewStatus() << ":" << d->GetFieldOfView() << " disto=" << d->GetDistortionStatus()
        << ":" << k[0] << "," << k[1] << "," << k[2] << " pp=" << d->GetPrincipalPointStatus() << ":" << px << "," << py
        << " scan=" << d->GetImageWidth() << "x" << d->GetImageHeight() << "\n";
  }
  for (auto it = db.GetContourIterator(); !it.IsDone(); it.Next()) {
    auto* p = dynamic_cast<CdnPolygon2D*>(it.Current());
    out << "contour " << it.Current()->GetId();
    if (p)
      for (const auto& node : p->GetNodes())
        out << " (" << node.position.x << "," << node.position.y << ")";
    out << "\n";
  }
  // Markers in key order: their storage order is not part of the state.
  CdnMarkerDatabase& markers = db.GetMarkerDatabase();
  // Sorting is by text, so "marker 10," comes before "marker 2,". That is enough, since the order
  // only has to be the same for equal states.
  std::vector<std::string> lines;
  for (std::int32_t p = 0; p < markers.GetSize(); ++p) {
    std::ostringstream line;
    line << "marker " << markers.KeyAt(DimCategory, p) << "," << markers.KeyAt(DimSubIndex, p) << ","
         << markers.KeyAt(DimShot, p) << "," << markers.KeyAt(DimLocator, p) << " at " << markers.RecordAt(p).x << ","
         << markers.RecordAt(p).y << "\n";
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines)
    out << line;
  return out.str();
}
