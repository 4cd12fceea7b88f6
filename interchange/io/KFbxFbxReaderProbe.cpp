#include "interchange/io/KFbxFbxReaderProbe.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxReader.h"

#include <mutex>
#include <string>

namespace {

// Process-wide: the FBX readers are installed once at start-up by the
// programs that link them, for every manager and importer of the process.
std::mutex gProbeClassesLock;
KFbxFbxReaderClasses gProbeClasses;
KFbxFbxReaderMake gProbeVersion6 = nullptr;
KFbxFbxReaderMake gProbeLegacy = nullptr;

KFbxFbxReaderClasses ProbeClasses() {
  std::lock_guard<std::mutex> lock(gProbeClassesLock);
  KFbxFbxReaderClasses classes = gProbeClasses;
  if (!classes.version6) classes.version6 = gProbeVersion6;
  if (!classes.legacy) classes.legacy = gProbeLegacy;
  return classes;
}

constexpr int kProbeVersionTooNew = -2;

// Why a probe could not open the input.
struct ProbeRefusal {
  int code = 0;
  std::string text;
};
// The damage a probe found when the last choice on this thread made no
// reader; empty otherwise.
thread_local std::string tProbeDamage;

// The major version a probe of the class reports, kProbeVersionTooNew when
// the class refuses the input's version as too new, -1 when it cannot open
// the input otherwise (its error into refusal).
int ProbeMajorVersion(KFbxFbxReaderMake make, KFbxKitManager* manager, KFbxImporter* importer, const char* fileName,
                      KFbxStream* stream, int index, ProbeRefusal& refusal) {
  KFbxReader* probe = make ? make(manager, importer, index) : nullptr;
  if (!probe) return -1;
  int major = -1;
  const bool opened = fileName ? probe->OpenFile(fileName, 0) : probe->OpenStream(stream);
  if (opened) {
    int minor = 0, revision = 0;
    probe->GetVersionNumbers(major, minor, revision);
    probe->CloseFile();
  } else if (probe->GetLastErrorCode() == KFbxReader::eFileVersionNotSupportedYet) {
    major = kProbeVersionTooNew;
  } else {
    refusal.code = probe->GetLastErrorCode();
    const char* text = probe->GetLastErrorText();
    refusal.text = text ? text : "";
  }
  KFbxDelete(probe);
  return major;
}

}  // namespace

void KFbxSetFbxReaderClasses(const KFbxFbxReaderClasses& classes) {
  std::lock_guard<std::mutex> lock(gProbeClassesLock);
  gProbeClasses = classes;
}

void KFbxSetFbx6ReaderClass(KFbxFbxReaderMake make) {
  std::lock_guard<std::mutex> lock(gProbeClassesLock);
  gProbeVersion6 = make;
}

void KFbxSetFbxLegacyReaderClass(KFbxFbxReaderMake make) {
  std::lock_guard<std::mutex> lock(gProbeClassesLock);
  gProbeLegacy = make;
}

KFbxReader* KFbxChooseFbxReader(KFbxKitManager* manager, KFbxImporter* importer, const char* fileName,
                                KFbxStream* stream, int index) {
  tProbeDamage.clear();
  const KFbxFbxReaderClasses classes = ProbeClasses();
  const bool byName = fileName && *fileName;
  if (!byName && !stream) return classes.version7 ? classes.version7(manager, importer, index) : nullptr;
  const char* name = byName ? fileName : nullptr;
  // Each class takes only its own major versions: a 7.x file or stream is
  // never handed to the 6.x reader.
  const struct {
    KFbxFbxReaderMake make;
    int lowest, highest;
  } choices[] = {{classes.legacy, 0, 5}, {classes.version6, 6, 6}, {classes.version7, 7, 7}};
  KFbxFbxReaderMake refusedAsTooNew = nullptr;
  // The first refusal that names damage: the classes share the container
  // reader, which finds the same damage for each.
  std::string damage;
  for (const auto& choice : choices) {
    ProbeRefusal refusal;
    const int major = ProbeMajorVersion(choice.make, manager, importer, name, stream, index, refusal);
    if (major >= choice.lowest && major <= choice.highest) return choice.make(manager, importer, index);
    refusedAsTooNew = major == kProbeVersionTooNew ? choice.make : nullptr;
    if (damage.empty() && refusal.code == KFbxReader::eFileCorrupted) damage = refusal.text;
  }
  // A file that even the newest class refuses as too new: that class opens it
  // again, so that its message names the version.
  if (refusedAsTooNew) return refusedAsTooNew(manager, importer, index);
  tProbeDamage = damage;
  return nullptr;
}

bool KFbxTakeFbxProbeDamage(KString& text) {
  const bool found = !tProbeDamage.empty();
  if (found) text = tProbeDamage.c_str();
  tProbeDamage.clear();
  return found;
}

KFbxReader* KFbxCreateFbxReader(KFbxKitManager* manager, KFbxImporter* importer, int, int index) {
  if (!importer) return KFbxChooseFbxReader(manager, nullptr, nullptr, nullptr, index);
  const KString fileName = importer->GetFileName();
  return KFbxChooseFbxReader(manager, importer, fileName.Text(), importer->GetSourceStream(), index);
}
