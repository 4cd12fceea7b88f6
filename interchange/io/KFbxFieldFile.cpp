/*
 * Encodes a tree of named fields into an open stream, either as binary records or as indented
 * text, while the caller walks the tree. BeginField writes a name, value writers append to that
 * field, BeginBlock goes down a level and EndBlock comes back up. Both forms share valueCount and
 * blockDepth; the binary form also keeps one nesting entry per level, because a record's header is
 * completed only when the next record at its level starts. The Put helpers check nothing
 * themselves, so writers test the state first and call CheckOutput afterwards. Errors stick, so
 * compound writers ignore intermediate results and return the last one.
 */
#include "interchange/io/KFbxFieldFile.h"

#include "interchange/base/system/KFbxByteOrder.h"
#include "interchange/geometry/KFbxBufferedFile.h"
#include "interchange/io/KFbxBase64.h"
#include "interchange/io/KFbxFieldFileImpl.h"
#include "interchange/io/KFbxFieldNumberText.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxSplitString = 4095;

// Indexed by the EError codes, so the order and number of the texts must follow that enum: code 6
// is "CRC check failed". A new code needs its text at the same position and a higher eErrorCount.
const char* const kFieldFileErrors[KFbxFieldFile::eErrorCount] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Directory not created",
    "CRC check failed",
    "Section does not exist",
    "Operation canceled",
    "Count error",
    "Invalid data",
    "No space left on device",
    "Read error",
};

const char kFieldNotOpened[] = "Write field error : Field not opened";
const char kNullValue[] = "Write field error : NULL value";

// This wrapper and the next give both floating-point types the (string, value) form that
// KFBX_SCALAR_WRITER expects of its Append argument; the double one also supplies the precision of
// 15.
void AppendFloatText(std::string& out, float value) { KFbxAppendFloatTrimmed(out, value); }

void AppendDoubleText(std::string& out, double value) { KFbxAppendGeneral(out, value, 15); }

// Escape texts of the ASCII form, in the order of the escape characters.
const char* const kEscapeTexts[3] = {"&quot;", "&lf;", "&cr;"};

}  // namespace

KFbxFieldFile::KFbxFieldFile() : mImpl(std::make_unique<KFbxFieldFileImpl>()) {
  // The field file's streams are buffered files.
  KFbxInstallFileFactories();
  mImpl->status.Reset(kFieldFileErrors, eErrorCount);
}

// The result of Close is lost here. A caller that must know whether the stream was flushed and
// closed has to call Close itself.
KFbxFieldFile::~KFbxFieldFile() { Close(); }

// Replaces the whole implementation object, so whatever is not copied below returns to its initial
// value. A new setting that must survive a reset has to be added to the list. References and
// pointers handed out earlier by GetStatus, GetDamageText or GetTimeStamp point into the old
// object and end with it.
void KFbxFieldFile::ResetState(bool keepSettings) {
  KFbxFieldFileImpl& old = *mImpl;
  auto fresh = std::make_unique<KFbxFieldFileImpl>();
  // The status is carried over whether or not settings are kept, so a failure can still be read
  // after the reset.
  fresh->status = old.status;
  if (keepSettings) {
    fresh->arraysAllowed = old.arraysAllowed;
    fresh->modelLayout = old.modelLayout;
    fresh->columnLimit = old.columnLimit;
    fresh->compressArrays = old.compressArrays;
    fresh->compressMinSize = old.compressMinSize;
    fresh->compressLevel = old.compressLevel;
    fresh->streamBufferSetting = old.streamBufferSetting;
    fresh->callerFlag = old.callerFlag;
    fresh->xrefManager = old.xrefManager;
  }
  // The old object is destroyed here, which leaves the reference named old dangling; all copying
  // has to come before this step.
  mImpl = std::move(fresh);
}

bool KFbxFieldFile::CanWrite() const {
  // A negative ID means no error. Zero is a real code, eFileCorrupted, so the test must not be
  // written as a comparison with zero for equality.
  return mImpl->status.GetLastErrorID() < 0 && mImpl->stream && mImpl->stream->IsOpen();
}

void KFbxFieldFile::RecordError(int code, const char* text) {
  // The first error is the one the caller reports.
  if (mImpl->status.GetLastErrorID() >= 0) return;
  // Without a text of its own, the error is reported with the one the table holds for its code.
  if (text)
    mImpl->status.SetLastErrorWithText(code, text);
  else
    mImpl->status.SetLastError(code);
}

