// The steps the FBX readers of every version share: errors, field blocks,
// property templates, opening and closing the field file.

#include "interchange/fbx/common/KFbxReaderCore.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/system/KFbxByteOrder.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxReader.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>

// The error object must not be null, since SetError writes through it without a test. None of the
// three pointers is deleted by the core.
KFbxReaderCore::KFbxReaderCore(KFbxKitManager* kitManager, KFbxImporter* kitImporter, KFbxError* status)
    : manager(kitManager), importer(kitImporter), error(status) {}

// Destroying the templates still uses the manager, so the manager has to outlive the core.
KFbxReaderCore::~KFbxReaderCore() {
  DestroyTemplates();
  ClearTakes();
}

// The core owns the take entries. Pointers obtained through GetTakeEntries to single entries are
// dead after this call.
void KFbxReaderCore::ClearTakes() {
  for (int i = 0; i < takes.GetCount(); ++i)
    KFbxDelete(takes.GetAt(i));
  takes.Clear();
}

void KFbxReaderCore::SetError(int code) { error->SetLastError(code); }

void KFbxReaderCore::SetError(int code, const char* text) {
  if (text && *text)
    error->SetLastErrorWithText(code, text);
  else
    error->SetLastError(code);
}

// A code outside 0 to eFileNotCreated becomes eUnidentifiedError, but the file's text is kept. The
// source is the member file, which is why OpenFieldFile points it at the failed file before
// calling this.
void KFbxReaderCore::SetErrorFromFile() {
  const int code = file ? file->GetLastErrorCode() : int(KFbxReader::eUnidentifiedError);
  const char* text = file ? file->GetLastErrorText() : "";
  SetError(code >= 0 && code <= KFbxReader::eFileNotCreated ? code : int(KFbxReader::eUnidentifiedError), text);
}

// True means no damage is reported, which includes the case of no open file.
bool KFbxReaderCore::CheckFileDamage() {
  const char* damage = file ? file->GetDamageText() : "";
  if (!*damage) return true;
  SetError(KFbxReader::eFileCorrupted, (KString("File is corrupted: ") + damage).Text());
  return false;
}

namespace {

// The mark that closes every binary file's footer.
constexpr unsigned char kFooterMark[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                           0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
// A footer ends with the section's version, 120 zero bytes and the mark.
constexpr size_t kFooterClose = 4 + 120 + sizeof kFooterMark;
// How far back from the end a text file is searched for its last brace.
constexpr size_t kTextTail = 4096;
// The version a text file without the header line reads as.
constexpr int kHeaderlessTextVersion = 1000;
// The header's byte-order flag and version word.
constexpr size_t kHeaderOrder = 22;
// The flag byte sits at 22 and the version word fills 23 to 26, so 22 + 1 + 4 = 27 bytes are
// needed.
constexpr size_t kHeaderSize = 27;

// The first head bytes of the file at path and, after them, its last bytes,
// at most tail; false when the file is shorter than head or does not read.
bool ReadEnds(const char* path, size_t head, size_t tail, std::string& first, std::string& last) {
  // Opening at the end lets tellg give the size. A file that does not open counts as -1, which is
  // below any head, even one of 0 bytes.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size < std::streamoff(head)) return false;
  first.assign(head, '\0');
  // The tail is limited to what follows the head, so the two never overlap: a file of 100 bytes
  // with a head of 27 gives at most 73.
  last.assign(std::min<size_t>(tail, size_t(size) - head), '\0');
  in.seekg(0);
  in.read(first.data(), std::streamsize(head));
  in.seekg(size - std::streamoff(last.size()));
  in.read(last.data(), std::streamsize(last.size()));
  return bool(in);
}

// A binary file closes with its footer when its last bytes are the footer's
// close with the header's version, whatever its length modulo 16: writers
// differ in the padding before the version (this kit aligns the word before
// it to 16 bytes, other programs the version itself).
bool EndsWithFooterClose(const char* path) {
  std::string head, tail;
  // The second test rejects files too short for both parts, that is below 27 + 140 = 167 bytes.
  if (!ReadEnds(path, kHeaderSize, kFooterClose, head, tail) || tail.size() < kFooterClose) return false;
  const auto* first = reinterpret_cast<const unsigned char*>(head.data());
  const auto* last = reinterpret_cast<const unsigned char*>(tail.data());
  const bool bigEndian = first[kHeaderOrder] != 0;
  // The header's flag gives the byte order of both words. Comparing them ties the footer to this
  // file's own version.
  if (KFbxLoadU32(last, bigEndian) != KFbxLoadU32(first + kHeaderOrder + 1, bigEndian)) return false;
  for (size_t i = 4; i < 124; ++i)
    if (last[i] != 0) return false;
  return std::memcmp(last + 124, kFooterMark, sizeof kFooterMark) == 0;
}

// A text file, which opened with every block closed, ends whole after its
// section of that name when the section is the last on its top level and
// nothing but blanks follows a closing brace.
bool EndsAfterSection(KFbxFieldFile& file, const char* name) {
  // The size of the top level is taken from the current scope, so the file must stand at its top
  // level when this is called.
  const int count = file.GetScopeFieldCount();
  if (!name || count <= 0 || KFbxCompareIgnoreCase(file.GetScopeFieldNameInFileOrder(count - 1).Text(), name) != 0)
    return false;
  std::string head, tail;
  // A head of 0 bytes asks for the tail alone. If the last 4096 bytes are all blanks, end reaches
  // 0 and the answer is false.
  if (!ReadEnds(file.GetGivenPath().Text(), 0, kTextTail, head, tail)) return false;
  size_t end = tail.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(tail[end - 1])))
    --end;
  return end > 0 && tail[end - 1] == '}';
}

