// The user's settings files (<name>.ini in the organisation's settings
// folder, ~/.config/<organisation>/), and the one way the client opens them:
// a file that may hold what another user wrote is neither read nor written,
// a damaged one is read but never written again (the settings library would
// write it without what it could not parse), and they are private to the
// user (files 600 in a folder 700): they hold e-mail addresses, project
// paths and the proxy's credentials.
#pragma once

#include <QtCore/QSettings>
#include <QtCore/QString>

#include <memory>

// Whether the settings file is a link that someone other than the user could
// have put there: another user's link, or one in a folder that is another
// user's or that the group or others may write in.
bool IsSettingsLinkOthersCouldPlace(const QString& path);

// Whether the settings file may hold what another user wrote: a link others
// could have placed, another user's link anywhere on the chain of links it
// leads through, the file or its folder of a user other than this one and
// root, or, reached through a link, a folder others may replace it in (not
// sticky). Its values (a program to run among them) are then not taken.
bool IsSettingsFileOthers(const QString& path);

// Whether the settings file holds what is no settings text: binary data (a
// zero byte or another control character), a group line without its closing
// bracket, or a line that is neither a group, a key with its value, a comment
// nor blank. False for a file that does not exist or cannot be read.
bool IsSettingsFileDamaged(const QString& path);

// The path of the settings file <name> of the organisation.
QString UserSettingsPath(const QString& organization, const QString& name);

// Makes the settings file's folder (made 700 when missing) and the file, when
// they are real entries of the user's, closed to others: the folder 700, the
// file 600.
void MakeSettingsFilePrivate(const QString& path);

// The settings file <name> of the organisation. When the file may hold what
// another user wrote (IsSettingsFileOthers) the settings start empty, and
// when it is damaged they start with what could be read; in both cases
// nothing set is written and the file is left as it is (the first such
// opening says so on the standard error). Otherwise the file is read and
// written (a file behind the user's links at the name they were checked to
// lead to, not by following them again), and made private
// (MakeSettingsFilePrivate) when opened and once written.
std::unique_ptr<QSettings> OpenUserSettings(const QString& organization, const QString& name);
