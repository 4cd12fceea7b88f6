// The AC1024 form of CDwgFile: the same header variables and objects, each
// record as a data stream, a string stream (UTF-16 texts, located from the
// end of the data by its size and a flag bit) and a handle stream, in the
// named sections of a paged container.
#include "translators/dwg/writer/CDwgFile.h"
#include "translators/dwg/writer/CDwgPagedFile.h"
#include "translators/dwg/writer/CDwgSentinels.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::uint32_t kAc24ObjectsTag = 0x0DCA;
// A maintenance release above 3: the header variables and the class section
// then carry the high word of their size after the size.
constexpr std::uint8_t kAc24Release = 6;
constexpr std::uint16_t kAc24FormatCode = 29;  // AC1024 in the auxiliary header
constexpr char kAc24HeaderName[] = "AcDb:Header";
constexpr char kAc24ClassesName[] = "AcDb:Classes";
constexpr char kAc24ObjectsName[] = "AcDb:AcDbObjects";
constexpr char kAc24HandlesName[] = "AcDb:Handles";
constexpr std::uint32_t kAc24Day = 2451545;  // the creation and update dates of every drawing

void Ac24Put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Unsigned modular char (the handle stream's size in bits).
void Ac24PutModularUnsigned(std::vector<std::uint8_t>& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}
bool Ac24ReadModularUnsigned(const std::uint8_t* data, std::size_t size, std::size_t* pos, std::uint64_t* v) {
  *v = 0;
  for (unsigned shift = 0; shift < 63; shift += 7) {
    if (*pos >= size) return false;
    const std::uint8_t b = data[(*pos)++];
    *v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Data, then the string stream with its size and flag; returns the bit
// count of the whole (where the handle stream starts).
std::size_t Ac24JoinStrings(CDwgBitWriter& data, const CDwgBitWriter& strings) {
  const std::size_t size = strings.BitCount();
  if (size == 0) {
    data.B(false);
    return data.BitCount();
  }
  data.Append(strings);
  if (size >= 0x8000) {
    data.RS(static_cast<std::uint16_t>(size >> 15));
    data.RS(static_cast<std::uint16_t>((size & 0x7FFF) | 0x8000));
  } else {
    data.RS(static_cast<std::uint16_t>(size));
  }
  data.B(true);
  return data.BitCount();
}

// Readers of the three streams of a record whose data and strings end at
// bit end of bytes [0, size).
struct Ac24Streams {
  CDwgBitReader data, strings, handles;
  bool ok = false;
};
Ac24Streams Ac24OpenStreams(const std::uint8_t* bytes, std::size_t size, std::size_t start, std::size_t end,
                            std::size_t handlesEnd) {
  Ac24Streams s;
  if (end > size * 8 || end <= start || handlesEnd < end || handlesEnd > size * 8) return s;
  CDwgBitReader probe(bytes, size, end);
  probe.Seek(end - 1);
  std::size_t dataEnd = end - 1;
  std::size_t stringsAt = dataEnd;
  if (probe.B()) {
    if (dataEnd < start + 16) return s;
    probe.Seek(dataEnd - 16);
    std::size_t length = probe.RS();
    std::size_t at = dataEnd - 16;
    if (length & 0x8000) {
      if (at < start + 16) return s;
      probe.Seek(at - 16);
      length = (length & 0x7FFF) | (static_cast<std::size_t>(probe.RS()) << 15);
      at -= 16;
    }
    if (length > at - start) return s;
    stringsAt = at - length;
    dataEnd = stringsAt;
    s.strings = CDwgBitReader(bytes, size, at);
    s.strings.Seek(stringsAt);
  }
  s.data = CDwgBitReader(bytes, size, dataEnd);
  s.data.Seek(start);
  s.handles = CDwgBitReader(bytes, size, handlesEnd);
  s.handles.Seek(end);
  s.ok = true;
  return s;
}

// A sentinel-framed section of the AC1024 form: sentinel, RL size, RL high
// word of the size (0), the bit stream (starting with RL bit size of data
// and strings), RS CRC over sizes and stream, sentinel.
std::vector<std::uint8_t> Ac24Framed(const std::uint8_t (&start)[16], const std::vector<std::uint8_t>& stream,
                                     const std::uint8_t (&end)[16]) {
  std::vector<std::uint8_t> out(start, start + 16);
  Ac24Put(out, stream.size(), 4);
  Ac24Put(out, 0, 4);
  out.insert(out.end(), stream.begin(), stream.end());
  Ac24Put(out, DwgCrc16(kDwgDataCrcSeed, out.data() + 16, out.size() - 16), 2);
  out.insert(out.end(), end, end + 16);
  return out;
}

// The stream of a framed section; sizes is 8 when the high word of the size
// follows the size (maintenance releases above 3), else 4.
bool Ac24Unframe(const std::vector<std::uint8_t>& section, const std::uint8_t (&start)[16],
                 const std::uint8_t (&end)[16], std::size_t sizes, const char* what, const std::uint8_t** stream,
                 std::size_t* size, std::string* error) {
  const std::size_t frame = 16 + sizes + 2 + 16;
  if (section.size() < frame || std::memcmp(section.data(), start, 16) != 0) {
    *error = std::string("the ") + what + " section has no start sentinel";
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(section[16] | (section[17] << 8) | (section[18] << 16) |
                                                 (static_cast<std::uint32_t>(section[19]) << 24));
  const std::size_t at = 16 + sizes;
  if (n > section.size() - frame || std::memcmp(section.data() + at + n + 2, end, 16) != 0) {
    *error = std::string("the ") + what + " section's size does not match its sentinels";
    return false;
  }
  const std::uint16_t crc = static_cast<std::uint16_t>(section[at + n] | (section[at + n + 1] << 8));
  if (DwgCrc16(kDwgDataCrcSeed, section.data() + 16, sizes + n) != crc) {
    *error = std::string("the ") + what + " section's CRC does not match";
    return false;
  }
  *stream = section.data() + at;
  *size = n;
  return true;
}

std::vector<std::uint8_t> Ac24EncodeObject(CDwgObject& object) {
  CDwgBitWriter data, strings, handles;
  data.OT(object.type);
  data.H(CDwgRef{0, object.handle});
  data.BS(0);  // no extended data
  CDwgOut out(data, handles, kDwgAc1024, &strings);
  object.Write(out);
  const std::size_t handlesAt = Ac24JoinStrings(data, strings);
  data.Append(handles);
  std::vector<std::uint8_t> record;
  const std::vector<std::uint8_t>& bytes = data.Bytes();
  DwgAppendModularShort(record, static_cast<std::uint32_t>(bytes.size()));
  Ac24PutModularUnsigned(record, bytes.size() * 8 - handlesAt);
  record.insert(record.end(), bytes.begin(), bytes.end());
  Ac24Put(record, DwgCrc16(kDwgDataCrcSeed, record.data(), record.size()), 2);
  return record;
}

// The class section: the subdivision mesh.
std::vector<std::uint8_t> Ac24Classes(std::size_t meshes) {
  CDwgBitWriter data, strings, none;
  data.RL(0);  // bit size, patched below
  data.BS(kDwgMesh);
  data.RC(0);
  data.RC(0);
  data.B(true);
  CDwgOut out(data, none, kDwgAc1024, &strings);
  std::uint16_t number = kDwgMesh, proxyFlags = 0, itemClass = 0x1F2;
  std::string app = "ObjectDBX Classes", cpp = "AcDbSubDMesh", dxf = "MESH";
  bool zombie = false;
  std::uint32_t count = static_cast<std::uint32_t>(meshes), zero = 0;
  out.BS(number);
  out.BS(proxyFlags);
  out.TV(app);
  out.TV(cpp);
  out.TV(dxf);
  out.B(zombie);
  out.BS(itemClass);
  out.BL(count);
  for (int i = 0; i < 4; ++i)
    out.BL(zero);  // format and release created in, two unused
  const std::size_t end = Ac24JoinStrings(data, strings);
  data.PatchRL(0, static_cast<std::uint32_t>(end));
  return Ac24Framed(kDwgClassesStart, data.Bytes(), kDwgClassesEnd);
}

// The drawing's properties, all empty: eight texts (UTF-16 with their
// length), editing time and the two dates, no custom properties.
std::vector<std::uint8_t> Ac24SummaryInfo() {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 8; ++i)
    Ac24Put(out, 0, 2);
  Ac24Put(out, 0, 8);         // editing time
  Ac24Put(out, kAc24Day, 4);  // created
  Ac24Put(out, 0, 4);
  Ac24Put(out, kAc24Day, 4);  // modified
  Ac24Put(out, 0, 4);
  Ac24Put(out, 0, 2);  // custom properties
  Ac24Put(out, 0, 4);
  Ac24Put(out, 0, 4);
  return out;
}

// The auxiliary header: format and maintenance release (three times), one
// save, the creation and update dates and the handle seed.
std::vector<std::uint8_t> Ac24AuxHeader(std::uint64_t handleSeed) {
  std::vector<std::uint8_t> out{0xFF, 0x77, 0x01};
  Ac24Put(out, kAc24FormatCode, 2);
  Ac24Put(out, kAc24Release, 2);
  Ac24Put(out, 1, 4);  // saves
  Ac24Put(out, 0xFFFFFFFF, 4);
  Ac24Put(out, 1, 2);  // saves, first part
  Ac24Put(out, 0, 2);  // saves beyond 0x7FFF
  Ac24Put(out, 0, 4);
  for (int i = 0; i < 2; ++i) {
    Ac24Put(out, kAc24FormatCode, 2);
    Ac24Put(out, kAc24Release, 2);
  }
  for (std::uint16_t v : {0x0005, 0x0893, 0x0005, 0x0893, 0x0000, 0x0001})
    Ac24Put(out, v, 2);
  for (int i = 0; i < 5; ++i)
    Ac24Put(out, 0, 4);
  for (int i = 0; i < 2; ++i) {  // created, updated: day and milliseconds
    Ac24Put(out, kAc24Day, 4);
    Ac24Put(out, 0, 4);
  }
  Ac24Put(out, handleSeed < 0x7FFFFFFF ? handleSeed : 0xFFFFFFFF, 4);
  Ac24Put(out, 0, 4);  // educational plot stamp
  Ac24Put(out, 0, 2);
  Ac24Put(out, 1, 2);  // saves, first part less the rest
  for (int i = 0; i < 3; ++i)
    Ac24Put(out, 0, 4);
  Ac24Put(out, 1, 4);  // saves
  for (int i = 0; i < 4; ++i)
    Ac24Put(out, 0, 4);
  return out;
}

// A text of the application information: RS count of UTF-16 units, then the
// units, the last one a zero.
void Ac24PutText16(std::vector<std::uint8_t>& out, std::string_view ascii) {
  Ac24Put(out, ascii.size() + 1, 2);
  for (char c : ascii)
    Ac24Put(out, static_cast<std::uint8_t>(c), 2);
  Ac24Put(out, 0, 2);
}

// The application information: its name, then version, comment and product
// texts, each after 16 bytes of checksum (zero).
std::vector<std::uint8_t> Ac24AppInfo() {
  std::vector<std::uint8_t> out;
  Ac24Put(out, 2, 4);
  Ac24PutText16(out, "AppInfoDataList");
  Ac24Put(out, 3, 4);
  for (int i = 0; i < 3; ++i) {
    out.insert(out.end(), 16, 0);
    Ac24PutText16(out, "");
  }
  return out;
}

// The template: an empty description and the measurement system (0,
// English).
std::vector<std::uint8_t> Ac24Template() {
  std::vector<std::uint8_t> out;
  Ac24Put(out, 0, 2);
  Ac24Put(out, 0, 2);
  return out;
}

CDwgNamedSection Ac24Section(const char* name, std::vector<std::uint8_t> data, std::uint32_t pageSize = 0x7400,
                             bool compressed = true) {
  CDwgNamedSection section;
  section.name = name;
  section.data = std::move(data);
  section.pageSize = pageSize;
  section.compressed = compressed;
  return section;
}

const CDwgNamedSection* Ac24Find(const std::vector<CDwgNamedSection>& sections, const char* name) {
  for (const auto& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

std::vector<std::uint8_t> CDwgFile::WriteAc1024() {
  std::uint64_t seed = 1;
  std::size_t meshes = 0;
  for (const auto& o : objects) {
    seed = std::max(seed, o->handle + 1);
    meshes += o->type == kDwgMesh ? 1 : 0;
  }
  header.handleSeed = CDwgRef{0, seed};

  CDwgBitWriter vars, strings, handles;
  vars.RL(0);
  CDwgOut varsOut(vars, handles, kDwgAc1024, &strings);
  header.Io(varsOut);
  const std::size_t varsEnd = Ac24JoinStrings(vars, strings);
  vars.PatchRL(0, static_cast<std::uint32_t>(varsEnd));
  vars.Append(handles);

  std::vector<CDwgObject*> sorted;
  for (const auto& o : objects)
    sorted.push_back(o.get());
  std::sort(sorted.begin(), sorted.end(), [](CDwgObject* a, CDwgObject* b) { return a->handle < b->handle; });
  std::vector<std::uint8_t> objectData;
  Ac24Put(objectData, kAc24ObjectsTag, 4);
  CDwgObjectOffsets offsets;
  for (CDwgObject* o : sorted) {
    offsets.emplace_back(o->handle, static_cast<std::uint32_t>(objectData.size()));
    const std::vector<std::uint8_t> record = Ac24EncodeObject(*o);
    objectData.insert(objectData.end(), record.begin(), record.end());
  }
  std::vector<std::uint8_t> map;
  DwgAppendObjectMap(map, offsets);

  // The descriptive sections are stored uncompressed in small pages.
  std::vector<CDwgNamedSection> sections;
  sections.push_back(Ac24Section(kAc24HeaderName, Ac24Framed(kDwgHeaderStart, vars.Bytes(), kDwgHeaderEnd)));
  sections.push_back(Ac24Section("AcDb:AuxHeader", Ac24AuxHeader(seed)));
  sections.push_back(Ac24Section(kAc24ClassesName, Ac24Classes(meshes)));
  sections.push_back(Ac24Section(kAc24HandlesName, std::move(map)));
  sections.push_back(Ac24Section("AcDb:Template", Ac24Template()));
  sections.push_back(Ac24Section(kAc24ObjectsName, std::move(objectData)));
  sections.push_back(Ac24Section("AcDb:SummaryInfo", Ac24SummaryInfo(), 0x100, false));
  sections.push_back(Ac24Section("AcDb:AppInfo", Ac24AppInfo(), 0x80, false));
  return CDwgPagedFile::Write("AC1024", kAc24Release, kDwgCodePageAnsi1252, sections);
}

bool CDwgFile::ReadAc1024(const std::uint8_t* file, std::size_t size, std::string* error) {
  std::vector<CDwgNamedSection> sections;
  if (!CDwgPagedFile::Read(file, size, &sections, error)) return false;
  const CDwgNamedSection* headerSection = Ac24Find(sections, kAc24HeaderName);
  const CDwgNamedSection* classes = Ac24Find(sections, kAc24ClassesName);
  const CDwgNamedSection* objectSection = Ac24Find(sections, kAc24ObjectsName);
  const CDwgNamedSection* map = Ac24Find(sections, kAc24HandlesName);
  if (!headerSection || !classes || !objectSection || !map) {
    *error = "a section the drawing needs is missing";
    return false;
  }

  const std::size_t sizes = file[0x0B] > 3 ? 8 : 4;
  const std::uint8_t* stream = nullptr;
  std::size_t streamSize = 0;
  if (!Ac24Unframe(headerSection->data, kDwgHeaderStart, kDwgHeaderEnd, sizes, "header variables", &stream, &streamSize,
                   error))
    return false;
  {
    const std::size_t end =
        streamSize >= 4
            ? (stream[0] | (stream[1] << 8) | (stream[2] << 16) | (static_cast<std::size_t>(stream[3]) << 24))
            : 0;
    Ac24Streams s = Ac24OpenStreams(stream, streamSize, 32, end, streamSize * 8);
    if (!s.ok) {
      *error = "the header variables' streams do not fit";
      return false;
    }
    CDwgIn in(s.data, s.handles, kDwgAc1024, &s.strings);
    header.Io(in);
    if (s.data.Failed() || s.strings.Failed() || s.handles.Failed()) {
      *error = "the header variables end early";
      return false;
    }
  }
  if (!Ac24Unframe(classes->data, kDwgClassesStart, kDwgClassesEnd, sizes, "class", &stream, &streamSize, error))
    return false;

  CDwgObjectOffsets offsets;
  const std::vector<std::uint8_t>& od = objectSection->data;
  if (!DwgReadObjectMap(map->data.data(), map->data.size(), 0, od.size(), &offsets, error)) return false;
  for (const auto& [handle, offset] : offsets) {
    const std::string what = "object " + std::to_string(handle);
    std::size_t pos = offset;
    std::uint32_t objectSize = 0;
    std::uint64_t handleBits = 0;
    if (!DwgReadModularShort(od.data(), od.size(), &pos, &objectSize) ||
        !Ac24ReadModularUnsigned(od.data(), od.size(), &pos, &handleBits) || objectSize > od.size() - pos ||
        od.size() - pos - objectSize < 2) {
      *error = what + " runs past the end of its section";
      return false;
    }
    const std::uint16_t crc = static_cast<std::uint16_t>(od[pos + objectSize] | (od[pos + objectSize + 1] << 8));
    if (DwgCrc16(kDwgDataCrcSeed, od.data() + offset, pos - offset + objectSize) != crc) {
      *error = what + ": CRC does not match";
      return false;
    }
    const std::uint8_t* bytes = od.data() + pos;
    const std::size_t bits = std::size_t(objectSize) * 8;
    Ac24Streams s = handleBits < bits ? Ac24OpenStreams(bytes, objectSize, 0, bits - handleBits, bits) : Ac24Streams{};
    if (!s.ok) {
      *error = what + ": its streams do not fit";
      return false;
    }
    const std::uint16_t type = s.data.OT();
    const CDwgRef own = s.data.H();
    for (std::uint16_t eed = s.data.BS(); eed && !s.data.Failed(); eed = s.data.BS()) {
      s.data.H();
      s.data.Seek(s.data.Position() + eed * 8u);
    }
    if (s.data.Failed() || own.value != handle) {
      *error = what + ": bad frame";
      return false;
    }
    std::unique_ptr<CDwgObject> object = DwgCreateObject(type);
    if (!object) {
      *error = what + ": unknown type " + std::to_string(type);
      return false;
    }
    object->handle = handle;
    CDwgIn in(s.data, s.handles, kDwgAc1024, &s.strings);
    object->Read(in);
    if (s.data.Failed() || s.strings.Failed() || s.handles.Failed()) {
      *error = what + ": fields do not match its size";
      return false;
    }
    m_index[handle] = object.get();
    objects.push_back(std::move(object));
  }
  std::uint64_t highest = 0;
  for (const auto& entry : offsets)
    highest = std::max(highest, entry.first);
  if (header.handleSeed.value <= highest) {
    *error = "the handle seed is not above every handle";
    return false;
  }
  m_nextHandle = header.handleSeed.value;
  return true;
}
