#pragma once
// The "SceneInfo", "Take" and "Thumbnail" blocks of legacy and FBX 6 content, written
// by the legacy writer and by the summary section the FBX 6 and legacy
// readers append to a file they read.

class KFbxDocumentInfo;
class KFbxFieldFile;
class KFbxTakeEntry;
class KFbxThumbnail;

// A thumbnail's "Format", "Size", "ImageEncoding" and "ImageData" (one
// integer per image byte) fields.
void KFbxWriteThumbnailImageFields(KFbxFieldFile& out, KFbxThumbnail& thumbnail);
// True when the thumbnail is instanced from a thumbnail of the same format,
// size code and image bytes: its object then writes none of the image.
bool KFbxThumbnailRepeatsItsInstanceSource(const KFbxThumbnail& thumbnail);
// "Thumbnail" with its format, size and one integer per image byte; nothing
// for a null thumbnail or one without image bytes.
void KFbxWriteLegacyThumbnail(KFbxFieldFile& out, KFbxThumbnail* thumbnail);
// One "Take" of the summary's "Takes" block: the name, then its comments
// (when any), local and reference time spans and thumbnail.
void KFbxWriteLegacySummaryTake(KFbxFieldFile& out, const char* name, KFbxTakeEntry& take);
// "SceneInfo" "SceneInfo::GlobalInfo" with the info's thumbnail and its
// "MetaData" block; nothing for a null info.
void KFbxWriteLegacySceneInfo(KFbxFieldFile& out, KFbxDocumentInfo* info);
// The "MetaData" block of a scene info: version 100, title, subject, author,
// keywords, revision and comment.
void KFbxWriteSceneInfoMetaData(KFbxFieldFile& out, const KFbxDocumentInfo& info);
