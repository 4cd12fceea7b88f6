/*
 * Copies the metadata of one JPEG into another without decoding either picture. A scan cuts a file
 * into marker segments, and its mode bits choose what is kept: 1 for Exif, XMP, IPTC and the
 * comment, 2 for the data after the scan header. TransplantExifHeader scans the source with 1,
 * thins that list to metadata, appends the target's scan made with 2, and writes the joined list
 * over the target. One process-wide state holds the JFIF density between scan and write, so both
 * public scanning entry points take its lock.
 */
#include "imaging/files/CdnJpegTransplant.h"

#include "framework/CdnByteOrder.h"
#include "framework/CdnFileStream.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnReport.h"
#include "imaging/files/CdnFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace zp {
inline namespace imaging {

namespace {

// JFIF densities of the last scanned file; every scan starts from 1, 300, 300.
struct JfifDensity {
  int units = 1;
  int xDensity = 300;
  int yDensity = 300;
};

// The mutex is not recursive: code that already holds it must scan through LoadJpegSegments or
// ScanWithDensity, since ScanJpegSegments would lock it again.
struct TransplantState {
  std::mutex lock;
  JfifDensity density;
  std::string source;
};

TransplantState& State() {
  static TransplantState state;
  return state;
}

constexpr std::size_t kMaxName = 260;

bool IsStartOfFrame(int marker) {
  // The three exceptions lie inside the range but are no frame headers: 0xC4 defines Huffman
  // tables, 0xC8 is reserved and 0xCC sets arithmetic conditioning.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool StartsWith(const JpegSegment& s, const char* text, std::size_t n) {
  // Segment data begins with its two length bytes, so the text is compared from offset 2, and a
  // segment too short to hold it does not match.
  return s.data.size() >= 2 + n && std::memcmp(s.data.data() + 2, text, n) == 0;
}

void ReadJfifDensity(const JpegSegment& s, JfifDensity& density) {
  if (!StartsWith(s, "JFIF", 5)) CdnReport("Header missing JFIF marker\n");
  if (s.size < 16) {
    CdnReport("Jfif header too short\n");
    return;
  }
  // Counted from the identifier, bytes 0 to 4 are the name with its zero, 5 and 6 the version, 7
  // the units, then two big-endian densities: 0x01 0x2C gives 300.
  const std::uint8_t* p = s.data.data() + 2;
  density.units = static_cast<std::int8_t>(p[7]);
  density.xDensity = (p[8] << 8) | p[9];
  density.yDensity = (p[10] << 8) | p[11];
}

// Rest of the stream from the current position.
bool ReadRest(std::FILE* stream, std::vector<std::uint8_t>& out) {
  std::uint8_t buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
    out.insert(out.end(), buffer, buffer + got);
    // A short read means end of file or an error, and only ferror tells them apart. When the
    // remainder is an exact multiple of the buffer, one more read returns 0 and ends the loop.
    if (got < sizeof buffer) return !std::ferror(stream);
  }
}

// Appends to segments without clearing it, which lets the target's segments follow the metadata
// already collected. After a failure the list may hold the segments met so far.
bool ScanWithDensity(std::FILE* stream, int mode, std::vector<JpegSegment>& segments, JfifDensity& density) {
  if (std::fgetc(stream) != 0xFF || std::fgetc(stream) != 0xD8) return false;
  // Resetting here keeps one file's density from leaking into the next: a target without a JFIF
  // segment gets the defaults, not the source's values.
  density = JfifDensity{};
  bool haveComment = false;
  for (;;) {
    // Next marker: a byte other than 0xFF after a 0xFF; stray bytes skipped.
    int previous = 0, c = 0;
    for (;;) {
      c = std::fgetc(stream);
      if (c == EOF) return false;
      if (previous == 0xFF && c != 0xFF) break;
      previous = c;
    }
    const int hi = std::fgetc(stream), lo = std::fgetc(stream);
    if (hi == EOF || lo == EOF) return false;
    JpegSegment s;
    s.type = c;
    s.size = (hi << 8) | lo;
    // The stored length counts its own two bytes, so a smaller value is impossible; rejecting it
    // also protects the two writes into data and the subtraction in the read below.
    if (s.size < 2) return false;
    s.data.assign(static_cast<std::size_t>(s.size), 0);
    s.data[0] = static_cast<std::uint8_t>(hi);
    s.data[1] = static_cast<std::uint8_t>(lo);
    // A payload cut short by the end of the file stays zero-filled.
    (void)std::fread(s.data.data() + 2, 1, static_cast<std::size_t>(s.size - 2), stream);

    bool keep = true;
    if (c == 0xD9) {
      CdnReport("No image in jpeg!\n");
      return false;
    } else if (c == 0xDA) {
      segments.push_back(std::move(s));
      // Compressed data has no length field, so everything after the scan header, later scans and
      // the end marker included, is held as one block of raw bytes.
      if (mode & 2) {
        JpegSegment rest;
        rest.type = JpegSegmentRestOfFile;
        if (!ReadRest(stream, rest.data)) return false;
        rest.size = static_cast<int>(rest.data.size());
        segments.push_back(std::move(rest));
      }
      return true;
    } else if (IsStartOfFrame(c)) {
      keep = true;
    } else if (c == 0xE0) {
      ReadJfifDensity(s, density);
      // The JFIF segment itself is dropped once its density is read; WriteSegments builds a new
      // one when it is needed.
      keep = false;
    } else if (c == 0xE1) {
      keep = false;
      if (mode & 1) {
        if (StartsWith(s, "Exif", 4)) {
          keep = true;
        } else if (StartsWith(s, "http:", 5)) {
          // Exif and XMP share marker 0xE1 in the file. The separate type lets
          // KeepMetadataSegments pick one of each.
          s.type = JpegSegmentXmp;
          keep = true;
        }
      }
    } else if (c == 0xED) {
      keep = (mode & 1) != 0;
    } else if (c == 0xFE) {
      // Only the first comment is kept, and in a scan without bit 1 none is.
      keep = (mode & 1) != 0 && !haveComment;
      haveComment = haveComment || keep;
    }
    if (keep) segments.push_back(std::move(s));
  }
}

bool LoadJpegSegments(const std::string& name, int mode, std::vector<JpegSegment>& segments, JfifDensity& density) {
  const int fd = OpenRegularFileForReading(name.c_str());
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (!f) {
    // Once fdopen succeeds the stream owns the descriptor and fclose closes both; only when fdopen
    // fails must it be closed here.
    if (fd >= 0) ::close(fd);
    CdnReport("can't open '%s'\n", name.c_str());
    return false;
  }
  const bool ok = ScanWithDensity(f, mode, segments, density);
  if (!ok) CdnReport("Not JPEG: %s\n", name.c_str());
  std::fclose(f);
  return ok;
}

void KeepMetadataSegments(std::vector<JpegSegment>& segments) {
  std::vector<JpegSegment> kept;
  // The order of this list is the order in the output: Exif, comment, IPTC, XMP. The first segment
  // of each type is taken, and the rest, such as the source's tables, frame and scan headers, is
  // discarded.
  for (int type : {0xE1, 0xFE, 0xED, static_cast<int>(JpegSegmentXmp)}) {
    for (auto& s : segments)
      if (s.type == type) {
        kept.push_back(std::move(s));
        break;
      }
  }
  segments = std::move(kept);
}

bool WriteSegments(int fd, const std::vector<JpegSegment>& segments, const JfifDensity& d) {
  std::vector<std::uint8_t> out = {0xFF, 0xD8};
  // A list that starts with Exif gets no JFIF header, so Exif directly follows the start of image.
  // Otherwise an 18-byte segment is made from the density, for example 300 as 0x01 0x2C.
  if (segments.empty() || (segments.front().type != 0xE1 && segments.front().type != 0xE0)) {
    const std::uint8_t jfif[] = {0xFF,
                                 0xE0,
                                 0x00,
                                 0x10,
                                 'J',
                                 'F',
                                 'I',
                                 'F',
                                 0x00,
                                 0x01,
                                 0x01,
                                 static_cast<std::uint8_t>(d.units),
                                 static_cast<std::uint8_t>(d.xDensity >> 8),
                                 static_cast<std::uint8_t>(d.xDensity),
                                 static_cast<std::uint8_t>(d.yDensity >> 8),
                                 static_cast<std::uint8_t>(d.yDensity),
                                 0x00,
                                 0x00};
    out.insert(out.end(), std::begin(jfif), std::end(jfif));
  }
  // The last entry is left out because it must be the raw rest of the file, which has no marker;
  // it is appended as it stands below. A list from a scan without bit 2 would lose the marker of
  // its last segment.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    out.push_back(0xFF);
    out.push_back(static_cast<std::uint8_t>(segments[i].type & 0xFF));
    out.insert(out.end(), segments[i].data.begin(), segments[i].data.end());
  }
  if (!segments.empty()) out.insert(out.end(), segments.back().data.begin(), segments.back().data.end());
  return CdnWriteAll(fd, out.data(), out.size());
}

