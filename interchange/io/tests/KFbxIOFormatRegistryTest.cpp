/*
 * Checks the table of reader and writer formats that each manager carries: its built-in entries,
 * lookup by extension, description or file name, creation of readers and writers, and the adding
 * of families and libraries. The fixture's registry starts with 5 readers and 10 writers, so the
 * first reader registered by a test gets index 5 and the first writer index 10. A family is
 * described by an info function that answers request codes with null-terminated lists, and its
 * creator is handed the entry's position within the family, the sub index. KitIOTestControl shows
 * which sub index arrived and how many writers were made.
 */
#include "interchange/io/KFbxIOFormatRegistry.h"

#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KitIOTestFormats.h"

namespace {

using KFbxIOFormatRegistryTest = KitIOTest;

// Copies a null-terminated list so that whole lists compare with ==. A null list gives an empty
// vector too, so callers that must tell null from an empty list test the pointer themselves.
std::vector<std::string> Texts(const char* const* list) {
  std::vector<std::string> texts;
  for (; list && *list; ++list)
    texts.push_back(*list);
  return texts;
}

TEST_F(KFbxIOFormatRegistryTest, ManagerOwnsARegistryWithTheBuiltInFormats) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->GetReaderFormatCount(), 5);
  // Reading FBX takes one entry, writing it takes six: binary, ascii and encrypted for each of two
  // generations. With DXF, OBJ, DAE and 3DS that makes 10 writers against 5 readers.
  EXPECT_EQ(registry->GetWriterFormatCount(), 10);
  EXPECT_EQ(registry->GetNativeReaderFormat(), 0);
  EXPECT_EQ(registry->GetNativeWriterFormat(), 0);

  struct Row {
    const char* description;
    const char* extension;
    bool isFbx;
  };
  const Row readers[] = {{"FBX (*.fbx)", "fbx", true},
                         {"Planwick DXF (*.dxf)", "dxf", false},
                         {"Vestrel OBJ (*.obj)", "obj", false},
                         {"Quarrow 3DS (*.3ds)", "3ds", false},
                         {"Collada DAE (*.dae)", "dae", false}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(registry->GetReaderFormatDescription(i), readers[i].description);
    EXPECT_STREQ(registry->GetReaderFormatExtension(i), readers[i].extension);
    EXPECT_EQ(registry->IsFbxReaderFormat(i), readers[i].isFbx);
    EXPECT_TRUE(registry->IsBuiltInReaderFormat(i));
  }

  const std::vector<std::string> v7 = {"FBX201200", "FBX201100"};
  const std::vector<std::string> v6 = {"FBX201000", "FBX200900", "FBX200611"};
  const std::vector<std::string> none;
  struct WriterRow {
    const char* description;
    const char* extension;
    const std::vector<std::string>* versions;
    bool isFbx;
  };
  // The order is part of the check, because callers hold formats by index: 0 to 2 and 3 to 5 are
  // the two FBX families, 6 to 9 the rest. A format's reader and writer indexes differ; 3DS reads
  // as 3 and writes as 9.
  const WriterRow writers[] = {
      {"FBX binary (*.fbx)", "fbx", &v7, true},      {"FBX ascii (*.fbx)", "fbx", &v7, true},
      {"FBX encrypted (*.fbx)", "fbx", &v7, true},   {"FBX 6.0 binary (*.fbx)", "fbx", &v6, true},
      {"FBX 6.0 ascii (*.fbx)", "fbx", &v6, true},   {"FBX 6.0 encrypted (*.fbx)", "fbx", &v6, true},
      {"Planwick DXF (*.dxf)", "dxf", &none, false}, {"Vestrel OBJ (*.obj)", "obj", &none, false},
      {"Collada DAE (*.dae)", "dae", &none, false},  {"Quarrow 3DS (*.3ds)", "3ds", &none, false}};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(registry->GetWriterFormatDescription(i), writers[i].description);
    EXPECT_STREQ(registry->GetWriterFormatExtension(i), writers[i].extension);
    EXPECT_EQ(Texts(registry->GetWriterFormatVersions(i)), *writers[i].versions);
    EXPECT_EQ(registry->IsFbxWriterFormat(i), writers[i].isFbx);
    EXPECT_TRUE(registry->IsBuiltInWriterFormat(i));
  }

  // The two indexes just outside 0 to 9. Getters must answer null or false there, and creation
  // must give null.
  for (int index : {-1, 10}) {
    EXPECT_EQ(registry->GetWriterFormatDescription(index), nullptr);
    EXPECT_EQ(registry->GetWriterFormatExtension(index), nullptr);
    EXPECT_EQ(registry->GetWriterFormatVersions(index), nullptr);
    EXPECT_FALSE(registry->IsFbxWriterFormat(index));
    EXPECT_FALSE(registry->IsBuiltInWriterFormat(index));
    EXPECT_EQ(registry->CreateWriter(manager, nullptr, index), nullptr);
  }
  EXPECT_EQ(registry->GetReaderFormatDescription(5), nullptr);
  EXPECT_EQ(registry->CreateReader(manager, nullptr, -1), nullptr);

  // The translator's choice: the first FBX writer whose description holds "ascii".
  int chosen = registry->GetNativeWriterFormat();
  // Starts from the native format as the fallback. Entry 0 says "binary" and entry 1 "ascii";
  // entry 4 matches as well, so the break is what keeps the answer at 1.
  for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
    if (registry->IsFbxWriterFormat(i) && std::strstr(registry->GetWriterFormatDescription(i), "ascii")) {
      chosen = i;
      break;
    }
  EXPECT_EQ(chosen, 1);
}