// Whether the current scope holds a field with a name.
bool HasNamedField(KFbxFieldFile& file) {
  for (int i = 0, count = file.GetScopeFieldCount(); i < count; ++i)
    if (!file.GetScopeFieldNameInFileOrder(i).IsEmpty()) return true;
  return false;
}

// Why a text without the header line is no file of fields (empty when it
// is one): it holds no named field, its first words are no field (prose:
// "Shopping list"), or its first field is a web address ("see
// http://example.org", whose "values" start with "//"). Leaves the scope
// rewound.
KString TextWithoutFields(KFbxFieldFile& file) {
  if (!HasNamedField(file))
    return "Not an FBX file: it holds neither the FBX header line nor any field (\"Name: values\")";
  const KString first = file.GetScopeFieldNameInFileOrder(0);
  if (first.IsEmpty())
    return "Not an FBX file: it holds no FBX header line, and its first line is text, not a field (\"Name: "
           "values\")";
  // The colon after the address scheme ends the field name, so the rest, starting with "//", reads
  // as the first value.
  KString value;
  if (file.SelectFieldInstance(first.Text(), 0) && file.GetFieldValueCount() > 0) value = file.ReadString();
  // The selection above moved the file's position; without the rewind the caller would go on from
  // the first field instead of the start.
  file.RewindScope();
  if (value.GetLen() < 2 || value.Left(2) != "//") return KString();
  const KString address = (KString(first) += ":") += value;
  return (KString("Not an FBX file: it holds no FBX header line, and its first field is a web address (\"") +=
          address.Left(60)) += "\")";
}

}  // namespace

