// Surface materials: the property lists of the three classes in creation
// order with types and defaults.

#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace interchange_kfbx_surface_material_test {
namespace {

using KitSurfaceMaterialTest = KitSceneTest;

struct Row {
  const char* name;
  const char* type;
  double value;  // grey level of a colour, number, or 0 for the rest
};

// One list serves the three classes because each extends the one before: a material has the first
// 2 rows, a lambert the first 17 and a phong all 22. A property added to a class must go in at the
// matching position, and the counts in the cases below must follow.
const Row kRows[] = {
    {"ShadingModel", "KString", 0},
    {"MultiLayer", "Bool", 0},
    {"EmissiveColor", "Color", 0},
    {"EmissiveFactor", "Number", 1},
    {"AmbientColor", "Color", 0.2},
    {"AmbientFactor", "Number", 1},
    {"DiffuseColor", "Color", 0.8},
    {"DiffuseFactor", "Number", 1},
    {"Bump", "Vector", 0},
    {"NormalMap", "Vector", 0},
    {"BumpFactor", "Number", 1},
    {"TransparentColor", "Color", 0},
    {"TransparencyFactor", "Number", 0},
    {"DisplacementColor", "Color", 0},
    {"DisplacementFactor", "Number", 1},
    {"VectorDisplacementColor", "Color", 0},
    {"VectorDisplacementFactor", "Number", 1},
    {"SpecularColor", "Color", 0.2},
    {"SpecularFactor", "Number", 1},
    {"ShininessExponent", "Number", 20},
    {"ReflectionColor", "Color", 0},
    {"ReflectionFactor", "Number", 1},
};

// The properties of the object after those a plain KFbxObject creates.
std::vector<KFbxProperty> OwnProperties(KFbxObject* object, int objectCount) {
  std::vector<KFbxProperty> properties;
  KFbxPropertyIterator it(object);
  // Counts positions in iteration order, which relies on the properties common to all objects
  // coming before those of the material class.
  int index = 0;
  for (it.First(); !it.AtEnd(); it.Next(), ++index)
    if (index >= objectCount) properties.push_back(it.property);
  return properties;
}

// Measures the number on a temporary object instead of fixing it in the test, so a property added
// to KFbxObject does not shift the material rows. The object is deleted before the count is
// returned.
int ObjectPropertyCount(KFbxKitManager* manager) {
  KFbxObject* plain = manager->CreateObject(KFbxKernelClassId(eKFbxClass_KFbxObject), "plain");
  int count = 0;
  KFbxPropertyIterator it(plain);
  for (it.First(); !it.AtEnd(); it.Next())
    ++count;
  plain->Delete();
  return count;
}

TEST_F(KitSurfaceMaterialTest, PropertyListsInCreationOrder) {
  const int base = ObjectPropertyCount(mManager);
  struct Case {
    const char* what;
    KFbxObject* material;
    size_t count;
    const char* shadingModel;
  };
  // Two of each class: the first defines the class's records, the second inherits them.
  const Case cases[] = {
      {"material", KFbxSurfaceMaterial::Create(mManager, "m1"), 2, "Unknown"},
      {"material again", KFbxSurfaceMaterial::Create(mManager, "m2"), 2, "Unknown"},
      {"lambert", KFbxSurfaceLambert::Create(mManager, "l1"), 17, "Lambert"},
      {"lambert again", KFbxSurfaceLambert::Create(mManager, "l2"), 17, "Lambert"},
      {"phong", KFbxSurfacePhong::Create(mManager, "p1"), 22, "Phong"},
      {"phong again", KFbxSurfacePhong::Create(mManager, "p2"), 22, "Phong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.material, nullptr);
    EXPECT_STREQ(c.material->GetTypeName(), "");
    const std::vector<KFbxProperty> properties = OwnProperties(c.material, base);
    // Must stop the test on a mismatch, since the loop below uses the same index for kRows, which
    // ends after 22 rows.
    ASSERT_EQ(properties.size(), c.count);
    for (size_t i = 0; i < properties.size(); ++i) {
      const KFbxProperty& p = properties[i];
      const Row& row = kRows[i];
      SCOPED_TRACE(row.name);
      EXPECT_STREQ(p.GetName().Text(), row.name);
      EXPECT_STREQ(p.GetDataType().GetName(), row.type);
      for (uint32_t flag : {0x01u, 0x02u, 0x08u, 0x20u, 0x40u})
        EXPECT_FALSE(p.HasFlag(flag));
      const std::string type = row.type;
      if (type == "Color" || type == "Vector") {
        const KFbxVector4 v = KitVectorOf(p);
        EXPECT_EQ(v[0], row.value);
        EXPECT_EQ(v[1], row.value);
        EXPECT_EQ(v[2], row.value);
      } else if (type == "Number") {
        EXPECT_EQ(p.GetDouble(), row.value);
      } else if (type == "Bool") {
        EXPECT_FALSE(p.GetBool());
      }
    }
    // The text is checked here, once per object, because a row holds a number and cannot express a
    // default that differs between the classes.
    EXPECT_STREQ(c.material->FindProperty("ShadingModel").GetString().Text(), c.shadingModel);
  }
  // The casts rely on the order of the cases: index 2 is the first lambert and index 4 the first
  // phong. Reordering the table would make them cast to the wrong class.
  auto* lambert = static_cast<KFbxSurfaceLambert*>(cases[2].material);
  // The specular properties begin with phong, so a lambert must not find one.
  EXPECT_FALSE(lambert->FindProperty("SpecularColor").IsValid());
  EXPECT_STREQ(lambert->GetDiffuseColor().GetName().Text(), "DiffuseColor");
  auto* phong = static_cast<KFbxSurfacePhong*>(cases[4].material);
  EXPECT_EQ(phong->GetShininess().GetDouble(), 20.0);
  EXPECT_EQ(phong->GetTransparencyFactor().GetDouble(), 0.0);
  EXPECT_TRUE(phong->Is(KFbxSurfaceLambert::ClassId()));
  EXPECT_TRUE(phong->Is(KFbxSurfaceMaterial::ClassId()));
  for (const Case& c : cases)
    c.material->Delete();
}

}  // namespace
// A material's opacity: its own "Opacity" where it reads as a finite
// number, else 1 - mean(TransparentColor) x TransparencyFactor, a missing
// colour white and a missing factor 1; nothing for a material with none.
TEST_F(KitSurfaceMaterialTest, OpacityIsTheOwnValueElseTheTransparency) {
  // A negative colour[0] or factor means that the case leaves the property alone: a lambert then
  // keeps its class default, while a plain material does not have the property at all.
  struct Case {
    const char* what;
    bool lambert;         // else a plain material, which has no colour nor factor
    double colour[3];     // set when colour[0] >= 0
    double factor;        // set when >= 0
    const char* opacity;  // "Opacity" text read as a number; null: none
    bool known;
    double expected;
  };
  // For the red glass the transparency alone would give 1 - (1 + 0 + 0) / 3 x 0.75 = 0.75, but its
  // own 0.25 wins; the third case drops that value and gets the 0.75. The class defaults are black
  // and factor 0, hence 1. A factor of 0.25 without a colour counts as white, giving 1 - 1 x 0.25
  // = 0.75.
  const Case cases[] = {
      {"Blender's red glass", true, {1, 0, 0}, 0.75, "0.25", true, 0.25},
      {"own value of zero", true, {1, 1, 1}, 0.0, "0", true, 0.0},
      {"no own value", true, {1, 0, 0}, 0.75, nullptr, true, 0.75},
      {"white at half", true, {1, 1, 1}, 0.5, nullptr, true, 0.5},
      {"class defaults", true, {-1, 0, 0}, -1, nullptr, true, 1.0},
      {"own value not finite", true, {1, 1, 1}, 0.5, "nan", true, 0.5},
      {"factor alone", false, {-1, 0, 0}, 0.25, nullptr, true, 0.75},
      {"colour alone", false, {0.5, 0.5, 0.5}, -1, nullptr, true, 0.5},
      {"own value alone", false, {-1, 0, 0}, -1, "0.4", true, 0.4},
      {"none of them", false, {-1, 0, 0}, -1, nullptr, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both branches are cast to the base class because the conditional operator needs a common
    // type.
    KFbxObject* material = c.lambert ? static_cast<KFbxObject*>(KFbxSurfaceLambert::Create(mManager, "m"))
                                     : static_cast<KFbxObject*>(KFbxSurfaceMaterial::Create(mManager, "m"));
    if (c.colour[0] >= 0) {
      // A lambert already has the property and just gets a new value. On a plain material it is
      // created first, and so it is for the factor below.
      KFbxProperty colour = material->FindPropertyByName("TransparentColor");
      if (!colour.IsValid())
        colour = KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(eDTColor), "TransparentColor", "");
      colour.SetValue(c.colour, eKFbxVector);
    }
    if (c.factor >= 0) {
      KFbxProperty factor = material->FindPropertyByName("TransparencyFactor");
      if (!factor.IsValid())
        factor = KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(eDTNumber), "TransparencyFactor", "");
      factor.SetValue(&c.factor, eKFbxNumber);
    }
    if (c.opacity) {
      // strtod turns "nan" into a real NaN, so that case has an Opacity property whose value is
      // not finite, and the result falls back to 1 - 1 x 0.5 = 0.5.
      const double value = std::strtod(c.opacity, nullptr);
      KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(eDTNumber), "Opacity", "")
          .SetValue(&value, eKFbxNumber);
    }
    // Starts at -1, the value expected when nothing is known, so the last case also shows that the
    // output is left as it was.
    double opacity = -1;
    EXPECT_EQ(KFbxMaterialOpacity(material, opacity), c.known);
    // Allows for rounding, since a mean such as 1/3 has no exact binary form.
    EXPECT_DOUBLE_EQ(opacity, c.expected);
    material->Delete();
  }
  // A null material is reported as unknown, again without writing to the output.
  double untouched = 7;
  EXPECT_FALSE(KFbxMaterialOpacity(nullptr, untouched));
  EXPECT_EQ(untouched, 7);
}

}  // namespace interchange_kfbx_surface_material_test
