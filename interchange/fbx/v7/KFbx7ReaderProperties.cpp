// The FBX 7 reader's "Definitions" (counts at open, types and property
// templates at read time), "Properties70" blocks with their "P" records,
// blobs, "ObjectFlags" and the application of property templates.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/time/KTime.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOOwnedObject.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Records of these types carry no value after their flags, so ReadPropertyBlock creates the
// property, applies the flags and stops there. The names are compared without regard to case.
bool IsValueless(const KFbxDataType& type) {
  const char* name = type.GetName();
  return strcasecmp(name, "Action") == 0 || strcasecmp(name, "event") == 0 || strcasecmp(name, "Compound") == 0;
}

// The data type of a "P" record: the data type name when given, else the
// type name, each as a registered type, else the type name's file alias.
KFbxDataType RecordDataType(const KString& typeName, const KString& dataTypeName) {
  // If neither lookup knows the type, the invalid result makes ReadPropertyBlock skip the record.
  KFbxDataType type = KFbxFindDataType(dataTypeName.IsEmpty() ? typeName.Text() : dataTypeName.Text());
  if (!type.IsValid()) type = KFbxDataType::FindByFileName(typeName.Text());
  return type;
}

// The object's property of a hierarchical name, made when missing: under the
// root for a plain name, under the named parent for "parent|child" (invalid
// when the parent is missing).
KFbxProperty FindOrCreateProperty(KFbxObject* object, const KString& name, const KFbxDataType& type) {
  KFbxProperty property = object->FindProperty(name.Text());
  if (property.IsValid()) return property;
  const char* text = name.Text();
  // The last bar splits the name: "A|B|C" becomes child "C" under parent "A|B". Parents are not
  // made on the way, so their record must come before the child's.
  const char* bar = std::strrchr(text, '|');
  if (!bar) return KFbxProperty::CreateOnObject(object, type, text);
  const KString parentName(text, int(bar - text));
  KFbxProperty parent = object->FindProperty(parentName.Text());
  return parent.IsValid() ? KFbxProperty::Create(parent, type, bar + 1) : KFbxProperty();
}

// The record's limits of a numeric user property: two values of the type's
// kind, as doubles.
bool ReadPropertyLimits(KFbxFieldFile& file, int code, double& minimum, double& maximum) {
  // With fewer than two values left nothing is read and the property keeps its own limits.
  if (file.GetRemainingValueCount() < 2) return false;
  // Each kind is read with the reader of its own width and sign, because the file stores the
  // limits in the property's type.
  switch (code) {
    case eKFbxByte:
      minimum = file.ReadByte();
      maximum = file.ReadByte();
      return true;
    case eKFbxUByte:
      minimum = file.ReadUByte();
      maximum = file.ReadUByte();
      return true;
    case eKFbxShort:
      minimum = file.ReadShort();
      maximum = file.ReadShort();
      return true;
    case eKFbxUShort:
      minimum = file.ReadUShort();
      maximum = file.ReadUShort();
      return true;
    case eKFbxUInteger:
      minimum = file.ReadUInt();
      maximum = file.ReadUInt();
      return true;
    case eKFbxULongLong:
      // Limits are held as doubles, so 64-bit values above 2 to the power of 53 can be rounded
      // here.
      minimum = double(file.ReadUInt64());
      maximum = double(file.ReadUInt64());
      return true;
    case eKFbxInteger:
      minimum = file.ReadInt();
      maximum = file.ReadInt();
      return true;
    case eKFbxHalfFloat:
    case eKFbxBool:
    case eKFbxFloat:
    case eKFbxNumber:
      minimum = file.ReadDouble();
      maximum = file.ReadDouble();
      return true;
    // Types without numeric limits read no values and report that they have none.
    default: return false;
  }
}

}  // namespace

// ---- Definitions --------------------------------------------------------------------

void KFbx7ReaderImpl::ReadDefinitionCounts() {
  // The tally is made before the file is tested, so it exists after this call even when no file is
  // open. One that is already there is kept.
  if (!definitionCounts) definitionCounts = std::make_unique<KFbxCountingObjectTally>();
  if (!file) return;
  // The counts are wanted right at opening, when no section may be current yet; the first one is
  // then selected.
  if (file->GetCurrentSection() < 0 && !file->SelectFirstSection()) return;
  // The scope is rewound before the search and again at the end, so the readers that follow start
  // from the top whatever was passed here.
  file->RewindScope();
  if (file->SelectField("Definitions")) {
    if (file->EnterBlock()) {
      file->ReadIntField("Version", 0);
      while (file->SelectField("ObjectType")) {
        const KString type = file->ReadString();
        if (file->EnterBlock()) {
          // A type without a "Count" field is tallied with 0.
          definitionCounts->AddItem(type.Text(), file->ReadIntField("Count", 0));
          file->LeaveBlock();
        }
        file->LeaveField();
      }
      file->LeaveBlock();
    }
    file->LeaveField();
  }
  file->RewindScope();
}

