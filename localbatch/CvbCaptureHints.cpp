/*
 * Turns a photo's Exif data into a capture time, a place on the globe and a content key, and then
 * uses these to add likely overlapping photos to a list of index pairs. Reading goes file by file:
 * the key comes first, then the tag list, from which time and place are taken independently, so
 * either may be missing. Pairing works on the finished hints alone and opens no file. It runs one
 * nearest-neighbour search over the timed photos and another over the placed ones, both collecting
 * into one ordered set. Nothing is kept between calls.
 */
#include "localbatch/CvbCaptureHints.h"

#include "framework/CdnString.h"
#include "imaging/camera/CdnExifTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>

namespace zp {
inline namespace localbatch {

namespace {

enum : int {
  TagGpsLatitudeRef = 0x0001,
  TagGpsLatitude = 0x0002,
  TagGpsLongitudeRef = 0x0003,
  TagGpsLongitude = 0x0004,
  TagGpsAltitudeRef = 0x0005,
  TagGpsAltitude = 0x0006,
  TagGpsStatus = 0x0009,
  TagDateTimeOriginal = 0x9003,
  TagDateTimeDigitized = 0x9004,
  TagOffsetTimeOriginal = 0x9011,
  TagOffsetTimeDigitized = 0x9012,
  TagSubSecTimeOriginal = 0x9291,
  TagSubSecTimeDigitized = 0x9292,
};

constexpr double kEarthRadiusMetres = 6371000.0;

bool LittleEndian(const CdnExifTagList& list) {
  const CdnExifTag* order = FindExifTag(list, TagByteOrder);
  // A list without the byte order entry is read as big-endian.
  return order && order->count == 1;
}

// The text of an ASCII entry, up to its first NUL; empty without one.
std::string Text(const CdnExifTagList& list, int tag) {
  CdnString text;
  return GetExifString(list, tag, text) ? text.ToUtf8() : std::string();
}

// The first `count` unsigned rationals of an entry; false when it has fewer
// or a denominator is 0.
bool Rationals(const CdnExifTagList& list, int tag, int count, double* out) {
  const CdnExifTag* e = FindExifTag(list, tag);
  // The byte size is checked beside the count because the loop reads 8 bytes for each rational:
  // three of them need 24.
  if (!e || e->type != ExifRational || e->count < count || e->value.size() < static_cast<std::size_t>(8 * count))
    return false;
  const bool little = LittleEndian(list);
  for (int k = 0; k < count; ++k) {
    const auto numerator = static_cast<std::uint32_t>(DecodeUnsigned(little, 4, e->value.data() + 8 * k));
    const auto denominator = static_cast<std::uint32_t>(DecodeUnsigned(little, 4, e->value.data() + 8 * k + 4));
    if (denominator == 0) return false;
    out[k] = static_cast<double>(numerator) / static_cast<double>(denominator);
  }
  return true;
}

// Signs, blanks and positions past the end all fail. On failure out may hold the digits read so
// far, so callers must not use it.
bool Digits(const std::string& text, std::size_t at, std::size_t length, int& out) {
  out = 0;
  for (std::size_t k = at; k < at + length; ++k) {
    if (k >= text.size() || text[k] < '0' || text[k] > '9') return false;
    out = out * 10 + (text[k] - '0');
  }
  return true;
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
long DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306 and day of
  // era 135080; 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// "YYYY:MM:DD HH:MM:SS" (a camera without a clock writes spaces or zeros).
bool ParseDateTime(const std::string& text, double& seconds) {
  int year, month, day, hour, minute, second;
  // The length test must come first, as it makes the fixed positions below valid. Text after the
  // 19th character is ignored.
  if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return false;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
      !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second))
    return false;
  static constexpr std::array<int, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table. Second 60 is let through for leap seconds.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kMonthDays[static_cast<std::size_t>(month - 1)] ||
      hour > 23 || minute > 59 || second > 60)
    return false;
  seconds = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
  return true;
}

// "123" gives 0.123; up to the first character that is not a digit.
double SubSeconds(const std::string& text) {
  double value = 0, scale = 0.1;
  for (std::size_t k = 0; k < text.size() && k < 9 && text[k] >= '0' && text[k] <= '9'; ++k, scale /= 10)
    value += (text[k] - '0') * scale;
  return value;
}

// "+HH:MM" or "-HH:MM" in seconds; 0 otherwise.
double OffsetSeconds(const std::string& text) {
  int hours, minutes;
  // With the fallback of 0 the camera's clock reading is used as it stands.
  if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || !Digits(text, 1, 2, hours) ||
      !Digits(text, 4, 2, minutes) || hours > 14 || minutes > 59)
    return 0;
  return (text[0] == '-' ? -1.0 : 1.0) * (hours * 3600.0 + minutes * 60.0);
}