// Adds at most one line to warnings and sets no error, so the read itself still counts as done.
// The list of names ends with a null pointer, and finding one of them is enough.
void KFbxReaderCore::WarnWithoutLastSection(const char* const* names, KString& warnings, const char* wholeAfter) {
  if (!file) return;
  if (file->IsBinary()) {
    // The file's own check comes first; the bytes on disk are read again just when it fails.
    if (file->EndsWithFooter() || EndsWithFooterClose(file->GetGivenPath().Text())) return;
    if (!warnings.IsEmpty()) warnings += "\n";
    warnings += "The file ends without its footer: it may be cut short.";
    return;
  }
  if (!names || !*names) return;
  KString listed;
  for (const char* const* name = names; *name; ++name) {
    if (file->GetInstanceCountOf(*name) > 0) return;
    // name[1] is null at the last entry, so three names are joined as "A", "B" or "C".
    if (!listed.IsEmpty()) listed += name[1] ? ", " : " or ";
    listed += KString("\"") + *name + "\"";
  }
  if (EndsAfterSection(*file, wholeAfter)) return;
  if (!warnings.IsEmpty()) warnings += "\n";
  warnings += KString("The file ends without its ") + listed +
              " section: it may be cut short, and what followed the cut is not read.";
}

// On false no field stays selected, so LeaveFieldBlock must be called after a true answer and not
// after a false one.
bool KFbxReaderCore::EnterFieldBlock(const char* name) {
  if (!file->SelectField(name)) return false;
  if (file->EnterBlock()) return true;
  file->LeaveField();
  return false;
}

void KFbxReaderCore::LeaveFieldBlock() {
  // The block lies inside the field, so it is left first.
  file->LeaveBlock();
  file->LeaveField();
}

// Without a tally the counts are cleared, so the caller does not see values from an earlier
// request.
bool KFbxAnswerObjectCounts(const KFbxCountingObjectTally* read, KFbxObjectTally& counts) {
  if (!read) {
    counts.Clear();
    return false;
  }
  counts = *read;
  return true;
}

bool KFbxPropertyHasOwnFlags(const KFbxProperty& property) {
  // The range of 16 bits matches the loop in ApplyTemplate that copies flags; a change to one
  // needs the same change in the other.
  for (uint32_t bit = 0; bit < 16; ++bit)
    if (!property.IsFlagInherited(1u << bit)) return true;
  return false;
}

// Answers the previous file even when nothing was given, so the caller can hand the result back to
// EndDocumentRead in either case.
KFbxFieldFile* KFbxReaderCore::SwapInFile(KFbxFieldFile* given) {
  KFbxFieldFile* own = file;
  if (given) file = given;
  return own;
}

// Pairs with EndDocumentRead, which needs the value left in own. After a false answer own is not
// set and nothing was swapped, so EndDocumentRead must not follow.
bool KFbxReaderCore::BeginDocumentRead(KFbxDocument* document, KFbxFieldFile* given, KFbxFieldFile*& own) {
  if (!document) {
    SetError(KFbxReader::eStreamOptionsNotSet);
    return false;
  }
  targetScene = document->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(document) : nullptr;
  document->Emit(KFbxEventPreImport(document));
  // Templates left from an earlier read would otherwise apply to this document, and KeepTemplate
  // would refuse new ones for the same classes.
  DestroyTemplates();
  own = SwapInFile(given);
  referencesFile = file;
  // The file's own reference table is saved before the manager's replaces it two steps on, so that
  // EndDocumentRead can put it back.
  fileReferences = file ? file->GetXRefTable() : nullptr;
  KFbxXRefManager* const managerTable = manager ? manager->GetXRefManager() : nullptr;
  if (file && managerTable) file->SetXRefTable(managerTable);
  return true;
}

bool KFbxReaderCore::EndDocumentRead(KFbxDocument* document, KFbxFieldFile* own, bool ok) {
  // The table goes back to the file it was taken from, remembered apart from the member file,
  // which is reset to own below.
  if (referencesFile) referencesFile->SetXRefTable(fileReferences);
  referencesFile = nullptr;
  fileReferences = nullptr;
  file = own;
  // The closing event is sent after a successful read only, while targetScene is still set.
  if (ok) document->Emit(KFbxEventPostImport(document));
  targetScene = nullptr;
  return ok;
}

