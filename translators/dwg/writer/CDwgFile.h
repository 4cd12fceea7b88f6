// An AC1015 drawing file as header variables and objects, written to and
// read from bytes. Layout written: file header with three section locators
// (header variables, classes, object map) and its CRC; the header variables
// and the (empty) class section, each between its sentinels with size and
// CRC; the objects, each as modular-short size, bit data and CRC; the object
// map in sections of at most 2032 bytes, each with its big-endian size and
// CRC, ended by an empty section.
#pragma once

#include "translators/dwg/writer/CDwgHeader.h"
#include "translators/dwg/writer/CDwgObjects.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The object map of both forms: (handle, offset) pairs in handle order, as
// sections of at most 2032 bytes with big-endian size and CRC, ended by an
// empty section. Reading checks each CRC and that offsets stay below limit.
using CDwgObjectOffsets = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
void DwgAppendObjectMap(std::vector<std::uint8_t>& out, const CDwgObjectOffsets& offsets);
bool DwgReadObjectMap(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t limit,
                      CDwgObjectOffsets* offsets, std::string* error);

class CDwgFile {
public:
  CDwgHeader header;
  // Owned; handles unique and non-zero.
  std::vector<std::unique_ptr<CDwgObject>> objects;

  // Adds an object under the next free handle and returns it.
  template <class T> T* Add(std::unique_ptr<T> object) {
    object->handle = m_nextHandle++;
    T* raw = object.get();
    objects.push_back(std::move(object));
    return raw;
  }
  std::uint64_t NextHandle() const { return m_nextHandle; }

  // The whole file in the given form. Sets the header's handle seed. The
  // AC1024 form (CDwgPagedFile, maintenance release 6) holds the sections
  // "AcDb:Header", "AcDb:AuxHeader", "AcDb:Classes" (the MESH class),
  // "AcDb:Handles", "AcDb:Template", "AcDb:AcDbObjects" and, of the
  // descriptive ones, "AcDb:SummaryInfo" with empty properties and
  // "AcDb:AppInfo" with only its name (no preview); objects as data, string
  // and handle streams.
  std::vector<std::uint8_t> Write(CDwgVersion version = kDwgAc1015);

  // Reads a file written in either layout (or any such file whose objects
  // are all of known kinds), checking every CRC, checksum and sentinel;
  // false with the reason in *error on the first fault.
  bool Read(const std::uint8_t* data, std::size_t size, std::string* error);
  // The form of the last file read.
  CDwgVersion ReadVersion() const { return m_readVersion; }

  // Look-up of a read or added object by handle; null when none.
  CDwgObject* Find(std::uint64_t handle) const;
  template <class T> T* FindAs(std::uint64_t handle) const { return dynamic_cast<T*>(Find(handle)); }

private:
  std::vector<std::uint8_t> WriteAc1024();
  bool ReadAc1024(const std::uint8_t* data, std::size_t size, std::string* error);

  CDwgVersion m_readVersion = kDwgAc1015;
  std::uint64_t m_nextHandle = 1;
  std::map<std::uint64_t, CDwgObject*> m_index;
};
