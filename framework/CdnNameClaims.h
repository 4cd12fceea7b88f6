// CdnNameClaims: names taken at once for files written later (a computed
// result that arrives minutes after its launch). A claim is an empty file
// made through the walk only where nothing is (O_EXCL), at the name asked or,
// when something holds it (a file, a folder, a link, another copy's claim),
// at the next name with "~" before the extension. A claim is given back by
// removing its file only while it is still the empty file made, the user's:
// a result written there (another file) stays.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class CdnNameClaims {
public:
  CdnNameClaims() = default;
  // Gives back every claim still unused.
  ~CdnNameClaims();
  CdnNameClaims(const CdnNameClaims&) = delete;
  CdnNameClaims& operator=(const CdnNameClaims&) = delete;

  // Takes path, or the first free name made from it with "~" added before
  // the extension; the name taken. "" when nothing can be made there, with
  // *failure saying why.
  std::string Claim(const std::string& path, std::string* failure);
  // True when path is a claim of these whose empty file is still as made.
  bool IsUnused(const std::string& path) const;
  // Gives back every claim for which keep is false (all without keep): its
  // file removed while still the empty file made, the claim forgotten.
  void Release(const std::function<bool(const std::string& path)>& keep = nullptr);

private:
  struct Claimed {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<Claimed> m_claims;
};
