/*
 * Supplies the shared parts of importers, exporters and writers: error tables, format lookups,
 * scene checks and the background export. Answers that belong to higher libraries come through
 * installed function pointers, and a missing one gives a neutral result. An export job runs on one
 * worker thread, which signals through two atomics, and the worker is joined before the writer it
 * may use is destroyed.
 */
#include "interchange/base/objects/KFbxIO.h"

#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/system/KFbxMissingHooks.h"

#include <cstring>
#include <system_error>

namespace {

// Indexed by KFbxIO::EError, so the texts must keep the order of the enumerators.
const char* const kIOErrors[KFbxIO::eErrorCount] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Out of disk space",
    "Uninitialized filename, use method Initialize(char* pFilename) first",
    "Unidentified error",
    "Index out of range",
    "Password error",
    "Out of memory resources for embedding textures",
};

// Indexed by KFbxWriter::EError, whose order differs from that of KFbxIO::EError: code 1 is "File
// not opened" here and an unsupported version there.
const char* const kWriterErrors[KFbxWriter::eErrorCount] = {
    "File is corrupted",
    "File not opened",
    "File not created",
    "Out of disk space",
    "Out of memory resources for embedding textures",
    "Invalid Document Handle",
    "Unsupported Document Type",
    "Unidentified error",
};

KFbxSceneRootNodeFunction gSceneRootNode = nullptr;

KFbxIOFormatQueries gFormatQueries = {};

const KFbxIOFormatRegistry* FormatRegistry(const KFbxKitManager* manager) {
  return manager ? manager->GetIOFormatRegistry() : nullptr;
}

// The only child node of a node, null unless it has exactly one.
KFbxObject* OnlyChildNode(const KFbxObject* node) {
  const KFbxClassHandle nodeClass = KFbxKernelClassId(eKFbxClass_KFbxNode);
  return node->GetSrcObjectCount(&nodeClass) == 1 ? node->GetSrcObject(&nodeClass, 0) : nullptr;
}

}  // namespace

void KFbxSetSceneRootNodeFunction(KFbxSceneRootNodeFunction function) { gSceneRootNode = function; }

void KFbxSetIOFormatQueries(const KFbxIOFormatQueries* queries) {
  gFormatQueries = queries ? *queries : KFbxIOFormatQueries{};
}

bool KFbxHasSceneRootNodeFunction() { return gSceneRootNode != nullptr; }

KFbxClassHandle KFbxIO::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxIO); }

KFbxIO* KFbxIO::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxIO>(ClassId(), manager, name);
}

KFbxIO* KFbxIO::CreateIn(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxIO>(ClassId(), container, name);
}

KFbxIO::KFbxIO(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name), mError(kIOErrors, eErrorCount) {}

int KFbxIO::GetWriterFormatForFile(const char* fileName) const {
  const KFbxIOFormatRegistry* registry = FormatRegistry(GetManager());
  return registry && gFormatQueries.formatForFile ? gFormatQueries.formatForFile(registry, fileName, true) : -1;
}

int KFbxIO::GetReaderFormatForFile(const char* fileName) const {
  const KFbxIOFormatRegistry* registry = FormatRegistry(GetManager());
  return registry && gFormatQueries.formatForFile ? gFormatQueries.formatForFile(registry, fileName, false) : -1;
}

bool KFbxWriter::GetFormatFlag() const {
  const KFbxIOFormatRegistry* registry = FormatRegistry(mManager);
  return registry && gFormatQueries.isFbxWriterFormat && gFormatQueries.isFbxWriterFormat(registry, mFormatId);
}

KFbxWriter::KFbxWriter(KFbxKitManager* manager, int formatId)
    : mManager(manager), mError(kWriterErrors, eErrorCount), mFormatId(formatId) {}

KFbxWriter::~KFbxWriter() = default;

int32_t KFbxWriter::NoticeMissingMedia(const char* fileName) {
  return KFbxRaiseNotice(mManager, eKFbxNoticeEmbedMedia, fileName);
}

int32_t KFbxWriter::NoticeWriteProblem(const char* sentence) {
  return KFbxRaiseNotice(mManager, eKFbxNoticeFileIONotification, sentence);
}

KFbxObject* KFbxWriter::FindMarkedChainNode(KFbxDocument* scene) {
  if (scene && !gSceneRootNode) KFbxReportMissingHook(kKFbxSceneRootHook, kKFbxSceneRootInstaller);
  KFbxObject* root = scene && gSceneRootNode ? gSceneRootNode(scene) : nullptr;
  // The root itself is not tested. With root, A, B in a chain and B marked, B is returned; if A
  // had a second child, the walk would end at A and give null.
  for (KFbxObject* node = root ? OnlyChildNode(root) : nullptr; node; node = OnlyChildNode(node))
    if (node->GetMarked()) return node;
  return nullptr;
}

bool KFbxWriter::CheckNodeNames(KFbxObject* node, KString& report) {
  if (!node) return true;
  bool clean = true;
  const char* name = node->GetName();
  // A node named "Left Arm" adds a line break, four blanks and its name to the report.
  if (std::strpbrk(name, " \t\n")) {
    report += "\n    ";
    report += name;
    clean = false;
  }
  const KFbxClassHandle nodeClass = KFbxKernelClassId(eKFbxClass_KFbxNode);
  const int count = node->GetSrcObjectCount(&nodeClass);
  // The walk goes on after a bad name, so that the report lists the whole subtree.
  for (int i = 0; i < count; ++i)
    if (!CheckNodeNames(node->GetSrcObject(&nodeClass, i), report)) clean = false;
  return clean;
}

void KFbxExporterPrivate::SetWriter(KFbxWriter* writer) {
  // Setting the current writer again must not destroy it.
  if (mWriter && mWriter != writer) KFbxDelete(mWriter);
  mWriter = writer;
}

bool KFbxExporterPrivate::StartBackground(std::function<bool()> exportJob) {
  if (mRunning.load()) return false;
  // A finished worker is still joinable, and destroying a joinable std::thread ends the process,
  // so it is joined and freed before a new one starts.
  WaitForWorker();
  // Set before the thread starts: set afterwards, it could overwrite the false of a job that has
  // already ended.
  mRunning = true;
  void* memory = KFbxAllocate(sizeof(std::thread));
  if (!memory) {
    mRunning = false;
    return false;
  }
  try {
    mWorker = new (memory) std::thread([this, job = std::move(exportJob)] {
      // The result is stored before the flag falls, so whoever sees IsRunning() turn false reads
      // the result of this job.
      mResult = job();
      mRunning = false;
    });
  } catch (const std::system_error&) {
    // No thread could be started: nothing runs, so nothing is pending.
    KFbxFree(memory);
    mRunning = false;
    return false;
  }
  return true;
}

void KFbxExporterPrivate::WaitForWorker() {
  if (!mWorker) return;
  if (mWorker->joinable()) mWorker->join();
  KFbxDelete(mWorker);
  mWorker = nullptr;
}

void KFbxExporterPrivate::Release() {
  // The worker may still use the writer: it ends first.
  WaitForWorker();
  mResult = false;
  mRunning = false;
  SetWriter(nullptr);
}
