// Command-bound widgets: CdnWidget is the base of every widget that shows or
// executes a command through the widget server; CdnCommandWidget adds the
// command entry points of the Qt wrappers and the editor's command handler.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <set>

class CdnWidgetServer;

class CdnWidget {
public:
  CdnWidget() = default;
  CdnWidget(const CdnWidget&) = delete;
  CdnWidget& operator=(const CdnWidget&) = delete;
  // Unregisters the widget from its widget server.
  virtual ~CdnWidget();

  virtual CdnWidgetServer* GetWidgetServer() const;
  // The parameter to query commandId with; the base answers its parameter.
  virtual std::int32_t GetParameter(std::int32_t commandId) const;
  virtual bool MatchesParameter(std::int32_t commandId, std::int32_t parameter) const;
  // A widget answering false stays in the refresh pass.
  virtual bool IsRefreshDone(std::int32_t commandId, std::int32_t parameter) const;
  virtual std::int32_t GetExtra() const;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsModified() const;
  // True: the answer for the command id applies whatever parameter it came with.
  virtual bool AcceptsAnyParameter() const;
  virtual void RequestRefresh(std::uint32_t flags);
  virtual void OnUnanswered();
  // Rebuild the choices from the named values of the server's top record.
  virtual void RefillList();
  // Show the value of the server's top record.
  virtual void Refresh();
  // Applies the server's top record: an unanswered record disables the
  // widget; otherwise flags 4 enabled, 8 visibility, 1 the value.
  virtual void ApplyState(std::uint32_t flags);
  // Write the widget's value into the server's top record; answer whether
  // to execute.
  virtual bool StoreValue();
  // Applies `changed` when it is modified (answering true), then auto-commits
  // its item.
  virtual bool OnWidgetChanged(CdnWidget* changed);
  virtual void OnRegistered(CdnWidgetServer* server, std::int32_t itemId);
  virtual void OnUnregistered();

  // Executes the widget's command with the value StoreValue writes.
  void Apply();
  // Commits this widget's item after a command was executed, unless `other`
  // belongs to the same item.
  void AutoCommit(CdnWidget* other);
  // Initialise the top record for the main command (with the flags) or the
  // secondary command and query it.
  void QueryMain(std::uint32_t flags);
  void QuerySecondary();
  void RefillIfNeeded();
  void Bind(CdnWidgetServer* server, std::int32_t index, std::int32_t commandId, std::int32_t itemId,
            std::int32_t secondaryCommandId, std::int32_t parameter);
  void Unbind();
  std::int32_t GetIndex() const { return m_index; }
  std::int32_t GetCommandId() const { return m_commandId; }
  std::int32_t GetItemId() const { return m_itemId; }
  std::int32_t GetSecondaryCommandId() const { return m_secondaryCommandId; }
  std::int32_t GetParameterField() const { return m_parameter; }
  void SetExtra(std::int32_t extra) { m_extra = extra; }
  // Refill the list only once (on the first refresh) instead of each time.
  void SetRefillOnce(bool once) { m_refillOnce = once; }

protected:
  CdnWidgetServer* m_widgetServer = nullptr;
  std::int32_t m_index = -1;
  std::int32_t m_commandId = -1;
  std::int32_t m_itemId = -1;
  std::int32_t m_secondaryCommandId = -1;
  std::int32_t m_parameter = -1;
  std::int32_t m_extra = -1;
  bool m_refillOnce = false;
  bool m_refillPending = true;
};

class CdnCommandWidget : public CdnWidget {
public:
  ~CdnCommandWidget() override;

  virtual bool ExecuteCommand(std::int32_t commandId, std::int32_t parameter);
  virtual bool IsCommandEnabled(std::int32_t commandId, std::int32_t parameter);
  virtual bool IsCommandChecked(std::int32_t commandId, std::int32_t parameter);
  // Why a disabled command cannot act, for its menu entry's tool tip; empty
  // when there is nothing to say (the base's answer).
  virtual QString GetDisabledReason(std::int32_t commandId, std::int32_t parameter);
  // The base writes a trace line and answers false.
  virtual bool OnUpdateCommand(std::int32_t commandId, std::int32_t parameter);
  virtual void BeginExecute();
  virtual void EndExecute();
  // Executes another command (and parameter) as if the widget were bound to it.
  virtual void ExecuteAs(std::int32_t commandId, std::int32_t parameter, bool bracket);
  // Refreshes (flags 31) as if the widget were bound to another command.
  virtual void RefreshAs(std::int32_t commandId, std::int32_t parameter);
  // Fill the own command set.
  virtual void RegisterCommands() = 0;
  // Called instead of Refresh for the commands of the own command set.
  virtual void OnUpdateCommandWidget() = 0;
  // Own commands update through OnUpdateCommandWidget, others through Refresh
  // (only with a data server); the flags are not consulted.
  void ApplyState(std::uint32_t flags) override;

  bool IsOwnCommand(std::int32_t commandId) const;
  void Rebind(std::int32_t commandId, std::int32_t parameter, std::int32_t& oldCommandId, std::int32_t& oldParameter);
  void SetBinding(std::int32_t commandId, std::int32_t parameter);

protected:
  std::set<std::int32_t> m_ownCommands;
};