// Tries three ways in turn: a clone of the source, the source itself, or a new object. The
// template is applied in each case, and an object of a class other than classId is not returned.
KFbxObject* KFbxReaderCore::CreateTypedObject(KFbxObject* source, const KFbxClassHandle& classId, const char* name,
                                              const char* preferredClass, bool nameIndex) {
  if (!manager || !classId.IsValid()) return nullptr;
  if (source && source->Is(classId)) {
    // LoadContent is called just for a source whose content is not loaded yet. If it answers 0,
    // the source itself is used and keeps its name; otherwise a clone is made and renamed.
    if (source->IsContentLoaded() || source->LoadContent() != 0) {
      KFbxObject* clone = source->Clone(1, nullptr);
      if (clone && clone->Is(classId)) {
        clone->SetInitialAndCurrentName(name);
        clone->SetName(name);
        ApplyTemplate(clone, nameIndex);
        return clone;
      }
      // A clone of the wrong class is dropped, and control falls through to the creation of a new
      // object.
      if (clone) clone->Delete();
    } else {
      ApplyTemplate(source, nameIndex);
      return source;
    }
  }
  const KFbxClassHandle preferred =
      preferredClass && *preferredClass ? KFbxKitManager::FindClass(preferredClass) : KFbxClassHandle();
  KFbxObject* object = manager->CreateObject(preferred.IsValid() ? preferred : classId, name);
  // A registered preferred class need not derive from classId. The result is then null, which
  // ApplyTemplate accepts.
  if (object && !object->Is(classId)) {
    object->Delete();
    object = nullptr;
  }
  ApplyTemplate(object, nameIndex);
  return object;
}

// Unlike CreateTypedObject this does not compare the source's class with classId, so a result made
// from a source has the class the source gives it. classId matters when there is no source or its
// clone fails.
KFbxObject* KFbxReaderCore::CreateObjectOfClass(KFbxObject* source, const KFbxClassHandle& classId, const char* name,
                                                bool nameIndex) {
  if (source) {
    if (!source->IsContentLoaded() && source->LoadContent() == 0) {
      ApplyTemplate(source, nameIndex);
      return source;
    }
    if (KFbxObject* clone = source->Clone(1, nullptr)) {
      clone->SetInitialAndCurrentName(name);
      clone->SetName(name);
      ApplyTemplate(clone, nameIndex);
      return clone;
    }
  }
  if (!classId.IsValid() || !manager) return nullptr;
  KFbxObject* object = manager->CreateObject(classId, name);
  ApplyTemplate(object, nameIndex);
  return object;
}

// Gives an object the values and flags its class template sets itself, leaving alone what the
// object already holds. False means that there was no object, no valid class or no template.
bool KFbxReaderCore::ApplyTemplate(KFbxObject* object, bool nameIndex) {
  if (!object) return false;
  // The runtime class is the key, so an object made through a preferred class is looked up under
  // that class and not under the one asked for.
  const KFbxClassHandle classId = object->GetRuntimeClassId();
  if (!classId.IsValid()) return false;
  KFbxClassRecord* const record = classId.GetRecord();
  KFbxObject* templ = templates.Find(record);
  if (!templ) return false;
  // The index spans the whole loop and is closed after it; a return added inside the loop would
  // leave it open.
  if (nameIndex) object->RootProperty().GetRef().BeginNameIndex();
  for (KFbxProperty t = templ->GetFirstProperty(); t.IsValid(); t = templ->GetNextProperty(t)) {
    const bool ownValue = !t.IsValueInherited();
    const bool ownFlags = KFbxPropertyHasOwnFlags(t);
    // A template property that inherits everything adds nothing, so it is not created on the
    // object either.
    if (!ownValue && !ownFlags) continue;
    const KString name = t.GetHierarchicalName();
    KFbxProperty p = object->FindProperty(name.Text());
    if (p.IsValid()) {
      // The object's own value wins: with 5 in the template and 3 set on the object, 3 stays.
      if (ownValue && p.IsValueInherited()) p.CopyValue(t);
      if (ownFlags)
        for (uint32_t bit = 0; bit < 16; ++bit) {
          const uint32_t mask = 1u << bit;
          // Flags are settled bit by bit, so one set on the object survives while its inherited
          // neighbours take the template's state.
          if (p.IsFlagInherited(mask) && !t.IsFlagInherited(mask)) p.ModifyFlag(mask, t.HasFlag(mask));
        }
      continue;
    }
    const KFbxProperty parent = t.GetParent();
    KFbxProperty under = !parent.IsValid() || parent.IsRoot()
                             ? object->RootProperty()
                             : object->FindProperty(parent.GetHierarchicalName().Text());
    // The new property has to hang below the same parent as in the template; if the object lacks
    // that parent, the property is left out.
    if (!under.IsValid()) continue;
    KFbxProperty made = KFbxProperty::CreateLike(under, t);
    if (made.IsValid()) made.CopyValue(t);
  }
  if (nameIndex) object->RootProperty().GetRef().EndNameIndex();
  return true;
}

