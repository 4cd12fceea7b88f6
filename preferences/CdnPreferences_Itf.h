// CdnPreferences_Itf: what image writers need of the preferences: the
// format options of the live set.
#pragma once

namespace zp {
inline namespace imaging {
class CdnImageSaver;
}  // namespace imaging
inline namespace preferences {

class CdnPreferences_Itf {
public:
  virtual ~CdnPreferences_Itf() = default;
  // Fills the options of the writer from the live preferences, by the
  // writer's class; a writer of another class is left unchanged. Null is
  // ignored.
  virtual void SetupImageSaver(CdnImageSaver* saver) = 0;
};

}  // namespace preferences
}  // namespace zp
