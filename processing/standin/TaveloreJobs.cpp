#include "processing/standin/TaveloreJobs.h"

#include "cloud/standin/StandInText.h"

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "geometry/camera/CdnCamParam.h"
#include "database/elements/CdnShot.h"
#include "database/io/CdnSaveWriters.h"
#include "documents/scene/CdnmlDocument.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

extern char** environ;

namespace zp {
inline namespace processing {

namespace standin {

namespace {

namespace fs = std::filesystem;
using webpanel::standin::TaveloreFile;

// A content key: 40 lower-case hexadecimal digits, never a path.
bool JobsIsContentKey(const std::string& name) {
  return name.size() == 40 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Ids the stand-in issues: "T" and digits. Anything else never names a folder.
bool IsJobId(const std::string& id) {
  return id.size() > 1 && id.size() < 20 && id[0] == 'T' &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JobsReadText(const fs::path& path) {
  std::string bytes;
  cloud::standin::readWholeFile(path.string(), bytes);
  return bytes;
}

bool JobsWriteText(const fs::path& path, const std::string& text) {
  return cloud::standin::replaceFile(path.string(), text);
}

// A text a member sent (a file name, or a reason naming one) as a line of
// the service's output: control characters shown as "?", so that it neither
// starts another line nor reaches the terminal as a control sequence.
std::string JobsShown(std::string text) {
  std::replace_if(text.begin(), text.end(), [](unsigned char c) { return c < 32 || c == 127; }, '?');
  return text;
}

// A job's own files, never a photo's name.
bool JobsIsOwnFile(const std::string& name) {
  return name == "state" || name == "status.txt" || name == "batch.log" || name == "batch.pid" || name == "photos" ||
         name == "member" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".3dp") == 0) ||
         (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0);
}

// The photo's name in the job folder: the last part of its file name, so that the
// project refers to it as the client's own photo beside the downloaded project.
// A name that is taken, empty, a dot name, holds control characters or is one of
// the job's own files gets the photo's number in front.
std::string JobsPhotoName(std::size_t index, const std::string& fileName, std::set<std::string>& used) {
  const std::size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const bool plain = !name.empty() && name != "." && name != ".." && name.front() != '.' &&
                     std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 32 || c == 127; });
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  if (!plain || used.count(name) || JobsIsOwnFile(name) || name.size() > 200) {
    std::string number = std::to_string(index + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    name = number + "-" + (name.empty() || name.size() > 200 ? std::string("photo.jpg") : name);
  }
  used.insert(name);
  return name;
}

// The name is a plain file name a job folder may hold as a photo: no folder,
// no dot name, no control characters, none of the job's own files.
bool JobsIsPhotoName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name.front() != '.' && name.find_first_of("/\\") == std::string::npos &&
         std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 32 || c == 127; }) &&
         !JobsIsOwnFile(name);
}

// The last part of a file name written with either separator.
std::string JobsBaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bytes of a file that may be gzip-compressed, decompressed.
bool JobsReadMaybeCompressed(const fs::path& path, std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  bytes.clear();
  char buffer[65536];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  const bool ok = n == 0;
  gzclose(file);
  return ok;
}

// The object of a registered file: its stored name is the key itself (the
// project document of a resubmission) or, for a photo, the key without the
// first folder and without the slashes. The keys are those of the scope (the
// job's member's part of the store). False when there is none.
bool JobsFetch(cloud::standin::CloudStandIn& storage, const cloud::standin::StorageScope& scope,
               const std::string& bucket, const std::vector<std::string>& keys, const std::string& storedName,
               std::string& bytes, std::string* foundKey = nullptr) {
  for (const std::string& key : keys) {
    const std::size_t slash = key.find('/');
    if (slash == std::string::npos) continue;
    std::string rest = key.substr(slash + 1);
    rest.erase(std::remove(rest.begin(), rest.end(), '/'), rest.end());
    if (key != storedName && rest != storedName) continue;
    cloud::standin::StoredObject object;
    if (!storage.getObject(scope, bucket, key, object)) return false;
    bytes = std::move(object.data);
    if (foundKey) *foundKey = key;
    return true;
  }
  return false;
}

// The status file's step and fraction; false when it cannot be read yet.
bool JobsReadStatus(const fs::path& path, int& step, double& fraction) {
  std::istringstream lines(JobsReadText(path));
  std::string first, second, third;
  if (!std::getline(lines, first) || !std::getline(lines, second) || !std::getline(lines, third)) return false;
  auto trim = [](std::string text) {
    const auto a = text.find_first_not_of(" \t\r");
    return a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
  };
  second = trim(second);
  third = trim(third);
  const auto f = std::from_chars(second.data(), second.data() + second.size(), fraction);
  const auto s = std::from_chars(third.data(), third.data() + third.size(), step);
  return f.ec == std::errc() && s.ec == std::errc();
}

// The reason line of a status file that reports the end of a failed run
// (status, fraction 1, step 99, reason); "" when it has none.
std::string JobsStatusReason(const fs::path& path) {
  std::istringstream lines(JobsReadText(path));
  std::string line[4];
  for (std::string& l : line)
    if (!std::getline(lines, l)) return {};
  int step = 0;
  const auto s = std::from_chars(line[2].data(), line[2].data() + line[2].size(), step);
  if (s.ec != std::errc() || step != 99) return {};
  while (!line[3].empty() && (line[3].back() == '\r' || line[3].back() == ' '))
    line[3].pop_back();
  return line[3];
}