// True passes the template to the core, which deletes it in DestroyTemplates. On false the caller
// still owns it: it was null, or the class already has a template and the first one stays.
bool KFbxReaderCore::KeepTemplate(const KFbxClassHandle& classId, KFbxObject* templ) {
  KFbxClassRecord* const record = classId.GetRecord();
  auto same = [record](const auto& entry) { return entry.first == record; };
  if (!templ || std::any_of(templates.begin(), templates.end(), same)) return false;
  templates.emplace_back(record, templ);
  // Taken out of the manager's lists, the template does not show up among its objects;
  // DestroyTemplates reverses this before deleting.
  if (manager) manager->RemoveObject(templ);
  return true;
}

void KFbxReaderCore::DestroyTemplates() {
  // Listed again for the moment of its deletion, which takes it out of the
  // lists as it does any object.
  for (auto& entry : templates) {
    if (manager && entry.second) manager->AddObject(entry.second);
    KFbxIODeleteOwned(manager, entry.second);
  }
  templates.clear();
}

// The callback reads inside the open block and decides by its result whether the thumbnail is
// kept. Block and field are left in both cases, so the file's position does not depend on that
// answer.
KFbxThumbnail* KFbxReaderCore::ReadThumbnailField(const std::function<bool(KFbxThumbnail*)>& readBody) {
  KFbxFieldFile& in = *file;
  if (!manager || !in.SelectField("Thumbnail")) return nullptr;
  KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "");
  bool keep = false;
  if (thumbnail && in.EnterBlock()) {
    keep = readBody(thumbnail);
    in.LeaveBlock();
  }
  in.LeaveField();
  if (!keep && thumbnail) {
    thumbnail->Delete();
    thumbnail = nullptr;
  }
  return thumbnail;
}

// Reads from the current scope, so the caller enters the block beforehand. A missing field falls
// back to an empty string and replaces what info held.
void KFbxReaderCore::ReadMetaDataFields(KFbxDocumentInfo& info) {
  KFbxFieldFile& in = *file;
  info.mTitle = in.ReadStringField("Title", "");
  info.mSubject = in.ReadStringField("Subject", "");
  info.mAuthor = in.ReadStringField("Author", "");
  info.mKeywords = in.ReadStringField("Keywords", "");
  info.mRevision = in.ReadStringField("Revision", "");
  info.mComment = in.ReadStringField("Comment", "");
}

