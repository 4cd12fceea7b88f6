#pragma once
// Stand-in for the service's web side, on 127.0.0.1 for the bridge's tests:
// community API, community site (member, subscriptions, servers, URL
// signing), upload and download services, tavelore API and event log, all on
// one port. It issues sessions and checks them on every call (a session ends
// at sign-out and after an idle time), signs URLs and checks each tavelore
// request against the URL it signed (verb, path, decoded pairs, signature,
// client id, the token's lifetime), signs the links to a member's files with
// a key of their own, scrambles the storage credentials it issues
// with the client id, scripts the progress of a tavelore, and can be told to
// fail (status, empty body, stall, dropped connection, raw replies, a reply
// held until another request was answered).

#include "cloud/standin/HttpServer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace webpanel {

namespace standin {

struct WebFault {
  enum class Kind {
    Status,     // the status with body (default "")
    EmptyBody,  // 200 without a body
    Stall,      // no answer until the stand-in stops
    Drop,       // close without an answer
    HoldUntil,  // answer normally once a request matching holdFor was answered
    Redirect,   // the status (a 3xx) with body as its Location
    Cut,        // the normal answer announced whole, its body cut in half and the connection closed
  };
  Kind kind = Kind::Status;
  std::string match;  // substring of "METHOD /path"
  int times = 1;      // -1: every matching request
  int status = 500;
  std::string body = {};
  std::string holdFor = {};
};

struct WebRequest {
  std::string method;
  std::string path;                                        // decoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int status = 0;
  bool accepted = false;  // identity and signature checks held
  std::string refusal;

