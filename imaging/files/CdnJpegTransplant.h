// The JPEG metadata transplant: the Exif segment, the first comment, the
// IPTC segment and the XMP segment of one JPEG file replace those of another
// (the target keeps its image segments and compressed data).
//
// The segment list is process-wide, so every entry point below takes one
// process-wide lock: callers on any thread (upload workers) run one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

// Internal segment kinds besides the marker bytes.
enum JpegSegmentKind {
  JpegSegmentXmp = 0x10E1,       // APP1 carrying XMP
  JpegSegmentRestOfFile = 0x123  // everything after the start-of-scan segment
};

// One segment: data holds the two length bytes and the payload (raw bytes
// for the rest of the file); size is the length field (the byte count for
// the rest of the file).
struct JpegSegment {
  std::vector<std::uint8_t> data;
  int type = 0;
  int size = 0;
};

// Writes the metadata segments of source into target. "&i" in the source
// name stands for the target name. The target is rewritten through a unique
// temporary file in its folder that is renamed over it, keeping its
// permission bits and modification time; on any failure the target is left
// as it was. The IPTC records of the source are listed on the standard
// output. Always 0; problems are reported on the standard error stream.
int TransplantExifHeader(const char* source, const char* target);

// Prints the IPTC records of a Photoshop resource segment (data starts with
// its two length bytes) to out. A malformed structure ends the listing.
void PrintIptcRecords(const std::uint8_t* data, std::size_t size, std::FILE* out = stdout);

// The pattern with its first "&i" replaced by name (at most 260 characters
// are kept, as the stored names are bounded).
std::string ExpandNamePattern(const std::string& pattern, const std::string& name);

// Reads the segments of a JPEG stream (mode 1: keep metadata; mode 2: image
// segments and the rest of the file). False for a stream that is not JPEG,
// ends before its start-of-scan, or has a segment length below 2.
bool ScanJpegSegments(std::FILE* stream, int mode, std::vector<JpegSegment>& segments);

}  // namespace imaging
}  // namespace zp