TEST_F(KFbxIOFormatRegistryTest, ManagersTakeTheirRegistryFromTheHook) {
  // A manager gets its registry when it is created, so with both hooks cleared the next one has
  // none. The fixture's manager was made earlier and keeps its own.
  KFbxSetIOFormatRegistryHooks(nullptr, nullptr);
  KFbxKitManager* bare = KFbxKitManager::Create();
  EXPECT_EQ(bare->GetIOFormatRegistry(), nullptr);
  // Puts the hooks back. This has to come before the second manager is created, or that one would
  // lack a registry too.
  KFbxIOInitialize();
  KFbxKitManager* second = KFbxKitManager::Create();
  ASSERT_NE(second->GetIOFormatRegistry(), nullptr);
  EXPECT_NE(second->GetIOFormatRegistry(), manager->GetIOFormatRegistry());
  second->Destroy();
  bare->Destroy();
}

TEST_F(KFbxIOFormatRegistryTest, LooksUpExtensionsAndDescriptionsIgnoringCase) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  EXPECT_EQ(registry->FindReaderByExtension("DXF"), 1);
  // A prefix of an extension is no match, and neither is empty text.
  EXPECT_EQ(registry->FindReaderByExtension("fb"), -1);
  EXPECT_EQ(registry->FindReaderByExtension(""), -1);
  // Six writers share "fbx"; the lowest index wins.
  EXPECT_EQ(registry->FindWriterByExtension("fbx"), 0);
  EXPECT_EQ(registry->FindWriterByExtension("Dae"), 8);
  EXPECT_EQ(registry->FindWriterByExtension("3ds"), 9);
  EXPECT_EQ(registry->FindWriterByDescription("fbx 6.0 ASCII (*.fbx)"), 4);
  // The whole description has to match, here including " (*.obj)"; only case is ignored.
  EXPECT_EQ(registry->FindReaderByDescription("Vestrel OBJ"), -1);

  struct Case {
    const char* name;
    bool reader;
    bool found;
    int index;  // expected out index (99: untouched)
  } cases[] = {
      {"scene.FBX", false, true, 0}, {"scene", true, false, 99},       {"a.b.dae", true, true, 4},
      {"model.obj", false, true, 7}, {"picture.png", true, false, -1}, {"dir.v2/noext", true, false, -1},
      {nullptr, true, false, 99},    {"x.3DS", true, true, 3},         {"x.3ds", false, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // 99 is neither a format index nor -1, so it shows whether the call wrote to the index. A null
    // name or one without a dot leaves it alone, while an unknown extension sets -1.
    // "dir.v2/noext" also ends at -1, although its only dot is in the folder part.
    int index = 99;
    bool found = c.reader ? registry->DetectReaderFormat(c.name, index) : registry->DetectWriterFormat(c.name, index);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(index, c.index);
  }
}

