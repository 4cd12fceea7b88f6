#pragma once
// The object types the FBX 7 and 6 readers create through a class of their
// own, each with how either version treats it; types not listed for a
// version take its reader's generic path.

#include "interchange/base/strings/KString.h"

// How a version's reader treats an object type it has a class for.
enum EKFbxObjectRowMode : unsigned {
  eKFbxRowPlain = 0,
  eKFbxRowSceneOnly = 1,          // skipped outside a scene
  eKFbxRowSceneElseGeneric = 2,   // the generic path outside a scene
  eKFbxRowNoAttach = 4,           // kept by name or id, not connected to the document
  eKFbxRowVersion = 8,            // a "Version" field (default 100) before the properties
  eKFbxRowGeometry = 16,          // added to the scene as a geometry
  eKFbxRowNeedsShape = 32,        // skipped while shapes are not read
  eKFbxRowShapeElseGeneric = 64,  // the generic path while shapes are not read
  eKFbxRowAbsent = 128,           // not a type of that version
};

// The versions of the table's mode columns.
enum EKFbxObjectTableVersion { eKFbxObjectTable7 = 0, eKFbxObjectTable6 = 1 };

struct KFbxObjectTypeRow {
  const char* type;
  const char* subType;  // null: any
  const char* className;
  const char* preferredClass;  // created instead when registered ("": none)
  unsigned modes[2];           // by EKFbxObjectTableVersion
};

// The first row of the version matching type and subType; null when none.
const KFbxObjectTypeRow* KFbxFindObjectTypeRow(EKFbxObjectTableVersion version, const KString& type,
                                               const KString& subType);
