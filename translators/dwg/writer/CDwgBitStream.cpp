/*
 * Packs values bit by bit into a growing byte vector and unpacks them again, so a code may start
 * at any bit of a byte. The writer's typed codes all come down to Bits, and the reader's methods
 * branch on the prefixes the writer chose, so a change to one side needs the matching change to
 * the other. The stream carries no type tags: fields must be read in the order they were written.
 * Reader errors collect in a flag instead of stopping the caller. The CRC and the modular numbers
 * work on whole bytes, apart from the bit streams.
 */
#include "translators/dwg/writer/CDwgBitStream.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Entry i is the CRC register after the eight bits of byte i are shifted out low bit first; entry
// 1, for example, comes out as 0xC0C1.
std::array<std::uint16_t, 256> MakeDwgCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    table[i] = crc;
  }
  return table;
}

}  // namespace

std::uint16_t DwgCrc16(std::uint16_t seed, const std::uint8_t* data, std::size_t size) {
  // Built on the first call and shared by later ones; C++ makes the initialisation of a local
  // static thread-safe.
  static const std::array<std::uint16_t, 256> table = MakeDwgCrcTable();
  std::uint16_t crc = seed;
  // Each step depends only on the register so far, so a block can be checked in pieces by passing
  // one piece's result as the next one's seed. A size of zero returns the seed unchanged.
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
  return crc;
}

// ---- writer

void CDwgBitWriter::Bits(std::uint64_t value, unsigned count) {
  // Sends the low count bits of value, highest first. A new zero byte is added only when the first
  // bit of that byte is due, so m_bytes.back() is the byte being filled and zero bits need no
  // write. With m_bits at 10, the next bit goes to mask 0x20 of the second byte.
  for (unsigned i = count; i-- > 0;) {
    if (m_bits % 8 == 0) m_bytes.push_back(0);
    if ((value >> i) & 1) m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> (m_bits % 8));
    ++m_bits;
  }
}

