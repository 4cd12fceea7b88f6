/*
 * Fills the shortcut table with built-in entries, loads the saved ones over them, and rebinds a
 * few mouse chords when a navigation preset is chosen. Entries are registered through AddShortcut
 * and from then on addressed by numeric id, so the ids tie the default table to the presets. Shown
 * names and descriptions pass through Qt translation as the table is filled, so they take the
 * language active at that moment.
 */
#include "editor/CfcShortcutManager.h"

#include <QtCore/QCoreApplication>

namespace zp {
inline namespace editor {

namespace {

// Adds no separator, so modifiers must end with a plus sign, as in "Alt+". The button's wording
// comes from CdnShortcut, which keeps chords in the same spelling wherever they are built.
QString CfcShortcutChord(const char* modifiers, std::int32_t button) {
  return QLatin1String(modifiers) + CdnShortcut::MouseButtonText(button);
}

QString CfcFc(const char* text) { return QCoreApplication::translate("FCUI", text); }
// The English text is the lookup key, and Qt returns it unchanged when no translation is found.
// Altering a literal, even a leading space, therefore detaches it from its existing translation.
QString CfcUi(const char* text) { return QCoreApplication::translate("ShortCutUI", text); }

}  // namespace

CfcShortcutManager::CfcShortcutManager() {
  // The qualified name spells out that this class's version runs: during construction a further
  // override would not be reached.
  CfcShortcutManager::FillDefaults();
  Load();
}

CfcShortcutManager::~CfcShortcutManager() = default;

// Ids need not follow the order of the calls, but each must be used once, since a second entry
// under the same id would be ignored. SelectNavigationPreset depends on 1, 2 and 4 staying Pan,
// Orbit and Dolly.
void CfcShortcutManager::FillDefaults() {
  const QString none;
  // Private entries get an untranslated name and no group, description or icon.
  const auto priv = [this, &none](std::int32_t id, const char* name, const QString& text) {
    AddShortcut(id, QLatin1String(name), text, none, none, none, CdnShortcut::kPrivate);
  };
  priv(50, "Escape", "Esc");
  priv(51, "Return", "Return");
  priv(53, "Plus", "+");
  priv(52, "Minus", "-");
  priv(54, "Backspace", "Backspace");
  priv(55, "Mouse Wheel", CdnShortcut::MouseButtonText(3));
  priv(56, "Ctrl+Tab", "Ctrl+Tab");
  priv(57, "Rect Zoom", CfcShortcutChord("Alt+Shift+", 0));
  priv(71, "Rotate With Wheel", CfcShortcutChord("Shift+", 2));
  priv(58, "Up", "Up");
  priv(59, "Down", "Down");
  priv(60, "left", "Left");
  priv(61, "right", "Right");
  priv(62, "CtrlLeft", "Ctrl+Left");
  priv(63, "CtrlRight", "Ctrl+Right");
  priv(64, "CtrlUp", "Ctrl+Up");
  priv(65, "CtrlDown", "Ctrl+Down");
  priv(66, "AltLeft", "Alt+Left");
  priv(67, "AltRight", "Alt+Right");
  priv(68, "AltUp", "Alt+Up");
  priv(69, "AltDown", "Alt+Down");

  // Translated once, so the entries of a group carry exactly the same group text.
  const QString global = CfcUi("Global"), navigation = CfcUi("Navigation"), selection = CfcUi("Selection"),
                tool = CfcUi("Tool"), display = CfcUi("Display");
  // Translates only the name, in the FCUI context. The caller passes the description already
  // translated through CfcUi, and an omitted kind is 0.
  const auto add = [this](std::int32_t id, const char* name, const QString& text, const QString& group,
                          const QString& description = QString(), const char* icon = "", std::int32_t kind = 0) {
    AddShortcut(id, CfcFc(name), text, group, description, QLatin1String(icon), kind);
  };
  // Joined in after translation, so the text on either side is looked up as a key of its own.
  const QString paragraph = QStringLiteral("\n\n");
  add(70, "Quick Zoom", "Z", navigation, {}, "", CdnShortcut::kFixed);
  add(8, "Create Capture", "Ctrl+N", global, CfcUi("Create a new project"), ":/ui/ui_new.png", CdnShortcut::kFixed);
  add(9, "Open Capture", "Ctrl+O", global, CfcUi("Open a project"), ":/ui/ui_load.png", CdnShortcut::kFixed);
  add(10, "Save", "Ctrl+S", global, CfcUi("Save the current project"), ":/ui/ui_save.png");
  add(11, "Save As...", "Ctrl+Alt+S", global, CfcUi("Save the current project"));
  add(14, "Delete", "Del", tool, CfcUi("Delete selected object"), ":/ui/ui_delete.png");
  add(15, "Rename...", "R", global, CfcUi("Rename selected object"));
  add(16, "Preferences...", "P", global, CfcUi("Open the product preferences"));
  add(28, "Rectangular Selection", "F2", selection, {}, ":/ui/Normal State/Selection-Normal.png");
  add(29, "Lasso Selection", "F3", selection, {}, ":/ui/Normal State/Lasso.png");
  // An empty text registers the command without a chord; its id exists and can be given one later.
  add(30, "Select Points", "", selection);
  add(31, "Select Cameras", "", selection);
  add(32, "Select Lines", "", selection);
  add(33, "Select Distance Measures", "", selection);
  add(34, "Select Faces", "", selection);
  add(35, "Select All (No Cameras)", "", selection);
  add(36, "Select All", "", selection);
  add(42, "Photo Lock", "Space", navigation, {}, ":/ui/Normal State/Photo_Lock.png");
  add(43, "Fit to View", "=", navigation);
  add(44, "Look at Selected", "Home", navigation);
  // Private entries 61 and 60 carry the same texts, Right and Left, so a key text alone does not
  // identify an entry; use the id.
  add(45, "Next Photo", "Right", navigation, {}, "", CdnShortcut::kFixed);
  add(46, "Previous Photo", "Left", navigation, {}, "", CdnShortcut::kFixed);
  add(47, "Toggle Full Screen", "Alt+Return", global);
  add(48, "Hide Thumbnails", "T", global, CfcUi("hide / show thumbnails in 3D view"));
  add(49, "Online Contents", "F1", global);
  add(1, "Pan", CfcShortcutChord("Alt+", 2), navigation,
      CfcUi("Pan the 3D view") + paragraph + CfcUi("Middle Click is always active to Pan"),
      ":/ui/Normal State/Pan.png");
  add(2, "Orbit", CfcShortcutChord("Alt+", 0), navigation,
      CfcUi("Orbit the 3D view") + paragraph + CfcUi(" Shift + Middle Click always activate Orbit."),
      ":/ui/Normal State/Orbit.png");
  add(3, "Zoom", CfcShortcutChord("Ctrl+Alt+", 1), navigation,
      CfcUi("Zoom the 3D view") + paragraph + CfcUi("Mouse wheel always activate Zoom."),
      ":/ui/Normal State/Dolly.png");
  add(4, "Dolly", CfcShortcutChord("Ctrl+Alt+", 0), navigation, CfcUi("Dolly the 3D view"),
      ":/ui/Normal State/Dolly.png");
  add(5, "Roll", CfcShortcutChord("Alt+", 1), navigation, CfcUi("Roll the 3D view"), ":/ui/ui_rotate.png");
  add(39, "Create Reference Point", "F4", tool, {}, ":/cursors/cur_pNormal.png");
  add(40, "Create Reference Line", "F5", tool, {}, ":/ui/Normal State/Create-Ref-line.png");
  add(37, "Define World Coordinate System", "", tool, {}, ":/ui/Normal State/WCS.png");
  add(38, "Define Reference Distance", "", tool, {}, ":/ui/Normal State/Define-Ref-Mesure.png");
  add(41, "Create Distance Measure", "", tool, {}, ":/ui/Normal State/Create-Distance-Mesaure.png");
  add(17, "User Geometry", "F10", display, {}, ":/ui/ui_manual.png");
  add(18, "Cameras", "F11", display, {}, ":/ui/ui_cam.png");
  add(19, "Splats", "F12", display, {}, ":/ui/ui_splat.png");
  add(20, "Grid", "G", display, {}, ":/ui/ui_grid.png");
  add(22, "Labels", "L", display, CfcUi("Display the Point Labels"), ":/ui/ui_pointLabel.png");
  add(23, "Dimensions", "M", display, CfcUi("Display the Measures"), ":/ui/ui_dist.png");
  add(24, "Images", "", display, CfcUi("Display the Photos"), ":/ui/ui_bgimg.png");
  add(25, "Guiding Lines", "U", display, CfcUi("Display the Guiding Lines"), ":/ui/ui_guiding.png");
  add(21, "Project Information", "I", global, CfcUi("Display the project infos"));
  add(26, "Cursor Axis", "A", display, CfcUi("Display cursor axis"));
  add(27, "Camera Path", "Shift+P", display, CfcUi("Display Camera Path"));
  // The adjacent literals below form one string, so the whole sentence is a single translation
  // key.
  add(72, "Create New Keyframe", "", tool,
      CfcUi("Creates a new keyframe using the current viewport view.") + paragraph +
          CfcUi("If a keyframe is currently selected, the new keyframe will be added after the selected keyframe, "
                "othewise at the end of the animation path."),
      ":/ui/ui_aniCreate.png");
  add(73, "Delete Selected Keyframe", "", tool, CfcUi("Delete the selected keyframe"), ":/ui/ui_aniDelete.png");
  add(74, "Update Selected Keyframe", "", tool, CfcUi("Update the selected keyframe."), ":/ui/ui_aniEdit.png");
  add(75, "Play Animation", "", tool, CfcUi("Play the animation starting from the selected keyframe."));
}

// Touches only the ids listed for the preset, so other bindings stay as they were: preset 2 leaves
// Orbit alone and preset 3 leaves the Pan entry unset by any call of its own. The number is stored
// before the switch, so GetNavigationPreset also reports values that rebind nothing.
void CfcShortcutManager::SelectNavigationPreset(std::int32_t preset) {
  m_navigationPreset = preset;
  switch (preset) {
    case 0:
      // Differs from the chord FillDefaults registers for Pan, which is Alt+ with button 2.
      SetShortcut(1, CfcShortcutChord("Ctrl+Shift+", 0), true);
      SetShortcut(2, CfcShortcutChord("Alt+", 0), true);
      SetShortcut(4, CfcShortcutChord("Ctrl+Alt+", 0), true);
      break;
    case 2:
      SetShortcut(1, CfcShortcutChord("Alt+", 2), true);
      // By default Roll holds this chord, so Dolly takes it over from Roll here.
      SetShortcut(4, CfcShortcutChord("Alt+", 1), true);
      break;
    case 3:
      // By default this is Pan's chord, so Orbit takes it over when Pan still has it.
      SetShortcut(2, CfcShortcutChord("Alt+", 2), true);
      SetShortcut(4, CfcShortcutChord("Ctrl+Alt+", 2), true);
      break;
    default: break;
  }
}

}  // namespace editor
}  // namespace zp
