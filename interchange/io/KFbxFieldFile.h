#pragma once
// KFbxFieldFile: the low-level FBX file object. Writers describe a scene as a
// tree of named fields, each with an ordered list of typed values and, when it
// opens a block, nested child fields; this object encodes the tree as a binary
// FBX container or as ASCII FBX text, streaming values out as they come and
// fixing binary record headers up in place by seeking back.
//
// Protocol: a field with children is BeginField, values, BeginBlock, the
// children, EndBlock, EndField; a field without children BeginField, values,
// EndField. Create opens the file and writes the file header, the
// "FBXHeaderExtension" block and the start of section 0; Close ends the
// section (binary: top-level null record and footer) and closes the file.
//
// Status: every failure is recorded in GetStatus() (codes below) and is
// sticky: once a code is recorded, every later field and value writer returns
// at once without output, so the first error is what the caller reports.
// Neither Close nor a new Create clears it; GetStatus().ClearLastError() does.
// Field and value writers answer true while no error is pending. Close answers
// false when the stream could not be flushed or closed (e.g. a full device).
//
// Numbers are written little-endian (byte-reversed in a big-endian file); the
// ASCII form prints numbers in the C locale whatever the process locale.
// One thread at a time; no locks.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"
#include "interchange/io/KFbxTimeStamp.h"

#include <cstdint>
#include <string>
#include <vector>
#include <memory>

class KFbxStream;
class KFbxWriter;
class KFbxXRefManager;
struct KFbxFieldFileImpl;
struct KFbxFileHeaderRecord;

class KFbxFieldFile {
public:
  // Status codes (texts in GetStatus()'s table).
  enum EError {
    eFileCorrupted = 0,
    eFileVersionNotSupportedYet = 1,
    eFileVersionNotSupportedAnymore = 2,
    eFileNotOpened = 3,
    eFileNotCreated = 4,
    eDirectoryNotCreated = 5,
    eCrcCheckFailed = 6,
    eSectionDoesNotExist = 7,
    eOperationCanceled = 8,
    eCountError = 9,
    eInvalidData = 10,
    eNoSpaceLeftOnDevice = 11,
    eReadError = 12,
    eErrorCount = 13
  };

  KFbxFieldFile();
  virtual ~KFbxFieldFile();
  KFbxFieldFile(const KFbxFieldFile&) = delete;
  KFbxFieldFile& operator=(const KFbxFieldFile&) = delete;