// A writer of a given format id, for the format flag.
class KitFlagWriter : public KFbxWriter {
public:
  KitFlagWriter(KFbxKitManager* manager, int formatId) : KFbxWriter(manager, formatId) {}
  // Stubs: the test opens and writes nothing. It reads the format flag, which the base class works
  // out from the manager and the format id given to the constructor.
  bool OpenOutput(const char*) override { return false; }
  bool CloseOutput() override { return false; }
  bool IsOutputOpen() override { return false; }
  void TakeOptions() override {}
  bool WriteDocument(KFbxDocument*) override { return false; }
  bool PrepareScene(KFbxDocument*) override { return false; }
  bool FinishScene(KFbxDocument*) override { return false; }
};

// The IO object's format for a file: by the extension, else the native one;
// the writer's format flag is the registry's FBX flag of its format.
TEST_F(KFbxIOFormatRegistryTest, IOObjectsAndWritersAnswerThroughTheRegistry) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  KFbxIO* io = KFbxIO::Create(manager, "io");
  ASSERT_NE(io, nullptr);
  const int nativeWriter = registry->GetNativeWriterFormat();
  const int nativeReader = registry->GetNativeReaderFormat();
  EXPECT_EQ(io->GetWriterFormatForFile("model.OBJ"), 7);
  EXPECT_EQ(io->GetWriterFormatForFile("x.3ds"), 9);
  EXPECT_EQ(io->GetReaderFormatForFile("a.b.dae"), 4);
  // An unknown extension, no extension and a null name each fall back to the native format. The
  // cast is needed because a bare nullptr has another type than the two texts, and the list's
  // element type could not be deduced.
  for (const char* other : {"picture.png", "noextension", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(other ? other : "(null)");
    EXPECT_EQ(io->GetWriterFormatForFile(other), nativeWriter);
    EXPECT_EQ(io->GetReaderFormatForFile(other), nativeReader);
  }
  io->Delete();

  struct Case {
    int format;
    bool flag;
  } cases[] = {{0, true}, {4, true}, {7, false}, {9, false}, {-1, false}, {registry->GetWriterFormatCount(), false}};
  // Formats 0 and 4 are FBX, 7 and 9 are not. -1 and the writer count lie just outside the table
  // and must give false instead of reading past it.
  for (const Case& c : cases) {
    KitFlagWriter writer(manager, c.format);
    EXPECT_EQ(writer.GetFormatFlag(), c.flag) << c.format;
  }
  // Without a manager there is no registry to ask, so even format 0, an FBX one, answers false.
  KitFlagWriter managerless(nullptr, 0);
  EXPECT_FALSE(managerless.GetFormatFlag());
}

