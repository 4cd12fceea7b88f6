/*
 * Builds the shortcuts page and reacts to its widgets. Choosing a group refills the list, choosing
 * a row loads that entry into m_current, and the capture field then turns key, mouse or wheel
 * input into chord text and emits stateChanged. The page answers by looking the text up in the
 * table, describing the result and switching Assign on or off. Assign and Delete work on the entry
 * in m_current, which has to be dropped before the list items it points into are deleted. The
 * signals have to be connected before the groups are filled, because the group slot is what fills
 * the list.
 */
#include "preferences/CdnShortcutWidget.h"

#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnQComboBox.h"
#include "preferences/CdnPreferenceItemIds.h"
#include "preferences/CdnShortcutManager.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPixmap>
#include <QtGui/QShowEvent>
#include <QtGui/QHideEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace zp {
inline namespace preferences {

namespace {

// The two helpers look texts up in different translation contexts. The context names and the
// source strings are lookup keys, so a changed spelling finds no translation and the English
// source text is shown instead.
QString ShortcutText(const char* text) { return QCoreApplication::translate("ShortCutUI", text); }
QString FormText(const char* text) { return QCoreApplication::translate("ShorcutWidgetUI", text); }

// The text goes into the markup as it is, so a <br> passed by a caller still breaks the line in
// the label.
QString Coloured(const char* colour, const QString& text) {
  return QStringLiteral("<font color=\"") + QLatin1String(colour) + QStringLiteral("\">") + text +
         QStringLiteral("</font>");
}

// The modifiers the capture field takes (Meta is ignored), in native
// key-sequence text: "Ctrl+Alt+", empty for none.
QString ModifierText(Qt::KeyboardModifiers modifiers, Qt::KeyboardModifiers* taken = nullptr) {
  const Qt::KeyboardModifiers kept = modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  // Written before the early return below, so a caller also gets a defined value when no modifier
  // is kept.
  if (taken) *taken = kept;
  if (!kept) return QString();
  // The toolkit writes the modifiers of a sequence in its own order; the key
  // letter it ends with is dropped.
  QString text = QKeySequence(QKeyCombination(kept, Qt::Key_A)).toString(QKeySequence::NativeText);
  // With Ctrl and Alt held the sequence reads "Ctrl+Alt+A" in a typical native form, and dropping
  // one character leaves "Ctrl+Alt+", ready for a key or button name to be appended.
  text.chop(1);
  return text;
}

// The whole string is passed to FormText as a translation key, so any edit here, even of the
// markup, needs the same edit in the translations.
const char* const kNavigationHelp =
    "<html><body><p><b>This will change your navigation shortcut :</b></p>"
    "<p><b>ADT</b><br>- <b>Pan</b> : <i>Middle Click</i><br>- <b>Orbit</b> : <i>Alt + Left Click</i><br>"
    "- <b>Dolly</b> : <i>Ctrl + Alt + Left Click</i> or <i>Mouse Wheel</i><br>"
    "- <b>Roll</b> : <i>Alt + Right Click</i></p>"
    "<p><b>Elmira 2011</b><br>- <b>Pan</b> : <i>Alt + Middle Click</i> or <i>Middle Click</i><br>"
    "- <b>Orbit</b> : <i>Alt + Left Click</i><br>- <b>Dolly</b> : <i>Alt + Right Click</i> or "
    "<i>Mouse Wheel</i></p>"
    "<p><b>TORVEK 2010</b><br>- <b>Pan</b> : <i>Middle Click</i><br>- <b>Orbit</b> : <i>Alt + Middle Click</i><br>"
    "- <b>Dolly</b> : <i>Ctrl + Alt + Middle Click</i> or <i>Mouse Wheel</i></p>"
    "<p><b>Planwick 2010</b><br>- <b>Pan</b> : <i>Middle Click</i><br>- <b>Orbit</b> : <i>Shift + Middle Cick </i><br>"
    "- <b>Dolly</b> : <i>Mouse Wheel</i></p>"
    "<p>If a shortcut already use one of this combination, you will be prompted to erase it or not.</p>"
    "</body></html>";

}  // namespace

// ---- Capture field

CdnQLineEditShortcut::CdnQLineEditShortcut(QWidget* parent) : QLineEdit(parent) {
  // The standard edit menu would offer cut and paste, which change the text without going through
  // Show and its validity flag.
  setContextMenuPolicy(Qt::NoContextMenu);
}

CdnQLineEditShortcut::~CdnQLineEditShortcut() = default;

// Text and flag are both stored before the signal goes out, because the page's slot reads them
// back through text() and IsValid() and does not use the signal's argument.
void CdnQLineEditShortcut::Show(const QString& text, bool valid) {
  setText(text);
  m_valid = valid;
  emit stateChanged(m_valid);
}

// The base class handler is not called, so keys such as Backspace or the arrows are captured as
// chords and do not edit the text. A lone modifier shows only its prefix: pressing Ctrl gives
// "Ctrl+", marked as not valid until another key follows.
void CdnQLineEditShortcut::keyPressEvent(QKeyEvent* event) {
  // The press of a modifier key does not carry its own modifier on every
  // platform.
  Qt::KeyboardModifiers held = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Shift: held |= Qt::ShiftModifier; break;
    case Qt::Key_Control: held |= Qt::ControlModifier; break;
    case Qt::Key_Alt: held |= Qt::AltModifier; break;
    default: break;
  }
  Qt::KeyboardModifiers modifiers;
  const QString prefix = ModifierText(held, &modifiers);
  // Modifier and lock keys cannot complete a chord, so they show just the held modifiers. Any
  // other key completes one: Ctrl+Shift+K is shown in full and is valid for a keyboard entry,
  // while in mouse mode it is shown but not valid. Meta is masked out, so Meta+K is captured as
  // plain K.
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: Show(prefix, false); break;
    default:
      Show(QKeySequence(QKeyCombination(modifiers, Qt::Key(event->key()))).toString(QKeySequence::NativeText),
           !m_mouseMode);
  }
}

