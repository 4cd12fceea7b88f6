#pragma once
// What the text readers and writers of the OBJ and DXF formats share around
// their files: reading a whole regular file, and the checks every write makes
// before it starts.

#include <string>

class KFbxDocument;
class KFbxScene;
class KFbxWriter;

// The whole content of a regular file; false (text unchanged) when the path
// names no regular file or it cannot be read.
bool KFbxReadRegularFile(const std::string& path, std::string& text);

// Creates a new file named prefix followed by six random letters, exclusively
// (an existing name, link included, is never opened) with mode 0666 less the
// umask; the descriptor (and the name in path), -1 when none could be made.
int KFbxCreateExclusiveFile(const std::string& prefix, std::string& path);

// The scene a writer is asked to write: null with the writer's error set to
// eInvalidDocumentHandle (no document), eDocumentNotSupported (not a scene)
// or eFileNotOpened (outputOpen false), in that order.
KFbxScene* KFbxSceneToWrite(KFbxWriter& writer, KFbxDocument* document, bool outputOpen);
