/*
 * Writes a scene as legacy content through one field file. WriteDocument prepares the scene and
 * calls WriteContent for the writer's own file, which OpenOutput creates beforehand. The exporter
 * hook instead calls WriteContent on a file another writer holds open, with no preparation and no
 * summary. Both routes share the impl object, which holds the file, the options, the scene being
 * written and the animated flags while the sections go out. Temporary state set up in
 * WriteContent, such as legacy shape names, is undone before it returns, whether or not a section
 * failed.
 */
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/time/KTime.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"
#include "interchange/fbx/common/KFbxNameClashStrategy.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxLegacyFbxTransfer.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstring>

namespace {

// The codes are positional: their order has to match the fields of FileErrors, because the base
// class reports file failures through this table.
const KFbxFieldFileWriter::FileErrors kLegacyWriterFileErrors = {
    KFbxLegacyWriter::eLegacyFileCorrupted, KFbxLegacyWriter::eLegacyFileNotOpened,
    KFbxLegacyWriter::eLegacyFileNotCreated, KFbxLegacyWriter::eLegacyOtherFileError};

// PrepareScene and FinishScene compare the file version with this exact text. Under any other tag
// PrepareScene returns before it touches the scene.
const char* const kLegacyVersionTag = "FBX53_KN55";

// Linking the writer installs the exporter's legacy write before main.
const bool kLegacyWriterInstalled = (KFbxLegacyWriterInitialize(), true);

// The class test comes before the cast, so a null document and a document that is no scene both
// give null. Callers need this one test to reject either.
KFbxScene* LegacyWriterSceneOf(KFbxDocument* document) {
  return document && document->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(document) : nullptr;
}

// Counts the descendants and leaves out the node itself. A root with two children, one of which
// has a child of its own, gives (1 + 1) + (1 + 0) = 3. The summary uses this as its model count,
// which matches "Model" blocks being written below the root.
int LegacyWriterCountNodes(KFbxNode* node) {
  if (!node) return 0;
  int count = 0;
  for (int i = 0; i < node->GetChildCount(); ++i)
    count += 1 + LegacyWriterCountNodes(node->GetChild(i));
  return count;
}

// Works on the given node first and then on its subtree, so the root is included. The true
// argument asks for a curve node to be made where there is none.
void LegacyWriterCreateTransformCurveNodes(KFbxNode* node) {
  if (!node) return;
  for (KFbxProperty* p : {&node->LclTranslation, &node->LclRotation, &node->LclScaling})
    if (p->IsValid()) p->GetCurveNodeOfStack(nullptr, true);
  for (int i = 0; i < node->GetChildCount(); ++i)
    LegacyWriterCreateTransformCurveNodes(node->GetChild(i));
}

// Sets both pivot states, 0 and 1, back to 0 on the node and its subtree. PrepareScene does this
// before it converts the pivot animation.
void LegacyWriterResetPivotStates(KFbxNode* node) {
  if (!node) return;
  node->SetPivotState(0, 0);
  node->SetPivotState(1, 0);
  for (int i = 0; i < node->GetChildCount(); ++i)
    LegacyWriterResetPivotStates(node->GetChild(i));
}

bool LegacyWriterWriteIntoFieldFile(KFbxExporter* exporter, KFbxDocument* document, KFbxFieldFile* file,
                                    KString& warnings) {
  // The writer lives just for this call, so its warnings are copied out before it goes. OpenOutput
  // and PrepareScene are not run on this route: the scene is written as it stands, into the
  // caller's file.
  KFbxLegacyWriter writer(exporter ? exporter->GetManager() : nullptr, exporter, 0);
  const bool result = writer.WriteContent(document, file);
  writer.GetWarningText(warnings);
  return result;
}

}  // namespace

// ---- Data object -----------------------------------------------------------------

KFbxLegacyWriterImpl::KFbxLegacyWriterImpl(KFbxLegacyWriter* owner, KFbxKitManager* kitManager,
                                           KFbxExporter* kitExporter)
    : KFbxWriterCore(owner, kitManager, kitExporter), writer(owner) {}

KFbxLegacyWriterImpl::~KFbxLegacyWriterImpl() = default;

// Writes nothing for an empty password or when the option is off. WriteSummarySection makes the
// same double test for its password flag, so the two conditions must change together.
void KFbxLegacyWriterImpl::WritePassword() {
  const KString password = StringOption("Password", "");
  if (BoolOption("Password_Enable", true) && !password.IsEmpty()) file->WritePasswordValue(password.Text());
}

