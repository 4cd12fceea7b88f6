// The file dialog's history (the toolkit's own settings file, which names the
// folders the user visited) is private to the user.
#pragma once

#include <QtCore/QString>

namespace zp {
inline namespace preferences {

// The path of the toolkit's settings file the file dialog writes its history to.
QString FileDialogHistoryPath();

// Makes that file readable by its owner only: an existing regular file of the
// user's is narrowed to 600, a missing one is made empty with 600 (in an
// existing folder of the user's), so that the toolkit, which keeps a file's
// permissions when it writes it again, never writes it open to others. A
// link or another user's entry is left alone. False when the file is not
// private afterwards.
bool MakeFileDialogHistoryPrivate();

}  // namespace preferences
}  // namespace zp
