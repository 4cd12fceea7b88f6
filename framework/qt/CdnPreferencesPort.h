// CdnPreferencesPort: what the application base uses of the preferences
// kernel. The preferences layer sits above the framework, so it implements
// this interface around its kernel and installs a factory before the
// application base is built; the base then creates and owns one port for the
// life of the program. Without a factory the application runs with no
// preferences kernel (GetPreferencesKernel answers null).
#pragma once

#include "framework/CdnMissingHook.h"
#include "framework/CdnString.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class CdnNotifier;
namespace zp {
inline namespace kernel_base {
class CdnPreferencesKernel;
}  // namespace kernel_base
inline namespace preferences {
class CdnPreferences;
}  // namespace preferences
}  // namespace zp

class CdnPreferencesPort {
public:
  using Factory = std::function<std::unique_ptr<CdnPreferencesPort>()>;

  virtual ~CdnPreferencesPort();

  // The kernel and its current preference set; the port keeps ownership.
  virtual zp::CdnPreferencesKernel* GetKernel() = 0;
  virtual zp::CdnPreferences* GetPreferences() = 0;
  // Stores the organisation name of the settings files in the preference set.
  virtual void SetOrganization(const QString& organization) = 0;
  virtual CdnString GetPreferencesName() const = 0;
  // Hands the application's preferences name to the kernel.
  virtual void SetPreferencesName(const CdnString& name) = 0;
  // Load and save the preference sets from and to the settings file ADT_PREF;
  // the application passes an empty text and the product name. Save answers
  // why a settings file was not written (it is left as it was); empty when
  // every file was written.
  virtual void LoadPreferences(const CdnString& first, const CdnString& productName) = 0;
  virtual CdnString SavePreferences(const CdnString& first, const CdnString& productName) = 0;
  // Access to the path of the kernel's save-impossible notifier (type
  // 1000001, sub id 2). Get answers false when the notifier is not one; Set
  // gives the kernel the file the user chose instead.
  virtual bool GetSaveImpossiblePath(CdnNotifier* notifier, CdnString& path) const = 0;
  virtual void SetSaveImpossiblePath(CdnNotifier* notifier, const CdnString& path) = 0;

  // Process-wide factory; an empty function removes it.
  static void SetFactory(Factory factory);
  // A new port from the factory, or null without one (the missing factory
  // is then reported once, see CdnReportMissingHook).
  static std::unique_ptr<CdnPreferencesPort> Create();
  static bool HasFactory();
  static constexpr const char* kHook = "the preferences port factory (CdnPreferencesPort::SetFactory)";
  static constexpr const char* kInstaller = "the preferences kernel installs it";
  static const CdnSeam kSeam;
};

// The start-up check of the framework's Qt layer: appends the text of each of
// its hooks that is not installed (image services, preferences port
// factory); true when none is missing.
bool CdnCheckFrameworkQtHooks(CdnMissingHooks& missing);