// Expects the main section to be ended already, as WriteContent does, because it appends a section
// of its own. Nothing is written when that append fails.
bool KFbxLegacyWriterImpl::WriteSummarySection(KFbxScene* written, int mediaCount) {
  KFbxFieldFile& out = *file;
  if (!out.AppendSection()) return false;
  // The characters are listed again as the constraints.
  KFbxBeginSummary(
      out, written, Settings(), [this](bool) { return BoolOption("Template", false); },
      BoolOption("Password_Enable", true) && !StringOption("Password", "").IsEmpty(),
      LegacyWriterCountNodes(written->GetRootNode()), written->GetCharacterCount(), written->GetCharacterCount(),
      mediaCount);
  KFbxWriteLegacySceneInfo(out, written->GetDocumentInfo());
  KFbxWriteSummaryTakes(out, written,
                        [&](const char* name, KFbxTakeEntry& take) { KFbxWriteLegacySummaryTake(out, name, take); });
  // Closes the block and field that KFbxBeginSummary left open; the scene info and the takes above
  // belong inside them.
  out.EndBlock();
  out.EndField();
  out.EndSection();
  return true;
}

// ---- Writer ----------------------------------------------------------------------

KFbxLegacyWriter::KFbxLegacyWriter(KFbxKitManager* manager, KFbxExporter* exporter, int writerId)
    : KFbxFieldFileWriter(manager, writerId, kLegacyWriterFileErrors),
      mImpl(AdoptCore(KFbxNew<KFbxLegacyWriterImpl>(this, manager, exporter), exporter)) {}

// Counterpart of AdoptCore in the constructor.
KFbxLegacyWriter::~KFbxLegacyWriter() { ReleaseCore(mImpl); }

bool KFbxLegacyWriter::OpenOutput(const char* fileName) {
  if (!mImpl) return false;
  KFbxLegacyWriterImpl& impl = *mImpl;
  // Noted before PrepareOutput, which may create the file. The model layout is then set just on a
  // file made by this call.
  const bool made = !impl.file;
  if (!PrepareOutput(fileName)) return false;
  if (made) impl.file->SetModelLayout(true);
  KFbxFileHeaderRecord localHeader;
  // With an exporter its own header record is filled in, so the 5800 version is visible there too.
  // Without one a local record serves.
  KFbxFileHeaderRecord* header = impl.exporter ? impl.exporter->GetFileHeaderRecord() : &localHeader;
  header->fileVersion = 5800;
  header->timeStampValid = false;
  header->writtenByPlugin = false;
  header->pleFlag = false;
  impl.file->SetArraysAllowed(false);
  return FinishOutput(
      impl.file->Create(impl.outputPath.Text(), this, impl.Binary(), impl.fileFormat == eENCRYPTED, header));
}

// Nothing to gather: the sections ask for their options by name at the moment they need them.
void KFbxLegacyWriter::TakeOptions() {}

bool KFbxLegacyWriter::PrepareScene(KFbxDocument* document) {
  KFbxScene* scene = LegacyWriterSceneOf(document);
  if (!scene || GetFileVersion() != kLegacyVersionTag) return false;
  KFbxNode* root = scene->GetRootNode();
  LegacyWriterCreateTransformCurveNodes(root);
  LegacyWriterResetPivotStates(root);
  // The writer base keeps no resampling rate of its own: the scene's rate.
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  // Without global settings the global time mode decides the rate. A mode that yields no positive
  // rate falls back to 30 frames per second for the resampling below.
  const double rate = KTime::GetFrameRate(global ? global->GetTimeMode() : KTime::GetGlobalTimeMode());
  if (root) root->ConvertPivotAnimationRecursive(nullptr, true, rate > 0.0 ? rate : 30.0);
  // The legacy body writer takes a KFbxNurb, so nodes that carry a NURBS surface have it replaced
  // before anything is written.
  KFbxGeometryConversion converter(GetManager());
  for (int i = 0; i < scene->GetNodeCount(); ++i)
    if (KFbxNode* node = scene->GetNode(i); node && node->GetNurbsSurface()) converter.ReplaceNurbsSurfaceByNurb(node);
  // Names are settled before the first section, since blocks refer to one another by name.
  KFbxNameClashStrategy names;
  names.EncodeScene(scene);
  return false;
}

