// CfcTemporaryFiles: what the client keeps of a capture in the temporary
// folders, and its removal when the capture is closed and when the program
// ends. The program's temporary folders are the user's private folder of
// the system's temporary folder, the web bridge's private folder (captures
// opened from My corner, the session) and the working files' folder: a
// project there is no place for the user's work, which a plain Save then
// asks a place for. GUI thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QLabel;
class QWidget;

namespace zp {
inline namespace commands {

// True when the path lies in one of the program's temporary folders.
bool IsInProgramTemporaryFolder(const QString& path);

// A project opened from the program's temporary folders (a capture
// downloaded from My corner): removed, with the folder the download made
// for it, by RemoveDownloadedCaptures. Other paths are not noted.
void NoteDownloadedCapture(const QString& projectPath);
// Removes the noted captures but the one of keepPath (the project being
// opened, which may lie in the same folder) and those whose folder a job
// still writes its result into (SetJobResultPathsSource); empty: all others.
void RemoveDownloadedCaptures(const QString& keepPath);
// The same, keeping the captures of every path of keepPaths.
void RemoveDownloadedCaptures(const QStringList& keepPaths);
// The paths the client's jobs still write their results to (a followed
// job's, one awaiting the sign-in, a local run's): a downloaded capture's
// folder holding one stays, with the capture noted, until no job names it.
// Installed by the wizard; null: none. The program's end removes them all.
void SetJobResultPathsSource(std::function<QStringList()> source);

// The program's end: every temporary name the process made (unpacked
// meshes, packing folders, work files, copies), the noted captures and,
// with cleanWorkingFolder, everything in the working folder when it is the
// program's own (inside its private temporary folder): thumbnails and the
// projects set aside there; in a working folder the user chose, only the
// thumbnails the program recorded writing in its "thumbnails" folder
// (CdnThumbnailStore::RemoveWrittenFiles) and its lock file
// (cleanWorkingFolder: the caller holds it alone). A working
// folder of the user's keeps what the process did not make in it. The web
// bridge's folder of the photos prepared for upload goes once nothing but
// the program's names is left in it and no other running copy holds it
// (CjsRemoveTempFolders). After a start with an unusable TMPDIR, the
// folders the run made in /tmp in its place go too. The writing of
// thumbnails ends first, for the rest of the process
// (CdnThumbnailStore::EndWriting).
void RemoveProgramTemporaryFiles(const QString& workingFolder, bool cleanWorkingFolder);

// The program's start: what an earlier run of the user's left (one stopped
// outright, or that crashed) when no running copy of the program holds it:
// the temporary names in the private temporary folder and in the working
// folder, everything in the working folder the program made
// (CfcWorkingFolder::Clean; its thumbnails too with withThumbnails) and the
// captures downloaded from My corner. The working folders of earlier runs
// are kept in the settings (ADT_PREF "PrefKernel/ProgramWorkingDirs"): one
// that is no longer the working folder (changed in the preferences) loses
// the program's names once no running copy holds it (a folder the program
// made goes whole; one the user chose loses the program's temporary names,
// thumbnails and lock file) and leaves the list.
void RemoveEarlierRunsTemporaryFiles(const QString& workingFolder, bool withThumbnails);

// What the program read of TMPDIR at its start: the notice of a TMPDIR that
// cannot be used (GetUnusableTempFolderNotice, taken at the first call; main
// calls it before anything else), else empty.
const QString& UnusableTemporaryFolderNotice();
// The start's notices about the temporary and working folders, one a line:
// an unusable TMPDIR, and each working folder refused with the one used
// instead (CfcWorkingFolder::Refusals); empty when all were used as named.
QString TemporaryFoldersNotice();
// Shows TemporaryFoldersNotice at the top of the page (the start page), in
// a label named "m_pLaTemporaryFolders", made once; null (nothing shown)
// when there is nothing to say or the page has no box layout.
QLabel* ShowTemporaryFoldersNotice(QWidget* page);

}  // namespace commands
}  // namespace zp