// The last line of the program's messages that says something.
std::string JobsLastLine(const fs::path& log) {
  std::istringstream lines(JobsReadText(log));
  std::string line, last;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (!line.empty()) last = line;
  }
  return last;
}

// One project written at a time: the database's elements share name servers.
std::mutex g_projectMutex;

// The project as the service hands it out: as a remote service's, it names
// no folder of this machine. The root's path attribute (where the batch
// program wrote the project) is left out; the shots name their photos
// relative to the project, by file name, so that a client finds its own
// photos beside the project it downloaded or fetches them by name.
template <typename Text> void JobsDropRootPath(Text& text) {
  using Char = typename Text::value_type;
  const auto is = [](Char c, char ascii) { return c == static_cast<Char>(ascii); };
  const auto space = [&](Char c) { return is(c, ' ') || is(c, '\t') || is(c, '\r') || is(c, '\n'); };
  const Text root{Char('<'), Char('D'), Char('N'), Char('M'), Char('L')};
  const std::size_t start = text.find(root);
  if (start == Text::npos) return;
  std::size_t at = start + root.size();
  while (at < text.size()) {
    const std::size_t before = at;
    while (at < text.size() && space(text[at]))
      ++at;
    if (at >= text.size() || is(text[at], '>') || is(text[at], '/') || at == before) return;
    const std::size_t nameStart = at;
    while (at < text.size() && !space(text[at]) && !is(text[at], '=') && !is(text[at], '>'))
      ++at;
    const Text attribute = text.substr(nameStart, at - nameStart);
    while (at < text.size() && space(text[at]))
      ++at;
    if (at >= text.size() || !is(text[at], '=')) return;
    ++at;
    while (at < text.size() && space(text[at]))
      ++at;
    if (at >= text.size() || !(is(text[at], '"') || is(text[at], '\''))) return;
    const Char quote = text[at];
    const std::size_t end = text.find(quote, at + 1);
    if (end == Text::npos) return;
    at = end + 1;
    if (attribute == Text{Char('p'), Char('a'), Char('t'), Char('h')}) {
      text.erase(before, at - before);
      at = before;
    }
  }
}

// The bytes gzip-compressed; false when zlib fails.
bool JobsCompress(const std::string& bytes, std::string& compressed) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  compressed.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// The project file as handed out: without the root's path, in the file's
// own text encoding (8-bit or UTF-16 little-endian) and compression. Empty
// when it cannot be read.
std::string JobsHandedOutProject(const fs::path& project) {
  const std::string file = JobsReadText(project);
  std::string bytes;
  if (!JobsReadMaybeCompressed(project, bytes) || bytes.empty()) return {};
  const bool bom =
      bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xfe;
  const bool wide = bom || (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0');
  if (!wide) {
    JobsDropRootPath(bytes);
  } else {
    std::u16string text;
    for (std::size_t i = bom ? 2 : 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    JobsDropRootPath(text);
    bytes.erase(bom ? 2 : 0);
    for (const char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xff));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  }
  const bool compressed =
      file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0x1f && static_cast<unsigned char>(file[1]) == 0x8b;
  std::string out;
  if (!compressed) return bytes;
  return JobsCompress(bytes, out) ? out : std::string();
}

// The reason of a job that the service's stop ended before its end.
const char kServiceStopped[] = "the service was stopped while it computed the capture";
// The batch program's exit status of a cancelled run.
constexpr int kBatchCancelled = 3;

std::string JobsProcessStart(pid_t pid);

// The process still runs as it was recorded (its start time) and leads its
// own process group, the one the service made for it: only then is that
// group signalled.
bool JobsIsGroupOf(pid_t pid, const std::string& started) {
  return pid > 1 && !started.empty() && JobsProcessStart(pid) == started && ::getpgid(pid) == pid;
}

}  // namespace

TaveloreJobs::TaveloreJobs(cloud::standin::CloudStandIn& storage, TaveloreJobSettings settings)
    : storage_(storage), settings_(std::move(settings)) {}

TaveloreJobs::~TaveloreJobs() {
  // Each batch program runs in a process group of its own, with the engine's
  // processes it starts: the group is asked to stop, then killed when it has
  // not ended after the grace time.
  constexpr auto kStopGrace = std::chrono::seconds(10);
  std::map<std::string, std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // A program an earlier run started and this one follows goes with it
    // too: none outlives the service unnoticed.
    for (auto& [id, job] : jobs_) {
      if (job.child > 1) ::kill(-job.child, SIGTERM);
      if (JobsIsGroupOf(job.adopted, job.adoptedStart)) ::kill(-job.adopted, SIGTERM);
    }
    const auto running = [&] {
      return std::any_of(jobs_.begin(), jobs_.end(),
                         [](const auto& entry) { return entry.second.child > 0 || entry.second.adopted > 0; });
    };
    if (!ended_.wait_for(lock, kStopGrace, [&] { return !running(); }))
      for (auto& [id, job] : jobs_) {
        if (job.child > 1) ::kill(-job.child, SIGKILL);
        if (JobsIsGroupOf(job.adopted, job.adoptedStart)) ::kill(-job.adopted, SIGKILL);
      }
    threads.swap(m_threads);
  }
  for (auto& [id, thread] : threads)
    thread.join();
}

