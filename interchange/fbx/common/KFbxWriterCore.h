#pragma once
// What the FBX 7, FBX 6 and legacy writers have in common.
//
// KFbxWriterCore: the base of each writer's private state: the writer it
// serves, the kit objects, the output field file with its path and format,
// and the export options.
//
// KFbxFieldFileWriter: the base of the public writers: the file format, the
// output's creation steps, closing and abandoning it, each reporting the
// writer's own error codes.
//
// KFbxVersionWriter: the one class of the FBX 6 and FBX 7 writers.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"

#include <cstdint>
#include <functional>
#include <vector>

class KFbxDocument;
class KFbxExporter;
class KFbxFieldFile;
class KFbxIOSettings;
class KFbxKitManager;
class KFbxObject;
class KFbxPluginModule;
class KFbxProgress;
class KFbxScene;

struct KFbxWriterCore {
  KFbxWriterCore(KFbxWriter* owner, KFbxKitManager* manager, KFbxExporter* exporter);
  // Deletes an owned output file.
  ~KFbxWriterCore();
  KFbxWriterCore(const KFbxWriterCore&) = delete;
  KFbxWriterCore& operator=(const KFbxWriterCore&) = delete;

  KFbxWriter* owner;  // null for a data object that writes into another writer's file
  KFbxKitManager* manager;
  KFbxExporter* exporter;
  KFbxFieldFile* file = nullptr;
  bool ownsFile = false;
  KString outputPath;  // full path of the writer's own output
  int32_t fileFormat = 1;
  KFbxProgress* progress = nullptr;
  bool inDefinitions = true;  // no progress steps while the definitions are written
  bool cancelled = false;
  // The own output while a WriteContent call writes into a given file.
  KFbxFieldFile* heldFile = nullptr;
  bool heldOwnsFile = false;
  bool outputGiven = false;

  KFbxIOSettings* Settings() const { return owner ? owner->GetIOSettings() : nullptr; }
  // The export options "Export|AdvOptGrp|Fbx|<name>".
  bool BoolOption(const char* name, bool defaultValue) const;
  int IntOption(const char* name, int defaultValue) const;
  KString StringOption(const char* name, const char* defaultValue) const;
  // No file, or the file holds an error.
  bool FileHasError() const;
  // The output of one WriteContent call: given (the caller keeps it) in
  // place of the own file until RestoreOutput, else the own file; false when
  // there is neither.
  bool TakeOutput(KFbxFieldFile* given);
  // The end of that call: true when a given file was written (the own file
  // is back), false when the own file was.
  bool RestoreOutput();
  // A binary (or encrypted) format.
  bool Binary() const;
  // A progress step (none while the definitions are written); a cancel
  // request of the progress object sets cancelled.
  void Step(const char* name);
  // The manager's loaded plug-ins (none without a manager).
  static std::vector<KFbxPluginModule*> LoadedPlugins(KFbxKitManager* kitManager);
  // The document as a scene (null for another document).
  static KFbxScene* SceneOf(KFbxDocument* document);
};

class KFbxFieldFileWriter : public KFbxWriter {
public:
  enum EFileFormat { eASCII = 0, eBINARY = 1, eENCRYPTED = 2 };
  KFbxFieldFileWriter(const KFbxFieldFileWriter&) = delete;
  KFbxFieldFileWriter& operator=(const KFbxFieldFileWriter&) = delete;

  // The writer's error codes for what goes wrong with its field file.
  struct FileErrors {
    int corrupted;   // the field file's code 0
    int notOpened;   // no output, or the close found none
    int notCreated;  // the field file's code 4, or none could be made
    int other;
  };

  // eNotOpened without an output or when the close fails with field-file
  // code 3, else the other code with the field file's text.
  bool CloseOutput() override;
  // Removes what was written; the target stays as it was.
  void AbandonOutput() override;
  bool IsOutputOpen() override;
  void SetProgressMeter(KFbxProgress* progress) override;

  void SetFileFormat(int format);
  int GetFileFormat() const;
  // The field file being written (null before OpenOutput).
  KFbxFieldFile* GetFieldFile() const;

