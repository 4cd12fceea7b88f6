#include "webpanel/standin/WebStandIn.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>

#include "cloud/standin/StandInText.h"
#include "webpanel/CjsCaptureCategories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zp {
inline namespace webpanel {

namespace standin {

using cloud::standin::HttpRequest;
using cloud::standin::HttpResponse;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {
std::string WsDecode(const std::string& text) {
  return QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

Pairs WsPairs(const std::string& text) {
  Pairs out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      out.emplace_back(WsDecode(part.substr(0, eq)), eq == std::string::npos ? "" : WsDecode(part.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

std::string WsFind(const Pairs& pairs, const std::string& key) {
  for (const auto& p : pairs)
    if (p.first == key) return p.second;
  return {};
}

HttpResponse WsJson(int status, const std::string& body) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

HttpResponse WsXml(int status, const std::string& inner) {
  HttpResponse r;
  r.status = status;
  r.body = "<?xml version=\"1.0\"?>\n<response>" + inner + "</response>";
  r.headers.emplace_back("Content-Type", "text/xml");
  return r;
}

// Equal texts, compared in a time that does not tell where they differ.
bool WsSameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Random lower-case hexadecimal text of `length` digits.
std::string WsRandomHex(std::size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += digits[QRandomGenerator::system()->bounded(16)];
  return text;
}

// Scene metadata saying the scene is complete ("sceneStatus":0; 1 while it
// is being computed or published).
bool SceneComplete(const QJsonObject& metadata) {
  const QJsonValue status = metadata.value(QStringLiteral("sceneStatus"));
  return status.toInt(-1) == 0 || status.toString() == QStringLiteral("0");
}

std::int64_t WsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// "N seconds", "N minutes" or "N hours", as a reason tells a duration.
std::string WsDuration(int seconds) {
  const auto count = [](int n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (seconds >= 3600 && seconds % 3600 == 0) return count(seconds / 3600, "hour");
  if (seconds >= 60 && seconds % 60 == 0) return count(seconds / 60, "minute");
  return count(seconds, "second");
}

// The signature of a link to a member's file. The text starts with a tag
// of its own and the key is the links' own: no signature of the URL-signing
// call, whatever text a member has signed, is one of a link.
std::string WsLinkSignature(const std::string& key, const std::string& path, const std::string& memberId,
                            const std::string& expires) {
  const std::string text = "zp-member-file-link\n" + path + "\n" + memberId + "\n" + expires;
  return QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), QByteArray::fromStdString(key),
                                          QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// Sessions that ended are answered with their reason; a member's oldest past
// this many are forgotten (then answered as unknown), each member's own: one
// member's sign-outs never push out another's.
constexpr std::size_t kEndedSessionsKept = 64;

// The pairs of an "OAuth k="v",k="v",..." authorization.
std::map<std::string, std::string> WsOAuthPairs(const std::string& auth) {
  std::map<std::string, std::string> oauth;
  const std::string rest = auth.substr(std::min<std::size_t>(6, auth.size()));
  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t eq = rest.find("=\"", at);
    if (eq == std::string::npos) break;
    const std::size_t close = rest.find('"', eq + 2);
    if (close == std::string::npos) break;
    oauth[rest.substr(at, eq - at)] = rest.substr(eq + 2, close - eq - 2);
    at = close + 1;
    if (at < rest.size() && rest[at] == ',') ++at;
  }
  return oauth;
}

std::string WsQuote(const std::string& text) {
  const QByteArray json = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
  return json.mid(1, json.size() - 2).toStdString();
}
// Why the metadata of an asset is not taken ("" when it is): a name given
// must say something.
std::string WsMetadataRefusal(const QJsonObject& metadata) {
  if (metadata.contains(QStringLiteral("title")) &&
      metadata.value(QStringLiteral("title")).toString().trimmed().isEmpty())
    return "the name is empty: give the capture a name";
  return {};
}

// The texts of the metadata an asset keeps (those it gives; the others stay).
template <typename Asset> void WsTakeMetadata(const QJsonObject& metadata, Asset& asset) {
  const auto take = [&](const char* key, std::string& kept) {
    const QJsonValue value = metadata.value(QLatin1String(key));
    if (value.isString()) kept = value.toString().toStdString();
  };
  take("title", asset.name);
  take("category", asset.category);
  take("description", asset.description);
  take("tags", asset.tags);
}

// Adds the line at the end of the file (made private when missing, never
// through a link) in one write; false when it was not written whole.
bool WsAppendLine(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const ssize_t written = ::write(fd, line.data(), line.size());
  const bool closed = ::close(fd) == 0;
  return closed && written == static_cast<ssize_t>(line.size());
}
}  // namespace

std::string passwordDigest(const std::string& password, const std::string& salt) {
  // PBKDF2-HMAC-SHA256, one block.
  constexpr int kRounds = 20000;
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, QByteArray::fromStdString(password));
  mac.addData(QByteArray::fromStdString(salt));
  mac.addData(QByteArray("\0\0\0\1", 4));
  QByteArray block = mac.result();
  QByteArray digest = block;
  for (int round = 1; round < kRounds; ++round) {
    mac.reset();
    mac.addData(block);
    block = mac.result();
    for (qsizetype i = 0; i < digest.size(); ++i)
      digest[i] = static_cast<char>(digest[i] ^ block[i]);
  }
  return digest.toHex().toStdString();
}

std::string WebRequest::param(const std::string& key) const { return WsFind(query, key); }

std::string WebRequest::header(const std::string& name) const {
  for (const auto& h : headers)
    if (QByteArray::fromStdString(h.first).toLower() == QByteArray::fromStdString(name).toLower()) return h.second;
  return {};
}

WebStandIn::WebStandIn(std::string siteKey, std::string applicationCode)
    : siteKey_(std::move(siteKey)), applicationCode_(std::move(applicationCode)), m_linkKey(WsRandomHex(64)) {
  // The service names every category the client offers.
  for (const CjsCaptureCategory& category : kCjsCaptureCategories)
    categories_[std::to_string(category.id)] = category.name;
}

WebStandIn::~WebStandIn() { stop(); }

bool WebStandIn::start(int port) {
  // Each member's bodies being received count against its own share.
  server_.setSenderOf([this](const HttpRequest& request) { return requestMember(request); });
  return server_.start([this](const HttpRequest& request) { return handle(request); }, port);
}

void WebStandIn::stop() { server_.stop(); }

void WebStandIn::setBodyBytesPerMember(std::uint64_t bytes) {
  cloud::standin::HttpLimits limits = server_.limits();
  limits.maxBodyBytesPerSender = limits.maxBodyBytesUnknownSender = bytes;
  server_.setLimits(limits);
}

std::string WebStandIn::base() const { return "http://" + hostPort(); }
std::string WebStandIn::hostPort() const { return "127.0.0.1:" + std::to_string(port()); }

void WebStandIn::addMember(const WebMember& member) {
  std::lock_guard lock(mutex_);
  members_.push_back(member);
  if (members_.back().lastUsed == 0) members_.back().lastUsed = WsNow();
}

void WebStandIn::setLinkKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  m_linkKey = key;
}

void WebStandIn::setSessionIdleLimit(int seconds) {
  std::lock_guard lock(mutex_);
  m_sessionIdle = seconds;
}

void WebStandIn::expireSessionsAndTokens() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = WsNow();
  for (WebMember& member : members_) {
    member.lastUsed = now - m_sessionIdle - 1;
    if (m_sessionKeeper) m_sessionKeeper(member);
  }
  for (auto& entry : signed_)
    entry.second.expires = now - 1;
}

void WebStandIn::setTokenLifetime(int seconds) {
  std::lock_guard lock(mutex_);
  m_tokenLifetime = seconds;
}

void WebStandIn::setSessionKeeper(std::function<void(const WebMember&)> keeper) {
  std::lock_guard lock(mutex_);
  m_sessionKeeper = std::move(keeper);
}

void WebStandIn::setMemberKeeper(std::function<bool(const WebMember&)> keeper) {
  std::lock_guard lock(mutex_);
  m_memberKeeper = std::move(keeper);
}

void WebStandIn::setMemberLimits(const MemberLimits& limits) {
  std::lock_guard lock(mutex_);
  m_limits = limits;
}

void WebStandIn::holdUpload(const std::string& memberId, const std::string& item, std::string bytes) {
  // A publish attaches its project a moment after uploading it, its photos
  // after; a member's older uploads are forgotten to make room.
  constexpr std::size_t kUploadedItemsKept = 8;
  const auto mine = [&](const UploadedItem& u) { return u.memberId == memberId; };
  const std::uint64_t& held = m_uploadBytesHeld[memberId];
  for (auto oldest = std::find_if(m_uploadedItems.begin(), m_uploadedItems.end(), mine);
       oldest != m_uploadedItems.end() &&
       (held + bytes.size() > m_limits.uploadBytesHeld ||
        static_cast<std::size_t>(std::count_if(m_uploadedItems.begin(), m_uploadedItems.end(), mine)) >=
            kUploadedItemsKept);
       oldest = std::find_if(m_uploadedItems.begin(), m_uploadedItems.end(), mine))
    dropUpload(oldest);
  m_uploadBytesHeld[memberId] += bytes.size();
  m_uploadedItems.push_back({item, memberId, std::move(bytes)});
}

void WebStandIn::dropUpload(std::deque<UploadedItem>::iterator item) {
  std::uint64_t& held = m_uploadBytesHeld[item->memberId];
  held -= std::min<std::uint64_t>(held, item->bytes.size());
  m_uploadedItems.erase(item);
}

void WebStandIn::setCredentials(const std::string& keyId, const std::string& secret, const std::string& bucket) {
  std::lock_guard lock(mutex_);
  keyId_ = keyId;
  secret_ = secret;
  bucket_ = bucket;
}

void WebStandIn::setMemberCredentials(const std::string& memberId, const std::string& keyId,
                                      const std::string& secret) {
  std::lock_guard lock(mutex_);
  m_memberStorage[memberId] = {keyId, secret};
}

void WebStandIn::setProgressScript(const std::vector<std::pair<std::string, std::string>>& steps) {
  std::lock_guard lock(mutex_);
  progress_ = steps;
  progressAt_ = 0;
}

void WebStandIn::setCategory(const std::string& id, const std::string& name) {
  std::lock_guard lock(mutex_);
  categories_[id] = name;
}

void WebStandIn::setAppInfo(const std::string& text) {
  std::lock_guard lock(mutex_);
  appInfo_ = text;
}

void WebStandIn::setSceneLink(const std::string& link) {
  std::lock_guard lock(mutex_);
  sceneLink_ = link;
}

void WebStandIn::putFile(const std::string& name, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  files_[name] = bytes;
}

void WebStandIn::putDownload(const std::string& id, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  downloads_[id] = bytes;
}

void WebStandIn::putAsset(const std::string& id, const std::string& json) {
  std::lock_guard lock(mutex_);
  assets_[id] = json;
}

void WebStandIn::addAsset(const std::string& id, const std::string& memberId, const std::string& name,
                          const std::string& tavelore) {
  std::lock_guard lock(mutex_);
  CreatedAsset made;
  made.id = id;
  made.memberId = memberId;
  made.name = name;
  made.tavelore = tavelore;
  made.created = WsNow();
  CreatedAsset* known = createdAsset(id);
  if (known)
    *known = made;
  else
    m_createdAssets.push_back(made);
  storeAsset(known ? known : &m_createdAssets.back());
}

bool WebStandIn::setAssetFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  m_assetFile = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return !std::filesystem::exists(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // A last line without its end was not written whole: it is left out.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    CreatedAsset asset;
    bool deleted = false;
    if (!line.empty() && line[0] == '{') {
      const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      const auto text = [&](const char* key) { return record.value(QLatin1String(key)).toString().toStdString(); };
      asset.id = text("id");
      deleted = record.value(QStringLiteral("deleted")).toBool();
      asset.memberId = text("member");
      asset.tavelore = text("tavelore");
      asset.pending = text("pending");
      asset.name = text("title");
      asset.category = text("category");
      asset.description = text("description");
      asset.tags = text("tags");
      asset.project = text("project");
      asset.published = record.value(QStringLiteral("published")).toBool();
      asset.shared = record.value(QStringLiteral("shared")).toBool();
      asset.gallery = record.value(QStringLiteral("gallery")).toBool();
      asset.created = static_cast<std::int64_t>(record.value(QStringLiteral("created")).toDouble());
    } else {
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
      fields.push_back(line.substr(from));
      // A published asset's line goes on with its scene status and project.
      if (fields.size() != 4 && fields.size() != 6) continue;
      asset.id = fields[0];
      asset.memberId = fields[1];
      asset.tavelore = fields[2];
      asset.name = fields[3];
      asset.published = fields.size() == 6 && fields[4] == "0";
      asset.shared = asset.published;
      if (fields.size() == 6) asset.project = fields[5];
    }
    if (asset.id.empty()) continue;
    // The latest line of an asset holds its state.
    const auto known = std::find_if(m_createdAssets.begin(), m_createdAssets.end(),
                                    [&](const CreatedAsset& a) { return a.id == asset.id; });
    if (deleted) {
      if (known != m_createdAssets.end()) m_createdAssets.erase(known);
      keepIdsAbove(asset.id);
      continue;
    }
    if (known != m_createdAssets.end())
      *known = asset;
    else
      m_createdAssets.push_back(asset);
    // Later ids are issued above the kept ones (the asset's, its project's,
    // which names the project's file, and its tavelores').
    for (const std::string& kept : {asset.id, asset.project, asset.tavelore, asset.pending})
      keepIdsAbove(kept);
  }
  // Written anew: without the lines of earlier states and any cut line.
  rewriteAssets();
  return true;
}

void WebStandIn::keepIdsAbove(const std::string& kept) {
  // A tavelore's id is "T" and the number.
  const std::size_t from = !kept.empty() && kept[0] == 'T' ? 1 : 0;
  int number = 0;
  const auto [end, ec] = std::from_chars(kept.data() + from, kept.data() + kept.size(), number);
  if (ec == std::errc() && end == kept.data() + kept.size() && kept.size() > from)
    counter_ = std::max(counter_, number);
}

bool WebStandIn::setTaveloreOwnerFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  m_ownerFile = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return !std::filesystem::exists(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // A last line without its end was not written whole: it is left out.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size()) continue;
    const std::string tavelore = line.substr(0, tab);
    const auto [entry, added] = m_taveloreOwners.emplace(tavelore, line.substr(tab + 1));
    if (added) ++m_taveloreCounts[entry->second];
    // One never started left no job: its id is not issued again.
    keepIdsAbove(tavelore);
  }
  storeTaveloreOwners();
  return true;
}

void WebStandIn::storeTaveloreOwners() const {
  if (m_ownerFile.empty()) return;
  std::string text;
  for (const auto& [tavelore, member] : m_taveloreOwners)
    text += tavelore + '\t' + member + '\n';
  cloud::standin::replaceFile(m_ownerFile, text);
}

void WebStandIn::storeTaveloreOwner(const std::string& tavelore, const std::string& member) {
  if (m_ownerFile.empty()) return;
  if (m_ownerFileTorn) {
    // The file is written anew without the cut line.
    storeTaveloreOwners();
    m_ownerFileTorn = false;
    return;
  }
  m_ownerFileTorn = !WsAppendLine(m_ownerFile, tavelore + '\t' + member + '\n');
}

void WebStandIn::setLinkLifetime(int seconds) {
  std::lock_guard lock(mutex_);
  m_linkLifetime = seconds;
}

std::string WebStandIn::taveloreOwner(const std::string& tavelore) const {
  if (const auto found = m_taveloreOwners.find(tavelore); found != m_taveloreOwners.end()) return found->second;
  // Tavelores made before their owners were kept: the member of the asset they compute.
  for (const CreatedAsset& asset : m_createdAssets)
    if (asset.tavelore == tavelore) return asset.memberId;
  return {};
}

std::function<bool(const std::string&)> WebStandIn::ownedBy(const std::string& memberId) const {
  return [this, memberId](const std::string& tavelore) {
    return !memberId.empty() && taveloreOwner(tavelore) == memberId;
  };
}

std::string WebStandIn::memberLink(const std::string& name, const std::string& memberId) const {
  const std::string expires = std::to_string(static_cast<long long>(std::time(nullptr)) + m_linkLifetime);
  const std::string path = "/files/" + name;
  return base() + path + "?member=" + QUrl::toPercentEncoding(QString::fromStdString(memberId)).toStdString() +
         "&expires=" + expires + "&signature=" + WsLinkSignature(m_linkKey, path, memberId, expires);
}

std::string WebStandIn::linkRefusal(const WebRequest& log, const std::string& name, std::string& memberId) const {
  memberId = log.param("member");
  const std::string expires = log.param("expires");
  const std::string signature = log.param("signature");
  if (memberId.empty() || expires.empty() || signature.empty()) return "no member link";
  if (!WsSameText(signature, WsLinkSignature(m_linkKey, "/files/" + name, memberId, expires))) return "link signature";
  long long until = 0;
  const auto [end, ec] = std::from_chars(expires.data(), expires.data() + expires.size(), until);
  if (ec != std::errc() || end != expires.data() + expires.size() || until < std::time(nullptr)) return "link expired";
  return {};
}

WebStandIn::CreatedAsset* WebStandIn::createdAsset(const std::string& id) {
  for (CreatedAsset& asset : m_createdAssets)
    if (asset.id == id) return &asset;
  return nullptr;
}

std::string WebStandIn::assetStatus(const CreatedAsset& asset) const {
  if (asset.published) return "done";
  return taveloreStatus(asset.id, asset.tavelore);
}

std::string WebStandIn::taveloreStatus(const std::string& assetId, const std::string& tavelore) const {
  if (tavelore.empty()) return "running";
  if (!processor_) return downloads_.count(assetId + "_" + tavelore) ? "done" : "running";
  std::string message, value;
  if (!processor_->progress(tavelore, message, value)) return "failed";
  if (message == "DONE") return "done";
  // One stopped before its end (the service stopped) did not fail.
  std::string reason;
  bool cancelled = false;
  if (processor_->failure(tavelore, reason, cancelled) && cancelled) return "cancelled";
  if (message == "ERROR" || message == "ISSUE") return "failed";
  return "running";
}

void WebStandIn::settlePending() {
  for (CreatedAsset& asset : m_createdAssets) {
    if (asset.pending.empty()) continue;
    const std::string status = taveloreStatus(asset.id, asset.pending);
    if (status == "running") continue;
    if (status == "done") asset.tavelore = asset.pending;
    asset.pending.clear();
    storeAsset(&asset);
  }
}

std::size_t WebStandIn::memberAssets(const std::string& memberId) const {
  return static_cast<std::size_t>(std::count_if(m_createdAssets.begin(), m_createdAssets.end(),
                                                [&](const CreatedAsset& asset) { return asset.memberId == memberId; }));
}

namespace {
// A time as the listings give it: "2027-01-01T18:48:35.000Z"; "" when not known.
std::string WsDate(std::int64_t seconds) {
  return seconds > 0 ? cloud::standin::isoTime(static_cast<std::time_t>(seconds)) : std::string();
}
}  // namespace

std::string WebStandIn::assetList(const std::string& memberId) const {
  std::string list;
  for (const CreatedAsset& asset : m_createdAssets) {
    if (memberId.empty() || asset.memberId != memberId) continue;
    list += std::string(list.empty() ? "" : ",") + "{\"ASSET_ID\":" + WsQuote(asset.id) +
            ",\"ASSET_NAME\":" + WsQuote(asset.name) + ",\"STATUS\":\"" + assetStatus(asset) +
            "\",\"DATE\":" + WsQuote(WsDate(asset.created)) + ",\"PUBLISHED\":" + (asset.shared ? "true" : "false") +
            "}";
  }
  return "{\"ASSETS\":[" + list + "]}";
}

std::string WebStandIn::createdAssetRecord(const CreatedAsset& asset) const {
  const std::string status = assetStatus(asset);
  const std::string file = asset.published ? asset.project : asset.tavelore;
  const std::string formats =
      status == "done" && !file.empty() ? "{\"NAME\":\"3dp\",\"FILEID\":" + WsQuote(file) + "}" : std::string();
  return "{\"ASSET\":{\"ASSET_ID\":" + WsQuote(asset.id) + ",\"ASSET_NAME\":" + WsQuote(asset.name) +
         ",\"CATEGORY\":" + WsQuote(asset.category) + ",\"DESCRIPTION\":" + WsQuote(asset.description) +
         ",\"TAGS\":" + WsQuote(asset.tags) + ",\"DATE\":" + WsQuote(WsDate(asset.created)) +
         ",\"PUBLISHED\":" + (asset.shared ? "true" : "false") + ",\"GALLERY\":" + (asset.gallery ? "true" : "false") +
         ",\"PRICE\":\"0\",\"STATUS\":\"" + status + "\",\"FILEFORMATS\":{\"FILEFORMAT\":[" + formats + "]}}}";
}

std::string WebStandIn::assetLine(const CreatedAsset& asset) {
  QJsonObject record{{QStringLiteral("id"), QString::fromStdString(asset.id)},
                     {QStringLiteral("member"), QString::fromStdString(asset.memberId)},
                     {QStringLiteral("tavelore"), QString::fromStdString(asset.tavelore)},
                     {QStringLiteral("title"), QString::fromStdString(asset.name)},
                     {QStringLiteral("created"), static_cast<double>(asset.created)}};
  const auto addText = [&](const char* key, const std::string& value) {
    if (!value.empty()) record.insert(QLatin1String(key), QString::fromStdString(value));
  };
  addText("pending", asset.pending);
  addText("category", asset.category);
  addText("description", asset.description);
  addText("tags", asset.tags);
  addText("project", asset.project);
  if (asset.published) record.insert(QStringLiteral("published"), true);
  if (asset.shared) record.insert(QStringLiteral("shared"), true);
  if (asset.gallery) record.insert(QStringLiteral("gallery"), true);
  // Compact JSON escapes line ends: one record a line.
  return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() + '\n';
}

void WebStandIn::rewriteAssets() {
  if (m_assetFile.empty()) return;
  std::string text;
  for (const CreatedAsset& asset : m_createdAssets)
    text += assetLine(asset);
  if (!cloud::standin::replaceFile(m_assetFile, text)) return;
  m_assetLines = m_createdAssets.size();
  m_assetFileTorn = false;
}

void WebStandIn::storeAsset(const CreatedAsset* asset, const std::string& id) {
  if (m_assetFile.empty()) return;
  // Each change adds a line; once the lines of earlier states outnumber the
  // assets, the file is written anew (a cost spread over as many changes).
  constexpr std::size_t kSpareLines = 64;
  if (m_assetFileTorn || m_assetLines > 2 * m_createdAssets.size() + kSpareLines) {
    rewriteAssets();
    return;
  }
  const std::string line = asset ? assetLine(*asset)
                                 : QJsonDocument(QJsonObject{{QStringLiteral("id"), QString::fromStdString(id)},
                                                             {QStringLiteral("deleted"), true}})
                                           .toJson(QJsonDocument::Compact)
                                           .toStdString() +
                                       '\n';
  if (WsAppendLine(m_assetFile, line))
    ++m_assetLines;
  else
    m_assetFileTorn = true;
}

std::string WebStandIn::projectPath(const std::string& project) const {
  return m_assetFile.empty() ? std::string() : m_assetFile + ".project-" + project + ".3dp";
}

bool WebStandIn::readProject(const std::string& project, std::string& bytes) const {
  if (project.empty()) return false;
  if (const auto kept = m_projects.find(project); kept != m_projects.end()) {
    bytes = kept->second;
    return true;
  }
  const std::string path = projectPath(project);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void WebStandIn::dropProject(const std::string& project) {
  if (project.empty()) return;
  m_projects.erase(project);
  if (const std::string path = projectPath(project); !path.empty()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

void WebStandIn::inject(const WebFault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void WebStandIn::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void WebStandIn::setProcessor(TaveloreProcessor* processor) {
  std::lock_guard lock(mutex_);
  processor_ = processor;
}

void WebStandIn::setNextId(int id) {
  std::lock_guard lock(mutex_);
  counter_ = id - 1;
}

void WebStandIn::setSigningSecret(const std::string& secret) {
  std::lock_guard lock(mutex_);
  signingSecret_ = secret;
}

std::vector<WebRequest> WebStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

namespace {
// Drops the oldest entries so that `limit` remain, and one more fits when
// `adding`.
template <typename T> void KeepLast(std::vector<T>& entries, std::size_t limit, bool adding) {
  const std::size_t keep = adding && limit > 0 ? limit - 1 : limit;
  if (entries.size() > keep) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(keep));
}
// Signed URLs are used within moments of their signing; a member's oldest
// tokens past this many are forgotten (each member's own: one member's calls
// never push out another's).
constexpr std::size_t kSignedTokensKept = 4096;
}  // namespace

void WebStandIn::setLogLimit(std::size_t entries) {
  std::lock_guard lock(mutex_);
  logLimit_ = entries;
  KeepLast(log_, entries, false);
  KeepLast(events_, entries, false);
  KeepLast(uploads_, entries, false);
}

std::vector<WebRequest> WebStandIn::requestsTo(const std::string& pathPart) const {
  std::vector<WebRequest> out;
  for (const WebRequest& r : requests())
    if (r.path.find(pathPart) != std::string::npos) out.push_back(r);
  return out;
}

std::vector<std::string> WebStandIn::eventPosts() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::pair<std::string, std::string>> WebStandIn::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

std::string WebStandIn::scramble(const std::string& text, const std::string& key) {
  QByteArray bytes = QByteArray::fromStdString(text);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
  return bytes.toBase64().toStdString();
}

std::string WebStandIn::sign(const std::string& verb, const std::string& url, const std::string& token) const {
  return QMessageAuthenticationCode::hash(QByteArray::fromStdString(verb + "&" + url + "&" + token),
                                          QByteArray::fromStdString(signingSecret_), QCryptographicHash::Sha1)
      .toHex()
      .toStdString();
}

WebMember* WebStandIn::sessionMember(const std::string& session, std::string* why) {
  const auto refused = [&](const std::string& reason) -> WebMember* {
    if (why) *why = reason;
    return nullptr;
  };
  if (session.empty()) return refused("no session: sign in");
  WebMember* found = nullptr;
  // Every member's session is compared, each in constant time.
  for (WebMember& m : members_)
    if (WsSameText(m.session, session)) found = &m;
  if (!found) {
    const auto ended = m_endedSessions.find(session);
    return refused(ended != m_endedSessions.end() ? ended->second : "unknown session: sign in");
  }
  const std::int64_t now = WsNow();
  if (now - found->lastUsed > m_sessionIdle) {
    const std::string reason = "the session expired after " + WsDuration(m_sessionIdle) + " without use: sign in again";
    endSession(*found, reason);
    return refused(reason);
  }
  // The use is kept now and then, not at every request.
  constexpr std::int64_t kKeepUseEvery = 60;
  const bool keep = now - found->lastUsed >= kKeepUseEvery;
  found->lastUsed = now;
  if (keep && m_sessionKeeper) m_sessionKeeper(*found);
  return found;
}

void WebStandIn::endSession(WebMember& member, const std::string& reason) {
  m_endedSessions[member.session] = reason;
  std::deque<std::string>& ended = m_endedOrder[member.memberId];
  ended.push_back(member.session);
  while (ended.size() > kEndedSessionsKept) {
    m_endedSessions.erase(ended.front());
    ended.pop_front();
  }
  member.session = WsRandomHex(32);
  member.secureSession = WsRandomHex(32);
  member.lastUsed = WsNow();
  for (auto token = signed_.begin(); token != signed_.end();)
    token = token->second.memberId == member.memberId ? signed_.erase(token) : std::next(token);
  m_signedOrder.erase(member.memberId);
  if (m_sessionKeeper) m_sessionKeeper(member);
}

HttpResponse WebStandIn::signOut(WebRequest& log) {
  // From the client (headers) or a page's form (its fields).
  const Pairs form = WsPairs(log.body);
  std::string afc = log.header("X-AFC"), session = log.header("X-Session");
  if (afc.empty()) afc = !WsFind(form, "afc").empty() ? WsFind(form, "afc") : log.param("afc");
  if (session.empty()) session = !WsFind(form, "session").empty() ? WsFind(form, "session") : log.param("session");
  if (log.method != "POST") {
    log.refusal = "method";
    return WsJson(405, "{\"ERROR\":\"sign out with POST\"}");
  }
  if (afc != applicationCode_) {
    log.refusal = "identity";
    return WsJson(401, "{\"ERROR\":\"identity\"}");
  }
  std::string why;
  WebMember* member = sessionMember(session, &why);
  if (!member) {
    log.refusal = why;
    return WsJson(401, "{\"ERROR\":" + WsQuote(why) + "}");
  }
  endSession(*member, "signed out: sign in again");
  log.accepted = true;
  HttpResponse r;
  r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  r.body = "<html><body>Signed out</body></html>";
  return r;
}

std::string WebStandIn::requestMember(const HttpRequest& request) const {
  std::string session = request.header("X-Session");
  if (session.empty()) session = WsFind(WsPairs(request.rawQuery), "session");
  std::lock_guard lock(mutex_);
  const std::int64_t now = WsNow();
  if (!session.empty()) {
    const WebMember* found = nullptr;
    for (const WebMember& m : members_)
      if (WsSameText(m.session, session)) found = &m;
    return found && now - found->lastUsed <= m_sessionIdle ? found->memberId : std::string();
  }
  const std::string auth = request.header("Authorization");
  if (auth.rfind("OAuth ", 0) != 0) return {};
  const auto token = signed_.find(WsOAuthPairs(auth)["oauth_token"]);
  return token != signed_.end() && now <= token->second.expires ? token->second.memberId : std::string();
}

HttpResponse WebStandIn::handle(const HttpRequest& request) {
  WebRequest log;
  log.method = request.method;
  log.path = WsDecode(request.path);
  log.query = WsPairs(request.rawQuery);
  log.headers = request.headers;
  log.body = request.body;
  const std::string subject = request.method + " " + log.path;

  WebFault fault;
  bool faulted = false;
  {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (subject.find(it->match) == std::string::npos) continue;
      fault = *it;
      faulted = true;
      if (it->times > 0 && --it->times == 0) faults_.erase(it);
      break;
    }
  }
  HttpResponse response;
  if (faulted && fault.kind == WebFault::Kind::Stall) {
    server_.sleepUnlessStopped(120000);
    response.dropConnection = true;
  } else if (faulted && fault.kind == WebFault::Kind::Drop) {
    response.dropConnection = true;
  } else if (faulted && fault.kind == WebFault::Kind::Status) {
    response.status = fault.status;
    response.body = fault.body;
  } else if (faulted && fault.kind == WebFault::Kind::Redirect) {
    response.status = fault.status;
    response.headers.emplace_back("Location", fault.body);
  } else if (faulted && fault.kind == WebFault::Kind::EmptyBody) {
    response.status = 200;
  } else {
    if (faulted && fault.kind == WebFault::Kind::HoldUntil) {
      std::unique_lock lock(mutex_);
      answered_.wait_for(lock, std::chrono::seconds(20), [&] {
        return std::any_of(log_.begin(), log_.end(), [&](const WebRequest& r) {
          return (r.method + " " + r.path).find(fault.holdFor) != std::string::npos;
        });
      });
    }
    std::lock_guard lock(mutex_);
    response = route(log, request);
    if (faulted && fault.kind == WebFault::Kind::Cut) {
      response.announcedLength = static_cast<std::int64_t>(response.body.size());
      response.body.resize(response.body.size() / 2);
    }
  }
  log.status = response.dropConnection ? 0 : response.status;
  {
    std::lock_guard lock(mutex_);
    if (logLimit_ > 0) {
      KeepLast(log_, logLimit_, true);
      log_.push_back(log);
    }
  }
  answered_.notify_all();
  return response;
}

bool WebStandIn::checkTavelore(WebRequest& log) {
  // Authorization: OAuth k="v",k="v",...
  std::string auth = log.header("Authorization");
  if (auth.rfind("OAuth ", 0) != 0) {
    log.refusal = "no OAuth authorization";
    return false;
  }
  std::map<std::string, std::string> oauth = WsOAuthPairs(auth);
  const auto token = signed_.find(oauth["oauth_token"]);
  if (token == signed_.end()) {
    log.refusal = "unknown token";
    return false;
  }
  if (WsNow() > token->second.expires) {
    log.refusal = "token expired";
    return false;
  }
  const std::string& verb = token->second.verb;
  const std::string& url = token->second.url;
  if (!WsSameText(oauth["oauth_signature"], sign(verb, url, token->first))) {
    log.refusal = "signature";
    return false;
  }
  if (verb != log.method) {
    log.refusal = "verb";
    return false;
  }
  const std::size_t q = url.find('?');
  const std::string signedPath = WsDecode(QUrl(QString::fromStdString(url.substr(0, q))).path().toStdString());
  if (signedPath != log.path) {
    log.refusal = "path";
    return false;
  }
  const Pairs signedPairs = WsPairs(q == std::string::npos ? "" : url.substr(q + 1));
  const Pairs sent = log.method == "POST" ? WsPairs(log.body) : log.query;
  if (signedPairs != sent) {
    log.refusal = "pairs";
    return false;
  }
  if (WsFind(sent, "clientID") != siteKey_ || WsFind(sent, "timestamp").empty()) {
    log.refusal = "client id";
    return false;
  }
  m_requestMember = token->second.memberId;
  return true;
}

HttpResponse WebStandIn::route(WebRequest& log, const HttpRequest& request) {
  const std::string& path = log.path;
  const std::string& m = log.method;
  auto refuse = [&](const std::string& why) {
    log.refusal = why;
    return WsJson(401, "{\"ERROR\":" + WsQuote(why) + "}");
  };
  // A request the stand-in does not carry out (a value it does not keep, a
  // limit reached), with the reason.
  auto unkept = [&](int status, const std::string& why) {
    log.accepted = false;
    log.refusal = why;
    return WsJson(status, "{\"ERROR\":" + WsQuote(why) + "}");
  };
  // Signed in, but asking for what is another member's: answered as none,
  // so that its id or key tells nothing.
  auto none = [&](const std::string& why) {
    log.accepted = false;
    log.refusal = why;
    return WsJson(404, "{}");
  };
  // Community API: afc and session in the query.
  if (path.rfind("/Pindle/v1/", 0) == 0) {
    if (m != "GET") return refuse("method");
    if (log.param("afc") != applicationCode_) return refuse("identity");
    std::string why;
    const WebMember* caller = sessionMember(log.param("session"), &why);
    if (!caller) return refuse(why);
    log.accepted = true;
    const std::string call = path.substr(11);
    settlePending();
    // A member acts on its own assets only: another's is answered as none,
    // so that its id tells nothing.
    const std::string named = log.param("assetId");
    const CreatedAsset* target = named.empty() ? nullptr : createdAsset(named);
    if (target && target->memberId != caller->memberId) target = nullptr;
    const std::string id = std::to_string(++counter_);
    if (call == "CreateAsset") {
      if (log.param("type") != "desktop") return refuse("type");
      if (QJsonDocument::fromJson(QByteArray::fromStdString(log.param("metadata"))).isNull()) {
        log.accepted = false;
        return refuse("metadata");
      }
      const QJsonObject metadata = QJsonDocument::fromJson(QByteArray::fromStdString(log.param("metadata"))).object();
      if (const std::string why = WsMetadataRefusal(metadata); !why.empty()) return unkept(400, why);
      if (memberAssets(caller->memberId) >= m_limits.assets)
        return unkept(429, "you hold " + std::to_string(m_limits.assets) +
                               " assets, the most a member may hold at this service: delete some first");
      CreatedAsset made;
      made.id = id;
      made.memberId = caller->memberId;
      made.published = SceneComplete(metadata);
      made.shared = made.published;
      made.created = WsNow();
      WsTakeMetadata(metadata, made);
      m_createdAssets.push_back(made);
      storeAsset(&m_createdAssets.back());
      return WsJson(200, "{\"ASSETID\":\"" + id + "\"}");
    }
    if (call == "GetMyAssets") {
      // The same list by the community call (the client lists at
      // /API/v1/Member/Assets).
      return WsJson(200, assetList(caller->memberId));
    }
    // A call about an asset acts only on one the stand-in holds: none of
    // this id (unknown, empty, deleted) is not found.
    static const char* const kAssetCalls[] = {"DeleteAsset",           "UpdateAssetMetadata",  "PublishAsset",
                                              "AddPindlePhoto",        "CreatePindleTaveLore", "AddPindleTaveLoreFile",
                                              "GetTaveLoresForAsset", "DeletePindleTaveLore"};
    if (!target && std::find(std::begin(kAssetCalls), std::end(kAssetCalls), call) != std::end(kAssetCalls))
      return WsJson(404, "{\"ERROR\":\"no such asset\"}");
    if (call == "DeleteAsset") {
      const std::string project = target->project;
      m_createdAssets.erase(std::find_if(m_createdAssets.begin(), m_createdAssets.end(),
                                         [&](const CreatedAsset& asset) { return asset.id == named; }));
      dropProject(project);
      storeAsset(nullptr, named);
      return WsJson(200, "{\"OK\":1}");
    }
    if (call == "UpdateAssetMetadata") {
      // What the metadata gives is kept; a publish ends by saying the scene
      // is complete: the asset is done, and every member's to read.
      const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(log.param("metadata")));
      if (!document.isObject()) return unkept(400, "the metadata is not a JSON object");
      const QJsonObject metadata = document.object();
      if (const std::string why = WsMetadataRefusal(metadata); !why.empty()) return unkept(400, why);
      CreatedAsset* asset = createdAsset(named);
      WsTakeMetadata(metadata, *asset);
      if (SceneComplete(metadata)) asset->published = asset->shared = true;
      storeAsset(asset);
    }
    if (call == "PublishAsset") {
      // Published: every member may read it; "gallery" is kept as sent.
      CreatedAsset* asset = createdAsset(named);
      asset->shared = true;
      asset->gallery = log.param("gallery") == "true" || log.param("gallery") == "1";
      storeAsset(asset);
    }
    if (call == "CreatePindleTaveLore") return WsJson(200, "{\"taveLoreId\":\"" + id + "\"}");
    if (call == "AddPindleTaveLoreFile") {
      // The project file of a publish, one the member uploaded: the asset's
      // capture from now on.
      const std::string item = log.param("fileItemId");
      const auto upload = std::find_if(m_uploadedItems.begin(), m_uploadedItems.end(), [&](const UploadedItem& u) {
        return u.itemId == item && u.memberId == caller->memberId;
      });
      if (target && log.param("fileType") == "3DP" && upload != m_uploadedItems.end()) {
        CreatedAsset* asset = createdAsset(named);
        const std::string path = projectPath(id);
        bool kept = path.empty();
        if (kept) {
          m_projects[id] = upload->bytes;
        } else {
          const std::string partial = path + ".partial";
          {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(upload->bytes.data(), static_cast<std::streamsize>(upload->bytes.size()));
            kept = static_cast<bool>(out.flush());
          }
          std::error_code ec;
          if (kept) std::filesystem::rename(partial, path, ec);
          if (!kept || ec) {
            std::filesystem::remove(partial, ec);
            return WsJson(500, "{\"ERROR\":\"the project could not be kept\"}");
          }
        }
        dropProject(asset->project);
        asset->project = id;
        storeAsset(asset);
        // Kept in the project's file: the body is held no longer.
        dropUpload(upload);
      }
      return WsJson(200, "{\"sceneFileId\":\"" + id + "\"}");
    }
    if (call == "GetTaveLoresForAsset") return WsJson(200, "[{\"id\":\"7\"}]");
    return WsJson(200, "{\"OK\":1}");
  }
  if (path == "/Utility/v1/GetCategoryNameForID") {
    if (m != "POST" || log.header("X-AFC") != applicationCode_) return refuse("identity");
    log.accepted = true;
    const auto it = categories_.find(log.param("categoryId"));
    if (it == categories_.end()) return WsJson(404, "{}");
    return WsJson(200, "{\"categoryName\":" + WsQuote(it->second) + "}");
  }
  // Community site: bridge headers.
  if (path.rfind("/API/", 0) == 0) {
    if (log.header("X-AFC") != applicationCode_) return refuse("identity");
    std::string why;
    WebMember* member = sessionMember(log.header("X-Session"), &why);
    if (!member) return refuse(why);
    settlePending();
    if (path == "/API/V1/Z720/SignURL") {
      if (!WsSameText(log.param("session"), member->session)) return refuse("session");
      log.accepted = true;
      const std::string url = log.param("url");
      const std::string verb = log.param("httpVerb");
      // Not to be guessed: a token names its member's signed request.
      const std::string token = "tok" + WsRandomHex(32);
      signed_[token] = {verb, url, member->memberId, WsNow() + m_tokenLifetime};
      std::deque<std::string>& order = m_signedOrder[member->memberId];
      order.push_back(token);
      if (order.size() > kSignedTokensKept) {
        signed_.erase(order.front());
        order.pop_front();
      }
      const std::string signedUrl = url + "&oauth_token=" + token + "&oauth_consumer_key=" + applicationCode_ +
                                    "&oauth_signature_method=HMAC-SHA1&oauth_signature=" + sign(verb, url, token);
      return WsJson(200, "{\"SIGNED_URL\":" + WsQuote(signedUrl) + "}");
    }
    if (path == "/API/v1/Member" && m == "GET") {
      log.accepted = true;
      std::string profile;
      for (const auto& [key, value] : member->profile)
        profile += ",\"" + QByteArray::fromStdString(key).toUpper().toStdString() + "\":" + WsQuote(value);
      return WsJson(200, "{\"MEMBERNAME\":" + WsQuote(member->name) + ",\"EMAIL\":" + WsQuote(member->email) +
                             ",\"MEMBERID\":" + WsQuote(member->memberId) + profile + "}");
    }
    if (path == "/API/v1/Member" && m == "PUT") {
      if (!WsSameText(log.header("X-Secure-Session"), member->secureSession)) return refuse("secure session");
      return saveMember(log, *member);
    }
    if (path == "/API/v1/Member/Avatar" && m == "PUT") {
      if (!WsSameText(log.header("X-Secure-Session"), member->secureSession)) return refuse("secure session");
      // The picture the member uploaded to the upload service becomes its avatar.
      const std::string uploadId = WsFind(WsPairs(log.body), "uploadid");
      const auto upload = std::find_if(m_uploadedItems.begin(), m_uploadedItems.end(), [&](const UploadedItem& u) {
        return !uploadId.empty() && u.itemId == uploadId && u.memberId == member->memberId;
      });
      if (upload == m_uploadedItems.end())
        return unkept(400, "no picture of this upload id was sent by you: send the picture again");
      WebMember changed = *member;
      changed.avatar = upload->bytes;
      if (m_memberKeeper && !m_memberKeeper(changed)) return unkept(500, "the picture could not be kept");
      *member = std::move(changed);
      dropUpload(upload);
      log.accepted = true;
      return WsJson(200, "{}");
    }
    if (path == "/API/v1/Member/Avatar" && m == "GET") {
      if (member->avatar.empty()) return WsJson(404, "{}");
      log.accepted = true;
      HttpResponse r;
      r.body = member->avatar;
      r.headers.emplace_back("Content-Type", "application/octet-stream");
      return r;
    }
    if (path == "/API/v1/Member/Assets" && m == "GET") {
      // The member's assets with their state, as the web panel lists them.
      log.accepted = true;
      return WsJson(200, assetList(member->memberId));
    }
    if (path == "/API/v1/Member/Subscription") {
      log.accepted = true;
      return WsJson(200, "{\"SUBSCRIPTIONS\":" + member->subscriptions + "}");
    }
    if (path == "/API/v1/Server/Upload") {
      log.accepted = true;
      return WsJson(200, "{\"UPLOAD\":\"" + hostPort() + "\"}");
    }
    if (path == "/API/v1/Server/Download") {
      log.accepted = true;
      return WsJson(200, "{\"DOWNLOAD\":\"" + hostPort() + "\"}");
    }
    if (path.rfind("/API/v1/Asset/", 0) == 0) {
      log.accepted = true;
      const auto record = assets_.find(path.substr(14));
      if (record != assets_.end()) return WsJson(200, record->second);
      const CreatedAsset* asset = createdAsset(path.substr(14));
      // A published asset is every member's to read.
      if (asset && (asset->memberId == member->memberId || asset->shared))
        return WsJson(200, createdAssetRecord(*asset));
      // Another member's asset is answered as one that is not there; the
      // service behind a processor knows no other.
      if (asset || processor_) return none(asset ? "another member's asset" : "no such asset");
      return WsJson(200, "{\"ASSET\":{\"ASSET_ID\":" + WsQuote(path.substr(14)) + "}}");
    }
    return WsJson(404, "{}");
  }
  if (path == "/v1/Upload" && m == "POST") {
    if (log.header("X-AFC") != applicationCode_) return refuse("identity");
    std::string why;
    const WebMember* uploader = sessionMember(log.header("X-Session"), &why);
    if (!uploader) return refuse(why);
    const std::string& body = request.body;
    const std::string marker = "filename=\"";
    const std::size_t at = body.find(marker);
    const std::size_t header = body.find("\r\n\r\n");
    const std::size_t tail = body.rfind("\r\n--margin--\r\n");
    if (body.rfind("--margin\r\n", 0) != 0 || at == std::string::npos || header == std::string::npos ||
        tail == std::string::npos || tail < header + 4 || log.header("Content-Length") != std::to_string(body.size()))
      return refuse("multipart");
    log.accepted = true;
    const std::size_t end = body.find('"', at + marker.size());
    KeepLast(uploads_, logLimit_, true);
    if (logLimit_ > 0)
      uploads_.emplace_back(body.substr(at + marker.size(), end - at - marker.size()),
                            body.substr(header + 4, tail - header - 4));
    // A publish attaches its project right after uploading it; the
    // member's older uploads are forgotten to make room, within the bytes
    // a member's uploads may hold.
    const std::uint64_t size = tail - header - 4;
    if (size > m_limits.uploadBytesHeld)
      return unkept(429, "the upload holds " + std::to_string(size) + " bytes, more than the " +
                             std::to_string(m_limits.uploadBytesHeld) + " a member's uploads may hold at this service");
    const std::string item = std::to_string(++counter_);
    holdUpload(uploader->memberId, item, body.substr(header + 4, size));
    return WsJson(200, "{\"FILEITEMIDS\":\"" + item + "\"}");
  }
  if (path == "/Upload/index.php" && m == "POST") {
    // A member's upload: with its session.
    if (log.header("X-AFC") != applicationCode_) return refuse("identity");
    std::string why;
    const WebMember* uploader = sessionMember(log.header("X-Session"), &why);
    if (!uploader) return refuse(why);
    // The picture of a one-part form, else the body as sent; held for the
    // avatar call to take, within the member's upload bytes.
    const std::string& body = request.body;
    const std::size_t header = body.find("\r\n\r\n");
    const std::size_t tail = body.rfind("\r\n--margin--\r\n");
    const bool form = body.rfind("--margin\r\n", 0) == 0 && header != std::string::npos && tail != std::string::npos &&
                      tail >= header + 4;
    const std::string picture = form ? body.substr(header + 4, tail - header - 4) : body;
    if (picture.size() > m_limits.uploadBytesHeld)
      return unkept(429, "the upload holds " + std::to_string(picture.size()) + " bytes, more than the " +
                             std::to_string(m_limits.uploadBytesHeld) + " a member's uploads may hold at this service");
    log.accepted = true;
    KeepLast(uploads_, logLimit_, true);
    if (logLimit_ > 0) uploads_.emplace_back("avatar:" + log.param("guid"), request.body);
    const std::string item = "U" + std::to_string(++counter_);
    holdUpload(uploader->memberId, item, picture);
    HttpResponse r;
    r.body = "Upload Completed\nUploadID=" + item + "\nUploadServer=" + hostPort();
    return r;
  }
  if (path == "/Download/" || path.rfind("/files/", 0) == 0) {
    const bool download = path == "/Download/";
    const std::string key = download ? log.param("id") : path.substr(7);
    const auto& store = download ? downloads_ : files_;
    const auto it = store.find(key);
    const std::size_t dot = key.rfind('.');
    auto octets = [&](HttpResponse r) {
      log.accepted = true;
      r.headers.emplace_back("Content-Type", "application/octet-stream");
      return r;
    };
    // What the processing computed is its member's: served on a link signed
    // for that member, unexpired.
    if (it == store.end() && processor_ && !download) {
      std::string memberId;
      if (const std::string why = linkRefusal(log, key, memberId); !why.empty()) return refuse(why);
      // Looked up among the member's own: another's is none.
      const std::string tavelore =
          dot != std::string::npos ? key.substr(0, dot) : processor_->keyedFileTavelore(key, ownedBy(memberId));
      HttpResponse r;
      const bool found = !tavelore.empty() && taveloreOwner(tavelore) == memberId &&
                         (dot != std::string::npos ? processor_->scene(tavelore, key.substr(dot + 1), r.body)
                                                   : processor_->keyedFile(tavelore, key, r.body));
      if (!found) return none("not the member's file");
      return octets(r);
    }
    // An asset's project, the scene of the tavelore that computed it: to its
    // member's session only.
    const std::size_t cut = key.rfind('_');
    if (download) settlePending();
    const CreatedAsset* asset =
        it == store.end() && download && cut != std::string::npos ? createdAsset(key.substr(0, cut)) : nullptr;
    if (asset) {
      if (log.header("X-AFC") != applicationCode_) return refuse("identity");
      std::string why;
      const WebMember* member = sessionMember(log.header("X-Session"), &why);
      if (!member) return refuse(why);
      if (asset->memberId != member->memberId && !asset->shared) return none("another member's asset");
      HttpResponse r;
      if (asset->published && !asset->project.empty() && asset->project == key.substr(cut + 1)) {
        if (!readProject(asset->project, r.body)) return WsJson(404, "{}");
        return octets(r);
      }
      if (!processor_ || asset->tavelore.empty() || asset->tavelore != key.substr(cut + 1) ||
          !processor_->scene(asset->tavelore, "3DP", r.body))
        return WsJson(404, "{}");
      return octets(r);
    }
    if (it == store.end()) return WsJson(404, "{}");
    log.accepted = true;
    HttpResponse r;
    r.body = it->second;
    if (key.size() > 5 && key.compare(key.size() - 5, 5, ".html") == 0)
      r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return r;
  }
  if (path == "/TokenAPI/login.cfm") return signIn(log);
  if (path == "/TokenAPI/logout.cfm") return signOut(log);
  if (path == "/TokenAPI/done") {
    log.accepted = true;
    HttpResponse r;
    r.headers.emplace_back("Content-Type", "text/html");
    r.body = "<html><body>Signed in</body></html>";
    return r;
  }
  if (path == "/Event/v1/Log" && m == "POST") {
    if (log.header("Content-Type") != "application/json" ||
        !QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).isArray())
      return refuse("event json");
    log.accepted = true;
    if (logLimit_ > 0) {
      KeepLast(events_, logLimit_, true);
      events_.push_back(request.body);
    }
    return WsJson(200, "{}");
  }
  // Tavelore API.
  if (path.rfind("/3.1/API/", 0) == 0) {
    if (!checkTavelore(log)) {
      if (log.refusal == "token expired")
        return WsXml(401, "<Error><Code>TokenExpired</Code><Message>the signed URL's token expired " +
                              WsDuration(m_tokenLifetime) +
                              " after its signing: sign the request again</Message></Error>");
      return WsXml(401, "<Error><Code>SignatureDoesNotMatch</Code></Error>");
    }
    log.accepted = true;
    return routeTavelore(log, path.substr(8));
  }
  return WsJson(404, "{}");
}

HttpResponse WebStandIn::signIn(WebRequest& log) {
  if (log.param("afc") != applicationCode_ || members_.empty()) {
    log.refusal = "identity";
    return WsJson(401, "{\"ERROR\":\"identity\"}");
  }
  HttpResponse r;
  r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  auto signedIn = [&](WebMember& member) {
    log.accepted = true;
    // A sign-in uses the session: one idle past its time ends here, the
    // member handed a new one.
    sessionMember(member.session);
    member.lastUsed = WsNow();
    return "/TokenAPI/done?Session=" + QUrl::toPercentEncoding(QString::fromStdString(member.session)).toStdString() +
           "&SecureSession=" + QUrl::toPercentEncoding(QString::fromStdString(member.secureSession)).toStdString();
  };
  WebMember& first = members_.front();
  if (first.password.empty() && first.passwordDigest.empty()) {
    r.body = "<html><body>Signing in<script>location.replace('" + signedIn(first) + "');</script></body></html>";
    return r;
  }
  std::string note;
  if (log.method == "POST") {
    const Pairs form = WsPairs(log.body);
    const QByteArray email = QByteArray::fromStdString(WsFind(form, "email")).trimmed().toLower();
    const QByteArray password = QByteArray::fromStdString(WsFind(form, "password"));
    for (WebMember& member : members_) {
      if (QByteArray::fromStdString(member.email).toLower() != email ||
          (member.password.empty() && member.passwordDigest.empty()))
        continue;
      // Compares the digests: the time taken does not tell how much of the
      // password matched. A password the member chose is kept as its salted
      // digest only.
      if (!member.passwordDigest.empty()) {
        if (!WsSameText(passwordDigest(password.toStdString(), member.passwordSalt), member.passwordDigest)) break;
      } else {
        const QByteArray given = QCryptographicHash::hash(password, QCryptographicHash::Sha256);
        const QByteArray expected =
            QCryptographicHash::hash(QByteArray::fromStdString(member.password), QCryptographicHash::Sha256);
        int difference = 0;
        for (qsizetype i = 0; i < given.size(); ++i)
          difference |= given[i] ^ expected[i];
        if (difference != 0) break;
      }
      r.status = 303;
      r.headers.emplace_back("Location", signedIn(member));
      r.body = "<html><body>Signed in</body></html>";
      return r;
    }
    log.refusal = "password";
    r.status = 401;
    note = "<p>The e-mail address or the password is wrong.</p>";
  }
  const std::string action =
      "/TokenAPI/login.cfm?afc=" + QUrl::toPercentEncoding(QString::fromStdString(applicationCode_)).toStdString();
  r.body = "<html><head><title>Sign in</title></head><body><h1>Sign in to the service stand-in</h1>" + note +
           "<form method=\"post\" action=\"" + action +
           "\"><p><label>E-mail <input name=\"email\" type=\"email\"></label></p>"
           "<p><label>Password <input name=\"password\" type=\"password\"></label></p>"
           "<p><input type=\"submit\" value=\"Sign in\"></p></form></body></html>";
  return r;
}

HttpResponse WebStandIn::saveMember(WebRequest& log, WebMember& member) {
  const auto refused = [&](int status, const std::string& why) {
    log.refusal = why;
    return WsJson(status, "{\"ERROR\":" + WsQuote(why) + "}");
  };
  // The fields the page sends; those left empty are not sent and stay.
  static const char* const kProfile[] = {"location",     "description",  "twitterlink",
                                         "facebooklink", "personallink", "newsletters"};
  constexpr std::size_t kLongest = 4000;
  WebMember changed = member;
  for (const auto& [key, value] : WsPairs(log.body)) {
    if (value.size() > kLongest) return refused(400, "the field " + key + " is too long to be kept");
    if (key == "username") {
      if (QString::fromStdString(value).trimmed().isEmpty()) return refused(400, "the member name is empty");
      changed.name = value;
    } else if (key == "password") {
      changed.passwordSalt = WsRandomHex(32);
      changed.passwordDigest = passwordDigest(value, changed.passwordSalt);
      changed.password.clear();
    } else if (key == "emailaddress") {
      // The address is how the member signs in: it stays.
      if (QByteArray::fromStdString(value).trimmed().toLower() != QByteArray::fromStdString(member.email).toLower())
        return refused(400, "the e-mail address cannot be changed at this service");
    } else if (std::find(std::begin(kProfile), std::end(kProfile), key) != std::end(kProfile)) {
      changed.profile[key] = value;
    } else {
      return refused(400, "the field " + key + " is not kept at this service");
    }
  }
  if (m_memberKeeper && !m_memberKeeper(changed)) return refused(500, "the account could not be kept");
  member = changed;
  log.accepted = true;
  return WsJson(200, "{}");
}

HttpResponse WebStandIn::routeTavelore(WebRequest& log, const std::string& call) {
  const std::string& m = log.method;
  // A member asks about its own tavelores only; those of no known member
  // are the scripted answers' (without a processor).
  auto othersTavelore = [&](const std::string& tavelore) {
    const std::string owner = taveloreOwner(tavelore);
    return owner.empty() ? processor_ != nullptr : owner != m_requestMember;
  };
  auto forbid = [&] {
    log.accepted = false;
    log.refusal = "another member's tavelore";
    return WsXml(403, "<Error><Code>AccessDenied</Code></Error>");
  };
  // Every value a key names, not only the first: the processing may take
  // another one of them (the last) than the check.
  const auto namesOthersTavelore = [&](const std::string& key) {
    for (const auto& [name, value] : WsPairs(log.body))
      if (name == key && !value.empty() && othersTavelore(value)) return true;
    return false;
  };
  // A member's limit reached: the request is not carried out.
  auto limited = [&](const std::string& why) {
    log.accepted = false;
    log.refusal = why;
    return WsXml(429, "<Error><Code>LimitReached</Code><Message>" +
                          QString::fromStdString(why).toHtmlEscaped().toStdString() + "</Message></Error>");
  };
  if (call == "/tavelore" && m == "POST") {
    // A tavelore refines or computes again only one of its member's own.
    if (namesOthersTavelore("refPID")) return forbid();
    if (m_taveloreCounts[m_requestMember] >= m_limits.tavelores)
      return limited("you have created " + std::to_string(m_limits.tavelores) +
                     " tavelores, the most a member may create at this service");
  }
  const std::string id = std::to_string(++counter_);
  if (call == "/tavelore" && m == "POST") {
    // The callback names the asset the tavelore computes ("mycorner://assetID=<id>&...").
    // Another member's asset is taken as an unknown one (the same answer),
    // so that its id tells nothing.
    const std::string callback = WsFind(WsPairs(log.body), "callback");
    const std::string marker = "mycorner://assetID=";
    if (const std::size_t at = callback.find(marker); at != std::string::npos) {
      const std::size_t from = at + marker.size();
      CreatedAsset* asset = createdAsset(callback.substr(from, callback.find('&', from) - from));
      if (asset && asset->memberId == m_requestMember) {
        settlePending();
        // A done asset computed again stays as it is until the new
        // computation is done: one that fails leaves it so.
        if (assetStatus(*asset) == "done")
          asset->pending = "T" + id;
        else
          asset->tavelore = "T" + id;
        storeAsset(asset);
      }
    }
    m_taveloreOwners["T" + id] = m_requestMember;
    ++m_taveloreCounts[m_requestMember];
    storeTaveloreOwner("T" + id, m_requestMember);
    if (processor_) {
      processor_->taveloreCreated("T" + id, WsPairs(log.body));
      processor_->taveloreMember("T" + id, m_requestMember);
    }
    return WsXml(200, "<taveloreid>T" + id + "</taveloreid>");
  }
  if (call == "/file" && m == "POST") {
    if (othersTavelore(WsFind(WsPairs(log.body), "taveloreid")) || namesOthersTavelore("taveloreid")) return forbid();
    if (processor_) {
      const Pairs form = WsPairs(log.body);
      TaveloreFile file;
      file.taveloreId = WsFind(form, "taveloreid");
      file.type = WsFind(form, "type");
      for (const auto& [key, value] : form)
        if (key.rfind("file[", 0) == 0) file.storedName = value.rfind("local://", 0) == 0 ? value.substr(8) : value;
      file.fileName = WsFind(form, "filename[0]");
      file.width = WsFind(form, "metadata_value[0][0]");
      file.height = WsFind(form, "metadata_value[0][1]");
      if (const std::string why = processor_->fileRefusal(file); !why.empty()) return limited(why);
      processor_->fileAdded(file);
    }
    return WsXml(200, "<fileid>F" + id + "</fileid>");
  }
  if (call == "/service/credentials") {
    // The member's own credentials when it has them.
    const auto own = m_memberStorage.find(m_requestMember);
    const std::string& keyId = own != m_memberStorage.end() ? own->second.first : keyId_;
    const std::string& secret = own != m_memberStorage.end() ? own->second.second : secret_;
    return WsXml(200, "<keyID>" + scramble(keyId, siteKey_) + "</keyID><secret>" + scramble(secret, siteKey_) +
                          "</secret><bucket>" + bucket_ + "</bucket>");
  }
  if (call == "/service/appinfo") return WsXml(200, "<appinfo>" + appInfo_ + "</appinfo>");
  if (call == "/version") return WsXml(200, "<version>3.1.7</version>");
  if (call.rfind("/file/", 0) == 0) {
    const std::string key = call.substr(6);
    if (!processor_) return WsXml(200, "<filelink>" + base() + "/files/" + key + "</filelink>");
    // Among the member's own tavelores: another's file is none.
    if (processor_->keyedFileTavelore(key, ownedBy(m_requestMember)).empty())
      return WsXml(404, "<Error><Code>NoSuchFile</Code></Error>");
    return WsXml(200, "<filelink>" +
                          QString::fromStdString(memberLink(key, m_requestMember)).toHtmlEscaped().toStdString() +
                          "</filelink>");
  }
  if (call.rfind("/tavelore/", 0) == 0) {
    std::string rest = call.substr(10);
    const std::string tavelore =
        rest.size() > 9 && rest.compare(rest.size() - 9, 9, "/progress") == 0 ? rest.substr(0, rest.size() - 9) : rest;
    if (othersTavelore(tavelore)) return forbid();
    if (rest.size() > 9 && rest.compare(rest.size() - 9, 9, "/progress") == 0) {
      std::string message, value;
      if (processor_) {
        const std::string id = rest.substr(0, rest.size() - 9);
        if (!processor_->progress(id, message, value)) return WsXml(404, "<Error><Code>NoSuchTavelore</Code></Error>");
        // A computation that ended without a scene says why, and whether it
        // failed or was cancelled.
        std::string reason, end;
        bool cancelled = false;
        if (processor_->failure(id, reason, cancelled))
          end = "<reason>" + QString::fromStdString(reason).toHtmlEscaped().toStdString() + "</reason><endstate>" +
                (cancelled ? "CANCELLED" : "FAILED") + "</endstate>";
        return WsXml(200, "<progressmsg>" + message + "</progressmsg><progress>" + value + "</progress>" + end);
      }
      if (progress_.empty()) return WsXml(200, "<progressmsg>PREPARING</progressmsg><progress>0</progress>");
      const auto& step = progress_[std::min(progressAt_, progress_.size() - 1)];
      ++progressAt_;
      return WsXml(200, "<progressmsg>" + step.first + "</progressmsg><progress>" + step.second + "</progress>");
    }
    if (m == "POST") {
      std::string message;
      if (processor_)
        if (const std::string why = processor_->startRefusal(rest); !why.empty()) return limited(why);
      if (processor_ && !processor_->startProcessing(rest, message))
        return WsXml(404, "<Error><Code>NoSuchTavelore</Code><Message>" +
                              QString::fromStdString(message).toHtmlEscaped().toStdString() + "</Message></Error>");
      return WsXml(200, "<status>STARTED</status>");
    }
    // A format is a name (as "3DP"): a member's link is never signed for a
    // path built from it.
    const std::string format = log.param("format");
    if (processor_ &&
        (format.empty() || format.size() > 8 ||
         !std::all_of(format.begin(), format.end(), [](unsigned char c) { return std::isalnum(c) != 0; })))
      return WsXml(400, "<Error><Code>InvalidFormat</Code></Error>");
    std::string link = sceneLink_;
    if (link.empty())
      link = processor_ ? memberLink(rest + "." + log.param("format"), m_requestMember)
                        : base() + "/files/" + rest + "." + log.param("format");
    return WsXml(200, "<scenelink>" + QString::fromStdString(link).toHtmlEscaped().toStdString() + "</scenelink>");
  }
  return WsXml(404, "<Error><Code>NotFound</Code></Error>");
}

}  // namespace standin

}  // namespace webpanel
}  // namespace zp