void ReadTime(const CdnExifTagList& list, CvbCaptureHint& hint) {
  struct Source {
    int time, subSeconds, offset;
  };
  // The original time is preferred and the digitized one is the fallback. Sub-seconds and offset
  // are taken from the same source as the time, never mixed.
  for (const Source& source : {Source{TagDateTimeOriginal, TagSubSecTimeOriginal, TagOffsetTimeOriginal},
                               Source{TagDateTimeDigitized, TagSubSecTimeDigitized, TagOffsetTimeDigitized}}) {
    double seconds = 0;
    if (!ParseDateTime(Text(list, source.time), seconds)) continue;
    // The offset is subtracted to reach UTC: 12:00:00 at "+02:00" loses 7200 s and gives 10:00:00.
    hint.seconds = seconds + SubSeconds(Text(list, source.subSeconds)) - OffsetSeconds(Text(list, source.offset));
    hint.hasTime = true;
    return;
  }
}

void ReadPlace(const CdnExifTagList& list, CvbCaptureHint& hint) {
  // A receiver without a fix marks its record void.
  if (Text(list, TagGpsStatus) == "V") return;
  const std::string latitudeRef = Text(list, TagGpsLatitudeRef), longitudeRef = Text(list, TagGpsLongitudeRef);
  // Without both hemisphere letters the signs would be unknown, so the photo gets no place.
  if ((latitudeRef != "N" && latitudeRef != "S") || (longitudeRef != "E" && longitudeRef != "W")) return;
  double latitude[3], longitude[3];
  if (!Rationals(list, TagGpsLatitude, 3, latitude) || !Rationals(list, TagGpsLongitude, 3, longitude)) return;
  // Degrees, minutes and seconds: 48, 30, 36 give 48 + 0.5 + 0.01 = 48.51.
  const double lat = latitude[0] + latitude[1] / 60 + latitude[2] / 3600;
  const double lon = longitude[0] + longitude[1] / 60 + longitude[2] / 3600;
  // The rationals are unsigned, so only the upper limits need a test; the sign comes from the
  // letters below.
  if (lat > 90 || lon > 180) return;
  hint.latitude = latitudeRef == "S" ? -lat : lat;
  hint.longitude = longitudeRef == "W" ? -lon : lon;
  double altitude = 0;
  // Altitude is optional: a place without a readable one keeps the hint's 0.
  if (Rationals(list, TagGpsAltitude, 1, &altitude)) {
    const CdnExifTag* ref = FindExifTag(list, TagGpsAltitudeRef);
    const bool below = ref && ref->type == ExifByte && !ref->value.empty() && ref->value[0] == 1;
    hint.altitude = below ? -altitude : altitude;
  }
  hint.hasPlace = true;
}

// FNV-1a of the file's size and its first kKeyBytes (a photo's Exif and the
// start of its image data); 0 when it cannot be read.
constexpr std::size_t kKeyBytes = std::size_t{1} << 20;

std::uint64_t FileKey(const std::string& path) {
  // Opened at its end, so that tellg gives the size.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return 0;
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
  const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
  // The size goes in lowest byte first by shifting, so the key does not depend on the machine's
  // byte order.
  for (int k = 0; k < 8; ++k)
    mix(static_cast<unsigned char>(size >> (8 * k)));
  file.seekg(0);
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kKeyBytes)));
  // A short read gives 0 rather than a key from part of the data.
  if (!file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) return 0;
  for (const char byte : buffer)
    mix(static_cast<unsigned char>(byte));
  return hash;
}

struct Point {
  double x, y, z;
};

