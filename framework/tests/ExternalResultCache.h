#pragma once
// Running an outside program (a converter, a checker, a reference reader) from
// a test, with its result kept for the next identical run.
//
// A test suite and its sanitizer twin start the same outside programs on the
// same inputs. When the variable DN_EXTERNAL_CACHE names a folder (the test
// registration sets it), a run is keyed by the program's identity (path,
// size, modification time), the command with every declared input replaced by
// its content's hash and every declared output by its position (commands name
// their files by absolute paths: the working folder is no part of it). The first run
// stores its exit status, its output (stdout and stderr) and its output files;
// an identical run later restores them instead of starting the program. A lock
// per key makes a concurrent identical run wait for the first one's result.
// Only the outside program's work is reused: the code under test runs every
// time. Without the variable, or for a program not found, the command just
// runs.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace dntest {

struct ExternalRun {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string output;
};

namespace external_detail {

inline std::string ReadAll(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Two FNV-1a hashes of the bytes (different seeds and primes), as 32 hex digits.
inline std::string Hash(const std::string& bytes) {
  std::uint64_t a = 14695981039346656037ull, b = 0x84222325cbf29ce4ull;
  for (unsigned char c : bytes) {
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The program the command starts (its first word after variable settings,
// looked up in PATH), with its size and modification time; empty when not
// found.
inline std::string ProgramIdentity(const std::string& command) {
  std::string word;
  for (std::size_t start = command.find_first_not_of(" \t"); start != std::string::npos;) {
    const std::size_t end = command.find_first_of(" \t", start);
    word = command.substr(start, end - start);
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0 || word.find_first_of("'\"/") < equals) break;
    word.clear();
    start = end == std::string::npos ? end : command.find_first_not_of(" \t", end);
  }
  if (word.empty()) return {};
  if (!word.empty() && (word.front() == '\'' || word.front() == '"')) word = word.substr(1, word.size() - 2);
  std::vector<std::string> candidates;
  if (word.find('/') != std::string::npos) {
    candidates.push_back(word);
  } else if (const char* path = std::getenv("PATH")) {
    const std::string dirs = path;
    for (std::size_t at = 0; at <= dirs.size();) {
      const std::size_t end = std::min(dirs.find(':', at), dirs.size());
      candidates.push_back(dirs.substr(at, end - at) + "/" + word);
      at = end + 1;
    }
  }
  for (const std::string& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(c.c_str(), X_OK) == 0)
      return c + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
  }
  return {};
}

inline ExternalRun RunDirect(const std::string& command) {
  ExternalRun run;
  FILE* pipe = ::popen(("( " + command + " ) 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace external_detail

// What of an input's bytes the key holds: all of them unless a test names
// parts (a creation time) that cannot change the program's result.
using ExternalKeyContent = std::string (*)(std::string bytes);

// Runs the command through the shell. `inputs` are the files it reads (their
// content, through keyContent when given, is part of the key), `outputs` the
// files it writes (restored from the cache, or removed when the first run did
// not make them).
inline ExternalRun RunExternal(const std::string& command, const std::vector<std::string>& inputs = {},
                               const std::vector<std::string>& outputs = {}, ExternalKeyContent keyContent = nullptr) {
  namespace fs = std::filesystem;
  using namespace external_detail;
  const char* root = std::getenv("DN_EXTERNAL_CACHE");
  const std::string program = root && *root ? ProgramIdentity(command) : std::string();
  if (program.empty()) return RunDirect(command);

  // The key: the program, the command with the files' paths replaced (the
  // longer first) and the inputs' hashes in order.
  std::string keyed = command, hashes;
  std::vector<std::pair<std::string, std::string>> placeholders;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    placeholders.emplace_back(outputs[i], "@out" + std::to_string(i));
  for (const std::string& input : inputs) {
    bool found = false;
    std::string bytes = ReadAll(input, found);
    const std::string hash = ":" + Hash(keyContent ? keyContent(std::move(bytes)) : bytes);
    auto same = std::find_if(placeholders.begin(), placeholders.end(), [&](const auto& p) { return p.first == input; });
    if (same == placeholders.end()) same = placeholders.insert(placeholders.end(), {input, "@in"});
    same->second += found ? hash : ":absent";
    hashes += (found ? hash : ":absent") + "\n";
  }
  for (auto& placeholder : placeholders)
    placeholder.second += "@";
  std::sort(placeholders.begin(), placeholders.end(),
            [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
  for (const auto& [path, mark] : placeholders)
    ReplaceAll(keyed, path, mark);
  // The files' paths in the stored output, by position.
  std::vector<std::pair<std::string, std::string>> textMarks;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    textMarks.emplace_back(outputs[i], "@out" + std::to_string(i) + "@");
  for (std::size_t i = 0; i < inputs.size(); ++i)
    textMarks.emplace_back(inputs[i], "@in" + std::to_string(i) + "@");
  std::sort(textMarks.begin(), textMarks.end(),
            [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
  std::error_code ec;
  const std::string key = program + "\n" + keyed + "\n" + hashes;

  const fs::path entry = fs::path(root) / Hash(key);
  fs::create_directories(root, ec);
  const int lock = ::open((entry.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return RunDirect(command);
  ::flock(lock, LOCK_EX);

  ExternalRun run;
  bool found = false;
  const std::string storedKey = ReadAll((entry / "key").string(), found);
  if (found && storedKey == key) {
    bool ok = true;
    run.status = std::atoi(ReadAll((entry / "status").string(), ok).c_str());
    run.output = ReadAll((entry / "output").string(), ok);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const fs::path stored = entry / ("out" + std::to_string(i));
      fs::remove(outputs[i], ec);
      if (fs::exists(stored)) fs::copy_file(stored, outputs[i], ec);
    }
    for (const auto& [path, mark] : textMarks)
      ReplaceAll(run.output, mark, path);
  } else {
    run = RunDirect(command);
    if (run.status < 0) {
      ::flock(lock, LOCK_UN);
      ::close(lock);
      return run;
    }
    // Stored in a new folder, renamed into place when complete.
    const fs::path fresh = entry.string() + ".new";
    fs::remove_all(fresh, ec);
    fs::create_directories(fresh, ec);
    std::string output = run.output;
    for (const auto& [path, mark] : textMarks)
      ReplaceAll(output, path, mark);
    bool stored = WriteAll((fresh / "status").string(), std::to_string(run.status)) &&
                  WriteAll((fresh / "output").string(), output);
    for (std::size_t i = 0; stored && i < outputs.size(); ++i)
      if (fs::exists(outputs[i])) stored = fs::copy_file(outputs[i], fresh / ("out" + std::to_string(i)), ec);
    stored = stored && WriteAll((fresh / "key").string(), key);
    fs::remove_all(entry, ec);
    if (stored) fs::rename(fresh, entry, ec);
    fs::remove_all(fresh, ec);
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return run;
}

}  // namespace dntest