// Writes the list into a new file beside target and renames it over target,
// with target's permission bits and modification time.
bool ReplaceTarget(const std::string& target, const std::vector<JpegSegment>& segments, const JfifDensity& density) {
  struct stat old {};
  const bool haveStat = ::stat(target.c_str(), &old) == 0;
  CdnReplacedFile out;
  if (!out.Create(CdnString::FromUtf8(target), CdnReplacedFile::Fallback::Fail)) {
    CdnReport("can't create a temporary file beside '%s': %s\n", target.c_str(), std::strerror(errno));
    return false;
  }
  const int fd = fileno(out.Get());
  bool ok = WriteSegments(fd, segments, density);
  if (haveStat) {
    ok = ok && ::fchmod(fd, old.st_mode & 07777) == 0;
    // Both the access and the modification time are set to the old modification time. This has to
    // follow the writing, which would move the modification time again.
    const struct timespec times[2] = {old.st_mtim, old.st_mtim};
    ok = ok && ::futimens(fd, times) == 0;
  }
  if (ok && out.Commit()) return true;
  CdnReport("can't write '%s': %s\n", target.c_str(), std::strerror(errno));
  return false;
}

std::size_t ReadLength16(const std::uint8_t* p) { return Be16(p); }

std::size_t ReadLength32(const std::uint8_t* p) { return Be32(p); }

