// The pages of the preferences dialog. Their editable widgets are bound to
// preference items through the dialog's widget server, which fills them from
// the preferences kernel's edited set and writes each change back; the few
// controls that act directly (clear-at-close, the "do not show again" reset,
// the reset of all preferences, the connection test) are the pages' own.
#pragma once

#include "framework/CdnMissingHook.h"
#include "framework/qt/CdnQPanels.h"
#include "preferences/CdnPreferences.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class CdnQBrowseButton;
class CdnQCheckBox;
class CdnQColorButton;
class CdnQComboBox;
class CdnQGroupBox;
class CdnQLineEdit;
class CdnQSlider;
class CdnQSpinBox;
class CdnQSpinBoxDouble;
class CdnWidgetServer;
class QCheckBox;
class QPushButton;
class QToolButton;

namespace zp {
inline namespace editor {

class CfcApp;

// General: working folder, up axis, zoom and snapping, navigation options,
// synchronisation on save; clear-at-close, "do not show again" reset and the
// reset of all preferences.
class CfcPrefGeneralPage : public QWidget {
public:
  // Its widgets are bound through the server (null: not bound); the
  // clear-at-close and reset choices are the window's.
  CfcPrefGeneralPage(QWidget* parent, CfcApp* window, CdnWidgetServer* server);

  CdnQLineEdit* GetWorkingDir() const { return m_pLEWorkingDir; }
  QCheckBox* GetClearBox() const { return m_pCBClear; }
  CdnQComboBox* GetUpAxis() const { return m_pCOUpAxis; }
  CdnQLineEdit* GetZoomFactor() const { return m_pLEZoomFactor; }
  CdnQCheckBox* GetInvertZoomWheel() const { return m_pInvertZoomWheel; }
  QToolButton* GetCleanDnsaButton() const { return m_pPBCleanDNSA; }
  QPushButton* GetResetAllButton() const { return m_pPBResetAllPref; }

  void on_m_pCBClear_clicked();
  void on_m_pPBCleanDNSA_clicked();
  void on_m_pPBResetAllPref_clicked();

private:
  CfcApp* m_window = nullptr;
  CdnQLineEdit* m_pLEWorkingDir = nullptr;
  CdnQBrowseButton* m_pBrowseWorking = nullptr;
  QCheckBox* m_pCBClear = nullptr;
  CdnQComboBox* m_pCOUpAxis = nullptr;
  CdnQLineEdit* m_pLEZoomFactor = nullptr;
  CdnQLineEdit* m_pLESnapTolerance = nullptr;
  CdnQCheckBox* m_pCLockAtNearest = nullptr;
  CdnQCheckBox* m_pInvertZoomWheel = nullptr;
  CdnQCheckBox* m_pFreeOrbitNavigation = nullptr;
  CdnQCheckBox* m_pCBModifierForCam = nullptr;
  CdnQCheckBox* m_pCBSynchroSave = nullptr;
  QToolButton* m_pPBCleanDNSA = nullptr;
  QPushButton* m_pPBResetAllPref = nullptr;
};

// Display: image-plane resolution, point, line and mesh sizes, drawing and
// texture options, and the display defaults at start-up.
class CfcPrefDisplayPage : public QWidget {
public:
  CfcPrefDisplayPage(QWidget* parent, CdnWidgetServer* server);

  CdnQComboBox* GetImagePlaneResolution() const { return m_pCOImgPlaneResolution; }
  CdnQSpinBoxDouble* GetPointSize() const { return m_pDSPointSize; }
  CdnQSpinBox* GetTextureCacheSize() const { return m_pSBTexCacheSize; }
  CdnQCheckBox* GetDrawGrid() const { return m_pCBDrawGrid; }
  CdnQCheckBox* GetDrawPoints() const { return m_pCBDrawPoints; }

private:
  CdnQComboBox* m_pCOImgPlaneResolution = nullptr;
  CdnQSpinBoxDouble* m_pDSPointSize = nullptr;
  CdnQSpinBoxDouble* m_pDSLineSize = nullptr;
  CdnQSpinBoxDouble* m_pSBMeshThickness = nullptr;
  CdnQCheckBox* m_pCBAntialiasing = nullptr;
  CdnQCheckBox* m_pCBDrawAxis = nullptr;
  CdnQCheckBox* m_pCBTexCompression = nullptr;
  CdnQSpinBox* m_pSBTexCacheSize = nullptr;
  CdnQCheckBox* m_pCBDraftMesh = nullptr;
  CdnQCheckBox* m_pCBDrawGrid = nullptr;
  CdnQCheckBox* m_pCBDrawSplat = nullptr;
  CdnQComboBox* m_pCOISplatDrawMode = nullptr;
  CdnQCheckBox* m_pCBDrawPoints = nullptr;
  CdnQCheckBox* m_pCBDrawCameras = nullptr;
};

// Colors: the interface colours and the world axes' gizmo colours.
class CfcPrefColorPage : public QWidget {
public:
  CfcPrefColorPage(QWidget* parent, CdnWidgetServer* server);

  // The fifteen colour buttons in the order of the form.
  const std::vector<CdnQColorButton*>& GetButtons() const { return m_buttons; }

private:
  std::vector<CdnQColorButton*> m_buttons;
  CdnQCheckBox* m_pCBUseStyleSheet = nullptr;
};

// Memory: the image cache's share of the physical memory.
class CfcPrefMemory : public CdnQWidgetPage {
public:
  CfcPrefMemory(QWidget* parent, CdnWidgetServer* server);

  CdnQSlider* GetSlider() const { return m_pRAMSlider; }

private:
  CdnQSlider* m_pRAMSlider = nullptr;
  CdnQLineEdit* m_pRAMMegs = nullptr;
};

// Magnifier: whether it is used, its size and zoom factor.
class CfcPrefMagnifierPage : public QWidget {
public:
  CfcPrefMagnifierPage(QWidget* parent, CdnWidgetServer* server);

  CdnQCheckBox* GetEnable() const { return m_pCBMagnifier; }
  CdnQLineEdit* GetSize() const { return m_pLEMagniSize; }

private:
  CdnQCheckBox* m_pCBMagnifier = nullptr;
  CdnQLineEdit* m_pLEMagniSize = nullptr;
  CdnQLineEdit* m_pLEMagniZoom = nullptr;
};

// The Connection page: automatic detection, configuration script, proxy
// server and its authentication, and the connection test.
class CfcPrefProxyPage : public QWidget {
public:
  // The connection test: -1 nothing to test with (no wizard or no
  // processing client: the button does nothing), else whether it worked.
  // Installed by main; none installed: the button does nothing.
  using ConnectionTest = std::function<int()>;
  static void SetConnectionTest(ConnectionTest test);
  // The same, saying in why (a clause) what failed when it returns 0.
  using ExplainedConnectionTest = std::function<int(QString* why)>;
  static void SetConnectionTestWithReason(ExplainedConnectionTest test);
  // The test as a seam, for a program's start-up check.
  static const CdnSeam kConnectionTestSeam;
  // While a page's test runs: the live set with the proxy settings that page
  // shows, applied or not (the client's requests take their proxy from it);
  // null otherwise.
  static const CdnPreferences* GetSettingsUnderTest();

  // Its widgets are bound through the server (null: not bound).
  CfcPrefProxyPage(QWidget* parent, CdnWidgetServer* server);

  CdnQCheckBox* GetAutomaticDetection() const { return p_cbAutomaticDetection; }
  CdnQGroupBox* GetProxyServerGroup() const { return m_gbProxyServer; }
  CdnQLineEdit* GetProxyAddress() const { return m_leProxyAddress; }
  CdnQLineEdit* GetProxyPort() const { return m_leProxyPort; }
  CdnQLineEdit* GetPassword() const { return m_lePasswd; }
  QPushButton* GetConnectionTestButton() const { return m_pbConnectionTest; }
  void on_m_pbConnectionTest_clicked();
  // base with the connection settings shown on the page.
  CdnPreferences ShownSettings(const CdnPreferences& base) const;

private:
  CdnQCheckBox* p_cbAutomaticDetection = nullptr;
  CdnQGroupBox* m_gbAutomaticScript = nullptr;
  CdnQLineEdit* m_leScriptAddress = nullptr;
  CdnQGroupBox* m_gbProxyServer = nullptr;
  CdnQLineEdit* m_leProxyAddress = nullptr;
  CdnQLineEdit* m_leProxyPort = nullptr;
  CdnQGroupBox* m_gbAuthentication = nullptr;
  CdnQLineEdit* m_leLogin = nullptr;
  CdnQLineEdit* m_lePasswd = nullptr;
  QPushButton* m_pbConnectionTest = nullptr;
};

}  // namespace editor
}  // namespace zp
