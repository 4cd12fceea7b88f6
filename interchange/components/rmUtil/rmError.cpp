/*
 * Builds, copies and compares status values made of a code and an optional wide message. The
 * constructors take the message from the standard table, a format or a ready string, and no
 * message is held as a null pointer. Copying goes through the copy constructor and swap, so two
 * errors never share a message.
 */
#include "interchange/components/rmUtil/rmError.h"

#include <cstdarg>

namespace rmUtil {

namespace {
// Indexed by code, so the order must follow ErrorCode: entry 3 is the text of kEndOfFile.
constexpr const char* kErrorTexts[] = {"",
                                       "Not Implemented",
                                       "File Exists",
                                       "End Of File",
                                       "An I/O problem has occurred",
                                       "No write permission",
                                       "No read permission",
                                       "No Overwrite permission",
                                       "File is not open",
                                       "File is open",
                                       "Resource is not a directory",
                                       "Resource is not a file",
                                       "The path is too long",
                                       "The directory is not empty",
                                       "ErrSyscall",
                                       "The URL is invalid",
                                       "Permission Denied",
                                       "Authentication Failed",
                                       "File does not exist",
                                       "Cannot become the parent of a root directory"};
}  // namespace

const char* rmErrorText(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kErrorTexts))) return "";
  return kErrorTexts[code];
}

Error::Error(int c) : code(c) {
  // rmErrorText never returns null, so its first character can be tested directly; an unknown code
  // such as -1 gets no message.
  if (c != 0 && *rmErrorText(c)) mMessage = std::make_unique<rmWideString>(rmErrorText(c), 0);
}

Error::Error(int c, const char* format, ...) : code(c) {
  if (!format || !*format) return;
  // The format is widened first, so both formatting constructors use the same formatV.
  const rmWideString wideFormat(format, 0);
  auto text = std::make_unique<rmWideString>();
  va_list args;
  va_start(args, format);
  const long n = text->formatV(wideFormat.c_str(), args);
  va_end(args);
  // A negative result means that formatting failed: the text is dropped and the code stays.
  if (n >= 0) mMessage = std::move(text);
}

Error::Error(int c, const char16_t* format, ...) : code(c) {
  if (!format || !*format) return;
  auto text = std::make_unique<rmWideString>();
  va_list args;
  va_start(args, format);
  const long n = text->formatV(format, args);
  va_end(args);
  if (n >= 0) mMessage = std::move(text);
}

Error::Error(int c, const std::u16string& message) : code(c), mMessage(std::make_unique<rmWideString>(message)) {}

Error::Error(const Error& other) : code(other.code) {
  if (other.mMessage) mMessage = std::make_unique<rmWideString>(*other.mMessage);
}

Error& Error::operator=(const Error& other) {
  // Copying before the swap leaves this object unchanged if the copy throws, and makes
  // self-assignment harmless.
  Error copy(other);
  swap(copy);
  return *this;
}

void Error::swap(Error& other) {
  std::swap(code, other.code);
  mMessage.swap(other.mMessage);
}

bool Error::operator==(const Error& other) const {
  if (code != other.code) return false;
  // Two absent messages are equal, but an absent one differs from an empty one.
  if (!mMessage || !other.mMessage) return !mMessage && !other.mMessage;
  return *mMessage == *other.mMessage;
}

std::string Error::message() const { return mMessage ? std::string(mMessage->local()) : std::string(); }

}  // namespace rmUtil