void CDwgBitWriter::B(bool v) { Bits(v ? 1 : 0, 1); }
void CDwgBitWriter::BB(unsigned v) { Bits(v & 3, 2); }
void CDwgBitWriter::RC(std::uint8_t v) { Bits(v, 8); }
void CDwgBitWriter::RS(std::uint16_t v) {
  RC(static_cast<std::uint8_t>(v));
  RC(static_cast<std::uint8_t>(v >> 8));
}
void CDwgBitWriter::RL(std::uint32_t v) {
  RS(static_cast<std::uint16_t>(v));
  RS(static_cast<std::uint16_t>(v >> 16));
}
void CDwgBitWriter::RD(double v) {
  const std::uint64_t u = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i)
    RC(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Picks the shortest form: 0 and 256 cost two bits, 1 to 255 cost ten, and the rest cost eighteen.
// 300 (0x012C) becomes prefix 0, then the bytes 0x2C and 0x01.
void CDwgBitWriter::BS(std::uint16_t v) {
  if (v == 0) {
    BB(2);
  } else if (v == 256) {
    BB(3);
  } else if (v < 256) {
    BB(1);
    RC(static_cast<std::uint8_t>(v));
  } else {
    BB(0);
    RS(v);
  }
}

// Unlike BS there is no short form for 256, which takes the full 34 bits; prefix 3 is not written,
// and the reader treats it as an error.
void CDwgBitWriter::BL(std::uint32_t v) {
  if (v == 0) {
    BB(2);
  } else if (v < 256) {
    BB(1);
    RC(static_cast<std::uint8_t>(v));
  } else {
    BB(0);
    RL(v);
  }
}

void CDwgBitWriter::BD(double v) {
  // Comparing bit patterns keeps negative zero out of the short form, which would lose its sign;
  // it is written raw instead. 1.0 has a single bit pattern, so a plain comparison is enough
  // there.
  if (std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(0.0)) {
    BB(2);
  } else if (v == 1.0) {
    BB(1);
  } else {
    BB(0);
    RD(v);
  }
}

void CDwgBitWriter::DD(double v, double defaultValue) {
  // The comparison is exact, so the short form reproduces v bit for bit. The reader must pass the
  // same default, or it gets a different number without any error.
  if (std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(defaultValue)) {
    BB(0);
  } else {
    BB(3);
    RD(v);
  }
}

void CDwgBitWriter::BT(double thickness) {
  if (std::bit_cast<std::uint64_t>(thickness) == 0) {
    B(true);
  } else {
    B(false);
    BD(thickness);
  }
}

void CDwgBitWriter::BE(double x, double y, double z) {
  // The one-bit form stands for the direction (0, 0, 1); any other vector costs that bit plus
  // three BD values.
  if (x == 0.0 && y == 0.0 && z == 1.0) {
    B(true);
  } else {
    B(false);
    BD(x);
    BD(y);
    BD(z);
  }
}

void CDwgBitWriter::H(const CDwgRef& ref) {
  // Counts the significant bytes, at most 8, so the count fits the low half of the head byte. The
  // value's bytes follow highest first, unlike the raw codes. Code 5 with value 0x1F0 gives 0x52,
  // 0x01, 0xF0; a zero value is the head byte alone.
  unsigned count = 0;
  for (std::uint64_t v = ref.value; v; v >>= 8)
    ++count;
  RC(static_cast<std::uint8_t>((ref.code << 4) | count));
  for (unsigned i = count; i-- > 0;)
    RC(static_cast<std::uint8_t>(ref.value >> (8 * i)));
}

void CDwgBitWriter::TV(const std::string& bytes) {
  BS(static_cast<std::uint16_t>(bytes.size()));
  for (unsigned char c : bytes)
    RC(c);
}

void CDwgBitWriter::TU(const std::u16string& text) {
  BS(static_cast<std::uint16_t>(text.size()));
  for (char16_t c : text)
    RS(static_cast<std::uint16_t>(c));
}

void CDwgBitWriter::OT(std::uint16_t type) {
  if (type < 256) {
    BB(0);
    RC(static_cast<std::uint8_t>(type));
  } else if (type >= 0x1F0 && type < 0x1F0 + 256) {
    BB(1);
    RC(static_cast<std::uint8_t>(type - 0x1F0));
  } else {
    BB(2);
    RS(type);
  }
}

// Moving the count is enough, because the unused bits of the last byte are already zero: 10 bits
// in two bytes become 16. An aligned stream is left as it is.
void CDwgBitWriter::AlignToByte() { m_bits = m_bytes.size() * 8; }

void CDwgBitWriter::Append(const CDwgBitWriter& other) {
  // Goes by the other stream's bit count, not its bytes, so its padding is not copied and the two
  // streams join without a gap even when this one ends inside a byte.
  for (std::size_t i = 0; i < other.m_bits; ++i)
    Bits((other.m_bytes[i / 8] >> (7 - i % 8)) & 1, 1);
}

// Follows RL's layout, low byte first and each byte high bit first, from any bit position. It both
// sets and clears bits, so the earlier value need not be zero. All 32 bits must already have been
// written: neither the vector nor the bit count grows.
void CDwgBitWriter::PatchRL(std::size_t bitPos, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte) {
    const std::uint8_t v = static_cast<std::uint8_t>(value >> (8 * byte));
    for (int k = 0; k < 8; ++k) {
      const std::size_t bit = bitPos + static_cast<std::size_t>(byte * 8 + k);
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
      if ((v >> (7 - k)) & 1) {
        m_bytes[bit / 8] |= mask;
      } else {
        m_bytes[bit / 8] &= static_cast<std::uint8_t>(~mask);
      }
    }
  }
}

// ---- reader

CDwgBitReader::CDwgBitReader(const std::uint8_t* data, std::size_t size, std::size_t bitLimit)
    : m_data(data), m_limit(bitLimit < size * 8 ? bitLimit : size * 8) {}

