// CdnPreferencesKernel: owns the program's preferences while it runs. It
// keeps the live set (on which the program runs) and the edited set (which
// the preferences dialog writes item by item), serves both to widgets by item
// id, commits and reverts preference groups, announces changes with
// notifications of type 1000001, loads and saves the settings files and
// keeps the optional preferences document.
//
// Item ids (CdnPreferenceItemIds.h): dialog items (groups)
// 2000001-2000009, data items 2000012-2000209, command items
// 2000212-2000218. A refused value publishes a
// CdnDataRejectedNotifier and changes nothing.
//
// One instance, created by the application base before the application
// kernel. GUI thread only.
#pragma once

#include "preferences/CdnPreferenceItemIds.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferences_Itf.h"
#include "kernel/base/CdnSubKernel.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace zp {
inline namespace kernel_base {

class CdnPreferencesKernel : public CdnSubKernel, public CdnPreferences_Itf {
public:
  // Shows a warning to the user (title, text).
  using WarningHandler = std::function<void(const CdnString&, const CdnString&)>;

  // New attempts to write the preferences document with paths the user
  // picks after a failure; the user gives up by answering the same path.
  static constexpr int kMaxSaveAttempts = 5;
  // Free space a new working folder's volume must have, in megabytes.
  static constexpr double kWorkingDirMinMegabytes = 200.0;

  CdnPreferencesKernel();
  ~CdnPreferencesKernel() override;

  // The live set; every reader of preferences goes through it.
  CdnPreferences& GetPreferences() { return m_live; }
  const CdnPreferences& GetPreferences() const { return m_live; }
  // The set the dialog's items read and write.
  CdnPreferences& GetEditedPreferences() { return m_edited; }

  // Reads the live set, then the edited set, from the settings files of the
  // live set's organisation name; the two names are not used.
  void LoadPreferences(const QString& organization, const QString& application);
  // Writes the live set to the settings files; the status tells a failure or
  // the keyring fallback to show the user.
  CdnSettingsStatus SavePreferences(const QString& organization, const QString& application);

  // JPEG writers get quality, optimise, progressive and smoothing. The PNG,
  // TGA and TIFF options reach their writers the same way once those
  // writers exist.
  void SetupImageSaver(CdnImageSaver* saver) override;

  void SetClearUndoBufferOnSave(bool clear) { m_live.SetClearUndoBufferOnSave(clear); }
  // Unit vector of the live UpAxis (+X, +Y, +Z, -X, -Y, -Z; +Z for others).
  std::array<double, 3> GetUpAxisVector() const;

  CdnString GetPreferencesFileName() const { return m_preferencesFilePath; }
  // Stores the path, writes the live set there, refreshes kPrefFileItem and
  // publishes CdnPreferencesNameChangedNotifier.
  void SetPreferencesFileName(const CdnString& path);
  // Writes the live set to the preferences document when a path is set. On
  // failure publishes CdnPreferencesSaveImpossibleNotifier and tries the path
  // a subscriber answers, at most kMaxSaveAttempts times.
  void SavePreferencesFile();
  // Uses the file mode: 2 writes the live set to the path; 0 and 1 read the
  // document at the path into a reset live set (1 keeps one group of the old
  // set, chosen by the import scope). Nothing when the path is the current one.
  void OpenPreferencesFile(const CdnString& path);

  std::int32_t GetFileMode() const { return m_fileMode; }
  void SetImportScope(std::int32_t scope) { m_importScope = scope; }
  // The ids offered by kPrefIdCatalogueItem and chosen in kPrefSelectedIdsItem.
  std::map<std::int32_t, CdnString>& GetCatalogue() { return m_catalogue; }
  const std::vector<std::int32_t>& GetSelectedIds() const { return m_selectedIds; }
  bool IsModified() const { return m_modified; }

  // Replaces the warning box of the working-folder check (tests, no GUI).
  void SetWarningHandler(WarningHandler handler) { m_warningHandler = std::move(handler); }

  // Data-server part (framework names; see CdnSubKernel).
  void RegisterIds() override;
  void ExecuteCommand(CdnDataControl& record) override;      // write a data item
  void UpdateCommand(CdnDataControl& record) override;       // show a data item
  void ExecuteConditional(CdnDataControl& record) override;  // run a command item
  void UpdateConditional(CdnDataControl& record) override;   // enable a command item
  void CommitItem(std::int32_t itemId) override;
  void BeginItem(std::int32_t itemId) override;  // revert a group

  void ResetJPEGOptions();
  void ResetPNGOptions();
  void ResetTGAOptions();
  void ResetTIFFOptions();
  void ResetVE3VOptions();
  void ClearSelectedIds();
  void SelectAllIds();

private:
  // False when the value was refused (the rejection is published).
  bool StoreItem(CdnDataControl& record);
  void QueryItem(CdnDataControl& record);
  void ChangeWorkingDir(const CdnString& path);
  void CommitWholeSet();
  // Writes with retries; true when the path changed on the way.
  bool WriteDocumentWithRetries();
  void RefreshItem(std::int32_t id, std::uint32_t mask = kRefreshEverything) { Refresh(id, mask); }
  void Warn(const CdnString& title, const CdnString& text);

  std::int32_t m_fileMode = 0;
  std::int32_t m_importScope = 0;
  CdnPreferences m_edited;
  std::map<std::int32_t, CdnString> m_catalogue;
  std::vector<std::int32_t> m_selectedIds;
  CdnPreferences m_live;
  CdnString m_preferencesFilePath;
  std::int32_t m_noteSelector = 0;
  bool m_modified = false;
  // Capabilities of the image writers of this build.
  bool m_progressiveAllowed = true;
  bool m_stripAllowed = true;
  bool m_multiTiffAllowed = true;
  WarningHandler m_warningHandler;
};

}  // namespace kernel_base
}  // namespace zp
