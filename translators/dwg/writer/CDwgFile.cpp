/*
 * Assembles a drawing file in memory and parses one back into objects. Write lays down an empty
 * file header, then the header variables, the classes, the objects and the map of their offsets,
 * and fills in the file header last, once the positions are known. Read goes the other way: it
 * checks the file header, follows its locators to the sections, and uses the map to find each
 * object. Sections, map parts and objects each carry a CRC that is checked before their contents
 * are decoded. The AC1024 form branches off to its own methods at the start of both.
 */
#include "translators/dwg/writer/CDwgFile.h"
#include "translators/dwg/writer/CDwgSentinels.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kFileHeaderEnd[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                             0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
constexpr std::uint32_t kLocatorCount = 3;
// The file header CRC is XORed with a value chosen by the locator count.
constexpr std::uint16_t kLocatorCrcMask = 0xA598;
// Comes to 70 bytes: 25 fixed bytes, three locators of 9, the CRC and the end sentinel. The first
// section starts right after it.
constexpr std::size_t kFileHeaderSize = 0x19 + kLocatorCount * 9 + 2 + 16;
constexpr std::size_t kMapSectionLimit = 2032;

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites bytes in place and does not grow the vector; PutLe is the one that appends.
void SetLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes; i-- > 0;)
    v = (v << 8) | p[i];
  return v;
}

