// Per-thread locale selection for text conversion and number formatting.
// The process locale (setlocale) is never changed: a CdnLocaleScope installs
// a locale for the calling thread only (uselocale) and restores the previous
// one on destruction.
#pragma once

#include <locale.h>

// LC_CTYPE of the user's default locale (locale name "", i.e. the current
// LC_ALL / LC_CTYPE / LANG environment), cached per thread and rebuilt when
// those variables change; the "C" locale when the environment names a locale
// that is not installed. Never null.
locale_t CdnUserCtypeLocale();

// The "C" locale for every category. Never null.
locale_t CdnCLocale();

class CdnLocaleScope {
public:
  explicit CdnLocaleScope(locale_t loc) : m_previous(uselocale(loc)) {}
  ~CdnLocaleScope() { uselocale(m_previous); }
  CdnLocaleScope(const CdnLocaleScope&) = delete;
  CdnLocaleScope& operator=(const CdnLocaleScope&) = delete;

private:
  locale_t m_previous;
};
