/*
 * Supplies tables of function pointers that describe, create and configure the readers and writers
 * of each file format. Info queries all end in one lookup over constant text tables. Creation goes
 * through process-wide atomic slots that start empty: a setter must fill a slot first, otherwise
 * creation gives null and leaves a message for the calling thread to collect. The fill functions
 * add a format's options, with their defaults, to a settings tree whose parent groups must already
 * exist. A second table serves further formats, mostly motion capture, along the same lines.
 */
#include "interchange/io/KFbxIOBuiltInFormats.h"

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxReader.h"

#include <atomic>
#include <initializer_list>
#include <utility>

namespace {

// ---- Info ----

const unsigned char kIsFbx = 1;

// The fixed answers of one format family. The lists are parallel: position i in extensions and in
// descriptions is the same entry, and versions, compatibility and labels line up with each other
// in the same way. Each list ends with a null pointer, so it can be walked without a count.
struct FamilyTexts {
  const char* const* extensions;
  const char* const* descriptions;
  // Must equal the number of entries before the null in extensions and descriptions, because the
  // range check on the sub-index relies on it.
  int entryCount;
  bool isFbx;
  const char* const* versions;  // requests 2, 3 and 4, for every entry
  const char* const* compatibility;
  const char* const* labels;
};

// Returns an untyped pointer whose real type depends on the request: a null-terminated list of
// strings for the text requests, a pointer to one byte for eInfoIsFbx. An unknown request gives
// null.
const void* Answer(const FamilyTexts& family, int request, int subIndex) {
  // Only the three version requests look at this. With three entries, sub-index 2 gets the version
  // list, while 3 or -1 gets null; extensions and descriptions come back whole for any sub-index.
  bool entry = subIndex >= 0 && subIndex < family.entryCount;
  switch (request) {
    case KFbxIOFormatRegistry::eInfoExtensions: return family.extensions;
    case KFbxIOFormatRegistry::eInfoDescriptions: return family.descriptions;
    case KFbxIOFormatRegistry::eInfoVersions: return entry ? family.versions : nullptr;
    case KFbxIOFormatRegistry::eInfoCompatibility: return entry ? family.compatibility : nullptr;
    case KFbxIOFormatRegistry::eInfoVersionLabels: return entry ? family.labels : nullptr;
    // The answer is an address, so "no" is expressed as null and not as a pointer to a zero byte.
    case KFbxIOFormatRegistry::eInfoIsFbx: return family.isFbx ? &kIsFbx : nullptr;
    default: return nullptr;
  }
}

const char* const kFbxExtension[] = {"fbx", nullptr};
const char* const kFbxReaderDescription[] = {"FBX (*.fbx)", nullptr};
// The same extension stands three times because the FBX writers offer three entries, one for each
// description below; the positions have to match.
const char* const kFbxWriterExtensions[] = {"fbx", "fbx", "fbx", nullptr};
// This order of binary, ascii, encrypted is what KFbxFbxWriterFileMode translates, so reordering
// it means changing the mode table there and the FBX 6 descriptions too.
const char* const kFbx7Descriptions[] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)", nullptr};
const char* const kFbx6Descriptions[] = {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)", "FBX 6.0 encrypted (*.fbx)",
                                         nullptr};
// Versions, labels and compatibility texts pair up by position: index 1 is FBX201100, "FBX 2011"
// and the 2011 text. A version added to one list needs a partner in the other two.
const char* const kFbx7Versions[] = {"FBX201200", "FBX201100", nullptr};
const char* const kFbx7Labels[] = {"FBX 2012", "FBX 2011", nullptr};
const char* const kFbx7Compatibility[] = {"Compatible with Brinmark 2012 applications and 2012 FBX plug-ins",
                                          "Compatible with Brinmark 2011 applications and 2011 FBX plug-ins", nullptr};
// Has three versions where FBX 7 has two. The number of versions is independent of entryCount,
// since a version request returns the whole list for any valid sub-index.
const char* const kFbx6Versions[] = {"FBX201000", "FBX200900", "FBX200611", nullptr};
const char* const kFbx6Labels[] = {"FBX 2010", "FBX 2009", "FBX 2006", nullptr};
const char* const kFbx6Compatibility[] = {
    "Compatible with Brinmark 2010 applications, 2010 FBX plug-ins and Kinestra 2009",
    "Compatible with Brinmark 2009 applications and 2009 FBX plug-ins",
    "Compatible with Brinmark 2006 FBX plug-ins and Kinestra 7.5, 7.0, 6.0", nullptr};
const char* const kDxfExtension[] = {"dxf", nullptr};
const char* const kDxfDescription[] = {"Planwick DXF (*.dxf)", nullptr};
const char* const kObjExtension[] = {"obj", nullptr};
const char* const kObjDescription[] = {"Vestrel OBJ (*.obj)", nullptr};
const char* const k3dsExtension[] = {"3ds", nullptr};
const char* const k3dsDescription[] = {"Quarrow 3DS (*.3ds)", nullptr};
const char* const kColladaExtension[] = {"dae", nullptr};
const char* const kColladaDescription[] = {"Collada DAE (*.dae)", nullptr};

// Counts as FBX but carries no version lists, so version requests give null even for the valid
// sub-index 0.
const FamilyTexts kFbxReaderTexts{kFbxExtension, kFbxReaderDescription, 1, true, nullptr, nullptr, nullptr};
const FamilyTexts kFbx7Texts{kFbxWriterExtensions, kFbx7Descriptions,  3,          true,
                             kFbx7Versions,        kFbx7Compatibility, kFbx7Labels};
const FamilyTexts kFbx6Texts{kFbxWriterExtensions, kFbx6Descriptions,  3,          true,
                             kFbx6Versions,        kFbx6Compatibility, kFbx6Labels};
