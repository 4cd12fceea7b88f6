/*
 * Runs a local HTTP server that answers object-store, queue and database requests the way the
 * cloud services do, for clients set up with connectionSettings(). The server hands a request to
 * handle(), which classifies it, applies an injected fault if one matches, verifies the signature
 * and passes it on with the StorageScope of the key that signed it. That scope translates between
 * the names a member uses and the names in the shared store. Credentials, faults, clock and log
 * are guarded by mutex_; helpers such as takeFault, now and credentialsOf take no lock themselves
 * and count on their caller holding it.
 */
#include "cloud/standin/CloudStandIn.h"

#include "cloud/standin/StandInState.h"
#include "cloud/standin/StandInText.h"

#include <algorithm>
#include <cstdlib>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

// Requests whose time is further than this from the stand-in's clock are refused, as
// the services refuse them.
constexpr std::time_t kAllowedSkewSeconds = 15 * 60;

HttpResponse errorReply(const std::string& service, int status, const std::string& code, const std::string& message,
                        const std::string& requestId) {
  HttpResponse response;
  response.status = status;
  // The service name picks the error format, since each client parses its own. Any name other than
  // "sqs" and "sdb" gets the object-store document; "s3" arrives there that way.
  if (service == "sqs")
    response.body = queueErrorDocument(code, message, requestId);
  else if (service == "sdb")
    response.body = databaseErrorDocument(code, message, requestId);
  else
    response.body = objectStoreErrorDocument(code, message, requestId);
  response.headers.emplace_back("Content-Type", "application/xml");
  response.headers.emplace_back("x-amz-request-id", requestId);
  return response;
}

// Equal signatures, compared in a time that does not tell where they differ.
bool SameSignature(const std::string& a, const std::string& b) {
  // The early return tells no more than the length, which is the same for every Base64 HMAC-SHA1
  // value.
  if (a.size() != b.size()) return false;
  // Collects the differing bits of all positions and looks at them only after the loop. 'A'
  // against 'C' leaves 0x02 set, and no later equal byte can clear it.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

// errorReply is local to this source file; this is the name other sources can link to.
HttpResponse makeErrorReply(const std::string& service, int status, const std::string& code, const std::string& message,
                            const std::string& requestId) {
  return errorReply(service, status, code, message, requestId);
}

namespace {
// The members' area: each member's part lies below it, and a member names
// nothing in it.
constexpr const char* kMemberKeys = "members/";
// Domains use a dot where keys use a slash, because SimpleDB domain names may contain dots but not
// slashes.
constexpr const char* kMemberDomains = "members.";

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }
}  // namespace

