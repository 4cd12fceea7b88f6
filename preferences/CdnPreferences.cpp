#include "preferences/CdnPreferences.h"

#include "framework/CdnSystemInfo.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QByteArray>

namespace zp {
inline namespace preferences {

const std::vector<CdnPreferences::Field>& CdnPreferences::GetFields() {
  static const std::vector<Field> fields = {
#define DN_PREFERENCE_FIELD(type, name, def, group, reset) \
  Field{#name, group, reset, Member(&CdnPreferences::m_##name)},
      DN_PREFERENCE_LIST(DN_PREFERENCE_FIELD)
#undef DN_PREFERENCE_FIELD
  };
  return fields;
}

std::int32_t CdnPreferences::CacheSizeForMemory(std::uint64_t physicalBytes) {
  const std::uint64_t mebibytes = (physicalBytes >> 20) + 1;
  if (mebibytes < 128) return 0;
  if (mebibytes < 256) return 25;
  if (mebibytes < 512) return 50;
  return 75;
}

CdnPreferences::CdnPreferences() { Reset(); }

CdnPreferences::~CdnPreferences() = default;

void CdnPreferences::Reset() {
#define DN_PREFERENCE_RESET(type, name, def, group, reset) \
  if constexpr (reset == kResetDefault) m_##name = def;
  DN_PREFERENCE_LIST(DN_PREFERENCE_RESET)
#undef DN_PREFERENCE_RESET
  m_CacheSize = CacheSizeForMemory(CdnPhysicalMemoryBytes());
  m_WorkingDir = GetTempDirectory(true);
  CdnString programFolder = GetModuleDirectory();
  if (!programFolder.IsEmpty() && programFolder[programFolder.GetLength() - 1] == u'/')
    programFolder = programFolder.Left(programFolder.GetLength() - 1);
  m_StyleSheetFile = programFolder + CdnString(u"/style.qss");
}

bool CdnPreferences::HasSameValues(const CdnPreferences& other) const {
  for (const Field& field : GetFields()) {
    const bool same = std::visit([&](auto member) { return this->*member == other.*member; }, field.member);
    if (!same) return false;
  }
  return true;
}

QByteArray XorWithKey(const QByteArray& data, const QByteArray& key) {
  if (key.isEmpty()) return data;
  QByteArray result(data.size(), '\0');
  for (qsizetype i = 0; i < data.size(); ++i)
    result[i] = static_cast<char>(data[i] ^ key[i % key.size()]);
  return result;
}

}  // namespace preferences
}  // namespace zp