// The DXF, OBJ and COLLADA texts serve both the reader and the writer family of their format.
const FamilyTexts kDxfTexts{kDxfExtension, kDxfDescription, 1, false, nullptr, nullptr, nullptr};
const FamilyTexts kObjTexts{kObjExtension, kObjDescription, 1, false, nullptr, nullptr, nullptr};
const FamilyTexts k3dsTexts{k3dsExtension, k3dsDescription, 1, false, nullptr, nullptr, nullptr};
const FamilyTexts kColladaTexts{kColladaExtension, kColladaDescription, 1, false, nullptr, nullptr, nullptr};

// ---- Create ----

// Process-wide: each format library installs its creators once at start-up
// (the registry's lower layer cannot name them), for every manager.
std::atomic<KFbxReaderCreateFunction> gReaderCreate[eKFbxBuiltInReaderCount];
// Indexed by family. Static storage starts these slots as null, which is the state read as "not
// installed".
std::atomic<KFbxWriterCreateFunction> gWriterCreate[eKFbxBuiltInWriterCount];

// Indexed by the same family value as gReaderCreate, so the order must follow the enumeration;
// otherwise a message would blame the wrong format. Each text names the setter that fills the
// slot.
const char* const kReaderHooks[eKFbxBuiltInReaderCount] = {
    "the FBX reader creator (KFbxSetBuiltInReaderCreate)", "the DXF reader creator (KFbxSetBuiltInReaderCreate)",
    "the OBJ reader creator (KFbxSetBuiltInReaderCreate)", "the 3DS reader creator (KFbxSetBuiltInReaderCreate)",
    "the COLLADA reader creator (KFbxSetBuiltInReaderCreate)"};
const char* const kWriterHooks[eKFbxBuiltInWriterCount] = {
    "the FBX 7 writer creator (KFbxSetBuiltInWriterCreate)", "the FBX 6 writer creator (KFbxSetBuiltInWriterCreate)",
    "the DXF writer creator (KFbxSetBuiltInWriterCreate)", "the OBJ writer creator (KFbxSetBuiltInWriterCreate)",
    "the COLLADA writer creator (KFbxSetBuiltInWriterCreate)"};
// Second half of each missing-creator message, shared by the immediate report and by
// KFbxMissingCreatorText.
const char* const kCreatorInstaller = "the format's library installs it";

// The text of the last creator found missing on this thread, for the
// importer's or exporter's status.
thread_local const char* tMissingCreator = nullptr;

// Reports in two ways: at once through the hook reporter, and by leaving the text for
// KFbxTakeMissingCreator on the same thread. Only the pointer is kept, so hook must outlive the
// call; the callers pass entries of the constant tables. A second failure before the text is taken
// replaces the first.
void ReportMissingCreator(const char* hook) {
  tMissingCreator = hook;
  KFbxReportMissingHook(hook, kCreatorInstaller);
}

// The table's function signature has no room for a family, so the family is a template argument
// and each one gets a function of its own. That argument picks both the creator slot and the
// message.
template <int Family>
KFbxReader* CreateBuiltInReader(KFbxKitManager* manager, KFbxImporter* importer, int subIndex, int index) {
  // Loaded once into a local so that the null test and the call use the same pointer, even if
  // another thread installs a different creator in between.
  KFbxReaderCreateFunction create = gReaderCreate[Family].load();
  if (!create) {
    ReportMissingCreator(kReaderHooks[Family]);
    return nullptr;
  }
  return create(manager, importer, subIndex, index);
}

// Works as CreateBuiltInReader does, with an extra check of the sub-index for the two FBX
// families. Other families hand the sub-index on unchecked.
template <int Family>
KFbxWriter* CreateBuiltInWriter(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index) {
  bool fbx = Family == eKFbxBuiltInFbx7Writers || Family == eKFbxBuiltInFbx6Writers;
  // Comes before the slot is looked at, so a sub-index outside 0 to 2 gives null without recording
  // a missing creator. A caller can thus get null while KFbxTakeMissingCreator has nothing new to
  // tell.
  if (fbx && KFbxFbxWriterFileMode(subIndex) < 0) return nullptr;
  KFbxWriterCreateFunction create = gWriterCreate[Family].load();
  if (!create) {
    ReportMissingCreator(kWriterHooks[Family]);
    return nullptr;
  }
  return create(manager, exporter, subIndex, index);
}

// ---- Fill ----

enum EValue { eNone, eBoolValue, eIntValue, eDoubleValue, eTextValue, eTimeValue };

// One line of an option table, holding a default of any supported kind. The field kind decides
// whether the default is read from number or from text; eTimeValue and eNone read neither.
struct OptionRow {
  const char* name;
  EKFbxBuiltInDataType type;
  EValue kind;
  // A double holds each 32-bit integer exactly, so integer defaults survive the trip: 1024 is
  // stored as 1024.0 and converted back to 1024.
  double number;  // bool, int and double defaults
  const char* text;
  const char* label;
  bool visible, saved, enabled;
  // Also decides how an integer row is registered: as an enumeration when set, as a plain integer
  // when null.
  const char* const* items;  // enumeration items, null-terminated
};

// Builds a Bool row. The last three arguments are visible, saved and enabled, in that order, and
// the same order holds for the other helpers.
OptionRow Flag(const char* name, bool value, const char* label, bool v = true, bool s = true, bool e = true) {
  return {name, eDTBool, eBoolValue, value ? 1.0 : 0.0, nullptr, label, v, s, e, nullptr};
}

OptionRow Integer(const char* name, int value, const char* label, bool v, bool s, bool e) {
  return {name, eDTInteger, eIntValue, double(value), nullptr, label, v, s, e, nullptr};
}

OptionRow Text(const char* name, const char* label, bool v, bool s, bool e) {
  return {name, eDTKString, eTextValue, 0.0, "", label, v, s, e, nullptr};
}