void TaveloreJobs::joinEnded() {
  // A job's thread says it ended as the last thing it does under the lock:
  // joining it waits at most for its last message.
  for (const std::string& id : m_endedThreads)
    if (const auto thread = m_threads.find(id); thread != m_threads.end()) {
      thread->second.join();
      m_threads.erase(thread);
    }
  m_endedThreads.clear();
}

std::string TaveloreJobs::jobFolder(const std::string& id) const {
  return (fs::path(settings_.dataFolder) / "jobs" / id).string();
}

int TaveloreJobs::highestJobNumber() const {
  int highest = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(settings_.dataFolder) / "jobs", ec)) {
    const std::string name = entry.path().filename().string();
    if (!IsJobId(name)) continue;
    int number = 0;
    if (std::from_chars(name.data() + 1, name.data() + name.size(), number).ec == std::errc())
      highest = std::max(highest, number);
  }
  return highest;
}

void TaveloreJobs::taveloreCreated(const std::string& id,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::lock_guard lock(mutex_);
  Job job;
  // The first of a key's values counts, as for the service's checks.
  bool referenced = false, boxed = false, called = false;
  for (const auto& [key, value] : pairs) {
    if (key == "callback") called = true;
    if (key == "refPID" && !std::exchange(referenced, true)) job.reference = value;
    if (key == "meshbbox" && !std::exchange(boxed, true)) job.meshBox = value;
    if (key != "meshquality") continue;
    int level = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
    if (ec == std::errc() && end == value.data() + value.size() && level >= 1 && level <= 9) job.meshQuality = level;
  }
  job.firstCapture = called && !referenced;
  jobs_[id] = std::move(job);
}

void TaveloreJobs::taveloreMember(const std::string& id, const std::string& memberId) {
  std::lock_guard lock(mutex_);
  if (const auto job = jobs_.find(id); job != jobs_.end() && job->second.state == State::Created)
    job->second.member = memberId;
}

void TaveloreJobs::fileAdded(const TaveloreFile& file) {
  std::lock_guard lock(mutex_);
  const auto job = jobs_.find(file.taveloreId);
  if (job == jobs_.end() || job->second.state != State::Created) return;
  if (file.type == "image")
    job->second.images.push_back(file);
  else if (file.type == "source")
    job->second.source = file;
}

std::string TaveloreJobs::fileRefusal(const TaveloreFile& file) {
  std::lock_guard lock(mutex_);
  const auto job = jobs_.find(file.taveloreId);
  if (job == jobs_.end() || job->second.state != State::Created || file.type != "image" ||
      job->second.images.size() < settings_.maxFilesPerJob)
    return {};
  // Said as it is known at the refusal: the photos registered so far are
  // not the capture's count, only that it has more than the limit.
  const std::size_t limit = settings_.maxFilesPerJob;
  return "a job may have at most " + std::to_string(limit) + (limit == 1 ? " photo" : " photos") +
         " at this service, and this capture has more";
}

std::string TaveloreJobs::startRefusal(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto job = jobs_.find(id);
  if (job == jobs_.end() || job->second.state != State::Created) return {};
  const std::string& member = job->second.member;
  const auto running = std::count_if(jobs_.begin(), jobs_.end(), [&](const auto& entry) {
    const Job& other = entry.second;
    return other.member == member && (other.state == State::Preparing || other.state == State::Running);
  });
  if (running < settings_.maxRunningPerMember) return {};
  return "you have " + std::to_string(running) + (running == 1 ? " job" : " jobs") +
         " being computed, the most a member may have at once at this "
         "service: start this one once one has ended";
}

bool TaveloreJobs::startProcessing(const std::string& id, std::string& message) {
  std::lock_guard lock(mutex_);
  const auto job = jobs_.find(id);
  if (job == jobs_.end() || stopping_) {
    message = "There is no tavelore " + id + ".";
    return false;
  }
  if (job->second.state != State::Created) return true;
  job->second.state = State::Preparing;
  if (!job->second.source.storedName.empty())
    std::printf("tavelore %s: the project %s%s, %zu photos sent, processing started\n", id.c_str(),
                JobsShown(job->second.source.fileName).c_str(),
                job->second.reference.empty() ? "" : JobsShown(" refining " + job->second.reference).c_str(),
                job->second.images.size());
  else if (job->second.images.empty() && !job->second.reference.empty())
    std::printf("tavelore %s: the photos of %s computed again, processing started\n", id.c_str(),
                JobsShown(job->second.reference).c_str());
  else
    std::printf("tavelore %s: %zu photos, processing started\n", id.c_str(), job->second.images.size());
  std::fflush(stdout);
  joinEnded();
  m_threads.emplace(id, std::thread([this, id, job = job->second] { run(id, job); }));
  return true;
}

