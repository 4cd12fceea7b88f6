// The FBX 6 reader's property blocks ("Properties70" preferred over
// "Properties60", both with "Property" records), blobs, "ObjectFlags", the
// "Definitions" type list with its property templates and the application of
// templates to new objects.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/time/KTime.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The data type of a 6.x record: a registered data type name, else an FBX 7
// type name.
KFbxDataType Fbx6RecordType(const KString& typeName, const KString& label, bool withLabel) {
  // A label wins over the type name when the block carries labels and this one is not empty. The
  // fallback below uses the type name in both cases, so an unknown label still gives the type the
  // record names.
  const KString& name = withLabel && !label.IsEmpty() ? label : typeName;
  KFbxDataType type = KFbxFindDataType(name.Text());
  if (!type.IsValid()) type = KFbxDataType::FindByFileName(typeName.Text());
  return type;
}

// Records of these types hold nothing to read after the flags. ReadPropertyBlock tests the
// record's type here before it reads a value; the comparison ignores case.
bool Fbx6Valueless(const KFbxDataType& type) {
  const char* name = type.GetName();
  return strcasecmp(name, "Action") == 0 || strcasecmp(name, "event") == 0 || strcasecmp(name, "Compound") == 0;
}

// The minimum and maximum after the value of a numeric user record.
void ReadFbx6Limits(KFbxFieldFile& in, KFbxProperty& property, int code) {
  // The code picks the read call that matches how the value itself was stored, minimum first. The
  // caller has checked that two values are left.
  double minimum = 0.0, maximum = 0.0;
  switch (code) {
    case eKFbxULongLong:
      minimum = double(in.ReadUInt64());
      maximum = double(in.ReadUInt64());
      break;
    case eKFbxLongLong:
      minimum = double(in.ReadInt64());
      maximum = double(in.ReadInt64());
      break;
    case eKFbxHalfFloat:
    case eKFbxFloat:
      minimum = in.ReadFloat();
      maximum = in.ReadFloat();
      break;
    case eKFbxNumber:
      minimum = in.ReadDouble();
      maximum = in.ReadDouble();
      break;
    default:
      // The caller admits codes from eKFbxByte to eKFbxNumber only, so this branch takes the codes
      // of that range without a case above and reads both limits as int.
      minimum = in.ReadInt();
      maximum = in.ReadInt();
      break;
  }
  property.SetLimits(minimum, maximum);
}

// Items of a user enumeration: every "~"-separated piece, an empty one too,
// but none after a final "~".
void AddFbx6EnumItems(KFbxProperty& property, const std::string& items) {
  if (items.empty()) return;
  // "a~~b~" gives "a", "" and "b": after the last "~" start is 5, the length of the text, and the
  // loop ends before another empty piece is taken.
  size_t start = 0;
  while (start < items.size()) {
    const size_t tilde = items.find('~', start);
    const std::string item = items.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start);
    // A property that existed before the record may hold some of the items already; those are
    // skipped so that no name is listed twice.
    bool known = false;
    for (int i = 0, count = property.GetEnumCount(); i < count && !known; ++i)
      known = item == property.GetEnumValue(i);
    if (!known) property.AddEnumValue(item.c_str());
    if (tilde == std::string::npos) break;
    start = tilde + 1;
  }
}

}  // namespace

// ---- Property blocks -------------------------------------------------------------------

bool KFbx6ReaderImpl::ReadObjectProperties(KFbxObject* object, bool attributeRecords) {
  if (!object) return false;
  if (progress && objectsPass) progress->Advance(1.0f, object->GetName());
  // Without a property block the result is false and "ObjectFlags" is left unread, so the object
  // keeps its flags.
  if (!ReadPropertyBlock(object, attributeRecords)) return false;
  ReadObjectFlags(object);
  return true;
}

// Replaces the low 20 bits of the object's flags with those of the file and keeps the upper 12
// bits. An object with 0x00300001 and a file value of 0x00500002 end up as 0x00300002.
void KFbx6ReaderImpl::ReadObjectFlags(KFbxObject* object) {
  if (!file->SelectField("ObjectFlags")) return;
  const uint32_t flags = uint32_t(file->ReadInt());
  object->SetFlags((object->GetFlags() & 0xFFF00000u) | (flags & 0x000FFFFFu));
  file->LeaveField();
}