  // ---- Creating and closing -------------------------------------------
  // CreateForWrite with the header record's version (0 without a record,
  // giving 7200), then WriteFileStart. A path whose extension is neither
  // "fbx" nor "tmp" (any case) gets ".fbx". An existing file at the path is
  // replaced. A binary file with the password enabled is enciphered: after
  // the header extension come a top-level null record, a 160-byte key
  // block (random bytes; the Twofish key is its bytes 38 to 53) and then
  // every further byte enciphered (KFbxCryptStream). ASCII files are never
  // enciphered. The key travels with the file: this keeps the content from
  // casual readers, nothing more.
  bool Create(const char* path, KFbxWriter* writer, bool binary, bool passwordEnabled, KFbxFileHeaderRecord* header);
  bool CreateForWrite(const char* path, KFbxWriter* writer, int version, bool binary, bool passwordEnabled);
  // As Create into the caller's block of size bytes (not owned): the file
  // reaches the block on Close, which hands back its length; a file that
  // does not fit leaves the block untouched and Close answers false with
  // code 11. False for a null block.
  bool CreateMemory(void* block, size_t size, KFbxWriter* writer, bool binary, bool passwordEnabled,
                    KFbxFileHeaderRecord* header);
  // File header (binary header or ASCII comment lines), header extension
  // block, start of section 0 (binary: its identity fields).
  bool WriteFileStart(KFbxFileHeaderRecord* header);
  void WriteHeaderExtension(KFbxFileHeaderRecord* header);
  void WriteHeaderExtensionBlock(KFbxFileHeaderRecord* header);
  // Ends the section being written (binary: top-level null record, footer).
  void EndSection();
  // Starts a further section after the last one of a binary file created
  // for writing (its section identity is written); false for an ASCII file,
  // a file not created for writing, or while a section is current.
  // Appending to an existing file opened for reading is not available.
  bool AppendSection(bool replaceLast = false);
  // Opens an existing binary file so that further sections can be appended
  // (AppendSection, then Close): its bytes are copied into a sibling
  // temporary file, written after, and renamed over the file only on a
  // clean Close, so a failure leaves the file as it was. False, with the
  // file untouched, for an ASCII or enciphered file, anything but a regular
  // file, a file without its owner's write permission, or a file the user
  // may not write.
  bool OpenForAppend(const char* path);
  // Writes the top-level field "NodeId" of a password-protected file: a
  // salted one-way verifier of the password ("pbkdf2-sha256$iterations$salt
  // $hash", PBKDF2-HMAC-SHA-256), never the password itself. Binary files
  // only, a non-empty password, once per section (false otherwise; an ASCII
  // file records code 4, its content could not be protected).
  bool WritePasswordValue(const char* password);
  // True when no password value is pending for the selected section or the
  // password matches it (the pending flag is then cleared).
  bool CheckPassword(const char* password);
  // A password value ("NodeId", or the older "Param2a") is pending.
  bool IsPasswordProtected() const;
  // Ends the section, closes the stream and resets the object (status kept).
  // True when the stream flushed and closed cleanly; true when nothing was
  // open. A file written beside its target reaches the disk and replaces the
  // target only then; a failure leaves the target as it was, with its
  // reason as the last error.
  bool Close();
  // Close of a file created in memory: *block and *size are the caller's
  // block and the file's length (null and 0 for any other file or when the
  // file did not fit).
  bool Close(void** block, size_t* size);
  // Replaces the file at path (".fbx" appended when its extension is not
  // "fbx") by its freshly written copy, the same name with the extension
  // ".tmp": the copy reaches the disk and is renamed over the file in one
  // step, so a failure leaves the file as it was. Nothing else is removed.
  // False, with the reason in *message when given: "Can't overwrite <file>.
  // File is read-only." when the file exists, the renaming message when
  // neither exists or the copy cannot take the name of a missing file.
  static bool SaveSafely(const char* path, KString* message = nullptr);
  // Closes the stream and resets the object without placing the file: a
  // file written beside its target is removed and the target left as it was.
  void Abandon();

  // ---- Field structure ---------------------------------------------------
  bool BeginField(const char* name);
  bool EndField();
  bool BeginBlock();
  bool EndBlock();
  // ASCII only: a comment line; binary files ignore it.
  bool WriteComment(const char* text);

  // ---- Values --------------------------------------------------------------
  bool WriteChar(char value);
  bool WriteByte(int8_t value);
  bool WriteUByte(uint8_t value);
  bool WriteShort(int16_t value);
  bool WriteUShort(uint16_t value);
  bool WriteInt(int32_t value);
  bool WriteUInt(uint32_t value);
  bool WriteBool(bool value);
  bool WriteInt64(int64_t value);
  bool WriteUInt64(uint64_t value);
  bool WriteFloat(float value);
  bool WriteFloats(int count, const float* values);
  bool WriteFloat3(const float* values) { return WriteFloats(3, values); }
  bool WriteFloat4(const float* values) { return WriteFloats(4, values); }
  bool WriteDouble(double value);
  bool WriteDoubles(int count, const double* values);
  bool WriteDouble3(const double* values) { return WriteDoubles(3, values); }
  bool WriteDouble4(const double* values) { return WriteDoubles(4, values); }
  // Binary: a text holding "::" is stored with the parts before and after
  // the first "::" swapped and joined by the bytes 0x00 0x01.
  bool WriteString(const char* text);
  bool WriteString(const KString& text) { return WriteString(text.Text()); }
  // At most GetMaxRawSize() bytes; ASCII writes them as quoted base64.
  bool WriteRaw(const void* bytes, int length);
  // Seconds as 'D' when no section is current or its version is below
  // 2001, else the tick count as 'L'.
  bool WriteTime(KTime time);
  bool WriteTimeSpan(KTime start, KTime stop);

