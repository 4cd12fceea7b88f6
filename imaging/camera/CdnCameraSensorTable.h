// The camera sensor table: camera model name (the Exif Model text, matched
// exactly and case-sensitively) -> crop factor of its sensor against the
// 35 mm frame. One process-wide table, empty at start; it is filled once on
// the GUI thread (built-in rows, then cameradb.txt) and only read afterwards,
// so it has no lock.
#pragma once

#include "framework/CdnString.h"

namespace zp {
inline namespace imaging {

struct CdnCameraSensor {
  double CropFactor = -1.0;
  bool VariableFocal = false;
};

// Crop factor of the model, or -1 when the table has no row for it.
double LookupCropFactor(const CdnString& model);
// The model's row, or {-1, false}.
CdnCameraSensor LookupCameraSensor(const CdnString& model);
// Inserts or replaces the row with (cropFactor, variable focal length).
void AddCameraSensor(const CdnString& model, double cropFactor);
// Inserts or replaces the row.
void SetCameraSensor(const CdnString& model, const CdnCameraSensor& sensor);
// Sets the built-in rows in their fixed order (a name set twice keeps its
// later setting).
void AddBuiltInCameraSensors();
// Number of built-in settings made by AddBuiltInCameraSensors.
int BuiltInCameraSensorCount();
// Number of rows in the table.
int CameraSensorRowCount();

// Adds the lines of a camera sensor file: "name,crop" or
// "name,crop,variable" (variable 0: fixed focal length); runs of commas count
// as one, fields are not trimmed, lines starting with '#', empty lines and
// lines of another field count are ignored; reading stops after the first
// line of 256 characters or more (its first 255 still count). False when the
// file cannot be opened.
bool ReadCameraSensorFile(const CdnString& path);
// Reads "cameradb.txt" beside the running program, then the one in the
// current folder (when that is another file), so that the latter's lines
// win. The number of files read.
int ReadCameraSensorFiles();
// The same with the two folders given.
int ReadCameraSensorFilesIn(const CdnString& programFolder, const CdnString& currentFolder);

}  // namespace imaging
}  // namespace zp
