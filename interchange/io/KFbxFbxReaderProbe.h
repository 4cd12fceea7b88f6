#pragma once
// The FBX reader family's choice among its three reader classes: each class
// is asked, through a probe reader made only to look, for the file's major
// version; the legacy reader takes files below 6, the 6.x reader files of
// major version 6, the 7.x reader files of major version 7. A file or stream
// that no probe recognises gets no reader; the damage a probe found in it is
// kept for the importer's message (KFbxTakeFbxProbeDamage).
//
// The classes come from the FBX readers' library, which installs them with
// KFbxSetFbxReaderClasses and then KFbxCreateFbxReader as the FBX family's
// creator (KFbxSetBuiltInReaderCreate). A class left null is skipped.

#include <cstdint>

class KFbxKitManager;
class KString;
class KFbxImporter;
class KFbxReader;
class KFbxStream;

// Makes a reader of one class (made with KFbxNew; null on failure).
using KFbxFbxReaderMake = KFbxReader* (*)(KFbxKitManager* manager, KFbxImporter* importer, int index);

struct KFbxFbxReaderClasses {
  KFbxFbxReaderMake legacy = nullptr;
  KFbxFbxReaderMake version6 = nullptr;
  KFbxFbxReaderMake version7 = nullptr;
};

// Process-wide; takes effect at once.
void KFbxSetFbxReaderClasses(const KFbxFbxReaderClasses& classes);
// The 6.x class installed on its own (by the 6.x reader's library): used
// whenever the classes set above leave version6 null.
void KFbxSetFbx6ReaderClass(KFbxFbxReaderMake make);
// The legacy class installed on its own (by the legacy reader's library):
// used whenever the classes set above leave legacy null.
void KFbxSetFbxLegacyReaderClass(KFbxFbxReaderMake make);

// The FBX family's create callback: probes the importer's file name, else its
// source stream; without either, a 7.x reader without probing.
KFbxReader* KFbxCreateFbxReader(KFbxKitManager* manager, KFbxImporter* importer, int subIndex, int index);
// The same over an explicit file name (may be null or empty) and stream (may
// be null).
KFbxReader* KFbxChooseFbxReader(KFbxKitManager* manager, KFbxImporter* importer, const char* fileName,
                                KFbxStream* stream, int index);
// Why the last choice on this thread gave no reader, when a probe found the
// input damaged (error eFileCorrupted): that probe's error text; false (text
// untouched) otherwise. Taking clears it; the importer takes it for its
// status when the FBX family made no reader.
bool KFbxTakeFbxProbeDamage(KString& text);