  std::string param(const std::string& key) const;
  std::string header(const std::string& name) const;
};

struct WebMember {
  std::string session;
  std::string secureSession;
  std::string name;
  std::string email;
  std::string memberId;
  std::string subscriptions = "[]";  // JSON array text
  // With a password the sign-in page asks for the e-mail and the password;
  // without one it signs the first member in at once.
  std::string password = {};
  // A password the member chose (Save account), kept as its salted digest
  // (passwordDigest) instead of the text: it replaces `password`.
  std::string passwordSalt = {};
  std::string passwordDigest = {};
  // What Save account keeps besides the name and the password: location,
  // description, twitterlink, facebooklink, personallink, newsletters.
  std::map<std::string, std::string> profile = {};
  std::string avatar = {};  // the picture Save account sent, as uploaded
  // When the session was last used, in seconds since the epoch (0: when the
  // member is added); the session ends once it is idle for longer than the
  // stand-in's idle time.
  std::int64_t lastUsed = 0;
};

// The digest a chosen password is kept as: hexadecimal PBKDF2-HMAC-SHA256 of
// the password with the salt.
std::string passwordDigest(const std::string& password, const std::string& salt);

// What one member may hold of the stand-in, so that no member exhausts it
// for the others; past a limit a request is refused with 429 and the reason.
struct MemberLimits {
  std::size_t assets = 500;      // assets held (CreateAsset)
  std::size_t tavelores = 2000;  // tavelores created
  // Upload bodies kept for a publish to attach: the member's oldest are
  // forgotten to make room, and a body larger than this is refused.
  std::uint64_t uploadBytesHeld = std::uint64_t{128} << 20;
};

// How long what the stand-in hands out holds, unless told otherwise.
constexpr int kDefaultSessionIdleSeconds = 8 * 3600;  // a session, from its last use
constexpr int kDefaultTokenLifetimeSeconds = 15 * 60;  // a signed URL's token, from its signing
constexpr int kDefaultLinkLifetimeSeconds = 3600;      // a link to a member's file

// A file registered with a tavelore (POST /file).
struct TaveloreFile {
  std::string taveloreId;
  std::string type;        // "image", "source", ...
  std::string storedName;  // the object-store key without its first folder and its slashes
  std::string fileName;
  std::string width, height;  // images only
};

// The processing behind the tavelore API. Installed, it replaces the stand-in's
// scripted answers: it learns of every tavelore and registered file, starts the
// processing, answers the progress and gives the computed scene. Called with the
// stand-in's lock held, from its connection threads: calls must not block long.
class TaveloreProcessor {
public:
  virtual ~TaveloreProcessor() = default;
  // The pairs of the create request (scenename, meshquality, ...).
  virtual void taveloreCreated(const std::string& id,
                               const std::vector<std::pair<std::string, std::string>>& pairs) = 0;
  virtual void fileAdded(const TaveloreFile& file) = 0;
  // The member who created the tavelore, told right after taveloreCreated:
  // what the tavelore computes is that member's.
  virtual void taveloreMember(const std::string& id, const std::string& memberId) {
    (void)id;
    (void)memberId;
  }
  // Why the tavelore may not start now though it is known (its member's
  // limit reached): answered 429 with the reason; "" when it may.
  virtual std::string startRefusal(const std::string& id) {
    (void)id;
    return {};
  }
  // Why the file may not be registered with its tavelore (the most files one
  // job may have reached): answered 429 with the reason; "" when it may.
  virtual std::string fileRefusal(const TaveloreFile& file) {
    (void)file;
    return {};
  }
  // False with a message when the processing cannot start (unknown tavelore).
  virtual bool startProcessing(const std::string& id, std::string& message) = 0;
  // The progress message and value; false for an unknown tavelore.
  virtual bool progress(const std::string& id, std::string& message, std::string& value) = 0;
  // Why a tavelore's computation ended without a scene: the reason for the
  // user, and whether it was cancelled (stopped before its end) rather than
  // failed. The progress answer carries them as the elements "reason" and
  // "endstate" ("FAILED" or "CANCELLED"). False when it did not end so.
  virtual bool failure(const std::string& id, std::string& reason, bool& cancelled) {
    (void)id;
    (void)reason;
    (void)cancelled;
    return false;
  }
  // The scene of a finished tavelore in the format ("3DP", "obj", ...); false
  // when there is none.
  virtual bool scene(const std::string& id, const std::string& format, std::string& bytes) = 0;
  // The file a finished tavelore's scene names by its content key (the mesh
  // package of its compact mesh); false when that tavelore has none.
  virtual bool keyedFile(const std::string& tavelore, const std::string& key, std::string& bytes) {
    (void)tavelore;
    (void)key;
    (void)bytes;
    return false;
  }
  // A finished tavelore, among those `mine` accepts (the asking member's),
  // whose scene names the file of that content key ("" when none does): two
  // members' captures of the same content each have their own.
  virtual std::string keyedFileTavelore(const std::string& key,
                                        const std::function<bool(const std::string& tavelore)>& mine) {
    (void)key;
    (void)mine;
    return {};
  }
};

class WebStandIn {
public:
  WebStandIn(std::string siteKey, std::string applicationCode);
  ~WebStandIn();

  // Serves on the port of 127.0.0.1 (0: a free one); false when it cannot be
  // bound (startError() says why).
  bool start(int port = 0);
  void stop();
  int port() const { return server_.port(); }
  const std::string& startError() const { return server_.error(); }
  std::string base() const;  // "http://127.0.0.1:<port>"
  std::string hostPort() const;

