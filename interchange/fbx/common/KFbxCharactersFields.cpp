// Link blocks of characters as the FBX 7, FBX 6 and legacy readers read them.

#include "interchange/fbx/common/KFbxCharactersFields.h"

#include "interchange/base/math/KFbxVector.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"

namespace {

// Three doubles into x, y, z; the vector is kept without the field.
void CharacterFieldsReadTriple(KFbxFieldFile& in, const char* name, KFbxVector4& vector) {
  if (!in.SelectField(name)) return;
  double values[3] = {};
  in.ReadDouble3(values);
  in.LeaveField();
  // The fourth component of the vector is left as it was; the block's field holds three numbers.
  for (int axis = 0; axis < 3; ++axis)
    vector[axis] = values[axis];
}

}  // namespace

void KFbxReadCharacterLinkFields(KFbxFieldFile& in, KFbxCharacterLinkData& link) {
  const KString name = in.ReadStringField("NAME", "");
  if (!name.IsEmpty()) link.Name = name;
  // The order must match the rows of kKFbxCharacterOffsetFields, since k indexes both. Row 2 is
  // the SOFFSET row, so its missing coordinates become 1.0 while those of the other three rows
  // become 0.0.
  KFbxVector4* offsets[4] = {&link.OffsetT, &link.OffsetR, &link.OffsetS, &link.ParentROffset};
  for (int k = 0; k < 4; ++k)
    for (int axis = 0; axis < 3; ++axis)
      (*offsets[k])[axis] = in.ReadDoubleField(kKFbxCharacterOffsetFields[k][axis], k == 2 ? 1.0 : 0.0);
}

void KFbxReadCharacterRotationSpace(KFbxFieldFile& in, KFbxCharacterLinkData& link, bool maxFromMin) {
  CharacterFieldsReadTriple(in, "PRE", link.PreRotation);
  CharacterFieldsReadTriple(in, "POST", link.PostRotation);
  // Unlike "PRE" and "POST", a missing "AXISLEN" or "ORDER" resets the link's value to 0.
  link.AxisLength = in.ReadDoubleField("AXISLEN", 0.0);
  link.RotationOrder = in.ReadIntField("ORDER", 0);
  auto flag = [&](const char* name) { return in.ReadIntField(name, 0) != 0; };
  const bool minX = flag("XMINENABLE"), minY = flag("YMINENABLE"), minZ = flag("ZMINENABLE");
  link.RotationLimits.SetMinActive(minX, minY, minZ);
  const bool maxX = flag("XMAXENABLE"), maxY = flag("YMAXENABLE"), maxZ = flag("ZMAXENABLE");
  link.RotationLimits.SetMaxActive(maxX, maxY, maxZ);
  KFbxVector4 minimum(0.0, 0.0, 0.0);
  CharacterFieldsReadTriple(in, "MIN", minimum);
  // "MIN" has to be read before this line, because the maximum may start from it. With maxFromMin,
  // a block holding "MIN" 10, 20, 30 and no "MAX" gives 10, 20, 30 for both limits; otherwise the
  // maximum is 0, 0, 0.
  KFbxVector4 maximum = maxFromMin ? minimum : KFbxVector4(0.0, 0.0, 0.0);
  CharacterFieldsReadTriple(in, "MAX", maximum);
  link.RotationLimits.SetMin(minimum);
  link.RotationLimits.SetMax(maximum);
}
