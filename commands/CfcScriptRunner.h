// CfcScriptRunner: batch scripts (".scp"): one command per line, words
// split at every single blank (empty words kept), "#" starts a comment.
// A keyword is any word of the line equal to one of the language's
// keywords, tested in a fixed order; its argument is the second word. The
// run keeps a log in memory and appends it to the log file the script
// names. The runner starts no shell and no program of its own; what a line
// does goes through IfcScriptHost. GUI thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

namespace zp {
inline namespace commands {

// What the script language drives. Results as the kernels give them.
class IfcScriptHost {
public:
  struct Calibration {
    int possible = 0;
    bool success = false;
    double score = 0.0;
  };

  virtual ~IfcScriptHost() = default;
  virtual bool OpenProject(const QString& path) = 0;
  virtual bool SaveProject(const QString& path) = 0;
  virtual void NewDocument() = 0;
  // The import and export kernel's result codes (0 success).
  virtual int Import(const QString& path) = 0;
  virtual int Export(const QString& path) = 0;
  virtual void Redraw() = 0;
  virtual Calibration Calibrate() = 0;
  virtual void SelectElement(std::int32_t elementId) = 0;
  virtual bool OpenImage(const QString& path) = 0;
  virtual bool OpenImages(const QStringList& paths) = 0;
  // Opens and closes an empty undo group.
  virtual void OpenPano() = 0;
};

// The words of one line (text before the first "#", split at single
// blanks); empty for a line to skip.
QStringList ScriptLineWords(const QString& line);

// Runs the script. Returns the exit status when an "exit" line ended it
// (the caller ends the program with it), nothing otherwise. A script that
// cannot be opened does nothing. Unknown lines warn on the standard error
// stream.
std::optional<int> RunScriptFile(const QString& scriptPath, IfcScriptHost& host);

}  // namespace commands
}  // namespace zp