void KFbxFieldFile::CheckOutput() {
  // The error of the write that failed is the last one the system gave.
  const int error = errno;
  // Called once after a writer's output rather than after each Put call. A stream error is
  // recorded as code 11 whatever its cause, with the system's text when errno is set and otherwise
  // the table's.
  if (mImpl->stream && mImpl->stream->Error())
    RecordError(eNoSpaceLeftOnDevice, error ? std::strerror(error) : nullptr);
}

// ---- Binary helpers ------------------------------------------------------------

void KFbxFieldFile::PutBytes(const void* bytes, size_t size) {
  // The size test lets callers pass a null pointer with size 0, as WriteRaw does for an empty
  // value.
  if (size > 0) mImpl->stream->Write(bytes, size);
}

// Size must not exceed the 8 bytes of the local buffer. The bytes are copied first so that a
// reversal leaves the caller's value alone. On a little-endian host, the 4-byte value 1 goes out
// as 01 00 00 00, or as 00 00 00 01 in a big-endian file.
void KFbxFieldFile::PutNumber(const void* value, size_t size) {
  unsigned char bytes[8];
  std::memcpy(bytes, value, size);
  if (mImpl->bigEndian != KFbxHostIsBigEndian()) KFbxReverseBytes(bytes, size);
  PutBytes(bytes, size);
}

void KFbxFieldFile::PutU32(uint32_t value) { PutNumber(&value, 4); }

// Completes the header of the latest record at the current level, given the position where the
// next one starts. Take a record at offset 100 with a two-letter name and one int: 12 header
// bytes, 1 name length byte, 2 name bytes and 5 value bytes put the next record at 120, so end
// 120, count 1 and length 5 are written at offset 100.
void KFbxFieldFile::PatchNesting(int64_t position) {
  KFbxFieldNesting& entry = mImpl->nesting[mImpl->nestingLevel];
  // A start of 0 marks a level that has no record yet, so there is nothing to complete.
  if (entry.start == 0) return;
  KFbxFileStream* stream = mImpl->stream;
  int64_t back = stream->Tell();
  stream->SetPosition(entry.start);
  entry.end = uint32_t(position);
  PutU32(entry.end);
  PutU32(entry.count);
  PutU32(entry.length);
  // The stream must return to where it was, or the next output would overwrite the record that
  // follows the patched header.
  stream->SetPosition(back);
}

// Ends a list of sibling records. The last sibling has no successor to trigger its patch, so it is
// completed here before the terminator goes out. The 13 zero bytes have the shape of a record
// header: three 4-byte numbers and a name length of 0.
void KFbxFieldFile::WriteNullRecord() {
  int64_t position = mImpl->stream->Tell();
  if (position > int64_t(UINT32_MAX))
    RecordError(eInvalidData, "Write field error : File too large for its record offsets");
  PatchNesting(position);
  mImpl->nesting[mImpl->nestingLevel] = {uint32_t(position), 0, 0, 0};
  static const unsigned char zeros[13] = {};
  PutBytes(zeros, sizeof(zeros));
}

bool KFbxFieldFile::BeginValue() {
  if (!CanWrite()) return false;
  if (mImpl->valueCount == 0) RecordError(eInvalidData, kFieldNotOpened);
  return true;
}

// Adds one scalar to the open record. The entry's length counts the type code as well as the
// payload, so two 4-byte ints give count 2 and length 10. These totals reach the file later,
// through PatchNesting.
void KFbxFieldFile::BinaryValue(char code, const void* payload, size_t size) {
  PutBytes(&code, 1);
  PutNumber(payload, size);
  KFbxFieldNesting& entry = mImpl->nesting[mImpl->nestingLevel];
  entry.count += 1;
  entry.length += uint32_t(1 + size);
  mImpl->valueCount++;
  CheckOutput();
}

// ---- ASCII helpers -------------------------------------------------------------

void KFbxFieldFile::PutText(const char* text) { mImpl->stream->WriteText(text); }

void KFbxFieldFile::PutTabs(int count) {
  for (int i = 0; i < count; ++i)
    PutBytes("\t", 1);
}

