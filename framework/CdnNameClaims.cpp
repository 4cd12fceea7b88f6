#include "framework/CdnNameClaims.h"

#include "framework/CdnNameWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxNames = 1000;

// The walk reached the empty file a claim made, still there as made and the
// user's.
bool ReachesClaimAsMade(CdnNameWalk& walk, const std::string& path, dev_t device, ino_t inode) {
  struct stat info {};
  return walk.Walk(path) && !walk.Name().empty() && walk.Stat(info) && S_ISREG(info.st_mode) && info.st_size == 0 &&
         info.st_uid == ::getuid() && info.st_dev == device && info.st_ino == inode;
}

}  // namespace

CdnNameClaims::~CdnNameClaims() { Release(); }

std::string CdnNameClaims::Claim(const std::string& path, std::string* failure) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // "~" goes before the last extension of the file name ("a.b.3dp" gives
  // "a.b~.3dp"), at the end when it has none.
  const std::size_t cut = dot != std::string::npos && dot >= nameStart ? dot : path.size();
  std::string stem = path.substr(0, cut);
  const std::string suffix = path.substr(cut);
  std::string candidate = path;
  for (int attempt = 0; attempt < kMaxNames; ++attempt) {
    CdnNameWalk walk;
    if (!walk.Walk(candidate) || walk.Name().empty()) {
      if (failure) *failure = walk.Failure().empty() ? std::strerror(EISDIR) : walk.Failure();
      return std::string();
    }
    // Made only where nothing is: whoever takes the name between the look
    // and the make keeps it, and the claim goes on to the next name.
    const int file = walk.Open(O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (file >= 0) {
      struct stat info {};
      const bool known = ::fstat(file, &info) == 0;
      ::close(file);
      if (known) m_claims.push_back({candidate, info.st_dev, info.st_ino});
      return candidate;
    }
    if (errno != EEXIST) {
      if (failure) *failure = std::strerror(errno);
      return std::string();
    }
    stem += '~';
    candidate = stem + suffix;
  }
  if (failure) *failure = "every name made from it is taken";
  return std::string();
}

bool CdnNameClaims::IsUnused(const std::string& path) const {
  for (const Claimed& claim : m_claims) {
    if (claim.path != path) continue;
    CdnNameWalk walk;
    return ReachesClaimAsMade(walk, path, claim.device, claim.inode);
  }
  return false;
}

void CdnNameClaims::Release(const std::function<bool(const std::string& path)>& keep) {
  for (std::size_t i = m_claims.size(); i-- > 0;) {
    if (keep && keep(m_claims[i].path)) continue;
    const Claimed claim = m_claims[i];
    m_claims.erase(m_claims.begin() + static_cast<std::ptrdiff_t>(i));
    CdnNameWalk walk;
    if (ReachesClaimAsMade(walk, claim.path, claim.device, claim.inode)) walk.RemoveEntry(walk.Name());
  }
}
