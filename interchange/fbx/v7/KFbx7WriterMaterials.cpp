// Materials, file, layered and procedural textures, and video objects of the
// "Objects" section.

#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/io/KFbxEmbeddedFileCollector.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <string>
#include <vector>

// ---- Materials -------------------------------------------------------------------------

void KFbx7WriterImpl::WriteMaterial(KFbxObject* object) {
  // The cast holds because WriteObjectsSection hands this method to WriteObjectsOfClass together
  // with the class KFbxSurfaceMaterial, and that loop tests Is(classId) before each call. A call
  // from elsewhere has to give the same guarantee.
  auto* material = static_cast<KFbxSurfaceMaterial*>(object);
  WriteObjectHeader(material, "Material", material->GetClassId().GetFbxSubTypeName());
  KFbxWriteMaterialBody(*file, *writer, material, false);
}

// ---- Textures -------------------------------------------------------------------------------

// Layered, then procedural textures: after the bindings, each class in
// instance-depth order.
void KFbx7WriterImpl::WriteCompositeTextures(KFbxDocument* from) {
  // WriteObjectsOfClass tests cancelled again before it collects anything, so a cancel during the
  // layered textures keeps the procedural ones from being started.
  if (!cancelled) WriteObjectsOfClass(from, KFbxLayeredTexture::ClassId(), &KFbx7WriterImpl::WriteLayeredTexture);
  if (!cancelled) WriteObjectsOfClass(from, KFbxProceduralTexture::ClassId(), &KFbx7WriterImpl::WriteProceduralTexture);
}

void KFbx7WriterImpl::WriteTexture(KFbxObject* object) {
  auto* texture = static_cast<KFbxFileTexture*>(object);
  WriteObjectHeader(texture, "Texture", texture->GetClassId().GetFbxSubTypeName());
  KFbxWriteFileTextureBody(*file, *writer, texture);
}

void KFbx7WriterImpl::WriteLayeredTexture(KFbxObject* object) {
  auto* texture = static_cast<KFbxLayeredTexture*>(object);
  WriteObjectHeader(texture, "LayeredTexture", texture->GetClassId().GetFbxSubTypeName());
  // The last argument is false for the version string "FBX201100" alone; any other target version
  // passes true.
  KFbxWriteLayeredTextureBody(*file, *writer, texture, writer->GetFileVersion() != "FBX201100");
}

