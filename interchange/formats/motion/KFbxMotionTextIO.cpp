/*
 * Handles opening, option reading, closing and error reporting for text motion files, for readers
 * and writers alike, and prepares node pivots for export. A reader's import runs the options pass
 * first unless it has already succeeded since the file was opened. A writer's output counts as
 * written only once CloseOutput succeeds. The pivot helpers work on two sets per node: set 0,
 * which the scene is evaluated with, and set 1, which serves as the target of a conversion.
 */
#include "interchange/formats/motion/KFbxMotionTextIO.h"

#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/formats/motion/KMotionTextFile.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <string>

KFbxMotionTextReader::KFbxMotionTextReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}

KFbxMotionTextReader::~KFbxMotionTextReader() = default;

// Only opens the file; unlike the marker readers, it leaves the options pass to ReadOptions or
// ReadDocument. After a failure no file is held, so later calls report that none is open.
bool KFbxMotionTextReader::OpenFileByName(const char* fileName) {
  if (mFile) CloseFile();
  mFile = CreateTextFile();
  if (!fileName || !mFile || !mFile->Open(fileName, "r")) {
    mFile.reset();
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFileName = fileName;
  mOptionsRead = false;
  return true;
}

bool KFbxMotionTextReader::CloseFile() {
  if (!mFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFile.reset();
  mFileName = "";
  return true;
}

bool KFbxMotionTextReader::ReadOptions(bool) {
  if (!mFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  if (!OptionsPass()) return FailCorrupted();
  mOptionsRead = true;
  return true;
}

// Has to run while the file is still held, since the file describes where reading stopped. Without
// a file only the bare error code is recorded.
bool KFbxMotionTextReader::FailCorrupted(const char* context) {
  if (!mFile) {
    GetStatus().SetLastError(eFileCorrupted);
    return false;
  }
  const std::string text = "File is corrupted: " + mFile->DescribeReadFailure(context);
  GetStatus().SetLastErrorWithText(eFileCorrupted, text.c_str());
  return false;
}

bool KFbxMotionTextReader::ReadDocument(KFbxDocument* document) {
  KFbxScene* scene = KMotionImportScene(*this, document, mFile != nullptr);
  // The order matters: the scene and file checks come first, then the options pass if it is still
  // due, and Import runs only when both succeeded. Each step that fails before Import has recorded
  // its own error.
  return scene && (mOptionsRead || ReadOptions(true)) && Import(scene);
}

KFbxMotionTextWriter::KFbxMotionTextWriter(KFbxKitManager* manager, int writerId) : KFbxWriter(manager, writerId) {}

// A file never closed by CloseOutput is not placed (its destructor abandons it).
KFbxMotionTextWriter::~KFbxMotionTextWriter() = default;

bool KFbxMotionTextWriter::OpenOutput(const char* fileName) {
  mFile = CreateTextFile();
  if (fileName && mFile && mFile->Open(fileName, "w")) {
    // The kit's exporter does not ask writers for their option settings.
    TakeOptions();
    return true;
  }
  // The failure text belongs to the file object, so it is copied before the reset.
  const std::string failure = mFile ? mFile->GetFailure() : std::string();
  mFile.reset();
  const std::string text = failure.empty()
                               ? std::string("Cannot open file \"") + (fileName ? fileName : "") + "\" for writing."
                               : "Cannot open file for writing: " + failure;
  GetError().SetLastErrorWithText(eFileNotOpened, text.c_str());
  return false;
}

bool KFbxMotionTextWriter::CloseOutput() {
  if (!mFile) {
    GetError().SetLastError(eFileNotOpened);
    return false;
  }
  // The file is released whether or not closing succeeds, so a second call reports that no file is
  // open. The failure text has to be read before that release.
  const bool placed = mFile->Close();
  if (!placed)
    GetError().SetLastErrorWithText(eFileNotCreated, ("Cannot write the file: " + mFile->GetFailure()).c_str());
  mFile.reset();
  return placed;
}

// Drops the output without recording an error; calling it with no open file does nothing.
void KFbxMotionTextWriter::AbandonOutput() {
  if (mFile) mFile->Abandon();
  mFile.reset();
}

KFbxScene* KMotionExportScene(KFbxWriter& writer, KFbxDocument* document, bool open) {
  if (!document) {
    writer.GetError().SetLastError(KFbxWriter::eEmbeddedOutOfSpace);
    return nullptr;
  }
  if (!document->Is(KFbxScene::ClassId())) {
    writer.GetError().SetLastError(KFbxWriter::eInvalidDocumentHandle);
    return nullptr;
  }
  if (!open) {
    writer.GetError().SetLastError(KFbxWriter::eFileNotOpened);
    return nullptr;
  }
  return static_cast<KFbxScene*>(document);
}

// Gives the first layer of the evaluator's current stack; further layers are not considered. The
// result is null when there is no evaluator, no current animation stack or no layer in it.
KFbxAnimLayer* KMotionCurrentLayer(KFbxScene* scene) {
  KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
  auto* stack = evaluator ? dynamic_cast<KFbxAnimStack*>(evaluator->GetCurrentStack()) : nullptr;
  return stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
}

// Carries over only the rotation order, rotation offset and pre-rotation, for the node and all its
// descendants; every other term of the target set is left at its reset value. The two vectors are
// held as copies, read before the reset.
void KMotionCopyPivotSet(KFbxNode* node, int from, int to) {
  int order = 0;
  node->GetRotationOrder(from, order);
  const KFbxVector4 offset = node->GetPivotVector(from, KFbxPivotSet::eRotationOffset);
  const KFbxVector4 pre = node->GetPivotVector(from, KFbxPivotSet::ePreRotation);
  node->ResetPivotSet(to);
  node->SetRotationOrder(to, order);
  node->SetRotationActive(true);
  node->SetPivotState(to, 0);
  node->SetRotationOffset(to, offset);
  node->SetPreRotation(to, pre);
  for (int i = 0; i < node->GetChildCount(); ++i)
    KMotionCopyPivotSet(node->GetChild(i), from, to);
}

namespace {

// True when set 1 of node or a descendant differs from set 0 (something to bake).
bool MotionTextSetsDiffer(KFbxNode* node) {
  int order0 = 0, order1 = 0;
  node->GetRotationOrder(0, order0);
  node->GetRotationOrder(1, order1);
  if (order0 != order1) return true;
  for (int slot = 0; slot < KFbxPivotSet::eVectorCount; ++slot) {
    const KFbxVector4& a = node->GetPivotVector(0, slot);
    const KFbxVector4& b = node->GetPivotVector(1, slot);
    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return true;
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (MotionTextSetsDiffer(node->GetChild(i))) return true;
  return false;
}

}  // namespace

// Changes the scene itself: afterwards set 0 keeps only the offsets, pre-rotations and rotation
// orders, and the curves and static values carry the rest. When there is nothing to bake, it
// returns after filling set 1, with set 0 and the curves as they were.
void KMotionBakeToOffsetAndPreRotation(KFbxNode* root, double frameRate) {
  if (!root) return;
  // The scene is evaluated with set 0, so its terms are what the
  // conversion starts from.
  KFbxNode::SetPivotStateRecursive(root, 0, KFbxNode::ePivotActive);
  KMotionCopyPivotSet(root, 0, 1);
  // Nothing beyond the offsets and pre-rotations: the curves stay exact.
  if (!MotionTextSetsDiffer(root)) return;
  // Every stack's curves first (sampled over the unchanged static values),
  // then the static values.
  if (KFbxObject* scene = root->GetScene()) {
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    for (int i = 0; i < scene->GetSrcObjectCount(&stackClass); ++i)
      if (KFbxObject* stack = scene->GetSrcObject(&stackClass, i))
        root->ConvertPivotAnimationRecursive(stack->GetName(), true, frameRate);
  }
  root->ConvertPivotAnimationRecursive(nullptr, true, frameRate);
  // Set 0 must now match the converted values; with its old pivots still in place, their effect
  // would be applied a second time on evaluation.
  KMotionCopyPivotSet(root, 1, 0);
}