void KFbxFieldFile::AdvanceColumn(int printed) {
  // The break comes after the value that crossed the limit; the next
  // value's separator starts the continuation line.
  KFbxFieldFileImpl& impl = *mImpl;
  // With a limit of 120 and the column at 118, printing ",3.25" gives 123, so a line break and the
  // indent follow and the column restarts at the indent width.
  impl.column += printed;
  if (impl.column > impl.columnLimit) {
    PutText("\n");
    std::string indent(size_t(std::max(impl.continuationIndent, 0)), ' ');
    PutText(indent.c_str());
    impl.column = impl.continuationIndent;
  }
}

void KFbxFieldFile::AsciiValue(const char* text, const char* separator) {
  KFbxFieldFileImpl& impl = *mImpl;
  int printed = 0;
  // valueCount is 1 for an open field without values, so only a count above 1 means that an
  // earlier value needs a separator. Writing 1, 2 and 3 prints "1", ",2" and ",3".
  if (impl.valueCount > 1) {
    PutText(separator);
    printed += int(std::strlen(separator));
  }
  PutText(text);
  printed += int(std::strlen(text));
  AdvanceColumn(printed);
  impl.valueCount++;
  CheckOutput();
}

// ---- Field structure -------------------------------------------------------------

bool KFbxFieldFile::BeginField(const char* name) {
  if (!CanWrite()) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  if (!name) name = "";
  size_t length = std::strlen(name);
  // Enclosing quotes are not stored in the binary form, so a quoted name may have two more
  // characters: 257 with its quotes still leaves 255, the most one length byte can hold.
  if (length > 255 + (name[0] == '"' ? 2 : 0)) {
    // The binary length is one byte; a cut name would be another field.
    RecordError(eInvalidData, "Begin Field error field name too long");
    return false;
  }
  if (impl.valueCount != 0) RecordError(eInvalidData, "Begin Field error last field not closed");
  // The count runs one ahead of the number of values written, which keeps 0 free to mean that no
  // field is open.
  impl.valueCount = 1;
  if (impl.binary) {
    const char* bytes = name;
    if (length > 0 && name[0] == '"') {
      length = length >= 2 ? length - 2 : 0;
      bytes = name + 1;
    }
    int64_t position = impl.stream->Tell();
    if (position > int64_t(UINT32_MAX))
      RecordError(eInvalidData, "Write field error : File too large for its record offsets");
    // The start of this record is the end of its previous sibling, whose header can now be
    // completed. This must happen before the entry is overwritten for the new record.
    PatchNesting(position);
    impl.nesting[impl.nestingLevel] = {uint32_t(position), 0, 0, 0};
    // Three placeholders for end, value count and value length keep the space that PatchNesting
    // fills in later.
    PutU32(0);
    PutU32(0);
    PutU32(0);
    unsigned char nameLength = (unsigned char)length;
    PutBytes(&nameLength, 1);
    PutBytes(bytes, length);
  } else {
    PutTabs(impl.blockDepth);
    // In text, a name quoted on one side gets the missing quote, and an unquoted name holding a
    // separator or white space gets both: My Field becomes "My Field": while Model stays Model:
    // without quotes.
    bool opens = length > 0 && name[0] == '"';
    bool closes = length > 0 && name[length - 1] == '"';
    std::string text;
    if (opens && !closes)
      text = std::string(name) + '"';
    else if (closes && !opens)
      text = '"' + std::string(name);
    else if (!opens && !closes && std::strpbrk(name, "@:;, \t\n\r"))
      text = '"' + std::string(name) + '"';
    else
      text = name;
    text += ": ";
    PutText(text.c_str());
  }
  impl.column = impl.continuationIndent = impl.blockDepth * impl.blockDepth + 4;
  CheckOutput();
  return CanWrite();
}

// The binary form writes nothing here, since its record is completed by the next sibling or by the
// null record. Setting the count to 0 allows the next BeginField.
bool KFbxFieldFile::EndField() {
  if (!CanWrite()) return false;
  if (!mImpl->binary) PutText("\n");
  mImpl->valueCount = 0;
  CheckOutput();
  return CanWrite();
}

