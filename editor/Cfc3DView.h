// Cfc3DView: the editor's 3D view as far as the capture path needs it: the
// widget in the editor window's centre, the drawing context that photos
// added to the project are bound in, and a summary of the open project. The
// OpenGL view with its tools replaces it in place.
#pragma once

#include <QtWidgets/QWidget>

class CsgDrawContext;
class QLabel;

class Cfc3DView : public QWidget {
  Q_OBJECT

public:
  explicit Cfc3DView(QWidget* parent = nullptr);
  ~Cfc3DView() override;

  // The drawing context of the view; null while the view draws nothing.
  CsgDrawContext* GetDrawContext() const { return nullptr; }
  // Refreshes the summary (document name, photo and device counts).
  void UpdateContent();
  // The thumbnail strip's layout for the given shot (-1: none).
  void UpdateThumbnails(int shotId);
  QString GetSummary() const;

private:
  QLabel* m_summary;
};
