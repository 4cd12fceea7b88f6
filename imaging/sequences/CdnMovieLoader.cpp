/*
 * Turns calendar fields or seconds since 1970 into a frame's time record, and answers with an
 * unset record for readers that keep no frame times.
 */
#include "imaging/sequences/CdnMovieLoader.h"

#include <ctime>

namespace zp {
inline namespace imaging {

void CdnFrameInfo::Set(int y, int mo, int d, int h, int mi, int s, int ms) {
  year = y;
  month = mo;
  dayOfMonth = d;
  hours = h;
  minutes = mi;
  seconds = s;
  milliseconds = static_cast<std::uint16_t>(ms);
}

bool CdnFrameInfo::SetFromTimeStamp(std::int64_t secondsSince1970, std::uint16_t ms) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  // The conversion fills a local tm, so when it fails the record still holds its old values.
  if (!localtime_r(&t, &local)) return false;
  seconds = local.tm_sec;
  minutes = local.tm_min;
  hours = local.tm_hour;
  dayOfMonth = local.tm_mday;
  month = local.tm_mon;
  year = local.tm_year;
  dayOfWeek = local.tm_wday;
  dayOfYear = local.tm_yday;
  daylightSaving = local.tm_isdst;
  milliseconds = ms;
  return true;
}

CdnFrameInfo CdnMovieLoader::GetFrameInfo(int) const { return CdnFrameInfo{}; }

}  // namespace imaging
}  // namespace zp