bool KFbxLegacyWriter::FinishScene(KFbxDocument*) { return GetFileVersion() == kLegacyVersionTag; }

bool KFbxLegacyWriter::WriteDocument(KFbxDocument* document) {
  if (!document) {
    GetError().SetLastError(eLegacyNullDocument);
    return false;
  }
  KFbxScene* scene = LegacyWriterSceneOf(document);
  if (!scene) {
    GetError().SetLastError(eLegacyNotAScene);
    return false;
  }
  // Numbers are written in the C locale by the field file itself.
  PrepareScene(scene);
  const bool result = WriteContent(scene, nullptr);
  FinishScene(scene);
  return result;
}

// Runs the sections in file order and stops starting new ones after an error, but still reaches
// the clean-up at the end. A null file selects the writer's own.
bool KFbxLegacyWriter::WriteContent(KFbxDocument* document, KFbxFieldFile* given) {
  KFbxScene* scene = LegacyWriterSceneOf(document);
  if (!scene || !mImpl) return false;
  KFbxLegacyWriterImpl& impl = *mImpl;
  bool ok = true;
  int mediaCount = 0;
  if (!impl.TakeOutput(given)) {
    GetError().SetLastError(eLegacyFileNotCreated);
    ok = false;
  }
  impl.scene = scene;
  KFbxNode* root = scene->GetRootNode();
  // Must come before the models, because WriteGeometryBlocks writes each shape under its current
  // name. EndLegacyShapeNames below is the matching call and runs on failure as well.
  impl.LegacyShapeNames(root, true);
  // Works as a latch: once ok is false it stays false, and the file is not asked again, so an
  // error code already set is not replaced here.
  auto check = [&] {
    if (ok && impl.FileHasError()) {
      GetError().SetLastError(eLegacySectionFailed);
      ok = false;
    }
    return ok;
  };
  if (ok) {
    // Fills mediaCount, which the summary needs later. With the option off the count stays 0.
    if (impl.BoolOption("Texture", true)) impl.WriteMediaSection(scene, impl.BoolOption("EMBEDDED", false), mediaCount);
    if (check()) impl.WriteCameraSwitcherSection(scene);
    if (check()) {
      // Has to precede the models: WriteTexture and WriteMaterial look their objects up in these
      // tables.
      impl.CollectAnimatedFlags(scene);
      impl.WriteModelTree(root);
    }
    if (check()) impl.WritePassword();
    if (check() && impl.BoolOption("Animation", true)) impl.WriteTakesSection(scene);
    check();
  }
  // Runs after a failure too, so that no object pointers stay behind as keys for a later write.
  impl.ClearAnimatedFlags();
  if (ok) {
    if (impl.BoolOption("Gobo", true)) impl.WriteGoboManager(scene);
    const bool characters = impl.BoolOption("Character", true);
    if (check() && characters) impl.WriteCharacters(scene);
    if (check()) impl.WriteSceneGenericPersistence(scene);
    if (check() && characters) impl.WriteCharacterConstraints(scene);
    if (check() && impl.BoolOption("Global_Settings", true)) {
      impl.WriteAmbientRenderSettings(scene);
      impl.WriteFogOptions(scene);
      impl.WriteShadowPlanes(scene);
      impl.WriteRendererSettings(scene);
    }
    check();
  }
  // A file handed in by the caller is given back here and left open. Otherwise the writer's own
  // main section is ended first, since the summary is a separate section.
  if (!impl.RestoreOutput() && impl.file) {
    impl.file->EndSection();
    impl.WriteSummarySection(scene, mediaCount);
  }
  impl.EndLegacyShapeNames(root);
  impl.scene = nullptr;
  return ok;
}

// ---- Exporter seam ----------------------------------------------------------------

void KFbxLegacyWriterInitialize() {
  // Takes the current table, changes one entry and stores the whole again. The early return makes
  // repeated calls harmless, which matters because both the static initialiser and other code may
  // call this.
  KFbxLegacyFbxTransfer transfer = KFbxGetLegacyFbxTransfer();
  if (transfer.writeIntoFieldFile == &LegacyWriterWriteIntoFieldFile) return;
  transfer.writeIntoFieldFile = &LegacyWriterWriteIntoFieldFile;
  KFbxSetLegacyFbxTransfer(&transfer);
  (void)kLegacyWriterInstalled;
}