// Appends each object type once, in file order, to the list that ReadObjectsSection later walks,
// and collects the property templates on the way. A missing section leaves the list unchanged and
// is not an error.
bool KFbx7ReaderImpl::ReadDefinitions(std::vector<KString>& types) {
  if (!EnterFieldBlock("Definitions")) return true;
  file->ReadIntField("Version", 0);
  while (file->SelectField("ObjectType")) {
    KString type = file->ReadString();
    // Characters are stored as constraints with the sub-type "Character", which ReadObject
    // expects, so the list must carry the type under that name.
    if (type == KString("Character")) type = "Constraint";
    bool known = false;
    for (const KString& listed : types)
      known = known || listed == type;
    // Templates are read with the first entry of a type; later entries of the same type are passed
    // over.
    if (!known) {
      types.push_back(type);
      if (file->EnterBlock()) {
        while (file->SelectField("PropertyTemplate")) {
          const KString className = file->ReadString();
          if (file->EnterBlock()) {
            // A template of an unregistered class is skipped.
            const KFbxClassHandle classId = KFbxKitManager::FindClass(className.Text());
            // The template is a real object of the class, filled like any other. For class
            // "KFbxNode" it is named "KFbxNode_TemplateObject".
            KFbxObject* templ = classId.IsValid() && manager
                                    ? manager->CreateObject(classId, (className + "_TemplateObject").Text())
                                    : nullptr;
            if (templ) {
              const bool read = ReadPropertyBlock(templ);
              // The first template of a class stays.
              if (read && KeepTemplate(classId, templ)) templ = nullptr;
              // KeepTemplate takes the object over when it returns true, and the pointer is
              // cleared so that it is not deleted here. A failed or repeated template is still
              // ours and is deleted.
              if (templ) templ->Delete();
            }
            file->LeaveBlock();
          }
          file->LeaveField();
        }
        file->LeaveBlock();
      }
    }
    file->LeaveField();
  }
  LeaveFieldBlock();
  return true;
}

// ---- Property blocks ----------------------------------------------------------------

bool KFbx7ReaderImpl::ReadObjectProperties(KFbxObject* object) {
  // False means that no object was given or that a property block could not be read. Callers use
  // this to decide whether to read more from the same block.
  if (!object) return false;
  if (progress && !quietProgress) progress->Advance(1.0f, object->GetName());
  if (!ReadPropertyBlock(object)) return false;
  if (file->SelectField("ObjectFlags")) {
    const uint32_t flags = uint32_t(file->ReadInt());
    // The file sets the low 20 bits; the top 12 stay as the object has them. With flags 0x12300001
    // and 0xFFF00004 in the file the result is 0x12300004.
    object->SetFlags((object->GetFlags() & 0xFFF00000u) | (flags & 0x000FFFFFu));
    file->LeaveField();
  }
  return true;
}

// Reads each record in fixed order: name, type, data type, flags, value, then limits or
// enumeration texts. Records with an unknown type, an empty name or a missing parent are skipped.
// The result is false only when a blob fails; a missing block counts as success.
bool KFbx7ReaderImpl::ReadPropertyBlock(KFbxObject* object) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Properties70")) return true;
  bool result = true;
  const int count = in.GetInstanceCountOf("P");
  // One name index serves the records' lookups (without it each walks the
  // object's properties, and a file of many records costs their square).
  const KFbxProperty root = object->RootProperty();
  // An index that someone else has begun is left to them: only the call that began it ends it. The
  // loop is left by break and not by return, so EndNameIndex is reached after a failure too.
  const bool index = count > 16 && !root.GetRef().HasNameIndex();
  if (index) root.GetRef().BeginNameIndex();
  for (int i = 0; i < count && result; ++i) {
    // Records are selected by number, so one that was left half read does not disturb the next.
    // This is what lets the loop continue without reading the remaining values.
    if (!in.SelectFieldInstance("P", i)) break;
    const KString name = in.ReadString();
    const KString typeName = in.ReadString();
    const KString dataTypeName = in.ReadString();
    const KString flags = in.ReadString();
    const KFbxDataType type = RecordDataType(typeName, dataTypeName);
    KFbxProperty property =
        type.IsValid() && !name.IsEmpty() ? FindOrCreateProperty(object, name, type) : KFbxProperty();
    if (!property.IsValid()) continue;
    // Flags are applied before the test for valueless types, so compound properties get theirs
    // too.
    KFbxApplyFlagText(property.GetRef().store, property.GetRef().id, flags.Text());
    if (IsValueless(type)) continue;
    const int code = type.GetType();
    int32_t enumValue = 0;
    if (code == eKFbxBlob) {
      KFbxMemoryTarget target;
      const int64_t size = in.ReadInt();
      if (!ReadBlob(target, size)) {
        result = false;
        break;
      }
      KFbxByteBlock block;
      // An empty blob skips SetBytes and stores the empty block. The cast loses nothing, because
      // the size was read as an int.
      if (size > 0 && !block.SetBytes(target.GetBytes().data(), int(size))) {
        SetError(KFbxReader::eFileNotCreated);
        result = false;
        break;
      }
      property.SetValue(&block, code);
    } else {
      // The enumeration value is also handed back in enumValue, since the texts that belong to it
      // come later in the record.
      KFbxReadPropertyRecordValue(in, property, code, enumValue);
    }
    // Limits or enumeration texts of a user property; a record without them keeps the property's own.
    if (std::strchr(flags.Text(), 'U')) {
      if (code == eKFbxEnum) {
        if (in.GetRemainingValueCount() > 0) {
          // Texts are separated by tildes and empty pieces are skipped: "Red~Green~~Blue" adds
          // Red, Green and Blue.
          const std::string items = in.ReadString().Text();
          size_t start = 0;
          // The start may equal the length when the text ends in a tilde. For "A~" the second pass
          // takes an empty piece at position 2 and ends.
          while (start <= items.size()) {
            const size_t tilde = items.find('~', start);
            const std::string item =
                items.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start);
            if (!item.empty()) property.AddEnumValue(item.c_str());
            if (tilde == std::string::npos) break;
            start = tilde + 1;
          }
          // The value is set once more now that the texts it refers to have been added.
          property.SetValue(&enumValue, eKFbxInteger);
        }
      } else {
        double minimum = 0.0, maximum = 0.0;
        if (ReadPropertyLimits(in, code, minimum, maximum)) property.SetLimits(minimum, maximum);
      }
    }
  }
  if (index) root.GetRef().EndNameIndex();
  LeaveFieldBlock();
  return result;
}

