// Four-character file-type codes and the table that maps file extensions to
// them.
#pragma once

#include "framework/CdnByteOrder.h"

#include "framework/CdnString.h"

#include <cstdint>
#include <map>

// Four characters, the first in the most significant byte ('JPEG' is
// 0x4A504547).
using CdnFileType = std::uint32_t;

// CdnFourCC("JPEG") makes one (framework/CdnByteOrder.h).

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
