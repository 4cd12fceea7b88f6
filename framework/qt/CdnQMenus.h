// Menus and menu actions that execute commands directly on a command target
// (the editor's command handler): an action executes its command when
// triggered and the command is enabled; before a menu shows, each entry asks
// the target whether its command is enabled and checked; when the menu
// closes every entry is enabled again so that shortcuts of closed menus
// reach executeCommand, which tests the command itself.
#pragma once

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <cstdint>

class CdnCommandWidget;

class CdnQAction : public QAction {
  Q_OBJECT

public:
  // A command id other than -1 needs a target (not owned).
  CdnQAction(const QString& text, QObject* parent, CdnCommandWidget* target, std::int32_t commandId,
             std::int32_t parameter);
  CdnQAction(const QIcon& icon, const QString& text, QObject* parent, CdnCommandWidget* target, std::int32_t commandId,
             std::int32_t parameter);
  ~CdnQAction() override;

  // Enabled and (when checkable) checked as the target answers; a disabled
  // entry whose target says why shows the reason as its tool tip.
  void RefreshState();

  CdnCommandWidget* GetTarget() const { return m_target; }
  std::int32_t GetCommandId() const { return m_commandId; }
  std::int32_t GetParameter() const { return m_parameter; }

public slots:
  void executeCommand();
  void mouseOverOrShortcut();
  void survol();
  void triggered2();

private:
  void Bind();

  CdnCommandWidget* m_target;
  std::int32_t m_commandId;
  std::int32_t m_parameter;
  bool m_showsReason = false;
};

class CdnQMenu : public QMenu {
  Q_OBJECT

public:
  explicit CdnQMenu(QWidget* parent = nullptr);
  CdnQMenu(const QString& title, QWidget* parent, CdnCommandWidget* target, std::int32_t commandId);
  ~CdnQMenu() override;

  void AddAction(CdnQAction* action);
  void AddMenu(CdnQMenu* menu);

  CdnCommandWidget* GetTarget() const { return m_target; }
  std::int32_t GetCommandId() const { return m_commandId; }

public slots:
  void updateChildren();
  void updateWhenClosing();

private:
  void Connect();
  bool IsOwnCommandEnabled() const;

  CdnCommandWidget* m_target = nullptr;
  std::int32_t m_commandId = -1;
  QList<CdnQAction*> m_actions;
  QList<CdnQMenu*> m_menus;
};
