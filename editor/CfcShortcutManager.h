// CfcShortcutManager: the editor's shortcut table: its 71 default entries
// (command shortcuts, navigation chords and the tools' private keys) and the
// navigation presets of the shortcut editor's navigation-style choice.
#pragma once

#include "preferences/CdnShortcutManager.h"

namespace zp {
inline namespace editor {

class CfcShortcutManager : public CdnShortcutManager {
public:
  // The defaults, then the user's saved texts.
  CfcShortcutManager();
  ~CfcShortcutManager() override;

  // Adds the default entries; ids already present are left as they are.
  void FillDefaults() override;
  // 0 "Default", 2 and 3 rebind Pan, Orbit and Dolly (quietly taking the
  // chord from an editable holder); 1 and any other value change nothing.
  void SelectNavigationPreset(std::int32_t preset) override;

  std::int32_t GetNavigationPreset() const { return m_navigationPreset; }

private:
  std::int32_t m_navigationPreset = 0;
};

}  // namespace editor
}  // namespace zp