void CdnQLineEditShortcut::mousePressEvent(QMouseEvent* event) {
  // For a keyboard entry a click leaves both the text and the validity as they were.
  if (!m_mouseMode) return;
  Qt::KeyboardModifiers modifiers;
  QString text = ModifierText(event->modifiers(), &modifiers);
  QStringList buttons;
  // The button that caused the event is merged in, so it counts even if the event's set of held
  // buttons lacks it.
  const Qt::MouseButtons held = event->buttons() | event->button();
  // The buttons are added in a fixed order, left, right, middle, whatever order they were pressed
  // in, so the same combination gives the same text for the lookup in the table.
  if (held & Qt::LeftButton) buttons << CdnShortcut::MouseButtonText(0);
  if (held & Qt::RightButton) buttons << CdnShortcut::MouseButtonText(1);
  if (held & Qt::MiddleButton) buttons << CdnShortcut::MouseButtonText(2);
  text += buttons.join(QLatin1Char('+'));
  // A click needs at least one modifier to be valid. A plain left click is shown but cannot be
  // assigned.
  Show(text, modifiers != Qt::NoModifier);
}

void CdnQLineEditShortcut::wheelEvent(QWheelEvent* event) {
  // Unlike a click, a wheel turn is valid in mouse mode without any modifier. For a keyboard entry
  // it is still shown, but as not valid.
  Show(ModifierText(event->modifiers()) + CdnShortcut::MouseButtonText(3), m_mouseMode);
}

// ---- List entry

CdnQShortcutWidgetItem::CdnQShortcutWidgetItem(QListWidget* list, CdnShortcut* shortcut)
    : QListWidgetItem(shortcut->GetName(), list), m_shortcut(shortcut) {
  if (!shortcut->GetIcon().isEmpty()) {
    setIcon(QIcon(shortcut->GetIcon()));
  } else {
    QPixmap blank(16, 16);
    // A new pixmap has undefined content, so without this fill the icon could show noise.
    blank.fill(Qt::transparent);
    setIcon(QIcon(blank));
  }
}

CdnQShortcutWidgetItem::~CdnQShortcutWidgetItem() = default;

// ---- Page