  void addMember(const WebMember& member);
  void setCredentials(const std::string& keyId, const std::string& secret, const std::string& bucket);
  // The storage credentials issued to this member instead (those reaching
  // only its part of the store); the others get those of setCredentials.
  void setMemberCredentials(const std::string& memberId, const std::string& keyId, const std::string& secret);
  // Progress replies in order (message, percentage); the last one repeats.
  void setProgressScript(const std::vector<std::pair<std::string, std::string>>& steps);
  // The category the service names for the id (GetCategoryNameForID); it
  // starts with those the client offers (CjsCaptureCategories).
  void setCategory(const std::string& id, const std::string& name);
  void setAppInfo(const std::string& text);
  void setSceneLink(const std::string& link);                         // empty: the stand-in's own file
  void putFile(const std::string& name, const std::string& bytes);    // served at /files/<name>
  void putDownload(const std::string& id, const std::string& bytes);  // /Download/?id=<id>
  // The record /API/v1/Asset/<id> answers (JSON text); without one a record
  // holding only ASSET_ID.
  void putAsset(const std::string& id, const std::string& json);
  // An asset of the member as CreateAsset makes it (its title), computed by
  // the tavelore (empty: none yet). Its record /API/v1/Asset/<id> names its
  // state ("STATUS": "running", "done", "failed" or "cancelled" (stopped
  // before its end), from the processor, or
  // without one "done" once /Download/?id=<id>_<tavelore> is put) and, once
  // done, the tavelore's project as its "3dp" file, downloaded from
  // /Download/?id=<id>_<tavelore>. The member's assets are listed at the
  // site's /API/v1/Member/Assets, which the web panel's bridge reads (and by
  // the community call GetMyAssets). An asset published through the
  // community calls is done once an UpdateAssetMetadata says its scene is
  // complete ("sceneStatus":0): its "3dp" file is then the project the
  // member uploaded and attached with AddPindleTaveLoreFile (type 3DP),
  // downloaded from /Download/?id=<id>_<scene file id>.
  void addAsset(const std::string& id, const std::string& memberId, const std::string& name,
                const std::string& tavelore);
  // Keeps which member created each tavelore in this file (one a line: the
  // tavelore, a tab, the member id), those it holds taken in now (the ids
  // issued later count on above theirs), so that a member's tavelores stay
  // its own across restarts. False when it cannot be read.
  bool setTaveloreOwnerFile(const std::string& path);
  // How long the links to a member's files (scenes, mesh packages) hold.
  void setLinkLifetime(int seconds);
  // The key the links to a member's files are signed with: a key of their
  // own, never the one of the URL-signing call, so that no signature that
  // call gives opens a link (by default one made at random for this
  // stand-in; a service that keeps it keeps its links across a restart).
  void setLinkKey(const std::string& key);
  // How long a session holds without being used; a signed URL's token after
  // its signing. Past it the request is refused (401) with the reason.
  void setSessionIdleLimit(int seconds);
  void setTokenLifetime(int seconds);
  // Counts every live session as unused for longer than the idle time and
  // every signed URL's token as past its lifetime, so that their next use is
  // refused with the reason of the expiry (a test's stand-in for the clock).
  void expireSessionsAndTokens();
  // Called with the member whenever its session changes (a new one made at
  // the sign-in after the last ended) or was used again after a while
  // (lastUsed), so that it can be kept. Called with the stand-in's lock held.
  void setSessionKeeper(std::function<void(const WebMember&)> keeper);
  // Called with the member when Save account changed its record (name,
  // password digest, profile, avatar), so that it can be kept; false when it could
  // not be kept, the change then refused. Without a keeper the change lasts
  // while the stand-in runs. Called with the stand-in's lock held.
  void setMemberKeeper(std::function<bool(const WebMember&)> keeper);
  void setMemberLimits(const MemberLimits& limits);
  // Body bytes one member's requests may be receiving at once (those of no
  // known member sharing one such part), within the server's bound for all:
  // past it a request is answered 429 with the reason before its body is
  // read. Before start.
  void setBodyBytesPerMember(std::uint64_t bytes);
  // Keeps the assets made by CreateAsset in this file as well (a JSON record
  // a line, each change adding the asset's record or its deletion, the file
  // written anew, whole, when it holds many more lines than assets; lines of
  // tab-separated id, member id, tavelore, title, scene status and project
  // are read too; a published asset's project kept beside it as
  // <path>.project-<scene file id>.3dp): those it holds are added now (the
  // ids issued later count on above theirs). False when it cannot be read.
  bool setAssetFile(const std::string& path);
  void inject(const WebFault& fault);
  // Drops the faults still waiting for their requests.
  void clearFaults();
  // The processing behind the tavelore API (not owned; null: the scripted answers).
  void setProcessor(TaveloreProcessor* processor);
  // Ids the stand-in issues (tavelores, files, ...) count on from this number.
  void setNextId(int id);
  // The secret the stand-in signs tavelore URLs with.
  void setSigningSecret(const std::string& secret);