// Works in two passes over the "BinaryData" fields: the first adds up the chunk lengths, the
// second writes them to the target, which is prepared in between. Each failure is recorded both in
// the file's status and in the reader.
bool KFbx7ReaderImpl::ReadBlob(KFbxExtractTarget& target, int64_t size) {
  KFbxFieldFile& in = *file;
  static const char kChunkError[] = "Error decoding binary data chunk.";
  if (size < 0) {
    in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eFileCorrupted, kChunkError);
    SetError(KFbxReader::eFileCorrupted, kChunkError);
    return false;
  }
  if (!in.EnterBlock()) {
    // A blob without data: only an empty one is whole.
    if (size == 0 && target.Prepare(0)) return true;
    in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eFileCorrupted, kChunkError);
    SetError(KFbxReader::eFileCorrupted, kChunkError);
    return false;
  }
  // The chunks must hold the announced size before anything is allocated.
  int64_t present = 0;
  // One value that is not raw data rejects the whole blob, before the target is touched.
  bool rawOnly = true;
  for (int f = 0, fields = in.GetInstanceCountOf("BinaryData"); f < fields && rawOnly; ++f) {
    if (!in.SelectFieldInstance("BinaryData", f)) break;
    for (int v = 0, values = in.GetFieldValueCount(); v < values; ++v) {
      int chunk = 0;
      // In a binary file the value's type is checked before ReadRaw is called on it. In a text
      // file the result of ReadRaw alone decides.
      if ((in.IsBinary() && in.PeekValueType() != 'R') || !in.ReadRaw(chunk)) {
        rawOnly = false;
        break;
      }
      present += chunk;
    }
  }
  // More data than announced is accepted and the rest ignored. For size 10 with two chunks of 6
  // the sum is 12, and the second pass writes 6 and then 4.
  bool ok = rawOnly && present >= size;
  if (!ok) {
    in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eFileCorrupted, kChunkError);
    SetError(KFbxReader::eFileCorrupted, kChunkError);
  } else if (!target.Prepare(size)) {
    in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eNoSpaceLeftOnDevice, kChunkError);
    SetError(KFbxReader::eFileNotCreated, kChunkError);
    ok = false;
  }
  int64_t remaining = size;
  // Selects the fields again from the first, since the counting pass has read through them. The
  // remaining count stops the loops as soon as the announced size is written.
  for (int f = 0, fields = in.GetInstanceCountOf("BinaryData"); ok && f < fields && remaining > 0; ++f) {
    if (!in.SelectFieldInstance("BinaryData", f)) break;
    for (int v = 0, values = in.GetFieldValueCount(); ok && v < values && remaining > 0; ++v) {
      int chunk = 0;
      const void* bytes = in.ReadRaw(chunk);
      // Limits the chunk to what is still due and turns a negative length into 0.
      const int64_t take = std::min<int64_t>(std::max(chunk, 0), remaining);
      if (!target.Write(bytes, take)) {
        in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eNoSpaceLeftOnDevice, kChunkError);
        SetError(KFbxReader::eFileNotCreated, kChunkError);
        ok = false;
      }
      remaining -= take;
    }
  }
  // Reached after success and failure alike, so the caller finds the scope as it left it.
  in.LeaveBlock();
  return ok;
}