// Null for a dataset without a label; PrintIptcRecords then steps over the record silently.
const char* IptcLabel(int dataset) {
  switch (dataset) {
    case 5: return "Object Name";
    case 10: return "(C)Flag";
    case 15: return "Category";
    case 20: return "SuplementalCategories";
    case 25: return "Keywords";
    case 40: return "Spec. Instr.";
    case 45: return "Ref. Service";
    case 55: return "DateCreated";
    case 60: return "Time Created";
    case 80: return "Byline";
    case 85: return "Byline Title";
    case 90: return "City";
    case 92: return "Sub Location";
    case 95: return "State";
    case 100: return "Country Code";
    case 101: return "Country";
    case 103: return "OriginalTransmissionReference";
    case 105: return "Headline";
    case 110: return "Credit";
    case 115: return "Source";
    case 116: return "(C)Notice";
    case 120: return "Caption";
    case 122: return "Author";
    case 130: return "Image type";
    default: return nullptr;
  }
}

}  // namespace

std::string ExpandNamePattern(const std::string& pattern, const std::string& name) {
  std::string out = pattern;
  const std::size_t at = out.find("&i");
  // Only the first "&i" is replaced: "orig/&i" with "a.jpg" gives "orig/a.jpg". A pattern without
  // it is used as a plain file name.
  if (at != std::string::npos) out.replace(at, 2, name);
  if (out.size() > kMaxName) out.resize(kMaxName);
  return out;
}

bool ScanJpegSegments(std::FILE* stream, int mode, std::vector<JpegSegment>& segments) {
  std::lock_guard<std::mutex> guard(State().lock);
  return ScanWithDensity(stream, mode, segments, State().density);
}