std::uint64_t CDwgBitReader::Bits(unsigned count) {
  // A read is all or nothing: with 5 bits left, a request for 8 delivers none of them. Moving to
  // the limit makes later reads fail too, so a caller can run through its remaining fields and get
  // zeros. m_pos never passes m_limit, which the subtractions in Fits, TV and TU rely on.
  if (m_pos + count > m_limit) {
    m_failed = true;
    m_pos = m_limit;
    return 0;
  }
  std::uint64_t v = 0;
  for (unsigned i = 0; i < count; ++i, ++m_pos)
    v = (v << 1) | ((m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1);
  return v;
}

void CDwgBitReader::Seek(std::size_t bit) {
  if (bit > m_limit) {
    m_failed = true;
    bit = m_limit;
  }
  m_pos = bit;
}

bool CDwgBitReader::B() { return Bits(1) != 0; }
unsigned CDwgBitReader::BB() { return static_cast<unsigned>(Bits(2)); }
std::uint8_t CDwgBitReader::RC() { return static_cast<std::uint8_t>(Bits(8)); }
std::uint16_t CDwgBitReader::RS() {
  const std::uint16_t lo = RC();
  return static_cast<std::uint16_t>(lo | (RC() << 8));
}
std::uint32_t CDwgBitReader::RL() {
  // The low half is read in its own statement because the operands of | have no fixed evaluation
  // order, and two reads in one expression could be swapped.
  const std::uint32_t lo = RS();
  return lo | (static_cast<std::uint32_t>(RS()) << 16);
}
double CDwgBitReader::RD() {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<std::uint64_t>(RC()) << (8 * i);
  return std::bit_cast<double>(u);
}
std::uint16_t CDwgBitReader::BS() {
  switch (BB()) {
    case 0: return RS();
    case 1: return RC();
    case 2: return 0;
    default: return 256;
  }
}
std::uint32_t CDwgBitReader::BL() {
  switch (BB()) {
    case 0: return RL();
    case 1: return RC();
    case 2: return 0;
    default: m_failed = true; return 0;
  }
}
double CDwgBitReader::BD() {
  switch (BB()) {
    case 0: return RD();
    case 1: return 1.0;
    case 2: return 0.0;
    default: m_failed = true; return 0.0;
  }
}
double CDwgBitReader::DD(double defaultValue) {
  // The writer emits only codes 0 and 3, but codes 1 and 2 are read as well. After a failed read
  // the code is 0, so the default comes back.
  const unsigned code = BB();
  if (code == 0) return defaultValue;
  if (code == 3) return RD();
  // Patched forms replace some bytes of the default.
  std::uint64_t u = std::bit_cast<std::uint64_t>(defaultValue);
  auto patch = [&](int byte) {
    u = (u & ~(std::uint64_t(0xFF) << (8 * byte))) | (static_cast<std::uint64_t>(RC()) << (8 * byte));
  };
  // Code 2 sends bytes 4 and 5 first, then bytes 0 to 3; code 1 sends only bytes 0 to 3. The
  // untouched high bytes keep the default's sign and exponent, so these forms suit numbers close
  // to the default.
  if (code == 2) {
    patch(4);
    patch(5);
  }
  for (int b = 0; b < 4; ++b)
    patch(b);
  return std::bit_cast<double>(u);
}
double CDwgBitReader::BT() { return B() ? 0.0 : BD(); }
void CDwgBitReader::BE(double& x, double& y, double& z) {
  if (B()) {
    x = 0;
    y = 0;
    z = 1;
    return;
  }
  x = BD();
  y = BD();
  z = BD();
}
CDwgRef CDwgBitReader::H() {
  const std::uint8_t head = RC();
  CDwgRef ref;
  ref.code = head >> 4;
  ref.value = 0;
  const unsigned count = head & 0x0F;
  // The half byte can hold up to 15, but a 64-bit value has room for 8 bytes. The reference
  // returned here keeps its code and a zero value, and the position stays just after the head
  // byte.
  if (count > 8) {
    m_failed = true;
    return ref;
  }
  for (unsigned i = 0; i < count; ++i)
    ref.value = (ref.value << 8) | RC();
  return ref;
}
std::string CDwgBitReader::TV() {
  const std::uint16_t n = BS();
  std::string s;
  // Checked before reserving, so a damaged length fails at once instead of producing a long run of
  // zero characters.
  if (static_cast<std::size_t>(n) * 8 > m_limit - m_pos) {
    m_failed = true;
    m_pos = m_limit;
    return s;
  }
  s.reserve(n);
  for (std::uint16_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>(RC()));
  // A terminating zero some writers count in the length ends the text.
  const std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

std::u16string CDwgBitReader::TU() {
  const std::uint16_t n = BS();
  std::u16string s;
  if (static_cast<std::size_t>(n) * 16 > m_limit - m_pos) {
    m_failed = true;
    m_pos = m_limit;
    return s;
  }
  s.reserve(n);
  for (std::uint16_t i = 0; i < n; ++i)
    s.push_back(static_cast<char16_t>(RS()));
  const std::size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

std::uint16_t CDwgBitReader::OT() {
  switch (BB()) {
    case 0: return RC();
    case 1: return static_cast<std::uint16_t>(RC() + 0x1F0);
    // Prefixes 2 and 3 both mean a raw short here, though the writer uses only 2.
    default: return RS();
  }
}

// ---- modular numbers

void DwgAppendModularShort(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // The loop body runs at least once, so zero still takes one word. 40000 (0x9C40) becomes the
  // word 0x1C40 with the high bit set, then the word 1: bytes 0x40, 0x9C, 0x01, 0x00.
  do {
    std::uint16_t word = value & 0x7FFF;
    value >>= 15;
    if (value) word |= 0x8000;
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
  } while (value);
}

void DwgAppendModularChar(std::vector<std::uint8_t>& out, std::int64_t value) {
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  while (true) {
    // The last byte has only six value bits because bit 6 is the sign, so a magnitude from 0x40
    // needs one more byte. 100 is written as 0xE4, 0x00 and -100 as 0xE4, 0x40.
    if (magnitude < 0x40) {
      out.push_back(static_cast<std::uint8_t>(magnitude | (negative ? 0x40 : 0)));
      return;
    }
    out.push_back(static_cast<std::uint8_t>((magnitude & 0x7F) | 0x80));
    magnitude >>= 7;
  }
}

bool DwgReadModularShort(const std::uint8_t* data, std::size_t size, std::size_t* pos, std::uint32_t* value) {
  std::uint64_t v = 0;
  // Allows three words, at shifts 0, 15 and 30. The third can carry bits beyond 32, so the sum is
  // kept in 64 bits and range-checked before it is stored.
  for (unsigned shift = 0; shift < 32; shift += 15) {
    if (*pos + 2 > size) return false;
    const std::uint16_t word = static_cast<std::uint16_t>(data[*pos] | (data[*pos + 1] << 8));
    *pos += 2;
    v |= static_cast<std::uint64_t>(word & 0x7FFF) << shift;
    if (!(word & 0x8000)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = static_cast<std::uint32_t>(v);
      return true;
    }
  }
  return false;
}

bool DwgReadModularChar(const std::uint8_t* data, std::size_t size, std::size_t* pos, std::int64_t* value) {
  std::uint64_t v = 0;
  // At most nine bytes are taken; the last adds six bits at shift 56, so the magnitude stays below
  // 2^62 and can be negated. On failure *value is untouched, but *pos may already have moved.
  for (unsigned shift = 0; shift < 63; shift += 7) {
    if (*pos >= size) return false;
    const std::uint8_t b = data[(*pos)++];
    if (b & 0x80) {
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      continue;
    }
    v |= static_cast<std::uint64_t>(b & 0x3F) << shift;
    *value = (b & 0x40) ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
  }
  return false;
}
