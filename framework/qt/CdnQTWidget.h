// CdnQTWidget: base of the Qt widgets bound to a command of the data server.
// Each wrapper derives first from its Qt class and second from CdnQTWidget;
// the framework sees it through this base. A form creates the wrappers and
// calls RegisterCommand on each; from then on the wrapper shows what the
// kernels answer for its command and sends the user's changes, one execute
// per change. Refreshes never send a value back.
//
// Reading state: Refresh either reads the widget server's top record (which
// the server has just filled for this wrapper) or makes its own query;
// InitFromCommand always makes its own query. GUI thread only.
#pragma once

#include "framework/CdnDataControl.h"
#include "framework/CdnWidget.h"

#include <QtCore/QList>

#include <cstdint>
#include <functional>

class QWidget;
class CdnDataServer;

class CdnQTWidget : public CdnCommandWidget {
public:
  CdnQTWidget() = default;
  // Leaves the companion widgets alone.
  ~CdnQTWidget() override;

  // Trace stubs (a line on the standard output each).
  void RegisterCommands() override;
  void OnUpdateCommandWidget() override;

  // Binds the wrapper to a command (and a secondary command giving its
  // choices) in the application's widget server, then InitFromCommand.
  void RegisterCommand(std::int32_t commandId, std::int32_t secondaryCommandId, std::int32_t parameter,
                       std::int32_t extra);
  virtual void RegisterCommand(std::int32_t commandId, std::int32_t parameter, std::int32_t extra);
  // Fills the wrapper from the current command state.
  virtual void InitFromCommand();

  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;

  // Widgets shown and hidden with the wrapper (not owned).
  void AddCompanion(QWidget* widget) { m_companions.append(widget); }
  const QList<QWidget*>& GetCompanions() const { return m_companions; }
  std::int32_t GetRegisteredExtra() const { return m_extraCopy; }

protected:
  // The Qt object of the wrapper.
  virtual QWidget* GetQWidget() = 0;
  // The data server of the widget server the wrapper is registered with.
  CdnDataServer* GetQueryServer() const;
  // A fresh query of commandId with index -1, the wrapper's parameter and
  // the given extra. Without a data server the record stays unanswered.
  void OwnQuery(CdnDataControl& record, std::int32_t commandId, std::int32_t extra) const;
  void OwnQuery(CdnDataControl& record) const { OwnQuery(record, m_commandId, GetExtra()); }
  // Executes a record through the data server (nothing without one).
  void ExecuteRecord(CdnDataControl& record) const;
  // The record on top of the widget server's stack.
  CdnDataControl& CurrentRecord() const;
  void ApplyVisible(const CdnDataControl& record);
  // InitFromCommand of the checkable wrappers: an unanswered command only
  // disables; a checked value is shown with `check` and sets the enabled state.
  void InitChecked(const std::function<void(bool)>& check);
  // Shows or hides the companions; wrappers that carry companions call it
  // from their setVisible.
  void FollowCompanions(bool visible);

private:
  QList<QWidget*> m_companions;
  std::int32_t m_extraCopy = -1;
};
