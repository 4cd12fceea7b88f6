// CjsMeshEditorRegistry: where the installed mesh editor records itself, in
// place of the system registry: the INI settings "Brinmark/Norbeck" with the
// values "Version" (dotted, the first part an integer) and "ExecPath" (the
// program file). The system-scope file is read first; the user-scope file
// only when the system scope has no entry.
#pragma once

#include <QtCore/QString>

#include <memory>

class QSettings;

namespace zp {
inline namespace webpanel {

class CjsMeshEditorRegistry {
public:
  // Error codes of ReadRegistryString (those of the registry it stands in for).
  static constexpr int kSuccess = 0;
  static constexpr int kNotFound = 2;

  // Opens the entry; false when neither scope has one.
  bool Open();
  void Close();
  // Reads one text value into out (first the default); kNotFound when the
  // value is missing. At most 511 characters, cut at a NUL character.
  int ReadRegistryString(const QString& name, const QString& defaultText, QString& out) const;

  // The program path of a qualifying mesh editor ("Version" of at least 10
  // and an existing "ExecPath"), else empty.
  static QString Find();
  // The first part of a dotted version is an integer of at least 10.
  static bool VersionQualifies(const QString& version);

private:
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace webpanel
}  // namespace zp
