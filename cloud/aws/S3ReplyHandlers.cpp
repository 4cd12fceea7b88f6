/*
 * Turns the header lines and the body of one object-store reply into fields of its record. Header
 * lines go to readHeaderLine; body pieces go to S3ParseContext::parse, which pushes them through
 * libxml2. The SAX callbacks gather text and hand it, like the tags, to the three functions of the
 * reply's S3ReplyKind, which use the bits in c.state to tell which element a text belongs to. Both
 * paths share isSuccessful: the status line sets it, an Error element clears it, and parse reads
 * it to decide whether the raw body is kept as a possible refusal text.
 */
#include "cloud/aws/S3ReplyHandlers.h"

#include "cloud/aws/AWSText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zp {
inline namespace storage {

namespace aws {

// NotFound does not come from here: readStatusLine sets it for a head answered with 404. For a
// text that gives Other, the callers keep the original in codeText.
S3ErrorCode errorCodeFromText(const std::string& text) {
  if (text == "BucketAlreadyExists") return BucketAlreadyExists;
  if (text == "InvalidAccessKeyId") return InvalidAccessKeyId;
  return Other;
}

namespace s3 {

namespace {

bool is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// Start/end handling shared by the kinds: one bit per element name.
struct NamedBit {
  const char* name;
  std::uint32_t bit;
};

// Returns whether the name is in the table, so a handler can go on to another table or act on a
// known element.
template <std::size_t N> bool setBit(S3ParseContext& c, const char* name, const NamedBit (&table)[N]) {
  for (const auto& entry : table)
    if (is(name, entry.name)) {
      c.state.set(entry.bit);
      return true;
    }
  return false;
}

// The flip clears the bit only because the start handler set it. A name must therefore use the
// same table at its start and its end, or the end would switch the bit on.
template <std::size_t N> void flipBit(S3ParseContext& c, const char* name, const NamedBit (&table)[N]) {
  for (const auto& entry : table)
    if (is(name, entry.name)) {
      c.state.flip(entry.bit);
      return;
    }
}

// The four error elements share their bits in every kind but the bucket list.
const NamedBit kErrorBits[] = {{"Code", 0x1}, {"Message", 0x2}, {"RequestId", 0x4}, {"HostId", 0x8}};

// Returns true when the text belonged to an error element, so the object list and logging handlers
// stop there and try their own bits only on false.
bool readErrorText(S3ParseContext& c, const std::string& text) {
  S3Error& error = c.reply->error;
  if (c.state.test(0x1)) {
    error.code = errorCodeFromText(text);
    error.codeText = text;
  } else if (c.state.test(0x2)) {
    error.message = text;
    error.reason = text;
  } else if (c.state.test(0x4))
    error.requestId = text;
  else if (c.state.test(0x8))
    error.hostId = text;
  else
    return false;
  return true;
}

// Error document.
void onErrorStart(S3ParseContext& c, const char* name) {
  // Error gets no bit of its own: Code, Message, RequestId and HostId are read wherever they stand
  // in the document.
  if (is(name, "Error"))
    c.reply->isSuccessful = false;
  else
    setBit(c, name, kErrorBits);
}
void onErrorEnd(S3ParseContext& c, const char* name) { flipBit(c, name, kErrorBits); }
void onErrorText(S3ParseContext& c, const std::string& text) { readErrorText(c, text); }

// Bucket list.
// The owner's id element is "ID" in the service's documents; "Id" is read as well.
const NamedBit kBucketListBits[] = {{"Owner", 0x1},   {"Id", 0x2},      {"ID", 0x2},    {"DisplayName", 0x4},
                                    {"Buckets", 0x8}, {"Bucket", 0x10}, {"Name", 0x20}, {"CreationDate", 0x40}};
// These two bits are set only while 0x80 (inside Error) is set, and lie above the list's own bits
// because Code's usual 0x1 is Owner here.
const NamedBit kBucketListErrorBits[] = {{"Code", 0x100}, {"Message", 0x200}};

void onListAllStart(S3ParseContext& c, const char* name) {
  auto& r = static_cast<ListAllBucketsResponse&>(*c.reply);
  if (is(name, "ListAllMyBucketsResult")) {
    r.isSuccessful = true;
  } else if (is(name, "Error")) {
    r.isSuccessful = false;
    c.state.set(0x80);
  } else if (setBit(c, name, kBucketListBits)) {
    // The entry is made when Bucket opens, so Name and CreationDate may follow in either order and
    // both reach back().
    if (is(name, "Bucket")) r.buckets.entries.emplace_back();
  } else if (c.state.test(0x80)) {
    setBit(c, name, kBucketListErrorBits);
  }
}
void onListAllEnd(S3ParseContext& c, const char* name) {
  // Mirrors the choices of onListAllStart, so that each bit is flipped through the table that set
  // it.
  if (is(name, "Error"))
    c.state.flip(0x80);
  else if (c.state.test(0x80) && (is(name, "Code") || is(name, "Message")))
    flipBit(c, name, kBucketListErrorBits);
  else
    flipBit(c, name, kBucketListBits);
}
void onListAllText(S3ParseContext& c, const std::string& text) {
  auto& r = static_cast<ListAllBucketsResponse&>(*c.reply);
  // Both bits must be set: a Name counts only inside a Bucket (0x10 | 0x20 = 0x30), and an ID only
  // inside Owner (0x1 | 0x2 = 0x3).
  if (c.state.test(0x1 | 0x2))
    r.ownerId = text;
  else if (c.state.test(0x1 | 0x4))
    r.ownerDisplayName = text;
  else if (c.state.test(0x10 | 0x20) && !r.buckets.entries.empty())
    r.buckets.entries.back().name = text;
  else if (c.state.test(0x10 | 0x40) && !r.buckets.entries.empty())
    r.buckets.entries.back().creationDate = text;
  else if (c.state.test(0x80 | 0x100)) {
    r.error.code = errorCodeFromText(text);
    r.error.codeText = text;
  } else if (c.state.test(0x80 | 0x200)) {
    r.error.message = text;
    r.error.reason = text;
  }
}

// Object list.
const NamedBit kObjectListBits[] = {
    {"Code", 0x1},           {"Message", 0x2}, {"RequestId", 0x4},    {"HostId", 0x8},           {"Name", 0x10},
    {"Prefix", 0x20},        {"Marker", 0x40}, {"IsTruncated", 0x80}, {"Contents", 0x100},       {"Key", 0x200},
    {"LastModified", 0x400}, {"ETag", 0x800},  {"Size", 0x1000},      {"CommonPrefixes", 0x2000}};

void onListStart(S3ParseContext& c, const char* name) {
  if (is(name, "Error")) {
    c.reply->isSuccessful = false;
    return;
  }
  // The key is collected in scratch, so what the previous key left there must go before this one
  // starts.
  if (setBit(c, name, kObjectListBits) && is(name, "Key")) c.reply->scratch.clear();
}
void onListEnd(S3ParseContext& c, const char* name) {
  auto& r = static_cast<ListBucketResponse&>(*c.reply);
  // The object is added when its Key ends, not when Contents starts. LastModified, ETag and Size
  // are written to back(), so they rely on Key coming first within Contents.
  if (is(name, "Key")) {
    ObjectInfo info;
    info.key = r.scratch;
    r.objects.entries.push_back(std::move(info));
  }
  flipBit(c, name, kObjectListBits);
}
std::string withoutQuotes(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch != '"') out += ch;
  return out;
}
void onListText(S3ParseContext& c, const std::string& text) {
  auto& r = static_cast<ListBucketResponse&>(*c.reply);
  if (readErrorText(c, text)) return;
  if (c.state.test(0x80)) {
    r.isTruncated = text == "true";
  } else if (c.state.test(0x100 | 0x200)) {
    r.scratch += text;
  } else if (c.state.test(0x100 | 0x400)) {
    if (!r.objects.entries.empty()) r.objects.entries.back().lastModified = text;
  } else if (c.state.test(0x100 | 0x800)) {
    if (!r.objects.entries.empty()) r.objects.entries.back().etag = withoutQuotes(text);
  } else if (c.state.test(0x100 | 0x1000)) {
    // Objects may exceed 2 GiB: the size is read in 64 bits.
    if (!r.objects.entries.empty()) r.objects.entries.back().size = parseInt64(text);
  } else if (c.state.test(0x2000 | 0x20)) {
    // Only a Prefix inside CommonPrefixes (0x2000 | 0x20) is collected; one outside it has 0x20
    // alone and matches no branch.
    r.commonPrefixes.push_back(text);
  }
}

// Logging status.
const NamedBit kLoggingBits[] = {{"Code", 0x1},   {"Message", 0x2},       {"RequestId", 0x4},
                                 {"HostId", 0x8}, {"TargetBucket", 0x10}, {"TargetPrefix", 0x20}};

void onLoggingStart(S3ParseContext& c, const char* name) {
  if (is(name, "Error"))
    c.reply->isSuccessful = false;
  else
    setBit(c, name, kLoggingBits);
}
void onLoggingEnd(S3ParseContext& c, const char* name) { flipBit(c, name, kLoggingBits); }
void onLoggingText(S3ParseContext& c, const std::string& text) {
  auto& r = static_cast<BucketLoggingStatusResponse&>(*c.reply);
  if (readErrorText(c, text)) return;
  if (c.state.test(0x10))
    r.targetBucket = text;
  else if (c.state.test(0x20))
    r.targetPrefix = text;
}

// libxml2 trampolines: the text gathered since the last tag goes out before each tag.
void flushText(S3ParseContext& c) {
  // An empty element causes no text call, so its field keeps the value it had.
  if (!c.pendingText.empty()) {
    c.kind->text(c, c.pendingText);
    c.pendingText.clear();
  }
}

void saxStart(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
              const xmlChar**) {
  auto& c = *static_cast<S3ParseContext*>(ctx);
  // Flushed before the new bit is set, so that the text is judged by the elements open when it
  // arrived.
  flushText(c);
  c.kind->start(c, reinterpret_cast<const char*>(localname));
}

void saxEnd(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  auto& c = *static_cast<S3ParseContext*>(ctx);
  // Flushed while the element's bit is still set. After the end handler, the X of <Code>X</Code>
  // would match no bit and be lost.
  flushText(c);
  c.kind->end(c, reinterpret_cast<const char*>(localname));
}

void saxCharacters(void* ctx, const xmlChar* text, int length) {
  auto& c = *static_cast<S3ParseContext*>(ctx);
  // libxml2 may deliver one element's text in several calls, for instance around an entity or a
  // chunk border. Most text handlers assign rather than append, so they must get it whole.
  c.pendingText.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

}  // namespace

// The kind must fit the record given to S3ParseContext, since the other three cast the reply to
// their own type without a check. This one uses only S3Response members and suits any reply.
const S3ReplyKind kErrorDocument{onErrorStart, onErrorEnd, onErrorText};
const S3ReplyKind kBucketList{onListAllStart, onListAllEnd, onListAllText};
const S3ReplyKind kObjectList{onListStart, onListEnd, onListText};
const S3ReplyKind kLoggingStatus{onLoggingStart, onLoggingEnd, onLoggingText};

S3ParseContext::S3ParseContext(S3Response* reply_, const S3ReplyKind& kind_) : reply(reply_), kind(&kind_) {
  // Without this mark libxml2 ignores the two namespace-aware element callbacks below.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = saxStart;
  sax.endElementNs = saxEnd;
  sax.characters = saxCharacters;
  // The parser keeps this as the callbacks' context, so the object must stay at its address while
  // parsing.
  parser = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
  if (parser) {
    // Replies never need the network or entity substitution.
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    parserOwned = true;
  }
}

S3ParseContext::~S3ParseContext() {
  if (parserOwned) xmlFreeParserCtxt(parser);
}

// Feeds one piece of the body; the last call must pass final, as only then is a plain-text refusal
// turned into error.reason. If no parser could be created, that part still works.
void S3ParseContext::parse(const char* data, int length, bool final) {
  if (parser) xmlParseChunk(parser, data, length, final ? 1 : 0);
  if (reply->isSuccessful) return;
  constexpr std::size_t kKeptBodyBytes = 1024;
  // Keeps the first 1024 bytes over all pieces: with 1000 held, a piece of 100 adds 24.
  if (data && length > 0 && failedBody.size() < kKeptBodyBytes)
    failedBody.append(data, std::min(static_cast<std::size_t>(length), kKeptBodyBytes - failedBody.size()));
  if (!final) return;
  S3Error& error = reply->error;
  // Tests reason and not message, because readStatusLine may already have put the status line into
  // message.
  if (!error.codeText.empty() || !error.reason.empty()) return;  // an error document
  // A refusal in plain text (a limit's reason) rather than an error document.
  std::string_view text(failedBody);
  const auto first = text.find_first_not_of(" \t\r\n");
  // A body starting with '<' is markup, not a sentence to show to the user.
  if (first == std::string_view::npos || text[first] == '<') return;
  // Trims both ends and cuts at 300 bytes. For "  Limit reached\r\n" first is 2 and the last kept
  // index 14, giving 14 - 2 + 1 = 13 characters.
  text = text.substr(first, std::min<std::size_t>(text.find_last_not_of(" \t\r\n") - first + 1, 300));
  error.reason = std::string(text);
}

namespace {

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Folds ASCII letters only, independent of the locale. Header names may come in any case, and
// HTTP/2 sends them in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void readStatusLine(S3Response& r, std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return;
  int status = 0;
  const char* digits = line.data() + space + 1;
  // In "HTTP/1.1 404 Not Found" the digits start at index 9, and from_chars stops at the blank
  // after 404.
  const auto [end, ec] = std::from_chars(digits, line.data() + line.size(), status);
  if (ec != std::errc() || end == digits || status < 200) return;  // malformed or an interim (1xx) answer
  // A later final status line replaces the status of an earlier one, as when a proxy's 407 is
  // followed by the real answer.
  r.error.httpStatus = status;
  auto* head = dynamic_cast<HeadResponse*>(&r);
  auto* get = dynamic_cast<GetResponse*>(&r);
  if (status == 200 || status == 204) {
    r.isSuccessful = true;
  } else if (status == 304 && get) {
    r.isSuccessful = true;
    get->isModified = false;
  } else if (status == 407) {
    r.isSuccessful = false;
    r.error.message = "AUTH NEEDED";
  } else if (status == 404 && head) {
    r.isSuccessful = false;
    r.error.code = NotFound;
    r.error.message = "NOT FOUND";
  } else if (status >= 300) {
    // Without an error document (a head has no body) the status line is the message.
    r.isSuccessful = false;
    r.error.message = std::string(line);
  }
}

std::string unquoted(std::string_view value) {
  // "abc" in quotes has its last quote at 4, so 3 characters from index 1 remain. A value that
  // does not start with a quote, such as W/"abc", is returned unchanged.
  const auto lastQuote = value.rfind('"');
  if (lastQuote != std::string_view::npos && !value.empty() && value.front() == '"')
    return std::string(value.substr(1, lastQuote - 1));
  return std::string(value);
}

}  // namespace

// Takes one raw line with its line end. Lines without a colon, such as the blank one closing the
// headers, are ignored.
void readHeaderLine(S3Response& r, std::string_view rawLine) {
  const std::string_view line = trim(rawLine);
  if (line.rfind("HTTP/", 0) == 0) {
    readStatusLine(r, line);
    return;
  }
  // Splits at the first colon, so the colons in a time of day stay in the value.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = trim(line.substr(0, colon));
  const std::string_view value = trim(line.substr(colon + 1));

  // Only the length and type are taken here; a head's other headers go on to the shared tests
  // below.
  if (auto* head = dynamic_cast<HeadResponse*>(&r)) {
    if (equalsIgnoringCase(name, "Content-Length")) {
      head->contentLength = parseInt64(value);
      return;
    }
    if (equalsIgnoringCase(name, "Content-Type")) {
      head->contentType = std::string(value);
      return;
    }
  }
  static constexpr std::string_view kMetaPrefix = "x-amz-meta-";
  if (equalsIgnoringCase(name, "ETag")) {
    r.etag = unquoted(value);
  } else if (equalsIgnoringCase(name, "Date")) {
    r.date = std::string(value);
  } else if (equalsIgnoringCase(name, "x-amz-id-2")) {
    r.hostId = std::string(value);
  } else if (equalsIgnoringCase(name, "x-amz-request-id")) {
    r.requestId = std::string(value);
  } else if (name.size() > kMetaPrefix.size() && equalsIgnoringCase(name.substr(0, kMetaPrefix.size()), kMetaPrefix)) {
    // The name is stored without the prefix and in the case received; emplace keeps the first
    // value if a name comes twice.
    r.metaData.emplace(std::string(name.substr(kMetaPrefix.size())), std::string(value));
  } else if (auto* get = dynamic_cast<GetResponse*>(&r)) {
    if (equalsIgnoringCase(name, "Last-Modified"))
      get->lastModified = parseTime(std::string(value), "%a, %Od %b %Y %T");
    else if (equalsIgnoringCase(name, "Content-Length"))
      get->contentLength = parseInt64(value);
    else if (equalsIgnoringCase(name, "Content-Type"))
      get->contentType = std::string(value);
  } else if (auto* create = dynamic_cast<CreateBucketResponse*>(&r)) {
    if (equalsIgnoringCase(name, "Location")) create->location = unquoted(value);
  }
}

}  // namespace s3
}  // namespace aws

}  // namespace storage
}  // namespace zp