// Returns false only when the object has neither block. Records that cannot be used are skipped
// one by one and do not change the result. With attributeRecords false, records flagged "N" are
// passed over.
bool KFbx6ReaderImpl::ReadPropertyBlock(KFbxObject* object, bool attributeRecords) {
  KFbxFieldFile& in = *file;
  bool labelled = true;
  if (!in.SelectField("Properties70")) {
    if (!in.SelectField("Properties60")) return false;
    labelled = false;
  }
  // A block field without a body counts as read, with no records in it.
  if (!in.EnterBlock()) {
    in.LeaveField();
    return true;
  }
  KFbxNode* node = object->Is(KFbxNode::ClassId()) ? static_cast<KFbxNode*>(object) : nullptr;
  KFbxObject* attribute = node ? node->GetNodeAttribute() : nullptr;
  const int count = in.GetInstanceCountOf("Property");
  // The name index stays open for the whole loop. The loop is left by break or by running out, not
  // by return, so EndNameIndex below is reached; keep it that way when adding exits.
  object->RootProperty().GetRef().BeginNameIndex();
  for (int i = 0; i < count; ++i) {
    if (!in.SelectFieldInstance("Property", i)) break;
    const KString name = in.ReadString();
    const KString typeName = in.ReadString();
    // The strings must be read in file order. "Properties60" records have no label, and reading
    // one there would swallow the flags.
    const KString label = labelled ? in.ReadString() : KString();
    const KString flags = in.ReadString();
    const bool forAttribute = std::strchr(flags.Text(), 'N') != nullptr;
    const KFbxDataType type = Fbx6RecordType(typeName, label, labelled);
    // Each skip has to leave the field first, or the next instance would be looked for inside this
    // record.
    if ((forAttribute && !attributeRecords) || !type.IsValid() || name.IsEmpty()) {
      in.LeaveField();
      continue;
    }
    // An "N" record goes to the node's attribute when there is one, else to the object itself.
    KFbxObject* target = forAttribute && attribute ? attribute : object;
    KFbxProperty property = target->FindProperty(name.Text());
    // A record without "N" may still name a property of the attribute, so that is tried second. If
    // neither has it, target is still the object and the property is created there.
    if (!property.IsValid() && !forAttribute && attribute) {
      property = attribute->FindProperty(name.Text());
      if (property.IsValid()) target = attribute;
    }
    if (!property.IsValid()) {
      // A name with bars is a path to a nested property: "A|B|C" creates "C" under "A|B". When
      // that parent is not found, the property is created on the target under the full name.
      const char* bar = std::strrchr(name.Text(), '|');
      KFbxProperty parent =
          bar ? target->FindProperty(KString(name.Text(), int(bar - name.Text())).Text()) : KFbxProperty();
      property = parent.IsValid() ? KFbxProperty::Create(parent, type, bar + 1)
                                  : KFbxProperty::CreateOnObject(target, type, name.Text());
    }
    if (!property.IsValid()) {
      in.LeaveField();
      continue;
    }
    KFbxApplyFlagText(property.GetRef().store, property.GetRef().id, flags.Text());
    // A property found above may have another data type than the record. Its own type decides how
    // the value is read; the record's type serves for creation and for the valueless test.
    const int code = property.GetDataType().GetType();
    int32_t enumIndex = 0;
    bool ok = true;
    if (!Fbx6Valueless(type)) {
      if (code == eKFbxBlob) {
        KFbxMemoryTarget bytes;
        const int64_t size = in.ReadInt();
        // A blob that fails has its error set by ReadBlob and leaves the property's value alone.
        // The loop goes on with the next record.
        ok = ReadBlob(bytes, size);
        KFbxByteBlock block;
        if (ok && (size == 0 || block.SetBytes(bytes.GetBytes().data(), int(size)))) property.SetValue(&block, code);
      } else {
        KFbxReadPropertyRecordValue(in, property, code, enumIndex);
      }
    }
    // Limits and items of user properties (the writer adds them with "A" and "U").
    const bool user = std::strchr(flags.Text(), 'U') != nullptr;
    if (ok && user && code == eKFbxEnum) {
      if (in.GetRemainingValueCount() > 0) {
        AddFbx6EnumItems(property, in.ReadString().Text());
        // The items follow the index in the record, so the index is set again once the items it
        // refers to are in the list.
        property.SetValue(&enumIndex, eKFbxInteger);
      }
    } else if (ok && user && std::strchr(flags.Text(), 'A') && code >= eKFbxByte && code <= eKFbxNumber &&
               in.GetRemainingValueCount() >= 2) {
      ReadFbx6Limits(in, property, code);
    }
    in.LeaveField();
  }
  object->RootProperty().GetRef().EndNameIndex();
  LeaveFieldBlock();
  return true;
}