bool TaveloreJobs::loadFinished(const std::string& id, Job& job) const {
  if (!IsJobId(id)) return false;
  std::istringstream state(JobsReadText(fs::path(jobFolder(id)) / "state"));
  std::string word;
  if (!std::getline(state, word)) return false;
  if (word == "DONE")
    job.state = State::Done;
  else if (word == "ERROR")
    job.state = State::Failed;
  else if (word == "CANCELLED")
    job.state = State::Cancelled;
  else
    return false;
  std::getline(state, job.reason);
  return true;
}

TaveloreJobs::Job* TaveloreJobs::findJob(const std::string& id) {
  auto found = jobs_.find(id);
  if (found == jobs_.end()) {
    Job job;
    if (!loadFinished(id, job)) return nullptr;
    found = jobs_.emplace(id, std::move(job)).first;
  }
  return &found->second;
}

bool TaveloreJobs::progress(const std::string& id, std::string& message, std::string& value) {
  std::lock_guard lock(mutex_);
  const Job* found = findJob(id);
  if (!found) return false;
  const Job& job = *found;
  switch (job.state) {
    case State::Created:
    case State::Preparing:
      message = "PREPARING";
      value = "0";
      return true;
    case State::Running: {
      int step = 0;
      double fraction = 0;
      int percent = 0;
      if (JobsReadStatus(fs::path(jobFolder(id)) / "status.txt", step, fraction) && step >= 1 && step <= 5)
        percent = std::clamp(static_cast<int>((step - 1 + fraction) * 20), 0, 99);
      message = "PROCESSING";
      value = std::to_string(percent);
      return true;
    }
    case State::Done:
      message = "DONE";
      value = "100";
      return true;
    case State::Failed:
    case State::Cancelled:
      message = "ERROR";
      value = "0";
      return true;
  }
  return false;
}

bool TaveloreJobs::failure(const std::string& id, std::string& reason, bool& cancelled) {
  std::lock_guard lock(mutex_);
  const Job* job = findJob(id);
  if (!job || (job->state != State::Failed && job->state != State::Cancelled)) return false;
  reason = job->reason;
  cancelled = job->state == State::Cancelled;
  return true;
}

bool TaveloreJobs::scene(const std::string& id, const std::string& format, std::string& bytes) {
  std::string lower = format;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower != "3dp") return false;
  std::lock_guard lock(mutex_);
  const Job* job = findJob(id);
  if (!job || job->state != State::Done) return false;
  const fs::path project = fs::path(jobFolder(id)) / (id + ".3dp");
  if (!fs::is_regular_file(project)) return false;
  bytes = JobsHandedOutProject(project);
  return !bytes.empty();
}

bool TaveloreJobs::keyedFile(const std::string& tavelore, const std::string& key, std::string& bytes) {
  if (!JobsIsContentKey(key) || !IsJobId(tavelore)) return false;
  std::lock_guard lock(mutex_);
  const Job* job = findJob(tavelore);
  if (!job || job->state != State::Done) return false;
  std::error_code ec;
  const fs::path file = fs::path(jobFolder(tavelore)) / tavelore / key;
  return fs::is_regular_file(file, ec) && !fs::is_symlink(file, ec) &&
         cloud::standin::readWholeFile(file.string(), bytes);
}

std::string TaveloreJobs::failureReason(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = jobs_.find(id);
  return found == jobs_.end() ? std::string() : found->second.reason;
}

bool TaveloreJobs::waitForEnd(const std::string& id, int ms) const {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    const auto found = jobs_.find(id);
    return found != jobs_.end() && (found->second.state == State::Done || found->second.state == State::Failed ||
                                    found->second.state == State::Cancelled);
  });
}

void TaveloreJobs::run(const std::string& id, Job job) {
  std::string reason;
  bool cancelled = false;
  try {
    reason = process(id, job, &cancelled);
  } catch (const std::exception& e) {
    reason = std::string("the job stopped: ") + e.what();
  }
  finish(id, reason, cancelled && !reason.empty());
}

