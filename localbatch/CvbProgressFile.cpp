#include "localbatch/CvbProgressFile.h"

#include "framework/CdnReplacedFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <charconv>

namespace zp {
inline namespace localbatch {

namespace {

// Numbers in the C locale whatever the user's.
QByteArray Decimal(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
  return ec == std::errc() ? QByteArray(text, static_cast<qsizetype>(end - text)) : QByteArray("0");
}

// One line: line breaks in a message would shift the lines after it.
QByteArray Line(const QString& message) {
  QString text = message;
  text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.toUtf8();
}

}  // namespace

// Written beside the path and renamed over it: a reader finds the last
// report or the one before, whole. A link at the path is replaced, not
// written through; what cannot be replaced so (a device, a pipe) is refused.
bool CvbProgressFile::Store(const QByteArray& text) {
  if (m_path.isEmpty()) return true;
  CdnReplacedFile file;
  if (file.CreateAtPath(QFile::encodeName(m_path).toStdString(), CdnReplacedFile::Fallback::Fail,
                        CdnReplacedFile::AtLink::Replace) &&
      file.Write(text.constData(), static_cast<std::size_t>(text.size())) && file.Commit())
    return true;
  m_failure = QFile::decodeName(QByteArray::fromStdString(file.GetFailure()));
  return false;
}

bool CvbProgressFile::Write(int step, double fraction, const QString& message) {
  const double done = std::clamp(fraction, 0.0, 1.0);
  if (m_format == CaptureStatus) {
    return Store("0\n" + Decimal(done) + '\n' + QByteArray::number(step) + '\n' + Line(message) + '\n');
  }
  const int within = std::min(kKeyPointStageSteps - 1, static_cast<int>(done * kKeyPointStageSteps));
  m_lastStage = std::min(std::clamp(step, 0, kKeyPointStages - 1) * kKeyPointStageSteps + within, kKeyPointCount - 1);
  return Store(QByteArray::number(kKeyPointCount) + '\n' + QByteArray::number(m_lastStage) + '\n' + Line(message) +
               '\n');
}

bool CvbProgressFile::Finish(int status, const QString& message) {
  if (m_format == CaptureStatus)
    return Store(QByteArray::number(status) + "\n1\n" + QByteArray::number(kCaptureEndStep) + '\n' + Line(message) +
                 '\n');
  return Store(QByteArray::number(kKeyPointCount) + '\n' +
               QByteArray::number(status == 0 ? kKeyPointCount : m_lastStage) + '\n' + Line(message) + '\n');
}

}  // namespace localbatch
}  // namespace zp
