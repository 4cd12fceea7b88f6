// CdnIOKernel: import and export of scene content through the program's own
// formats and through outside translator programs described by ".dnio"
// documents found in the program's folder at construction. A translator is
// run as a separate process (no shell) with a temporary scene file and the
// user's file as its two arguments, and must live inside the program's
// folder. The kernel also answers the export and import widgets of the item
// block 18000000-18000041. It publishes no notifications; callers turn the
// result codes into messages. GUI thread only; a translator run blocks it.
#pragma once

#include "framework/CdnString.h"
#include "kernel/base/CdnSubKernel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CsgGroup;
}  // namespace scenegraph
inline namespace kernels {

// Feature kinds 1-6 (cameras, models, materials, locators, markers,
// environment) and states 1-4 (unsupported, disabled, enabled, locked).
struct CdnExportTarget {
  CdnString title;
  CdnString extension{u"*"};
  CdnString command;  // empty: written by the program itself
  std::array<std::int32_t, 7> featureStates{1, 1, 1, 1, 1, 1, 1};
  std::array<std::uint8_t, 8> imageFormats{};  // 1 where accepted, by code 0-7
  std::int32_t defaultImageFormat = 0;
};

struct CdnImportFormat {
  CdnString title;
  CdnString extension{u"*"};
  CdnString command;
};

class CdnIOKernel : public CdnSubKernel {
public:
  // Result codes of the import and export operations.
  enum Result : int { kDone = 0, kNoFileName = 3, kNotDone = 4, kNoExporter = 5, kNoImporter = 6 };
  static constexpr std::int32_t kFirstItem = 18000002, kLastItem = 18000039;
  // The export items that the export dialog binds: the format (its number
  // and the list it is chosen from), the features of the selected format,
  // the texture image format (number and list) and the export path.
  static constexpr std::int32_t kExportFormatListItem = 18000003, kExportFormatItem = 18000005;
  static constexpr std::int32_t kExportMarkersItem = 18000009, kExportGeometryItem = 18000010;
  static constexpr std::int32_t kExportCamerasItem = 18000011, kExportModelsItem = 18000012;
  static constexpr std::int32_t kExportMaterialsItem = 18000013;
  static constexpr std::int32_t kExportTextureFormatItem = 18000015, kExportTextureFormatListItem = 18000016;
  static constexpr std::int32_t kExportPathItem = 18000020;
  // The other items: the filters of the file dialogs, the viewer format
  // list, the project and scene names, the import format, the legacy export
  // path (shown, edited) and kind, the meshes of the database, and the
  // option values, each item named after the value it holds (m_optionN);
  // kOption32ShownItem shows m_option32 again, enabled and checked by it.
  static constexpr std::int32_t kExportFilterItem = 18000004, kViewerFormatListItem = 18000006;
  static constexpr std::int32_t kProjectNameItem = 18000007, kSceneNameItem = 18000008;
  static constexpr std::int32_t kImportFilterItem = 18000017, kImportFormatItem = 18000018;
  static constexpr std::int32_t kLegacyExportPathShownItem = 18000025, kLegacyExportPathItem = 18000026;
  static constexpr std::int32_t kLegacyExportKindItem = 18000027, kMeshListItem = 18000035;
  static constexpr std::int32_t kOption14Item = 18000014, kOption19Item = 18000019;
  static constexpr std::int32_t kOption21Item = 18000021, kOption22Item = 18000022, kOption23Item = 18000023;
  static constexpr std::int32_t kOption24Item = 18000024, kOption29Item = 18000029, kOption30Item = 18000030;
  static constexpr std::int32_t kOption31Item = 18000031, kOption32Item = 18000032, kOption33Item = 18000033;
  static constexpr std::int32_t kOption34Item = 18000034, kOption36Item = 18000036, kOption32ShownItem = 18000037;
  static constexpr std::int32_t kOption38Item = 18000038;
  // Everything of the selection: locators, cameras, markers, models, materials.
  static constexpr std::int32_t kSelectionMask = 63;

  // Scans descriptionFolder (the program's folder when empty) for ".dnio"
  // files; translators must lie inside that folder.
  explicit CdnIOKernel(const CdnString& descriptionFolder = CdnString());
  ~CdnIOKernel() override;

  void RegisterIds() override;
  void ExecuteCommand(CdnDataControl& record) override;  // apply a widget's value
  void UpdateCommand(CdnDataControl& record) override;   // fill a widget's state

  // A file of a type no format reads but OBJ is read by the program's own
  // OBJ reader into one mesh node named after the file.
  int ImportFile(const CdnString& path, CsgGroup* group);
  int ExportScene(const CdnString& outputPath);
  // The current selection through the selected target (content mask 63).
  // Nothing happens (kNoFileName, kNoExporter) for an empty path or without
  // a target; the other codes as ExportScene's.
  int ExportSelection(const CdnString& outputPath);
  CdnString GetExportExtension() const;
  int FindImporter(const CdnString& path) const;
  // What the translator program of the last export or import printed on its
  // error output (its warnings, or why it failed), one line each; empty
  // when no translator ran.
  const std::vector<CdnString>& GetTranslatorMessages() const { return m_translatorMessages; }

  // "title (.ext)|*.ext|" per entry.
  CdnString GetExportFilter() const;
  CdnString GetImportFilter() const;
  // Locators 0x01, cameras 0x02, markers 0x04, models 0x28, materials 0x10.
  std::int32_t GetContentMask() const;

  const std::vector<std::unique_ptr<CdnExportTarget>>& ExportTargets() const { return m_exportTargets; }
  const std::vector<std::unique_ptr<CdnImportFormat>>& ImportFormats() const { return m_importFormats; }
  int selectedExportTarget = 0;
  int selectedImportFormat = 0;
  CdnString exportPath;
  CdnString legacyExportPath{u"Untitled"};
  std::int32_t legacyExportKind = 0;

private:
  void ScanDescriptions();
  int ImportObjModel(const CdnString& path, CsgGroup* group);
  CdnExportTarget* SelectedTarget() const;
  // The translator's program inside the folder; empty when the command is
  // absolute, climbs out of the folder or names no file.
  CdnString ResolveCommand(const CdnString& command) const;
  // Runs the program with the two arguments and waits; false when it could
  // not start, crashed or exited non-zero. Its error output is kept (and
  // passed on to ours).
  bool RunTranslator(const CdnString& program, const CdnString& first, const CdnString& second);
  // With selection, the selection fill (mask 63) and no argument line.
  int ExportThrough(const CdnExportTarget& target, const CdnString& outputPath, bool selection = false);
  // Feature states shown on and changed through the widgets.
  void ShowFeature(CdnDataControl& record, int kind) const;
  bool SetFeature(CdnDataControl& record, int kind);
  bool ModelsAndMaterialsShown(CdnDataControl& record) const;
  void RefreshItems(std::initializer_list<std::int32_t> ids);

  CdnString m_folder;
  std::vector<std::unique_ptr<CdnExportTarget>> m_exportTargets;
  std::vector<std::unique_ptr<CdnImportFormat>> m_importFormats;
  std::vector<CdnString> m_translatorMessages;
  CdnImportFormat* m_nativeFormat = nullptr;
  CdnImportFormat* m_tourFormat = nullptr;
  // Option values of items without a widget here.
  CdnString m_projectName{u"Project"}, m_sceneName{u"Scene"}, m_option19;
  std::int32_t m_option14 = 75, m_option24 = 2, m_option30 = 5, m_option31 = 50, m_option34 = 0;
  std::int32_t m_imageFormatChoice = 0;
  bool m_option21 = true, m_option22 = true, m_option23 = true, m_option29 = true;
  bool m_option32 = false, m_option33 = true, m_option36 = false, m_option38 = false;
};

}  // namespace kernels
}  // namespace zp