  std::vector<WebRequest> requests() const;
  // The request log, the event posts and the uploads each keep their last
  // `entries` only (0: none; by default all), for a stand-in that runs long.
  void setLogLimit(std::size_t entries);
  std::vector<WebRequest> requestsTo(const std::string& pathPart) const;
  std::vector<std::string> eventPosts() const;
  // Multipart uploads: (filename field, bytes).
  std::vector<std::pair<std::string, std::string>> uploads() const;
  // Scrambling of issued credentials: base64(credential XOR client id).
  static std::string scramble(const std::string& text, const std::string& key);

private:
  cloud::standin::HttpResponse handle(const cloud::standin::HttpRequest& request);
  // The member a request comes from, told from its head alone (its live
  // session, or the token of a signed URL), "" when none is; nothing of the
  // session's use is noted.
  std::string requestMember(const cloud::standin::HttpRequest& request) const;
  cloud::standin::HttpResponse route(WebRequest& log, const cloud::standin::HttpRequest& request);
  // The member whose live session this is (compared in constant time), its
  // use noted; null with the reason (*why) when there is none. Called with
  // mutex_ held.
  WebMember* sessionMember(const std::string& session, std::string* why = nullptr);
  // Ends the member's session (sign-out, idle time): a new one is made for
  // its next sign-in, and the signed URLs of the member are forgotten; the
  // ended one is answered with the reason from then on.
  void endSession(WebMember& member, const std::string& reason);
  cloud::standin::HttpResponse signOut(WebRequest& log);
  bool checkTavelore(WebRequest& log);
  // The signature of a signed URL, over its verb, URL and token: one member's
  // signature of a URL opens no other token than its own.
  std::string sign(const std::string& verb, const std::string& url, const std::string& token) const;
  cloud::standin::HttpResponse signIn(WebRequest& log);
  cloud::standin::HttpResponse routeTavelore(WebRequest& log, const std::string& call);
  // A link to /files/<name> that only the member may follow, until it expires:
  // the member, the expiry and their signature in its query.
  std::string memberLink(const std::string& name, const std::string& memberId) const;
  // "" when the request to /files/<name> carries a valid unexpired member
  // link; else why not.
  std::string linkRefusal(const WebRequest& log, const std::string& name, std::string& memberId) const;
  // The member who created the tavelore ("" when unknown). Called with mutex_ held.
  std::string taveloreOwner(const std::string& tavelore) const;
  // Whether a tavelore is the member's (called with mutex_ held).
  std::function<bool(const std::string&)> ownedBy(const std::string& memberId) const;
  void storeTaveloreOwners() const;
  // The ids issued from now on go above that of a kept asset, project or
  // tavelore ("T" and the number). Called with mutex_ held.
  void keepIdsAbove(const std::string& kept);