CdnShortcutWidget::CdnShortcutWidget(QWidget* parent, CdnShortcutManager* table, CdnWidgetServer* server)
    : CdnQWidgetPage(parent), m_table(table) {
  setObjectName(QStringLiteral("ShorcutWidgetUI"));
  setWindowTitle(QStringLiteral("Form"));
  resize(549, 413);
  // The labels and nested rows below are created without a parent. They are given to this page
  // when their layouts are attached to this one, and the page then deletes them.
  auto* layout = new QVBoxLayout(this);
  auto* header = new QLabel(FormText("<b>Shortcuts Management</b>"));
  header->setObjectName(QStringLiteral("label_2"));
  header->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(header);

  auto* naviRow = new QHBoxLayout;
  naviRow->addWidget(new QLabel(FormText("Configure Navigation as in ")));
  m_pCoBNaviConfig = new CdnQComboBox(this);
  m_pCoBNaviConfig->setObjectName(QStringLiteral("m_pCoBNaviConfig"));
  naviRow->addWidget(m_pCoBNaviConfig);
  auto* help = new QLabel;
  help->setObjectName(QStringLiteral("label_4"));
  help->setPixmap(QPixmap(QStringLiteral(":/MainWindows/fileinfo-16.png")));
  help->setToolTip(FormText(kNavigationHelp));
  naviRow->addWidget(help);
  naviRow->addStretch();
  layout->addLayout(naviRow);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  m_pCOContexte = new QComboBox(this);
  m_pCOContexte->setObjectName(QStringLiteral("m_pCOContexte"));
  m_pListShortcut = new QListWidget(this);
  m_pListShortcut->setObjectName(QStringLiteral("m_pListShortcut"));
  m_pListShortcut->setMaximumWidth(300);
  left->addWidget(m_pCOContexte);
  left->addWidget(m_pListShortcut);
  body->addLayout(left);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(FormText("<b>Shortcut</b>")));
  auto* currentRow = new QHBoxLayout;
  currentRow->addWidget(new QLabel(FormText("current :")));
  m_pLShortcutName = new QLabel;
  m_pLShortcutName->setObjectName(QStringLiteral("m_pLShortcutName"));
  m_pLShortcutName->setAlignment(Qt::AlignCenter);
  currentRow->addWidget(m_pLShortcutName, 1);
  right->addLayout(currentRow);
  auto* grid = new QGridLayout;
  m_LEShortcut = new CdnQLineEditShortcut(this);
  m_LEShortcut->setObjectName(QStringLiteral("m_LEShortcut"));
  m_LEShortcut->setAlignment(Qt::AlignCenter);
  // Wide enough for the longest of its prompts, shown whole.
  {
    // Measured on the translated prompts, so the field also fits a language whose texts are longer
    // than the English ones.
    const QFontMetrics metrics(m_LEShortcut->font());
    int widest = 0;
    for (const char* prompt : {"type new shortcut here", "You can't edit this shortcut"})
      widest = std::max(widest, metrics.horizontalAdvance(ShortcutText(prompt)));
    m_LEShortcut->setMinimumWidth(widest + 2 * metrics.averageCharWidth() + 12);
  }
  m_pASSIGN = new QPushButton(FormText("Assign"), this);
  m_pASSIGN->setObjectName(QStringLiteral("m_pASSIGN"));
  m_pDELETE = new QPushButton(FormText("Delete"), this);
  m_pDELETE->setObjectName(QStringLiteral("m_pDELETE"));
  m_pLAlready = new QLabel;
  m_pLAlready->setObjectName(QStringLiteral("m_pLAlready"));
  m_pLAlready->setAlignment(Qt::AlignCenter);
  m_pLAlready->setWordWrap(true);
  m_pDEFAULT = new QPushButton(FormText("Get Default Shortcut"), this);
  m_pDEFAULT->setObjectName(QStringLiteral("m_pDEFAULT"));
  grid->addWidget(m_LEShortcut, 0, 0);
  grid->addWidget(m_pASSIGN, 0, 1);
  grid->addWidget(m_pDELETE, 0, 2);
  grid->addWidget(m_pLAlready, 1, 0);
  // The button spans the columns of Assign and Delete, leaving the status text under the capture
  // field, whose column takes the spare width.
  grid->addWidget(m_pDEFAULT, 1, 1, 1, 2);
  grid->setColumnStretch(0, 1);
  right->addLayout(grid);
  label_28 = new QLabel(FormText("<b>Detailed Description</b>"));
  label_28->setObjectName(QStringLiteral("label_28"));
  right->addWidget(label_28);
  m_LShorcutDesc = new QLabel;
  m_LShorcutDesc->setObjectName(QStringLiteral("m_LShorcutDesc"));
  m_LShorcutDesc->setWordWrap(true);
  right->addWidget(m_LShorcutDesc);
  right->addStretch();
  body->addLayout(right, 1);
  layout->addLayout(body, 1);

  connect(m_pListShortcut, &QListWidget::currentRowChanged, this,
          &CdnShortcutWidget::on_m_pListShortcut_currentRowChanged);
  connect(m_pASSIGN, &QPushButton::clicked, this, &CdnShortcutWidget::on_m_pASSIGN_clicked);
  connect(m_pDELETE, &QPushButton::clicked, this, &CdnShortcutWidget::on_m_pDELETE_clicked);
  connect(m_pDEFAULT, &QPushButton::clicked, this, &CdnShortcutWidget::on_m_pDEFAULT_clicked);
  connect(m_LEShortcut, &CdnQLineEditShortcut::stateChanged, this, &CdnShortcutWidget::on_m_LEShortcut_stateChanged);
  connect(m_pCOContexte, &QComboBox::currentTextChanged, this,
          &CdnShortcutWidget::on_m_pCOContexte_currentIndexChanged);
  // Only a choice of the user picks a preset: the widget server's refreshes
  // of the box set its index without activating it.
  connect(m_pCoBNaviConfig, &QComboBox::activated, this, &CdnShortcutWidget::on_m_pCoBNaviConfig_currentIndexChanged);

  // The connections above must already exist: FillGroups only sets the index of the group box, and
  // the connected slot then lists the entries.
  FillGroups();
  // FillGroups returns early without a table or groups, and then no slot has run. These calls put
  // the page into its state without a selection in that case too; after a normal fill no row is
  // selected yet, so they lose nothing.
  m_current = nullptr;
  ResetCapture();
  SetEditing(false);
  m_pASSIGN->setEnabled(false);
  if (server) {
    server->RegisterWidget(m_pCoBNaviConfig, kPrefNavigationIndexItem, kPrefNavigationIndexItem, -1,
                           kPrefNavigationIndexListItem, -1);
    m_pCoBNaviConfig->InitFromCommand();
  }
}

