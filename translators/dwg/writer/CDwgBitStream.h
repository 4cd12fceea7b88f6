// Bit-level encoding of drawing files in the AC1015 format: the writer and
// the reader of the format's bit codes, and its 16-bit CRC.
//
// Bits are packed most significant first; the bytes of a multi-byte raw
// value follow in little-endian order, each packed most significant bit first
// at the current bit position. The compressed codes (BS, BL, BD, DD, BT, BE)
// carry a 2-bit (or 1-bit) prefix that selects a short form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The format's CRC: CRC-16 with the reflected polynomial 0xA001, started at
// seed.
std::uint16_t DwgCrc16(std::uint16_t seed, const std::uint8_t* data, std::size_t size);

// A reference to another object: code 2 soft owner, 3 hard owner, 4 soft
// pointer, 5 hard pointer (absolute handle); a zero value is a null
// reference.
struct CDwgRef {
  std::uint8_t code = 5;
  std::uint64_t value = 0;
  CDwgRef() = default;
  CDwgRef(std::uint8_t c, std::uint64_t v) : code(c), value(v) {}
  bool IsNull() const { return value == 0; }
};

class CDwgBitWriter {
public:
  void B(bool v);
  void BB(unsigned v);
  void RC(std::uint8_t v);
  void RS(std::uint16_t v);
  void RL(std::uint32_t v);
  void RD(double v);
  void BS(std::uint16_t v);
  void BL(std::uint32_t v);
  void BD(double v);
  // Default double: the short form when v equals the default.
  void DD(double v, double defaultValue);
  void BT(double thickness);
  void BE(double x, double y, double z);
  void H(const CDwgRef& ref);
  // Text already in the drawing's code page.
  void TV(const std::string& bytes);
  // Text of the AC1021 and later forms: its length in UTF-16 units (BS),
  // then the units, little-endian.
  void TU(const std::u16string& text);
  // Object type of the AC1024 form: 2-bit code, then one byte (0: the type,
  // 1: the type less 0x1F0) or a raw short.
  void OT(std::uint16_t type);
  // Pads the last byte with zero bits.
  void AlignToByte();

  std::size_t BitCount() const { return m_bits; }
  // The bytes, the last one padded with zero bits.
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  // Appends another stream bit by bit.
  void Append(const CDwgBitWriter& other);
  // Overwrites a raw 32-bit value written earlier at bit position bitPos.
  void PatchRL(std::size_t bitPos, std::uint32_t value);

private:
  void Bits(std::uint64_t value, unsigned count);
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_bits = 0;
};

// Reads what CDwgBitWriter writes. Reading past the end sets the sticky
// failure flag and gives zeros; the caller checks Failed() once at the end.
class CDwgBitReader {
public:
  CDwgBitReader() = default;
  CDwgBitReader(const std::uint8_t* data, std::size_t size, std::size_t bitLimit);

  bool B();
  unsigned BB();
  std::uint8_t RC();
  std::uint16_t RS();
  std::uint32_t RL();
  double RD();
  std::uint16_t BS();
  std::uint32_t BL();
  double BD();
  double DD(double defaultValue);
  double BT();
  void BE(double& x, double& y, double& z);
  CDwgRef H();
  std::string TV();
  std::u16string TU();
  std::uint16_t OT();

  std::size_t Position() const { return m_pos; }
  void Seek(std::size_t bit);
  // True when bits more bits remain; otherwise sets the failure flag.
  bool Fits(std::size_t bits) {
    if (bits <= m_limit - m_pos) return true;
    m_failed = true;
    return false;
  }
  bool Failed() const { return m_failed; }

private:
  std::uint64_t Bits(unsigned count);
  const std::uint8_t* m_data = nullptr;
  std::size_t m_limit = 0;  // in bits
  std::size_t m_pos = 0;
  bool m_failed = false;
};

// Modular numbers of the object stream and the object map: the modular short
// (15 bits a little-endian word, high bit = more follow) and the modular char
// (7 bits a byte, high bit = more follow, bit 6 of the last byte the sign).
void DwgAppendModularShort(std::vector<std::uint8_t>& out, std::uint32_t value);
void DwgAppendModularChar(std::vector<std::uint8_t>& out, std::int64_t value);
// Read at *pos, which advances; false when the data ends first or the number
// does not fit.
bool DwgReadModularShort(const std::uint8_t* data, std::size_t size, std::size_t* pos, std::uint32_t* value);
bool DwgReadModularChar(const std::uint8_t* data, std::size_t size, std::size_t* pos, std::int64_t* value);
