#pragma once
// Reading an object-store reply: the status and header lines, and the XML body through
// a libxml2 push parser whose SAX events fill the reply record.

#include "cloud/aws/S3Records.h"

#include <libxml/parser.h>

#include <string>
#include <string_view>

namespace zp {
inline namespace storage {

namespace aws::s3 {

struct S3ParseContext;

// The element handlers of one reply kind. Text is handed over whole: all character
// data between two tags in one call, just before the next tag's handler.
struct S3ReplyKind {
  void (*start)(S3ParseContext& context, const char* name);
  void (*end)(S3ParseContext& context, const char* name);
  void (*text)(S3ParseContext& context, const std::string& text);
};

extern const S3ReplyKind kErrorDocument;  // createBucket, deleteBucket, put, get, head, deleteObject
extern const S3ReplyKind kBucketList;     // listAllBuckets
extern const S3ReplyKind kObjectList;     // listBucket
extern const S3ReplyKind kLoggingStatus;  // bucketLoggingStatus

// Transport and SAX user data of one request.
struct S3ParseContext {
  S3ParseContext(S3Response* reply, const S3ReplyKind& kind);
  ~S3ParseContext();
  S3ParseContext(const S3ParseContext&) = delete;
  S3ParseContext& operator=(const S3ParseContext&) = delete;

  // Feeds body bytes; final ends the document.
  void parse(const char* data, int length, bool final);

  bool parserOwned = false;
  S3Response* reply = nullptr;
  ElementState state;
  xmlSAXHandler sax{};
  xmlParserCtxtPtr parser = nullptr;
  const S3ReplyKind* kind = nullptr;
  std::string pendingText;
  // The first bytes of a failed reply's body, for its reason.
  std::string failedBody;
};

// Applies one received header line (status line included) to the reply. Success is
// read from status lines only: 200 and 204 succeed, 304 succeeds for a get (not
// modified), 407 fails with "AUTH NEEDED", 404 fails a head with NotFound and
// "NOT FOUND", any other status of 300 or more fails. Header names are matched
// whole and without regard to case; values are trimmed of blanks and line ends.
void readHeaderLine(S3Response& reply, std::string_view line);

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
