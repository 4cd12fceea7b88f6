// A table of the faults a user's disk gives a writer: a disk with 0, 4, 8
// or 12 KB free, a read-only folder, a missing parent folder and an output
// that is a folder, each with and without an existing destination. Each case
// runs in a child process with a mount namespace of its own, on a small
// tmpfs (filled up to the free space asked for, remounted read-only); where
// mounting is refused, the free space is a file-size limit (RLIMIT_FSIZE)
// and the read-only folder a folder without write permission (skipped for
// root, whom permissions do not stop). The child reports what the writer
// left: its exit status and message, the destination's bytes and the files
// that were not there before.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace disk_faults {

namespace fs = std::filesystem;

enum class Fault { Free0, Free4, Free8, Free12, ReadOnlyFolder, MissingParent, OutputIsFolder };

struct Case {
  Fault fault;
  bool existing;  // a destination is there before the write

  std::string Name() const {
    static const char* const names[] = {"Free0KB",  "Free4KB",       "Free8KB",       "Free12KB",
                                        "ReadOnly", "MissingParent", "OutputIsFolder"};
    return std::string(names[static_cast<int>(fault)]) + (existing ? "_Existing" : "_New");
  }
  bool IsSpace() const { return fault <= Fault::Free12; }
  long FreeBytes() const { return 4096L * static_cast<int>(fault); }
};

// Every fault with and without a destination (a missing folder holds none;
// an output that is a folder is one).
inline std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (Fault f : {Fault::Free0, Fault::Free4, Fault::Free8, Fault::Free12, Fault::ReadOnlyFolder})
    for (bool existing : {false, true})
      cases.push_back({f, existing});
  cases.push_back({Fault::MissingParent, false});
  cases.push_back({Fault::OutputIsFolder, true});
  return cases;
}

inline std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.Name(); }

// What a writer answers: its exit status (0 for success) and its message.
struct Answer {
  int exitCode = 0;
  std::string message;
};

// What the child saw.
struct Outcome {
  std::string skipped;  // why the case could not be set up; empty when it ran
  std::string how;      // "tmpfs" or "rlimit"
  int exitCode = -1;
  std::string message;
  bool destinationExists = false;
  bool destinationIsFolder = false;
  std::string destinationBytes;
  std::vector<std::string> strays;  // new names in the output folder and its disk
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

// Every path under root, relative to it.
inline std::set<std::string> Listing(const std::string& root) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    names.insert(fs::relative(it->path(), root, error).string());
  return names;
}

// Runs argv with standard output and error through a pipe; the exit status,
// or 128 + the signal that ended it.
inline Answer RunProgram(const std::vector<std::string>& argv) {
  Answer answer;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    answer.message.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return {-1, "fork failed"};
  answer.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return answer;
}