CdnShortcutWidget::~CdnShortcutWidget() = default;

void CdnShortcutWidget::FillGroups() {
  if (!m_table || m_table->GetGroups().empty()) return;
  // While this flag is false the group slot returns at once. Adding the first item to an empty
  // combo box makes it current, which would otherwise list that group during the fill.
  m_listFilling = false;
  const QString global = ShortcutText("Global");
  int globalIndex = 0;
  for (const auto& [name, entries] : m_table->GetGroups()) {
    if (name.isEmpty() || name == QLatin1String("Private")) continue;
    // The index is taken before the item is added, so count() is the position the item is about to
    // get: with two groups already in the box it is 2. If no group has the translated name
    // "Global", the first one is chosen.
    if (name == global) globalIndex = m_pCOContexte->count();
    m_pCOContexte->addItem(name);
  }
  // Clearing the index with the slot still switched off makes the next call a real change of text.
  // Without it, choosing index 0 when it is already current would emit nothing and the list would
  // stay empty.
  m_pCOContexte->setCurrentIndex(-1);
  m_listFilling = true;
  m_pCOContexte->setCurrentIndex(globalIndex);
}

void CdnShortcutWidget::on_m_pCOContexte_currentIndexChanged(const QString& group) {
  if (!m_listFilling) return;
  // clear() deletes the items, so the pointer to the current one is dropped first.
  m_current = nullptr;
  m_pListShortcut->clear();
  ResetCapture();
  if (!m_table) return;
  const auto found = m_table->GetGroups().find(group);
  // A text that names no group leaves the list empty.
  if (found == m_table->GetGroups().end()) return;
  {
    // Adding items, sorting and resetting the row can each change the current row. With the list's
    // signals blocked, the row slot does not run on a half-filled list.
    const QSignalBlocker quiet(m_pListShortcut);
    // An item constructed with a list adds itself to it and is owned by it from then on, so the
    // pointer is not kept here.
    for (CdnShortcut* shortcut : found->second)
      new CdnQShortcutWidgetItem(m_pListShortcut, shortcut);
    m_pListShortcut->sortItems(Qt::AscendingOrder);
    // No row is current after the fill, in step with m_current being null, so the first click on
    // any row counts as a change.
    m_pListShortcut->setCurrentRow(-1);
  }
  // A hidden page must keep its minimum width of zero; showEvent does the measuring once the page
  // appears.
  if (isVisible()) FitListWidth();
  SetEditing(false);
}

void CdnShortcutWidget::showEvent(QShowEvent* event) {
  CdnQWidgetPage::showEvent(event);
  FitListWidth();
}

void CdnShortcutWidget::hideEvent(QHideEvent* event) {
  CdnQWidgetPage::hideEvent(event);
  m_pListShortcut->setMinimumWidth(0);
}

