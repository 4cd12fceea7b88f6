// CfcWorkingFolder: the editor's working folder (the WorkingDir preference,
// else a folder of the product in the system's temporary folder) and its
// clean-up when the window closes. The program empties only a folder it
// made itself: making one leaves a marker file in it; an existing folder the
// user chose gets no marker and is never emptied. The user's home, the root
// and anything reached through a symbolic link are refused, and so is a
// folder another user could replace (IsParentOpenToOthers). The default
// folder's name taken in advance by another user is never used: the folder
// is then a private one beside it (CjsDefaultTempFolder); so is a chosen
// folder that is not the user's (Choose). Running copies of the program
// share a working folder: each holds the folders it prepares for its life
// (HoldTempFolder), and one is emptied only by a copy that holds it alone.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zp {
inline namespace editor {

class CfcWorkingFolder {
public:
  // Name of the marker file.
  static const QString& MarkerName();

  // Makes the folder (with its marker) when it does not exist, private to
  // the user (mode 0700); false when it cannot be made. An existing folder
  // of the user's is left as it is, but for the private folder taken in place
  // of the default one (CjsDefaultTempFolder), which gets the marker; false
  // for anything else (a file, a link, another user's folder, a folder whose
  // parent another user may write in but /tmp). A prepared folder is
  // held for the rest of the process (HoldTempFolder).
  static bool Prepare(const QString& folder);
  // The folder to work in for the wanted one: the wanted folder when Prepare
  // takes it; else a fresh private folder beside it (MakePrivateFolderBeside),
  // prepared and marked as the program's, the same for the rest of the
  // process, and the reason the wanted one was refused in refusal (may be
  // null; cleared when it was taken). When no folder beside it can be made,
  // or another user could replace one there, the process's default one
  // (GetDefaultTempDirectory, else CjsDefaultTempFolder).
  static QString Choose(const QString& wanted, QString* refusal);
  // What Choose refused in this process, one text each: "The working folder
  // <wanted> cannot be used: <why>; the working files go to <used> instead."
  static QStringList Refusals();
  // True when the folder may be emptied: an absolute path to a real folder
  // (no link on the way), neither the root nor the home folder, holding the
  // marker, the folder, the marker and every folder on the way the user's
  // (or root's, for the folders on the way).
  static bool MayClean(const QString& folder);
  // True when the folder and every folder on the way to it are real folders
  // of the user's or root's: what a record names elsewhere is not cleaned.
  static bool IsUsersOwn(const QString& folder);
  // Removes every entry of the folder except the marker and the kept
  // folder (the thumbnails); links are removed, never followed. Individual
  // failures are ignored. False (nothing removed) when MayClean refuses or
  // another running copy of the program holds the folder.
  static bool Clean(const QString& folder, const QString& keptFolder);
  // Deletes the "ADT_*.ini" files of the settings folder; the names of the
  // files deleted.
  static QStringList DeleteSettingsFiles(const QString& settingsFolder);
  // The folder where the user's captures go when they have no folder of
  // their own (photos in a folder that cannot be written, a capture opened
  // from My corner): the one last chosen for captures (the "Captures"
  // folder of the dialogs) while it is a folder the user can write, else the
  // user's documents folder, else the home folder.
  static QString UsersCapturesFolder();
};

}  // namespace editor
}  // namespace zp
