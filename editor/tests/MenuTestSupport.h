// Support of the menu tests: a command handler stand-in and a menu reader.
#pragma once

#include "editor/IfcDocumentCommands.h"
#include "framework/CdnWidget.h"
#include "framework/qt/CdnQMenus.h"

#include <QtCore/QString>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One menu row: text ("-" a separator, ">" + title a sub-menu; a table
// entry's appended mouse chord and a tab-separated key text left out), command id, sub-id, checkable.
struct MenuRow {
  std::string text;
  int command;
  int sub;
  bool checkable;
  bool operator==(const MenuRow&) const = default;
};

inline void PrintTo(const MenuRow& row, std::ostream* os) {
  *os << "{" << row.text << ", " << row.command << ", " << row.sub << ", " << row.checkable << "}";
}

inline std::vector<MenuRow> MenuRows(QMenu* menu) {
  std::vector<MenuRow> rows;
  if (!menu) return rows;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      rows.push_back({"-", -1, -1, false});
    } else if (action->menu()) {
      rows.push_back({">" + action->menu()->title().toStdString(), -1, -1, false});
    } else {
      auto* bound = qobject_cast<CdnQAction*>(action);
      std::string text = action->text().toStdString();
      if (const auto tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
      const auto chord = text.rfind(" (");
      if (chord != std::string::npos &&
          (text.find("Click)", chord) != std::string::npos || text.find("Wheel)", chord) != std::string::npos))
        text.resize(chord);
      rows.push_back(
          {text, bound ? bound->GetCommandId() : -1, bound ? bound->GetParameter() : -1, action->isCheckable()});
    }
  }
  return rows;
}

inline QMenu* SubMenu(QMenu* menu, const QString& title) {
  if (!menu) return nullptr;
  for (QAction* action : menu->actions())
    if (action->menu() && action->menu()->title() == title) return action->menu();
  return nullptr;
}

// A command handler stand-in: registered as the document-command handler, it
// is the command target of every menu entry, answers every command enabled
// (but those in `disabled`; the ids in `checked` checked) and records each
// execution with its sub-id.

class RecordingCommandTarget : public zp::IfcDocumentCommands, public CdnCommandWidget {
public:
  RecordingCommandTarget() { zp::IfcDocumentCommands::Register(this); }
  ~RecordingCommandTarget() override { zp::IfcDocumentCommands::Register(nullptr); }

  bool OpenProject(const CdnString& path, bool, bool) override {
    opened.push_back(path.ToQString());
    return true;
  }
  bool QueryCloseProject() override { return false; }
  CdnDataServer* GetCommandServer() override { return nullptr; }
  CdnCommandWidget* GetCommandTarget() override { return this; }
  void RunCommandLineScript(const CdnString& path) override { scripts.push_back(path.ToQString()); }
  void AddCommandLinePhotos(const std::vector<CdnString>& files, const CdnString& device, double value) override {
    for (const CdnString& f : files)
      photos.push_back(f.ToQString());
    deviceName = device.ToQString();
    deviceValue = value;
  }

  bool ExecuteCommand(std::int32_t command, std::int32_t sub) override {
    executed.emplace_back(command, sub);
    return true;
  }
  bool IsCommandEnabled(std::int32_t command, std::int32_t) override { return !disabled.count(command); }
  bool IsCommandChecked(std::int32_t command, std::int32_t) override { return checked.count(command) > 0; }
  void SetEnabled(bool) override {}
  void SetVisible(bool) override {}
  void RegisterCommands() override {}
  void OnUpdateCommandWidget() override {}

  std::vector<std::pair<std::int32_t, std::int32_t>> executed;
  std::set<std::int32_t> checked, disabled;
  std::vector<QString> opened, scripts, photos;
  QString deviceName;
  double deviceValue = 0;
};
