#pragma once
// The scene a character pose holds, written into or read from the "PoseScene"
// block of an open field file as nested legacy content. The FBX 7, FBX 6 and
// legacy writers and readers all go through these two calls, which switch the
// content options off around the nested transfer, put them back afterwards
// and refuse nesting deeper than kKFbxCharacterPoseMaxNesting (writing; the
// legacy reader refuses reads nested beyond its own limit of the same depth).

class KFbxCharacterPose;
class KFbxFieldFile;
class KFbxIOSettings;
class KFbxKitManager;

// Character-pose scenes written inside one another, per thread.
constexpr int kKFbxCharacterPoseMaxNesting = 8;

// Writes the pose's scene into the current block of the open file through a
// temporary exporter sharing the option tree. False (nothing written) when
// the pose has no scene or the nesting limit is reached; a failed nested
// write leaves its error in the temporary exporter and answers false.
bool KFbxWriteCharacterPoseScene(KFbxKitManager* manager, KFbxIOSettings* settings, KFbxFieldFile* file,
                                 KFbxCharacterPose* pose);

// Reads the current block of the open file into the pose's scene through a
// temporary importer sharing the option tree; the importer's result.
bool KFbxReadCharacterPoseScene(KFbxKitManager* manager, KFbxIOSettings* settings, KFbxFieldFile* file,
                                KFbxCharacterPose* pose);