bool KFbxFieldFile::BeginBlock() {
  if (!CanWrite()) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  if (impl.valueCount == 0) RecordError(eInvalidData, kFieldNotOpened);
  // Levels index a fixed array, so the last one allowed is kNestingSize - 1. The check comes
  // before any level changes. The text form does not use the array and has no such limit.
  if (impl.binary && impl.nestingLevel + 1 >= KFbxFieldFileImpl::kNestingSize) {
    RecordError(eInvalidData, "Write field error : Too many nested blocks");
    return false;
  }
  // The parent takes no more values from here on, and its first child's BeginField expects a count
  // of 0.
  impl.valueCount = 0;
  if (impl.binary) {
    impl.nestingLevel++;
    // Clearing the entry removes what an earlier block at this depth left behind. Otherwise the
    // first child would patch a record of that finished block.
    impl.nesting[impl.nestingLevel] = {};
  } else {
    PutText(" {\n");
  }
  impl.blockDepth++;
  CheckOutput();
  return CanWrite();
}

bool KFbxFieldFile::EndBlock() {
  if (!CanWrite()) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  if (impl.blockDepth <= 0 || (impl.binary && impl.nestingLevel <= 0)) {
    RecordError(eInvalidData, "Write field error : No block opened");
    return false;
  }
  if (impl.binary) {
    // The null record must be written while the child level is still current, because it completes
    // the last child there. The parent's header waits for its own next sibling, so its end offset
    // also covers this block.
    WriteNullRecord();
    impl.nestingLevel--;
    impl.blockDepth--;
  } else {
    // The depth drops before the tabs are printed so that the closing brace lines up with the
    // field that opened the block.
    impl.blockDepth--;
    PutTabs(impl.blockDepth);
    PutText("}");
  }
  impl.valueCount = 0;
  CheckOutput();
  return CanWrite();
}

bool KFbxFieldFile::WriteComment(const char* text) {
  KFbxFieldFileImpl& impl = *mImpl;
  if (impl.status.GetLastErrorID() >= 0) return false;
  // CanWrite is not used because the cases differ: a stream that exists but is closed is an error,
  // while having no stream at all, or a binary file, makes the comment a successful no-op.
  if (impl.stream && !impl.stream->IsOpen()) {
    RecordError(eFileNotOpened);
    return false;
  }
  if (!impl.stream || impl.binary) return true;
  PutTabs(impl.blockDepth);
  // A null or empty text still prints the tabs and the line end, which gives a blank line without
  // a semicolon.
  if (text && *text) {
    // A comment is one line: a line break in the text (a name the scene
    // gave) would end it and make the rest read as fields.
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    PutText(";");
    PutText(line.c_str());
  }
  PutText("\n");
  CheckOutput();
  return CanWrite();
}

// ---- Values ----------------------------------------------------------------------

bool KFbxFieldFile::WriteChar(char value) {
  if (!BeginValue()) return false;
  if (mImpl->binary) {
    BinaryValue('C', &value, 1);
  } else {
    const char* escape = std::strchr(mImpl->escapeChars, value);
    // strchr also finds the terminator of escapeChars when asked for a zero character. Without the
    // first test, that match would be used as an index into kEscapeTexts. A zero character prints
    // as an empty value instead.
    if (value != '\0' && escape) {
      AsciiValue(kEscapeTexts[escape - mImpl->escapeChars], ",");
    } else {
      char text[2] = {value, '\0'};
      AsciiValue(text, ",");
    }
  }
  return CanWrite();
}

#define KFBX_SCALAR_WRITER(Name, Type, Code, Append) \
  bool KFbxFieldFile::Name(Type value) {             \
    if (!BeginValue()) return false;                 \
    if (mImpl->binary) {                             \
      BinaryValue(Code, &value, sizeof(value));      \
    } else {                                         \
      std::string text;                              \
      Append(text, value);                           \
      AsciiValue(text.c_str(), ",");                 \
    }                                                \
    return CanWrite();                               \
  }

KFBX_SCALAR_WRITER(WriteByte, int8_t, 'Z', KFbxAppendInteger)
KFBX_SCALAR_WRITER(WriteUByte, uint8_t, 'Z', KFbxAppendUnsigned)
KFBX_SCALAR_WRITER(WriteShort, int16_t, 'Y', KFbxAppendInteger)
KFBX_SCALAR_WRITER(WriteUShort, uint16_t, 'Y', KFbxAppendUnsigned)
KFBX_SCALAR_WRITER(WriteInt, int32_t, 'I', KFbxAppendInteger)
KFBX_SCALAR_WRITER(WriteUInt, uint32_t, 'I', KFbxAppendUnsigned)
KFBX_SCALAR_WRITER(WriteInt64, int64_t, 'L', KFbxAppendInteger)
KFBX_SCALAR_WRITER(WriteUInt64, uint64_t, 'L', KFbxAppendUnsigned)
KFBX_SCALAR_WRITER(WriteFloat, float, 'F', AppendFloatText)
KFBX_SCALAR_WRITER(WriteDouble, double, 'D', AppendDoubleText)
#undef KFBX_SCALAR_WRITER

