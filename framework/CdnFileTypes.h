// Four-character file-type codes and the table that maps file extensions to
// them.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <map>

// Four characters, the first in the most significant byte ('JPEG' is
// 0x4A504547).
using CdnFileType = std::uint32_t;

constexpr CdnFileType CdnFourCC(const char (&code)[5]) {
  return (static_cast<CdnFileType>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<CdnFileType>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<CdnFileType>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<CdnFileType>(static_cast<unsigned char>(code[3]));
}

constexpr CdnFileType kFileTypeUndetermined = CdnFourCC("????");
constexpr CdnFileType kFileTypeFolder = CdnFourCC("???@");

// The code of an extension (with its dot), compared without regard to case;
// kFileTypeUndetermined when no row matches. "" and "." give the folder code.
CdnFileType LookupFileType(const CdnString& extension);
// Sets a row; a dot is put in front of a non-empty extension that lacks one.
void AddFileType(const CdnString& extension, CdnFileType code);
// Enters the built-in rows (again); the table is built on first use anyway.
void BuildFileTypeTable();
// A copy of the whole table.
std::map<CdnString, CdnFileType> GetFileTypeTable();
