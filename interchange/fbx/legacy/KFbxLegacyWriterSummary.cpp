/*
 * Writes the descriptive blocks of a file: thumbnails, the takes of the summary, and the scene
 * information with its metadata. The functions nest: the take and scene info blocks both call the
 * thumbnail writer, which adds a header around the shared image fields. They keep no state and
 * append to the field file at its current position, so the caller must have opened the enclosing
 * block. A separate check compares a thumbnail with the one it was instanced from.
 */
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/io/KFbxFieldFile.h"

#include <algorithm>
#include <cstdint>

void KFbxWriteThumbnailImageFields(KFbxFieldFile& out, KFbxThumbnail& thumbnail) {
  out.WriteIntField("Format", thumbnail.GetDataFormat());
  out.WriteIntField("Size", thumbnail.GetSize());
  out.WriteIntField("ImageEncoding", 0);
  out.BeginField("ImageData");
  // With no image pointer the loop does not run, and "ImageData" is written as an empty field.
  const uint8_t* bytes = thumbnail.GetThumbnailImage();
  for (int b = 0; bytes && b < thumbnail.GetSizeInBytes(); ++b)
    out.WriteInt(bytes[b]);
  out.EndField();
}

bool KFbxThumbnailRepeatsItsInstanceSource(const KFbxThumbnail& thumbnail) {
  const KFbxObject* sourceObject = thumbnail.GetInstanceSource();
  if (!sourceObject || !sourceObject->Is(KFbxThumbnail::ClassId())) return false;
  const auto* source = static_cast<const KFbxThumbnail*>(sourceObject);
  const int bytes = thumbnail.GetSizeInBytes();
  // The cheap comparisons come first. They also ensure that both images have the same length
  // before the bytes are compared.
  if (source->GetDataFormat() != thumbnail.GetDataFormat() || source->GetSize() != thumbnail.GetSize() ||
      source->GetSizeInBytes() != bytes)
    return false;
  // Two thumbnails without image bytes count as equal once format and size agree, and the image
  // pointers are not used.
  return bytes <= 0 ||
         std::equal(thumbnail.GetThumbnailImage(), thumbnail.GetThumbnailImage() + bytes, source->GetThumbnailImage());
}

void KFbxWriteLegacyThumbnail(KFbxFieldFile& out, KFbxThumbnail* thumbnail) {
  // Callers can pass an object's thumbnail straight in: one that is null or has no bytes leaves no
  // trace in the file.
  if (!thumbnail || thumbnail->GetSizeInBytes() <= 0) return;
  out.BeginField("Thumbnail");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  KFbxWriteThumbnailImageFields(out, *thumbnail);
  out.EndBlock();
  out.EndField();
}

void KFbxWriteLegacySummaryTake(KFbxFieldFile& out, const char* name, KFbxTakeEntry& take) {
  out.BeginField("Take");
  out.WriteString(name);
  out.BeginBlock();
  // An empty comment writes no field, while both time spans are written even when they are zero.
  if (!take.mComments.IsEmpty()) out.WriteKStringField("Comments", take.mComments);
  out.WriteTimeSpanField("LocalTime", take.mLocalTime.GetStart(), take.mLocalTime.GetStop());
  out.WriteTimeSpanField("ReferenceTime", take.mReferenceTime.GetStart(), take.mReferenceTime.GetStop());
  KFbxWriteLegacyThumbnail(out, take.GetThumbnail());
  out.EndBlock();
  out.EndField();
}

void KFbxWriteLegacySceneInfo(KFbxFieldFile& out, KFbxDocumentInfo* info) {
  if (!info) return;
  out.BeginField("SceneInfo");
  out.WriteString("SceneInfo::GlobalInfo");
  out.BeginBlock();
  out.WriteStringField("Type", "UserData");
  out.WriteIntField("Version", 100);
  KFbxWriteLegacyThumbnail(out, info->GetThumbnail());
  KFbxWriteSceneInfoMetaData(out, *info);
  out.EndBlock();
  out.EndField();
}

void KFbxWriteSceneInfoMetaData(KFbxFieldFile& out, const KFbxDocumentInfo& info) {
  out.BeginField("MetaData");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  out.WriteKStringField("Title", info.mTitle);
  out.WriteKStringField("Subject", info.mSubject);
  out.WriteKStringField("Author", info.mAuthor);
  out.WriteKStringField("Keywords", info.mKeywords);
  out.WriteKStringField("Revision", info.mRevision);
  out.WriteKStringField("Comment", info.mComment);
  out.EndBlock();
  out.EndField();
}