// The list is as wide as its longest entry of every group (up to its
// maximum), with room for its vertical scroll bar: an entry is not cut and
// the list keeps its width from one group to the next.
void CdnShortcutWidget::FitListWidth() {
  // The shown group as the list measures it; the others by their texts
  // beside an icon.
  int widest = m_pListShortcut->sizeHintForColumn(0);
  const QFontMetrics metrics(m_pListShortcut->font());
  // An icon size that was never set on the view is invalid, and the style's small icon size is
  // used in its place.
  const int icon = m_pListShortcut->iconSize().isValid()
                       ? m_pListShortcut->iconSize().width()
                       : m_pListShortcut->style()->pixelMetric(QStyle::PM_SmallIconSize);
  if (m_table)
    for (const auto& [name, entries] : m_table->GetGroups()) {
      // These are the groups that FillGroups leaves out of the box. The two conditions have to
      // agree, or entries that cannot be listed would widen the list.
      if (name.isEmpty() || name == QLatin1String("Private")) continue;
      // A name 120 pixels wide with a 16 pixel icon and an average character of 7 pixels asks for
      // 120 + 16 + 21 = 157.
      for (CdnShortcut* shortcut : entries)
        widest =
            std::max(widest, metrics.horizontalAdvance(shortcut->GetName()) + icon + 3 * metrics.averageCharWidth());
    }
  const int frame = 2 * m_pListShortcut->frameWidth();
  const int bar = m_pListShortcut->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pListShortcut);
  // With widest at 157, a frame of 2 and a bar of 14 the minimum is 157 + 2 + 14 + 4 = 177. A
  // widest of 400 is capped at the maximum of 300 set in the constructor.
  m_pListShortcut->setMinimumWidth(std::min(m_pListShortcut->maximumWidth(), widest + frame + bar + 4));
}

// The prompt is set with setText and not through Show, so no stateChanged follows and the prompt
// is not examined as a chord. The name and description are wiped too, so callers that want them on
// screen must write them again afterwards.
void CdnShortcutWidget::ResetCapture() {
  m_LEShortcut->setText(ShortcutText("type new shortcut here"));
  m_pLAlready->setText(QStringLiteral("<br>"));
  m_pASSIGN->setEnabled(false);
  m_pLShortcutName->clear();
  m_LShorcutDesc->clear();
  label_28->hide();
}

// Assign is left out because it depends on the captured chord and not only on the selected entry;
// callers set it separately.
void CdnShortcutWidget::SetEditing(bool enabled) {
  m_LEShortcut->setEnabled(enabled);
  m_pDELETE->setEnabled(enabled);
  m_pDEFAULT->setEnabled(enabled);
}

// Needs a non-null m_current, as does ShowDescription; the callers check it first.
void CdnShortcutWidget::ShowCurrentText() {
  const CdnShortcut* shortcut = m_current->GetShortcut();
  if (shortcut->GetText().isEmpty())
    m_pLShortcutName->setText(Coloured("blue", ShortcutText("No Shortcut")));
  else
    m_pLShortcutName->setText(QStringLiteral("<b>") + shortcut->GetDisplayText());
}

void CdnShortcutWidget::ShowDescription() {
  const QString& description = m_current->GetShortcut()->GetDescription();
  m_LShorcutDesc->setText(description);
  label_28->setVisible(!description.isEmpty());
}

void CdnShortcutWidget::on_m_pListShortcut_currentRowChanged(int row) {
  // Has to come before the entry is shown, since it clears the labels that ShowCurrentText and
  // ShowDescription fill.
  ResetCapture();
  // The row is -1 when nothing is current. The cast relies on the list holding only
  // CdnQShortcutWidgetItem objects, which is the one kind the group slot adds.
  m_current = row < 0 ? nullptr : static_cast<CdnQShortcutWidgetItem*>(m_pListShortcut->item(row));
  if (!m_current) {
    SetEditing(false);
    m_pASSIGN->setEnabled(false);
    return;
  }
  ShowCurrentText();
  ShowDescription();
  const CdnShortcut* shortcut = m_current->GetShortcut();
  if (shortcut->IsEditable()) {
    SetEditing(true);
    // The kind of the entry decides what the field accepts: key chords for a keyboard entry,
    // clicks and wheel turns for the others.
    m_LEShortcut->SetMouseMode(!shortcut->IsKeyboard());
  } else {
    SetEditing(false);
    // Replaces the prompt that ResetCapture has just set, as the field is disabled for this entry.
    m_LEShortcut->setText(ShortcutText("You can't edit this shortcut"));
  }
}