// Sets up the case under scratch/<case>, runs write(destination) in a child
// and answers what it left. prepare(folder) writes the inputs the writer
// reads beside its output (they count as used space and are no strays).
inline Outcome Run(const Case& c, const std::string& scratch, const std::string& destinationName,
                   const std::string& oldBytes, const std::function<void(const std::string&)>& prepare,
                   const std::function<Answer(const std::string&)>& write) {
  const std::string root = scratch + "/" + c.Name();
  const std::string report = root + ".report";
  fs::create_directories(root);
  fs::create_directories(report);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto finish = [&](const std::string& skipped) {
      WriteAll(report + "/skipped", skipped);
      ::_exit(0);
    };
    const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
    WriteAll(report + "/how", mounted ? "tmpfs" : "rlimit");
    const std::string folder = root + "/out";
    const std::string destination =
        c.fault == Fault::MissingParent ? root + "/missing/below/" + destinationName : folder + "/" + destinationName;
    fs::create_directories(folder);
    prepare(folder);
    if (c.fault == Fault::OutputIsFolder)
      fs::create_directories(destination);
    else if (c.existing && c.fault != Fault::MissingParent && !WriteAll(destination, oldBytes))
      finish("cannot write the existing destination");
    rlim_t limit = RLIM_INFINITY;
    if (c.IsSpace()) {
      if (mounted) {
        // Fill the disk up to the free space asked for (tmpfs counts pages).
        struct statvfs disk;
        if (::statvfs(root.c_str(), &disk) != 0) finish("statvfs failed");
        const long available = static_cast<long>(disk.f_bavail * disk.f_frsize);
        if (available < c.FreeBytes()) finish("the disk is too small for the inputs");
        if (!WriteAll(root + "/filler", std::string(static_cast<size_t>(available - c.FreeBytes()), 'f')))
          finish("cannot fill the disk");
        if (::statvfs(root.c_str(), &disk) != 0 || static_cast<long>(disk.f_bavail * disk.f_frsize) != c.FreeBytes())
          finish("the disk's free space is not what was asked");
      } else {
        limit = static_cast<rlim_t>(c.FreeBytes());
      }
    }
    if (c.fault == Fault::ReadOnlyFolder) {
      if (mounted) {
        if (::mount("tmpfs", root.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") != 0)
          finish(std::string("cannot remount read-only: ") + std::strerror(errno));
      } else if (::geteuid() == 0) {
        finish("no mount namespace, and permissions do not stop root: no read-only folder to test");
      } else {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      }
    }
    const std::set<std::string> before = Listing(root);
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (limit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = saved;
      small.rlim_cur = limit;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    const Answer answer = write(destination);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    WriteAll(report + "/exit", std::to_string(answer.exitCode));
    WriteAll(report + "/message", answer.message);
    std::error_code error;
    const auto status = fs::symlink_status(destination, error);
    WriteAll(report + "/destination", fs::is_directory(status)      ? "folder"
                                      : fs::is_regular_file(status) ? "file"
                                      : fs::exists(status)          ? "other"
                                                                    : "none");
    if (fs::is_regular_file(status)) WriteAll(report + "/bytes", ReadAll(destination));
    std::string strays;
    for (const std::string& name : Listing(root))
      if (!before.count(name) && name != fs::relative(destination, root).string()) strays += name + "\n";
    WriteAll(report + "/strays", strays);
    ::_exit(0);
  }
  Outcome outcome;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    outcome.skipped = "the case's process failed";
    return outcome;
  }
  outcome.skipped = ReadAll(report + "/skipped");
  outcome.how = ReadAll(report + "/how");
  if (!outcome.skipped.empty()) return outcome;
  outcome.exitCode = std::stoi(ReadAll(report + "/exit"));
  outcome.message = ReadAll(report + "/message");
  const std::string kind = ReadAll(report + "/destination");
  outcome.destinationExists = kind != "none";
  outcome.destinationIsFolder = kind == "folder";
  outcome.destinationBytes = ReadAll(report + "/bytes");
  std::string strays = ReadAll(report + "/strays");
  for (size_t start = 0, end; (end = strays.find('\n', start)) != std::string::npos; start = end + 1)
    outcome.strays.push_back(strays.substr(start, end - start));
  return outcome;
}

// The reasons a message may give for the case's fault.
inline std::vector<std::string> Reasons(const Case& c, const Outcome& o) {
  switch (c.fault) {
    case Fault::ReadOnlyFolder: return {"Read-only file system", "Permission denied"};
    case Fault::MissingParent: return {"No such file or directory"};
    case Fault::OutputIsFolder: return {"Is a directory"};
    default: return {o.how == "tmpfs" ? "No space left on device" : "File too large"};
  }
}

// The write failed as it must: the exit status, a message naming the
// destination and the reason (unless checkMessage is false: a library call
// that answers only true or false), the destination as it was, nothing else
// left.
inline void ExpectRefused(const Case& c, const Outcome& o, int exitCode, const std::string& destinationName,
                          const std::string& oldBytes, bool checkMessage = true) {
  EXPECT_EQ(o.exitCode, exitCode) << o.message;
  if (checkMessage) {
    EXPECT_NE(o.message.find(destinationName), std::string::npos) << o.message;
    bool named = false;
    for (const std::string& reason : Reasons(c, o))
      named = named || o.message.find(reason) != std::string::npos;
    EXPECT_TRUE(named) << "no reason for " << c.Name() << " in: " << o.message;
  }
  if (c.fault == Fault::OutputIsFolder) {
    EXPECT_TRUE(o.destinationIsFolder);
  } else if (c.existing && c.fault != Fault::MissingParent) {
    EXPECT_TRUE(o.destinationExists && !o.destinationIsFolder);
    EXPECT_EQ(o.destinationBytes, oldBytes);
  } else {
    EXPECT_FALSE(o.destinationExists);
  }
  EXPECT_TRUE(o.strays.empty()) << o.strays.front();
}

}  // namespace disk_faults