// Takes the data type as an argument because not every enumeration row uses eDTEnum. The default
// is the integer 0.
OptionRow Enumeration(const char* name, EKFbxBuiltInDataType type, const char* label, bool v, bool s, bool e,
                      const char* const* items) {
  return {name, type, eIntValue, 0.0, nullptr, label, v, s, e, items};
}

// Turns each row into one option under group, in table order. The default is handed over as an
// untyped pointer together with a type code, so the two must agree: a bool with eKFbxBool, an
// int32_t with eKFbxInteger or eKFbxEnum, a double with eKFbxNumber.
void AddRows(KFbxIOSettings& settings, const KFbxProperty& group, const OptionRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    const OptionRow& row = rows[i];
    // The default is prepared in each form up front because value needs the address of an object
    // of the right type. These locals end with the iteration, so value is good only until then.
    bool flag = row.number != 0.0;
    int32_t integer = int32_t(row.number);
    double number = row.number;
    KString text(row.text);
    const void* value = nullptr;
    int code = eKFbxUndefined;
    switch (row.kind) {
      case eBoolValue: value = &flag, code = eKFbxBool; break;
      case eIntValue: value = &integer, code = row.items ? int(eKFbxEnum) : int(eKFbxInteger); break;
      case eDoubleValue: value = &number, code = eKFbxNumber; break;
      case eTextValue: value = &text, code = eKFbxString; break;
      case eTimeValue: {
        // Time rows share one default-constructed KTime, made on first use; row.number plays no
        // part.
        static const KTime kZero;
        value = &kZero, code = eKFbxTime;
        break;
      }
      case eNone: break;
    }
    KFbxProperty option = settings.AddOption(group, row.name, KFbxGetBuiltInDataType(row.type), row.label, value, code,
                                             row.visible, row.saved, row.enabled);
    // Items can only be added once the option exists. The loop stops at the null that ends the
    // list, and is skipped when a row has no items.
    for (const char* const* item = row.items; item && *item; ++item)
      option.AddEnumValue(*item);  // answers -1 for an item already present
  }
}

// Deduces the row count from the array, so a table can grow or shrink without a count to update.
// It needs a real array; a single row goes through the overload with an explicit count.
template <int N> void AddRows(KFbxIOSettings& settings, const KFbxProperty& group, const OptionRow (&rows)[N]) {
  AddRows(settings, group, rows, N);
}

// The group under parentPath; invalid when the parent is missing, or (with
// onlyWhenNew) when the group exists already.
KFbxProperty AddFormatGroup(KFbxIOSettings* settings, const char* parentPath, const char* name, const char* label,
                            bool onlyWhenNew, bool saved = true) {
  // Null settings lead to an invalid property, which lets the fill functions test just the
  // returned group and not their own argument.
  if (!settings) return KFbxProperty();
  KFbxProperty parent = settings->FindOption(parentPath);
  // A missing parent is not created here. With onlyWhenNew, a group found under the parent also
  // ends the call, so its options are left as they are and the caller adds no rows.
  if (!parent.IsValid() || (onlyWhenNew && parent.FindChild(name).IsValid())) return KFbxProperty();
  return settings->AddGroup(parent, name, label, true, saved, true);
}

const char* const kFbxTypeItems[] = {"Binary", "ASCII", nullptr};
// The FBX 7 versions followed by the FBX 6 ones, because both writer families share a single
// option group. The label and compatibility lists below keep the same order.
const char* const kAllFbxVersions[] = {"FBX201200", "FBX201100", "FBX201000", "FBX200900", "FBX200611", nullptr};
const char* const kAllFbxLabels[] = {"FBX 2012", "FBX 2011", "FBX 2010", "FBX 2009", "FBX 2006", nullptr};
// Takes its texts from the family tables so that the wording exists once. Index 2, for example, is
// FBX201000 and so uses the first FBX 6 text.
const char* const kAllFbxCompatibility[] = {kFbx7Compatibility[0], kFbx7Compatibility[1], kFbx6Compatibility[0],
                                            kFbx6Compatibility[1], kFbx6Compatibility[2], nullptr};
const char* const kDxfDerivationItems[] = {"By layer", "By entity", "By block", nullptr};

}  // namespace

// Returns a table of eKFbxBuiltInReaderCount rows without a terminator, so callers must bound
// their loop by that count. The table is static and the pointer stays valid; the caller does not
// own it.
const KFbxBuiltInFamily* KFbxGetBuiltInReaderFamilies() {
  // In each row the info function, the template argument and the fill function must belong to the
  // same format. The third member, the writer creator, is null for readers.
  static const KFbxBuiltInFamily kFamilies[eKFbxBuiltInReaderCount] = {
      {&GetInfoFbxReader, &CreateBuiltInReader<eKFbxBuiltInFbxReaders>, nullptr, &FillFbxReaderIOSettings},
      {&GetInfoDxfFormat, &CreateBuiltInReader<eKFbxBuiltInDxfReader>, nullptr, &FillDxfReaderIOSettings},
      {&GetInfoObjFormat, &CreateBuiltInReader<eKFbxBuiltInObjReader>, nullptr, &FillObjReaderIOSettings},
      {&GetInfo3dsFormat, &CreateBuiltInReader<eKFbxBuiltIn3dsReader>, nullptr, &Fill3dsReaderIOSettings},
      {&GetInfoColladaFormat, &CreateBuiltInReader<eKFbxBuiltInColladaReader>, nullptr, &FillColladaReaderIOSettings},
  };
  return kFamilies;
}

