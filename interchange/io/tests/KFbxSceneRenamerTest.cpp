// Name-clash renaming of a scene: the rename types' encodings, their
// decoding back to the original names, and a generated set of clashing
// names that survives an encode-decode round trip.

#include "interchange/io/KFbxNameRewriter.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "KitIOTestFormats.h"

namespace {

// Node order carries the meaning in these tests: the renamer lets the first holder of a name keep
// it and gives later ones suffixes, so both helpers keep the order of the given list.
class KitSceneRenamerTest : public KitIOTest {
protected:
  // Adds the nodes under the root in list order and returns them in that order. Creating them does
  // not rename duplicates: the "unknown type" case below still reads "a b" twice.
  std::vector<KFbxNode*> MakeNodes(KFbxScene* scene, const std::vector<std::string>& names) {
    std::vector<KFbxNode*> nodes;
    for (const std::string& name : names) {
      nodes.push_back(KFbxNode::Create(scene, name.c_str()));
      scene->GetRootNode()->AddChild(nodes.back());
    }
    return nodes;
  }
  // Reads the names through the node pointers, so a call after a rename shows what happened to the
  // same objects, position by position.
  static std::vector<std::string> Names(const std::vector<KFbxNode*>& nodes) {
    std::vector<std::string> names;
    for (KFbxNode* node : nodes)
      names.push_back(node->GetName());
    return names;
  }
};

TEST_F(KitSceneRenamerTest, RenameTypesEncodeAndDecode) {
  struct Case {
    const char* what;
    int encodeType;
    std::vector<std::string> names, encoded;
    int decodeType;  // 0: no decoding
    std::vector<std::string> decoded;
  };
  // The suffixes trace as follows. An exact duplicate takes the next free number, as in
  // Cube_ncl1_1. A name differing in case takes the first holder's spelling plus decimal bit
  // masks, with bit 1 for the first letter: CUBE differs from Cube in letters 2, 3 and 4, so 2+4+8
  // gives lu14, while cUbE lowers letter 1 (ul1) and raises letters 2 and 4 (2+8, lu10).
  const Case cases[] = {
      {"duplicates and a case clash",
       3,
       {"Cube", "Cube", "cube"},
       {"Cube", "Cube_ncl1_1", "Cube_ncl2_ul1"},
       7,
       {"Cube", "Cube", "cube"}},
      {"case masks both ways",
       3,
       {"Cube", "CUBE", "cUbE"},
       {"Cube", "Cube_ncl2_lu14", "Cube_ncl2_ul1lu10"},
       7,
       {"Cube", "CUBE", "cUbE"}},
      {"three duplicates", 1, {"Box", "Box", "Box"}, {"Box", "Box_ncl1_1", "Box_ncl1_2"}, 7, {"Box", "Box", "Box"}},
      // A numbered name that an object holds stays its own, seen before or after.
      {"a numbered name held later", 3, {"Box", "Box", "Box_ncl1_1"}, {"Box", "Box_ncl1_2", "Box_ncl1_1"}, 0, {}},
      {"a numbered name held before and later",
       3,
       {"Box_ncl1_2", "Box", "Box", "Box", "Box_ncl1_1"},
       {"Box_ncl1_2", "Box", "Box_ncl1_3", "Box_ncl1_4", "Box_ncl1_1"},
       0,
       {}},
      {"COLLADA names", 17, {"ns:part", "3box", "a b"}, {"ns_part", "_3box", "a b"}, 0, {}},
      {"sanitised", 2, {"my box", "a-b"}, {"my_box", "a_b"}, 0, {}},
      {"no case check", 12, {"Cube", "cube", "Cube"}, {"Cube", "cube", "Cube_ncl1_1"}, 13, {"Cube", "cube", "Cube"}},
      {"name spaces clashing across branches", 3, {"ns:a", "ns:b"}, {"ns:a", "ns_NSclash1:b"}, 7, {"ns:a", "ns:b"}},
      {"an unknown type does nothing", 5, {"a b", "a b"}, {"a b", "a b"}, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a scene of its own, because names left from an earlier case would count as
    // clashes in the next one.
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    const std::vector<KFbxNode*> nodes = MakeNodes(scene, c.names);
    KFbxSceneRenamer renamer(scene);
    renamer.RenameFor(c.encodeType);
    EXPECT_EQ(Names(nodes), c.encoded);
    if (c.decodeType) {
      // Decoding runs on the names that encoding has just written, so the expected list equals the
      // original one, including duplicates that now share a name again.
      renamer.RenameFor(c.decodeType);
      EXPECT_EQ(Names(nodes), c.decoded);
    }
  }
}

// The name space is the part of a name before its last colon, and it has to go through the same
// character replacement as the name. With type 17, lib:sub:leaf becomes lib_sub_leaf and its name
// space lib_sub, while the single-level ns has nothing to replace.
TEST_F(KitSceneRenamerTest, NameSpacesFollowTheNames) {
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  const std::vector<KFbxNode*> nodes = MakeNodes(scene, {"ns:part", "lib:sub:leaf"});
  KFbxSceneRenamer(scene).RenameFor(17);
  EXPECT_STREQ(nodes[0]->GetNameSpace().Text(), "ns");
  EXPECT_STREQ(nodes[1]->GetName(), "lib_sub_leaf");
  EXPECT_STREQ(nodes[1]->GetNameSpace().Text(), "lib_sub");
  // This second batch joins the already renamed nodes. The earlier node is now lib_sub_leaf, so
  // the new lib:sub:leaf does not clash with it, and type 3 leaves the colons in its name space.
  const std::vector<KFbxNode*> more = MakeNodes(scene, {"lib:sub:leaf"});
  KFbxSceneRenamer(scene).RenameFor(3);
  EXPECT_STREQ(more[0]->GetNameSpace().Text(), "lib:sub");
}

// A node and a material may share a name within one scene, since clashes are counted per class;
// neither gets a suffix here.
TEST_F(KitSceneRenamerTest, ClassesRenameApart) {
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  const std::vector<KFbxNode*> nodes = MakeNodes(scene, {"Cube"});
  KFbxSurfaceMaterial* material = KFbxSurfaceMaterial::Create(scene, "Cube");
  KFbxSceneRenamer(scene).RenameFor(3);
  EXPECT_STREQ(nodes[0]->GetName(), "Cube");
  EXPECT_STREQ(material->GetName(), "Cube");
}

// Suffixes are undone whichever kind comes last. Cube_ncl2_ul1_ncl1_1 loses its number, then ul1
// lowers the first letter and gives cube. A suffix whose number is followed by other text stays,
// as in Cube_ncl1_1(a), and so does _ncl1_1, where cutting would leave an empty name.
TEST(KitNameClashRenamerTest, DecodingCutsOnlyNumberedSuffixes) {
  struct Case {
    const char* name;
    const char* decoded;
  };
  const Case cases[] = {{"Cube_ncl1_2", "Cube"},
                        {"Cube_ncl1_1(a)", "Cube_ncl1_1(a)"},
                        {"Cube(12)_ncl1_3", "Cube"},
                        {"Cube_ncl2_ul1_ncl1_1", "cube"},
                        {"Cube_ncl1_2_ncl2_lu1", "Cube"},
                        {"_ncl1_1", "_ncl1_1"},
                        {"Plain", "Plain"}};
  for (const Case& c : cases) {
    KFbxNameClashRenamer renamer(true);
    // Keeps character replacement out of the result, so that a difference can come from suffix
    // decoding alone.
    renamer.SetSanitize(false);
    KFbxNameParts parts(c.name);
    // Rename reports whether it changed the name. The expected value is derived from the two
    // texts, and the std::string makes the comparison one of contents instead of pointers.
    EXPECT_EQ(renamer.Rename(parts), std::string(c.name) != c.decoded) << c.name;
    EXPECT_STREQ(parts.GetCurrentName(), c.decoded) << c.name;
  }
}

// The cut falls at the first "::", so a::b::c keeps b::c, and a name without the separator comes
// back whole.
TEST(KitNameClashRenamerTest, StripClassPrefix) {
  EXPECT_STREQ(KFbxStripClassPrefix("Model::Cube").Text(), "Cube");
  EXPECT_STREQ(KFbxStripClassPrefix("Cube").Text(), "Cube");
  EXPECT_STREQ(KFbxStripClassPrefix("a::b::c").Text(), "b::c");
  const std::string longName = "Model::" + std::string(300, 'x');
  EXPECT_EQ(KFbxStripClassPrefix(KString(longName.c_str())).GetLen(), 300) << "no length limit";
}

TEST_F(KitSceneRenamerTest, GeneratedClashingNamesSurviveTheRoundTrip) {
  // The fixed seed, with plain modulo instead of the library's distributions, gives the same names
  // on each run and platform, so a failure can be repeated.
  std::mt19937 random(80);
  // There is no underscore here, so a generated name can't already hold something that looks like
  // a suffix. Such a name would be cut by decoding and would not survive the round trip.
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> pool;
  for (int i = 0; i < 40; ++i) {
    std::string name(1 + random() % 32, 'a');
    for (char& c : name)
      c = alphabet[random() % (sizeof(alphabet) - 1)];
    pool.push_back(name);
  }
  std::vector<std::string> names;
  // 400 names drawn from a pool of 40 must repeat: ignoring case there are at most 40 different
  // ones, so at least 360 objects need a suffix.
  for (int i = 0; i < 400; ++i) {
    std::string name = pool[random() % pool.size()];
    if (random() % 3 == 0)  // a case clash
      for (char& c : name)
        if (random() % 2) c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    names.push_back(name);
  }
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  const std::vector<KFbxNode*> nodes = MakeNodes(scene, names);
  KFbxSceneRenamer renamer(scene);
  renamer.RenameFor(3);
  // The names must differ even when case is ignored, which is stricter than being different texts.
  // Two sets tell the failures apart: a repeated text fails in both, a pure case clash in the
  // second.
  std::set<std::string> exact, ignoringCase;
  for (const std::string& name : Names(nodes)) {
    EXPECT_TRUE(exact.insert(name).second) << "duplicate " << name;
    std::string lower = name;
    for (char& c : lower)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ignoringCase.insert(lower).second) << "case clash " << name;
  }
  // Compared in order, so each object has to get back its own spelling, not just one from the same
  // group.
  renamer.RenameFor(7);
  EXPECT_EQ(Names(nodes), names);
}

// The scene calls return whether they changed something, which is why a second decoding returns
// false. ns:Cube keeps its name beside the three Cubes, since its full name with the name space is
// different.
TEST_F(KitSceneRenamerTest, LegacyRewriterNumbersDuplicatesAndDecodesSuffixes) {
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  const std::vector<KFbxNode*> nodes = MakeNodes(scene, {"Cube", "Cube", "Cube", "ns:Cube"});
  KFbxLegacyNameRewriter rewriter;
  EXPECT_TRUE(rewriter.EncodeScene(scene));
  EXPECT_EQ(Names(nodes), (std::vector<std::string>{"Cube", "Cube_ncl1_1", "Cube_ncl1_2", "ns:Cube"}));
  EXPECT_STREQ(nodes[3]->GetNameSpace().Text(), "ns");
  EXPECT_TRUE(rewriter.DecodeScene(scene));
  EXPECT_EQ(Names(nodes), (std::vector<std::string>{"Cube", "Cube", "Cube", "ns:Cube"}));
  EXPECT_FALSE(rewriter.DecodeScene(scene)) << "nothing left to decode";
  EXPECT_FALSE(rewriter.EncodeScene(nullptr));

  // A numbered name an object holds stays its own, whether its holder comes
  // before or after the duplicates.
  KFbxScene* held = KFbxScene::Create(manager, "held");
  // Numbers 1 and 2 are both taken, one by an earlier and one by a later object. The first Box
  // keeps its name and the next two therefore get 3 and 4.
  const std::vector<KFbxNode*> holders = MakeNodes(held, {"Box_ncl1_2", "Box", "Box", "Box", "Box_ncl1_1"});
  KFbxLegacyNameRewriter numbering;
  EXPECT_TRUE(numbering.EncodeScene(held));
  EXPECT_EQ(Names(holders), (std::vector<std::string>{"Box_ncl1_2", "Box", "Box_ncl1_3", "Box_ncl1_4", "Box_ncl1_1"}));

  struct Case {
    const char* name;
    const char* decoded;
  };
  // Here a bracketed number is a suffix as well: Cube(12) gives Cube, but Cube(1a) stays because
  // the brackets hold more than digits. In cube_ncl2_lu1 the mask raises the first letter and
  // gives Cube.
  const Case cases[] = {{"Cube_ncl1_2", "Cube"},          {"Cube(12)", "Cube"},      {"Cube(1a)", "Cube(1a)"},
                        {"Cube_ncl1_2_ncl2_lu1", "Cube"}, {"cube_ncl2_lu1", "Cube"}, {"Plain", "Plain"}};
  for (const Case& c : cases) {
    KFbxNameParts parts(c.name);
    EXPECT_EQ(rewriter.DecodeName(parts), std::string(c.name) != c.decoded) << c.name;
    EXPECT_STREQ(parts.GetCurrentName(), c.decoded) << c.name;
  }
}

}  // namespace
