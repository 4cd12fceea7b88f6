/*
 * Binds both spin boxes to their commands with one body of code, written as macros over a Traits
 * type that handles the record's value as double or integer. Load queries the command, shows the
 * value and remembers it in m_lastValue. Finished edits, steps and mouse drags end in StoreValue,
 * which builds its own record, executes it and remembers the value. m_updating keeps the slot and
 * stepBy from sending while Load runs; the drag handler does not test it.
 */
#include "framework/qt/CdnQSpinBoxes.h"

#include "framework/qt/CdnQFlagGuard.h"

#include <QtGui/QMouseEvent>

namespace {
// The shared refresh of both spin boxes; Traits reads and writes the value
// kind of the record.
struct DoubleTraits {
  // Load asks Has before Get, so an answer without a value leaves the number shown as it was.
  static bool Has(const CdnDataControl& r) { return r.HasDoubleValue(); }
  static double Get(const CdnDataControl& r) { return r.GetDoubleValue(); }
  static void Set(CdnDataControl& r, double v) { r.SetDoubleValue(v); }
};
struct IntTraits {
  static bool Has(const CdnDataControl& r) { return r.HasIntValue(); }
  static std::int32_t Get(const CdnDataControl& r) { return r.GetIntValue(); }
  static void Set(CdnDataControl& r, std::int32_t v) { r.SetIntValue(v); }
};
}  // namespace

// Loads the spin box from its own query. The slot is connected again when a
// value came (or always at initialisation) so that it is connected once.
#define DN_SPIN_LOAD(Class, Traits, Slot)                            \
  void Class::Load(bool initial) {                                   \
    CdnQFlagGuard guard(m_updating);                                 \
    CdnDataControl record;                                           \
    OwnQuery(record);                                                \
    m_lastValue = 0;                                                 \
    ApplyVisible(record);                                            \
    bool reconnect = initial;                                        \
    if (record.IsUnanswered()) {                                     \
      setEnabled(false);                                             \
      setValue(0);                                                   \
    } else {                                                         \
      setEnabled(record.IsEnabled());                                \
      if (record.HasReadOnly()) setReadOnly(record.IsReadOnly());    \
      if (Traits::Has(record)) {                                     \
        setValue(Traits::Get(record));                               \
        m_lastValue = value();                                       \
        reconnect = true;                                            \
      }                                                              \
    }                                                                \
    if (reconnect) {                                                 \
      disconnect(this, &Class::editingFinished, this, &Class::Slot); \
      connect(this, &Class::editingFinished, this, &Class::Slot);    \
    }                                                                \
  }

// StoreValue compares with m_lastValue first, so a step at the end of the range, which leaves the
// value as last sent, sends nothing. The drag works on the distance since the previous event: with
// value 10, step 1 and the pointer going from y 50 to y 47, it sets 10 - 1 * (47 - 50) = 13.
// m_pointer therefore has to be set on press and after every move, also in a read-only box, or the
// next move would count old pixels again. setValue limits the result to the range before
// StoreValue reads it back.
#define DN_SPIN_COMMON(Class, Base, Traits, Slot)                        \
  DN_SPIN_LOAD(Class, Traits, Slot)                                      \
  void Class::InitFromCommand() { Load(true); }                          \
  void Class::Refresh() { Load(false); }                                 \
  bool Class::StoreValue() {                                             \
    if (value() == m_lastValue) return true;                             \
    CdnDataControl record;                                               \
    record.InitQuery(m_commandId, -1, m_parameter, GetExtra());          \
    Traits::Set(record, value());                                        \
    ExecuteRecord(record);                                               \
    m_lastValue = value();                                               \
    return true;                                                         \
  }                                                                      \
  void Class::Slot() {                                                   \
    if (!m_updating) StoreValue();                                       \
  }                                                                      \
  void Class::stepBy(int steps) {                                        \
    Base::stepBy(steps);                                                 \
    if (!m_updating) StoreValue();                                       \
  }                                                                      \
  void Class::setVisible(bool visible) {                                 \
    Base::setVisible(visible);                                           \
    FollowCompanions(visible);                                           \
  }                                                                      \
  void Class::mousePressEvent(QMouseEvent* event) {                      \
    m_pointer = event->position().toPoint();                             \
    Base::mousePressEvent(event);                                        \
  }                                                                      \
  void Class::mouseMoveEvent(QMouseEvent* event) {                       \
    Base::mouseMoveEvent(event);                                         \
    const QPoint position = event->position().toPoint();                 \
    if (!isReadOnly()) {                                                 \
      setValue(value() - singleStep() * (position.y() - m_pointer.y())); \
      StoreValue();                                                      \
    }                                                                    \
    m_pointer = position;                                                \
  }

CdnQSpinBoxDouble::CdnQSpinBoxDouble(QWidget* parent) : QDoubleSpinBox(parent) {}
CdnQSpinBoxDouble::~CdnQSpinBoxDouble() = default;
// Load remembers value() and not the record's number because the box rounds to its decimals. With
// Qt's default of two, 1.23456 becomes 1.23, and a comparison with the unrounded number would send
// 1.23 although nobody edited it.
DN_SPIN_COMMON(CdnQSpinBoxDouble, QDoubleSpinBox, DoubleTraits, updateDataDouble)

CdnQSpinBox::CdnQSpinBox(QWidget* parent) : QSpinBox(parent) {
  // Qt's default maximum is 99. The minimum stays at its default 0 here, so unless it is lowered
  // an answer of -5 shows as 0, and Load remembers that 0 without sending it.
  setMaximum(1000000000);
  setSingleStep(1);
}
CdnQSpinBox::~CdnQSpinBox() = default;
// The last argument becomes the name of a member function, so it has to agree with the slot
// declared in the class.
DN_SPIN_COMMON(CdnQSpinBox, QSpinBox, IntTraits, updateDataInt)
