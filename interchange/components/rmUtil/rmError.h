#pragma once
// rmUtil::Error: the status value of the system layer, returned by value from
// file operations and thrown by the lock wrappers. Code 0 is success.
// Standard codes 1 to 19 carry the texts of rmErrorText; -1 is used with a
// message of its own.

#include <memory>
#include <string>

#include "interchange/components/rmUtil/rmString.h"

namespace rmUtil {

enum ErrorCode {
  kOk = 0,
  kNotImplemented = 1,
  kFileExists = 2,
  kEndOfFile = 3,
  kIoProblem = 4,
  kNoWrite = 5,
  kNoRead = 6,
  kNoOverwrite = 7,
  kNotOpen = 8,
  kIsOpen = 9,
  kNotFolder = 10,
  kNotFile = 11,
  kPathTooLong = 12,
  kFolderNotEmpty = 13,
  kSyscall = 14,
  kBadUrl = 15,
  kPermissionDenied = 16,
  kAuthenticationFailed = 17,
  kNoSuchFile = 18,
  kRootParent = 19,
};

// The standard text of a code ("" for 0 and for codes outside the table).
const char* rmErrorText(int code);

class Error {
public:
  Error() = default;
  explicit Error(int code);
  // The formatted text as message (%s narrow, %S wide); an empty or null
  // format gives no message.
  Error(int code, const char* format, ...);
  Error(int code, const char16_t* format, ...);
  Error(int code, const std::u16string& message);
  Error(const Error& other);
  Error& operator=(const Error& other);
  virtual ~Error() = default;

  void swap(Error& other);
  bool operator==(const Error& other) const;
  bool operator!=(const Error& other) const { return !(*this == other); }
  bool ok() const { return code == 0; }
  // The message in the locale's encoding, "" when there is none.
  std::string message() const;
  const rmWideString* wideMessage() const { return mMessage.get(); }
  bool hasMessage() const { return mMessage != nullptr; }

  int code = 0;

private:
  std::unique_ptr<rmWideString> mMessage;
};

}  // namespace rmUtil