// A sentinel-framed section: start sentinel, RL size, data, CRC over size and
// data, end sentinel.
void AppendFramedSection(std::vector<std::uint8_t>& out, const std::uint8_t (&start)[16],
                         const std::vector<std::uint8_t>& data, const std::uint8_t (&end)[16]) {
  out.insert(out.end(), start, start + 16);
  // Marks the size field, so the CRC covers the size and the data but not the start sentinel.
  const std::size_t from = out.size();
  PutLe(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  PutLe(out, DwgCrc16(kDwgDataCrcSeed, out.data() + from, out.size() - from), 2);
  out.insert(out.end(), end, end + 16);
}

bool ReadFramedSection(const std::uint8_t* file, std::size_t size, std::uint32_t at, std::uint32_t length,
                       const std::uint8_t (&start)[16], const std::uint8_t (&end)[16], const char* what,
                       const std::uint8_t** data, std::size_t* dataSize, std::string* error) {
  // Tests at before subtracting it, so size - at cannot wrap. The least length is 38, the frame
  // around empty data, which keeps the later reads of the size and CRC in range.
  if (at > size || length > size - at || length < 16 + 4 + 2 + 16) {
    *error = std::string("the ") + what + " section lies outside the file";
    return false;
  }
  const std::uint8_t* p = file + at;
  if (std::memcmp(p, start, 16) != 0 || std::memcmp(p + length - 16, end, 16) != 0) {
    *error = std::string("the ") + what + " section has no sentinels";
    return false;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(GetLe(p + 16, 4));
  // The size is stored twice, in the frame and in the locator, and both must agree: a locator
  // length of 138 requires a data size of 100. This also fixes where the CRC lies.
  if (n != length - (16 + 4 + 2 + 16)) {
    *error = std::string("the ") + what + " section's size does not match its locator";
    return false;
  }
  const std::uint16_t crc = static_cast<std::uint16_t>(GetLe(p + 20 + n, 2));
  if (DwgCrc16(kDwgDataCrcSeed, p + 16, 4 + n) != crc) {
    *error = std::string("the ") + what + " section's CRC does not match";
    return false;
  }
  *data = p + 20;
  *dataSize = n;
  return true;
}

// Builds one object as a single bit stream: type, size in bits, own handle, an empty extended data
// mark, the fields, then the references. Fields and references are collected in separate writers
// because the references must follow all the fields.
std::vector<std::uint8_t> EncodeObject(CDwgObject& object) {
  CDwgBitWriter data, handles;
  data.BS(object.type);
  // The type code before it varies in length, so the size field usually starts inside a byte and
  // its position has to be remembered in bits.
  const std::size_t sizeAt = data.BitCount();
  data.RL(0);
  data.H(CDwgRef{0, object.handle});
  data.BS(0);  // no extended data
  CDwgOut out(data, handles);
  object.Write(out);
  // Must come before Append: the stored size counts the bits up to the end of the fields, and Read
  // uses it to find where the references begin.
  data.PatchRL(sizeAt, static_cast<std::uint32_t>(data.BitCount()));
  data.Append(handles);
  return data.Bytes();
}

}  // namespace

void DwgAppendObjectMap(std::vector<std::uint8_t>& out, const CDwgObjectOffsets& offsets) {
  std::size_t next = 0;
  while (true) {
    // The first two bytes are kept for the section size. The running handle and offset start again
    // from zero, so each section can be decoded by itself.
    std::vector<std::uint8_t> section{0, 0};
    std::uint64_t lastHandle = 0;
    std::int64_t lastOffset = 0;
    // The 20 spare bytes leave room for one more entry, since two modular numbers of these types
    // take at most 15 bytes, so a section stays under the limit.
    while (next < offsets.size() && section.size() < kMapSectionLimit - 20) {
      // Entries hold differences from the previous one: (16, 500) then (18, 460) is stored as 16,
      // 500, 2, -40. Offsets may go down, which is why the signed form is used.
      DwgAppendModularChar(section, static_cast<std::int64_t>(offsets[next].first - lastHandle));
      DwgAppendModularChar(section, static_cast<std::int64_t>(offsets[next].second) - lastOffset);
      lastHandle = offsets[next].first;
      lastOffset = offsets[next].second;
      ++next;
    }
    // Size and CRC are written high byte first here, unlike the other numbers of the file. The
    // size counts its own two bytes but not the CRC.
    section[0] = static_cast<std::uint8_t>(section.size() >> 8);
    section[1] = static_cast<std::uint8_t>(section.size());
    const std::uint16_t crc = DwgCrc16(kDwgDataCrcSeed, section.data(), section.size());
    section.push_back(static_cast<std::uint8_t>(crc >> 8));
    section.push_back(static_cast<std::uint8_t>(crc));
    out.insert(out.end(), section.begin(), section.end());
    // Two size bytes and two CRC bytes mean that no entries were left. The reader stops at such a
    // section, so it is written even when there are no objects at all.
    if (section.size() == 4) break;  // the empty closing section
  }
}

bool DwgReadObjectMap(const std::uint8_t* file, std::size_t size, std::size_t at, std::size_t limit,
                      CDwgObjectOffsets* offsets, std::string* error) {
  while (true) {
    if (at > size || size - at < 2) {
      *error = "the object map runs past the end of the file";
      return false;
    }
    const std::size_t sectionSize = (static_cast<std::size_t>(file[at]) << 8) | file[at + 1];
    // Size 2 is the empty section; anything less could not hold its own size field. The second
    // test makes sure the CRC bytes are in the buffer as well.
    if (sectionSize < 2 || at + sectionSize + 2 > size) {
      *error = "an object map section has a bad size";
      return false;
    }
    const std::uint16_t crc = static_cast<std::uint16_t>((file[at + sectionSize] << 8) | file[at + sectionSize + 1]);
    if (DwgCrc16(kDwgDataCrcSeed, file + at, sectionSize) != crc) {
      *error = "an object map section's CRC does not match";
      return false;
    }
    if (sectionSize == 2) return true;
    std::size_t pos = at + 2;
    std::int64_t handle = 0, offset = 0;
    while (pos < at + sectionSize) {
      std::int64_t dh = 0, doff = 0;
      // The end of the section is passed as the data size, so a number cannot run on into the CRC
      // or the next section.
      if (!DwgReadModularChar(file, at + sectionSize, &pos, &dh) ||
          !DwgReadModularChar(file, at + sectionSize, &pos, &doff)) {
        *error = "an object map entry is cut";
        return false;
      }
      handle += dh;
      offset += doff;
      // Checks the running sums, not the differences. Handle 0 is refused because a zero value
      // stands for a null reference.
      if (handle <= 0 || offset < 0 || static_cast<std::uint64_t>(offset) >= limit) {
        *error = "an object map entry points outside the file";
        return false;
      }
      // Entries are added to what the caller's list already holds, and those of earlier sections
      // stay there if a later one fails.
      offsets->emplace_back(static_cast<std::uint64_t>(handle), static_cast<std::uint32_t>(offset));
    }
    at += sectionSize + 2;
  }
}

// Tries the index filled by Read first, then scans the list, which also finds objects that are not
// in the index. The pointer still belongs to objects; null means no such handle.
CDwgObject* CDwgFile::Find(std::uint64_t handle) const {
  auto it = m_index.find(handle);
  if (it != m_index.end()) return it->second;
  for (const auto& o : objects)
    if (o->handle == handle) return o.get();
  return nullptr;
}

std::vector<std::uint8_t> CDwgFile::Write(CDwgVersion version) {
  if (version == kDwgAc1024) return WriteAc1024();
  // The seed is one above the highest handle, or 1 for an empty drawing. It replaces the value in
  // header before the variables are encoded, and Read refuses a file whose seed is not above every
  // handle.
  std::uint64_t seed = 1;
  for (const auto& o : objects)
    seed = std::max(seed, o->handle + 1);
  header.handleSeed = CDwgRef{0, seed};

  // Reserves the file header as zeros, so offsets taken from out.size() are already positions in
  // the finished file.
  std::vector<std::uint8_t> out(kFileHeaderSize, 0);
  std::memcpy(out.data(), "AC1015", 6);
  out[0x0B] = 0x0F;  // maintenance release
  out[0x0C] = 0x01;
  SetLe(out, 0x13, kDwgCodePageAnsi1252, 2);
  SetLe(out, 0x15, kLocatorCount, 4);

  std::uint32_t locators[kLocatorCount][2] = {};

  // Header variables: one bit stream, references inline.
  CDwgBitWriter vars;
  CDwgOut varsOut(vars, vars);
  header.Io(varsOut);
  locators[0][0] = static_cast<std::uint32_t>(out.size());
  AppendFramedSection(out, kDwgHeaderStart, vars.Bytes(), kDwgHeaderEnd);
  locators[0][1] = static_cast<std::uint32_t>(out.size()) - locators[0][0];

  locators[1][0] = static_cast<std::uint32_t>(out.size());
  // No classes are written, but the section keeps its full frame because Read checks it.
  AppendFramedSection(out, kDwgClassesStart, {}, kDwgClassesEnd);
  locators[1][1] = static_cast<std::uint32_t>(out.size()) - locators[1][0];

  // Objects in handle order, then the map of their offsets.
  std::vector<CDwgObject*> sorted;
  for (const auto& o : objects)
    sorted.push_back(o.get());
  // Sorts plain pointers, so the order of objects itself does not change. Ascending handles keep
  // the differences in the map positive.
  std::sort(sorted.begin(), sorted.end(), [](CDwgObject* a, CDwgObject* b) { return a->handle < b->handle; });
  std::vector<std::pair<std::uint64_t, std::uint32_t>> offsets;
  for (CDwgObject* o : sorted) {
    const std::vector<std::uint8_t> bytes = EncodeObject(*o);
    // The recorded offset is that of the length prefix, not of the object's bits. The CRC also
    // starts there, and Read counts on both.
    offsets.emplace_back(o->handle, static_cast<std::uint32_t>(out.size()));
    const std::size_t from = out.size();
    DwgAppendModularShort(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    PutLe(out, DwgCrc16(kDwgDataCrcSeed, out.data() + from, out.size() - from), 2);
  }

  locators[2][0] = static_cast<std::uint32_t>(out.size());
  DwgAppendObjectMap(out, offsets);
  locators[2][1] = static_cast<std::uint32_t>(out.size()) - locators[2][0];

  for (std::uint32_t i = 0; i < kLocatorCount; ++i) {
    // A locator is nine bytes: its number, then the section's position and its length, four bytes
    // each.
    const std::size_t at = 0x19 + i * 9;
    out[at] = static_cast<std::uint8_t>(i);
    SetLe(out, at + 1, locators[i][0], 4);
    SetLe(out, at + 5, locators[i][1], 4);
  }
  const std::size_t crcAt = 0x19 + kLocatorCount * 9;
  // Has to follow every other write to the header bytes before it, since the CRC covers them all,
  // locators included. Its seed is 0, not the one used for sections and objects.
  SetLe(out, crcAt, DwgCrc16(0, out.data(), crcAt) ^ kLocatorCrcMask, 2);
  std::memcpy(out.data() + crcAt + 2, kFileHeaderEnd, 16);
  return out;
}

bool CDwgFile::Read(const std::uint8_t* file, std::size_t size, std::string* error) {
  // Drops the previous content first, so pointers obtained from an earlier Read or Find become
  // invalid even if this call fails. On failure objects may hold those decoded before the error.
  objects.clear();
  m_index.clear();
  std::string ignored;
  // Lets the caller pass null for error while the code below can write to it without testing.
  if (!error) error = &ignored;
  m_readVersion = kDwgAc1015;
  if (size >= 6 && std::memcmp(file, "AC1024", 6) == 0) {
    m_readVersion = kDwgAc1024;
    return ReadAc1024(file, size, error);
  }
  if (size < 0x19 || std::memcmp(file, "AC1015", 6) != 0) {
    *error = "not an AC1015 drawing";
    return false;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(GetLe(file + 0x15, 4));
  static const std::map<std::uint32_t, std::uint16_t> masks = {{3, 0xA598}, {4, 0x8101}, {5, 0x3CC4}, {6, 0x8461}};
  const auto mask = masks.find(count);
  // The count is looked up before it is used for sizes, so count * 9 is at most 54 and cannot
  // overflow.
  if (mask == masks.end() || size < 0x19 + count * 9 + 2 + 16) {
    *error = "the file header's section count is not 3 to 6";
    return false;
  }
  const std::size_t crcAt = 0x19 + count * 9;
  if ((DwgCrc16(0, file, crcAt) ^ mask->second) != GetLe(file + crcAt, 2)) {
    *error = "the file header's CRC does not match";
    return false;
  }
  if (std::memcmp(file + crcAt + 2, kFileHeaderEnd, 16) != 0) {
    *error = "the file header has no end sentinel";
    return false;
  }
  // Only the first three locators are used, even when the header lists up to six; they must be
  // numbered 0, 1 and 2 in that order.
  std::uint32_t seeker[3], length[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::uint8_t* r = file + 0x19 + i * 9;
    if (r[0] != i) {
      *error = "the section locators are out of order";
      return false;
    }
    seeker[i] = static_cast<std::uint32_t>(GetLe(r + 1, 4));
    length[i] = static_cast<std::uint32_t>(GetLe(r + 5, 4));
  }

  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  if (!ReadFramedSection(file, size, seeker[0], length[0], kDwgHeaderStart, kDwgHeaderEnd, "header variables", &data,
                         &dataSize, error))
    return false;
  {
    CDwgBitReader r(data, dataSize, dataSize * 8);
    // The same reader serves fields and references, matching Write, which puts the header's
    // references inline.
    CDwgIn in(r, r);
    header.Io(in);
    if (r.Failed()) {
      *error = "the header variables end early";
      return false;
    }
  }
  // Only the frame of the class section is checked; its contents are not decoded.
  if (!ReadFramedSection(file, size, seeker[1], length[1], kDwgClassesStart, kDwgClassesEnd, "class", &data, &dataSize,
                         error))
    return false;

  CDwgObjectOffsets offsets;
  if (!DwgReadObjectMap(file, size, seeker[2], size, &offsets, error)) return false;

  for (const auto& [handle, offset] : offsets) {
    std::size_t pos = offset;
    std::uint32_t objectSize = 0;
    // On success pos is not beyond size, so the subtractions cannot wrap. The last test leaves
    // room for the two CRC bytes after the object.
    if (!DwgReadModularShort(file, size, &pos, &objectSize) || objectSize > size - pos || size - pos - objectSize < 2) {
      *error = "object " + std::to_string(handle) + " runs past the end of the file";
      return false;
    }
    const std::uint16_t crc = static_cast<std::uint16_t>(GetLe(file + pos + objectSize, 2));
    if (DwgCrc16(kDwgDataCrcSeed, file + offset, pos - offset + objectSize) != crc) {
      *error = "object " + std::to_string(handle) + ": CRC does not match";
      return false;
    }
    CDwgBitReader r(file + pos, objectSize, objectSize * 8);
    const std::uint16_t type = r.BS();
    const std::uint32_t bitSize = r.RL();
    const CDwgRef own = r.H();
    // Skips extended data: each block is a byte count, a handle and that many bytes, and a zero
    // count ends the list. A failed reader returns zero, so the loop also ends on damaged data.
    for (std::uint16_t eed = r.BS(); eed && !r.Failed(); eed = r.BS()) {
      r.H();
      r.Seek(r.Position() + eed * 8u);
    }
    // The object repeats its own handle, and a mismatch means that the map entry points at the
    // wrong object. The size in bits may be smaller than the bytes hold, since the references and
    // padding come after it.
    if (r.Failed() || own.value != handle || bitSize > objectSize * 8u) {
      *error = "object " + std::to_string(handle) + ": bad frame";
      return false;
    }
    std::unique_ptr<CDwgObject> object = DwgCreateObject(type);
    if (!object) {
      *error = "object " + std::to_string(handle) + ": unknown type " + std::to_string(type);
      return false;
    }
    object->handle = handle;
    // A second reader over the same bytes starts where the fields end, so Read can take fields and
    // references in turn although they are stored apart.
    CDwgBitReader handles(file + pos, objectSize, objectSize * 8);
    handles.Seek(bitSize);
    CDwgIn in(r, handles);
    object->Read(in);
    // The fields must end exactly at the stored size, so a class that reads more or less than was
    // written is caught here. The reference reader must only not overrun, as padding bits may
    // follow.
    if (r.Failed() || handles.Failed() || r.Position() != bitSize) {
      *error = "object " + std::to_string(handle) + ": fields do not match its size";
      return false;
    }
    // The index keeps a plain pointer, which stays valid when the unique_ptr moves into the list
    // or the list grows, because the object itself does not move.
    m_index[handle] = object.get();
    objects.push_back(std::move(object));
  }
  // Pairs compare by handle first, so the largest entry has the highest handle, whatever the order
  // of the map. New handles continue from the seed, and a lower one could repeat a handle in use.
  if (header.handleSeed.value <= (offsets.empty() ? 0 : std::max_element(offsets.begin(), offsets.end())->first)) {
    *error = "the handle seed is not above every handle";
    return false;
  }
  m_nextHandle = header.handleSeed.value;
  return true;
}
