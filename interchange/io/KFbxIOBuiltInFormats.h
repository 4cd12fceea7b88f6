#pragma once
// The built-in format families that every format registry registers at
// construction, in this order. Readers: FBX, DXF, OBJ, 3DS, COLLADA. Writers:
// FBX 7.x (binary, ASCII, encrypted), FBX 6.x (the same three), DXF, OBJ,
// COLLADA. Each family has an info function (texts, version tags, FBX flag), a
// create function and a fill function (its option groups).
//
// The concrete readers and writers live in other libraries: a family's create
// function forwards to the function installed for it with
// KFbxSetBuiltInReaderCreate / KFbxSetBuiltInWriterCreate and answers null
// while none is installed.

#include "interchange/base/strings/KStringList.h"
#include "interchange/io/KFbxIOFormatRegistry.h"

enum EKFbxBuiltInReaderFamily {
  eKFbxBuiltInFbxReaders,
  eKFbxBuiltInDxfReader,
  eKFbxBuiltInObjReader,
  eKFbxBuiltIn3dsReader,
  eKFbxBuiltInColladaReader,
  eKFbxBuiltInReaderCount
};

enum EKFbxBuiltInWriterFamily {
  eKFbxBuiltInFbx7Writers,
  eKFbxBuiltInFbx6Writers,
  eKFbxBuiltInDxfWriter,
  eKFbxBuiltInObjWriter,
  eKFbxBuiltInColladaWriter,
  eKFbxBuiltInWriterCount
};

struct KFbxBuiltInFamily {
  KFbxIOInfoFunction info;
  KFbxReaderCreateFunction createReader;  // reader families
  KFbxWriterCreateFunction createWriter;  // writer families
  KFbxIOFillFunction fill;
};

// The families in registration order (eKFbxBuiltInReaderCount /
// eKFbxBuiltInWriterCount items).
const KFbxBuiltInFamily* KFbxGetBuiltInReaderFamilies();
const KFbxBuiltInFamily* KFbxGetBuiltInWriterFamilies();

// Installs the function that makes a family's readers or writers; it receives
// the registry's (manager, importer or exporter, sub-index, index). Null
// restores "no reader/writer". Process-wide; takes effect at once for every
// registry.
void KFbxSetBuiltInReaderCreate(EKFbxBuiltInReaderFamily family, KFbxReaderCreateFunction create);
void KFbxSetBuiltInWriterCreate(EKFbxBuiltInWriterFamily family, KFbxWriterCreateFunction create);

// A family asked for a reader or writer while its creator is missing reports
// it once (KFbxReportMissingHook); the importer or exporter then takes the
// hook's name from here (and clears it) for its status text. Null when no
// creator was found missing on this thread since the last take.
const char* KFbxTakeMissingCreator();
// "<hook> is not installed (...)" for a name from KFbxTakeMissingCreator.
KString KFbxMissingCreatorText(const char* hook);

// A program's start-up check: the base hooks of the set baseHooks
// (KFbxCheckBaseHooks) and the creators of the reader and writer families
// whose bits (1 << family) are set. Adds the text of each missing hook to
// missing; true when none is missing.
bool KFbxCheckIOHooks(KStringList& missing, unsigned readers, unsigned writers, int baseHooks);

// The FBX writers' file mode of a family sub-index: 0 -> 1 (binary),
// 1 -> 0 (ASCII), 2 -> 2 (binary, password-protected); -1 for other sub-indices.
int KFbxFbxWriterFileMode(int subIndex);

// Info functions (request, sub-index) of the built-in families; a reader and
// a writer family of the same format share one.
const void* GetInfoFbxReader(int request, int subIndex);
const void* GetInfoFbx7Writer(int request, int subIndex);
const void* GetInfoFbx6Writer(int request, int subIndex);
const void* GetInfoDxfFormat(int request, int subIndex);
const void* GetInfoObjFormat(int request, int subIndex);
const void* GetInfo3dsFormat(int request, int subIndex);
const void* GetInfoColladaFormat(int request, int subIndex);

// Fill functions: each adds its group under an existing parent group and does
// nothing when the parent is missing (or, for the FBX groups, when the group
// exists already).
void FillFbxReaderIOSettings(KFbxIOSettings* settings);
void FillFbxWriterIOSettings(KFbxIOSettings* settings);
void FillDxfReaderIOSettings(KFbxIOSettings* settings);
void FillDxfWriterIOSettings(KFbxIOSettings* settings);
void FillObjReaderIOSettings(KFbxIOSettings* settings);
void FillObjWriterIOSettings(KFbxIOSettings* settings);
void Fill3dsReaderIOSettings(KFbxIOSettings* settings);
void FillColladaReaderIOSettings(KFbxIOSettings* settings);
void FillColladaWriterIOSettings(KFbxIOSettings* settings);

// ---- Records of formats the built-in registration leaves out -------------------
// The 3DS writer and the motion-capture formats: info, create and fill
// functions of the same kind, for a program that registers them through
// RegisterReaderFamily / RegisterWriterFamily. Their reader and writer classes
// live in other libraries, which install makers for them; a create function
// without a maker reports the missing hook and answers null, and hands a new
// reader or writer the importer's or exporter's option tree.
enum EKFbxExtraFormat {
  eKFbxExtra3dsWriter,  // writer only (the reader is a built-in family)
  eKFbxExtraBvh,
  eKFbxExtraHtr,
  eKFbxExtraTrc,
  eKFbxExtraAsf,
  eKFbxExtraAmc,
  eKFbxExtraC3d,
  eKFbxExtraAoa,  // the shared AOA/MCD classes, kind 0
  eKFbxExtraMcd,  // kind 1
  eKFbxExtraFormatCount
};

struct KFbxExtraFormatRecord {
  KFbxIOInfoFunction info;
  KFbxReaderCreateFunction createReader;  // null for the 3DS writer
  KFbxWriterCreateFunction createWriter;
  KFbxIOFillFunction fillReader;  // null for the 3DS writer
  KFbxIOFillFunction fillWriter;
};

// eKFbxExtraFormatCount records.
const KFbxExtraFormatRecord* KFbxGetExtraFormatRecords();

// Makers of the classes: (manager, index, kind), kind 0 for AOA, 1 for MCD,
// 0 otherwise; made with KFbxNew, null on failure. Null removes a maker.
using KFbxExtraReaderMake = KFbxReader* (*)(KFbxKitManager* manager, int index, int kind);
using KFbxExtraWriterMake = KFbxWriter* (*)(KFbxKitManager* manager, int index, int kind);
void KFbxSetExtraFormatMakers(EKFbxExtraFormat format, KFbxExtraReaderMake reader, KFbxExtraWriterMake writer);