// Counterpart for writers, with eKFbxBuiltInWriterCount rows and the reader creator left null.
const KFbxBuiltInFamily* KFbxGetBuiltInWriterFamilies() {
  // FBX 7 and FBX 6 have separate info and creator functions but share one fill function, which
  // has to cope with being run twice on the same settings.
  static const KFbxBuiltInFamily kFamilies[eKFbxBuiltInWriterCount] = {
      {&GetInfoFbx7Writer, nullptr, &CreateBuiltInWriter<eKFbxBuiltInFbx7Writers>, &FillFbxWriterIOSettings},
      {&GetInfoFbx6Writer, nullptr, &CreateBuiltInWriter<eKFbxBuiltInFbx6Writers>, &FillFbxWriterIOSettings},
      {&GetInfoDxfFormat, nullptr, &CreateBuiltInWriter<eKFbxBuiltInDxfWriter>, &FillDxfWriterIOSettings},
      {&GetInfoObjFormat, nullptr, &CreateBuiltInWriter<eKFbxBuiltInObjWriter>, &FillObjWriterIOSettings},
      {&GetInfoColladaFormat, nullptr, &CreateBuiltInWriter<eKFbxBuiltInColladaWriter>, &FillColladaWriterIOSettings},
  };
  return kFamilies;
}

// Stores the creator for later calls of CreateBuiltInReader. A family out of range is ignored
// silently, a second call replaces the first creator, and null empties the slot again.
void KFbxSetBuiltInReaderCreate(EKFbxBuiltInReaderFamily family, KFbxReaderCreateFunction create) {
  if (family >= 0 && family < eKFbxBuiltInReaderCount) gReaderCreate[family] = create;
}

void KFbxSetBuiltInWriterCreate(EKFbxBuiltInWriterFamily family, KFbxWriterCreateFunction create) {
  if (family >= 0 && family < eKFbxBuiltInWriterCount) gWriterCreate[family] = create;
}

// Hands out the text and clears it, so one failure is told once. It must be called on the thread
// where creation failed; null means that nothing was recorded there since the last take.
const char* KFbxTakeMissingCreator() {
  const char* hook = tMissingCreator;
  tMissingCreator = nullptr;
  return hook;
}

KString KFbxMissingCreatorText(const char* hook) { return KFbxMissingHookText(hook, kCreatorInstaller); }

// Lets a program find out up front which creators are absent, without trying to create anything.
// Each gap is appended to missing, which is not cleared here, and the thread's recorded text stays
// untouched. The makers of the extra formats are not part of this check.
bool KFbxCheckIOHooks(KStringList& missing, unsigned readers, unsigned writers, int baseHooks) {
  bool complete = KFbxCheckBaseHooks(missing, baseHooks);
  // Bit f of the mask asks for family f. With readers equal to 5, bits 0 and 2 are set, so the FBX
  // and OBJ creators are checked and the others passed over. A mask of 0 checks none.
  for (int f = 0; f < eKFbxBuiltInReaderCount; ++f)
    if ((readers >> f & 1u) && !gReaderCreate[f].load()) {
      // The temporary string lives until the end of this statement, which keeps its text pointer
      // valid during the Add call.
      missing.Add(KFbxMissingCreatorText(kReaderHooks[f]).Text());
      complete = false;
    }
  for (int f = 0; f < eKFbxBuiltInWriterCount; ++f)
    if ((writers >> f & 1u) && !gWriterCreate[f].load()) {
      missing.Add(KFbxMissingCreatorText(kWriterHooks[f]).Text());
      complete = false;
    }
  return complete;
}

// Translates a writer's sub-index into the file mode number, with -1 for anything outside 0 to 2.
// CreateBuiltInWriter uses that negative result to refuse the request.
int KFbxFbxWriterFileMode(int subIndex) {
  // Not the identity: sub-index 0, listed as binary, gives 1; sub-index 1, ascii, gives 0;
  // sub-index 2, encrypted, gives 2.
  static const int kModes[] = {1, 0, 2};
  return subIndex >= 0 && subIndex < 3 ? kModes[subIndex] : -1;
}

// The info functions each bind one text table to Answer, since the family table calls them with
// just a request and a sub-index.
const void* GetInfoFbxReader(int request, int subIndex) { return Answer(kFbxReaderTexts, request, subIndex); }
const void* GetInfoFbx7Writer(int request, int subIndex) { return Answer(kFbx7Texts, request, subIndex); }
const void* GetInfoFbx6Writer(int request, int subIndex) { return Answer(kFbx6Texts, request, subIndex); }
const void* GetInfoDxfFormat(int request, int subIndex) { return Answer(kDxfTexts, request, subIndex); }
const void* GetInfoObjFormat(int request, int subIndex) { return Answer(kObjTexts, request, subIndex); }
const void* GetInfo3dsFormat(int request, int subIndex) { return Answer(k3dsTexts, request, subIndex); }
const void* GetInfoColladaFormat(int request, int subIndex) { return Answer(kColladaTexts, request, subIndex); }

// Adds the import options once: if the Fbx group is already there, the whole call does nothing, so
// present values are not reset to the defaults below.
void FillFbxReaderIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Import|AdvOptGrp|FileFormat", "Fbx", "Fbx", true);
  if (!group.IsValid()) return;
  // Short names for visible, saved and enabled, which keep the rows readable. Each row here is
  // enabled but neither shown nor saved.
  const bool v = false, s = false, e = true;
  const OptionRow rows[] = {
      Text("Current_Take_Name", "Current Take Name", v, s, e),
      Flag("Model", true, "Model", v, s, e),
      Flag("Texture", true, "Texture", v, s, e),
      Flag("Material", true, "Material", v, s, e),
      Flag("Link", true, "Link", v, s, e),
      Flag("Shape", true, "Shape", v, s, e),
      Flag("Gobo", true, "Gobo", v, s, e),
      Flag("Animation", true, "Animation", v, s, e),
      Flag("Character", true, "Character", v, s, e),
      Flag("Global_Settings", true, "Global Settings", v, s, e),
      Flag("Pivot", true, "Pivot", v, s, e),
      Flag("Merge_Layer_and_Timewarp", false, "Merge Layer and Timewarp", v, s, e),
      Flag("Template", false, "Template", v, s, e),
      Flag("Constraint", true, "Constraint", v, s, e),
      Flag("Password_Enable", false, "Password Enable", v, s, e),
      Text("Password", "Password", v, s, e),
      Integer("Model_Count", 0, "Model Count", v, s, e),
      Integer("Device_Count", 0, "Device Count", v, s, e),
      Integer("Character_Count", 0, "Character Count", v, s, e),
      Integer("Actor_Count", 0, "Actor Count", v, s, e),
      Integer("Constraint_Count", 0, "Constraint Count", v, s, e),
      Integer("Media_Count", 0, "Media Count", v, s, e),
  };
  AddRows(*settings, group, rows);
}