void PrintIptcRecords(const std::uint8_t* data, std::size_t size, std::FILE* out) {
  // Offsets count from the two length bytes: the signature is at 2, its closing zero at 15, the
  // first "8BIM" at 16 and that block's id at 20.
  if (size < 25 || std::memcmp(data + 2, "Photoshop 3.0", 13) != 0 || std::memcmp(data + 16, "8BIM", 4) != 0) return;
  const std::uint8_t* const end = data + size;
  const std::uint8_t* p = data + 20;
  // Resource blocks: id, padded Pascal name, 4-byte size, padded data.
  for (;;) {
    if (end - p < 3) return;
    const int id = (p[0] << 8) | p[1];
    // Length byte plus name, rounded up to even: an empty name takes 2 bytes, a 3-letter name 4
    // and a 4-letter name 6.
    const std::size_t nameBytes = (std::size_t{p[2]} + 2) & ~std::size_t{1};
    if (static_cast<std::size_t>(end - p) < 2 + nameBytes + 4) return;
    const std::uint8_t* sizeAt = p + 2 + nameBytes;
    const std::size_t dataSize = ReadLength32(sizeAt);
    const std::uint8_t* body = sizeAt + 4;
    if (id == 0x0404) {
      if (body >= end) return;
      p = body;
      break;
    }
    // Data of odd size is followed by one pad byte, so 5 bytes occupy 6. A block that reaches the
    // end of the segment leaves no room for another and stops the search.
    const std::size_t padded = dataSize + (dataSize & 1);
    if (padded >= static_cast<std::size_t>(end - body)) return;
    p = body + padded;
    if (end - p < 4 || std::memcmp(p, "8BIM", 4) != 0) return;
    p += 4;
  }
  std::fprintf(out, "======= IPTC data: =======\n");
  // A record is a 0x1C byte, record number, dataset number and two-byte length, then the value.
  // Each pass advances at least 5 bytes, so zero lengths cannot stall the walk.
  while (end - p > 5) {
    if (p[0] != 0x1C || (p[1] != 0x01 && p[1] != 0x02)) return;
    const int dataset = p[2];
    const std::size_t length = ReadLength16(p + 3);
    // Extended-length records (top bit set) are not listed: the walk ends.
    if (length & 0x8000) return;
    const std::uint8_t* value = p + 5;
    if (length > static_cast<std::size_t>(end - value)) return;
    if (dataset == 0) {
      if (length >= 2) std::fprintf(out, "Record vers.  : %d\n", (value[0] << 8) | value[1]);
    } else if (const char* label = IptcLabel(dataset)) {
      // The value has no terminating zero, so the precision limits the read to its length.
      std::fprintf(out, "%-14s: %*.*s\n", label, static_cast<int>(length), static_cast<int>(length),
                   reinterpret_cast<const char*>(value));
    }
    p = value + length;
  }
}

int TransplantExifHeader(const char* source, const char* target) {
  TransplantState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.source = source ? source : "";
  const std::string targetName = target ? target : "";
  const std::string sourceName = ExpandNamePattern(state.source, targetName);
  std::vector<JpegSegment> segments;
  if (!LoadJpegSegments(sourceName, 1, segments, state.density)) return 0;
  // Must run before the target is loaded, or it would also throw away the target's tables and
  // picture data.
  KeepMetadataSegments(segments);
  // The target's own Exif, XMP, IPTC and comments are dropped by this mode, even when the source
  // has none to replace them. Its scan also overwrites the density, so the header written is the
  // target's. A failure here leaves the target file untouched.
  if (!LoadJpegSegments(targetName, 2, segments, state.density)) return 0;
  for (const auto& s : segments)
    if (s.type == 0xED) {
      PrintIptcRecords(s.data.data(), s.data.size(), stdout);
      break;
    }
  std::fputc('\n', stdout);
  ReplaceTarget(targetName, segments, state.density);
  return 0;
}

}  // namespace imaging
}  // namespace zp
