#pragma once
// Field names of character blocks shared by the FBX writers and readers: the
// five single links and the link groups, each with its link id or group.

struct KFbxCharacterField {
  const char* name;
  int id;
};

// Single links written before the groups, each a block of one link.
inline constexpr KFbxCharacterField kKFbxCharacterSingleLinks[] = {
    {"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 88}, {"RIGHT_HANDFLOOR", 89}};

// Link groups in field order; groups 8 ("GAMEMODEPARENT", legacy content
// only) and 12 (floor contacts) are not among them.
inline constexpr KFbxCharacterField kKFbxCharacterGroups[] = {
    {"BASE", 0},     {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},       {"ROLL", 3}, {"SPECIAL", 4},
    {"LEFTHAND", 5}, {"RIGHTHAND", 6}, {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7}};

// The control set's groups: the character's without "PROPS".
inline constexpr int kKFbxControlSetGroupCount = 10;

// The three coordinates of each offset field, in field order.
inline constexpr const char* kKFbxCharacterOffsetFields[4][3] = {
    {"TOFFSETX", "TOFFSETY", "TOFFSETZ"},
    {"ROFFSETX", "ROFFSETY", "ROFFSETZ"},
    {"SOFFSETX", "SOFFSETY", "SOFFSETZ"},
    {"PARENTROFFSETX", "PARENTROFFSETY", "PARENTROFFSETZ"}};

class KFbxCharacterLinkData;
class KFbxFieldFile;

// "NAME" (kept when empty) and the twelve offsets of a link block: scaling
// defaults to 1, the others to 0.
void KFbxReadCharacterLinkFields(KFbxFieldFile& in, KFbxCharacterLinkData& link);
// The fields of an entered "ROTATIONSPACE" block. A missing "PRE" or "POST"
// keeps the link's value; a missing "MIN" is (0, 0, 0), a missing "MAX" too
// or, with maxFromMin, the minimum.
void KFbxReadCharacterRotationSpace(KFbxFieldFile& in, KFbxCharacterLinkData& link, bool maxFromMin);
