/*
 * Looks message texts up in a borrowed table and records the latest code and text; -1 marks no
 * error, and a null table counts as zero entries.
 */
#include "interchange/base/objects/KFbxError.h"

void KFbxError::Reset(const char* const* table, int count) {
  mCode = -1;
  mCount = table ? count : 0;
  mText = "";
  mTable = table;
}

void KFbxError::SetLastError(int code) {
  mCode = code;
  mText = GetErrorText(code);
}

void KFbxError::SetLastErrorWithText(int code, const char* text) {
  mCode = code;
  mText = text;
}

void KFbxError::ClearLastError() {
  mCode = -1;
  mText = "";
}

const char* KFbxError::GetErrorText(int code) const {
  if (!mTable || code < 0 || code >= mCount || !mTable[code]) return "";
  return mTable[code];
}