bool KFbxFieldFile::WriteBool(bool value) { return WriteInt(value ? 1 : 0); }

// A count of 0 or less writes nothing and is no error, even with null values. After a failure
// inside the loop, the remaining calls return without output. CanWrite guards the record so that
// no error is set when no stream is open.
#define KFBX_RUN_WRITER(Name, Type, Writer)                  \
  bool KFbxFieldFile::Name(int count, const Type* values) {  \
    if (count > 0 && !values) {                              \
      if (CanWrite()) RecordError(eInvalidData, kNullValue); \
      return false;                                          \
    }                                                        \
    for (int i = 0; i < count; ++i)                          \
      Writer(values[i]);                                     \
    return CanWrite();                                       \
  }

KFBX_RUN_WRITER(WriteFloats, float, WriteFloat)
KFBX_RUN_WRITER(WriteDoubles, double, WriteDouble)
#undef KFBX_RUN_WRITER

bool KFbxFieldFile::WriteString(const char* text) {
  if (!CanWrite()) return false;
  if (!text) {
    RecordError(eInvalidData, kNullValue);
    return false;
  }
  KFbxFieldFileImpl& impl = *mImpl;
  size_t length = std::strlen(text);
  // A "Name::Class" text is stored with its parts swapped through a work
  // area of 4,095 characters; a longer one is refused in either form.
  if (length > kMaxSplitString && std::strstr(text, "::")) {
    RecordError(eInvalidData, "Write field error : String too long");
    return false;
  }
  BeginValue();
  if (impl.binary) {
    std::string stored;
    // "Cube::Model" is stored as Model, the bytes 00 01, then Cube. Both joining marks take two
    // bytes, so the size stays 11. Only the first "::" splits: "a::b::c" puts "b::c" in front. The
    // stored text holds a zero byte, so its size has to come from the string object and not from
    // strlen.
    const char* split = std::strstr(text, "::");
    if (split) {
      stored.assign(split + 2);
      stored += '\0';
      stored += '\x01';
      stored.append(text, size_t(split - text));
    } else {
      stored.assign(text, length);
    }
    if (stored.size() > size_t(INT32_MAX)) {
      RecordError(eInvalidData, "Write field error : String too long");
      return false;
    }
    const char code = 'S';
    PutBytes(&code, 1);
    PutU32(uint32_t(stored.size()));
    PutBytes(stored.data(), stored.size());
    KFbxFieldNesting& entry = impl.nesting[impl.nestingLevel];
    entry.count += 1;
    // The 5 is the type code plus the 4-byte size, so an 11-byte text adds 16.
    entry.length += uint32_t(5 + stored.size());
    impl.valueCount++;
  } else {
    std::string printed;
    if (impl.valueCount > 1) printed = ", ";
    printed += '"';
    for (const char* c = text; *c; ++c) {
      // The loop stops at the terminator, so strchr is never asked for a zero character and needs
      // no extra test, unlike in WriteChar.
      const char* escape = std::strchr(impl.escapeChars, *c);
      if (escape)
        printed += kEscapeTexts[escape - impl.escapeChars];
      else
        printed += *c;
    }
    printed += '"';
    PutBytes(printed.data(), printed.size());
    // The column counts the unescaped text.
    AdvanceColumn(int(length) + 2 + (impl.valueCount > 1 ? 2 : 0));
    // Raised only after AdvanceColumn, whose argument still reads the old count to tell whether a
    // separator was printed.
    impl.valueCount++;
  }
  CheckOutput();
  return CanWrite();
}

