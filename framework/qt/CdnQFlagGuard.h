// Sets a re-entrancy flag for the lifetime of the guard: the command-bound
// widgets hold their flag while they refresh, so that the signals their own
// value changes emit are not taken for user changes.
#pragma once

class CdnQFlagGuard {
public:
  explicit CdnQFlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
  ~CdnQFlagGuard() { m_flag = false; }
  CdnQFlagGuard(const CdnQFlagGuard&) = delete;
  CdnQFlagGuard& operator=(const CdnQFlagGuard&) = delete;

private:
  bool& m_flag;
};
