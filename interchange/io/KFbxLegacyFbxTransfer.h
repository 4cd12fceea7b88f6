#pragma once
// The seam through which an exporter or importer moves content of the legacy
// FBX version into or out of a field file that an FBX writer or reader
// already holds open (KFbxExporter::WriteIntoFieldFile,
// KFbxImporter::ReadFromFieldFile and ReadOptionsFromFieldFile). The legacy
// writer and reader live in the FBX library, which installs the functions;
// while none is installed the operations report the missing hook and fail.

#include "interchange/base/strings/KString.h"

class KFbxDocument;
class KFbxExporter;
class KFbxFieldFile;
class KFbxImporter;
class KFbxScene;

struct KFbxLegacyFbxTransfer {
  // Writes the document through a temporary legacy-version writer made for
  // the exporter's manager, the exporter and its format index (it takes the
  // exporter's option tree); warnings receives the writer's warning text.
  bool (*writeIntoFieldFile)(KFbxExporter* exporter, KFbxDocument* document, KFbxFieldFile* file,
                             KString& warnings) = nullptr;
  // Reads the scene through a temporary legacy-version reader made for the
  // importer; warnings receives the reader's warning text.
  bool (*readFromFieldFile)(KFbxImporter* importer, KFbxScene* scene, KFbxFieldFile* file, KString& warnings) = nullptr;
  // Lets a temporary legacy-version reader read its options (parsing the file).
  bool (*readOptionsFromFieldFile)(KFbxImporter* importer, KFbxFieldFile* file) = nullptr;
};

// Process-wide; null (or a record of nulls) removes the functions.
void KFbxSetLegacyFbxTransfer(const KFbxLegacyFbxTransfer* transfer);
// The installed functions (nulls when none).
KFbxLegacyFbxTransfer KFbxGetLegacyFbxTransfer();

extern const char* const kKFbxLegacyFbxTransferHook;
extern const char* const kKFbxLegacyFbxTransferInstaller;