TEST_F(KFbxIOFormatRegistryTest, CreatesThroughTheInstalledHookWithTheSubIndex) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  KitIOTestControl& control = KitIOTestControl::Get();
  // Format 1 is the second entry of the family that starts at 0, so the creator receives sub index
  // 1, while the writer keeps the registry index as its format id.
  KFbxWriter* writer = registry->CreateWriter(manager, nullptr, 1);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(control.lastSubIndex, 1);
  EXPECT_EQ(writer->GetFormatId(), 1);
  KFbxDelete(writer);

  // FBX 6 and the other families have no writer installed.
  EXPECT_EQ(registry->CreateWriter(manager, nullptr, 4), nullptr);
  EXPECT_EQ(registry->CreateReader(manager, nullptr, 1), nullptr);
  // Still 1: the two refused calls above never reached a creator.
  EXPECT_EQ(control.writersCreated, 1);

  KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx6Writers, &KitCreateTestWriter);
  // The FBX 6 family starts at index 3, so format 5 arrives as sub index 5 - 3 = 2.
  writer = registry->CreateWriter(manager, nullptr, 5);
  EXPECT_NE(writer, nullptr);
  EXPECT_EQ(control.lastSubIndex, 2);
  KFbxDelete(writer);
  // The creator is set without naming a manager, so it would outlive this test's manager and stay
  // in place for later tests if it were not cleared here.
  KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx6Writers, nullptr);

  // Sub index and file mode are not the same number: 0 gives 1 and 1 gives 0. Sub index 3 lies
  // past the family's three entries and gives -1.
  const int modes[] = {1, 0, 2, -1};
  for (int sub = 0; sub < 4; ++sub)
    EXPECT_EQ(KFbxFbxWriterFileMode(sub), modes[sub]);
}

// A global, because the fill callback is a plain function that receives only the settings. Reset
// it before each count.
int gFillCalls = 0;
void CountingFill(KFbxIOSettings*) { ++gFillCalls; }

// A writer family of two entries. Only sub index 1 has versions, which shows that the registry
// passes the sub index on. The lists are static because the caller gets pointers into them that
// are used after the return.
const void* TwoEntryInfo(int request, int subIndex) {
  static const char* const extensions[] = {"ka", "kb", nullptr};
  static const char* const descriptions[] = {"Kit A (*.ka)", "Kit B (*.kb)", nullptr};
  static const char* const versions[] = {"K1", nullptr};
  switch (request) {
    case KFbxIOFormatRegistry::eInfoExtensions: return extensions;
    case KFbxIOFormatRegistry::eInfoDescriptions: return descriptions;
    case KFbxIOFormatRegistry::eInfoVersions: return subIndex == 1 ? versions : nullptr;
    default: return nullptr;
  }
}

// Two extensions but a single description, to test what the registry does when the lists differ in
// length.
const void* ShortDescriptionsInfo(int request, int) {
  static const char* const extensions[] = {"sa", "sb", nullptr};
  static const char* const descriptions[] = {"Short A", nullptr};
  return request == KFbxIOFormatRegistry::eInfoExtensions     ? static_cast<const void*>(extensions)
         : request == KFbxIOFormatRegistry::eInfoDescriptions ? static_cast<const void*>(descriptions)
                                                              : nullptr;
}

// Answers with lists that hold just the terminator: the family exists but has no entries. The
// comparison relies on the order of the request codes.
const void* EmptyInfo(int request, int) {
  static const char* const none[] = {nullptr};
  return request <= KFbxIOFormatRegistry::eInfoDescriptions ? none : nullptr;
}

