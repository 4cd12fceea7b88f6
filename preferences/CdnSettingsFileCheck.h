// Checks made before a settings file of the user is written through the
// settings library, which follows a link to the file it names and writes a
// file it could not parse again without what it skipped.
#pragma once

#include <QtCore/QString>

namespace zp {
inline namespace preferences {

// Whether the settings file is a link that someone other than the user could
// have put there: another user's link, or one in a folder that is another
// user's or that the group or others may write in.
bool IsSettingsLinkOthersCouldPlace(const QString& path);

// Whether the settings file may hold what another user wrote: a link others
// could have placed, or a file of a user other than this one and root. Its
// values (a program to run among them) are then not taken.
bool IsSettingsFileOthers(const QString& path);

// Whether the settings file holds what is no settings text: binary data (a
// zero byte or another control character), a group line without its closing
// bracket, or a line that is neither a group, a key with its value, a comment
// nor blank. False for a file that does not exist or cannot be read.
bool IsSettingsFileDamaged(const QString& path);

}  // namespace preferences
}  // namespace zp