// Runs for both FBX writer families. The first run creates the group; the second finds it and
// stops, which is why the group must be requested with onlyWhenNew.
void FillFbxWriterIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Export|AdvOptGrp", "Fbx", "FBX File Format", true);
  if (!group.IsValid()) return;
  const bool v = false, s = false, e = true;
  // Only the first two rows are visible and saved. The label and description lists are kept as
  // hidden enumerations, position by position parallel to the ExportFileVersion items.
  const OptionRow rows[] = {
      Enumeration("AsciiFbx", eDTEnum, "Type", true, true, true, kFbxTypeItems),
      Enumeration("ExportFileVersion", eDTVazez, "Version", true, true, true, kAllFbxVersions),
      Enumeration("VersionsUIVazez", eDTEnum, "Labels", v, s, e, kAllFbxLabels),
      Enumeration("VersionsCompDescriptions", eDTEnum, "Desc", v, s, e, kAllFbxCompatibility),
      Flag("Model", true, "Model", v, s, e),
      Flag("Texture", true, "Texture", v, s, e),
      Flag("Material", true, "Material", v, s, e),
      Flag("Shape", true, "Shape", v, s, e),
      Flag("Gobo", true, "Gobo", v, s, e),
      Flag("Animation", true, "Animation", v, s, e),
      Flag("Character", true, "Character", v, s, e),
      Flag("Global_Settings", true, "Global settings", v, s, e),
      Flag("Pivot", true, "Pivot", v, s, e),
      Flag("Template", false, "Template", v, s, e),
      Flag("Constraint", true, "Constraint", v, s, e),
      Flag("EMBEDDED", false, "Embedded", v, s, e),
      Flag("Password_Enable", false, "Password Enable", v, s, e),
      Text("Password", "Password", v, s, e),
      Flag("COLLAPSE EXTERNALS", true, "Collapse Externals", v, s, e),
      Flag("Compress_Arrays", true, "Compress Arrays", v, s, e),
      Integer("Compress_Level", 1, "Compress Level", v, s, e),
      Integer("Compress_Minsize", 1024, "Compress MinSize", v, s, e),
      Text("Embedded_Skipped_Properties", "Skipped Properties", v, s, e),
  };
  AddRows(*settings, group, rows);
}

// COLLADA import adds no options, but its table row still holds a callable function.
void FillColladaReaderIOSettings(KFbxIOSettings*) {}

// Asks for the group without onlyWhenNew, so unlike the FBX fills it goes on to add its rows even
// when a Collada group is already present.
void FillColladaWriterIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Export|AdvOptGrp", "Collada", "Collada", false);
  if (!group.IsValid()) return;
  // FrameRate is written out in full because no helper builds a double row; its default is 30.0.
  const OptionRow rows[] = {
      Flag("Triangulate", true, "Triangulate"),
      Flag("SingleMatrix", true, "Single Matrix"),
      {"FrameRate", eDTNumber, eDoubleValue, 30.0, nullptr, "Frame Rate", true, true, true, nullptr},
  };
  AddRows(*settings, group, rows);
  group.ModifyFlag(eKFbxUiH, true);
}

// The group name is part of the option path, so code that looks these options up has to use
// "Torvek_Ed" and not the label.
void Fill3dsReaderIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Import|AdvOptGrp|FileFormat", "Torvek_Ed", "Torvek", false);
  if (!group.IsValid()) return;
  const OptionRow rows[] = {
      Flag("ReferenceNode", true, "Reference node"),
      Flag("Texture", true, "Texture"),
      Flag("Material", true, "Material"),
      Flag("Animation", true, "Animation"),
      Flag("Mesh", true, "Mesh"),
      Flag("Light", true, "Light"),
      Flag("Camera", true, "Camera"),
      Flag("AmbientLight", true, "Ambien light"),
      Flag("Rescaling", true, "Rescaling light"),
      Flag("Filter", true, "Filter"),
      Flag("Smoothgroup", true, "Smoothgroup"),
  };
  AddRows(*settings, group, rows);
}

void FillObjReaderIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Import|AdvOptGrp|FileFormat", "Obj", "Obj", false);
  if (!group.IsValid()) return;
  const OptionRow rows[] = {Flag("ReferenceNode", true, "Reference Node")};
  AddRows(*settings, group, rows);
}

// Sits under the FileFormat group on the export side, while the FBX, COLLADA and DXF export groups
// hang directly under AdvOptGrp. A lookup path has to follow that difference.
void FillObjWriterIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Export|AdvOptGrp|FileFormat", "Obj", "Obj", false);
  if (!group.IsValid()) return;
  const OptionRow rows[] = {Flag("Triangulate", true, "Triangulate"), Flag("Deformation", true, "Deformation")};
  AddRows(*settings, group, rows);
}

// The import group is placed directly under AdvOptGrp, not under FileFormat as for the other
// readers that add options here.
void FillDxfReaderIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Import|AdvOptGrp", "Dxf", "Dxf", false);
  if (!group.IsValid()) return;
  // The flag is put on the group property only; the rows that follow are still registered as
  // visible, saved and enabled.
  group.ModifyFlag(eKFbxUiH, true);
  const OptionRow rows[] = {
      Flag("WeldVertices", true, "Weld Vertices"),
      Enumeration("ObjectDerivation", eDTEnum, "Object Derivation", true, true, true, kDxfDerivationItems),
      Flag("ReferenceNode", true, "Reference Node"),
  };
  AddRows(*settings, group, rows);
}

void FillDxfWriterIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Export|AdvOptGrp", "Dxf", "Dxf", false);
  if (!group.IsValid()) return;
  group.ModifyFlag(eKFbxUiH, true);
  const OptionRow rows[] = {Flag("Deformation", true, "Deformed Models"), Flag("Triangulate", true, "Triangulate")};
  AddRows(*settings, group, rows);
}

// ---- Records of formats the built-in registration leaves out ----

namespace {

const char* const k3dsWriterExtension[] = {"3ds", nullptr};
const char* const kBvhExtension[] = {"bvh", nullptr};
const char* const kBvhDescription[] = {"Biovision BVH (*.bvh)", nullptr};
const char* const kHtrExtension[] = {"htr", nullptr};
const char* const kHtrDescription[] = {"Motion Analysis HTR (*.htr)", nullptr};
const char* const kTrcExtension[] = {"trc", nullptr};
const char* const kTrcDescription[] = {"Motion Analysis TRC (*.trc)", nullptr};
const char* const kAsfExtension[] = {"asf", nullptr};
const char* const kAsfDescription[] = {"Acclaim ASF (*.asf)", nullptr};
const char* const kAmcExtension[] = {"amc", nullptr};
const char* const kAmcDescription[] = {"Acclaim AMC (*.amc)", nullptr};
const char* const kC3dExtension[] = {"c3d", nullptr};
const char* const kC3dDescription[] = {"Vicon C3D (*.c3d)", nullptr};
const char* const kAoaExtension[] = {"aoa", nullptr};
const char* const kAoaDescription[] = {"Adaptive Optics AOA (*.aoa)", nullptr};
const char* const kMcdExtension[] = {"mcd", nullptr};
const char* const kMcdDescription[] = {"Superfluo MCD (*.mcd)", nullptr};

// Indexed by the extra format value through GetInfoExtraFormat, so rows must stay in enumeration
// order. None is FBX and none has versions, so those requests give null throughout.
const FamilyTexts kExtraTexts[eKFbxExtraFormatCount] = {
    {k3dsWriterExtension, k3dsDescription, 1, false, nullptr, nullptr, nullptr},
    {kBvhExtension, kBvhDescription, 1, false, nullptr, nullptr, nullptr},
    {kHtrExtension, kHtrDescription, 1, false, nullptr, nullptr, nullptr},
    {kTrcExtension, kTrcDescription, 1, false, nullptr, nullptr, nullptr},
    {kAsfExtension, kAsfDescription, 1, false, nullptr, nullptr, nullptr},
    {kAmcExtension, kAmcDescription, 1, false, nullptr, nullptr, nullptr},
    {kC3dExtension, kC3dDescription, 1, false, nullptr, nullptr, nullptr},
    {kAoaExtension, kAoaDescription, 1, false, nullptr, nullptr, nullptr},
    {kMcdExtension, kMcdDescription, 1, false, nullptr, nullptr, nullptr},
};

// The first position belongs to 3DS, which has a writer only. Its record carries no reader
// creator, so that text is never looked up; it merely keeps the later positions in step with the
// enumeration.
const char* const kExtraReaderHooks[eKFbxExtraFormatCount] = {"",
                                                              "the BVH reader maker (KFbxSetExtraFormatMakers)",
                                                              "the HTR reader maker (KFbxSetExtraFormatMakers)",
                                                              "the TRC reader maker (KFbxSetExtraFormatMakers)",
                                                              "the ASF reader maker (KFbxSetExtraFormatMakers)",
                                                              "the AMC reader maker (KFbxSetExtraFormatMakers)",
                                                              "the C3D reader maker (KFbxSetExtraFormatMakers)",
                                                              "the AOA reader maker (KFbxSetExtraFormatMakers)",
                                                              "the MCD reader maker (KFbxSetExtraFormatMakers)"};
const char* const kExtraWriterHooks[eKFbxExtraFormatCount] = {
    "the 3DS writer maker (KFbxSetExtraFormatMakers)", "the BVH writer maker (KFbxSetExtraFormatMakers)",
    "the HTR writer maker (KFbxSetExtraFormatMakers)", "the TRC writer maker (KFbxSetExtraFormatMakers)",
    "the ASF writer maker (KFbxSetExtraFormatMakers)", "the AMC writer maker (KFbxSetExtraFormatMakers)",
    "the C3D writer maker (KFbxSetExtraFormatMakers)", "the AOA writer maker (KFbxSetExtraFormatMakers)",
    "the MCD writer maker (KFbxSetExtraFormatMakers)"};

// Process-wide, as the built-in creators above.
std::atomic<KFbxExtraReaderMake> gExtraReaderMake[eKFbxExtraFormatCount];
std::atomic<KFbxExtraWriterMake> gExtraWriterMake[eKFbxExtraFormatCount];

// MCD passes kind 1 to its maker and the other formats pass 0, so a maker can tell MCD apart from
// them.
constexpr int ExtraKind(int format) { return format == eKFbxExtraMcd ? 1 : 0; }

// Needs no hand-written function for each format, because the template argument selects the row of
// kExtraTexts.
template <int Format> const void* GetInfoExtraFormat(int request, int subIndex) {
  return Answer(kExtraTexts[Format], request, subIndex);
}

// Null can come back for two reasons: no maker is installed, which is reported, or the maker
// itself returned null, which is not. The sub-index is ignored, as each extra format has a single
// entry.
template <int Format> KFbxReader* CreateExtraReader(KFbxKitManager* manager, KFbxImporter* importer, int, int index) {
  KFbxExtraReaderMake make = gExtraReaderMake[Format].load();
  if (!make) {
    ReportMissingCreator(kExtraReaderHooks[Format]);
    return nullptr;
  }
  KFbxReader* reader = make(manager, index, ExtraKind(Format));
  // The maker receives no importer, unlike a built-in creator, so the settings have to be passed
  // on here. Without an importer the reader is returned with whatever settings the maker gave it.
  if (reader && importer) reader->SetIOSettings(importer->GetIOSettings());
  return reader;
}

// Mirrors CreateExtraReader, with the exporter as the source of the settings.
template <int Format> KFbxWriter* CreateExtraWriter(KFbxKitManager* manager, KFbxExporter* exporter, int, int index) {
  KFbxExtraWriterMake make = gExtraWriterMake[Format].load();
  if (!make) {
    ReportMissingCreator(kExtraWriterHooks[Format]);
    return nullptr;
  }
  KFbxWriter* writer = make(manager, index, ExtraKind(Format));
  if (writer && exporter) writer->SetIOSettings(exporter->GetIOSettings());
  return writer;
}

// The shared "Motion_Base" group of one side, added when absent.
void AddMotionBase(KFbxIOSettings* settings, bool exportSide) {
  const char* parentPath = exportSide ? "Export|AdvOptGrp|FileFormat" : "Import|AdvOptGrp|FileFormat";
  KFbxProperty group = AddFormatGroup(settings, parentPath, "Motion_Base", "Motion_Base", true);
  if (!group.IsValid()) return;
  // Read when the group is first added, so the default follows the global time mode of that
  // moment. Later fills on the same settings find the group and return, and a changed time mode
  // does not alter the default.
  const double rate = KTime::GetFrameRate(KTime::GetGlobalTimeMode());
  const OptionRow start{"MotionStart", eDTTime, eTimeValue, 0.0, nullptr, "Frame Start", true, true, true, nullptr};
  const OptionRow count = Integer("MotionFrameCount", 0, "Frame Count", true, true, true);
  const OptionRow frameRate{"MotionFrameRate", eDTNumber, eDoubleValue, rate, nullptr,
                            "Frame Rate",      true,      true,         true, nullptr};
  // Both sides share start, count and frame rate, but they differ in the other options and in
  // where the frame rate stands. Rows are added in array order, so the position in the list
  // matters.
  if (exportSide) {
    const OptionRow rows[] = {start,
                              count,
                              Flag("MotionFromGlobalPosition", true, "From Global Position"),
                              frameRate,
                              Flag("MotionGapsAsValidData", false, "Gaps As Valid Data"),
                              Flag("MotionC3DRealFormat", false, "C3d Real Format"),
                              Flag("MotionASFSceneOwned", true, "ASF Scene Owned")};
    AddRows(*settings, group, rows);
  } else {
    const OptionRow rows[] = {start,
                              count,
                              frameRate,
                              Flag("MotionActorPrefix", true, "Actor Prefix"),
                              Flag("MotionRenameDuplicateNames", true, "Rename Duplicate Names"),
                              Flag("MotionExactZeroAsOccluded", true, "Exact Zero As Occluded"),
                              Flag("MotionSetOccludedToLastValidPos", true, "Set Occluded To Last Valid Pos"),
                              Flag("MotionAsOpticalSegments", true, "As Optical Segments"),
                              Flag("MotionASFSceneOwned", true, "ASF Scene Owned")};
    AddRows(*settings, group, rows);
  }
}

// Motion_Base, then the format's own group (not saved) with Bool options,
// true by default, given as name and label pairs.
void FillMotionGroup(KFbxIOSettings* settings, bool exportSide, const char* name, const char* label,
                     std::initializer_list<std::pair<const char*, const char*>> options) {
  // Comes first and regardless of name, so each motion format makes sure the shared options exist.
  // Filling BVH and then HTR adds Motion_Base once, during the BVH call.
  AddMotionBase(settings, exportSide);
  // A null name marks a format that has just the shared options.
  if (!name) return;
  const char* parentPath = exportSide ? "Export|AdvOptGrp|FileFormat" : "Import|AdvOptGrp|FileFormat";
  // The last two arguments mean that an existing group does not stop the call, and that the group
  // is not saved. The option rows themselves keep saved as true, the default of Flag.
  KFbxProperty group = AddFormatGroup(settings, parentPath, name, label, false, false);
  if (!group.IsValid()) return;
  // An empty list is allowed and leaves the group without options, as for the HTR writer and both
  // TRC sides.
  for (const auto& [option, text] : options) {
    const OptionRow row = Flag(option, true, text);
    AddRows(*settings, group, &row, 1);
  }
}

// Shared by the ASF and AMC readers. An initializer_list refers to a hidden array and does not own
// a copy; at namespace scope that array lives as long as the list, so passing it by value later is
// fine.
const std::initializer_list<std::pair<const char*, const char*>> kAcclaimImportOptions = {
    {"MotionCreateReferenceNode", "Create reference node"},
    {"MotionDummyNodes", "Dummy nodes"},
    {"MotionLimits", "Limits"},
    {"MotionBaseTInOffset", "Rename Base T in Offset"},
    {"MotionBaseRInPrerotation", "Rename Base R in Prerotation"}};
// Shared by the ASF and AMC writers, so a change here affects both formats.
const std::initializer_list<std::pair<const char*, const char*>> kAcclaimExportOptions = {
    {"MotionTranslation", "Translation"},
    {"MotionFrameRateUsed", "Frame rate used"},
    {"MotionFrameRange", "Frame range"}};

// Uses the same group name and label as the 3DS reader but under the export branch, so the two
// sets of options do not mix. TexuvbyPoly exists on this side only.
void Fill3dsWriterIOSettings(KFbxIOSettings* settings) {
  KFbxProperty group = AddFormatGroup(settings, "Export|AdvOptGrp|FileFormat", "Torvek_Ed", "Torvek", false);
  if (!group.IsValid()) return;
  const OptionRow rows[] = {
      Flag("ReferenceNode", true, "Reference node"),
      Flag("AmbientLight", true, "Ambiant light"),
      Flag("Texture", true, "Texture"),
      Flag("Material", true, "Material"),
      Flag("Animation", true, "Animation"),
      Flag("Mesh", true, "Mesh"),
      Flag("Light", true, "Light"),
      Flag("Camera", true, "Camera"),
      Flag("Rescaling", true, "Rescaling light"),
      Flag("Filter", true, "Filter"),
      Flag("Smoothgroup", true, "Smoothgroup"),
      Flag("TexuvbyPoly", true, "Texture UV by Polygon"),
  };
  AddRows(*settings, group, rows);
}

// The braced list is a temporary that lasts for the call, which is enough because FillMotionGroup
// reads it before returning.
void FillBvhReader(KFbxIOSettings* s) {
  FillMotionGroup(s, false, "Biovision_BVH", "Biovision .bvh",
                  {{"MotionCreateReferenceNode", "Create Reference Node"}});
}
void FillBvhWriter(KFbxIOSettings* s) {
  FillMotionGroup(s, true, "Biovision_BVH", "Biovision .bvh", {{"MotionTranslation", "Translation"}});
}
void FillHtrReader(KFbxIOSettings* s) {
  FillMotionGroup(s, false, "MotionAnalysis_HTR", "Motionanalysis .htr",
                  {{"MotionCreateReferenceNode", "Create reference node"},
                   {"MotionBaseTInOffset", "Rename Base T in Offset"},
                   {"MotionBaseRInPrerotation", "Rename Base R in Prerotation"}});
}
// An empty list still creates the format's own group; only a null name would leave it out.
void FillHtrWriter(KFbxIOSettings* s) { FillMotionGroup(s, true, "MotionAnalysis_HTR", "Motionanalysis .htr", {}); }
void FillTrcReader(KFbxIOSettings* s) { FillMotionGroup(s, false, "MotionAnalysis_TRC", "Motionanalysis .trc", {}); }
void FillTrcWriter(KFbxIOSettings* s) { FillMotionGroup(s, true, "MotionAnalysis_TRC", "Motionanalysis .trc", {}); }
void FillAsfReader(KFbxIOSettings* s) {
  FillMotionGroup(s, false, "Acclaim_ASF", "Acclaim .asf", kAcclaimImportOptions);
}
void FillAsfWriter(KFbxIOSettings* s) {
  FillMotionGroup(s, true, "Acclaim_ASF", "Acclaim .asf", kAcclaimExportOptions);
}
void FillAmcReader(KFbxIOSettings* s) {
  FillMotionGroup(s, false, "Acclaim_AMC", "Acclaim .amc", kAcclaimImportOptions);
}
void FillAmcWriter(KFbxIOSettings* s) {
  FillMotionGroup(s, true, "Acclaim_AMC", "Acclaim .amc", kAcclaimExportOptions);
}
// C3D, AOA and MCD have no group of their own.
void FillMotionBaseReader(KFbxIOSettings* s) { FillMotionGroup(s, false, nullptr, nullptr, {}); }
// Needed apart from the reader variant because the side decides which Motion_Base is added, the
// one under Export or the one under Import.
void FillMotionBaseWriter(KFbxIOSettings* s) { FillMotionGroup(s, true, nullptr, nullptr, {}); }

}  // namespace

