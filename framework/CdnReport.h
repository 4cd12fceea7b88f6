// Where library code reports errors and diagnostics. The program installs a
// sink (a log, the message window); without one a report goes to the
// standard error stream as one line. Header-only, so that the numeric
// libraries, which link nothing of the framework, report the same way.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

// Receives one report: the formatted text, as the library wrote it.
using CdnReportSink = void (*)(const char* text);

inline std::atomic<CdnReportSink>& CdnReportSinkSlot() {
  static std::atomic<CdnReportSink> sink{nullptr};
  return sink;
}

// Installs the sink of every later report; null restores the standard error
// stream. Thread-safe.
inline void CdnSetReportSink(CdnReportSink sink) { CdnReportSinkSlot().store(sink); }

// Reports a printf-style text.
[[gnu::format(printf, 1, 2)]] inline void CdnReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  if (const CdnReportSink sink = CdnReportSinkSlot().load()) {
    sink(text.c_str());
  } else {
    std::fputs(text.c_str(), stderr);
  }
}