void CdnShortcutWidget::on_m_LEShortcut_stateChanged(bool) {
  // With an entry selected m_table is not null either, because the items come from the table; the
  // lookup below depends on that.
  if (!m_current) return;
  if (m_LEShortcut->IsValid()) {
    CdnShortcut* holder = m_table->FindShortcutByText(m_LEShortcut->text());
    // Assign is set before DescribeCandidate runs, because that call may switch it off again. If
    // the entry already has Ctrl+K and Ctrl+K is typed, the editable holder enables Assign here
    // and the match with the current entry then disables it.
    m_pASSIGN->setEnabled(!holder || holder->IsEditable());
    m_pLAlready->setText(DescribeCandidate(m_LEShortcut->text(), holder));
    return;
  }
  m_pASSIGN->setEnabled(false);
  m_pLAlready->setText(Coloured("blue", m_current->GetShortcut()->IsKeyboard()
                                            ? ShortcutText("Shortcut is not valid.<br>")
                                            : ShortcutText("Shortcut is not valid.<br>Try modifier(s)+mouse button.")));
}

QString CdnShortcutWidget::DescribeCandidate(const QString& text, CdnShortcut* holder) {
  const CdnShortcut* current = m_current ? m_current->GetShortcut() : nullptr;
  // Reached with an empty text when the default was asked for and the entry has none. It is tested
  // first, so that the empty text is not looked up as a chord.
  if (text.isEmpty() && current && current->GetDefaultText().isEmpty())
    return QStringLiteral("There is no default shortcut.");
  // A caller that has already searched and found nothing also passes null; the search is then
  // repeated.
  if (!holder && m_table) holder = m_table->FindShortcutByText(text);
  if (!holder) return Coloured("green", ShortcutText("Shortcut is free to use.<br>"));
  // Entries are compared by name and not by pointer, so a holder with the same name as the current
  // entry counts as the same shortcut.
  if (current && holder->GetName() == current->GetName()) {
    m_pASSIGN->setEnabled(false);
    return ShortcutText("It is the same shortcut.<br>");
  }
  const QString owner = holder->GetName() + QStringLiteral(" (") + holder->GetGroup() + QStringLiteral(").");
  // The order of the tests matters: an editable holder can give up its shortcut even if it is
  // private. Of the others, a private one is refused without being named, and the rest are named
  // with their group.
  if (holder->IsEditable()) return Coloured("orange", ShortcutText("It will erase the shortcut for<br>") + owner);
  if (holder->IsPrivate()) return Coloured("red", ShortcutText("Forbidden Shortcut"));
  return Coloured("red", ShortcutText("Shortcut not free : used by<br>") + owner);
}

void CdnShortcutWidget::on_m_pASSIGN_clicked() {
  if (!m_current || !m_table) return;
  CdnShortcut* shortcut = m_current->GetShortcut();
  // If the table refuses the change, the page keeps the typed text and its status, so another
  // chord can be tried.
  if (!m_table->SetShortcut(shortcut->GetId(), m_LEShortcut->text(), false)) return;
  ResetCapture();
  // ResetCapture has cleared the label, so the new shortcut is written again from the table's
  // entry.
  m_pLShortcutName->setText(QStringLiteral("<b>") + shortcut->GetDisplayText());
  ShowDescription();
  SetEditing(true);
  m_pASSIGN->setEnabled(false);
}

void CdnShortcutWidget::on_m_pDELETE_clicked() {
  if (!m_current || !m_table) return;
  m_table->ClearShortcut(m_current->GetShortcut()->GetId());
  ShowCurrentText();
  // ResetCapture clears this label, so the text just rendered for the changed entry is saved and
  // put back after it.
  const QString shown = m_pLShortcutName->text();
  ResetCapture();
  m_pLShortcutName->setText(shown);
}

void CdnShortcutWidget::on_m_pDEFAULT_clicked() {
  if (!m_current) return;
  const QString text = m_current->GetShortcut()->GetDefaultText();
  // This only proposes the default in the field; the table is not changed until Assign is clicked.
  // setText emits no stateChanged, so the status and the button are set here by hand.
  m_LEShortcut->setText(text);
  // Enabled before DescribeCandidate, which disables it again when the entry already has its
  // default shortcut.
  m_pASSIGN->setEnabled(true);
  m_pLAlready->setText(DescribeCandidate(text, nullptr));
}

void CdnShortcutWidget::on_m_pCoBNaviConfig_currentIndexChanged(int index) {
  // The index goes to the table unchanged, so the rows of the box must be in the order in which
  // the table numbers its presets.
  if (m_table) m_table->SelectNavigationPreset(index);
}

}  // namespace preferences
}  // namespace zp
