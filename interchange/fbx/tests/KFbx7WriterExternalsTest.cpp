// COLLAPSE EXTERNALS: a material instanced from a document outside the
// written scene is written inside it, in an "Externals" document holding a
// mirror of its library; afterwards the material is back in its library.

#include "KitFbxWriterFixture.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

size_t ExternalsCountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++count;
  return count;
}

std::string Lines(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find("Externals") != std::string::npos || line.find("Lib") != std::string::npos ||
        line.find("Chair") != std::string::npos)
      out += line + "\n";
  return out;
}

TEST_F(KitFbxWriterTest, ForeignInstanceSourcesAreWrittenInAnExternalsDocument) {
  for (bool collapse : {true, false}) {
    SCOPED_TRACE(collapse ? "collapsed" : "option off");
    KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
    KFbxDocument* library = KFbxDocument::Create(mManager, "Lib");
    KFbxSurfacePhong* chair = KFbxSurfacePhong::Create(library, "Chair");
    ASSERT_NE(chair, nullptr);
    KFbxObject* instance = chair->Clone(1, scene);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetInstanceSource(), chair);
    const int members = scene->GetSrcObjectCount();

    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "IOSRoot");
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", collapse);
    bool written = false;
    const std::string path = WriteThrough<KFbx7Writer>(scene, collapse ? "collapsed.fbx" : "plain.fbx",
                                                       KFbx7Writer::eASCII, "", settings, &written);
    EXPECT_TRUE(written);
    const std::string text = kitfbx::ReadText(path);
    EXPECT_EQ(ExternalsCountOf(text, "\"Externals\", \"Document\" {"), collapse ? 1u : 0u) << Lines(text);
    EXPECT_EQ(ExternalsCountOf(text, "\"Lib\", \"Document\" {"), collapse ? 1u : 0u);
    // The library's material is written as a member of the mirror; the
    // instance refers to it either way.
    EXPECT_EQ(ExternalsCountOf(text, "\"Material::Chair\", \"\", \"Doc\""), collapse ? 1u : 0u);
    EXPECT_EQ(ExternalsCountOf(text, "\"Material::Chair\", \"\", \"ReferenceTo\""), 1u);

    EXPECT_EQ(chair->GetDocument(), library);
    EXPECT_EQ(scene->GetSrcObjectCount(), members);
  }
}

}  // namespace