// Creates the field file if target is null and otherwise reuses it. On failure target is deleted
// and set to null in either case, so a caller must not keep another pointer to it.
bool KFbxReaderCore::OpenFieldFile(KFbxFieldFile*& target, const char* path, KFbxFileHeaderRecord& header, bool arrays,
                                   KFbxStream* stream) {
  if (!target) {
    target = KFbxNew<KFbxFieldFile>();
    if (!target) {
      SetError(KFbxReader::eUnidentifiedError, "Out of memory");
      return false;
    }
    // Applies to a field file created here; one passed in keeps its own setting.
    if (arrays) target->SetArraysAllowed(true);
  }
  bool opened = false;
  if (stream) {
    fileName = stream->GetFileName();
    opened = target->OpenStream(stream, &header);
  } else {
    fileName = KFbxCleanPath(KFbxGetAbsolutePath(path ? path : "").Text());
    opened = target->Open(fileName.Text(), &header);
  }
  // A text without the header line (read as the oldest version) that does
  // not start with a named field ("Name:"; other words read as a field
  // without a name) is no FBX file at all: any text file would read as an
  // empty scene.
  const KString notFields = opened && !target->IsBinary() && target->GetFileVersion() == kHeaderlessTextVersion
                                ? TextWithoutFields(*target)
                                : KString();
  const bool structureless = !notFields.IsEmpty();
  if (opened && !structureless) return true;
  KFbxFieldFile* failed = target;
  KFbxFieldFile* current = file;
  // SetErrorFromFile reads the member file, so the failed one stands there for the moment. This
  // happens before the deletion because the error text comes from that file.
  file = failed;
  if (structureless)
    SetError(KFbxReader::eFileCorrupted, notFields.Text());
  else
    SetErrorFromFile();
  // A file refused for its content did open, so it is closed first; one that failed to open skips
  // this.
  if (structureless) failed->Close();
  // If the member file was the failed one it becomes null, since putting the old pointer back
  // would leave it pointing at deleted memory.
  file = current == failed ? nullptr : current;
  target = nullptr;
  KFbxDelete(failed);
  return false;
}

// The field file is deleted and target set to null on every path, even when closing fails. With
// checkOpen, a file not open for reading counts as an error.
bool KFbxReaderCore::CloseFieldFile(KFbxFieldFile*& target, bool checkOpen) {
  if (!target || (checkOpen && !target->IsOpenForRead())) {
    if (target) KFbxDelete(target);
    target = nullptr;
    SetError(KFbxReader::eFileNotOpened);
    return false;
  }
  const bool closed = target->Close();
  if (!closed) {
    if (target->GetLastErrorCode() == KFbxFieldFile::eFileNotOpened)
      SetError(KFbxReader::eFileNotOpened);
    else
      SetError(KFbxReader::eUnidentifiedError, target->GetLastErrorText());
  }
  // The deletion waits until the error code and text have been read from the file.
  KFbxDelete(target);
  target = nullptr;
  return closed;
}

// Matches the sub-type exactly, with a version where the row names one: "Mesh" is found for major
// 6 and not for 7, "Light" for both. On false the two outputs are left as they were.
bool KFbxFindAttributeClass(const KString& subType, int major, const char*& className, const char*& preferredClass) {
  // Major version 0: both versions.
  static const struct {
    const char* subType;
    const char* className;
    const char* preferredClass;
    int major;
  } kAttributeClasses[] = {
      {"CachedEffect", "KFbxCachedEffect", "", 7},
      {"LodGroup", "KFbxLodGroup", "", 0},
      {"Null", "KFbxNull", "", 0},
      {"Marker", "KFbxMarker", "", 0},
      {"OpticalMarker", "KFbxMarker", "", 0},
      {"IKEffector", "KFbxMarker", "", 0},
      {"FKEffector", "KFbxMarker", "", 0},
      {"Root", "KFbxSkeleton", "", 0},
      {"Limb", "KFbxSkeleton", "", 0},
      {"LimbNode", "KFbxSkeleton", "", 0},
      {"Effector", "KFbxSkeleton", "", 0},
      {"Nurb", "KFbxNurb", "", 6},
      {"Patch", "KFbxPatch", "", 6},
      {"Mesh", "KFbxMesh", "", 6},
      {"Light", "KFbxLight", "TVLQLightDefinition", 0},
      {"Camera", "KFbxCamera", "", 0},
      {"CameraStereo", "KFbxCameraStereo", "", 0},
      {"CameraSwitcher", "KFbxCameraSwitcher", "", 0},
      {"Optical", "KFbxOpticalReference", "", 0},
  };
  for (const auto& row : kAttributeClasses)
    if ((row.major == 0 || row.major == major) && subType == KString(row.subType)) {
      className = row.className;
      preferredClass = row.preferredClass;
      return true;
    }
  return false;
}

