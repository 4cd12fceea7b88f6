// CdnMovieLoader: a file that holds many frames, read as numbered frames
// (image file lists, Norpix sequences). Readers hold no shared state; one
// thread uses a reader at a time.
#pragma once

#include "framework/CdnString.h"
#include "imaging/model/CdnImage.h"

#include <cstdint>

namespace zp {
inline namespace imaging {

// The time of a movie frame: calendar fields in the order of struct tm
// (month 0-11, years since 1900), then milliseconds.
struct CdnFrameInfo {
  std::int32_t seconds = -1, minutes = -1, hours = -1, dayOfMonth = -1, month = -1, year = -1;
  std::int32_t dayOfWeek = 0, dayOfYear = 0, daylightSaving = 0;
  std::uint16_t milliseconds = 0xFFFF;

  // Stores each value unchanged; weekday, day of year and DST stay.
  void Set(int year, int month, int day, int hours, int minutes, int seconds, int ms);
  // Local calendar time of seconds since 1970; false (record unchanged) when
  // it cannot be represented.
  bool SetFromTimeStamp(std::int64_t secondsSince1970, std::uint16_t ms);
};

class CdnMovieLoader {
public:
  virtual ~CdnMovieLoader() = default;
  // Whether the file looks like this reader's format.
  virtual bool Probe(const CdnString& path) = 0;
  // 0 success, 1 failure (the reader is then unusable until the next Open).
  virtual int Open(const CdnString& path) = 0;
  virtual void Close() = 0;
  // A new raster owned by the caller, or null.
  virtual CdnImage* ReadFrame(int frame) = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetFirstFrame() const = 0;
  virtual int GetFrameCount() const = 0;
  virtual int GetFrameRate() const = 0;
  virtual CdnFrameInfo GetFrameInfo(int frame) const;
};

}  // namespace imaging
}  // namespace zp