TEST_F(KFbxIOFormatRegistryTest, RegistersFamiliesAfterTheBuiltInOnes) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  int first = 0, count = 0;
  registry->RegisterWriterFamily(&KitCreateTestWriter, &TwoEntryInfo, first, count, &CountingFill);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(registry->IsBuiltInWriterFormat(11));
  EXPECT_FALSE(registry->IsFbxWriterFormat(11));
  EXPECT_EQ(registry->GetWriterFormatVersions(10), nullptr);
  EXPECT_EQ(Texts(registry->GetWriterFormatVersions(11)), std::vector<std::string>{"K1"});
  // Each entry remembers where its family starts, and the sub index follows from that: 11 - 10 = 1
  // for the writer created below.
  EXPECT_EQ(registry->GetWriterEntry(11)->firstIndex, 10);

  KFbxWriter* writer = registry->CreateWriter(manager, nullptr, 11);
  EXPECT_NE(writer, nullptr);
  EXPECT_EQ(KitIOTestControl::Get().lastSubIndex, 1);
  KFbxDelete(writer);

  gFillCalls = 0;
  registry->FillWriterIOSettings(nullptr);
  EXPECT_EQ(gFillCalls, 2) << "once per entry of the family";

  // The count follows the extension list, so the family takes indexes 5 and 6 though it has one
  // description.
  registry->RegisterReaderFamily(&KitCreateTestReader, &ShortDescriptionsInfo, first, count, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(registry->GetReaderFormatDescription(5), "Short A");
  EXPECT_EQ(registry->GetReaderFormatDescription(6), nullptr) << "not read past the shorter list";

  // Registering nothing overwrites both outputs, here 5 and 2 from the call before, with -1 and 0.
  // A library that cannot be loaded reports the same way.
  registry->RegisterReaderFamily(&KitCreateTestReader, &EmptyInfo, first, count, nullptr);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(count, 0);
  registry->RegisterReaderLibrary("/nonexistent/libkitformat.so", first, count);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(count, 0);
  registry->RegisterWriterLibrary("", first, count);
  EXPECT_EQ(count, 0);
  // Five built-in readers plus the two of the short family; the failed registrations left no
  // entries behind.
  EXPECT_EQ(registry->GetReaderFormatCount(), 7);
}

TEST_F(KFbxIOFormatRegistryTest, RegistersAReaderLibrary) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  int first = 0, count = 0;
  registry->RegisterReaderLibrary(KIT_TEST_FORMAT_MODULE, first, count);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(registry->GetReaderFormatDescription(5), "Kit module (*.kmod)");
  EXPECT_EQ(registry->FindReaderByExtension("KMOD"), 5);
  EXPECT_FALSE(registry->IsBuiltInReaderFormat(5));
  // Being listed does not promise a reader: this entry can be found by extension, yet creation
  // gives null, so callers have to check the result.
  EXPECT_EQ(registry->CreateReader(manager, nullptr, 5), nullptr);

  // The library has no writer entry points.
  registry->RegisterWriterLibrary(KIT_TEST_FORMAT_MODULE, first, count);
  // The failed call replaces the 5 left by the reader registration, so a stale index cannot be
  // mistaken for a new writer.
  EXPECT_EQ(first, -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(registry->GetWriterFormatCount(), 10);
}

TEST_F(KFbxIOFormatRegistryTest, InfoFunctionsAnswerTheVersionTables) {
  EXPECT_EQ(Texts(static_cast<const char* const*>(GetInfoFbx7Writer(KFbxIOFormatRegistry::eInfoVersionLabels, 2))),
            (std::vector<std::string>{"FBX 2012", "FBX 2011"}));
  // The family has sub indexes 0 to 2, so 3 gets null and not an empty list.
  EXPECT_EQ(GetInfoFbx7Writer(KFbxIOFormatRegistry::eInfoVersions, 3), nullptr);
  auto compatibility =
      Texts(static_cast<const char* const*>(GetInfoFbx6Writer(KFbxIOFormatRegistry::eInfoCompatibility, 0)));
  ASSERT_EQ(compatibility.size(), 3u);
  EXPECT_EQ(compatibility[2], "Compatible with Brinmark 2006 FBX plug-ins and Kinestra 7.5, 7.0, 6.0");
  // This request answers with a pointer to a single byte, not a list, so the cast differs from the
  // ones above. A format that is not FBX answers null, as OBJ does below.
  auto* isFbx = static_cast<const unsigned char*>(GetInfoFbxReader(KFbxIOFormatRegistry::eInfoIsFbx, 0));
  ASSERT_NE(isFbx, nullptr);
  EXPECT_EQ(*isFbx, 1);
  EXPECT_EQ(GetInfoObjFormat(KFbxIOFormatRegistry::eInfoIsFbx, 0), nullptr);
}

}  // namespace