// Reads size bytes from the "BinaryData" fields of the current field's block in two passes, first
// adding up the chunk lengths, then writing to the target. Once entered, the block is left on
// every path, so the caller only has to leave its own field.
bool KFbx6ReaderImpl::ReadBlob(KFbxExtractTarget& target, int64_t size) {
  KFbxFieldFile& in = *file;
  static const char kChunkError[] = "Error decoding binary data chunk.";
  // Sets the error on both the file's status and the reader, and returns false so that callers can
  // return it directly.
  auto fail = [&] {
    in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eFileCorrupted, kChunkError);
    SetError(
        KFbxReader::eFileCorrupted,
        ("File is corrupted: embedded data announced as " + std::to_string(size) + " bytes do not decode").c_str());
    return false;
  };
  if (size < 0) return fail();
  // A blob of size 0 may come without a block: present stays 0 and the check below passes. Any
  // larger size fails without one.
  const bool entered = in.EnterBlock();
  // The chunks must hold the announced size before anything is allocated.
  int64_t present = 0;
  if (entered)
    for (int f = 0, fields = in.GetInstanceCountOf("BinaryData"); f < fields; ++f) {
      if (!in.SelectFieldInstance("BinaryData", f)) break;
      for (int v = 0, values = in.GetFieldValueCount(); v < values; ++v) {
        int chunk = 0;
        // In a binary file a value must be of raw type "R"; a text file has no such type check.
        if ((in.IsBinary() && in.PeekValueType() != 'R') || !in.ReadRaw(chunk)) {
          in.LeaveField();
          in.LeaveBlock();
          return fail();
        }
        present += chunk;
      }
      in.LeaveField();
    }
  // More bytes than announced are accepted and the surplus is ignored; fewer are an error.
  if (present < size || !target.Prepare(size)) {
    if (entered) in.LeaveBlock();
    return fail();
  }
  int64_t remaining = size;
  if (entered) {
    for (int f = 0, fields = in.GetInstanceCountOf("BinaryData"); f < fields && remaining > 0; ++f) {
      if (!in.SelectFieldInstance("BinaryData", f)) break;
      for (int v = 0, values = in.GetFieldValueCount(); v < values && remaining > 0; ++v) {
        int chunk = 0;
        const void* bytes = in.ReadRaw(chunk);
        // Cuts the last chunk to what is still wanted: for a size of 10 and two chunks of 6, the
        // first writes 6 and the second 4.
        const int64_t take = std::min<int64_t>(std::max(chunk, 0), remaining);
        target.Write(bytes, take);
        remaining -= take;
      }
      in.LeaveField();
    }
    in.LeaveBlock();
  }
  return true;
}

// ---- Definitions and templates ------------------------------------------------------

bool KFbx6ReaderImpl::ReadDefinitions(std::vector<KString>& types) {
  // A file without the section is valid, and types is then left as it was.
  if (!EnterFieldBlock("Definitions")) return true;
  KFbxFieldFile& in = *file;
  while (in.SelectField("ObjectType")) {
    KString type = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    // The renaming comes before the duplicate check, so "Character" and "Constraint" share one
    // entry in types.
    if (type == KString("Character")) type = "Constraint";
    if (std::find(types.begin(), types.end(), type) != types.end()) {
      in.LeaveField();
      continue;
    }
    types.push_back(type);
    if (in.EnterBlock()) {
      while (in.SelectField("PropertyTemplate")) {
        const KString className = in.ReadString();
        if (in.EnterBlock()) {
          const KFbxClassHandle classId = KFbxKitManager::FindClass(className.Text());
          // A class that is not registered, or a reader without a manager, gives no template
          // object; the block is then left unread.
          KFbxObject* templ = classId.IsValid() && manager
                                  ? manager->CreateObject(classId, (className + "_TemplateObject").Text())
                                  : nullptr;
          if (templ) {
            // The first template of a class stays.
            if (ReadPropertyBlock(templ, true) && KeepTemplate(classId, templ)) templ = nullptr;
            // Still set only when the template had no property block or KeepTemplate turned it
            // down. A kept template was set to null above and must not be deleted here.
            if (templ) templ->Delete();
          }
          in.LeaveBlock();
        }
        in.LeaveField();
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  return true;
}