  // Typed arrays (FBX 7): rows of valuesPerRow elements, row k at
  // data + k x stride bytes (stride 0: contiguous). Refused unless arrays
  // are allowed. Compressed with zlib when IsCompressingArrays() and the
  // array has at least GetCompressMinSize() bytes and more than 1023.
  bool WriteByteArray(int rows, const int8_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteUByteArray(int rows, const uint8_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteBoolArray(int rows, const bool* data, int valuesPerRow = 1, int stride = 0);
  bool WriteShortArray(int rows, const int16_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteUShortArray(int rows, const uint16_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteIntArray(int rows, const int32_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteUIntArray(int rows, const uint32_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteFloatArray(int rows, const float* data, int valuesPerRow = 1, int stride = 0);
  bool WriteInt64Array(int rows, const int64_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteUInt64Array(int rows, const uint64_t* data, int valuesPerRow = 1, int stride = 0);
  bool WriteDoubleArray(int rows, const double* data, int valuesPerRow = 1, int stride = 0);

  // ---- Whole fields: BeginField, the value(s), EndField --------------------
  bool WriteCharField(const char* name, char value);
  bool WriteByteField(const char* name, int8_t value);
  bool WriteUByteField(const char* name, uint8_t value);
  bool WriteShortField(const char* name, int16_t value);
  bool WriteUShortField(const char* name, uint16_t value);
  bool WriteIntField(const char* name, int32_t value);
  bool WriteUIntField(const char* name, uint32_t value);
  bool WriteBoolField(const char* name, bool value);
  bool WriteInt64Field(const char* name, int64_t value);
  bool WriteUInt64Field(const char* name, uint64_t value);
  bool WriteFloatField(const char* name, float value);
  bool WriteFloatsField(const char* name, int count, const float* values);
  bool WriteFloat3Field(const char* name, const float* values) { return WriteFloatsField(name, 3, values); }
  bool WriteFloat4Field(const char* name, const float* values) { return WriteFloatsField(name, 4, values); }
  bool WriteDoubleField(const char* name, double value);
  bool WriteDoublesField(const char* name, int count, const double* values);
  bool WriteDouble3Field(const char* name, const double* values) { return WriteDoublesField(name, 3, values); }
  bool WriteDouble4Field(const char* name, const double* values) { return WriteDoublesField(name, 4, values); }
  bool WriteStringField(const char* name, const char* text);
  bool WriteKStringField(const char* name, const KString& text) { return WriteStringField(name, text.Text()); }
  bool WriteTimeField(const char* name, KTime time);
  bool WriteTimeSpanField(const char* name, KTime start, KTime stop);
  bool WriteRawField(const char* name, const void* bytes, int length);

  // BeginField(name), WriteString(objectName), BeginBlock, then, when type is
  // given, the child field "Type" holding it.
  bool BeginObjectBlock(const char* name, const char* objectName, const char* type = nullptr);
  bool EndObjectBlock();
  bool BeginHeaderExtension();
  bool EndHeaderExtension();

  // ---- Reading ---------------------------------------------------------------
  // Opens a binary or ASCII file for reading: checks its header, reads the
  // "FBXHeaderExtension" (its "FBXVersion" becomes the file version; into
  // header when given, whose ReadExtraData result becomes the result),
  // builds the section table of a binary file from its footers and selects
  // section 0. FBX 7 files open only after SetArraysAllowed(true); later
  // majors and binary 7.5 and above never (code 1, "FBX file version 7.2.0
  // is not supported in this product"). Every length, offset, count and
  // nesting depth in the file is checked against the file's size; a damaged
  // file, or a binary section whose identity does not check out, fails with
  // code 0 (eFileCorrupted), an unsupported version with code 1, an
  // unreadable file with code 3. A file that is neither binary nor starts
  // with the ASCII header line is read as ASCII of version 1000. An enciphered file ("EncryptionType" 1) is deciphered
  // after its key block; with verify, its whole-file CRC-32 trailer is
  // checked first (code 6, "CRC check failed"). A section carrying a
  // password value opens; see IsPasswordProtected and CheckPassword.
  bool Open(const char* path, KFbxFileHeaderRecord* header = nullptr) { return Open(path, header, false); }
  bool Open(const char* path, KFbxFileHeaderRecord* header, bool verify);
  bool OpenForRead(const char* path, KFbxFileHeaderRecord* header = nullptr) { return Open(path, header); }
  // Open of the folder form when a folder path + ".fbd" exists (its
  // "Project.txt", else its "Project.bin"), else of the path itself. Strict:
  // an ASCII file without its header line fails with code 0 and "File is
  // corrupted <path>".
  bool OpenFolderOrFile(const char* path, KFbxFileHeaderRecord* header = nullptr);
  // Open of the content of a caller's stream, read from its start (the
  // stream stays the caller's, open and unchanged but for its position);
  // its file name, "" for a memory stream, becomes the given path. The
  // stream's open kind gives the open mode: read 0, write and append 1,
  // read/write 2; any other kind fails without an error code. Strict as
  // OpenFolderOrFile; a stream that reads nothing fails with code 0.
  bool OpenStream(KFbxStream* stream, KFbxFileHeaderRecord* header = nullptr, bool verify = false);
  // The open mode: 0 read, 1 write, 2 read/write.
  int GetOpenMode() const;
  bool IsOpenForRead() const;
  // Selects section 0 (SelectFirstSection) or section index + 1 of the file
  // open for reading: false while a section is current (EndSection leaves
  // it), code 7 for a section that does not exist, code 0 for one that does
  // not read or fails its identity check.
  bool SelectFirstSection();
  bool SelectAppendedSection(int index);
  // Number of sections - 1 when there are at least two, else 0.
  int GetLastSectionIndex() const;

  // Field navigation in the current scope (see the reading protocol of the
  // file readers: SelectField, values, EnterBlock ... LeaveBlock, LeaveField).
  bool SelectField(const char* name);
  bool SelectFieldInstance(const char* name, int instance);
  bool SelectFieldByIndex(int index, int instance);
  void LeaveField();
  void RewindScope();
  int GetScopeFieldCount();
  // The index'th distinct name of the scope in case-ignoring sorted order
  // (the order SelectFieldByIndex uses), and in the order of the names'
  // first occurrences in the file.
  KString GetScopeFieldName(int index);
  KString GetScopeFieldNameInFileOrder(int index);
  int GetInstanceCountOf(const char* name);
  bool HasBlock();
  // False when the current occurrence has no block, or (code 0) when the
  // block is damaged; the child scope is current either way.
  bool EnterBlock();
  void LeaveBlock();
  int GetFieldValueCount();
  int GetRemainingValueCount();
  char PeekValueType();

  // Value readers: the value at the cursor, which then moves on; the
  // neutral value (0, empty, null) when there is none.
  char ReadChar();
  int8_t ReadByte();
  uint8_t ReadUByte();
  int16_t ReadShort();
  uint16_t ReadUShort();
  int32_t ReadInt();
  uint32_t ReadUInt();
  bool ReadBool() { return ReadInt() != 0; }
  int64_t ReadInt64();
  uint64_t ReadUInt64();
  float ReadFloat();
  double ReadDouble();
  void ReadFloats(float* out, int count);
  void ReadFloat3(float* out) { ReadFloats(out, 3); }
  // Every value left in the field, each as ReadInt / ReadDouble would give
  // it, in one pass (long value lists); out is replaced.
  void ReadRemainingInts(std::vector<int32_t>& out);
  void ReadRemainingDoubles(std::vector<double>& out);
  void ReadFloat4(float* out) { ReadFloats(out, 4); }
  void ReadDoubles(double* out, int count);
  void ReadDouble3(double* out) { ReadDoubles(out, 3); }
  void ReadDouble4(double* out) { ReadDoubles(out, 4); }
  KString ReadString();
  // Valid until the next conversion of the same occurrence or until its
  // scope goes; null and 0 when missing.
  const void* ReadRaw(int& size);
  // A binary 'L' value is a tick count, any other binary value seconds; in
  // ASCII, seconds before section version 2001 (or outside a section), ticks
  // from it on.
  KTime ReadTime();
  void ReadTimeSpan(KTime& start, KTime& stop);

  // Typed arrays: count 0 and a non-null empty area when the value is not
  // an array of that type or is damaged; lifetime as ReadRaw.
  const int8_t* ReadByteArray(int& count);
  const uint8_t* ReadUByteArray(int& count);
  const bool* ReadBoolArray(int& count);
  const int16_t* ReadShortArray(int& count);
  const uint16_t* ReadUShortArray(int& count);
  const int32_t* ReadIntArray(int& count);
  const uint32_t* ReadUIntArray(int& count);
  const float* ReadFloatArray(int& count);
  const int64_t* ReadInt64Array(int& count);
  const uint64_t* ReadUInt64Array(int& count);
  const double* ReadDoubleArray(int& count);

  // Field readers: SelectField, the value, LeaveField; the default when absent.
  char ReadCharField(const char* name, char value = 0);
  int8_t ReadByteField(const char* name, int8_t value = 0);
  uint8_t ReadUByteField(const char* name, uint8_t value = 0);
  int16_t ReadShortField(const char* name, int16_t value = 0);
  uint16_t ReadUShortField(const char* name, uint16_t value = 0);
  int32_t ReadIntField(const char* name, int32_t value = 0);
  uint32_t ReadUIntField(const char* name, uint32_t value = 0);
  bool ReadBoolField(const char* name, bool value = false) { return ReadIntField(name, value ? 1 : 0) != 0; }
  int64_t ReadInt64Field(const char* name, int64_t value = 0);
  uint64_t ReadUInt64Field(const char* name, uint64_t value = 0);
  float ReadFloatField(const char* name, float value = 0.0f);
  double ReadDoubleField(const char* name, double value = 0.0);
  KString ReadStringField(const char* name, const char* value = "");
  void ReadFloatsField(const char* name, float* out, const float* defaults, int count);
  void ReadDoublesField(const char* name, double* out, const double* defaults, int count);
  void ReadFloat3Field(const char* name, float* out, const float* defaults) { ReadFloatsField(name, out, defaults, 3); }
  void ReadFloat4Field(const char* name, float* out, const float* defaults) { ReadFloatsField(name, out, defaults, 4); }
  void ReadDouble3Field(const char* name, double* out, const double* defaults) {
    ReadDoublesField(name, out, defaults, 3);
  }
  void ReadDouble4Field(const char* name, double* out, const double* defaults) {
    ReadDoublesField(name, out, defaults, 4);
  }
  const void* ReadRawField(const char* name, int& size);
  KTime ReadTimeField(const char* name);
  void ReadTimeSpanField(const char* name, KTime& start, KTime& stop);

  // ---- Settings and queries --------------------------------------------------
  bool IsBinary() const;
  bool IsEncrypted() const;
  bool IsBigEndian() const;
  int GetFileVersion() const;
  // Also sets the ASCII column limit: 256 when allowed, 120 otherwise.
  void SetArraysAllowed(bool allowed);
  bool IsArraysAllowed() const;
  // Legacy content written into or read from this file: the model layout
  // (every model a top-level "Model" field; the default) or the object layout.
  void SetModelLayout(bool modelLayout);
  bool IsModelLayout() const;
  void SetCompressArrays(bool compress);
  // True only when arrays are allowed and compression is requested.
  bool IsCompressingArrays() const;
  void SetCompressMinSize(int size);
  int GetCompressMinSize() const;
  void SetCompressLevel(int level);
  int GetCompressLevel() const;
  // 2147483647 (binary), 2688 (ASCII with arrays allowed), 762 (ASCII).
  int GetMaxRawSize() const;
  // The piece size of embedded file content: 524,288 bytes in a binary file
  // (copied into one raw value), GetMaxRawSize() in an ASCII one (one
  // base64 raw value per piece).
  int GetRawChunkSize() const;

  // ---- Media folders and embedded file content -------------------------------
  // The external-reference table consulted for media folders (borrowed;
  // kept across opens; null: none).
  void SetXRefTable(KFbxXRefManager* manager);
  KFbxXRefManager* GetXRefTable() const;
  void SetMediaFolder(const char* folder);
  const KString& GetMediaFolder() const;
  // The media folder, found or (create) made: with a reference table the
  // first usable of the project folder's ".fbm" folder, the table's
  // "EmbeddedFileProject" (hashed sub-folder), the ".fbm" folder beside the
  // file, the table's "TemporaryFileProject", the temporary folder; else,
  // and when none serves, the side folder path + ".fbm/". Always ends with
  // "/"; empty when none is set and create is off or nothing can be made.
  KString GetMediaFolderPath(bool create, const char* projectFolder = nullptr);
  // media folder + "templates" + one sub-folder per dot-separated part of
  // the name but the last ("x.y.z": templates/x/y), each made when missing.
  KString GetTemplatesFolder(const char* name, bool create);
  // given path + extension + "/", made when create (code 5, "Unable to
  // create directory %s", when that fails; the name is answered anyway).
  KString GetSideFolder(bool create, const char* extension);
  KString GetFbdFolder(bool create) { return GetSideFolder(create, ".fbd"); }
  // The open field's value(s) with the bytes of the file at source (else at
  // alternative): binary one raw value copied in GetRawChunkSize() pieces,
  // ASCII one base64 raw value per piece. A source already embedded in this
  // file writes nothing (true); an unreadable one false, nothing written.
  bool EmbedFileContent(const char* source, const char* alternative);
  bool WriteFileContent(const char* absolute, const char* relative) { return EmbedFileContent(absolute, relative); }
  // Writes the current field's raw values to a file named for the last
  // component of source (sanitised: never a path, never "." or ".."),
  // created afresh (O_CREAT | O_EXCL | O_NOFOLLOW) in targetFolder, else in
  // the media folder, else (file without path) in a private folder made
  // with mkdtemp. A name already extracted goes to the first free numbered
  // sub-folder ("1/", "2/", ...); an existing regular file there is used
  // unchanged. Empty content deletes the file and fails. On success source
  // becomes the file's path, relative its path relative to the file's
  // folder, and written whether bytes were written.
  virtual bool ExtractEmbeddedFile(KString& source, KString& relative, const char* targetFolder, bool* written);
  bool IsExtractingMedia() const;
  const KString& GetBaseName() const;
  const KString& GetGivenPath() const;
  // name joined to the file's folder / the path relative to it.
  const KString& GetPathInFileFolder(const char* name);
  const KString& GetRelativePath(const char* path);
  int GetLastErrorCode() const;
  const char* GetLastErrorText() const;
  // Reading: the first damage met since the file was opened, naming the
  // field and where it lies: an array whose count, length or compressed
  // data disagree, or a nested block that does not parse (a damaged value
  // reads as empty, a damaged block cannot be entered). Empty while none.
  const char* GetDamageText() const;
  // Reading a binary file: true when the file ends with a section footer
  // (the last 144 bytes of a length that is a multiple of 16 close with the
  // footer mark), as every binary writer leaves it.
  bool EndsWithFooter() const;
  KFbxError& GetStatus();
  void SetCallerFlag(bool flag);
  bool GetCallerFlag() const;
  void SetStreamBufferSetting(int setting);
  int GetStreamBufferSetting() const;
  bool IsNewStyle() const;
  void SetNewStyle(bool newStyle);
  int GetCurrentSection() const;
  bool IsSectionOpenForWriting() const;
  int GetSectionVersion(int index) const;
  int GetCurrentSectionVersion() const;
  // The creation time of the file being written.
  const KFbxTimeStamp& GetTimeStamp() const;

private:
  void ResetState(bool keepSettings);
  bool CloseAndReset(bool keepSettings, void** block = nullptr, size_t* size = nullptr);
  // Syncs temp and renames it over target; false with the reason in *why.
  static bool SaveSafely(const std::string& temp, const std::string& target, std::string* why);
  bool CanWrite() const;
  void RecordError(int code, const char* text = nullptr);
  void CheckOutput();
  // Binary helpers.
  void PutBytes(const void* bytes, size_t size);
  void PutNumber(const void* value, size_t size);
  void PutU32(uint32_t value);
  void PatchNesting(int64_t position);
  void WriteNullRecord();
  bool BeginValue();
  void BinaryValue(char code, const void* payload, size_t size);
  // ASCII helpers.
  void PutText(const char* text);
  void PutTabs(int count);
  void AsciiValue(const char* text, const char* separator);
  void AdvanceColumn(int printed);
  void WriteSectionIdentity();
  bool SelectSection(int index);
  // Open's work; a strict open refuses an ASCII file without its header line
  // (code 0), another takes it as version 1000.
  bool OpenChecked(const char* path, KFbxFileHeaderRecord* header, bool verify, bool strict);
  // OpenChecked and OpenStream after the file's bytes are loaded.
  bool OpenLoaded(KFbxFileHeaderRecord* header, bool verify, bool strict);
  bool ReadHeaderExtension(KFbxFileHeaderRecord* header);
  void BuildSectionTable();
  bool SectionIdentityHolds(int index);
  void WriteSectionFooter();
  void StartEncipheredSection();
  bool DecipherLoadedFile(bool verify);
  bool ExtractInto(const std::string& folder, const KString& fileName, bool& written, std::string& path,
                   bool& noContent);
  template <typename T> bool WriteArray(char code, int width, int rows, const T* data, int valuesPerRow, int stride);

  std::unique_ptr<KFbxFieldFileImpl> mImpl;
};

// One file-name component made from a name found in a file (an embedded
// file's name): its last component after either separator, control
// characters and ':' replaced by '_'; "", "." and ".." become "_".
KString KFbxSanitizeMediaName(const char* name);
// Maps a requested file version to a writable one (5800, 6100, 7100, 7200):
// 7000 and 7099 give 7100; any other unknown value gives 7200.
int KFbxMapWriteVersion(int version);
// Recognises the first line of an ASCII FBX file (";", a word, a version
// "major.minor.revision" or "major.minor", then "project file" in any case)
// and answers its version in version; false when the line is not a header.
bool KFbxParseAsciiHeaderLine(const char* line, int& version);
// The kit's creator text, with " build=" and the build number when asked.
KString KFbxGetCreatorText(bool withBuild);
// The 16-byte file identity of a section ("FileId") and its footer code, both
// made from the creation time.
void KFbxMakeFileId(const KFbxTimeStamp& stamp, unsigned char out[16]);
void KFbxMakeFooterCode(const KFbxTimeStamp& stamp, unsigned char out[16]);
// True when a section's identity (its "FileId", or a "Source" text) and the
// footer code after its records unmix, with the section's "CreationTime",
// to the same value.
bool KFbxSectionIdentityMatches(const unsigned char identity[16], const unsigned char footer[16],
                                const KFbxTimeStamp& stamp);

// Gives up the write of the field file a writer holds: a file the writer owns
// is abandoned (its target left as it was) and freed; a file lent by the
// caller stays the caller's to end. The holder's pointer and flag are
// cleared.
void KFbxAbandonHeldFile(KFbxFieldFile*& file, bool& owned);
