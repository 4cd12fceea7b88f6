// Seams through which the processing client reaches what lives above it: the
// web panel bridge of the main window, the current project database and the
// scene graph's view of a locator node. The program installs them once at
// start-up; tests install their own. A seam used while it is missing is
// reported once (CdnReportMissingHook) and the operation fails.
#pragma once

#include "framework/CdnMissingHook.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnEntity;
class CdnShot;
}  // namespace database
inline namespace preferences {
class CdnPreferences;
}  // namespace preferences
inline namespace webpanel {
class jsinterop;
}  // namespace webpanel
inline namespace processing {

// How the copy of a project sent with a resubmission names a photo sent.
struct CkvUploadName {
  QString fileName;  // the file name alone, without folder
  int width = 0;     // size of the file sent
  int height = 0;
};

struct CkvProcessingPorts {
  // The bridge of the main window's web panel (not owned).
  std::function<jsinterop*()> bridge;
  // The current project's database (not owned); null when none is open.
  std::function<CdnDatabase*()> database;
  // True for a locator node that the user placed and that automatic matching
  // did not make (a user locator of kind 1 or 3 whose origin is not 1).
  std::function<bool(CdnEntity*)> isManualLocator;
  // The command handler's plain save of the open project (before a
  // regeneration asks the service for a new mesh of it).
  std::function<void()> saveProject;
  // Full path of the open project file (empty: none saved yet).
  std::function<QString()> documentName;
  // Saves a copy of the open project for upload and gives the path of the
  // copy to send (empty on failure). In the copy, each shot of uploadNames
  // refers to its photo by the given file name alone, with the given size;
  // the open project keeps its paths. savedFiles receives the files written.
  std::function<QString(QStringList* savedFiles, const std::map<CdnShot*, CkvUploadName>& uploadNames)>
      saveProjectForUpload;
  // Gives back what saveProjectForUpload wrote, once the copy's upload has
  // ended (sent or not): each file only while it is still the file written.
  std::function<void()> releaseUploadCopy;
  // The stored preferences whose proxy new storage connections take (not
  // owned; null or missing: no proxy).
  std::function<const CdnPreferences*()> preferences;
  // Organisation of the INI settings files the client reads.
  QString organisation = QStringLiteral("Brinmark/Zelvo Pindle");
};

// Replaces the installed ports (GUI thread, before the client is used).
void InstallProcessingPorts(CkvProcessingPorts ports);
const CkvProcessingPorts& GetProcessingPorts();

// The bridge and the database, reporting a missing seam; null when missing.
jsinterop* GetProcessingBridge();
CdnDatabase* GetProcessingDatabase();

inline constexpr const char* kProcessingBridgeHook = "the processing client's web bridge (CkvProcessingPorts::bridge)";
inline constexpr const char* kProcessingDatabaseHook =
    "the processing client's project database (CkvProcessingPorts::database)";
inline constexpr const char* kProcessingSaveHook =
    "the processing client's project save (CkvProcessingPorts::saveProject)";
inline constexpr const char* kProcessingDocumentHook =
    "the processing client's document name (CkvProcessingPorts::documentName)";
inline constexpr const char* kProcessingUploadSaveHook =
    "the processing client's save for upload (CkvProcessingPorts::saveProjectForUpload)";
inline constexpr const char* kProcessingLocatorHook =
    "the processing client's locator test (CkvProcessingPorts::isManualLocator)";

// The ports above as seams, for a program's start-up check.
extern const CdnSeam kProcessingBridgeSeam;
extern const CdnSeam kProcessingDatabaseSeam;
extern const CdnSeam kProcessingSaveSeam;
extern const CdnSeam kProcessingDocumentSeam;
extern const CdnSeam kProcessingUploadSaveSeam;
extern const CdnSeam kProcessingLocatorSeam;

}  // namespace processing
}  // namespace zp
