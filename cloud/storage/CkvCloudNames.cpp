#include "cloud/storage/CkvCloudNames.h"

#include <openssl/sha.h>

#include <mutex>

namespace zp {
inline namespace storage {

namespace cloud {

namespace {

constexpr const char* kEnvironmentSuffix = "-Prod";
constexpr const char* kTrackingHost = "stats.vexholm.com";

struct Names {
  std::mutex lock;
  CdnString clientVersion;
  std::string projects, files, users, progress, errorMsgs;
  std::string configSuffix;
  const std::string calibQueue = "prodvexholmqueue-calib";
  const std::string extractQueue = "prodvexholmqueue-extract";
};

// Created on first use and never freed: the names stay valid until the process ends.
Names& names() {
  static Names* const instance = new Names;
  return *instance;
}

void computeLocked(Names& n) {
  n.projects = std::string("Vexholm.labs.Projects") + kEnvironmentSuffix;
  n.files = std::string("Vexholm.labs.Files") + kEnvironmentSuffix;
  n.users = std::string("Vexholm.labs.Users") + kEnvironmentSuffix;
  n.progress = std::string("Vexholm.labs.Progress") + kEnvironmentSuffix;
  n.errorMsgs = std::string("Vexholm.labs.ErrorMsgs") + kEnvironmentSuffix;
}

std::string domainName(std::string Names::*member) {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  if ((n.*member).empty()) computeLocked(n);
  return n.*member;
}

std::string queueName(const std::string& name, bool withSuffix) {
  return withSuffix ? name + GetCloudConfigSuffix() : name;
}

}  // namespace

void ComputeCloudDomainNames() {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  computeLocked(n);
}

std::string GetProjectsDomainName(const CdnString&) { return domainName(&Names::projects); }
std::string GetFilesDomainName(const CdnString&) { return domainName(&Names::files); }
std::string GetUsersDomainName(const CdnString&) { return domainName(&Names::users); }
std::string GetErrorMsgsDomainName(const CdnString&) { return domainName(&Names::errorMsgs); }

std::string GetProgressDomainName(const CdnString& id) {
  const CdnString& suffix = id.IsEmpty() ? GetClientVersion() : id;
  return domainName(&Names::progress) + "." + suffix.ToMultiByte();
}

std::string GetCalibQueueName(bool withSuffix) { return queueName(names().calibQueue, withSuffix); }
std::string GetExtractQueueName(bool withSuffix) { return queueName(names().extractQueue, withSuffix); }

void SetCloudConfigSuffix(const std::string& suffix) {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  n.configSuffix = suffix;
}

std::string GetCloudConfigSuffix() {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  return n.configSuffix;
}

void SetClientVersion(const CdnString& version) {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  n.clientVersion = version;
}

CdnString GetClientVersion() {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  return n.clientVersion;
}

CdnString GetTrackingUrl() { return CdnString(std::string("http://") + kTrackingHost + "/t.gif"); }

CdnString MakeDigestId(const void* data, std::size_t count) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(static_cast<const unsigned char*>(data), count, digest);
  return EncodeDigestId(digest);
}

CdnString EncodeDigestId(const unsigned char* digest) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789P1";
  std::string text;
  text.reserve(28);
  // Six full groups of three bytes, then the last two bytes completed with a zero byte.
  for (int i = 0; i < 20; i += 3) {
    const unsigned b0 = digest[i];
    const unsigned b1 = digest[i + 1];
    const unsigned b2 = i + 2 < 20 ? digest[i + 2] : 0u;
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 & 3u) << 4) | (b1 >> 4)];
    text += kAlphabet[((b1 & 15u) << 2) | (b2 >> 6)];
    if (i + 2 < 20) text += kAlphabet[b2 & 63u];
  }
  text += '=';
  return CdnString(text);
}

}  // namespace cloud

}  // namespace storage
}  // namespace zp
