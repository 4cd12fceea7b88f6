#pragma once
// The media objects a document gets before it is written: a KFbxVideo for
// every file texture, light file and shader description that names a file,
// so that the writers find (and can embed) the file through its video.

class KFbxDocument;
class KFbxObject;

// Three passes over the document's sources: every file texture that is not an
// instance and names a file, relative file or media (the video named by the
// media name, else the texture's); every node whose light is no instance and
// has a "FileName" (named by the file's name part); every binding table with
// a description URL naming one file (the video on its "DescAbsoluteURL"; a
// '|'-joined list of files gets none). Nothing for a null document. Passes
// over documents run one at a time, so that two writers of one document make
// each video once.
void KFbxCreateMediaVideos(KFbxDocument* document);

// Gives owner a video for the file when it has none yet: made in the
// document (one of its sources), named name (fallbackName when empty), with the
// file name and, when given, the relative name, connected as a source of
// owner. Nothing for a null file name or owner. Answers the new video, null
// when none was made.
KFbxObject* KFbxCreateVideoForFile(KFbxDocument* document, KFbxObject* owner, const char* fileName,
                                   const char* relativeName, const char* name, const char* fallbackName);
