// The two directions of one description: every record of the drawing file
// (header variables, objects) is described once by a template Io (archive)
// member that names its fields in file order; CDwgOut writes them, CDwgIn
// reads them back into the same members. Fields go to the data stream,
// references (H) to the object's handle stream, which follows the data.
// The header variables keep their references in the data stream
// (inline handles) up to AC1018.
//
// Both directions know the format: kDwgAc1015 writes R2000 forms; from
// kDwgAc1024 on, texts go to the string stream (UTF-16, see CDwgBitWriter::TU)
// and colours take their true-colour forms.
#pragma once

#include "translators/dwg/writer/CDwgBitStream.h"
#include "translators/dwg/writer/CDwgCodePage.h"

#include <string>

enum CDwgVersion : int { kDwgAc1015 = 15, kDwgAc1024 = 24 };

struct CDwgPoint2 {
  double x = 0, y = 0;
};
struct CDwgPoint3 {
  double x = 0, y = 0, z = 0;
};

class CDwgOut {
public:
  static constexpr bool kReading = false;
  CDwgOut(CDwgBitWriter& data, CDwgBitWriter& handles, CDwgVersion version = kDwgAc1015,
          CDwgBitWriter* strings = nullptr)
      : version(version), m_data(data), m_handles(handles), m_strings(strings ? strings : &data) {}
  const CDwgVersion version;

  void B(bool& v) { m_data.B(v); }
  void BB(unsigned& v) { m_data.BB(v); }
  void RC(std::uint8_t& v) { m_data.RC(v); }
  void RS(std::uint16_t& v) { m_data.RS(v); }
  void RL(std::uint32_t& v) { m_data.RL(v); }
  void RD(double& v) { m_data.RD(v); }
  void BS(std::uint16_t& v) { m_data.BS(v); }
  void BSs(std::int16_t& v) { m_data.BS(static_cast<std::uint16_t>(v)); }
  void BL(std::uint32_t& v) { m_data.BL(v); }
  void BD(double& v) { m_data.BD(v); }
  void DD(double& v, double def) { m_data.DD(v, def); }
  void BT(double& v) { m_data.BT(v); }
  void BE(CDwgPoint3& v) { m_data.BE(v.x, v.y, v.z); }
  void RD2(CDwgPoint2& v) { m_data.RD(v.x), m_data.RD(v.y); }
  void BD2(CDwgPoint2& v) { m_data.BD(v.x), m_data.BD(v.y); }
  void BD3(CDwgPoint3& v) { m_data.BD(v.x), m_data.BD(v.y), m_data.BD(v.z); }
  // A colour by index: the index alone up to AC1015; after, an unused index,
  // the colour value (0xC0 by layer, 0xC1 by block, 0xC3 and the index) and
  // flags.
  void CMC(std::int16_t& v) {
    if (version >= kDwgAc1024) {
      m_data.BS(0);  // the index lives in the value
      m_data.BL(DwgColorValue(v));
      m_data.RC(0);
    } else {
      BSs(v);
    }
  }
  // An entity's colour: the index alone (its flag bits clear) in both forms.
  void ENC(std::int16_t& v) { BSs(v); }
  void TV(std::string& utf8) {
    if (version >= kDwgAc1024) {
      m_strings->TU(DwgUtf8ToUtf16(utf8));
    } else {
      m_data.TV(DwgEncodeText(utf8));
    }
  }
  void H(CDwgRef& ref) { m_handles.H(ref); }
  // A reference kept in the data stream in every form (the handle seed).
  void HData(CDwgRef& ref) { m_data.H(ref); }
  // Whether count references, or bits of data, can follow (always, when
  // writing).
  bool FitsReferences(std::size_t) { return true; }
  bool FitsData(std::size_t) { return true; }

private:
  CDwgBitWriter& m_data;
  CDwgBitWriter& m_handles;
  CDwgBitWriter* m_strings;

public:
  static std::uint32_t DwgColorValue(std::int16_t index) {
    if (index == 256) return 0xC0000000u;
    if (index == 0) return 0xC1000000u;
    return 0xC3000000u | static_cast<std::uint8_t>(index);
  }
};

class CDwgIn {
public:
  static constexpr bool kReading = true;
  CDwgIn(CDwgBitReader& data, CDwgBitReader& handles, CDwgVersion version = kDwgAc1015,
         CDwgBitReader* strings = nullptr)
      : version(version), m_data(data), m_handles(handles), m_strings(strings ? strings : &data) {}
  const CDwgVersion version;

  void B(bool& v) { v = m_data.B(); }
  void BB(unsigned& v) { v = m_data.BB(); }
  void RC(std::uint8_t& v) { v = m_data.RC(); }
  void RS(std::uint16_t& v) { v = m_data.RS(); }
  void RL(std::uint32_t& v) { v = m_data.RL(); }
  void RD(double& v) { v = m_data.RD(); }
  void BS(std::uint16_t& v) { v = m_data.BS(); }
  void BSs(std::int16_t& v) { v = static_cast<std::int16_t>(m_data.BS()); }
  void BL(std::uint32_t& v) { v = m_data.BL(); }
  void BD(double& v) { v = m_data.BD(); }
  void DD(double& v, double def) { v = m_data.DD(def); }
  void BT(double& v) { v = m_data.BT(); }
  void BE(CDwgPoint3& v) { m_data.BE(v.x, v.y, v.z); }
  void RD2(CDwgPoint2& v) { v.x = m_data.RD(), v.y = m_data.RD(); }
  void BD2(CDwgPoint2& v) { v.x = m_data.BD(), v.y = m_data.BD(); }
  void BD3(CDwgPoint3& v) { v.x = m_data.BD(), v.y = m_data.BD(), v.z = m_data.BD(); }
  void CMC(std::int16_t& v) {
    BSs(v);
    if (version >= kDwgAc1024) {
      const std::uint32_t value = m_data.BL();
      if (m_data.RC() & 3) m_data.Fits(~std::size_t(0));  // named colours are not written here
      if ((value >> 24) == 0xC3) v = static_cast<std::int16_t>(value & 0xFF);
      if ((value >> 24) == 0xC0) v = 256;
      if ((value >> 24) == 0xC1) v = 0;
    }
  }
  void ENC(std::int16_t& v) {
    const std::uint16_t raw = m_data.BS();
    v = static_cast<std::int16_t>(raw & 0x1FF);
    if (raw & 0x8000) m_data.BL();
    if (raw & 0x4000) m_handles.H();
    if (raw & 0x2000) m_data.BL();
  }
  void TV(std::string& utf8) {
    if (version >= kDwgAc1024) {
      utf8 = DwgUtf16ToUtf8(m_strings->TU());
    } else {
      utf8 = DwgDecodeText(m_data.TV());
    }
  }
  void H(CDwgRef& ref) { ref = m_handles.H(); }
  void HData(CDwgRef& ref) { ref = m_data.H(); }
  // Whether count references (a byte each at least) can follow in the
  // handle stream; a count read from a damaged file that cannot marks the
  // read as failed, before anything is allocated for it.
  bool FitsReferences(std::size_t count) { return m_handles.Fits(count * 8); }
  bool FitsData(std::size_t bits) { return m_data.Fits(bits); }

private:
  CDwgBitReader& m_data;
  CDwgBitReader& m_handles;
  CDwgBitReader* m_strings;
};
