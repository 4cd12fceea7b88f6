#pragma once
// KFbxError: the status holder of importers, exporters, readers, writers and
// documents: a borrowed table of message texts with the code and text of the
// last error (-1 and "" when there is none).

#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxError {
public:
  // Code 0, no table.
  KFbxError() = default;
  // Code -1 over the table (borrowed, never freed).
  KFbxError(const char* const* table, int count) { Reset(table, count); }

  void Reset(const char* const* table, int count);
  // Stores the code and the table's text for it; a code outside the table
  // keeps the code with an empty text.
  void SetLastError(int code);
  void SetLastErrorWithText(int code, const char* text);
  void SetLastErrorText(const char* text) { mText = text; }
  void ClearLastError();
  int GetLastErrorID() const { return mCode; }
  const char* GetLastErrorText() const { return mText.Text(); }
  int GetErrorCount() const { return mCount; }
  // "" for a code outside the table.
  const char* GetErrorText(int code) const;

private:
  int32_t mCode = 0;
  int32_t mCount = 0;
  KString mText;
  const char* const* mTable = nullptr;
};
