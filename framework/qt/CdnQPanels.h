// Auxiliary widgets of the forms: the pop-up panel opened from a tool
// button, the browse button that fills a path into a line edit or a combo
// box, and the base of the preference pages.
#pragma once

#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <cstdint>

class CdnQToolButton;
class QComboBox;
class QLineEdit;

// A popup window owned by a tool button. A derived panel registers its
// command-bound widgets in BindCommands, which runs each time it opens, so
// they are refreshed then. Closing it by clicking elsewhere unchecks the
// button unless the pointer is over the button.
class CkvSubWidget : public QWidget {
public:
  explicit CkvSubWidget(CdnQToolButton* owner);
  ~CkvSubWidget() override;

  void ShowPanel();
  virtual void BindCommands() = 0;

  CdnQToolButton* GetOwner() const { return m_owner; }
  bool IsOpenedByButton() const { return m_openedByButton; }
  void SetOpenedByButton(bool opened) { m_openedByButton = opened; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CdnQToolButton* m_owner;
  bool m_openedByButton = false;
};

class CdnQBrowseButton : public QToolButton {
  Q_OBJECT

public:
  enum Kind : std::int32_t { kFolder = 0, kFile = 1 };
  enum DialogKind : std::int32_t { kSaveDialog = 0, kOpenDialog = 1 };

  explicit CdnQBrowseButton(QWidget* parent = nullptr);
  ~CdnQBrowseButton() override;

  void SetFolders(const QString& startFolderId, const QString& fallbackFolderId);

  // Set by the forms after construction.
  QString path;
  QLineEdit* targetLineEdit = nullptr;
  QComboBox* targetComboBox = nullptr;
  std::int32_t kind = kFile;
  std::int32_t dialogKind = kSaveDialog;
  QString nameFilter;
  QString startFolder;
  QString fallbackFolder;
  QString suffix;

public slots:
  void performClick();

protected:
  // The dialog step, apart so that the rest can run without a user; answers
  // the chosen path or empty text.
  virtual QString ChoosePath();
};

class CdnQWidgetPage : public QWidget {
  Q_OBJECT

public:
  explicit CdnQWidgetPage(QWidget* parent = nullptr);
  ~CdnQWidgetPage() override;
};
