/*
 * Reads a script line by line, splits each line into words and lets RunScriptLine turn them into
 * calls on the host. Each command's outcome goes to a log held in memory, which reaches a file
 * only at a "flushLog" line or when the script runs to its end, and only once a "logFile" line has
 * named one. A failed command is logged and an unknown one warned about; neither stops the run.
 * Only "exit" ends it early.
 */
#include "commands/CfcScriptRunner.h"

#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <cstdio>

namespace zp {
inline namespace commands {

// Empty words are kept, so positions count: "save  a" with two blanks gives "save", "" and "a",
// and the second word is empty. A line that is empty or starts with "#" gives no words, but one
// holding a single blank gives two empty words and counts as an unknown command.
QStringList ScriptLineWords(const QString& line) {
  const QString text = line.section(QLatin1Char('#'), 0, 0);
  if (text.isEmpty()) return {};
  return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

namespace {
class CfcScriptLog {
public:
  void Add(const QString& line) { m_text += line + QLatin1Char('\n'); }
  // Opening with Truncate empties an existing file at once, since Flush only appends. Lines logged
  // before the file was named stay in memory and go out with the next flush.
  void SetFile(const QString& path) {
    m_file = path;
    if (!path.isEmpty()) {
      QFile file(path);
      if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
    }
  }
  // Appends what is logged so far and empties it, so no line is written
  // twice. Nothing without a writable log file (the text stays in memory).
  bool Flush(bool announce) {
    if (m_file.isEmpty()) return false;
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // Added after the file has opened, so the announcement is part of the text written here and is
    // not left behind when the open fails.
    if (announce) Add(QStringLiteral("Flush log..."));
    file.write(m_text.toUtf8());
    m_text.clear();
    return true;
  }

private:
  QString m_text;
  QString m_file;
};

const QString kSuccess = QStringLiteral("  ==> Success");
const QString kFailed = QStringLiteral("  ==> FAILED !!!");

// A code without a case here, 0 for success among them, gives an empty text, and the caller then
// logs no line after the entry.
QString ImportMessage(int result, const QString& path) {
  switch (result) {
    case 1: return QStringLiteral("  File type not recognised !!!") + path;
    case 3: return QStringLiteral("  No filename given !!!");
    case 4: return QStringLiteral("  File not imported !!!") + path;
    case 6: return QStringLiteral("  No importer found for") + path;
    default: return QString();
  }
}

QString ExportMessage(int result, const QString& path) {
  switch (result) {
    case 1: return QStringLiteral("  File type not recognised !!!") + path;
    case 2: return QStringLiteral("  File not found !!!") + path;
    case 3: return QStringLiteral("  No filename given !!!");
    case 4: return QStringLiteral("  File not exported !!!") + path;
    case 5: return QStringLiteral("  No exporter found for ") + path;
    case 7: return QStringLiteral("  Unknown error !!!") + path;
    default: return QString();
  }
}

// The non-empty words after the first.
QStringList ScriptArguments(const QStringList& words) {
  QStringList out;
  for (qsizetype i = 1; i < words.size(); ++i)
    if (!words[i].isEmpty()) out << words[i];
  return out;
}

enum class ScriptLine { Done, Unknown, Exit };

// The order of the tests is part of the language: a keyword matches anywhere in the line, so with
// "export import" the import branch wins, and its argument is the second word, "import". Moving a
// branch changes what such lines do.
ScriptLine RunScriptLine(const QStringList& words, IfcScriptHost& host, CfcScriptLog& log) {
  const auto has = [&](const char* keyword) { return words.contains(QLatin1String(keyword)); };
  // True for an empty second word too; the host is then called with an empty path.
  const bool hasArg = words.size() > 1;
  const QString arg = hasArg ? words[1] : QString();
  const auto pathResult = [&](const QString& entry, const auto& action) {
    log.Add(entry + arg);
    // Without a second word the action is not run at all and the entry is logged as failed.
    log.Add(hasArg && action() ? kSuccess : kFailed);
  };
  // Import and export: the entry, then the message of a failed result.
  const auto transfer = [&](const QString& entry, QString (*message)(int, const QString&), const auto& action) {
    log.Add(entry + arg);
    if (!hasArg) {
      log.Add(kFailed);
      return;
    }
    if (const QString text = message(action(), arg); !text.isEmpty()) log.Add(text);
  };
  if (has("logFile")) {
    if (hasArg) log.SetFile(arg);
  } else if (has("flushLog")) {
    log.Flush(true);
  } else if (has("openProject")) {
    pathResult(QStringLiteral("Open project \t\t: "), [&] { return host.OpenProject(arg); });
  } else if (has("saveProject") || has("save")) {
    pathResult(QStringLiteral("Save project \t\t: "), [&] { return host.SaveProject(arg); });
  } else if (has("new")) {
    log.Add(QStringLiteral("New document..."));
    host.NewDocument();
  } else if (has("import")) {
    transfer(QStringLiteral("Import \t\t: "), ImportMessage, [&] { return host.Import(arg); });
  } else if (has("export")) {
    transfer(QStringLiteral("Export \t\t: "), ExportMessage, [&] { return host.Export(arg); });
  } else if (has("exit")) {
    log.Add(QStringLiteral("Exit Application..."));
    return ScriptLine::Exit;
  } else if (has("redraw")) {
    host.Redraw();
  } else if (has("calibrate") && words.size() == 1) {
    // Reached only when the keyword is the line's sole word; a trailing blank already adds a
    // second, empty word, and the line falls through to the later tests.
    log.Add(QStringLiteral("Launch Calibration"));
    const IfcScriptHost::Calibration c = host.Calibrate();
    log.Add(QStringLiteral("  Calib possible \t: ") + QString::number(c.possible));
    log.Add(QStringLiteral("  Calib success \t: ") + QString::number(c.success ? 1 : 0));
    log.Add(QStringLiteral("  Calib score   \t: ") + QString::number(c.score));
  } else if (has("select")) {
    for (const QString& word : ScriptArguments(words)) {
      bool ok = false;
      const std::uint32_t n = word.toUInt(&ok, 10);
      // The id carries 4 in its top byte and the number's low 24 bits below it: "5" gives
      // 0x04000005, or 67108869. A larger number is cut to 24 bits, so 16777217 selects the same
      // element as 1. Words that are not unsigned decimal numbers are skipped.
      if (ok) host.SelectElement(static_cast<std::int32_t>((4u << 24) | (n & 0x00ffffffu)));
    }
  } else if (has("openImage")) {
    // Empty words are dropped here, so extra blanks between paths do no harm. One path and several
    // take different host calls; with no path nothing is logged or opened.
    const QStringList paths = ScriptArguments(words);
    if (paths.size() == 1) {
      log.Add(QStringLiteral("Open Image \t\t: ") + paths[0]);
      log.Add(host.OpenImage(paths[0]) ? kSuccess : kFailed);
    } else if (paths.size() > 1) {
      QString entry = QStringLiteral("Open Images \t\t: ");
      for (const QString& path : paths)
        entry += path + QLatin1Char(' ');
      log.Add(entry);
      log.Add(host.OpenImages(paths) ? kSuccess : kFailed);
    }
  } else if (has("openPano")) {
    log.Add(QStringLiteral("Open Pano \t\t: ") + arg);
    host.OpenPano();
    log.Add(kFailed);
  } else {
    return ScriptLine::Unknown;
  }
  return ScriptLine::Done;
}
}  // namespace

std::optional<int> RunScriptFile(const QString& scriptPath, IfcScriptHost& host) {
  QFile script(scriptPath);
  if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  CfcScriptLog log;
  log.Add(QStringLiteral("------------"));
  log.Add(QStringLiteral("Begin script \t\t: ") + scriptPath);
  QTextStream in(&script);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const QStringList words = ScriptLineWords(line);
    if (words.isEmpty()) continue;
    switch (RunScriptLine(words, host, log)) {
      // Ends the run at once with status 0; the lines after it are not read.
      case ScriptLine::Exit: return 0;
      case ScriptLine::Unknown:
        std::fprintf(stderr, "Warning! using bad command : %s\n", line.toLocal8Bit().constData());
        break;
      case ScriptLine::Done: break;
    }
  }
  log.Add(QStringLiteral("End script  \t\t: ") + scriptPath);
  script.close();
  log.Flush(false);
  return std::nullopt;
}

}  // namespace commands
}  // namespace zp