bool KFbxFieldFile::WriteRaw(const void* bytes, int length) {
  if (!CanWrite()) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  // Larger content has to be split by the caller into several raw values of the same field.
  if (length < 0 || length > GetMaxRawSize()) {
    RecordError(eInvalidData, "Raw data size too large for current file mode");
    return false;
  }
  if (impl.valueCount == 0) {
    RecordError(eInvalidData, kFieldNotOpened);
    return false;
  }
  // Checked before any output so that a refused value leaves no partial record.
  if (!bytes && length > 0) {
    RecordError(eInvalidData, kNullValue);
    return false;
  }
  if (impl.binary) {
    const char code = 'R';
    PutBytes(&code, 1);
    PutU32(uint32_t(length));
    PutBytes(bytes, size_t(length));
    KFbxFieldNesting& entry = impl.nesting[impl.nestingLevel];
    entry.count += 1;
    entry.length += uint32_t(5 + length);
    impl.valueCount++;
  } else {
    KString encoded;
    KFbxBase64EncodeToString(bytes, length, encoded);
    // Written in place: embedded files pass here in thousands of pieces.
    const bool separated = impl.valueCount > 1;
    if (separated) PutBytes(",\n ", 3);
    PutBytes("\"", 1);
    PutBytes(encoded.Text(), size_t(encoded.GetLen()));
    PutBytes("\"", 1);
    // Raw values count in the column but never break the line.
    impl.column += (separated ? 3 : 0) + 2 + encoded.GetLen();
    impl.valueCount++;
  }
  CheckOutput();
  return CanWrite();
}

bool KFbxFieldFile::WriteTime(KTime time) {
  // Without a valid current section the version is 0, so the time is written in seconds.
  if (GetCurrentSectionVersion() < 2001) return WriteDouble(time.GetSeconds());
  return WriteInt64(time.Get());
}

bool KFbxFieldFile::WriteTimeSpan(KTime start, KTime stop) {
  WriteTime(start);
  return WriteTime(stop);
}

// ---- Whole fields -----------------------------------------------------------------

#define KFBX_FIELD_WRITER(Name, Type, Writer)              \
  bool KFbxFieldFile::Name(const char* name, Type value) { \
    BeginField(name);                                      \
    Writer(value);                                         \
    return EndField();                                     \
  }

// The generated field writers drop the results of BeginField and the value writer. A recorded
// error stays pending, so EndField answers false for a failure in either step.
KFBX_FIELD_WRITER(WriteCharField, char, WriteChar)
KFBX_FIELD_WRITER(WriteByteField, int8_t, WriteByte)
KFBX_FIELD_WRITER(WriteUByteField, uint8_t, WriteUByte)
KFBX_FIELD_WRITER(WriteShortField, int16_t, WriteShort)
KFBX_FIELD_WRITER(WriteUShortField, uint16_t, WriteUShort)
KFBX_FIELD_WRITER(WriteIntField, int32_t, WriteInt)
KFBX_FIELD_WRITER(WriteUIntField, uint32_t, WriteUInt)
KFBX_FIELD_WRITER(WriteBoolField, bool, WriteBool)
KFBX_FIELD_WRITER(WriteInt64Field, int64_t, WriteInt64)
KFBX_FIELD_WRITER(WriteUInt64Field, uint64_t, WriteUInt64)
KFBX_FIELD_WRITER(WriteFloatField, float, WriteFloat)
KFBX_FIELD_WRITER(WriteDoubleField, double, WriteDouble)
KFBX_FIELD_WRITER(WriteStringField, const char*, WriteString)
KFBX_FIELD_WRITER(WriteTimeField, KTime, WriteTime)
#undef KFBX_FIELD_WRITER

bool KFbxFieldFile::WriteFloatsField(const char* name, int count, const float* values) {
  // With a count of 0 the field is still written, with its name and no values.
  BeginField(name);
  WriteFloats(count, values);
  return EndField();
}

bool KFbxFieldFile::WriteDoublesField(const char* name, int count, const double* values) {
  BeginField(name);
  WriteDoubles(count, values);
  return EndField();
}

bool KFbxFieldFile::WriteTimeSpanField(const char* name, KTime start, KTime stop) {
  BeginField(name);
  WriteTimeSpan(start, stop);
  return EndField();
}

bool KFbxFieldFile::WriteRawField(const char* name, const void* bytes, int length) {
  BeginField(name);
  WriteRaw(bytes, length);
  return EndField();
}

// The object name has to come before BeginBlock, which ends the field's values. The "Type" child
// opens and closes as a field of its own, so the block is then ready for further children.
bool KFbxFieldFile::BeginObjectBlock(const char* name, const char* objectName, const char* type) {
  BeginField(name);
  WriteString(objectName);
  BeginBlock();
  if (type) WriteStringField("Type", type);
  return CanWrite();
}

