// References between libraries of one manager: a library being read resolves
// its external references against the manager's other libraries under the
// same root document (the entries made external), never against the three
// built-in libraries; an external reference left unresolved records error 8
// and the read goes on. The FBX 7 and FBX 6 readers, each reading two
// libraries into one manager.

#include "KitFbxWriterFixture.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct LibraryReferenceForm {
  const char* name;
  bool fbx6;
};

std::string LibQuoted(const char* text) { return std::string("\"") + text + "\""; }

class KitFbxLibraryReferencesTest : public KitFbx7ReaderFixture,
                                    public ::testing::WithParamInterface<LibraryReferenceForm> {
protected:
  void SetUp() override {
    KitFbx7ReaderFixture::SetUp();
    KFbxFbx6ReaderInitialize();
    mUser = mManager->GetUserLibrary();
    ASSERT_NE(mUser, nullptr);
    mProps = KFbxLibrary::Create(mManager, "Props");
    mScenery = KFbxLibrary::Create(mManager, "Scenery");
    ASSERT_TRUE(mUser->AddSubLibrary(mProps));
    ASSERT_TRUE(mUser->AddSubLibrary(mScenery));
    // An object of the built-in user library itself, which no read resolves
    // against.
    mStool = KFbxSurfaceMaterial::Create(mManager, "Stool");
    mUser->RootProperty().ConnectSourceObject(mStool);
  }

  // The document path of a sub-library of the user library, as the file's
  // levels: the root library, the user library, then the names given.
  std::vector<std::string> UserPath(const char* last) const {
    std::vector<std::string> levels{mManager->GetRootLibrary()->GetName(), mUser->GetName()};
    if (last) levels.push_back(last);
    return levels;
  }

  std::string Reference(const char* name, const char* object, const std::vector<std::string>& levels) const {
    std::string text = "\tReference: " + LibQuoted(name) + ", \"External\" {\n\t\tObject: " + LibQuoted(object) + "\n";
    if (GetParam().fbx6) {
      for (size_t i = 0; i < levels.size(); ++i)
        text += std::string(i + 2, '\t') + "Document: " + LibQuoted(levels[i].c_str()) + " {\n";
      for (size_t i = levels.size(); i > 0; --i)
        text += std::string(i + 1, '\t') + "}\n";
    } else {
      text += "\t\tDocumentPath: ";
      for (size_t i = 0; i < levels.size(); ++i)
        text += (i ? ", " : "") + LibQuoted(levels[i].c_str());
      text += "\n";
    }
    return text + "\t}\n";
  }

  // A material record: with a reference name, an instance of what it names.
  std::string Material(int id, const char* name, const char* reference, const char* diffuse) const {
    std::string text = "\tMaterial: ";
    if (!GetParam().fbx6) text += std::to_string(id) + ", ";
    text += LibQuoted((std::string("Material::") + name).c_str()) + ", \"\"";
    if (reference) text += ", \"ReferenceTo\", " + LibQuoted(reference);
    text += " {\n";
    if (diffuse) {
      if (GetParam().fbx6)
        text += std::string("\t\tProperties60:  {\n\t\t\tProperty: \"DiffuseColor\", \"ColorRGB\", \"A\",") + diffuse +
                "\n\t\t}\n";
      else
        text += std::string("\t\tProperties70:  {\n\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",") + diffuse +
                "\n\t\t}\n";
    }
    return text + "\t}\n";
  }

  // A file of the document named name (an FBX 6 read names the document it
  // reads into after its file).
  std::string File(const char* name, const std::string& references, const std::string& objects) const {
    std::string text = GetParam().fbx6 ? "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: "
                                         "1003\n\tFBXVersion: 6100\n}\n"
                                       : "; FBX 7.2.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: "
                                         "1003\n\tFBXVersion: 7200\n}\n";
    if (GetParam().fbx6) text += "Document:  {\n\tName: " + LibQuoted(name) + "\n}\n";
    if (!references.empty()) text += "References:  {\n" + references + "}\n";
    text += "Definitions:  {\n\tObjectType: \"Material\" {\n\t\tCount: 1\n\t}\n}\n";
    text += "Objects:  {\n" + objects + "}\n";
    return text;
  }

  // Reads the text into the library; the reader's error code (-1: none).
  int Read(KFbxLibrary* library, const char* name, const std::string& text, bool* ok) {
    const std::string path = (mDir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    KFbxReader* reader = GetParam().fbx6 ? static_cast<KFbxReader*>(KFbxNew<KFbx6Reader>(mManager, nullptr, 0))
                                         : static_cast<KFbxReader*>(KFbxNew<KFbx7Reader>(mManager, nullptr, 0));
    reader->SetIOSettings(mSettings);
    EXPECT_TRUE(reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) << reader->GetLastErrorText();
    reader->ReadOptions(true);
    *ok = reader->ReadDocument(library);
    const int code = reader->GetLastErrorCode();
    KFbxDelete(reader);
    return code;
  }

  static KFbxObject* Named(KFbxDocument* document, const char* name) {
    for (int i = 0; i < document->GetSrcObjectCount(); ++i)
      if (KFbxObject* object = document->GetSrcObject(nullptr, i); std::string(object->GetName()) == name)
        return object;
    return nullptr;
  }

  static std::vector<double> Diffuse(KFbxObject* material) {
    double rgb[3] = {};
    material->FindProperty("DiffuseColor").GetValue(rgb, eKFbxVector);
    return {rgb[0], rgb[1], rgb[2]};
  }

  KFbxLibrary* mUser = nullptr;
  KFbxLibrary* mProps = nullptr;
  KFbxLibrary* mScenery = nullptr;
  KFbxObject* mStool = nullptr;
};

TEST_P(KitFbxLibraryReferencesTest, ReferenceResolvesAgainstAnotherLibraryAndUnresolvedOneRecordsError8) {
  bool ok = false;
  EXPECT_EQ(Read(mProps, "props.fbx", File("Props", "", Material(10, "Chair", nullptr, "0.25,0.5,0.75")), &ok), -1);
  ASSERT_TRUE(ok);
  KFbxObject* chair = Named(mProps, "Chair");
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(Diffuse(chair), (std::vector<double>{0.25, 0.5, 0.75}));

  // Scenery's references: one to Props' chair, one to the user library's own
  // stool (a built-in library: never resolved against).
  const std::string references = Reference("Ref_1", "Material::Chair", UserPath("Props")) +
                                 Reference("Ref_2", "Material::Stool", UserPath(nullptr));
  const int code =
      Read(mScenery, "scenery.fbx", File("Scenery", references, Material(20, "Seat", "Ref_1", nullptr)), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(code, KFbxReader::eDocumentNotSupported);
  KFbxObject* seat = Named(mScenery, "Seat");
  ASSERT_NE(seat, nullptr);
  EXPECT_NE(seat, chair);
  // The seat is made from the chair it refers to: its values are the chair's.
  EXPECT_EQ(Diffuse(seat), (std::vector<double>{0.25, 0.5, 0.75}));

  // With every reference resolvable the read records nothing.
  const int resolved = Read(
      mScenery, "scenery2.fbx",
      File("Scenery", Reference("Ref_1", "Material::Chair", UserPath("Props")), Material(20, "Seat", "Ref_1", nullptr)),
      &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(resolved, -1);
}

INSTANTIATE_TEST_SUITE_P(Versions, KitFbxLibraryReferencesTest,
                         ::testing::Values(LibraryReferenceForm{"Fbx7", false}, LibraryReferenceForm{"Fbx6", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list itself: which documents of the manager a read resolves against and
// how the entries are marked.
TEST(KitFbxReferenceList, LibrariesUnderOneRootResolveForcedExternalBuiltInsNever) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxLibrary* user = manager->GetUserLibrary();
  KFbxLibrary* props = KFbxLibrary::Create(manager, "Props");
  KFbxLibrary* scenery = KFbxLibrary::Create(manager, "Scenery");
  user->AddSubLibrary(props);
  user->AddSubLibrary(scenery);
  KFbxObject* chair = KFbxSurfaceMaterial::Create(props, "Chair");
  KFbxObject* stool = KFbxSurfaceMaterial::Create(manager, "Stool");
  user->RootProperty().ConnectSourceObject(stool);
  // A plain document (no library) under the same root: not resolved against.
  KFbxDocument* notes = KFbxDocument::Create(manager, "Notes");
  user->RootProperty().ConnectSourceObject(notes);
  KFbxObject* page = KFbxSurfaceMaterial::Create(notes, "Page");
  ASSERT_NE(chair, nullptr);
  ASSERT_NE(page, nullptr);
  const KString userPath = KString(manager->GetRootLibrary()->GetName()) + "::" + user->GetName();

  struct Case {
    const char* object;
    KString path;
    KFbxDocument* reading;
    KFbxObject* expected;
  };
  const Case cases[] = {
      {"Material::Chair", userPath + "::Props", scenery, chair},   // another library, same root
      {"Material::Stool", userPath, scenery, nullptr},             // the built-in user library
      {"Material::Page", userPath + "::Notes", scenery, nullptr},  // not a library
      {"Material::Chair", userPath + "::Props", notes, nullptr},   // the reading document is no library
  };
  for (const Case& c : cases) {
    KFbxReferenceList list;
    list.Add(false, "Ref", c.object, "", c.path.Text(), -1);
    list.ResolveInManager(c.reading, manager);
    EXPECT_EQ(list.Get(0).resolved, c.expected) << c.object << " in " << c.path.Text();
    EXPECT_EQ(list.Get(0).external, c.expected != nullptr) << c.object;
  }
  // A document under another root resolves without the force, still external.
  KFbxDocument* other = KFbxDocument::Create(manager, "Other");
  KFbxObject* lamp = KFbxSurfaceMaterial::Create(other, "Lamp");
  KFbxReferenceList list;
  list.Add(false, "Ref", "Material::Lamp", "", "Other", -1);
  list.ResolveInManager(scenery, manager);
  EXPECT_EQ(list.Get(0).resolved, lamp);
  EXPECT_TRUE(list.Get(0).external);
  manager->Destroy();
}

}  // namespace
