// Remembered folders and the file and folder dialogs that start in them.
//
// The folders live in the settings file ADT_FOLDER (INI, user scope, the
// application's settings organisation), one key per folder id ("Images",
// "Projects"; an empty id means "defaultPathID"). A dialog starts in the
// id's folder, else in the fallback id's; after a choice it stores the chosen
// folder (drive and folder of a chosen file) under the id it started from. A
// cancelled dialog returns empty text and stores nothing.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QFileDialog>

class QWidget;

QString GetDefaultFolder(const QString& folderId);
void SetDefaultFolder(const QString& folderId, const QString& folder);

QString GetExistingDirectoryWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                        const QString& fallbackId, QFileDialog::Options options);
// With neither folder stored, starts in the user's pictures folder and
// stores under the id.
QString GetOpenFileNameWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                   const QString& fallbackId, const QString& filter, QString* selectedFilter,
                                   QFileDialog::Options options);
QString GetSaveFileNameWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                   const QString& fallbackId, const QString& filter, QString* selectedFilter,
                                   QFileDialog::Options options);
// Lists named pipes, sockets and devices beside the files, so that the
// caller's reader can say why it refuses one that was chosen.
QStringList GetOpenFileNamesWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                        const QString& fallbackId, const QString& filter, QString* selectedFilter,
                                        QFileDialog::Options options);
