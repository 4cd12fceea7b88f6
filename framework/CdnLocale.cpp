#include "framework/CdnLocale.h"

#include <cstdlib>
#include <string>

namespace {

std::string EnvironmentKey() {
  std::string key;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    key += value ? value : "";
    key += '\x1f';
  }
  return key;
}

// newlocale("") reads the environment, which is costly; the result is kept
// per thread until the environment names another locale.
struct CachedUserLocale {
  std::string key;
  locale_t loc = static_cast<locale_t>(nullptr);
  ~CachedUserLocale() {
    if (loc) freelocale(loc);
  }
};

}  // namespace

locale_t CdnUserCtypeLocale() {
  thread_local CachedUserLocale cache;
  std::string key = EnvironmentKey();
  if (!cache.loc || key != cache.key) {
    if (cache.loc) freelocale(cache.loc);
    cache.loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!cache.loc) cache.loc = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    cache.key = std::move(key);
  }
  return cache.loc ? cache.loc : LC_GLOBAL_LOCALE;
}

locale_t CdnCLocale() {
  // Created once and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c ? c : LC_GLOBAL_LOCALE;
}
