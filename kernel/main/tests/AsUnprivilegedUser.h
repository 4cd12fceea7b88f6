// File rights as an ordinary user sees them, for tests that run as root
// (root writes through any file mode). While an AsUnprivilegedUser lives,
// the process's effective user and group are "nobody"'s, with no
// supplementary groups, so that every file-system call is checked as that
// user's; the real ids stay root's and the destructor takes root back.
// Run as another user, it changes nothing: that user's rights bind already.
// Glibc changes the ids of every thread of the process together.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test_rights {

class AsUnprivilegedUser {
public:
  AsUnprivilegedUser() {
    if (::geteuid() != 0) {
      m_uid = ::geteuid();
      m_gid = ::getegid();
      return;
    }
    const passwd* user = ::getpwnam("nobody");
    if (!user) {
      m_failure = "no user \"nobody\"";
      return;
    }
    m_uid = user->pw_uid;
    m_gid = user->pw_gid;
    const int count = ::getgroups(0, nullptr);
    m_groups.resize(count > 0 ? std::size_t(count) : 0);
    if (count > 0) ::getgroups(count, m_groups.data());
    if (::setgroups(0, nullptr) != 0 || ::setegid(m_gid) != 0 || ::seteuid(m_uid) != 0) {
      m_failure = "cannot act as the user \"nobody\"";
      Restore();
      return;
    }
    m_dropped = true;
  }
  ~AsUnprivilegedUser() { Restore(); }
  AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
  AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

  // Empty when the rights of an ordinary user bind now.
  const std::string& Failure() const { return m_failure; }
  // The user whose rights bind (for chown of the test's files).
  uid_t Uid() const { return m_uid; }
  gid_t Gid() const { return m_gid; }

private:
  void Restore() {
    if (::geteuid() == 0 || !m_dropped) return;
    m_dropped = false;
    if (::seteuid(0) == 0) {
      ::setegid(0);
      ::setgroups(m_groups.size(), m_groups.data());
    }
  }

  uid_t m_uid = 0;
  gid_t m_gid = 0;
  std::vector<gid_t> m_groups;
  bool m_dropped = false;
  std::string m_failure;
};

// The user "nobody" that AsUnprivilegedUser acts as when run as root, else
// the current user: the owner the test gives the files it means to change.
inline bool UnprivilegedOwner(uid_t* uid, gid_t* gid) {
  if (::geteuid() != 0) {
    *uid = ::geteuid();
    *gid = ::getegid();
    return true;
  }
  const passwd* user = ::getpwnam("nobody");
  if (!user) return false;
  *uid = user->pw_uid;
  *gid = user->pw_gid;
  return true;
}

}  // namespace test_rights
