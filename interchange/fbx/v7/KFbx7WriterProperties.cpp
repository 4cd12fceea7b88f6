// Property records ("P"), property blocks ("Properties70"), "ObjectFlags",
// the "Definitions" section with its property templates, and the objects of
// types without a dedicated writer.

#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/time/KTime.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cmath>
#include <limits>

// ---- "P" records ------------------------------------------------------------------

void KFbx7WriterImpl::WriteProperty(const KFbxProperty& property) {
  // Returning before the record is begun keeps a skipped property from leaving an empty "P" field.
  if (!property.IsValid() || property.HasFlag(eKFbxSkipOnWrite)) return;
  KFbxFieldFile& out = *file;
  // Read once and passed on, so that the value and the tail are written for the same type.
  const int code = property.GetTypeCode();
  KFbxBeginPropertyRecord(out, property, "P", true, "");
  WritePropertyValue(property, code);
  KFbxWritePropertyRecordTail(out, property, code);
  out.EndField();
}

// Writes the bare value into the record that WriteProperty has opened. The type asked of Get has
// to fit the code in each case, and the write call decides the width stored in the file.
void KFbx7WriterImpl::WritePropertyValue(const KFbxProperty& property, int code) {
  KFbxFieldFile& out = *file;
  switch (code) {
    case eKFbxByte: out.WriteByte(property.Get<int8_t>(code)); break;
    case eKFbxUByte: out.WriteUByte(property.Get<uint8_t>(code)); break;
    case eKFbxShort: out.WriteShort(property.Get<int16_t>(code)); break;
    case eKFbxUShort: out.WriteUShort(property.Get<uint16_t>(code)); break;
    case eKFbxUInteger: out.WriteUInt(property.Get<uint32_t>(code)); break;
    case eKFbxLongLong: out.WriteInt64(property.Get<int64_t>(code)); break;
    case eKFbxULongLong: out.WriteUInt64(property.Get<uint64_t>(code)); break;
    // The 16-bit half is widened to a float, as the file gets no half type of its own here.
    case eKFbxHalfFloat: out.WriteFloat(HalfToFloat(property.Get<uint16_t>(code))); break;
    case eKFbxBool: out.WriteBool(property.Get<bool>(code)); break;
    case eKFbxInteger:
    case eKFbxEnum: out.WriteInt(property.Get<int32_t>(code)); break;
    case eKFbxFloat: out.WriteFloat(property.Get<float>(code)); break;
    case eKFbxNumber: out.WriteDouble(property.Get<double>(code)); break;
    case eKFbxVector2:
    case eKFbxVector:
    case eKFbxVector4:
    case eKFbxMatrix: {
      // Sixteen doubles hold the largest case, the matrix; a vector fills the first 2, 3 or 4, and
      // the count below keeps the rest out of the file.
      double values[16] = {};
      property.GetValue(values, code);
      const int count = code == eKFbxVector2 ? 2 : code == eKFbxVector ? 3 : code == eKFbxVector4 ? 4 : 16;
      out.WriteDoubles(count, values);
      break;
    }
    case eKFbxString: out.WriteString(property.Get<KString>(code)); break;
    case eKFbxTime: out.WriteTime(property.Get<KTime>(code)); break;
    case eKFbxBlob: {
      KFbxByteBlock blob = property.Get<KFbxByteBlock>(code);
      // The size goes ahead of the block. An empty blob gives the size 0 and an empty block
      // without "BinaryData".
      out.WriteInt(blob.GetSize());
      out.BeginBlock();
      if (blob.GetSize() > 0) {
        // Chunks of the file's raw-chunk size (512 KiB in a binary file); never one copy.
        const int chunk = out.GetRawChunkSize();
        out.BeginField("BinaryData");
        // The last chunk is cut to what is left: with chunks of 524288 bytes, a blob of 1200000
        // bytes goes out as 524288, 524288 and 151424.
        for (int at = 0; at < blob.GetSize(); at += chunk)
          out.WriteRaw(blob.GetBytes() + at, std::min(chunk, blob.GetSize() - at));
        out.EndField();
      }
      out.EndBlock();
      break;
    }
    case eKFbxDistance: {
      // A distance takes two values in the record, the number as a float and then the text of its
      // unit.
      KFbxDistance distance = property.Get<KFbxDistance>(code);
      out.WriteFloat(distance.value);
      out.WriteString(distance.unit.GetText(true));
      break;
    }
    case eKFbxDateTime: out.WriteString(property.Get<KFbxDateRecord>(code).ToText()); break;
    default: break;  // events, compounds and references carry no value
  }
}

// ---- Property block and object flags ------------------------------------------------