void TaveloreJobs::finish(const std::string& id, const std::string& reason, bool cancelled) {
  const fs::path folder = jobFolder(id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const char* word = reason.empty() ? "DONE" : cancelled ? "CANCELLED" : "ERROR";
  JobsWriteText(folder / "state", reason.empty() ? "DONE\n" : std::string(word) + "\n" + reason + "\n");
  fs::remove(folder / "batch.pid", ec);
  {
    std::lock_guard lock(mutex_);
    Job& job = jobs_[id];
    job.state = reason.empty() ? State::Done : cancelled ? State::Cancelled : State::Failed;
    job.reason = reason;
    job.child = -1;
    // What the job was sent is of no more use: a finished job answers from its state.
    std::vector<TaveloreFile>().swap(job.images);
    job.source = {};
    m_endedThreads.push_back(id);
  }
  ended_.notify_all();
  if (reason.empty())
    std::printf("tavelore %s: done\n", id.c_str());
  else
    std::printf("tavelore %s: %s: %s\n", id.c_str(), cancelled ? "cancelled" : "failed",
                JobsShown(reason).c_str());
  std::fflush(stdout);
}

std::string TaveloreJobs::sourcePhotos(const std::string& id, const Job& job, const std::vector<std::string>& keys,
                                       std::vector<JobPhoto>& photos) {
  std::string document;
  if (!JobsFetch(storage_, storage_.memberScope(job.member), settings_.bucket, keys, job.source.storedName, document))
    return "the project " + job.source.fileName + " is not in the storage";
  return namedPhotos(id, job, keys, document, "the project " + job.source.fileName, photos);
}

std::string TaveloreJobs::namedPhotos(const std::string& id, const Job& job, const std::vector<std::string>& keys,
                                      const std::string& document, const std::string& what,
                                      std::vector<JobPhoto>& photos) {
  const fs::path folder = jobFolder(id);
  const fs::path sent = folder / "source.3dp";
  const fs::path plain = folder / "source.xml";
  if (!JobsWriteText(sent, document)) return "cannot write the project " + sent.string();
  std::string text;
  if (!JobsReadMaybeCompressed(sent, text) || !JobsWriteText(plain, text)) return what + " cannot be read";
  std::vector<std::pair<std::string, std::string>> names;  // file name, storage key
  {
    std::lock_guard lock(g_projectMutex);
    CdnDatabase database(true);
    CdnmlDocument parsed;
    if (!database.ParseSceneFile(CdnString::FromUtf8(plain.string()), parsed) || !parsed.GetProject())
      return what + " cannot be read";
    const CdnmlProject& project = *parsed.GetProject();
    for (std::size_t i = 0; i < project.GetShotCount(); ++i)
      if (const CdnmlImagePlane* plane = project.GetShot(i) ? project.GetShot(i)->GetImagePlane() : nullptr)
        names.emplace_back(JobsBaseName(plane->GetImage().ToUtf8()), plane->GetHash().ToUtf8());
  }
  std::error_code ec;
  fs::remove(sent, ec);
  fs::remove(plain, ec);

  const fs::path reference =
      IsJobId(job.reference) && job.reference != id ? fs::path(jobFolder(job.reference)) : fs::path();
  for (const auto& [name, hash] : names) {
    JobPhoto photo{name, {}, {}};
    const auto registered = std::find_if(job.images.begin(), job.images.end(),
                                         [&](const TaveloreFile& file) { return JobsBaseName(file.fileName) == name; });
    std::string key;
    bool found =
        registered != job.images.end() && JobsFetch(storage_, storage_.memberScope(job.member), settings_.bucket, keys,
                                                    registered->storedName, photo.bytes, &key);
    if (found) {
      photo.key = key.rfind("IMAGES/", 0) == 0 ? key.substr(7) : std::string();
    } else if (!reference.empty() && JobsIsPhotoName(name) && fs::is_regular_file(reference / name, ec)) {
      found = cloud::standin::readWholeFile((reference / name).string(), photo.bytes);
      // The key the reference's photo was uploaded under, as its project kept it.
      photo.key = hash;
    }
    if (found) {
      photos.push_back(std::move(photo));
    } else {
      std::printf("tavelore %s: the photo %s of the project is not stored: left out\n", id.c_str(),
                  JobsShown(name).c_str());
      std::fflush(stdout);
    }
  }
  if (photos.empty()) return what + " names no photo the service has";
  return {};
}

namespace {
// The start time of a process (the 22nd field of /proc/<pid>/stat), which
// tells it from a later process of the same id; "" when there is none, or
// it has ended and waits to be reaped.
std::string JobsProcessStart(pid_t pid) {
  std::string stat;
  if (!cloud::standin::readWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return {};
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field, state;
  fields >> state;
  if (state == "Z" || state == "X") return {};
  for (int i = 3; i < 22 && fields >> field; ++i) {}
  return fields ? field : std::string();
}

// The numbers of the fields of a /proc/<pid>/status line ("Uid:", "Gid:").
std::vector<long long> JobsStatusNumbers(const std::string& status, const std::string& name) {
  std::vector<long long> numbers;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream fields(line.substr(name.size()));
    for (long long number; fields >> number;)
      numbers.push_back(number);
    break;
  }
  return numbers;
}

// Why the process is not the batch program this service started for the job,
// as /proc shows it: its arguments name the job's status file; its executable
// is the program (or, for a script, its interpreter runs the program); it is
// the user's (real, effective, saved and file-system ids); it leads its own
// process group. "" when it is.
std::string JobsNotTheJobsBatch(pid_t pid, const std::string& program, const fs::path& status) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string text;
  if (!cloud::standin::readWholeFile(proc + "/status", text)) return "no process " + std::to_string(pid) + " runs";
  const std::vector<long long> users = JobsStatusNumbers(text, "Uid:");
  if (users.size() != 4 ||
      std::any_of(users.begin(), users.end(), [](long long id) { return id != static_cast<long long>(::geteuid()); }))
    return "the process " + std::to_string(pid) + " is not the service user's";
  if (::getpgid(pid) != pid) return "the process " + std::to_string(pid) + " does not lead its own process group";
  std::string line;
  cloud::standin::readWholeFile(proc + "/cmdline", line);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = std::min(line.find('\0', start), line.size());
    arguments.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  std::error_code ec;
  const fs::path executable = fs::read_symlink(proc + "/exe", ec);
  const fs::path wanted = fs::weakly_canonical(program, ec);
  const auto isProgram = [&](const std::string& path) {
    std::error_code failed;
    return !path.empty() && fs::weakly_canonical(path, failed) == wanted && !failed;
  };
  if (ec || !(executable == wanted || (arguments.size() > 1 && isProgram(arguments[1]))))
    return "the process " + std::to_string(pid) + " is not the batch program " + program;
  const auto isSame = [&](const std::string& path) {
    std::error_code failed;
    const fs::path given = fs::weakly_canonical(path, failed);
    return !failed && given == fs::weakly_canonical(status, failed) && !failed;
  };
  bool names = false;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    names = names || (arguments[i] == "--progress" && (arguments[i + 1] == status.string() || isSame(arguments[i + 1])));
  if (!names) return "the process " + std::to_string(pid) + " does not compute this job";
  return {};
}

// The process id recorded in a batch.pid file: a number in the range of
// process ids past 1; false when the text is no such number.
bool JobsRecordedPid(const std::string& text, pid_t& pid) {
  long long number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  long long highest = 4194304;  // the kernel's limit
  std::istringstream limit(JobsReadText("/proc/sys/kernel/pid_max"));
  if (long long read = 0; limit >> read && read > 1) highest = read;
  if (number <= 1 || number >= highest || number > std::numeric_limits<pid_t>::max()) return false;
  pid = static_cast<pid_t>(number);
  return true;
}

// The status file's first line: the batch program's exit status it reported.
bool JobsStatusCode(const fs::path& path, int& code) {
  std::istringstream lines(JobsReadText(path));
  std::string first;
  if (!std::getline(lines, first)) return false;
  while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
    first.pop_back();
  const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), code);
  return ec == std::errc() && end == first.data() + first.size();
}
}  // namespace

