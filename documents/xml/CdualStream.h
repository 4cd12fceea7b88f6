// CdualStream: the output through which CxmlFormatter writes, so that one
// formatter serves both file encodings of the system: UTF-16 little-endian
// without byte-order mark (CdualStreamT<char16_t>) and ISO-8859-1
// (CdualStreamT<char>). Output is buffered and handed to the caller's byte
// stream in large pieces; stream failures stay in that stream's state.
// Numbers are always formatted in the C locale.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zp {
inline namespace documents {

class CdualStream {
public:
  explicit CdualStream(std::ostream& out) : m_out(out) {}
  virtual ~CdualStream();
  CdualStream(const CdualStream&) = delete;
  CdualStream& operator=(const CdualStream&) = delete;

  virtual CdualStream& PutWide(char16_t c) = 0;
  virtual CdualStream& PutNarrow(char c) = 0;
  // General notation, six significant digits, trailing zeros dropped.
  CdualStream& WriteDouble(double value);
  CdualStream& WriteBool(bool value) { return PutNarrow(value ? '1' : '0'); }
  CdualStream& WriteInt(int value);
  CdualStream& WriteUnsigned(unsigned value);
  // Every 16-bit unit as it stands (narrow instance: its low 8 bits). Only
  // for text that is already valid XML in this encoding.
  virtual CdualStream& WriteString(std::u16string_view text) = 0;
  // ASCII text, widened on the wide instance.
  virtual CdualStream& WriteAscii(std::string_view text) = 0;
  // One Unicode code point that the encoding can represent.
  virtual bool CanEncode(char32_t codePoint) const = 0;
  virtual int GetCharSize() const = 0;
  // The opening of the declaration with the stream's encoding, without its end.
  virtual CdualStream& WriteXmlDeclaration() = 0;
  // Hands the buffered bytes to the caller's stream.
  void Flush();

protected:
  void Reserve(std::size_t bytes) {
    if (m_buffer.size() + bytes > kFlushSize) Flush();
  }
  std::string m_buffer;

private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  std::ostream& m_out;
};

template <class Char> class CdualStreamT;

template <> class CdualStreamT<char16_t> final : public CdualStream {
public:
  using CdualStream::CdualStream;
  CdualStream& PutWide(char16_t c) override {
    Reserve(2);
    m_buffer.push_back(static_cast<char>(c & 0xFF));
    m_buffer.push_back(static_cast<char>(c >> 8));
    return *this;
  }
  CdualStream& PutNarrow(char c) override { return PutWide(static_cast<char16_t>(static_cast<unsigned char>(c))); }
  CdualStream& WriteString(std::u16string_view text) override;
  CdualStream& WriteAscii(std::string_view text) override;
  bool CanEncode(char32_t) const override { return true; }
  int GetCharSize() const override { return 2; }
  CdualStream& WriteXmlDeclaration() override { return WriteAscii("<?xml version=\"1.0\" encoding=\"UTF-16\""); }
};

template <> class CdualStreamT<char> final : public CdualStream {
public:
  using CdualStream::CdualStream;
  CdualStream& PutWide(char16_t c) override { return PutNarrow(static_cast<char>(c & 0xFF)); }
  CdualStream& PutNarrow(char c) override {
    Reserve(1);
    m_buffer.push_back(c);
    return *this;
  }
  CdualStream& WriteString(std::u16string_view text) override;
  CdualStream& WriteAscii(std::string_view text) override;
  bool CanEncode(char32_t cp) const override { return cp <= 0xFF; }
  int GetCharSize() const override { return 1; }
  CdualStream& WriteXmlDeclaration() override { return WriteAscii("<?xml version=\"1.0\" encoding=\"ISO-8859-1\""); }
};

}  // namespace documents
}  // namespace zp