void KFbx7WriterImpl::WriteProperties(KFbxObject* object) {
  // The lookup relies on the definitions table being filled already. Whether the type has a
  // template is passed to KFbxPropertyLeftOut, which decides together with the instance source if
  // a property can be omitted.
  const KFbxDefinitionTable::Entry* entry = definitions.Find(KFbxObjectTypeName(object));
  const bool templated = entry && entry->templated;
  KFbxObject* source = object->GetInstanceSource();
  bool begun = false;
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
    if (KFbxPropertyLeftOut(p, source, templated)) continue;
    // The block is opened at the first property that is kept, so an object whose properties are
    // all left out gets no "Properties70" field.
    if (!begun) {
      file->BeginField("Properties70");
      file->BeginBlock();
      begun = true;
    }
    WriteProperty(p);
  }
  if (begun) {
    file->EndBlock();
    file->EndField();
  }
}

void KFbx7WriterImpl::WriteObjectFlags(KFbxObject* object) {
  // Just the low 20 bits are stored: flags of 0x300001 are written as 1. The masked value fits a
  // signed 32-bit field without changing sign.
  const uint32_t flags = object->GetFlags() & 0xFFFFFu;
  KFbxObject* source = object->GetInstanceSource();
  // Zero is normally left out, but an instance whose source has flags set must state its zero, as
  // the difference from the source would otherwise be lost.
  if (flags == 0 && (!source || (source->GetFlags() & 0xFFFFFu) == 0)) return;
  file->WriteIntField("ObjectFlags", int32_t(flags));
}

// ---- Definitions ---------------------------------------------------------------------

void KFbx7WriterImpl::CollectDefinitions(KFbxDocument* from) {
  // The root node is named here as WriteModels also treats it apart; without a scene there is none
  // to pass.
  const KFbxObject* root = scene ? reinterpret_cast<const KFbxObject*>(scene->GetRootNode()) : nullptr;
  KFbxCollectDefinitions(definitions, from, root, BoolOption("Character", true), nullptr);
}

void KFbx7WriterImpl::MarkDefinitionKinds() {
  for (int i = 0; i < definitions.GetEntryCount(); ++i) {
    KFbxDefinitionTable::Entry& entry = definitions.GetEntry(i);
    // The order of the two tests matters: an exclusive collection stays generic even if a
    // dedicated writer is reported for it. An entry that meets neither test keeps the mark it was
    // collected with.
    if (KFbxIsOfKernelClass(entry.classId, eKFbxClass_KFbxCollectionExclusive))
      entry.generic = true;
    else if (KFbxHasDedicatedWriter(entry.classId, true))
      entry.generic = false;
    // The exact classes: a scene (a document) or its settings carry no template.
    const KFbxClassHandle& c = entry.classId;
    // Equality is used, not a test for derived classes, so a class derived from one of these three
    // keeps its template.
    if (c == KFbxKernelClassId(eKFbxClass_KFbxDocumentInfo) || c == KFbxKernelClassId(eKFbxClass_KFbxGlobalSettings) ||
        c == KFbxKernelClassId(eKFbxClass_KFbxDocument))
      entry.templated = false;
  }
}

void KFbx7WriterImpl::WriteDefinitionsSection(KFbxDocument* from) {
  // The steps depend on each other: the table is emptied so that an earlier run adds nothing, then
  // filled, then counted for the progress range, then marked. Marking has to come before the
  // entries are written, and the objects section relies on the table afterwards.
  definitions.Clear();
  CollectDefinitions(from);
  if (progress) progress->Reset(float(definitions.GetObjectCount()));
  MarkDefinitionKinds();
  // Set just while the section is being written, and reset after it has been closed.
  inDefinitions = true;
  const int plugins = manager ? manager->GetPluginCount() : 0;
  BeginSection(" Object definitions", "Definitions");
  KFbxWriteDefinitionEntries(*file, definitions, plugins,
                             [this](const KFbxDefinitionTable::Entry& entry) { WritePropertyTemplate(entry.classId); });
  EndSection();
  inDefinitions = false;
}

void KFbx7WriterImpl::WritePropertyTemplate(const KFbxClassHandle& classId) {
  // Template properties go through the same WriteProperty as those of objects, so both get the
  // same record form and the same skip rule.
  KFbxWritePropertyTemplate(*file, classId, "Properties70",
                            [this](const KFbxProperty& property) { WriteProperty(property); });
}

void KFbx7WriterImpl::WriteGenericObjects(KFbxDocument* from) {
  DepthList list;
  // The base class matches objects of any type, so the generic filter does the selection. It keeps
  // objects that already have a writer of their own from appearing a second time.
  CollectObjectsOfClass(from, KFbxObject::ClassId(), list, nullptr, true);
  for (const DepthEntry& entry : list) {
    if (cancelled) break;
    WriteGenericObject(entry.object);
  }
}

void KFbx7WriterImpl::WriteGenericObject(KFbxObject* object) {
  // The record is named by the same function whose result WriteProperties uses to look up the
  // definition, which ties the object to its template.
  const char* typeName = KFbxObjectTypeName(object);
  WriteObjectHeader(object, typeName, object->GetTypeName());
  file->BeginBlock();
  writer->WriteObjectProperties(object);
  file->EndBlock();
  file->EndField();
}