std::string TaveloreJobs::process(const std::string& id, const Job& job, bool* cancelled) {
  if (job.images.empty() && job.source.storedName.empty() && job.reference.empty()) return "the tavelore has no photos";
  const fs::path folder = jobFolder(id);
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) return "cannot make the job folder " + folder.string() + ": " + ec.message();
  // Whose part of the store the photos come from and the results go to (a
  // member's own when it was given credentials of its own), kept for a later
  // run of the service that concludes the job.
  const cloud::standin::StorageScope scope = storage_.memberScope(job.member);
  if (scope.isMember() && !JobsWriteText(folder / "member", scope.memberId() + "\n"))
    return "cannot write the job folder " + folder.string();

  // The photos out of the member's part of the object store, those the
  // project sent names, or, for a regeneration, the reference's.
  const std::vector<std::string> keys = storage_.objectKeys(scope, settings_.bucket);
  std::vector<JobPhoto> photos;
  if (!job.source.storedName.empty()) {
    if (std::string reason = sourcePhotos(id, job, keys, photos); !reason.empty()) return reason;
  } else if (!job.images.empty()) {
    for (const TaveloreFile& image : job.images) {
      JobPhoto photo{image.fileName, {}, {}};
      std::string key;
      if (!JobsFetch(storage_, scope, settings_.bucket, keys, image.storedName, photo.bytes, &key))
        return "the photo " + image.fileName + " is not in the storage";
      photo.key = key.rfind("IMAGES/", 0) == 0 ? key.substr(7) : std::string();
      photos.push_back(std::move(photo));
    }
  } else {
    const fs::path computed = fs::path(jobFolder(job.reference)) / (job.reference + ".3dp");
    std::string document;
    if (!IsJobId(job.reference) || job.reference == id || !fs::is_regular_file(computed, ec) ||
        !cloud::standin::readWholeFile(computed.string(), document))
      return "the tavelore " + job.reference + " it computes again has no computed capture";
    if (std::string reason = namedPhotos(id, job, keys, document, "the capture " + job.reference, photos);
        !reason.empty())
      return reason;
  }
  // Each photo under the name the client sent (numbered only when two of
  // the capture's share one), its shot keeping the key it was uploaded under.
  std::vector<std::pair<std::string, std::string>> paths;  // path, storage key
  std::set<std::string> used;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const fs::path path = folder / JobsPhotoName(i, photos[i].fileName, used);
    if (!JobsWriteText(path, photos[i].bytes)) return "cannot write the photo " + path.string();
    paths.emplace_back(path.string(), photos[i].key);
  }

  const fs::path project = folder / (id + ".3dp");
  {
    std::lock_guard lock(g_projectMutex);
    // As the client adds photos: one camera device per photo size, a field of
    // view of 50 degrees, the principal point in the middle.
    constexpr double kFieldOfView = 50.0;
    CdnDatabase database(true);
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> devices;
    for (const auto& [path, key] : paths) {
      auto shot = std::make_unique<CdnShot>();
      const CdnString file = CdnString::FromUtf8(path);
      shot->SetName(CdnString::FromUtf8(fs::path(path).filename().string()));
      if (!shot->SetImageFile(file, ShotPlane) || !shot->SetFrameRange(0, 0, 1) || shot->GetWidth() <= 0 ||
          shot->GetHeight() <= 0)
        return "the photo " + path + " cannot be read";
      shot->SetImageHash(CdnString::FromUtf8(key));
      const std::int32_t width = shot->GetWidth(), height = shot->GetHeight();
      auto device = devices.find({width, height});
      if (device == devices.end()) {
        auto made = std::make_unique<CdnCameraDevice>();
        made->SetName(CdnString::FromUtf8("Camera " + std::to_string(width) + "x" + std::to_string(height)));
        made->SetFilmBack(2, 36.0, 24.0);
        made->SetFieldOfView(1, kFieldOfView);
        made->SetPrincipalPoint(0, 0.0, 0.0);
        made->SetImageSize(width, height);
        const std::int32_t id = database.AddCameraDevice(made.get(), false);
        if (id < 0) return "cannot add a camera device to the project";
        made.release();
        device = devices.emplace(std::make_pair(width, height), id).first;
      }
      CdnCamParam camera;
      camera.focal = (width / 2) / std::tan(kFieldOfView * std::numbers::pi / 360.0);
      camera.aspect = 1.0;
      camera.principalX = width * 0.5;
      camera.principalY = height * 0.5;
      camera.width = width;
      camera.height = height;
      shot->GetCamera().SetCameraDeviceId(device->second);
      shot->GetCamera().SetFrameParam(0, camera);
      if (database.AddShot(shot.get(), false) < 0) return "cannot add the photo " + path + " to the project";
      shot.release();
    }
    // The computed project names its tavelore, which a resubmission refines.
    database.SetProjectId(CdnString::FromUtf8(id));
    if (!database.SaveToFile(CdnString::FromUtf8(project.string()), TexturePng, -1, false, true, nullptr, false))
      return "cannot write the project " + project.string();
  }

  const std::string& program = settings_.batchProgram;
  if (program.empty() || !fs::is_regular_file(program) || ::access(program.c_str(), X_OK) != 0)
    return "the batch program " + (program.empty() ? std::string("(none set)") : program) + " is missing";

  const fs::path status = folder / "status.txt";
  const fs::path log = folder / "batch.log";
  std::vector<std::string> arguments{program,          "--proxy",        std::to_string(settings_.maxPixels),
                                     "--output",       project.string(), "--infile",
                                     project.string(), "--progress",     status.string(),
                                     "--fkp"};
  // A new mesh, a regeneration or one made from the photos sent again,
  // computes the mesh at the quality it asks for, inside the box it gives (the
  // batch program refuses a box that is not one); a capture's first result,
  // and a resubmission's, is a draft of the whole.
  const bool newMesh = !job.firstCapture && job.source.storedName.empty();
  if (newMesh && job.meshQuality > 0) {
    arguments.push_back("--meshquality");
    arguments.push_back(std::to_string(job.meshQuality));
  }
  if (newMesh && !job.meshBox.empty()) {
    arguments.push_back("--meshbbox");
    arguments.push_back(job.meshBox);
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The program's messages go to the job's log; it gets no input.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The service blocks its stop signals for sigwait: the program gets them back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t child = -1;
  int spawned;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
      *cancelled = true;
      return kServiceStopped;
    }
    spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (spawned == 0) {
      jobs_[id].state = State::Running;
      jobs_[id].child = child;
      // Kept for a later start of the service, should this one be killed
      // while the program runs.
      JobsWriteText(folder / "batch.pid", std::to_string(child) + " " + JobsProcessStart(child) + "\n");
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return "the batch program " + program + " cannot be started: " + std::strerror(spawned);

  int exitStatus = 0;
  while (::waitpid(child, &exitStatus, 0) < 0 && errno == EINTR) {}
  bool stopped = false;
  {
    std::lock_guard lock(mutex_);
    jobs_[id].child = -1;
    stopped = stopping_;
  }
  ended_.notify_all();
  return conclude(id, true, exitStatus, stopped, cancelled);
}

