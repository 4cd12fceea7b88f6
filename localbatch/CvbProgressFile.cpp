#include "localbatch/CvbProgressFile.h"

#include <QtCore/QSaveFile>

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

bool CvbProgressFile::Store(const QByteArray& text) {
  if (m_path.isEmpty()) return true;
  QSaveFile file(m_path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text) == text.size() && file.commit())
    return true;
  m_failure = m_path + QStringLiteral(": ") + file.errorString();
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