// The comparison respects case and needs a name that is not null.
bool KFbxIsProducerCameraName(const char* name) {
  static const char* const kProducerCameraNames[] = {"Producer Perspective", "Producer Top",  "Producer Bottom",
                                                     "Producer Front",       "Producer Back", "Producer Right",
                                                     "Producer Left"};
  for (const char* producer : kProducerCameraNames)
    if (std::strcmp(name, producer) == 0) return true;
  return false;
}

// 7305 splits into 7, 3 and 5, since 305 / 100 is 3 and 7305 % 100 is 5.
void KFbxSplitFileVersion(int version, int& major, int& minor, int& revision) {
  major = version / 1000;
  minor = version % 1000 / 100;
  revision = version % 100;
}

int KFbxSectionZeroVersion(KFbxFieldFile* file) {
  if (!file) return 0;
  const int version = file->GetSectionVersion(0);
  // A section without a version of its own, 0 or less, falls back to the version of the file.
  return version > 0 ? version : file->GetFileVersion();
}

void KFbxTakeCameraResolution(KFbxReader& reader, const KFbxCameraResolution& resolution, bool byMode) {
  // byMode picks which of the two names has to be present; both are passed on. An incomplete
  // resolution is dropped without an error.
  const KString& named = byMode ? resolution.resolutionMode : resolution.cameraName;
  if (resolution.valid && resolution.width != 0.0 && resolution.height != 0.0 && !named.IsEmpty())
    reader.SetCameraResolutionInfo(resolution.cameraName.Text(), resolution.resolutionMode.Text(), resolution.width,
                                   resolution.height);
}

bool KFbxReadDocumentNotified(KFbxReader& reader, KFbxReaderCore& core, KFbxDocument* document,
                              const std::function<bool()>& read) {
  if (!document) {
    core.SetError(KFbxReader::eStreamOptionsNotSet);
    return false;
  }
  const bool scene = document->Is(KFbxScene::ClassId());
  if (scene) reader.NotifyPluginsBeforeRead(document);
  const bool result = read();
  // The second notice follows a failed read too, so plugins that were told of the start also hear
  // of the end.
  if (scene) reader.NotifyPluginsAfterRead(document);
  return result;
}

void KFbxFieldFileReader::SetIOSettings(KFbxIOSettings* settings) {
  KFbxReader::SetIOSettings(settings);
  // The core holds its own pointer to the settings, so it has to be renewed along with the base
  // class's.
  if (mCore) mCore->settings = settings;
}

bool KFbxFieldFileReader::OpenFile(const char* fileName, int flags) {
  if (mCore) {
    // Both wishes are stored before the file is opened, so that they already hold during the
    // opening.
    mCore->readGlobalSettingsAtOpen = (flags & eReadGlobalSettings) != 0;
    mCore->readCountsAtOpen = (flags & eReadObjectCounts) != 0;
  }
  return OpenFileByName(fileName);
}

void KFbxFieldFileReader::GetVersionNumbers(int& major, int& minor, int& revision) {
  // Without a core or an open file the version counts as 0, and all three numbers come out as 0.
  KFbxSplitFileVersion(KFbxSectionZeroVersion(mCore ? mCore->file : nullptr), major, minor, revision);
}

KFbxIOSettings* KFbxFieldFileReader::ImporterSettings(KFbxImporter* importer) { return importer->GetIOSettings(); }

// The list belongs to the core and is not a copy, so it changes with the core's takes and ends
// with it.
KPtrArray<KFbxTakeEntry*>* KFbxFieldFileReader::GetTakeEntries() { return mCore ? &mCore->takes : nullptr; }

void KFbxFieldFileReader::SetProgressMeter(KFbxProgress* progress) {
  if (mCore) mCore->progress = progress;
}