// Metres from the centre of a spherical Earth. Comparing positions in space instead of angles
// keeps places on either side of the 180 degree meridian close together, and lets altitude count
// in the distance.
Point EarthPoint(const CvbCaptureHint& hint) {
  const double lat = hint.latitude * M_PI / 180, lon = hint.longitude * M_PI / 180;
  const double r = kEarthRadiusMetres + hint.altitude;
  return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)};
}

double Distance(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Each of `members` with its `count` nearest members by distance(i, j), ties
// to the lower key.
template <typename DistanceOf>
void AddNearest(const std::vector<int>& members, const std::vector<CvbCaptureHint>& hints, int count,
                DistanceOf distance, std::set<std::pair<int, int>>& chosen) {
  std::vector<std::pair<double, int>> others;
  for (const int i : members) {
    others.clear();
    for (const int j : members)
      if (j != i) others.emplace_back(distance(i, j), j);
    // A negative count is raised to 0 before the conversion, which would otherwise make it huge.
    // With fewer others than count, all are taken.
    const std::size_t take = std::min(others.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(take), others.end(),
                      [&](const std::pair<double, int>& x, const std::pair<double, int>& y) {
                        if (x.first != y.first) return x.first < y.first;
                        const std::uint64_t kx = hints[static_cast<std::size_t>(x.second)].key;
                        const std::uint64_t ky = hints[static_cast<std::size_t>(y.second)].key;
                        // The key decides before the index, because indices change with the order
                        // of the photos. The index only separates photos with equal keys.
                        if (kx != ky) return kx < ky;
                        return x.second < y.second;
                      });
    // Storing the smaller index first merges a pair found from both ends. Nearness is not mutual,
    // so a photo can end up in more than count pairs: times 0, 10 and 11 with count 1 give (0,1)
    // and (1,2).
    for (std::size_t n = 0; n < take; ++n)
      chosen.emplace(std::min(i, others[n].second), std::max(i, others[n].second));
  }
}

}  // namespace

CvbCaptureHint CvbReadCaptureHint(const std::string& path) {
  CvbCaptureHint hint;
  hint.key = FileKey(path);
  // Key 0 means the file could not be read, so its Exif is not tried.
  if (hint.key == 0) return hint;
  CdnExifTagList list;
  if (!ReadExifTags(CdnString::FromUtf8(path), list)) return hint;
  ReadTime(list, hint);
  ReadPlace(list, hint);
  return hint;
}

// 20 neighbours by likeness give 5 here, and anything below 12 gives 2.
int CvbCaptureNeighbourCount(int neighbours) { return std::max(2, neighbours / 4); }

void CvbAddCaptureNeighbours(const std::vector<CvbCaptureHint>& hints, int count,
                             std::vector<std::pair<int, int>>& pairs) {
  // Pairs passed in must already have the smaller index first, or the set would keep (5,2) beside
  // (2,5).
  std::set<std::pair<int, int>> chosen(pairs.begin(), pairs.end());
  std::vector<int> timed, placed;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    if (hints[i].hasTime) timed.push_back(static_cast<int>(i));
    if (hints[i].hasPlace) placed.push_back(static_cast<int>(i));
  }
  AddNearest(
      timed, hints, count,
      [&](int i, int j) {
        return std::abs(hints[static_cast<std::size_t>(i)].seconds - hints[static_cast<std::size_t>(j)].seconds);
      },
      chosen);
  // Sized for all photos so that a photo's index also finds its point; entries of photos without a
  // place are never read.
  std::vector<Point> points(hints.size());
  for (const int i : placed)
    points[static_cast<std::size_t>(i)] = EarthPoint(hints[static_cast<std::size_t>(i)]);
  // The largest distance between two placed photos, found by comparing all of them. With no place
  // or a single one it stays 0, and the search by place is skipped.
  double spread = 0;
  for (const int i : placed)
    for (const int j : placed)
      spread = std::max(spread, Distance(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(j)]));
  if (spread > kCaptureHintPlaceErrorMetres)
    AddNearest(
        placed, hints, count,
        [&](int i, int j) { return Distance(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(j)]); },
        chosen);
  pairs.assign(chosen.begin(), chosen.end());
}

}  // namespace localbatch
}  // namespace zp