std::string TaveloreJobs::conclude(const std::string& id, bool exitKnown, int exitStatus, bool stopped,
                                   bool* cancelled) {
  const fs::path folder = jobFolder(id);
  const fs::path status = folder / "status.txt";
  const fs::path log = folder / "batch.log";
  const fs::path project = folder / (id + ".3dp");
  int step = 0;
  double fraction = 0;
  const bool ended = JobsReadStatus(status, step, fraction) && step == 99 && fraction == 1.0;
  // A program that was not this run's child: its end as its status file reports it.
  int reported = -1;
  if (!exitKnown) {
    if (!ended || !JobsStatusCode(status, reported)) {
      const std::string said = JobsLastLine(log);
      return "the batch program ended while the service was stopped, without reporting its end" +
             (said.empty() ? std::string() : ": " + said);
    }
    if (reported == kBatchCancelled) *cancelled = true;
  }
  const bool failed = exitKnown ? !WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0 : reported != 0;
  if (failed) {
    // The service's stop ends its jobs before their end: cancelled, as is a
    // batch program that reports its cancellation (exit status 3).
    if (exitKnown) *cancelled = stopped || (WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == kBatchCancelled);
    if (stopped) return kServiceStopped;
    // The program's reason is meant for the user; without one, what the
    // service saw of its end.
    if (const std::string reason = JobsStatusReason(status); !reason.empty()) return reason;
    const std::string said = JobsLastLine(log);
    const std::string how = !exitKnown              ? "reported status " + std::to_string(reported)
                            : WIFEXITED(exitStatus) ? "ended with status " + std::to_string(WEXITSTATUS(exitStatus))
                                                    : "was stopped by signal " + std::to_string(WTERMSIG(exitStatus));
    return "the batch program " + how + (said.empty() ? std::string() : ": " + said);
  }
  if (!ended) return "the batch program ended without reporting its end";
  if (!fs::is_regular_file(project)) return "the batch program left no project";
  // The files the project keeps by content key (its mesh package) go to the
  // member's part of the object store under the key its cross-reference
  // gives, as the service keeps them: the client asks whether they are
  // stored before it fetches.
  std::string member = JobsReadText(folder / "member");
  while (!member.empty() && (member.back() == '\n' || member.back() == '\r'))
    member.pop_back();
  const cloud::standin::StorageScope scope(member);
  std::error_code ec;
  const fs::path side = folder / id;
  for (fs::directory_iterator it(side, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string bytes;
    if (!JobsIsContentKey(name) || !it->is_regular_file() || !cloud::standin::readWholeFile(it->path().string(), bytes))
      continue;
    storage_.putObject(scope, settings_.bucket, "2.1.0/XREF/" + name, bytes);
  }
  return {};
}

void TaveloreJobs::follow(const std::string& id, pid_t pid, const std::string& started) {
  // Not this process's child: it is watched until it has gone (or only
  // waits to be reaped by another).
  // The service's stop ends it as it ends its own children.
  while (JobsProcessStart(pid) == started) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(200));
  }
  bool stopped = false;
  {
    std::lock_guard lock(mutex_);
    jobs_[id].adopted = -1;
    stopped = stopping_;
  }
  ended_.notify_all();
  bool cancelled = false;
  const std::string reason = stopped ? std::string(kServiceStopped) : conclude(id, false, 0, false, &cancelled);
  finish(id, reason, stopped || (cancelled && !reason.empty()));
}