// Letters, digits, "_" and "-", 1 to 64 of them. Leaving out "/" and "." keeps the stored names
// unambiguous: "members.a.b.c" can only be name "b.c" of member "a", because no member "a.b" can
// exist. Allowing either character would let two members' areas overlap.
bool StorageScope::validMemberId(const std::string& memberId) {
  return !memberId.empty() && memberId.size() <= 64 &&
         std::all_of(memberId.begin(), memberId.end(), [](unsigned char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

// Turns the name in a request into the key in the store. Outside a member scope it stays as it is;
// for member "m1" the name "photos/a.jpg" becomes "members/m1/photos/a.jpg". False means the name
// is refused, and stored is then left untouched, so callers must test the result before using it.
bool StorageScope::storedKey(const std::string& named, std::string& stored) const {
  if (!isMember()) {
    stored = named;
    return true;
  }
  if (!validMemberId(m_memberId) || StartsWith(named, kMemberKeys)) return false;
  stored = kMemberKeys + m_memberId + "/" + named;
  return true;
}

// The inverse of storedKey. False also tells that a stored key lies outside this member's part, so
// it has no name the member could use.
bool StorageScope::namedKey(const std::string& stored, std::string& named) const {
  if (!isMember()) {
    named = stored;
    return true;
  }
  // The closing slash belongs to the comparison: without it member "al" would also match
  // "members/alice/x".
  const std::string part = kMemberKeys + m_memberId + "/";
  if (!validMemberId(m_memberId) || !StartsWith(stored, part)) return false;
  named = stored.substr(part.size());
  return true;
}

// Same rule as storedKey with dots: "orders" of member "m1" is kept as "members.m1.orders".
bool StorageScope::storedDomain(const std::string& named, std::string& stored) const {
  if (!isMember()) {
    stored = named;
    return true;
  }
  if (!validMemberId(m_memberId) || StartsWith(named, kMemberDomains)) return false;
  stored = kMemberDomains + m_memberId + "." + named;
  return true;
}

// Undoes storedDomain; "members.m1.orders" reads "orders" for member "m1" and is refused for any
// other member.
bool StorageScope::namedDomain(const std::string& stored, std::string& named) const {
  if (!isMember()) {
    named = stored;
    return true;
  }
  const std::string part = kMemberDomains + m_memberId + ".";
  if (!validMemberId(m_memberId) || !StartsWith(stored, part)) return false;
  named = stored.substr(part.size());
  return true;
}

CloudStandIn::CloudStandIn(std::string accessKeyId, std::string secretAccessKey)
    : m_accessKeyId(std::move(accessKeyId)), m_secretAccessKey(std::move(secretAccessKey)) {}

// The server's callbacks capture this, so it is stopped before the members they use are destroyed.
CloudStandIn::~CloudStandIn() { stop(); }

// The sender callback is installed before the server starts, so that it is in place for the first
// request. The result is that of the server's own start.
bool CloudStandIn::start(int port) {
  // A member's object-store bodies being received count against its own share.
  server_.setSenderOf([this](const HttpRequest& head) { return signedMember(head); });
  return server_.start([this](const HttpRequest& request) { return handle(request); }, port);
}

void CloudStandIn::stop() { server_.stop(); }

// Reads the current limits, changes one field and writes them back, so the other limits keep their
// values.
void CloudStandIn::setBodyBytesPerMember(std::uint64_t bytes) {
  HttpLimits limits = server_.limits();
  limits.maxBodyBytesPerSender = bytes;
  server_.setLimits(limits);
}

// Names the member a request's body should be counted against, judged from the head alone; an
// empty result means no member. Requests with an Action go uncounted. The refusal is dropped here,
// because handle() runs the same check again on the full request and answers with it.
std::string CloudStandIn::signedMember(const HttpRequest& head) {
  // The object store's signature covers the head only, not the body.
  if (parseQuery(head.rawQuery).count("Action")) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  HttpResponse refusal;
  StorageScope scope;
  return checkObjectStoreSignature(head, refusal, scope) ? scope.memberId() : std::string();
}

// The port is read at the time of the call, so take the settings after start() and again after a
// restart.
aws::ConnectionSettings CloudStandIn::connectionSettings() const {
  aws::ConnectionSettings settings;
  settings.endpoint.scheme = "http";
  settings.endpoint.host = "127.0.0.1";
  settings.endpoint.port = port();
  settings.connectTimeoutMs = 5000;
  settings.stallTimeoutSeconds = 20;
  return settings;
}

// The same listener also plays the proxy: handle() recognises proxied requests by their absolute
// target.
std::string CloudStandIn::proxyAddress() const { return "127.0.0.1:" + std::to_string(port()); }

void CloudStandIn::inject(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void CloudStandIn::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

// An empty user switches the proxy check off.
void CloudStandIn::requireProxyCredentials(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxyUser_ = user;
  proxyPassword_ = password;
}

void CloudStandIn::setMaxMessageBytes(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxMessageBytes_ = bytes;
}

void CloudStandIn::setListLimit(int maxKeys) {
  std::lock_guard<std::mutex> lock(mutex_);
  listLimit_ = maxKeys;
}

// A set clock stands still until it is set again; 0 goes back to the system time.
void CloudStandIn::setClock(std::time_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = now;
}

std::time_t CloudStandIn::now() const { return clock_ ? clock_ : std::time(nullptr); }

// Returns a copy, so the caller can go through it while new requests are being logged.
std::vector<LoggedRequest> CloudStandIn::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void CloudStandIn::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

// Keeps the newest entries: with 10 in the log and a limit of 3 the first 7 go. A limit of 0
// empties the log and stops handle() from adding to it.
void CloudStandIn::setLogLimit(std::size_t entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  m_logLimit = entries;
  if (log_.size() > entries) log_.erase(log_.begin(), log_.end() - static_cast<std::ptrdiff_t>(entries));
}

// Counts up first, so a counter at 41 gives "REQ00000042". Longer numbers are not cut: 3 letters,
// at most 20 digits and the terminator fit into the 32 bytes.
std::string CloudStandIn::nextRequestId() {
  char id[32];
  std::snprintf(id, sizeof id, "REQ%08llu", static_cast<unsigned long long>(++requestCounter_));
  return id;
}

std::string CloudStandIn::queueUrl(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/" + name;
}

// Brings both ways of addressing a bucket to one form. With a bucket "photos", Host "photos:8080"
// and path "/a.jpg" give "/photos/a.jpg". A host that is not the name of an existing bucket leaves
// the path as sent.
std::string CloudStandIn::pathStylePath(const HttpRequest& request) const {
  std::string host = request.header("Host");
  host = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
  if (!host.empty() && buckets_.count(host)) return "/" + host + request.path;
  return request.path;
}

// The first fault in order of injection whose match text occurs anywhere in the subject wins. The
// copy is made before the entry is counted down or erased. With times 2 the second hit removes it;
// with times 0 or less it stays until clearFaults().
bool CloudStandIn::takeFault(const std::string& subject, Fault& fault) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (subject.find(it->match) == std::string::npos) continue;
    fault = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return true;
  }
  return false;
}

HttpResponse CloudStandIn::handle(const HttpRequest& request) {
  LoggedRequest log;
  log.method = request.method;
  log.target = request.target;
  log.path = request.path;
  log.headers = request.headers;
  log.bodyBytes = request.body.size();
  log.connectionId = request.connectionId;

  auto params = parseQuery(request.rawQuery);
  std::string signature;
  // The signature is taken out because checkQuerySignature signs all remaining parameters, and it
  // cannot cover itself. It also keeps signatures out of the logged query.
  if (auto it = params.find("Signature"); it != params.end()) {
    signature = it->second;
    params.erase(it);
  }
  log.query = params;
  const auto action = params.find("Action");
  if (action != params.end()) {
    log.action = action->second;
    const std::string version = params.count("Version") ? params.at("Version") : std::string();
    log.service = version == "2007-11-07" ? "sdb" : "sqs";
  } else {
    log.service = "s3";
  }
  // What a fault's match text is compared with: "SendMessage" for a query request, "GET
  // /photos/a.jpg" for the object store.
  const std::string subject = action != params.end() ? action->second : request.method + " " + request.path;

  Fault fault;
  bool faulty;
  {
    // The lock is held just to take the fault. The delay below runs without it, so other requests
    // go on meanwhile; when the server stops during the delay, the connection is dropped and
    // nothing is logged.
    std::lock_guard<std::mutex> lock(mutex_);
    faulty = takeFault(subject, fault);
  }
  if (faulty && fault.kind == Fault::Kind::Delay && !server_.sleepUnlessStopped(fault.delayMs)) {
    HttpResponse dropped;
    dropped.dropConnection = true;
    return dropped;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  const std::string requestId = nextRequestId();
  HttpResponse response;
  // Proxy credentials come first, ahead of faults and signatures, as a real proxy would refuse
  // before the service sees anything. A matching fault has been used up by then all the same.
  const bool proxied = request.absoluteTarget && !proxyUser_.empty();
  if (proxied && request.header("Proxy-Authorization") != "Basic " + base64(proxyUser_ + ":" + proxyPassword_)) {
    log.service = "proxy";
    response.status = 407;
    response.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"standin\"");
  } else if (faulty && fault.kind == Fault::Kind::Drop) {
    response.dropConnection = true;
  } else if (faulty && fault.kind == Fault::Kind::ErrorReply) {
    response = errorReply(log.service, fault.status, fault.code, fault.message, requestId);
    response.headOnly = request.method == "HEAD";
  } else if (faulty && fault.kind == Fault::Kind::RawReply) {
    response.status = fault.status;
    response.body = fault.body;
    response.headers.emplace_back("Content-Type", "text/html");
  } else if (action != params.end()) {
    const std::string version = params.count("Version") ? params.at("Version") : std::string();
    // The version is checked before the signature. When a signature check fails, response already
    // holds the refusal, so the branches need no else.
    if (version != "2008-01-01" && version != "2007-11-07") {
      response = errorReply(log.service, 400, "NoSuchVersion", "The requested version is not supported.", requestId);
    } else if (StorageScope scope; checkQuerySignature(params, signature, version, response, scope)) {
      log.signatureValid = true;
      response =
          log.service == "sdb" ? handleDatabase(request, params, log, scope) : handleQueue(request, params, log, scope);
    }
  } else if (StorageScope scope; checkObjectStoreSignature(request, response, scope)) {
    log.signatureValid = true;
    response = handleObjectStore(request, log, scope);
  }
  if (faulty) {
    for (const auto& header : fault.extraHeaders)
      response.headers.push_back(header);
    if (fault.kind == Fault::Kind::TruncatedBody) {
      // Announces 100 bytes more than are sent: a body of 400 bytes goes out with a length of 500,
      // and the client sees the transfer end early.
      response.announcedLength = static_cast<std::int64_t>(response.body.size()) + 100;
    }
  }
  log.status = response.dropConnection ? 0 : response.status;
  if (m_logLimit > 0) {
    // Makes room for one entry: with a limit of 3 and 3 entries, 2 stay and the new one makes 3.
    // The test for a limit above 0 also keeps m_logLimit - 1 from wrapping around.
    if (log_.size() >= m_logLimit) log_.erase(log_.begin(), log_.end() - static_cast<std::ptrdiff_t>(m_logLimit - 1));
    log_.push_back(std::move(log));
  }
  return response;
}

void CloudStandIn::setCredentials(const std::string& accessKeyId, const std::string& secretAccessKey) {
  std::lock_guard<std::mutex> lock(mutex_);
  m_accessKeyId = accessKeyId;
  m_secretAccessKey = secretAccessKey;
}

// False leaves everything unchanged: for a malformed member id, an empty key or secret, or a key
// id that belongs to the main account or to another member. A member may keep its key id and
// change just the secret.
bool CloudStandIn::setMemberCredentials(const std::string& memberId, const std::string& accessKeyId,
                                        const std::string& secretAccessKey) {
  if (!StorageScope::validMemberId(memberId) || accessKeyId.empty() || secretAccessKey.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (accessKeyId == m_accessKeyId) return false;
  if (const auto taken = m_memberCredentials.find(accessKeyId);
      taken != m_memberCredentials.end() && taken->second.memberId != memberId)
    return false;
  // A member has one key at a time, so giving it a new key id makes the old one unknown from the
  // next request on.
  std::erase_if(m_memberCredentials, [&](const auto& entry) { return entry.second.memberId == memberId; });
  m_memberCredentials[accessKeyId] = {memberId, secretAccessKey};
  return true;
}

StorageScope CloudStandIn::memberScope(const std::string& memberId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool own = std::any_of(m_memberCredentials.begin(), m_memberCredentials.end(),
                               [&](const auto& entry) { return entry.second.memberId == memberId; });
  return own ? StorageScope(memberId) : StorageScope();
}

// Maps a key id to its secret and to the names it may reach; the main account gets the default
// scope. An empty id is turned away first, so it cannot match an account whose key id is empty.
bool CloudStandIn::credentialsOf(const std::string& accessKeyId, std::string& secret, StorageScope& scope) const {
  if (accessKeyId.empty()) return false;
  if (accessKeyId == m_accessKeyId) {
    secret = m_secretAccessKey;
    scope = StorageScope();
    return true;
  }
  const auto member = m_memberCredentials.find(accessKeyId);
  if (member == m_memberCredentials.end()) return false;
  secret = member->second.secret;
  scope = StorageScope(member->second.memberId);
  return true;
}

// Checks key id, signature version, time and signature in that order and fills refusal at the
// first failure. params must come without Signature. scope is set before the signature is
// verified, so it counts only when the result is true.
bool CloudStandIn::checkQuerySignature(const std::map<std::string, std::string>& params, const std::string& signature,
                                       const std::string& version, HttpResponse& refusal, StorageScope& scope) {
  const std::string service = version == "2007-11-07" ? "sdb" : "sqs";
  const std::string requestId = "REQ-AUTH";
  auto field = [&](const char* name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  std::string secret;
  if (!credentialsOf(field("AWSAccessKeyId"), secret, scope)) {
    refusal = errorReply(service, 403, "InvalidAccessKeyId",
                         "The AWS Access Key Id you provided does not exist in our records.", requestId);
    return false;
  }
  if (field("SignatureVersion") != "1" || signature.empty()) {
    refusal = errorReply(service, 400, "InvalidParameterValue", "Signature version 1 is expected.", requestId);
    return false;
  }
  std::time_t stamp = 0;
  // The difference counts in both directions: 900 seconds early or late still pass, 901 do not.
  if (!parseIsoTime(field("Timestamp"), stamp) ||
      std::llabs(static_cast<long long>(stamp - now())) > kAllowedSkewSeconds) {
    refusal = errorReply(service, 403, "RequestExpired", "Request has expired. Timestamp date is " + field("Timestamp"),
                         requestId);
    return false;
  }
  // Signature version 1: keys in case-insensitive order, each followed by its value.
  std::vector<std::pair<std::string, std::string>> sorted(params.begin(), params.end());
  // The map is in byte order, where "AWSAccessKeyId" precedes "Action" because 'W' sorts before
  // 'c'. Ignoring case, "Action" comes first, and the client signs in that order. The result is
  // joined without separators, as in "ActionListQueues".
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  std::string textToSign;
  for (const auto& [key, value] : sorted)
    textToSign += key + value;
  if (!SameSignature(hmacSha1Base64(secret, textToSign), signature)) {
    refusal = errorReply(service, 403, "SignatureDoesNotMatch",
                         "The request signature we calculated does not match the signature you provided.", requestId);
    return false;
  }
  return true;
}

// Accepts either an Authorization header or a signed URL, rebuilds the text the client signed and
// compares signatures. An Authorization header starting with "AWS " takes precedence over query
// parameters. As in the query check, scope may be used only after true.
bool CloudStandIn::checkObjectStoreSignature(const HttpRequest& request, HttpResponse& refusal, StorageScope& scope) {
  const std::string requestId = "REQ-AUTH";
  auto refuse = [&](int status, const std::string& code, const std::string& message) {
    refusal = errorReply("s3", status, code, message, requestId);
    refusal.headOnly = request.method == "HEAD";
    return false;
  };
  const auto query = parseQuery(request.rawQuery);
  std::string keyId, signature, dateLine;
  const std::string authorization = request.header("Authorization");
  if (authorization.rfind("AWS ", 0) == 0) {
    const auto colon = authorization.find(':', 4);
    if (colon == std::string::npos) return refuse(400, "InvalidArgument", "Authorization header is invalid.");
    // In "AWS KEY:sig" the key id starts at 4 and the colon is at 7, so 7 - 4 = 3 characters are
    // taken; the rest after the colon is the signature.
    keyId = authorization.substr(4, colon - 4);
    signature = authorization.substr(colon + 1);
    std::time_t date = 0;
    if (!parseHttpDate(request.header("Date"), date))
      return refuse(403, "AccessDenied", "AWS authentication requires a valid Date or x-amz-date header");
    if (std::llabs(static_cast<long long>(date - now())) > kAllowedSkewSeconds)
      return refuse(403, "RequestTimeTooSkewed",
                    "The difference between the request time and the current time is too large.");
    dateLine = request.header("Date");
  } else if (query.count("Signature") && query.count("AWSAccessKeyId") && query.count("Expires")) {
    // A signed URL: the expiry time stands in the date's place.
    keyId = query.at("AWSAccessKeyId");
    signature = query.at("Signature");
    dateLine = query.at("Expires");
    // A signed URL has no skew check, as it is meant to be used later; it holds through the very
    // second of its expiry. The time is part of the signed text, so changing it in the URL breaks
    // the signature.
    if (std::atoll(dateLine.c_str()) < static_cast<long long>(now()))
      return refuse(403, "AccessDenied", "Request has expired");
  } else {
    return refuse(403, "AccessDenied", "Access Denied");
  }
  std::string secret;
  if (!credentialsOf(keyId, secret, scope))
    return refuse(403, "InvalidAccessKeyId", "The AWS Access Key Id you provided does not exist in our records.");

  // Header lines: lower-cased x-amz-* names, values of one name joined by ",".
  std::map<std::string, std::string> amz;
  // The map also sorts the names, which the signed text requires. Two x-amz-meta-a headers with 1
  // and 2 become the line "x-amz-meta-a:1,2".
  for (const auto& [name, value] : request.headers) {
    const std::string key = lower(name);
    if (key.rfind("x-amz-", 0) != 0) continue;
    auto [slot, inserted] = amz.emplace(key, value);
    if (!inserted) slot->second += "," + value;
  }
  std::string textToSign = request.method + "\n" + request.header("Content-MD5") + "\n" +
                           request.header("Content-Type") + "\n" + dateLine + "\n";
  for (const auto& [name, value] : amz)
    textToSign += name + ":" + value + "\n";
  textToSign += pathStylePath(request);
  // Of the query parameters these alone enter the signed text, by name and without a value, as in
  // "/photos?logging". A listing's prefix or marker leaves it unchanged, and the client has to
  // sign by the same rule.
  for (const char* subresource : {"acl", "logging", "torrent"})
    if (query.count(subresource)) textToSign += std::string("?") + subresource;
  if (!SameSignature(hmacSha1Base64(secret, textToSign), signature))
    return refuse(403, "SignatureDoesNotMatch",
                  "The request signature we calculated does not match the signature you provided. "
                  "Check your key and signing method.");
  return true;
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
