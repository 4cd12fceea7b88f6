/*
 * Keeps the lists of import formats and export targets and moves scenes in and out of the database
 * with the chosen entry. The constructor fills both lists from built-in entries and from
 * description files. An entry without a command is handled inside the program; one with a command
 * goes through an external translator and a temporary scene file beside the user's file, removed
 * afterwards. The command methods at the end show and edit the selection and feature states from
 * which an export takes its content.
 */
#include "kernel/io/CdnIOKernel.h"

#include "database/elements/CdnDatabase.h"
#include "documents/descriptions/CdnioDocument.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/generated/CdnmlMeshComponents.h"
#include "documents/scene/generated/CdnmlProjects.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnFileTypes.h"
#include "framework/CdnPath.h"
#include "kernel/main/CdnKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgObjModel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <iostream>
#include <utility>

namespace zp {
inline namespace kernels {

namespace {

// The name of a scene written beside a file of the user's for a translator:
// stem + suffix, or numbered (stem + "-<n>" + suffix) when something has
// that name already, so that a file of the user's that only bears it is
// neither written over nor removed.
CdnString FreeSceneName(const CdnString& stem, const QString& suffix) {
  const QString base = stem.ToQString();
  QString name = base + suffix;
  // For "room.abc" and ".dnml" the names tried are room.abc.dnml, room.abc-1.dnml, room.abc-2.dnml
  // and so on. The link test is needed as well because exists() follows links and answers false
  // for one whose target is gone.
  for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
    name = base + QLatin1Char('-') + QString::number(n) + suffix;
  return CdnString(name);
}
// The position is the image format code used by the export targets, so 2 is png. Code 0 has no
// name, and a change of order here would rename the formats shown to the user.
constexpr const char16_t* kIOImageFormatNames[] = {u"", u"jpg", u"png", u"pnm", u"tga", u"tif", u"pic", u"exr"};

CdnString IOFilterOf(const CdnString& title, const CdnString& extension) {
  // Title "OBJ" and extension "obj" give "OBJ (.obj)|*.obj|". The closing bar lets entries be
  // joined one after another without a separator.
  return title + CdnString(u" (.") + extension + CdnString(u")|*.") + extension + CdnString(u"|");
}

CdnString IOReplaceExtension(const CdnString& path, const char16_t* extension) {
  // The new extension is passed with its dot, unlike the extensions stored in the format lists:
  // "/a/b.vmo" with ".nmo" becomes "/a/b.nmo".
  return GetDirectoryPart(path) + GetFileTitle(path) + CdnString(extension);
}

// The document's unit code of the distance-unit preference, 0 for others.
int IOUnitCode(std::int32_t unit) {
  // The codes follow the preference plus one up to 5, which gives 6. Preference 6 gives 8, so the
  // table cannot be replaced by an addition.
  static const int codes[] = {1, 2, 3, 4, 5, 6, 8};
  return unit >= 0 && unit <= 6 ? codes[unit] : 0;
}
}  // namespace

CdnIOKernel::CdnIOKernel(const CdnString& descriptionFolder)
    : m_folder(descriptionFolder.IsEmpty() ? CdnString(QCoreApplication::applicationDirPath()) : descriptionFolder) {
  auto native = std::make_unique<CdnImportFormat>();
  native->title = CdnString(u"DNI");
  native->extension = CdnString(u"dni");
  // The plain pointer stays valid after the move, since the list owns the object through a pointer
  // and growing it does not relocate the object. ImportFile compares against it to recognise the
  // built-in formats.
  m_nativeFormat = native.get();
  m_importFormats.push_back(std::move(native));
  auto tour = std::make_unique<CdnImportFormat>();
  tour->title = CdnString(u"Pantrel Files");
  tour->extension = CdnString(u"dnv");
  m_tourFormat = tour.get();
  m_importFormats.push_back(std::move(tour));
  // The place of this call sets the numbering. Both built-in importers come before the described
  // ones, while described export targets come before OBJ, KVR and LAS. With two described
  // exporters, OBJ has index 2.
  ScanDescriptions();
  legacyExportPath = CdnString(u"Untitled");
  auto obj = std::make_unique<CdnExportTarget>();
  obj->title = CdnString(u"OBJ");
  obj->extension = CdnString(u"obj");
  // State 4 means on and locked, so the user cannot switch off any part of an OBJ export, and
  // GetContentMask gives 0x3F for it.
  obj->featureStates.fill(4);
  for (int code = 1; code <= 7; ++code)
    obj->imageFormats[code] = 1;
  obj->defaultImageFormat = 1;
  m_exportTargets.push_back(std::move(obj));
  // KVR and LAS are written from an OBJ by the client's converters: the
  // same features and image formats.
  const CdnExportTarget& written = *m_exportTargets.back();
  // The copies take over the empty command too, so ExportScene treats all three alike and lets the
  // database write them. The reference to the OBJ entry survives the growing list because it
  // refers to the object and not to the list's slot.
  for (const auto& [title, extension] : {std::pair{u"KVR", u"kvr"}, std::pair{u"LAS", u"las"}}) {
    auto converted = std::make_unique<CdnExportTarget>(written);
    converted->title = CdnString(title);
    converted->extension = CdnString(extension);
    m_exportTargets.push_back(std::move(converted));
  }
}

CdnIOKernel::~CdnIOKernel() = default;

void CdnIOKernel::ScanDescriptions() {
  const QDir folder(m_folder.ToQString());
  // Sorting by name gives the same folder the same numbering at each start. A description that
  // cannot be parsed or has no root is passed over without a message, and the others still load.
  for (const QString& name : folder.entryList({QStringLiteral("*.dnio")}, QDir::Files, QDir::Name)) {
    CdnioDocument document;
    CdnioParser parser;
    if (!parser.ParseFile(CdnString(folder.filePath(name)), &document) || !document.GetTypedRoot()) continue;
    const CdnioRoot* root = document.GetTypedRoot();
    for (std::size_t i = 0; i < root->GetExporterCount(); ++i) {
      const CdnioExporter* exporter = root->GetExporter(i);
      const CdnioTranslator* translator = exporter->GetTranslator();
      // An exporter without a translator adds no entry, so it does not take up an index either.
      if (!translator) continue;
      auto target = std::make_unique<CdnExportTarget>();
      target->command = translator->GetCommand();
      if (const CdnioTargetFormat* format = translator->GetTargetFormat()) {
        CdnString title;
        // Empty parts are left out together with their space: an empty owner, title "Scene" and
        // version "2" give "Scene 2".
        if (!format->GetOwner().IsEmpty()) title = format->GetOwner() + CdnString(u" ");
        if (!format->GetTitle().IsEmpty()) title += format->GetTitle() + CdnString(u" ");
        title += format->GetVersion();
        target->title = title;
        // Just the first extension listed is used, for the file filter as well as for the name
        // shown in the format list.
        if (format->GetExtensionCount() > 0) target->extension = format->GetExtension(0)->GetString();
      }
      for (std::size_t f = 0; f < exporter->GetFeatureCount(); ++f) {
        const CdnioFeature* feature = exporter->GetFeature(f);
        // The bounds protect the array index that follows. Features that the description does not
        // mention keep the state the target was created with.
        if (feature->GetItem() >= 1 && feature->GetItem() <= 6)
          target->featureStates[feature->GetItem()] = static_cast<std::int32_t>(feature->GetSetting());
      }
      for (std::size_t f = 0; f < exporter->GetImageFormatCount(); ++f) {
        const std::uint32_t code = exporter->GetImageFormat(f)->GetFormat();
        // The code is unsigned, so this one comparison keeps it within the array.
        if (code > 7) continue;
        // The default is the format listed first. If that entry was skipped for its code, no later
        // entry takes its place and the target keeps its initial default.
        if (f == 0) target->defaultImageFormat = static_cast<std::int32_t>(code);
        target->imageFormats[code] = 1;
      }
      m_exportTargets.push_back(std::move(target));
    }
    for (std::size_t i = 0; i < root->GetImporterCount(); ++i) {
      const CdnioTranslator* translator = root->GetImporter(i)->GetTranslator();
      // As with exporters, an entry without a translator is left out of the list.
      if (!translator) continue;
      auto format = std::make_unique<CdnImportFormat>();
      format->command = translator->GetCommand();
      if (const CdnioTargetFormat* target = translator->GetTargetFormat()) {
        format->title =
            target->GetOwner() + CdnString(u" ") + target->GetTitle() + CdnString(u" ") + target->GetVersion();
        if (target->GetExtensionCount() > 0) format->extension = target->GetExtension(0)->GetString();
      }
      m_importFormats.push_back(std::move(format));
    }
  }
}

// Answers null for an index outside the list, including the -1 that stands for no selection, and
// the callers test for that. The target comes back changeable from a const method because
// SetFeature edits its states through it.
CdnExportTarget* CdnIOKernel::SelectedTarget() const {
  return selectedExportTarget >= 0 && selectedExportTarget < static_cast<int>(m_exportTargets.size())
             ? m_exportTargets[selectedExportTarget].get()
             : nullptr;
}

CdnString CdnIOKernel::GetExportExtension() const {
  const CdnExportTarget* target = SelectedTarget();
  return target ? target->extension : CdnString();
}

CdnString CdnIOKernel::GetExportFilter() const {
  CdnString filter;
  // The entries follow the order of the target list, so the position of a filter entry matches the
  // index of its target.
  for (const auto& target : m_exportTargets)
    filter += IOFilterOf(target->title, target->extension);
  return filter;
}

CdnString CdnIOKernel::GetImportFilter() const {
  CdnString filter;
  for (const auto& format : m_importFormats)
    filter += IOFilterOf(format->title, format->extension);
  return filter;
}

std::int32_t CdnIOKernel::GetContentMask() const {
  const CdnExportTarget* target = SelectedTarget();
  if (!target) return 0;
  // A feature counts as on in state 3, chosen by the user, and in state 4, locked on. Other states
  // leave its bits out of the mask.
  auto on = [target](int kind) { return target->featureStates[kind] == 3 || target->featureStates[kind] == 4; };
  std::int32_t mask = 0;
  if (on(4)) mask |= 0x01;
  if (on(1)) mask |= 0x02;
  if (on(5)) mask |= 0x04;
  // Models are the one feature that sets two bits. With features 1, 2 and 4 on, the mask is 0x02 |
  // 0x28 | 0x01, which is 0x2B.
  if (on(2)) mask |= 0x08 | 0x20;
  if (on(3)) mask |= 0x10;
  return mask;
}

// Searches twice: first by the file type registered for the extension, so that different spellings
// of one type can match, then by the extension's text without regard to case. The first hit wins
// in both rounds, which favours the built-in formats at 0 and 1. The answer is -1 when nothing
// fits.
int CdnIOKernel::FindImporter(const CdnString& path) const {
  const CdnString extension = GetExtension(path);
  const CdnFileType type = LookupFileType(CdnString(u".") + extension);
  for (std::size_t i = 0; i < m_importFormats.size(); ++i) {
    CdnString candidate = m_importFormats[i]->extension;
    // A description may give its extension with or without the dot. Both forms are brought to
    // ".ext" before the lookup.
    if (candidate.IsEmpty() || candidate.ToQString().front() != QLatin1Char('.'))
      candidate = CdnString(u".") + candidate;
    if (LookupFileType(candidate) == type) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < m_importFormats.size(); ++i)
    if (m_importFormats[i]->extension.ToQString().compare(extension.ToQString(), Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

// Turns the command of a description into the full path of a program inside the description
// folder. An empty string means refused, and RunTranslator answers that with false.
CdnString CdnIOKernel::ResolveCommand(const CdnString& command) const {
  // Backslashes become slashes first, so that the split below sees each part of a path written in
  // the other style: "tools\conv" is read as "tools/conv".
  const QString text = command.ToQString().replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Absolute paths and any ".." part are turned away, as they could lead out of the description
  // folder. The split compares whole parts, so a name such as "a..b" still passes.
  if (text.isEmpty() || QDir::isAbsolutePath(text) || text.split(QLatin1Char('/')).contains(QStringLiteral("..")))
    return CdnString();
  const QString folder = QFileInfo(m_folder.ToQString()).absoluteFilePath();
  const QFileInfo program(QDir(folder).filePath(text));
  // The program must exist as a file. The slash is part of the prefix, so that a folder "/x/app"
  // does not also match "/x/app2".
  if (!program.isFile() || !program.absoluteFilePath().startsWith(folder + QLatin1Char('/'))) return CdnString();
  return CdnString(program.absoluteFilePath());
}

bool CdnIOKernel::RunTranslator(const CdnString& program, const CdnString& first, const CdnString& second) {
  // Cleared before anything can fail, so the messages left afterwards belong to this run.
  m_translatorMessages.clear();
  if (program.IsEmpty()) return false;
  QProcess process;
  // The translator's normal output goes straight to this process's output, while its error output
  // stays readable for the messages below.
  process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  // The arguments go over as a list without a shell, so a path with spaces arrives as one
  // argument.
  process.start(program.ToQString(), {first.ToQString(), second.ToQString()});
  if (!process.waitForStarted(-1)) {
    m_translatorMessages.push_back(CdnString(process.errorString()));
    return false;
  }
  // Waits without a time limit, so the caller is blocked until the translator ends.
  process.waitForFinished(-1);
  const QByteArray said = process.readAllStandardError();
  std::cerr.write(said.constData(), said.size()).flush();
  // Error output is kept as one trimmed message per line, and blank lines are dropped. The raw
  // text was already copied to the error stream above.
  for (const QString& line : QString::fromLocal8Bit(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (!line.trimmed().isEmpty()) m_translatorMessages.push_back(CdnString(line.trimmed()));
  // The exit code has a meaning after a normal exit alone, so a crashed translator is ruled out
  // first.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The model's triangles over its vertices (texture coordinates per vertex,
// as the reader keeps them) go through the scene document's mesh form, so
// that a face the half-edge mesh refuses is handled as a loaded one is.
int CdnIOKernel::ImportObjModel(const CdnString& path, CsgGroup* group) {
  CdnDatabase* db = GetDatabase();
  if (!db) return kNotDone;
  const QFileInfo info(path.ToQString());
  CsgObjModel model;
  // The folder ends with a slash so that a file name can be appended to it directly.
  model.folder = QFile::encodeName(info.absolutePath() + QLatin1Char('/')).toStdString();
  if (!model.loadObj(QFile::encodeName(info.absoluteFilePath()).toStdString(), false)) return kNotDone;
  CdnmlMesh element;
  for (int i = 0; i < model.vertexCount; ++i) {
    CdnmlVertex* v = element.AddVertex();
    v->SetX(model.vertices[3 * i]);
    v->SetY(model.vertices[3 * i + 1]);
    v->SetZ(model.vertices[3 * i + 2]);
  }
  // Coordinates are used when there is exactly one pair per vertex and the array really holds
  // them: 100 vertices need at least 200 numbers. Otherwise the mesh is imported without any.
  const bool withUVs = model.texCoordCount == model.vertexCount && model.texCoords.size() >= 2u * model.vertexCount;
  if (withUVs)
    for (int i = 0; i < model.vertexCount; ++i) {
      CdnmlTextureCoordinate* uv = element.AddTextureCoordinate();
      uv->SetU(model.texCoords[2 * i]);
      uv->SetV(model.texCoords[2 * i + 1]);
    }
  // Two limits hold at once, the length of the index array and the group's own triangle count.
  // With seven indices, t takes the values 0 and 3, and the odd seventh index is ignored.
  for (const auto& objGroup : model.groups)
    for (std::size_t t = 0; t + 2 < objGroup->triangles.size() && t / 3 < std::size_t(objGroup->triangleCount);
         t += 3) {
      CdnmlFace* face = element.AddFace();
      for (std::size_t c = 0; c < 3; ++c) {
        // The reader counts vertices from 0 and the mesh element from 1, so vertex 0 is written as
        // 1. The same number serves for the texture coordinate, as these were added one per
        // vertex.
        face->AddVertexIndex(objGroup->triangles[t + c] + 1);
        if (withUVs) face->AddTextureIndex(objGroup->triangles[t + c] + 1);
      }
    }
  // A model without triangles is reported as not done, so no empty mesh enters the database.
  if (element.GetFaceCount() == 0) return kNotDone;
  auto* mesh = new CsgMesh;
  // The mesh belongs to this method until AddEntity accepts it. Both failure paths before that
  // point therefore have to delete it.
  if (!mesh->LoadFromElement(&element)) {
    delete mesh;
    return kNotDone;
  }
  mesh->SetName(GetFileTitle(path));
  if (db->AddEntity(mesh, true) == -1) {
    delete mesh;
    return kNotDone;
  }
  if (group) group->AddChild(mesh);
  return kDone;
}

int CdnIOKernel::ImportFile(const CdnString& path, CsgGroup* group) {
  if (path.IsEmpty()) return kNoFileName;
  const int index = FindImporter(path);
  // The built-in OBJ reader steps in when no listed importer claims the file, so a described OBJ
  // translator takes precedence over it.
  if (index < 0 && GetExtension(path).ToQString().compare(QStringLiteral("obj"), Qt::CaseInsensitive) == 0)
    return ImportObjModel(path, group);
  if (index < 0) return kNoImporter;
  selectedImportFormat = index;
  const CdnImportFormat* format = m_importFormats[index].get();
  CdnDatabase* db = GetDatabase();
  // Without a command, the two built-in formats alone can be loaded directly. A described importer
  // whose command is empty ends as not done.
  if (format->command.IsEmpty()) {
    if (format != m_nativeFormat && format != m_tourFormat) return kNotDone;
    if (!db || !db->LoadDocument(path, 1, group)) return kNotDone;
    CdnKernel::ReportLoadWarnings(db, path);
    return kDone;
  }
  // The scene gets a name that was free a moment ago, so the removal further down does not hit a
  // file of the user's.
  const CdnString scene = FreeSceneName(path, QStringLiteral(".dnml"));
  RunTranslator(ResolveCommand(format->command), path, scene);
  // Success is judged by the scene file and not by the translator's exit. The name was free before
  // the run, so a file found there now came from it.
  const bool loaded = db && QFileInfo::exists(scene.ToQString()) && db->LoadDocument(scene, -1, group);
  QFile::remove(scene.ToQString());
  // Warnings are reported under the path the user chose, since the temporary scene is already
  // gone.
  if (loaded) CdnKernel::ReportLoadWarnings(db, path);
  return loaded ? kDone : kNotDone;
}

int CdnIOKernel::ExportScene(const CdnString& outputPath) {
  // ExportThrough clears the messages too, through RunTranslator, but the early returns below
  // would otherwise leave those of an earlier export.
  m_translatorMessages.clear();
  if (outputPath.IsEmpty()) return kNoFileName;
  const CdnExportTarget* target = SelectedTarget();
  if (!target) return kNoExporter;
  CdnDatabase* db = GetDatabase();
  if (!db) return kNotDone;
  // A target without a command is written by the database itself, with the content the feature
  // states allow.
  if (target->command.IsEmpty())
    return db->SaveToFile(outputPath, target->defaultImageFormat, GetContentMask(), true, false, nullptr, false)
               ? kDone
               : kNotDone;
  return ExportThrough(*target, outputPath);
}

int CdnIOKernel::ExportSelection(const CdnString& outputPath) {
  m_translatorMessages.clear();
  if (outputPath.IsEmpty()) return kNoFileName;
  const CdnExportTarget* target = SelectedTarget();
  if (!target) return kNoExporter;
  CdnDatabase* db = GetDatabase();
  if (!db) return kNotDone;
  // The last argument makes the shared path collect the selection instead of the whole scene.
  if (!target->command.IsEmpty()) return ExportThrough(*target, outputPath, true);
  CdnmlDocument* document = db->CreateSceneDocument(outputPath, false);
  if (!document) return kNotDone;
  // When filling fails, the document still belongs to this method and is deleted. After it has
  // been passed to WriteSceneDocument, nothing here touches it again.
  if (!db->FillSelectionDocument(document, target->defaultImageFormat, kSelectionMask, true)) {
    delete document;
    return kNotDone;
  }
  return db->WriteSceneDocument(document, false, true, true) ? kDone : kNotDone;
}

int CdnIOKernel::ExportThrough(const CdnExportTarget& target, const CdnString& outputPath, bool selection) {
  CdnDatabase* db = GetDatabase();
  // For "house.abc" the scene is called "house.abc_DNML", or "house.abc_DNML-1" if that name is
  // taken.
  const CdnString scene = FreeSceneName(outputPath + CdnString(u"_DNML"), QString());
  CdnmlDocument* document = db->CreateSceneDocument(scene, false);
  if (!document) return kNotDone;
  // A selection uses the fixed selection mask, so the target's feature switches affect the export
  // of the whole scene alone.
  const bool filled =
      selection ? db->FillSelectionDocument(document, target.defaultImageFormat, kSelectionMask, true)
                : db->ExportToDocument(document, target.defaultImageFormat, GetContentMask(), true, false, false);
  if (!filled) {
    delete document;
    return kNotDone;
  }
  if (CdnmlProject* project = document->GetProject()) {
    CdnmlExportPreferences* preferences = project->AddExportPreferences();
    if (const CdnPreferences* live = GetPreferences()) {
      preferences->SetLinearUnit(IOUnitCode(live->GetDistMeasurementUnits()));
      const std::int32_t up = live->GetUpAxis();
      // Axis values 0 to 5 are written as 1 to 6. Any other value is left unset in the document.
      if (up >= 0 && up <= 5) preferences->SetUpAxis(up + 1);
    }
  }
  // A failed write may have left part of the scene on disk, so the file is removed here too.
  if (!db->WriteSceneDocument(document, false, true, false)) {
    QFile::remove(scene.ToQString());
    return kNotDone;
  }
  // A translator that fails or writes nothing must not be reported as done:
  // the output must exist afterwards and, when a file was there before, have
  // been written again.
  const QFileInfo before(outputPath.ToQString());
  // Has to be read before the translator runs. An invalid time records that there was no output
  // file yet, and then its existence afterwards is enough.
  const QDateTime previousWrite = before.exists() ? before.lastModified() : QDateTime();
  if (!selection) std::cout << "Argument : " << scene.ToUtf8() << " | " << outputPath.ToUtf8() << std::endl;
  const bool ran = RunTranslator(ResolveCommand(target.command), scene, outputPath);
  // Removed whether or not the translator succeeded, before the output is judged.
  QFile::remove(scene.ToQString());
  const QFileInfo after(outputPath.ToQString());
  // An older file at the output path whose time has not changed does not count as a result: the
  // translator has to have written it again.
  const bool written = after.isFile() && (!previousWrite.isValid() || after.lastModified() != previousWrite);
  return ran && written ? kDone : kNotDone;
}

void CdnIOKernel::RegisterIds() { RegisterItemRanges(0, 0, kFirstItem, kLastItem, 0, 0); }

void CdnIOKernel::RefreshItems(std::initializer_list<std::int32_t> ids) {
  for (std::int32_t id : ids)
    Refresh(id, kRefreshEverything);
}

void CdnIOKernel::ShowFeature(CdnDataControl& record, int kind) const {
  const CdnExportTarget* target = SelectedTarget();
  if (!target) return;
  // The states are 2 for off, 3 for on and 4 for on and locked. Any other value means that the
  // target does not offer the feature, which greys the control out.
  switch (target->featureStates[kind]) {
    case 2:
      record.SetEnabled(true);
      record.SetChecked(false);
      break;
    case 3:
      record.SetEnabled(true);
      record.SetChecked(true);
      break;
    case 4:
      record.SetEnabled(true);
      record.SetChecked(true);
      record.SetReadOnly(true);
      // Returns here so that the common line after the switch does not lift the read-only mark
      // again.
      return;
    default:
      record.SetEnabled(false);
      record.SetChecked(false);
      break;
  }
  record.SetReadOnly(false);
}

bool CdnIOKernel::SetFeature(CdnDataControl& record, int kind) {
  CdnExportTarget* target = SelectedTarget();
  if (!target) return false;
  std::int32_t& state = target->featureStates[kind];
  // Locked and unavailable features cannot be edited. The refresh makes the control show the kept
  // state again, and false tells the caller that dependent items need no update.
  if (state != 2 && state != 3) {
    Refresh(record.GetCommandId(), kRefreshEverything);
    return false;
  }
  state = record.IsChecked() ? 3 : 2;
  return true;
}

// Shows feature 2 (models) and, when it is checked, feature 3 (materials);
// true when both came out checked.
bool CdnIOKernel::ModelsAndMaterialsShown(CdnDataControl& record) const {
  ShowFeature(record, 2);
  if (!record.IsChecked()) {
    // A feature in state 2 is shown as enabled though unchecked. The items using this method
    // depend on models, so they are disabled while models are off.
    record.SetEnabled(false);
    return false;
  }
  ShowFeature(record, 3);
  if (!record.IsChecked()) {
    record.SetEnabled(false);
    return false;
  }
  return true;
}

// Fills the record with what the control for its id should show and leaves the kernel's own
// settings unchanged. ExecuteCommand is the counterpart that stores an edit.
void CdnIOKernel::UpdateCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  const CdnExportTarget* target = SelectedTarget();
  switch (id) {
    case kExportFormatListItem:
      // Entries are numbered from 1, and kExportFormatItem adds 1 to the index for the same
      // reason. Choice 0 is left for no selection.
      for (std::size_t i = 0; i < m_exportTargets.size(); ++i)
        record.SetNamedString(static_cast<std::int32_t>(i + 1), m_exportTargets[i]->title + CdnString(u" (") +
                                                                    m_exportTargets[i]->extension + CdnString(u")"));
      break;
    case kExportFilterItem: record.SetText(GetExportFilter()); break;
    case kExportFormatItem: record.SetChoice(selectedExportTarget + 1); break;
    case kViewerFormatListItem: record.SetNamedString(1, CdnString(u"Zud-V3D Viewer Format (*.xml)")); break;
    case kProjectNameItem:
      record.SetText(m_projectName);
      record.SetReadOnly(true);
      break;
    case kSceneNameItem: record.SetText(m_sceneName); break;
    case kExportMarkersItem:
      // Markers depend on feature 4. Their own state, feature 5, is shown when feature 4 is on;
      // otherwise the control is disabled.
      ShowFeature(record, 4);
      if (record.IsChecked())
        ShowFeature(record, 5);
      else
        record.SetEnabled(false);
      break;
    case kExportGeometryItem: ShowFeature(record, 4); break;
    case kExportCamerasItem: ShowFeature(record, 1); break;
    case kExportModelsItem: ShowFeature(record, 2); break;
    case kExportMaterialsItem:
      ShowFeature(record, 2);
      if (record.IsChecked())
        ShowFeature(record, 3);
      else
        record.SetEnabled(false);
      break;
    case kOption14Item: record.SetIntValue(m_option14); break;
    case kExportTextureFormatItem:
      if (ModelsAndMaterialsShown(record)) {
        // A choice of 0 means that no format has been picked yet, and the record then keeps what
        // it has.
        if (m_imageFormatChoice != 0) record.SetChoice(m_imageFormatChoice);
        record.SetEnabled(true);
      }
      break;
    case kExportTextureFormatListItem:
      // The format code itself is the entry's number. A target offering codes 1 and 3 lists
      // entries 1 and 3, which is also what the stored choice means.
      if (ModelsAndMaterialsShown(record) && target)
        for (int code = 1; code <= 7; ++code)
          if (target->imageFormats[code]) record.SetNamedString(code, CdnString(kIOImageFormatNames[code]));
      break;
    case kImportFilterItem: record.SetText(GetImportFilter()); break;
    case kImportFormatItem: record.SetChoice(selectedImportFormat + 1); break;
    case kOption19Item: record.SetText(m_option19); break;
    case kExportPathItem:
      record.SetText(exportPath);
      record.SetReadOnly(true);
      break;
    case kOption21Item:
    case kOption22Item:
      // Feature 6 decides whether the control can be used. The check mark it sets is then replaced
      // by the option's own flag, since two options share the one feature.
      ShowFeature(record, 6);
      record.SetChecked(id == kOption21Item ? m_option21 : m_option22);
      break;
    case kOption23Item: record.SetChecked(m_option23); break;
    case kOption24Item: {
      const bool both = ModelsAndMaterialsShown(record);
      record.SetChoice(m_option24);
      record.SetEnabled(both);
      break;
    }
    case kLegacyExportPathShownItem:
      record.SetText(legacyExportPath);
      record.SetEnabled(false);
      break;
    case kLegacyExportPathItem:
      record.SetText(legacyExportPath);
      record.SetEnabled(true);
      break;
    case kLegacyExportKindItem: record.SetIntValue(legacyExportKind); break;
    case kOption29Item: record.SetChecked(m_option29); break;
    case kOption30Item: record.SetIntValue(m_option30); break;
    case kOption31Item:
      // Options 31 and 33 can be edited while option 32 is on. Their values are still shown when
      // it is off.
      record.SetEnabled(m_option32);
      record.SetIntValue(m_option31);
      break;
    case kOption32Item: record.SetChecked(m_option32); break;
    case kOption33Item:
      record.SetChecked(m_option33);
      record.SetEnabled(m_option32);
      break;
    case kOption34Item:
      record.SetEnabled(true);
      record.SetChoice(m_option34);
      break;
    case kMeshListItem: {
      // The meshes of the database, numbered in database order.
      record.SetEnabled(true);
      // Old names are dropped first, or a shorter list would still show meshes that are gone.
      // Numbering starts at 0 here, unlike the format lists.
      record.ResetNamedValues();
      std::int32_t index = 0;
      if (CdnDatabase* db = GetDatabase())
        for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
          if (dynamic_cast<CsgMesh*>(it.Current())) record.SetNamedString(index++, it.Current()->GetName());
      break;
    }
    case kOption36Item: record.SetChecked(m_option36); break;
    case kOption32ShownItem:
      record.SetEnabled(m_option32);
      record.SetChecked(m_option32);
      break;
    case kOption38Item: record.SetChecked(m_option38); break;
    default: break;
  }
}

void CdnIOKernel::ExecuteCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  // The two bounds themselves are not items, so an id equal to either is ignored along with those
  // outside.
  if (id <= kFirstItem || id >= kLastItem) return;
  switch (id) {
    case kExportFormatItem:
      // Undoes the shift of the list: choice 1 is index 0, and choice 0 becomes -1, for which
      // SelectedTarget gives null.
      selectedExportTarget = record.GetIntValue() - 1;
      // The texture format starts again from the new target's default, because a format picked for
      // the previous target may not be offered here.
      if (const CdnExportTarget* target = SelectedTarget()) m_imageFormatChoice = target->defaultImageFormat;
      RefreshItems({kExportMarkersItem, kExportGeometryItem, kExportCamerasItem, kExportModelsItem,
                    kExportMaterialsItem, kExportTextureFormatListItem, kExportTextureFormatItem, kOption22Item,
                    kOption23Item});
      break;
    case kProjectNameItem: m_projectName = record.GetText(); break;
    case kSceneNameItem: m_sceneName = record.GetText(); break;
    case kExportMarkersItem: SetFeature(record, 5); break;
    case kExportGeometryItem:
      SetFeature(record, 4);
      // The markers item takes its state from feature 4 as well, so it has to be drawn again after
      // this change.
      RefreshItems({kExportMarkersItem});
      break;
    case kExportCamerasItem:
      if (SetFeature(record, 1)) RefreshItems({kExportGeometryItem});
      break;
    case kExportModelsItem:
      // Everything that is shown through the models feature is refreshed, but not when the edit
      // was refused.
      if (SetFeature(record, 2))
        RefreshItems({kExportMaterialsItem, kOption14Item, kExportTextureFormatListItem, kExportTextureFormatItem,
                      kOption24Item});
      break;
    case kExportMaterialsItem:
      if (SetFeature(record, 3)) RefreshItems({kExportTextureFormatListItem, kExportTextureFormatItem, kOption24Item});
      break;
    case kOption14Item: m_option14 = record.GetIntValue(); break;
    case kExportTextureFormatItem:
      // Without a target there is no list of formats, so the choice is left as it was.
      if (SelectedTarget()) m_imageFormatChoice = record.GetIntValue();
      break;
    case kImportFormatItem: selectedImportFormat = record.GetIntValue() - 1; break;
    case kOption19Item: m_option19 = record.GetText(); break;
    case kExportPathItem: exportPath = record.GetText(); break;
    case kOption21Item:
    case kOption22Item:
      // Options 21 and 22 both set the state of feature 6, so the one edited last decides it,
      // while each keeps its own flag for display.
      SetFeature(record, 6);
      (id == kOption21Item ? m_option21 : m_option22) = record.IsChecked();
      break;
    case kOption23Item: m_option23 = record.IsChecked(); break;
    case kOption24Item: m_option24 = record.GetParameter(); break;
    case kLegacyExportPathItem: {
      CdnString path = record.GetText();
      const QString folderPart = GetDirectoryPart(path).ToQString();
      // A path whose folder part does not begin with a slash or backslash is taken as relative and
      // placed in the description folder.
      if (!folderPart.startsWith(QLatin1Char('/')) && !folderPart.startsWith(QLatin1Char('\\')))
        path = JoinPath(m_folder, path);
      // The extension decides the kind: .nmo is 0 and .vmo is 1. Any other name is changed to
      // .nmo, so "model.txt" becomes "model.nmo" with kind 0, and path and kind agree.
      if (path.Find(CdnString(u".nmo")) >= 0) {
        legacyExportKind = 0;
      } else if (path.Find(CdnString(u".vmo")) >= 0) {
        legacyExportKind = 1;
      } else {
        path = IOReplaceExtension(path, u".nmo");
        legacyExportKind = 0;
      }
      legacyExportPath = path;
      RefreshItems({kLegacyExportPathShownItem, kLegacyExportKindItem});
      break;
    }
    case kLegacyExportKindItem: {
      legacyExportKind = record.GetIntValue();
      const char16_t* extension = legacyExportKind == 1 ? u".vmo" : u".nmo";
      // The reverse direction: the kind was edited and the path follows. With kind 1, "out.nmo"
      // becomes "out.vmo", while a path that already has the extension is kept.
      if (legacyExportPath.Find(CdnString(extension)) < 0)
        legacyExportPath = IOReplaceExtension(legacyExportPath, extension);
      RefreshItems({kLegacyExportPathShownItem});
      break;
    }
    case kOption29Item: m_option29 = record.IsChecked(); break;
    case kOption30Item: m_option30 = record.GetIntValue(); break;
    case kOption31Item: m_option31 = record.GetIntValue(); break;
    case kOption32Item:
      m_option32 = record.IsChecked();
      // These three items are enabled or disabled by option 32 and would otherwise show their old
      // state.
      RefreshItems({kOption32ShownItem, kOption33Item, kOption31Item});
      break;
    case kOption33Item: m_option33 = record.IsChecked(); break;
    case kOption34Item: m_option34 = record.GetIntValue(); break;
    case kOption36Item: m_option36 = record.IsChecked(); break;
    case kOption38Item: m_option38 = record.IsChecked(); break;
    default: break;
  }
  // The edited item is refreshed last, after its value has been stored or refused, so the control
  // shows what the kernel really holds.
  Refresh(id, kRefreshEverything);
}

}  // namespace kernels
}  // namespace zp
