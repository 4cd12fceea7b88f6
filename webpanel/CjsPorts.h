// Seams through which the headless bridge reaches what lives in higher layers:
// the web panel form (page scripts, page loads, the system browser, the picture
// chooser) and the open project (thumbnails of its shots). The program installs
// implementations; without one each call says so on the warning channel and
// does nothing.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace zp {
inline namespace webpanel {

class CjsPanelPort {
public:
  virtual ~CjsPanelPort();
  // Evaluates a script text in the page's main frame; the result is ignored.
  virtual void RunJavaScript(const QString& script) = 0;
  // Loads an address into the panel.
  virtual void LoadUrl(const QUrl& url) = 0;
  // Opens an address in the system browser; false when it could not be started.
  virtual bool OpenExternalUrl(const QUrl& url) = 0;
  // A modal file-open dialog parented to the panel; the chosen path or empty.
  virtual QString ChooseOpenFile(const QString& caption, const QString& folder, const QString& filter) = 0;
};

class CjsProjectPort {
public:
  virtual ~CjsProjectPort();
  // Thumbnail picture paths of the open project's first maxCount shots (all
  // of them when maxCount is negative), in database order; empty without a
  // project or shots.
  virtual QStringList ShotThumbnailPaths(int maxCount) = 0;
};

}  // namespace webpanel
}  // namespace zp
