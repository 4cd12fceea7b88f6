#pragma once
// KFbxMotionWriter: the export path shared by the marker formats. It samples
// the global translation of every marked node (object flag set, no optical
// reference) once per frame and hands the positions, with an occlusion value
// from the marker's "Occlusion" curve, to the format's marker file. Names are
// written without namespace ("Actor:LHIP" gives "LHIP").

#include "interchange/base/objects/KFbxIO.h"

#include <memory>
#include <string>
#include <vector>

class KFbxNode;
class KMotionMarkerFile;

class KFbxMotionWriter : public KFbxWriter {
public:
  KFbxMotionWriter(KFbxKitManager* manager, int writerId);
  ~KFbxMotionWriter() override;

  // A file that cannot be created: eFileNotOpened with its name and reason.
  bool OpenOutput(const char* fileName) override;
  // Places the written file (text formats; C3D places it at its end):
  // false (eFileNotCreated, with the name and the reason) on failure.
  bool CloseOutput() override;
  // Leaves the target as it was and no file of the writer's.
  void AbandonOutput() override;
  bool IsOutputOpen() override { return mMarkerFile != nullptr; }
  void TakeOptions() override { AdjustFormatOptions(); }
  bool WriteDocument(KFbxDocument* document) override;
  bool PrepareScene(KFbxDocument*) override { return true; }
  bool FinishScene(KFbxDocument*) override { return true; }
  // The marker writers' names of the output operations.
  bool CreateFile(const char* fileName) { return OpenOutput(fileName); }
  bool CloseFile() { return CloseOutput(); }
  bool IsOpen() { return IsOutputOpen(); }
  void ApplyOptions() { TakeOptions(); }
  bool RestoreScene(KFbxDocument* document) { return FinishScene(document); }

protected:
  // A marker file created for writing, or null (after NoteOpenFailure with
  // the file's reason). Owned by the writer.
  virtual KMotionMarkerFile* CreateMarkerFile(const char* path) = 0;
  void NoteOpenFailure(const std::string& failure) { mOpenFailure = failure; }
  virtual void AdjustFormatOptions() = 0;

private:
  static void CollectMarkerNodes(KFbxNode* node, std::vector<KFbxNode*>& nodes);
  std::unique_ptr<KMotionMarkerFile> mMarkerFile;
  std::string mOpenFailure;
};
