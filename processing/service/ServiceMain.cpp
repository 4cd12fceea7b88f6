// zp-service: a stand-in of the cloud service for trying the client on one
// machine. It listens on 127.0.0.1 only: the web side (community API and site,
// sign-in page, uploads, tavelore API, event log) on one port, the storage
// services (object store, queue, key-value database) on the next. Requests are
// checked as the service checks them (sessions, signed tavelore URLs, storage
// request signatures) and refused with its error replies. Started tavelores are
// computed by the local batch program (TaveloreJobs). Run with --help for the
// options.
#include "processing/standin/TaveloreJobs.h"
#include "cloud/standin/CloudStandIn.h"
#include "cloud/standin/HttpServer.h"
#include "cloud/storage/CkvCloudNames.h"
#include "webpanel/CjsWebSettings.h"
#include "webpanel/standin/WebStandIn.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>
#include <string>

using namespace zp;

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: zp-service [options]\n"
    "  A stand-in of the cloud service on 127.0.0.1, for trying the client without the real service.\n"
    "  --port N              web side and tavelore API (default 47480; 0: any free port)\n"
    "  --storage-port N      object store, queue and database (default: the web port + 1; 0: any free port)\n"
    "  --data FOLDER         state: stored objects, jobs, the members' passwords and sessions, kept private\n"
    "                        to the user (default $XDG_DATA_HOME/zelvo-pindle-service, else\n"
    "                        ~/.local/share/zelvo-pindle-service; without either it must be given)\n"
    "  --batch PROGRAM       the local batch program (default: local/vexholmbatch beside this program)\n"
    "  --member-email TEXT   the first member, who signs in (default user@localhost)\n"
    "  --member-name TEXT    (default \"Stand-in User\")\n"
    "  --password-file FILE  the first member's password, first line (default: FOLDER/password, made when\n"
    "                        missing)\n"
    "  --add-member EMAIL    one more member with this e-mail address, kept in FOLDER/members from then on\n"
    "                        (its password made in FOLDER/password-<member id>); may be given again.\n"
    "                        Each member signs in with its own e-mail and password and has its own\n"
    "                        session and captures, which no other member lists, opens or downloads\n"
    "  --key-id TEXT         the first member's storage key id (default: FOLDER/storage-key, made when\n"
    "                        missing, so that a signed-in client keeps its credentials across a restart)\n"
    "  --secret-file FILE    the first member's storage secret, first line (default: FOLDER/storage-key as\n"
    "                        above). Each added member's are kept in FOLDER/storage-key-<member id>; each\n"
    "                        member's storage credentials reach only its own photos and records\n"
    "  --bucket NAME         bucket of the photos (default photos)\n"
    "  --site-key TEXT       the client id of the tavelore API (default: the client's own)\n"
    "  --application-code T  the client's code on the community API (default: the client's own)\n"
    "  --max-pixels N        photo size limit handed to the batch program (default 6000000)\n"
    "  --request-timeout S   seconds a request has to arrive whole; a connection whose request has not\n"
    "                        is closed (default 30)\n"
    "  --session-idle S      seconds a member's session holds without being used (default 28800, 8 hours);\n"
    "                        it also ends at sign-out (POST /TokenAPI/logout.cfm with the session)\n"
    "  --token-lifetime S    seconds a token of the URL-signing call holds after its signing (default 900,\n"
    "                        15 minutes)\n"
    "  --max-running-jobs N  jobs of one member computed at once (default 2)\n"
    "  --max-assets N        assets one member may hold (default 500)\n"
    "  --max-tavelores N     tavelores one member may create (default 2000)\n"
    "  --max-upload-held MB  MiB of one member's uploads held for a publish to attach (default 128; the\n"
    "                        oldest are forgotten to make room)\n"
    "  --max-photos-receiving MB  MiB of photos one member's puts into the store may be sending at once\n"
    "                        (default 128)\n"
    "  --max-job-files N     photos one member may register with one job (default 1000). A member past a\n"
    "                        limit is refused (429) with the reason; the other members are not touched\n"
    "  A link to a member's file holds an hour, across restarts (its key kept in FOLDER/link-key). An\n"
    "  expired session or token is answered 401 with the reason.\n"
    "Signals: SIGINT or SIGTERM stops the program. SIGUSR1 (for tests) expires every session and\n"
    "  every token of the URL-signing call at once, as if unused past their times; it prints\n"
    "  \"sessions and tokens expired\" once done.\n";

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "zp-service: %s\n", message.c_str());
  return code;
}