void TaveloreJobs::takeUpUnfinished() {
  std::error_code ec;
  std::vector<std::string> unfinished;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(settings_.dataFolder) / "jobs", ec)) {
    const std::string id = entry.path().filename().string();
    Job recorded;
    if (IsJobId(id) && entry.is_directory(ec) && !entry.is_symlink(ec) && !loadFinished(id, recorded))
      unfinished.push_back(id);
  }
  std::sort(unfinished.begin(), unfinished.end());
  for (const std::string& id : unfinished) {
    const fs::path folder = jobFolder(id);
    std::istringstream line(JobsReadText(folder / "batch.pid"));
    std::string number, started;
    if (!(line >> number >> started)) {
      // Stopped while its photos were prepared: its program never ran.
      finish(id, "the service was stopped before it computed the capture", false);
      continue;
    }
    // The file is only believed of a process that is this job's batch
    // program: no other process is followed, nor its group signalled.
    pid_t pid = 0;
    std::string ignored;
    if (!JobsRecordedPid(number, pid))
      ignored = "it names no process id in range (" + number + ")";
    else if (JobsProcessStart(pid) == started)
      ignored = JobsNotTheJobsBatch(pid, settings_.batchProgram, folder / "status.txt");
    if (!ignored.empty()) {
      std::printf("tavelore %s: its batch.pid file was ignored: %s\n", id.c_str(), ignored.c_str());
      std::fflush(stdout);
    } else if (JobsProcessStart(pid) == started) {
      std::printf("tavelore %s: its batch program %d still runs: followed again\n", id.c_str(), static_cast<int>(pid));
      std::fflush(stdout);
      std::lock_guard lock(mutex_);
      Job& job = jobs_[id];
      job.state = State::Running;
      job.adopted = pid;
      job.adoptedStart = started;
      // It counts among its member's running jobs.
      job.member = JobsReadText(folder / "member");
      while (!job.member.empty() && (job.member.back() == '\n' || job.member.back() == '\r'))
        job.member.pop_back();
      m_threads.emplace(id, std::thread([this, id, pid, started] { follow(id, pid, started); }));
      continue;
    }
    bool cancelled = false;
    const std::string reason = conclude(id, false, 0, false, &cancelled);
    finish(id, reason, cancelled && !reason.empty());
  }
}

std::string TaveloreJobs::keyedFileTavelore(const std::string& key,
                                            const std::function<bool(const std::string& tavelore)>& mine) {
  if (!JobsIsContentKey(key)) return {};
  std::lock_guard lock(mutex_);
  std::error_code ec;
  const fs::path jobs = fs::path(settings_.dataFolder) / "jobs";
  for (fs::directory_iterator it(jobs, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (!IsJobId(id) || !mine(id)) continue;
    const Job* job = findJob(id);
    if (!job || job->state != State::Done) continue;
    const fs::path file = it->path() / id / key;
    if (fs::is_regular_file(file, ec) && !fs::is_symlink(file, ec)) return id;
  }
  return {};
}

}  // namespace standin

}  // namespace processing
}  // namespace zp
