#pragma once
// KFbxRegistry: a hierarchical key-value store of the kit, one root and one
// open key below it, with 4-byte and text values and the last error kept for
// the caller (0 success, 2 not found, 5 access denied, 6 invalid handle, 87
// invalid parameter, 161 bad key path, 234 buffer too small). The store is
// kept in INI files: a key's values are the section named after its last part
// in the file named after its parent key's path (keys of the first level in
// ".ini"), so the sections of a settings key share one file. The current-user
// and classes roots live under $XDG_CONFIG_HOME (else ~/.config) in
// "kfbx-registry", folders and files readable by the user only; the
// local-machine, users and current-configuration roots are read-only, under
// the system folder "/etc/kfbx-registry". Key parts are separated by a
// backslash; an empty part, ".", ".." or a part holding "/" is refused.
// KFbxRegistrySettings keeps a per-user settings store on it: base path,
// optional sub path, section and value name.

#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringList.h"

#include <cstdint>

struct KFbxRegistryKey;
using KFbxRegistryRoot = uintptr_t;

// Predefined roots.
constexpr KFbxRegistryRoot kKFbxClassesRoot = 0x80000000u;
constexpr KFbxRegistryRoot kKFbxCurrentUser = 0x80000001u;
constexpr KFbxRegistryRoot kKFbxLocalMachine = 0x80000002u;
constexpr KFbxRegistryRoot kKFbxUsers = 0x80000003u;
constexpr KFbxRegistryRoot kKFbxPerformanceData = 0x80000004u;
constexpr KFbxRegistryRoot kKFbxCurrentConfig = 0x80000005u;
constexpr KFbxRegistryRoot kKFbxDynData = 0x80000006u;

// Access masks.
constexpr uint32_t kKFbxKeyRead = 0x20019u;
constexpr uint32_t kKFbxKeyAllAccess = 0xF003Fu;
// Value types.
constexpr uint32_t kKFbxRegistryText = 1u;
constexpr uint32_t kKFbxRegistryDword = 4u;
// Dispositions of CreateKey.
constexpr uint32_t kKFbxKeyCreated = 1u;
constexpr uint32_t kKFbxKeyOpened = 2u;

// The root names ("HKEY_CURRENT_USER"...; "Unknown" for any other value).
const char* KFbxRegistryRootName(KFbxRegistryRoot root);

class KFbxRegistry {
public:
  KFbxRegistry();
  // Does not close the handles.
  ~KFbxRegistry();
  KFbxRegistry(const KFbxRegistry&) = delete;
  KFbxRegistry& operator=(const KFbxRegistry&) = delete;

  // Clears texts and information and forgets both handles without closing them.
  void Reset();
  // A machine name other than this computer's is refused (error 6).
  bool Connect(KFbxRegistryRoot root, const char* machine);
  // Closes the open key and the root; true without a root.
  bool Close();
  bool CreateKey(const char* path, const char* className, uint32_t options, uint32_t access, void* security,
                 uint32_t* disposition = nullptr);
  bool OpenKey(const char* path, uint32_t access);
  bool QueryKeyInfo();
  // size: in the buffer's size, out the value's size.
  bool QueryValue(const char* name, uint32_t* type, void* data, uint32_t* size);
  bool GetDword(const char* name, uint32_t& value);
  // On failure the text is cleared.
  bool GetString(const char* name, KString& text);
  bool GetString(const char* name, KString& text, char* buffer, uint32_t size);
  bool SetDword(const char* name, uint32_t value);
  bool SetString(const char* name, const char* text);
  bool SetValueOnRoot(const char* name, uint32_t type, const void* data, uint32_t size);
  bool SetDwordOnRoot(const char* name, uint32_t value) { return SetValueOnRoot(name, kKFbxRegistryDword, &value, 4); }
  // Appends the open key's value names in index order; true when the list is
  // not empty afterwards.
  bool EnumValueNames(KStringList& names);

  uint32_t GetLastError() const { return mLastError; }
  const KString& GetClassName() const { return mClassName; }
  const KString& GetMachineName() const { return mMachineName; }
  const KString& GetRootName() const { return mRootName; }
  const KString& GetKeyPath() const { return mKeyPath; }
  bool IsConnected() const { return mRoot != nullptr; }
  bool HasOpenKey() const { return mKey != nullptr; }
  uint32_t GetSubKeyCount() const { return mSubKeys; }
  uint32_t GetValueCount() const { return mValues; }
  uint32_t GetMaxSubKeyLength() const { return mMaxSubKeyLength; }
  uint32_t GetMaxValueNameLength() const { return mMaxValueNameLength; }
  uint32_t GetMaxValueLength() const { return mMaxValueLength; }
  int64_t GetLastWriteTime() const { return mLastWriteTime; }

private:
  bool Fail(uint32_t error);
  bool CloseKey();
  bool WriteValue(KFbxRegistryKey* key, const char* name, uint32_t type, const void* data, uint32_t size);

  KFbxRegistryKey* mRoot = nullptr;
  KFbxRegistryKey* mKey = nullptr;
  KString mClassName;
  KString mMachineName;
  KString mRootName;
  KString mKeyPath;
  uint32_t mSubKeys = 0;
  uint32_t mValues = 0;
  uint32_t mMaxSubKeyLength = 0;
  uint32_t mMaxClassLength = 0;
  uint32_t mMaxValueNameLength = 0;
  uint32_t mMaxValueLength = 0;
  uint32_t mSecurityLength = 0;
  int64_t mLastWriteTime = 0;
  uint32_t mLastError = 0;
};

class KFbxRegistrySettings {
public:
  KFbxRegistrySettings();
  // Destroys the registry without closing it.
  ~KFbxRegistrySettings();
  KFbxRegistrySettings(const KFbxRegistrySettings&) = delete;
  KFbxRegistrySettings& operator=(const KFbxRegistrySettings&) = delete;

  // Connects to the current user's root and creates or opens the settings key.
  bool Open(const char* basePath, const char* subPath);
  bool Close();
  int GetInt(const char* section, const char* name, int defaultValue);
  float GetInt(const char* section, const char* name, float defaultValue);
  void GetString(const char* section, const char* name, const char* defaultText, KString& out);
  void GetString(const char* section, const char* name, const char* defaultText, KString& out, char* buffer,
                 uint32_t size);
  bool EnumNames(KStringList& names);
  bool SetInt(const char* section, const char* name, int value);
  bool SetInt(const char* section, const char* name, float value);
  bool SetString(const char* section, const char* name, const char* text);

  KFbxRegistry* GetRegistry() const { return mRegistry; }
  const KString& GetBasePath() const { return mBasePath; }
  const KString& GetSubPath() const { return mSubPath; }

private:
  KString SettingsKey() const;
  KString SectionKey(const char* section) const;
  bool OpenSectionForWriting(const char* section);
  bool SetValue(const char* section, const char* name, uint32_t type, const void* data, uint32_t size);

  KString mBasePath;
  KString mSubPath;
  KFbxRegistry* mRegistry = nullptr;
};