std::string RandomText(std::size_t length, const char* alphabet) {
  std::random_device device;
  const std::size_t size = std::char_traits<char>::length(alphabet);
  std::uniform_int_distribution<std::size_t> pick(0, size - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += alphabet[pick(device)];
  return text;
}

constexpr const char* kHexDigits = "0123456789abcdef";

// Body bytes one member's web requests may be receiving at once.
constexpr std::uint64_t kBodyBytesPerMember = std::uint64_t{128} << 20;

// The bytes of a file of the data folder, opened without following a link:
// false when it is missing, a link, not a regular file or not the user's.
bool ReadOwnFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
  text.clear();
  char buffer[4096];
  ssize_t n = 0;
  while (ok && (n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return ok && n == 0;
}

// The file's first line, without trailing blanks. A file of the data folder
// (own) is read as ReadOwnFile reads it; one the user named with an option
// is opened as named.
bool ReadFirstLine(const std::string& path, std::string& line, bool own = true) {
  std::string text;
  if (own) {
    if (!ReadOwnFile(path, text)) return false;
  } else {
    std::ifstream in(path);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::istringstream in(text);
  if (!std::getline(in, line)) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return !line.empty();
}

bool ParsePort(const std::string& text, int& port) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  return ec == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

// The first line of a file the user named with an option; "" or why it
// cannot be had.
std::string ReadNamedFirstLine(const std::string& path, std::string& line) {
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "it is a folder";
  if (!ReadFirstLine(path, line, false)) return "its first line is empty";
  return {};
}

bool IsHexText(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of(kHexDigits) == std::string::npos;
}

// The member's session and secure session, one a line, then when the session
// was last used (seconds since the epoch; 0 when the file does not say);
// false when the file is missing or holds no such pair.
bool ReadSession(const std::string& path, std::string& session, std::string& secure, std::int64_t& lastUsed) {
  std::string text;
  if (!ReadOwnFile(path, text)) return false;
  std::istringstream in(text);
  std::string first, second, third;
  if (!std::getline(in, first) || !std::getline(in, second)) return false;
  if (!IsHexText(first, 32) || !IsHexText(second, 32)) return false;
  session = first;
  secure = second;
  lastUsed = 0;
  if (std::getline(in, third)) {
    const auto [end, ec] = std::from_chars(third.data(), third.data() + third.size(), lastUsed);
    if (ec != std::errc() || end != third.data() + third.size() || lastUsed < 0) lastUsed = 0;
  }
  return true;
}

// The storage key id and secret the stand-in issued, one a line; false when
// the file is missing or holds no such pair.
bool ReadStorageKey(const std::string& path, std::string& keyId, std::string& secret) {
  std::string text;
  if (!ReadOwnFile(path, text)) return false;
  std::istringstream in(text);
  std::string first, second;
  if (!std::getline(in, first) || !std::getline(in, second)) return false;
  if (first.empty() || second.empty() || first.find_first_of(" \t\r") != std::string::npos ||
      second.find_first_of(" \t\r") != std::string::npos)
    return false;
  keyId = first;
  secret = second;
  return true;
}

// Written under a new name of its own (private from its creation, never
// through a link), then put in place whole.
bool WritePrivateText(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  ::unlink(partial.c_str());
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = ::close(fd) == 0 && done == text.size();
  if (written && ::rename(partial.c_str(), path.c_str()) == 0) return true;
  ::unlink(partial.c_str());
  return false;
}

bool WritePrivateLines(const std::string& path, const std::string& first, const std::string& second) {
  return WritePrivateText(path, first + '\n' + second + '\n');
}

// Written readable by the owner only, as the password file.
bool WriteSession(const std::string& path, const webpanel::standin::WebMember& member) {
  return WritePrivateLines(path, member.session, member.secureSession + "\n" + std::to_string(member.lastUsed));
}

// The key of the links to the members' files, kept in the data folder so
// that a link holds its time across a restart; made when missing. "" or why
// it cannot be had.
std::string LinkKey(const std::string& path, std::string& key) {
  if (ReadFirstLine(path, key) && IsHexText(key, 64)) return {};
  key = RandomText(64, kHexDigits);
  if (!WritePrivateText(path, key + '\n')) return "cannot write the link key file " + path;
  return {};
}

// A group of which no user but this one is a member (its own group).
bool GroupIsOnlyTheUser(gid_t group) {
  if (group != ::getegid()) return false;
  const passwd* user = ::getpwuid(::geteuid());
  const struct group* entry = ::getgrgid(group);
  if (!user || !entry) return false;
  for (char** member = entry->gr_mem; member && *member; ++member)
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  return true;
}

// What the folders on the way to the data folder let another user do: each
// of them, up to the root, must be a folder (no link), the user's or root's,
// and none that another user may write (a sticky one such as /tmp aside,
// where nobody removes or renames another's entry). "" or the reason; those
// not made yet are made by the program.
std::string DataFolderAncestorRefusal(const std::string& data) {
  std::error_code ec;
  fs::path folder = fs::absolute(data, ec);
  if (ec) return "its path cannot be resolved: " + ec.message();
  if (!folder.has_filename()) folder = folder.parent_path();
  const std::vector<fs::path> parts(folder.begin(), folder.end());
  fs::path way;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    way /= parts[i];
    struct stat info {};
    if (::lstat(way.c_str(), &info) != 0) {
      if (errno == ENOENT) return {};
      return "the folder " + way.string() + " on its way cannot be checked: " + std::strerror(errno);
    }
    if (S_ISLNK(info.st_mode))
      return "it lies below the symbolic link " + way.string() + "; give the folder's own path";
    // A file on the way: making the folder says so.
    if (!S_ISDIR(info.st_mode)) return {};
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
      return "it lies inside " + way.string() + ", which belongs to another user";
    const bool othersWrite =
        (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !GroupIsOnlyTheUser(info.st_gid));
    if (othersWrite && (info.st_mode & S_ISVTX) == 0)
      return "it lies inside " + way.string() + ", which other users may write";
  }
  return {};
}

constexpr const char* kKeyIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* kSecretAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";

// The storage credentials kept in the file, made (private) when missing;
// false when they cannot be written.
bool MemberStorageKey(const std::string& file, std::string& keyId, std::string& secret) {
  if (ReadStorageKey(file, keyId, secret)) return true;
  keyId = "AKID" + RandomText(16, kKeyIdAlphabet);
  secret = RandomText(40, kSecretAlphabet);
  return WritePrivateLines(file, keyId, secret);
}

// The data folder under the user's data or home folder; "" without either
// (a fixed name elsewhere could be prepared by another user).
std::string DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return (fs::path(xdg) / "zelvo-pindle-service").string();
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return (fs::path(home) / ".local/share/zelvo-pindle-service").string();
  return {};
}

// The data folder made when missing (private from the start) and checked: ""
// or why it cannot be used. A link is not taken: the modes of what it points
// at are not the service's to change.
std::string PrepareDataFolder(const std::string& data) {
  struct stat info {};
  if (::lstat(data.c_str(), &info) != 0) {
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) return "it cannot be made: " + ec.message();
    if (::lstat(data.c_str(), &info) != 0) return "it cannot be made: " + std::string(std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link; give the folder itself";
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  return {};
}

// The data folder holds the members' photos, computed captures and secrets:
// only its owner may enter it and read what it holds. It must be the user's,
// and so must everything below it; a link is taken nowhere but among a job's
// files (the engine's logs kept there name their newest file by a link of
// the user's), where it is neither followed nor changed. What is open to
// others (left by an earlier start, or made by another program) is narrowed
// to its owner, each folder before what it holds is listed. "" or the
// reason it cannot be made private, naming the entry and what to do.
std::string MakeDataFolderPrivate(const std::string& data) {
  struct stat info {};
  if (::lstat(data.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (info.st_uid != ::geteuid()) return "it belongs to another user";
  if ((info.st_mode & 07777) != 0700 && ::chmod(data.c_str(), 0700) != 0) return std::strerror(errno);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (::lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    const fs::path relative = it->path().lexically_relative(data);
    const bool inJob = std::distance(relative.begin(), relative.end()) > 2 && *relative.begin() == "jobs";
    if (info.st_uid != ::geteuid())
      return path + " belongs to another user; remove it (the service makes its own files) and start again";
    if (S_ISLNK(info.st_mode)) {
      if (inJob) continue;
      return path + " is a symbolic link; remove it (the service makes its own files) and start again";
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), info.st_mode & 07700) != 0)
      return path + ": " + std::strerror(errno);
  }
  if (ec) return ec.message();
  return {};
}

// An e-mail address a member signs in with: one word holding an "@".
bool IsMemberEmail(const std::string& email) {
  return email.size() >= 3 && email.size() <= 254 && email.find('@') != std::string::npos &&
         std::none_of(email.begin(), email.end(), [](unsigned char c) { return c <= 32 || c == 127; });
}

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A member besides the first: its id, e-mail address and name.
struct AddedMember {
  std::string id, email, name;
};

// The members added at earlier starts (FOLDER/members: id, e-mail and name,
// separated by tabs, one a line).
std::vector<AddedMember> ReadAddedMembers(const std::string& path) {
  std::vector<AddedMember> members;
  std::string text;
  ReadOwnFile(path, text);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    AddedMember member{line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    if (member.id.size() < 2 || member.id[0] != 'M' || !IsMemberEmail(member.email)) continue;
    members.push_back(member);
  }
  return members;
}

bool WriteAddedMembers(const std::string& path, const std::vector<AddedMember>& members) {
  std::string text;
  for (const AddedMember& member : members)
    text += member.id + '\t' + member.email + '\t' + member.name + '\n';
  return WritePrivateText(path, text);
}

// The password in the file, made at random when the file is missing (own:
// a file of the data folder); "" or why not.
std::string MemberPassword(const std::string& file, bool own, std::string& password) {
  struct stat info {};
  if (own && ::lstat(file.c_str(), &info) != 0 && errno == ENOENT) {
    const std::string made = RandomText(20, "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    if (!WritePrivateText(file, made + '\n')) return "cannot write the password file " + file;
  }
  if (!ReadFirstLine(file, password, own)) return "cannot read a password from " + file;
  return {};
}

// The member's session kept in the file, made when missing; false when it cannot be written.
bool MemberSession(const std::string& file, webpanel::standin::WebMember& member) {
  if (ReadSession(file, member.session, member.secureSession, member.lastUsed)) return true;
  member.session = RandomText(32, kHexDigits);
  member.secureSession = RandomText(32, kHexDigits);
  member.lastUsed = static_cast<std::int64_t>(std::time(nullptr));
  return WriteSession(file, member);
}

// A number of seconds from 1 to a day, for an option; false when it is not one.
bool ParseSeconds(const std::string& text, int& seconds) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return ec == std::errc() && end == text.data() + text.size() && seconds > 0 && seconds <= 24 * 3600;
}

// A count for a limit option, from 1 to `most`; false when it is not one.
bool ParseCount(const std::string& text, long long most, long long& count) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  return ec == std::errc() && end == text.data() + text.size() && count > 0 && count <= most;
}

// What a member saved with Save account (FOLDER/account, or
// account-<member id>): its name, profile and the salted digest of the
// password it chose, a JSON object, and its picture beside it (the file's
// name with ".avatar"). Taken into the member when the file holds one;
// false when there is none.
bool ReadAccount(const std::string& path, webpanel::standin::WebMember& member) {
  std::string text;
  if (!ReadOwnFile(path, text)) return false;
  ReadOwnFile(path + ".avatar", member.avatar);
  const QJsonObject account = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
  const std::string salt = account.value(QStringLiteral("salt")).toString().toStdString();
  const std::string digest = account.value(QStringLiteral("digest")).toString().toStdString();
  const std::string name = account.value(QStringLiteral("name")).toString().toStdString();
  if (name.empty()) return false;
  member.name = name;
  if (IsHexText(salt, 32) && IsHexText(digest, 64)) {
    member.passwordSalt = salt;
    member.passwordDigest = digest;
    member.password.clear();
  }
  member.profile.clear();
  const QJsonObject profile = account.value(QStringLiteral("profile")).toObject();
  for (auto field = profile.begin(); field != profile.end(); ++field)
    member.profile[field.key().toStdString()] = field.value().toString().toStdString();
  return true;
}

bool WriteAccount(const std::string& path, const webpanel::standin::WebMember& member) {
  QJsonObject profile;
  for (const auto& [key, value] : member.profile)
    profile.insert(QString::fromStdString(key), QString::fromStdString(value));
  QJsonObject account{{QStringLiteral("name"), QString::fromStdString(member.name)},
                      {QStringLiteral("profile"), profile}};
  if (!member.passwordDigest.empty()) {
    account.insert(QStringLiteral("salt"), QString::fromStdString(member.passwordSalt));
    account.insert(QStringLiteral("digest"), QString::fromStdString(member.passwordDigest));
  }
  if (!member.avatar.empty() && !WritePrivateText(path + ".avatar", member.avatar)) return false;
  return WritePrivateText(path, QJsonDocument(account).toJson(QJsonDocument::Indented).toStdString());
}

pthread_t g_mainThread;

// A stop or test signal taken by a thread that does not block it: sent on to
// the main thread, which blocks it and takes it with sigwait.
void HandStopToMainThread(int signal) { pthread_kill(g_mainThread, signal); }

}  // namespace

