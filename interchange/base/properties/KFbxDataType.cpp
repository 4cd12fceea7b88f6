#include "interchange/base/properties/KFbxDataType.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {
struct BuiltInRow {
  const char* name;
  int code;
};
constexpr BuiltInRow kBuiltIn[eDTBuiltInCount] = {
#define KFBX_DATA_TYPE_ROWS
#include "interchange/base/properties/generated/KFbxDataTypeTable.inc"
#undef KFBX_DATA_TYPE_ROWS
};

struct FileTypeRow {
  EKFbxBuiltInDataType type;
  const char* fileName;
};
constexpr FileTypeRow kFileTypes[] = {
#define KFBX_FILE_TYPE_ROWS
#include "interchange/base/properties/generated/KFbxDataTypeTable.inc"
#undef KFBX_FILE_TYPE_ROWS
};
static_assert(sizeof(kFileTypes) / sizeof(kFileTypes[0]) == 40);
static_assert(eDTBuiltInCount == 114);

KFbxDataType gBuiltIn[eDTBuiltInCount];
std::vector<KFbxDataType> gRegistry;
int gRegistrations = 0;
const KFbxDataType kUndefined;
}  // namespace

KFbxDataType KFbxDataType::Create(const char* name, int code) {
  KFbxPropertyStore* page = KFbxPropertyStore::CreateType(name, code);
  return page ? KFbxDataType(page, 0) : KFbxDataType();
}

KFbxDataType KFbxDataType::CreateDerived(const char* name, const KFbxDataType& base) {
  KFbxPropertyStore* page = KFbxPropertyStore::CreateDerivedType(name, base.GetPage());
  return page ? KFbxDataType(page, 0) : KFbxDataType();
}

KFbxDataType KFbxDataType::FindByFileName(const char* name) {
  if (!name) return KFbxDataType();
  for (const FileTypeRow& row : kFileTypes)
    if (strcasecmp(row.fileName, name) == 0) return KFbxGetBuiltInDataType(row.type);
  return KFbxDataType();
}

int KFbxDataType::GetType() const { return IsValid() ? mRef.store->GetTypeCode(0) : 0; }

const char* KFbxDataType::GetName() const { return IsValid() ? mRef.store->GetName(0) : ""; }

void KFbxDataType::Destroy() {
  if (mRef.store) mRef.store->Release();
  mRef = KFbxPropertyRef();
}

const KFbxDataType& KFbxGetBuiltInDataType(EKFbxBuiltInDataType row) {
  return row >= 0 && row < eDTBuiltInCount ? gBuiltIn[row] : kUndefined;
}

const char* KFbxGetBuiltInDataTypeName(EKFbxBuiltInDataType row) {
  return row >= 0 && row < eDTBuiltInCount ? kBuiltIn[row].name : "";
}

int KFbxGetBuiltInDataTypeCode(EKFbxBuiltInDataType row) {
  return row >= 0 && row < eDTBuiltInCount ? kBuiltIn[row].code : 0;
}

KFbxDataType KFbxGetDataTypeOfCode(int code) {
  // The base type of code n is the first built-in row (rows 1 to 17 are codes
  // 1 to 17; the later bases are named by their rows).
  static constexpr EKFbxBuiltInDataType kBase[eKFbxTypeCount] = {
      eDTBuiltInCount, eDTByte, eDTUByte,   eDTShort, eDTUShort,    eDTUInteger, eDTLongLong, eDTULongLong,
      eDTHalfFloat,    eDTBool, eDTInteger, eDTFloat, eDTNumber,    eDTVector2,  eDTVector,   eDTVector4,
      eDTMatrix,       eDTEnum, eDTKString, eDTTime,  eDTReference, eDTBlob,     eDTDistance, eDTDateTime};
  if (code <= 0 || code >= eKFbxTypeCount) return KFbxDataType();
  return gBuiltIn[kBase[code]];
}

const char* KFbxGetFileTypeName(const KFbxDataType& type) {
  for (const FileTypeRow& row : kFileTypes)
    if (gBuiltIn[row.type].IsValid() && gBuiltIn[row.type] == type) return row.fileName;
  const int code = type.GetType();
  for (const FileTypeRow& row : kFileTypes)
    if (gBuiltIn[row.type].IsValid() && gBuiltIn[row.type].GetType() == code) return row.fileName;
  return "unknown";
}

bool KFbxRegisterDataTypes() {
  if (gRegistrations++ > 0) return true;
  for (int row = 0; row < eDTBuiltInCount; ++row) {
    gBuiltIn[row] = KFbxDataType::Create(kBuiltIn[row].name, kBuiltIn[row].code);
    KFbxRegisterDataType(gBuiltIn[row]);
  }
  return true;
}

void KFbxReleaseDataTypes() {
  if (gRegistrations <= 0 || --gRegistrations > 0) return;
  for (KFbxDataType& type : gRegistry)
    type.Destroy();
  gRegistry.clear();
  for (KFbxDataType& type : gBuiltIn)
    type = KFbxDataType();
}

bool KFbxRegisterDataType(const KFbxDataType& type) {
  if (!type.IsValid()) return false;
  gRegistry.push_back(type);
  return true;
}

KFbxDataType KFbxFindDataType(const char* name) {
  if (!name) return KFbxDataType();
  for (const KFbxDataType& type : gRegistry)
    if (std::strcmp(type.GetName(), name) == 0) return type;
  return KFbxDataType();
}

int KFbxGetDataTypeCount() { return int(gRegistry.size()); }

KFbxDataType KFbxGetDataType(int index) {
  return index >= 0 && index < int(gRegistry.size()) ? gRegistry[size_t(index)] : KFbxDataType();
}
