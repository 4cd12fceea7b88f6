// Pipes to child programs: posix_spawnp with an argument vector, no shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "interchange/components/iff/IffEngine.h"
#include "interchange/components/iff/Kessin/KessinFile.h"
#include "interchange/components/iff/Kessin/KessinSearch.h"

// Runs child programs and wraps a pipe to one in a KessinFile, so the engine reads a program's
// output or writes its input as a stream. kessinOpenTrusted sorts a name by its prefix and passes
// it to kessinOpenCommand, kessinOpenDescriptor or kessinOpen. kessinOpenCommand makes the pipe,
// and kessinRunCommand starts the child on one end. The child's id is kept in the handle, whose
// close waits for it.
extern char** environ;

// A negative input or output leaves the child with this process's own standard stream. The caller
// must wait for the returned pid.
pid_t kessinRunCommand(int input, const std::vector<std::string>& argv, int output) {
  if (argv.empty() || argv[0].empty()) {
    iffSetError(24);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  std::vector<char*> args;
  // The pointers borrow argv's strings, so argv must stay unchanged until the spawn returns.
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno.
  if (rc != 0) {
    iffSetSystemError(rc);
    iffSetError(40);
    return -1;
  }
  return pid;
}

// Returns 0 once the child has ended, whatever its exit status; -1 means it could not be started
// or waited for.
int kessinSystem(const std::vector<std::string>& argv) {
  const pid_t pid = kessinRunCommand(-1, argv, -1);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return 0;
}

KessinFile* kessinOpenCommand(const std::vector<std::string>& argv, const char* mode) {
  const int value = kessinModeValue(mode);
  if (argv.empty() || argv[0].empty() || value == 0) {
    iffSetError(24);
    return nullptr;
  }
  int fds[2];
  // Close-on-exec keeps our end out of the child; the copy dup2 makes on descriptor 0 or 1 stays
  // open there.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    iffSetSystemError(errno);
    iffSetError(40);
    return nullptr;
  }
  const bool reading = value == 1;
  const int ours = reading ? fds[0] : fds[1];
  const int theirs = reading ? fds[1] : fds[0];
  const pid_t pid = reading ? kessinRunCommand(-1, argv, theirs) : kessinRunCommand(theirs, argv, -1);
  ::close(theirs);
  if (pid < 0) {
    ::close(ours);
    return nullptr;
  }
  std::string text;
  for (const std::string& a : argv)
    text += (text.empty() ? "" : " ") + a;
  KessinFile* f = kessinOpenDescriptor(ours, mode, true, text.c_str());
  if (!f) {
    ::close(ours);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return nullptr;
  }
  f->child = pid;
  return f;
}

KessinFile* kessinOpenTrusted(const char* name, const char* mode) {
  if (!name || !*name || kessinModeValue(mode) == 0) {
    iffSetError(24);
    return nullptr;
  }
  std::string text = name;
  if (text[0] == '|') text = "pipe:" + text.substr(1);
  // A one-character prefix, as in "a:b", is not looked up as a driver.
  if (text.size() >= 2 && text[1] == ':') return kessinOpen(text.c_str(), mode);
  if (text.rfind("fd:", 0) == 0) {
    char* end = nullptr;
    const long fd = std::strtol(text.c_str() + 3, &end, 10);
    // Rejects "fd:" without digits and trailing text as in "fd:3x"; the upper bound keeps the cast
    // to int exact.
    if (end == text.c_str() + 3 || *end || fd < 0 || fd > 1 << 20) {
      iffSetError(24);
      return nullptr;
    }
    KessinFile* f = kessinOpenDescriptor(static_cast<int>(fd), mode, true, name);
    if (f && kessinModeValue(mode) == 1) {
      // Reading needs one byte to be there; it is pushed back.
      char first = 0;
      if (kessinRead(f, &first, 1) != 1) {
        f->ownsFd = false;
        kessinClose(f);
        // Set after the close, which puts back the earlier error code.
        iffSetSystemError(ENOENT);
        iffSetError(40);
        return nullptr;
      }
      kessinUnread(f, &first, 1);
    }
    return f;
  }
  if (text.rfind("pipe:", 0) == 0) {
    const std::string command = text.substr(5);
    if (command.find_first_of("<>|;&$`") != std::string::npos) {
      iffSetError(24);
      return nullptr;
    }
    // Quotes have no meaning here: a "b c" becomes three arguments.
    std::vector<std::string> argv;
    size_t at = command.find_first_not_of(" \t");
    while (at != std::string::npos) {
      const size_t stop = command.find_first_of(" \t", at);
      argv.push_back(command.substr(at, stop - at));
      at = stop == std::string::npos ? stop : command.find_first_not_of(" \t", stop);
    }
    return kessinOpenCommand(argv, mode);
  }
  if (text.rfind("mem:", 0) == 0) {
    iffSetError(24);
    return nullptr;
  }
  const size_t colon = text.find(':');
  // A colon after a slash belongs to the path, as in "dir/a:b".
  if (colon != std::string::npos && text.find('/') > colon) {
    std::string driver = text.substr(0, colon);
    // "x@drv:/a" gives driver "drv" and path "/a".
    if (const size_t atSign = driver.find('@'); atSign != std::string::npos) driver = driver.substr(atSign + 1);
    const std::string path = text.substr(colon + 1);
    // Without a matching driver the prefix is dropped and the rest is opened as a path.
    if (auto folder = kessinFindDriver(driver.c_str()))
      return kessinOpenCommand({*folder + driver, kessinModeValue(mode) == 1 ? "read" : "write", path}, mode);
    return kessinOpen(path.c_str(), mode);
  }
  return kessinOpen(text.c_str(), mode);
}