int main(int argc, char** argv) {
  // The stop signals (and the test's SIGUSR1) are taken by sigwait at the
  // end of main; the servers' and the jobs' threads inherit the mask. Threads that libraries started
  // before main (a numeric library's pool) do not block them: one that
  // receives a stop hands it on to the main thread instead of ending the
  // program on the spot.
  g_mainThread = pthread_self();
  struct sigaction handOn {};
  handOn.sa_handler = HandStopToMainThread;
  sigemptyset(&handOn.sa_mask);
  handOn.sa_flags = SA_RESTART;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int stop : {SIGINT, SIGTERM, SIGUSR1}) {
    sigaddset(&stopSignals, stop);
    sigaction(stop, &handOn, nullptr);
  }
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  QCoreApplication application(argc, argv);
  const CjsWebSettings client = CjsWebSettings::Defaults(false);
  std::map<std::string, std::string> options{
      {"--port", "47480"},
      {"--storage-port", ""},
      {"--data", ""},
      {"--batch", ""},
      {"--member-email", "user@localhost"},
      {"--member-name", "Stand-in User"},
      {"--password-file", ""},
      {"--key-id", ""},
      {"--secret-file", ""},
      {"--bucket", "photos"},
      {"--site-key", client.siteKey.toStdString()},
      {"--application-code", client.applicationCode.toStdString()},
      {"--max-pixels", "6000000"},
      {"--request-timeout", "30"},
      {"--session-idle", std::to_string(webpanel::standin::kDefaultSessionIdleSeconds)},
      {"--token-lifetime", std::to_string(webpanel::standin::kDefaultTokenLifetimeSeconds)},
      {"--max-running-jobs", "2"},
      {"--max-assets", "500"},
      {"--max-tavelores", "2000"},
      {"--max-upload-held", "128"},
      {"--max-photos-receiving", "128"},
      {"--max-job-files", "1000"},
  };
  std::vector<std::string> addMembers;
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--add-member") {
      if (i + 1 >= argc) return Fail(2, "the option " + option + " needs a value");
      addMembers.push_back(argv[++i]);
      if (!IsMemberEmail(addMembers.back()))
        return Fail(2, "--add-member: not an e-mail address: " + addMembers.back());
      continue;
    }
    const auto it = options.find(option);
    if (it == options.end()) return Fail(2, "unknown option " + option + "\n" + kUsage);
    if (i + 1 >= argc) return Fail(2, "the option " + option + " needs a value");
    it->second = argv[++i];
    given.insert(option);
  }
  // An option given empty is not taken for its default.
  for (const std::string& name : given) {
    if (!options[name].empty()) continue;
    if (name == "--data" && !DefaultDataFolder().empty())
      return Fail(2, "--data: empty; give the data folder, or leave the option out for the default (" +
                         DefaultDataFolder() + ")");
    if (name == "--data") return Fail(2, "--data: empty; give the data folder");
    return Fail(2, name + ": empty");
  }

  int port = 0, storagePort = 0, maxPixels = 0;
  if (!ParsePort(options["--port"], port)) return Fail(2, "--port: not a port number: " + options["--port"]);
  if (options["--storage-port"].empty())
    storagePort = port == 0 ? 0 : port + 1;
  else if (!ParsePort(options["--storage-port"], storagePort))
    return Fail(2, "--storage-port: not a port number: " + options["--storage-port"]);
  if (storagePort > 65535) return Fail(2, "--storage-port: not a port number: " + std::to_string(storagePort));
  if (port != 0 && storagePort == port)
    return Fail(2, "--storage-port: " + std::to_string(port) +
                       " is the web side's port too (--port); each side needs a port of its own");
  {
    const std::string& text = options["--max-pixels"];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), maxPixels);
    if (ec != std::errc() || end != text.data() + text.size() || maxPixels <= 0)
      return Fail(2, "--max-pixels: not a positive number: " + text);
  }
  cloud::standin::HttpLimits limits = cloud::standin::HttpServer::defaultLimits();
  {
    const std::string& text = options["--request-timeout"];
    int seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds <= 0 || seconds > 24 * 3600)
      return Fail(2, "--request-timeout: not a number of seconds from 1 to 86400: " + text);
    limits.requestTimeoutMs = seconds * 1000;
  }
  int sessionIdle = 0, tokenLifetime = 0;
  if (!ParseSeconds(options["--session-idle"], sessionIdle))
    return Fail(2, "--session-idle: not a number of seconds from 1 to 86400: " + options["--session-idle"]);
  if (!ParseSeconds(options["--token-lifetime"], tokenLifetime))
    return Fail(2, "--token-lifetime: not a number of seconds from 1 to 86400: " + options["--token-lifetime"]);
  webpanel::standin::MemberLimits memberLimits;
  long long runningJobs = 0, jobFiles = 0;
  if (!ParseCount(options["--max-job-files"], 100000, jobFiles))
    return Fail(2, "--max-job-files: not a number from 1 to 100000: " + options["--max-job-files"]);
  {
    long long assets = 0, tavelores = 0, uploadHeld = 0;
    if (!ParseCount(options["--max-running-jobs"], 1000, runningJobs))
      return Fail(2, "--max-running-jobs: not a number from 1 to 1000: " + options["--max-running-jobs"]);
    if (!ParseCount(options["--max-assets"], 1000000, assets))
      return Fail(2, "--max-assets: not a number from 1 to 1000000: " + options["--max-assets"]);
    if (!ParseCount(options["--max-tavelores"], 1000000, tavelores))
      return Fail(2, "--max-tavelores: not a number from 1 to 1000000: " + options["--max-tavelores"]);
    if (!ParseCount(options["--max-upload-held"], 65536, uploadHeld))
      return Fail(2, "--max-upload-held: not a number of MiB from 1 to 65536: " + options["--max-upload-held"]);
    memberLimits.assets = static_cast<std::size_t>(assets);
    memberLimits.tavelores = static_cast<std::size_t>(tavelores);
    memberLimits.uploadBytesHeld = static_cast<std::uint64_t>(uploadHeld) << 20;
  }
  long long photosReceiving = 0;
  if (!ParseCount(options["--max-photos-receiving"], 65536, photosReceiving))
    return Fail(2, "--max-photos-receiving: not a number of MiB from 1 to 65536: " + options["--max-photos-receiving"]);
  for (const char* name : {"--bucket", "--site-key", "--application-code", "--member-email"})
    if (options[name].empty()) return Fail(2, std::string(name) + ": empty");

  // The files the user named are read before anything is made.
  std::string password, secret;
  if (!options["--password-file"].empty())
    if (const std::string reason = ReadNamedFirstLine(options["--password-file"], password); !reason.empty())
      return Fail(2, "--password-file: cannot read a password from " + options["--password-file"] + ": " + reason);
  if (!options["--secret-file"].empty())
    if (const std::string reason = ReadNamedFirstLine(options["--secret-file"], secret); !reason.empty())
      return Fail(2, "--secret-file: cannot read a secret from " + options["--secret-file"] + ": " + reason);

  // Everything the service writes, and the batch program it starts, is its
  // user's only: the members' photos and captures are nobody else's.
  ::umask(077);
  // The data folder: made when missing, and it must be a folder we may read and write.
  const std::string data = options["--data"].empty() ? DefaultDataFolder() : options["--data"];
  if (data.empty()) return Fail(2, "neither HOME nor XDG_DATA_HOME is set: give the data folder with --data FOLDER");
  // The folders on its way are checked before any is made below them, and
  // again once it is there.
  if (const std::string reason = DataFolderAncestorRefusal(data); !reason.empty())
    return Fail(1, "the data folder " + data + " cannot be used: " + reason);
  if (const std::string reason = PrepareDataFolder(data); !reason.empty())
    return Fail(1, "the data folder " + data + " cannot be used: " + reason);
  if (const std::string reason = DataFolderAncestorRefusal(data); !reason.empty())
    return Fail(1, "the data folder " + data + " cannot be used: " + reason);
  if (const std::string reason = MakeDataFolderPrivate(data); !reason.empty())
    return Fail(1, "the data folder " + data + " cannot be made private: " + reason);
  if (::access(data.c_str(), R_OK | W_OK | X_OK) != 0)
    return Fail(1, "the data folder " + data + " cannot be read and written");

  // Secrets: from files, or made now; never printed.
  std::string passwordFile = options["--password-file"];
  if (passwordFile.empty()) {
    passwordFile = (fs::path(data) / "password").string();
    if (const std::string reason = MemberPassword(passwordFile, true, password); !reason.empty()) return Fail(1, reason);
  }
  // The storage credentials a member's client was given outlive a restart,
  // as the member's session does: a client that stays signed in goes on
  // uploading. These are the first member's; each added member's are kept
  // in a file of its own.
  std::string keyId;
  if (options["--key-id"].empty() || options["--secret-file"].empty()) {
    const std::string keyFile = (fs::path(data) / "storage-key").string();
    std::string madeSecret;
    if (!MemberStorageKey(keyFile, keyId, madeSecret)) return Fail(1, "cannot write the storage key file " + keyFile);
    if (options["--secret-file"].empty()) secret = madeSecret;
  }
  if (!options["--key-id"].empty()) keyId = options["--key-id"];

  std::string batch = options["--batch"];
  if (batch.empty()) {
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    batch = folder + "/local/vexholmbatch";
    if (!fs::exists(batch) && fs::exists(folder + "/local/VexholmBatch")) batch = folder + "/local/VexholmBatch";
  }

  // Both sides shed clients whose requests do not arrive whole.
  cloud::standin::HttpServer::setDefaultLimits(limits);
  // The store's own credentials reach all of it; nobody is given them (the
  // jobs use the store inside this process). Each member is given its own,
  // which reach only its part: its photos, mesh packages and records.
  cloud::standin::CloudStandIn storage("AKID" + RandomText(16, kKeyIdAlphabet), RandomText(40, kSecretAlphabet));
  // Nobody reads the requests' log here: it is not kept.
  storage.setLogLimit(0);
  // Each member's photos being received take a share of their own.
  storage.setBodyBytesPerMember(static_cast<std::uint64_t>(photosReceiving) << 20);
  std::string error;
  if (!storage.setStorageFolder((fs::path(data) / "storage").string(), error)) return Fail(1, error);
  storage.createBucket(options["--bucket"]);
  cloud::ComputeCloudDomainNames();
  // The member's storage credentials, and the domains its client writes its
  // user and project records to, in its part.
  const auto giveStorage = [&](const std::string& memberId, const std::string& memberKeyId,
                               const std::string& memberSecret) {
    if (!storage.setMemberCredentials(memberId, memberKeyId, memberSecret)) return false;
    const cloud::standin::StorageScope scope(memberId);
    storage.createDomain(scope, cloud::GetUsersDomainName());
    storage.createDomain(scope, cloud::GetProjectsDomainName());
    return true;
  };
  if (!giveStorage("M1", keyId, secret)) return Fail(2, "--key-id: the storage key id cannot be used: " + keyId);

  processing::standin::TaveloreJobSettings jobSettings;
  jobSettings.dataFolder = data;
  jobSettings.batchProgram = batch;
  jobSettings.bucket = options["--bucket"];
  jobSettings.maxPixels = maxPixels;
  jobSettings.maxRunningPerMember = static_cast<int>(runningJobs);
  jobSettings.maxFilesPerJob = static_cast<std::size_t>(jobFiles);
  processing::standin::TaveloreJobs jobs(storage, jobSettings);
  // What a service killed outright left unfinished.
  jobs.takeUpUnfinished();

  webpanel::standin::WebStandIn web(options["--site-key"], options["--application-code"]);
  web.setSigningSecret(RandomText(32, kHexDigits));
  // The links' key is their own (no signature of the URL-signing call opens
  // a link), kept so that a link holds its hour across a restart.
  {
    std::string linkKey;
    if (const std::string reason = LinkKey((fs::path(data) / "link-key").string(), linkKey); !reason.empty())
      return Fail(1, reason);
    web.setLinkKey(linkKey);
  }
  web.setSessionIdleLimit(sessionIdle);
  web.setTokenLifetime(tokenLifetime);
  web.setLogLimit(0);
  web.setMemberLimits(memberLimits);
  // Of the bodies being received at once, each member's requests take a
  // share of their own (two of the largest body), those of no known member
  // one together.
  web.setBodyBytesPerMember(kBodyBytesPerMember);
  web.setNextId(std::max(101, jobs.highestJobNumber() + 1));
  // The member's assets outlive a restart with the jobs that compute them.
  const std::string assetFile = (fs::path(data) / "assets").string();
  if (!web.setAssetFile(assetFile)) return Fail(1, "cannot read the asset file " + assetFile);
  // Each member's tavelores stay its own across restarts.
  const std::string ownerFile = (fs::path(data) / "tavelore-owners").string();
  if (!web.setTaveloreOwnerFile(ownerFile)) return Fail(1, "cannot read the file " + ownerFile);
  // The members' sign-ins outlive a restart, as the service's do: a client
  // that follows a job goes on asking with its session.
  webpanel::standin::WebMember member;
  if (!MemberSession((fs::path(data) / "session").string(), member))
    return Fail(1, "cannot write the session file " + (fs::path(data) / "session").string());
  member.name = options["--member-name"];
  member.email = options["--member-email"];
  member.memberId = "M1";
  member.password = password;
  // What the member saved with Save account: its name, its own password.
  ReadAccount((fs::path(data) / "account").string(), member);
  web.addMember(member);
  // The members added at this start or an earlier one, each with its own
  // password and session.
  const std::string membersFile = (fs::path(data) / "members").string();
  std::vector<AddedMember> added = ReadAddedMembers(membersFile);
  bool grown = false;
  for (const std::string& email : addMembers) {
    const bool known = LowerCase(email) == LowerCase(member.email) ||
                       std::any_of(added.begin(), added.end(),
                                   [&](const AddedMember& a) { return LowerCase(a.email) == LowerCase(email); });
    if (known) continue;
    int highest = 1;
    for (const AddedMember& a : added)
      highest = std::max(highest, std::atoi(a.id.c_str() + 1));
    added.push_back({"M" + std::to_string(highest + 1), email, email.substr(0, email.find('@'))});
    grown = true;
  }
  if (grown && !WriteAddedMembers(membersFile, added)) return Fail(1, "cannot write the members file " + membersFile);
  std::vector<std::pair<webpanel::standin::WebMember, std::string>> shown{{member, passwordFile}};
  for (const AddedMember& a : added) {
    webpanel::standin::WebMember other;
    other.memberId = a.id;
    other.email = a.email;
    other.name = a.name;
    const std::string file = (fs::path(data) / ("password-" + a.id)).string();
    if (const std::string reason = MemberPassword(file, true, other.password); !reason.empty()) return Fail(1, reason);
    ReadAccount((fs::path(data) / ("account-" + a.id)).string(), other);
    const std::string sessionFile = (fs::path(data) / ("session-" + a.id)).string();
    if (!MemberSession(sessionFile, other)) return Fail(1, "cannot write the session file " + sessionFile);
    const std::string keyFile = (fs::path(data) / ("storage-key-" + a.id)).string();
    std::string otherKeyId, otherSecret;
    if (!MemberStorageKey(keyFile, otherKeyId, otherSecret))
      return Fail(1, "cannot write the storage key file " + keyFile);
    if (!giveStorage(a.id, otherKeyId, otherSecret))
      return Fail(1, "the storage key file " + keyFile + " holds credentials another member has");
    web.setMemberCredentials(a.id, otherKeyId, otherSecret);
    web.addMember(other);
    shown.emplace_back(other, file);
  }
  // A session made anew (after a sign-out or its idle time) or used again is
  // kept in the member's session file.
  std::map<std::string, std::string> sessionFiles{{member.memberId, (fs::path(data) / "session").string()}};
  for (const AddedMember& a : added)
    sessionFiles[a.id] = (fs::path(data) / ("session-" + a.id)).string();
  web.setSessionKeeper([sessionFiles](const webpanel::standin::WebMember& changed) {
    if (const auto file = sessionFiles.find(changed.memberId); file != sessionFiles.end())
      WriteSession(file->second, changed);
  });
  // What Save account changes is kept, or refused when it cannot be.
  web.setMemberKeeper([data, sessionFiles](const webpanel::standin::WebMember& changed) {
    if (!sessionFiles.count(changed.memberId)) return false;
    const std::string name = changed.memberId == "M1" ? "account" : "account-" + changed.memberId;
    return WriteAccount((fs::path(data) / name).string(), changed);
  });
  web.setCredentials(std::string(), std::string(), options["--bucket"]);
  web.setMemberCredentials(member.memberId, keyId, secret);
  web.setProcessor(&jobs);
  // The storage answers once every member has its credentials.
  if (!storage.start(storagePort))
    return Fail(1, "cannot listen on 127.0.0.1:" + std::to_string(storagePort) + " (storage): " + storage.startError() +
                       "; give a free port with --storage-port");
  if (!web.start(port)) {
    storage.stop();
    return Fail(1, "cannot listen on 127.0.0.1:" + std::to_string(port) + " (web): " + web.startError() +
                       "; give a free port with --port");
  }

  std::printf("Zelvo Pindle service stand-in, for trying the client without the real service.\n");
  std::printf("data folder: %s\n", data.c_str());
  std::printf("web: http://127.0.0.1:%d\n", web.port());
  std::printf("storage: http://127.0.0.1:%d\n", storage.port());
  std::printf("batch program: %s%s\n", batch.c_str(),
              ::access(batch.c_str(), X_OK) == 0 ? "" : " (missing: started jobs will fail)");
  for (const auto& [one, file] : shown) {
    if (!one.passwordDigest.empty())
      std::printf("member: %s <%s>, signs in with the password it chose\n", one.name.c_str(), one.email.c_str());
    else
      std::printf("member: %s <%s>, password in %s\n", one.name.c_str(), one.email.c_str(), file.c_str());
  }
  std::printf("ready\n");
  std::fflush(stdout);

  int received = 0;
  while (sigwait(&stopSignals, &received) == 0 && received == SIGUSR1) {
    web.expireSessionsAndTokens();
    std::printf("sessions and tokens expired\n");
    std::fflush(stdout);
  }
  std::printf("stopping\n");
  std::fflush(stdout);
  web.setProcessor(nullptr);
  web.stop();
  storage.stop();
  return 0;
}