  const std::string siteKey_;
  const std::string applicationCode_;
  std::string signingSecret_ = "stand-in signing secret";
  std::string m_linkKey;
  int m_sessionIdle = kDefaultSessionIdleSeconds;
  int m_tokenLifetime = kDefaultTokenLifetimeSeconds;
  std::function<void(const WebMember&)> m_sessionKeeper;
  std::function<bool(const WebMember&)> m_memberKeeper;
  MemberLimits m_limits;
  // Sessions that ended, with the reason they are refused for: each
  // member's latest ones, oldest first by member.
  std::map<std::string, std::string> m_endedSessions;
  std::map<std::string, std::deque<std::string>> m_endedOrder;
  // Save account: PUT /API/v1/Member.
  cloud::standin::HttpResponse saveMember(WebRequest& log, WebMember& member);
  TaveloreProcessor* processor_ = nullptr;
  cloud::standin::HttpServer server_;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<WebFault> faults_;
  std::vector<WebRequest> log_;
  std::vector<std::string> events_;
  std::vector<std::pair<std::string, std::string>> uploads_;
  std::vector<WebMember> members_;
  struct SignedUrl {
    std::string verb;
    std::string url;
    std::string memberId;  // who asked for the signature
    std::int64_t expires = 0;  // seconds since the epoch
  };
  std::map<std::string, SignedUrl> signed_;  // by token
  // The tokens of signed_ by member, oldest first.
  std::map<std::string, std::deque<std::string>> m_signedOrder;
  std::size_t logLimit_ = static_cast<std::size_t>(-1);
  std::map<std::string, std::string> categories_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> downloads_;
  std::map<std::string, std::string> assets_;
  // Assets made through the community API, in the order they were made.
  struct CreatedAsset {
    std::string id;
    std::string memberId;
    std::string name;
    std::string tavelore;
    // The project a publish attached to it (AddPindleTaveLoreFile of type
    // 3DP): its scene file id, "" when none.
    std::string project;
    // Its metadata said the scene is complete ("sceneStatus":0): a published
    // capture, done whatever its tavelore.
    bool published = false;
    // What its metadata said.
    std::string category, description, tags;
    std::int64_t created = 0;  // seconds since the epoch; 0: not known
    // Readable by every member (its record and its download): published,
    // or told by PublishAsset.
    bool shared = false;
    bool gallery = false;  // PublishAsset's "gallery"
    // A tavelore computing the done asset again (Mesh Quality): it becomes
    // the asset's once it is done; one that fails leaves the asset as it was.
    std::string pending;
  };
  std::vector<CreatedAsset> m_createdAssets;
  std::string m_assetFile;
  // The latest uploads of /v1/Upload by their file item id, with their
  // member, for a publish to attach (only the member's own).
  struct UploadedItem {
    std::string itemId;
    std::string memberId;
    std::string bytes;
  };
  std::deque<UploadedItem> m_uploadedItems;
  std::map<std::string, std::uint64_t> m_uploadBytesHeld;  // by member
  // Holds an upload of the member (its oldest let go to make room within
  // its bytes), and lets one go.
  void holdUpload(const std::string& memberId, const std::string& item, std::string bytes);
  void dropUpload(std::deque<UploadedItem>::iterator item);
  // The published projects by scene file id, when no asset file keeps them
  // beside it.
  std::map<std::string, std::string> m_projects;
  std::string projectPath(const std::string& project) const;
  bool readProject(const std::string& project, std::string& bytes) const;
  void dropProject(const std::string& project);
  std::map<std::string, std::string> m_taveloreOwners;  // tavelore -> member id
  std::map<std::string, std::size_t> m_taveloreCounts;  // member id -> tavelores
  std::string m_ownerFile;
  // Adds the tavelore's line to the owner file (the file written anew when
  // a line was not written whole).
  void storeTaveloreOwner(const std::string& tavelore, const std::string& member);
  bool m_ownerFileTorn = false;
  int m_linkLifetime = kDefaultLinkLifetimeSeconds;
  // The member of the tavelore request being answered. Set with mutex_ held.
  std::string m_requestMember;
  // Called with mutex_ held.
  CreatedAsset* createdAsset(const std::string& id);
  std::string assetStatus(const CreatedAsset& asset) const;
  std::string createdAssetRecord(const CreatedAsset& asset) const;
  // The asset's line in the asset file.
  static std::string assetLine(const CreatedAsset& asset);
  // {"ASSETS":[...]} of the member's assets with their state.
  std::string assetList(const std::string& memberId) const;
  // Notes the asset's change in the asset file (its record; null: the
  // deletion of `id`).
  void storeAsset(const CreatedAsset* asset, const std::string& id = {});
  // Writes the asset file anew with the assets' records.
  void rewriteAssets();
  std::size_t m_assetLines = 0;  // lines of the asset file
  bool m_assetFileTorn = false;  // a line was not written whole
  // The state of the tavelore's computation for an asset ("running", "done", ...).
  std::string taveloreStatus(const std::string& assetId, const std::string& tavelore) const;
  // Gives each asset whose pending tavelore ended its result: done, the
  // asset's; failed, dropped.
  void settlePending();
  std::size_t memberAssets(const std::string& memberId) const;
  std::vector<std::pair<std::string, std::string>> progress_;
  std::size_t progressAt_ = 0;
  std::string keyId_, secret_, bucket_;
  std::map<std::string, std::pair<std::string, std::string>> m_memberStorage;  // member id -> key id, secret
  std::string appInfo_ = "# notices\nLEVEL<=>0";
  std::string sceneLink_;
  int counter_ = 100;
};

}  // namespace standin

}  // namespace webpanel
}  // namespace zp