// Returns a static table of eKFbxExtraFormatCount records without a terminator; the caller must
// use that count and does not own the memory.
const KFbxExtraFormatRecord* KFbxGetExtraFormatRecords() {
// Repeats the format value for the info, reader and writer templates, so that one record cannot
// mix formats by a slip. It is undefined again right after the table.
#define KFBX_EXTRA_RECORD(F, fillReader, fillWriter) \
  { &GetInfoExtraFormat<F>, &CreateExtraReader<F>, &CreateExtraWriter<F>, fillReader, fillWriter }
  // 3DS is spelled out because the macro would give it a reader creator. Callers have to allow for
  // the null reader creator and null reader fill in that record.
  static const KFbxExtraFormatRecord kRecords[eKFbxExtraFormatCount] = {
      {&GetInfoExtraFormat<eKFbxExtra3dsWriter>, nullptr, &CreateExtraWriter<eKFbxExtra3dsWriter>, nullptr,
       &Fill3dsWriterIOSettings},
      KFBX_EXTRA_RECORD(eKFbxExtraBvh, &FillBvhReader, &FillBvhWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraHtr, &FillHtrReader, &FillHtrWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraTrc, &FillTrcReader, &FillTrcWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraAsf, &FillAsfReader, &FillAsfWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraAmc, &FillAmcReader, &FillAmcWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraC3d, &FillMotionBaseReader, &FillMotionBaseWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraAoa, &FillMotionBaseReader, &FillMotionBaseWriter),
      KFBX_EXTRA_RECORD(eKFbxExtraMcd, &FillMotionBaseReader, &FillMotionBaseWriter),
  };
#undef KFBX_EXTRA_RECORD
  return kRecords;
}

// Sets both directions at once, so passing null for one clears a maker installed earlier. To
// replace just the writer, pass the current reader again.
void KFbxSetExtraFormatMakers(EKFbxExtraFormat format, KFbxExtraReaderMake reader, KFbxExtraWriterMake writer) {
  // A value outside the enumeration is dropped silently; it would otherwise index past the slot
  // arrays.
  if (format < 0 || format >= eKFbxExtraFormatCount) return;
  // 3DS has no reader side, so a reader maker passed for it is discarded and its slot stays null.
  gExtraReaderMake[format] = format == eKFbxExtra3dsWriter ? nullptr : reader;
  gExtraWriterMake[format] = writer;
}