// No dedicated body function is called for this class: the record is a version field, which
// repeats the record's name and holds 100, followed by the object's properties. The block and the
// field are therefore closed here.
void KFbx7WriterImpl::WriteProceduralTexture(KFbxObject* object) {
  WriteObjectHeader(object, "ProceduralTexture", object->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  file->WriteIntField("ProceduralTexture", 100);
  writer->WriteObjectProperties(object);
  file->EndBlock();
  file->EndField();
}

// ---- Videos ------------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteVideos(KFbxDocument* from) {
  // This does not go through WriteObjectsOfClass because the embedding option is read once for the
  // whole list and each video needs its own result checked. The depth-ordered list still puts an
  // instance's source ahead of the instance.
  DepthList list;
  CollectObjectsOfClass(from, KFbxVideo::ClassId(), list, nullptr, false);
  // Without settings nothing is embedded; the option also defaults to false.
  const bool embedding = Settings() && Settings()->GetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  for (const DepthEntry& entry : list) {
    if (cancelled) break;
    auto* video = static_cast<KFbxVideo*>(entry.object);
    if (!video || !video->Is(KFbxVideo::ClassId())) continue;
    WriteObjectHeader(video, "Video", video->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    // An image sequence is never embedded (the skipped properties list is
    // for other files); a missing file is noted and the write goes on.
    if (!WriteVideoBody(video, video->Path.GetString(), embedding && !video->GetImageSequence()))
      writer->GetError().SetLastError(KFbxWriter::eEmbeddedOutOfSpace);
    file->EndBlock();
    file->EndField();
  }
}

// Returns true when the content was embedded. The file is looked for at the absolute path first
// and then at the relative path resolved against the output file's folder.
bool KFbx7WriterImpl::EmbedFileField(const char* field, const KString& absolute, const KString& relative) {
  KFbxFieldFile& out = *file;
  const KString alternative = relative.IsEmpty() ? KString() : KString(out.GetPathInFileFolder(relative.Text()));
  // This test comes before BeginField so that a file found at neither path leaves no empty field
  // in the output. The caller gets false and the absolute path is reported as missing.
  if (!KFbxFileExists(absolute.Text()) && !KFbxFileExists(alternative.Text())) {
    writer->NoticeMissingMedia(absolute.Text());
    return false;
  }
  out.BeginField(field);
  const bool embedded = out.EmbedFileContent(absolute.Text(), alternative.Text());
  // The field is ended before the result is returned, so a failed copy still leaves the field
  // nesting balanced.
  out.EndField();
  return embedded;
}

// The caller opens and closes the block. False means that embedding was asked for and failed; with
// embed false the result is true.
bool KFbx7WriterImpl::WriteVideoBody(KFbxVideo* video, const KString& absolute, bool embed) {
  KFbxFieldFile& out = *file;
  // An instance gets its properties alone: no file names and no content are repeated for it. True
  // is returned because nothing failed, so WriteVideos records no error.
  if (video->GetInstanceSource()) {
    writer->WriteObjectProperties(video);
    return true;
  }
  // This call has to come first: it writes the leading video fields and also yields the relative
  // path that the two name fields and the embedding below use.
  const KString relative = KFbxWriteVideoFields(out, *writer, video, absolute, outputPath);
  out.WriteKStringField("Filename", absolute);
  out.WriteKStringField("RelativeFilename", relative);
  // The short circuit matters: when embed is false, EmbedFileField is not called, so there is
  // neither a "Content" field nor a notice about a missing file.
  return !embed || EmbedFileField("Content", absolute, relative);
}

// ---- Takes section -----------------------------------------------------------------------------

void KFbx7WriterImpl::WriteTakesSection(KFbxDocument* from) {
  if (!scene || !from) return;
  KFbxFieldFile& out = *file;
  out.WriteComment("Takes section");
  out.WriteComment("----------------------------------------------------");
  out.WriteComment("");
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteKStringField("Current", from->ActiveAnimStackName.GetString());
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  // An invalid class handle gives a count of zero, and the section is then written with "Current"
  // and no takes.
  const int stacks = stackClass.IsValid() ? from->GetSrcObjectCount(&stackClass) : 0;
  for (int i = 0; i < stacks; ++i) {
    KFbxObject* stack = from->GetSrcObject(&stackClass, i);
    if (!stack) continue;
    const KString name = stack->GetName();
    if (name == "Default") continue;
    // The union of the key spans of the stack's curve nodes; the scene's
    // default span for a stack without curve nodes.
    KTimeInterval span(KTIME_INFINITE, KTIME_MINUS_INFINITE);
    // Kept apart from the span because a curve node may exist and still leave the span inverted.
    // The flag decides both whether the scene default is used and whether the stack's own span may
    // count.
    bool hasCurveNodes = false;
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId(), curveNodeClass = KFbxAnimCurveNode::ClassId();
    for (int l = 0; l < stack->GetSrcObjectCount(&layerClass); ++l) {
      KFbxObject* layer = stack->GetSrcObject(&layerClass, l);
      for (int c = 0; c < layer->GetSrcObjectCount(&curveNodeClass); ++c) {
        hasCurveNodes = true;
        static_cast<KFbxAnimCurveNode*>(layer->GetSrcObject(&curveNodeClass, c))->GetAnimationInterval(span);
      }
    }
    if (!hasCurveNodes)
      if (KFbxGlobalSettings* settings = scene->GetGlobalSettings()) settings->GetTimelineDefaultTimeSpan(span);
    // The span began inverted, from plus to minus infinity, so start after stop means that nothing
    // filled it. Zero to one second is written instead of infinite times.
    if (span.GetStart() > span.GetStop()) span = KTimeInterval(KTime(0), KTIME_ONE_SECOND);
    // A stack's own span, when it has animation and one was set.
    auto stackSpan = [&](const KFbxProperty& startProperty, const KFbxProperty& stopProperty) {
      // Zero for both start and stop counts as not set. A stack with curve nodes, start 0 and stop
      // 2 s keeps 0 to 2 s, since stop differs from zero; with 0 and 0 it gets the computed span,
      // as does a stack without curve nodes.
      const KTime start = startProperty.Get<KTime>(eKFbxTime), stop = stopProperty.Get<KTime>(eKFbxTime);
      return hasCurveNodes && (start != KTime(0) || stop != KTime(0)) ? KTimeInterval(start, stop) : span;
    };
    auto* animStack = static_cast<KFbxAnimStack*>(stack);
    const KTimeInterval local = stackSpan(animStack->LocalStart, animStack->LocalStop);
    const KTimeInterval reference = stackSpan(animStack->ReferenceStart, animStack->ReferenceStop);
    // Opens the take's field and block, which the EndBlock and EndField at the end of the loop
    // body close. Skips such as the one for "Default" must stay above this call.
    KFbxBeginTakeBlock(out, name);
    out.WriteTimeSpanField("LocalTime", local.GetStart(), local.GetStop());
    out.WriteTimeSpanField("ReferenceTime", reference.GetStart(), reference.GetStop());
    const KString description = stack->FindPropertyByName("Description").GetString();
    if (!description.IsEmpty()) out.WriteKStringField("Comments", description);
    if (animStack->GetThumbnail()) WriteThumbnailBlock(animStack->GetThumbnail());
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

// ---- Containers -----------------------------------------------------------------------------

bool KFbx7WriterImpl::WriteContainerContent(KFbxContainer* container) {
  KFbxContainerTemplate* containerTemplate = container->GetTemplate();
  if (!containerTemplate) return true;
  KFbxFieldFile& out = *file;
  bool result = true;
  auto embed = [&](const KString& path) {
    out.BeginField("Content");
    // The write stands on the left of && so that it runs even after an earlier file failed. With
    // the operands swapped, one failure would leave the remaining "Content" fields empty.
    result = out.WriteFileContent(path.Text(), path.Text()) && result;
    out.EndField();
  };
  // The template file's field comes first even without a file (then empty):
  // a reader takes the listed files from the fields after it.
  embed(containerTemplate->containerTemplatePath.GetString());
  for (int i = 0; i < containerTemplate->GetExtensionCount(); ++i)
    embed(KString(containerTemplate->GetExtension(i)));
  return result;
}

// Adapter for WriteObjectsOfClass, whose callback takes a KFbxObject and returns nothing, while
// WriteContainer returns a bool.
void KFbx7WriterImpl::WriteContainerObject(KFbxObject* object) { WriteContainer(static_cast<KFbxContainer*>(object)); }

bool KFbx7WriterImpl::WriteContainer(KFbxContainer* container) {
  // The header's answer is kept for the return value and does not stop the write: block, version
  // and properties follow in either case.
  const bool header = WriteObjectHeader(container, "Container", container->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  file->WriteIntField("Version", 100);
  writer->WriteObjectProperties(container);
  if (BoolOption("EMBEDDED", false)) WriteContainerContent(container);
  EndObject();
  return header;
}
