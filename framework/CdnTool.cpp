/*
 * Decides whether an input event is one a tool reacts to, and supplies neutral defaults that
 * concrete tools override. A tool keeps its descriptions in a multimap by id; AcceptsEvent tries
 * them against the event and remembers the id of the first match until the next call. Matches
 * compares a description with an event, whereas Equals compares two descriptions so that
 * ReplaceEventDescription can find the one to change. The default button, mouse and key handlers
 * do nothing.
 */
#include "framework/CdnTool.h"

#include <QtCore/qnamespace.h>

namespace {
// Whole key codes: a key beyond the character range (F2, Super, Menu) keeps
// its high bits and so never equals a character.
std::int32_t FoldAscii(std::int32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
// Qt reports the main Return key and the keypad Enter key under two different codes.
bool IsEnterOrReturn(std::int32_t key) { return key == Qt::Key_Enter || key == Qt::Key_Return; }
}  // namespace

CdnToolEvent::CdnToolEvent(CdnView* view, std::uint32_t flags, std::int32_t x, std::int32_t y)
    : view(view), x(x), y(y), previousX(x), previousY(y), pressX(x), pressY(y), flags(flags) {}

CdnToolEvent::CdnToolEvent(CdnView* view, std::uint32_t flags, std::int32_t x, std::int32_t y, std::int32_t pressX,
                           std::int32_t pressY, std::int32_t previousX, std::int32_t previousY)
    : view(view),
      x(x),
      y(y),
      previousX(previousX),
      previousY(previousY),
      pressX(pressX),
      pressY(pressY),
      flags(flags) {}

CdnToolEvent::~CdnToolEvent() = default;

// Qt codes letter keys by their capitals, so the A key has code 0x41: 'a' fails the exact test and
// passes the folded one. The folded test also refuses codes from 0x80 up.
bool CdnToolEvent::MatchesCharacter(char character, bool exact) const {
  if (exact) return key == static_cast<unsigned char>(character);
  return key >= 0 && key < 0x80 && FoldAscii(key) == FoldAscii(static_cast<unsigned char>(character));
}

CdnEventDescription::~CdnEventDescription() = default;

// Conversion to bool tests for non-zero, so a high bit such as kToolMeta (0x100) becomes true.
void CdnEventDescription::SetModifiers(std::uint32_t modifiers) {
  ctrl = modifiers & kToolCtrl;
  shift = modifiers & kToolShift;
  alt = modifiers & kToolAlt;
  meta = modifiers & kToolMeta;
}

CdnEventDescription CdnEventDescription::ForCharacter(char character, std::uint32_t modifiers) {
  CdnEventDescription d;
  d.character = character;
  d.SetModifiers(modifiers);
  return d;
}

CdnEventDescription CdnEventDescription::ForKey(std::int32_t key, std::uint32_t modifiers, bool enterEqualsReturn) {
  CdnEventDescription d;
  d.key = key;
  d.enterEqualsReturn = enterEqualsReturn;
  d.SetModifiers(modifiers);
  return d;
}

CdnEventDescription CdnEventDescription::ForButtons(std::uint32_t buttons, std::uint32_t modifiers) {
  CdnEventDescription d;
  d.left = buttons & kToolLeftButton;
  d.right = buttons & kToolRightButton;
  d.middle = buttons & kToolMiddleButton;
  d.wheel = buttons & kToolWheel;
  d.SetModifiers(modifiers);
  return d;
}

bool CdnEventDescription::Matches(const CdnToolEvent& event) const {
  // Without this test an empty description would match a plain pointer move, whose flags hold no
  // button or modifier.
  if (character == 0 && key == 0 && !left && !right && !middle && !wheel) return false;
  if (character != 0 && FoldAscii(event.key) != FoldAscii(static_cast<unsigned char>(character))) return false;
  if (key != 0) {
    // The looser test applies only if the described key is itself Enter or Return; the option set
    // on another key changes nothing.
    if (enterEqualsReturn && IsEnterOrReturn(key)) {
      if (!IsEnterOrReturn(event.key)) return false;
    } else if (event.key != key) {
      return false;
    }
  }
  const std::uint32_t f = event.flags;
  // Buttons and modifiers must be equal both ways, not just present: a description of the left
  // button alone rejects flags 0x21, left with Ctrl held. kToolMouseEvent is not compared.
  return left == bool(f & kToolLeftButton) && right == bool(f & kToolRightButton) &&
         middle == bool(f & kToolMiddleButton) && wheel == bool(f & kToolWheel) && ctrl == bool(f & kToolCtrl) &&
         shift == bool(f & kToolShift) && alt == bool(f & kToolAlt) && meta == bool(f & kToolMeta);
}

bool CdnEventDescription::Equals(const CdnEventDescription& o) const {
  // Characters are compared with case here, unlike in Matches, so 'a' and 'A' count as different
  // descriptions.
  if (character != o.character || left != o.left || middle != o.middle || right != o.right || wheel != o.wheel ||
      alt != o.alt || meta != o.meta || ctrl != o.ctrl || shift != o.shift)
    return false;
  if (key == o.key) return true;
  // One side asking for it is enough: Enter with enterEqualsReturn equals a plain Return
  // description, whichever side it is on.
  const bool loose = (enterEqualsReturn && IsEnterOrReturn(key)) || (o.enterEqualsReturn && IsEnterOrReturn(o.key));
  return loose && IsEnterOrReturn(key) && IsEnterOrReturn(o.key);
}

CdnTool::CdnTool() = default;
CdnTool::~CdnTool() = default;

void CdnTool::Notify2(int) {}

bool CdnTool::AcceptsEvent(CdnToolEvent& event) {
  // Cleared first so that a failed call does not leave the id of an earlier event.
  m_matchedId = -1;
  for (const auto& [id, description] : m_descriptions) {
    if (description.Matches(event)) {
      m_matchedId = id;
      return true;
    }
  }
  return false;
}

int CdnTool::GetCursorId(CdnToolEvent&) { return -1; }
int CdnTool::Query5(CdnToolEvent&) { return -1; }
bool CdnTool::Query6() { return false; }
void CdnTool::Notify7(int, int) {}
void CdnTool::SelectCurrentTool(CdnToolEvent&) {}
void CdnTool::OnButtonDown(CdnToolEvent&) {}
void CdnTool::OnButtonNotify(CdnToolEvent&) {}
void CdnTool::OnButtonUp(CdnToolEvent&) {}
void CdnTool::OnButtonDblClk(CdnToolEvent&) {}
void CdnTool::OnMouseMove(CdnToolEvent&) {}
void CdnTool::OnMouseDrag(CdnToolEvent&) {}
void CdnTool::OnWheel(CdnToolEvent&) {}
void CdnTool::OnKeyDown(CdnToolEvent&) {}
void CdnTool::OnKeyRepeat(CdnToolEvent&) {}
void CdnTool::OnKeyUp(CdnToolEvent&) {}
void CdnTool::Notify19(int) {}
void CdnTool::Notify20(int) {}
void CdnTool::Notify21(int) {}
void CdnTool::Activate() {}
void CdnTool::Deactivate() {}
bool CdnTool::IsEnabled() { return true; }
// Goes through the virtual call, so a tool overriding just Notify27 is still reached.
void CdnTool::Forward25(int argument) { Notify27(argument); }
void CdnTool::Forward26(int argument) { Notify28(argument); }
void CdnTool::Notify27(int) {}
void CdnTool::Notify28(int) {}
void CdnTool::Notify29(int) {}
void CdnTool::Draw(CdnView*) {}

// bit must be 0 to 31. The starting value 0x9 has bits 0 and 3 set; turning bit 4 on gives 0x19.
void CdnTool::SetBit(int bit, bool on) {
  if (on)
    m_options |= 1u << bit;
  else
    m_options &= ~(1u << bit);
}

bool CdnTool::GetFlag2() { return GetBit(2); }
void CdnTool::SetFlag2(bool on) { SetBit(2, on); }
bool CdnTool::GetFlag3() { return GetBit(3); }
void CdnTool::SetFlag3(bool on) { SetBit(3, on); }
bool CdnTool::GetFlag4() { return GetBit(4); }
void CdnTool::SetFlag4(bool on) { SetBit(4, on); }
// Shares bit 4 with GetFlag4, so SetFlag4 changes both answers.
bool CdnTool::GetDrawnWhenInactive() { return GetBit(4); }
void CdnTool::SetFlag5(bool on) { SetBit(5, on); }
CdnTool* CdnTool::GetDrawnTool(CdnView*) { return nullptr; }
CdnTool* CdnTool::GetSecondDrawnTool(CdnView*) { return nullptr; }
bool CdnTool::GetFlag1() { return GetBit(1); }
void CdnTool::SetFlag1(bool on) { SetBit(1, on); }
int CdnTool::GetFirstSetting() { return m_firstSetting; }
void CdnTool::SetFirstSetting(int value) { m_firstSetting = value; }
int CdnTool::GetSecondSetting() { return m_secondSetting; }
void CdnTool::SetSecondSetting(int value) { m_secondSetting = value; }
bool CdnTool::GetFlag0() { return GetBit(0); }
void CdnTool::SetFlag0(bool on) { SetBit(0, on); }
int CdnTool::GetMessageId() { return -1; }
void CdnTool::ResetTool() { Deactivate(); }
bool CdnTool::IsLocked(int) { return false; }
void CdnTool::DrawOnPhoto(double, double, double, double, double, double, zp::CdnShot*) {}
void CdnTool::OnKeyDownEntry(CdnToolEvent& event) { OnKeyDown(event); }
void CdnTool::OnKeyRepeatEntry(CdnToolEvent& event) { OnKeyRepeat(event); }
void CdnTool::OnKeyUpEntry(CdnToolEvent& event) { OnKeyUp(event); }

void CdnTool::AddEventDescription(std::int32_t id, const CdnEventDescription& description) {
  m_descriptions.emplace(id, description);  // multimap keeps insertion order among equal ids
}

std::int32_t CdnTool::ReplaceEventDescription(std::int32_t id, const CdnEventDescription& old,
                                              const CdnEventDescription& replacement) {
  auto it = m_descriptions.end();
  // -1 means search by content, so no description should be stored under that id; the result could
  // not be told from not found.
  if (id == -1) {
    for (auto i = m_descriptions.begin(); i != m_descriptions.end(); ++i)
      if (i->second.Equals(old)) {
        it = i;
        break;
      }
  } else {
    // The old description is not consulted when an id is given.
    it = m_descriptions.find(id);
    // find may land on any equal key; the first added is lower_bound.
    it = it == m_descriptions.end() ? it : m_descriptions.lower_bound(id);
  }
  if (it == m_descriptions.end()) return -1;
  // The id stays and just the content changes, so the place in the search order of AcceptsEvent is
  // kept.
  it->second = replacement;
  return it->first;
}