  // Every loaded plug-in's before-write and after-write hook with the
  // scene, in the manager's order.
  void NotifyPluginsBefore(KFbxScene* scene);
  void NotifyPluginsAfter(KFbxScene* scene);
  // Every loaded plug-in's "PluginParameters" block into out, writeId as
  // for KFbxWritePluginParameters; stop, when given, ends the walk before a
  // plug-in when it answers true.
  void WritePluginParameterBlocks(KFbxFieldFile& out, const std::function<void(KFbxObject*)>& writeId,
                                  const std::function<bool()>& stop = {});

protected:
  KFbxFieldFileWriter(KFbxKitManager* manager, int writerId, const FileErrors& errors);
  // Keeps core as the private state and takes the exporter's option tree.
  template <class Core> Core* AdoptCore(Core* core, KFbxExporter* exporter) {
    mCore = core;
    if (exporter) SetIOSettings(ExporterSettings(exporter));
    return core;
  }
  // From the derived destructor: an output still open was never closed by a
  // checked call, so its write is given up, not placed; then core goes.
  template <class Core> void ReleaseCore(Core*& core) {
    AbandonOutput();
    KFbxDelete(core);
    core = nullptr;
    mCore = nullptr;
  }
  // The first step of OpenOutput: the field file (made on first use, with the
  // cache size option) and the full path of fileName as the output path;
  // false with notCreated when no field file can be made.
  bool PrepareOutput(const char* fileName);
  // The last step of OpenOutput: a failed creation sets the error of the
  // field file's code with its text.
  bool FinishOutput(bool created);
  // False, with eInvalidDocumentHandle, for a null document.
  bool CheckDocument(KFbxDocument* document);
  // WriteDocument's frame around content: the pre-export event, a scene
  // prepared with the plug-ins told before; then the plug-ins told after,
  // the scene finished and the post-export event.
  bool WriteDocumentFramed(KFbxDocument* document, const std::function<bool()>& content);

private:
  static KFbxIOSettings* ExporterSettings(KFbxExporter* exporter);
  KFbxWriterCore* mCore = nullptr;
  FileErrors mErrors;
};

// The public FBX 6 and FBX 7 writers share this one class, Impl being the
// version's private state. A version's writer source defines every member
// below for its Impl (explicit specialisations, ahead of any use in that
// source) and then instantiates the class; the version's class derives from
// it with its constructor and destructor.
template <class Impl> class KFbxVersionWriter : public KFbxFieldFileWriter {
public:
  // The version code of an export version tag (0 for one the version does
  // not know).
  static int ParseVersionTag(const KString& tag);

  // FileCreate: the field file (made on first use), the full path, the
  // version of the tag; false with the field file's failure as writer error.
  bool OpenOutput(const char* fileName) override;
  // SetDefaultOptions.
  void TakeOptions() override;
  // PreExport event, scene preparation and plug-in hooks around
  // WriteContent, PostExport event.
  bool WriteDocument(KFbxDocument* document) override;
  bool PrepareScene(KFbxDocument* scene) override;
  bool FinishScene(KFbxDocument* scene) override;
  // The FBX writers' names of the three operations above and below.
  bool PreprocessScene(KFbxDocument* scene) { return PrepareScene(scene); }
  bool PostprocessScene(KFbxDocument* scene) { return FinishScene(scene); }
  void SetProgress(KFbxProgress* progress) { SetProgressMeter(progress); }
  // Progress step (outside the definitions), the property block, then
  // "ObjectFlags".
  void WriteObjectProperties(KFbxObject* object) override;
  // The whole content into file, or into the writer's own field file when
  // file is null.
  virtual bool WriteContent(KFbxDocument* document, KFbxFieldFile* file);

protected:
  using KFbxFieldFileWriter::KFbxFieldFileWriter;
  Impl* mImpl = nullptr;

private:
  friend Impl;
};

// The sections the FBX 7 and 6.1 writers write alike after their opening
// ones, each while the write holds: "References" (the list made anew),
// "Definitions", "Objects" (a cancel stops the write), the password verifier
// of "Password" under "Password_Enable" (passwordFailed sets the error of a
// verifier the file refused), "Connections" and, with takes, "Takes". A file
// error after a section stops the write (Impl::CheckFile).
template <class Impl> bool KFbxWriteContentSections(Impl& impl, KFbxDocument* document, bool result, bool takes,
                                                    const std::function<void()>& passwordFailed) {
  if (result) {
    impl.references.clear();
    result = impl.WriteReferencesSection(document);
  }
  if (result) {
    impl.WriteDefinitionsSection(document);
    result = impl.CheckFile();
  }
  if (result) {
    impl.WriteObjectsSection(document);
    result = impl.CheckFile() && !impl.cancelled;
  }
  if (impl.BoolOption("Password_Enable", true)) {
    const KString password = impl.StringOption("Password", "");
    // A password that cannot be applied (an ASCII file) fails the write
    // rather than leaving the file unprotected.
    if (!password.IsEmpty() && !impl.file->WritePasswordValue(password.Text())) {
      if (result) passwordFailed();
      result = false;
    }
  }
  if (result) {
    impl.WriteConnectionsSection(document);
    result = impl.CheckFile();
  }
  if (result && takes) {
    impl.WriteTakesSection(document);
    result = impl.CheckFile();
  }
  return result;
}

// The registry's create function of a writer family: a Writer made with
// KFbxNew in the file mode of the sub-index (KFbxFbxWriterFileMode), null
// for another sub-index.
template <class Writer>
KFbxWriter* KFbxCreateWriterOfMode(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index) {
  const int format = KFbxFbxWriterFileMode(subIndex);
  return format < 0 ? nullptr : KFbxNew<Writer>(manager, exporter, format, index);
}

// The field-file errors of the FBX 7 and 6 writers (the writer base's codes).
inline constexpr KFbxFieldFileWriter::FileErrors kKFbxWriterFileErrors = {
    KFbxWriter::eFileCorrupted, KFbxWriter::eFileNotOpened, KFbxWriter::eFileNotCreated,
    KFbxWriter::eUnidentifiedError};