bool KFbxFieldFile::EndObjectBlock() {
  // EndBlock already sets the value count to 0; the EndField after it supplies the line end behind
  // the closing brace in text.
  EndBlock();
  return EndField();
}

bool KFbxFieldFile::BeginHeaderExtension() {
  BeginField("FBXHeaderExtension");
  return BeginBlock();
}

bool KFbxFieldFile::EndHeaderExtension() {
  EndBlock();
  return EndField();
}

// ---- Settings and queries ---------------------------------------------------------

bool KFbxFieldFile::IsBinary() const { return mImpl->binary; }
bool KFbxFieldFile::IsEncrypted() const { return mImpl->enciphered; }
bool KFbxFieldFile::IsBigEndian() const { return mImpl->bigEndian; }
int KFbxFieldFile::GetFileVersion() const { return mImpl->fileVersion; }

void KFbxFieldFile::SetArraysAllowed(bool allowed) {
  mImpl->arraysAllowed = allowed;
  // Overwrites whatever column limit was set before, and applies to the next text value written.
  mImpl->columnLimit = allowed ? 256 : 120;
}

bool KFbxFieldFile::IsArraysAllowed() const { return mImpl->arraysAllowed; }

void KFbxFieldFile::SetModelLayout(bool modelLayout) { mImpl->modelLayout = modelLayout; }

bool KFbxFieldFile::IsModelLayout() const { return mImpl->modelLayout; }
void KFbxFieldFile::SetCompressArrays(bool compress) { mImpl->compressArrays = compress; }
// The request is stored apart from the permission, so the two setters can be called in either
// order, and turning arrays off does not lose the request.
bool KFbxFieldFile::IsCompressingArrays() const { return mImpl->arraysAllowed && mImpl->compressArrays; }
void KFbxFieldFile::SetCompressMinSize(int size) { mImpl->compressMinSize = size; }
int KFbxFieldFile::GetCompressMinSize() const { return mImpl->compressMinSize; }
void KFbxFieldFile::SetCompressLevel(int level) { mImpl->compressLevel = level; }
int KFbxFieldFile::GetCompressLevel() const { return mImpl->compressLevel; }

int KFbxFieldFile::GetMaxRawSize() const {
  if (mImpl->binary) return 2147483647;
  // Both text limits are multiples of 3, so a full piece becomes base64 without padding: 2688
  // bytes give 3584 characters and 762 give 1016.
  return mImpl->arraysAllowed ? 2688 : 762;
}

int KFbxFieldFile::GetLastErrorCode() const { return mImpl->status.GetLastErrorID(); }
const char* KFbxFieldFile::GetLastErrorText() const { return mImpl->status.GetLastErrorText(); }
const char* KFbxFieldFile::GetDamageText() const { return mImpl->damage.c_str(); }
KFbxError& KFbxFieldFile::GetStatus() { return mImpl->status; }
void KFbxFieldFile::SetCallerFlag(bool flag) { mImpl->callerFlag = flag; }
bool KFbxFieldFile::GetCallerFlag() const { return mImpl->callerFlag; }
void KFbxFieldFile::SetStreamBufferSetting(int setting) { mImpl->streamBufferSetting = setting; }
int KFbxFieldFile::GetStreamBufferSetting() const { return mImpl->streamBufferSetting; }
bool KFbxFieldFile::IsNewStyle() const { return mImpl->newStyle; }
void KFbxFieldFile::SetNewStyle(bool newStyle) { mImpl->newStyle = newStyle; }
int KFbxFieldFile::GetCurrentSection() const { return mImpl->currentSection; }
bool KFbxFieldFile::IsSectionOpenForWriting() const { return mImpl->sectionOpenForWriting != 0; }

int KFbxFieldFile::GetSectionVersion(int index) const {
  // The negative test must come before the cast, which would turn -1 into a huge index. The answer
  // 0 for an unknown section is what makes WriteTime choose seconds.
  if (index < 0 || size_t(index) >= mImpl->sectionVersions.size()) return 0;
  return mImpl->sectionVersions[size_t(index)];
}

int KFbxFieldFile::GetCurrentSectionVersion() const { return GetSectionVersion(mImpl->currentSection); }

const KFbxTimeStamp& KFbxFieldFile::GetTimeStamp() const { return mImpl->timeStamp; }
