// Interactive tools: the event record the views build from Qt input, the
// descriptions of raw inputs a tool reacts to, and the tool base class.
// Every tool runs on the GUI thread.
#pragma once

#include <cstdint>
#include <map>

class CdnView;
class CdnToolController;
namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
}  // namespace zp
struct CdnWinRect;

// Bits of CdnToolEvent::flags (buttons and modifiers held, event kind).
enum CdnToolEventFlag : std::uint32_t {
  kToolLeftButton = 0x1,
  kToolRightButton = 0x2,
  kToolMiddleButton = 0x4,
  kToolWheel = 0x8,
  kToolMouseEvent = 0x10,
  kToolCtrl = 0x20,
  kToolShift = 0x40,
  kToolAlt = 0x80,
  kToolMeta = 0x100,
  kToolButtons = kToolLeftButton | kToolRightButton | kToolMiddleButton,
};

class CdnToolEvent {
public:
  // All three positions at (x, y); key 0.
  CdnToolEvent(CdnView* view, std::uint32_t flags, std::int32_t x, std::int32_t y);
  CdnToolEvent(CdnView* view, std::uint32_t flags, std::int32_t x, std::int32_t y, std::int32_t pressX,
               std::int32_t pressY, std::int32_t previousX, std::int32_t previousY);
  virtual ~CdnToolEvent();

  // The key equals the character (exact), or equals it with ASCII letters
  // folded to capitals (not exact).
  bool MatchesCharacter(char character, bool exact) const;
  bool IsKey(std::int32_t key) const { return key == this->key; }
  CdnView* GetView() const { return view; }
  // The view's rectangle (CdnView::GetViewRect); the rectangle is left as it
  // is without a view. Defined with CdnView in framework_qt.
  void GetViewRect(CdnWinRect& rect) const;

  CdnView* view;  // not owned
  std::int32_t x, y;
  std::int32_t previousX, previousY;
  std::int32_t pressX, pressY;
  std::int32_t key = 0;  // Qt key code of a key event
  std::int16_t wheelDelta = 0;
  std::uint32_t flags;
};

// One raw input (a character, a key or a button, with modifiers) that a tool
// reacts to; user shortcuts replace them.
class CdnEventDescription {
public:
  CdnEventDescription() = default;
  virtual ~CdnEventDescription();

  // Modifiers are CdnToolEventFlag modifier bits, buttons its button bits.
  static CdnEventDescription ForCharacter(char character, std::uint32_t modifiers);
  static CdnEventDescription ForKey(std::int32_t key, std::uint32_t modifiers, bool enterEqualsReturn);
  static CdnEventDescription ForButtons(std::uint32_t buttons, std::uint32_t modifiers);

  // Character (ASCII case folded), key (Enter and Return alike when asked),
  // buttons and modifiers must all agree; a description with no character,
  // key or button matches nothing.
  bool Matches(const CdnToolEvent& event) const;
  bool Equals(const CdnEventDescription& other) const;

  char character = 0;
  std::int32_t key = 0;
  bool enterEqualsReturn = false;
  bool left = false, middle = false, right = false, wheel = false;
  bool alt = false, meta = false, ctrl = false, shift = false;

private:
  void SetModifiers(std::uint32_t modifiers);
};

class CdnTool {
public:
  CdnTool();
  CdnTool(const CdnTool&) = delete;
  CdnTool& operator=(const CdnTool&) = delete;
  virtual ~CdnTool();

  virtual void Notify2(int argument);
  // True when one of the descriptions (ascending id) matches; records its id.
  virtual bool AcceptsEvent(CdnToolEvent& event);
  // Cursor shape id, -1 for none.
  virtual int GetCursorId(CdnToolEvent& event);
  virtual int Query5(CdnToolEvent& event);
  virtual bool Query6();
  virtual void Notify7(int first, int second);
  virtual void SelectCurrentTool(CdnToolEvent& event);
  virtual void OnButtonDown(CdnToolEvent& event);
  virtual void OnButtonNotify(CdnToolEvent& event);
  virtual void OnButtonUp(CdnToolEvent& event);
  virtual void OnButtonDblClk(CdnToolEvent& event);
  // Pointer moved with no button down.
  virtual void OnMouseMove(CdnToolEvent& event);
  // Pointer moved with a button down.
  virtual void OnMouseDrag(CdnToolEvent& event);
  virtual void OnWheel(CdnToolEvent& event);
  virtual void OnKeyDown(CdnToolEvent& event);
  virtual void OnKeyRepeat(CdnToolEvent& event);
  virtual void OnKeyUp(CdnToolEvent& event);
  virtual void Notify19(int argument);
  virtual void Notify20(int argument);
  virtual void Notify21(int argument);
  // The tool became / stops being the selected tool.
  virtual void Activate();
  virtual void Deactivate();
  // False keeps the tool selected when another is selected.
  virtual bool IsEnabled();
  virtual void Forward25(int argument);  // calls Notify27
  virtual void Forward26(int argument);  // calls Notify28
  virtual void Notify27(int argument);
  virtual void Notify28(int argument);
  virtual void Notify29(int argument);
  // Draws the tool's OpenGL overlay in a view.
  virtual void Draw(CdnView* view);
  // Option bits 0 to 5; bit 4: drawn even while not the active tool. The
  // other bits are given meaning by the concrete tools.
  virtual bool GetFlag2();
  virtual void SetFlag2(bool on);
  virtual bool GetFlag3();
  virtual void SetFlag3(bool on);
  virtual bool GetFlag4();
  virtual void SetFlag4(bool on);
  virtual bool GetDrawnWhenInactive();  // bit 4 as well
  virtual void SetFlag5(bool on);
  virtual CdnTool* GetDrawnTool(CdnView* view);
  virtual CdnTool* GetSecondDrawnTool(CdnView* view);
  virtual bool GetFlag1();
  virtual void SetFlag1(bool on);
  virtual int GetFirstSetting();
  virtual void SetFirstSetting(int value);
  virtual int GetSecondSetting();
  virtual void SetSecondSetting(int value);
  virtual bool GetFlag0();
  virtual void SetFlag0(bool on);
  // Message id of the status text, -1 for none.
  virtual int GetMessageId();
  // The same, as the tools name their status help text.
  int GetHelpTextId() { return GetMessageId(); }
  int GetHelpMessageId() { return GetMessageId(); }
  virtual void ResetTool();  // Deactivate
  virtual bool IsLocked(int argument);
  // Draws the overlay over a photo in a 2D view (the reals place the photo).
  virtual void DrawOnPhoto(double a, double b, double c, double d, double e, double f, zp::CdnShot* shot);
  // The same over a photo thumbnail of the strip.
  void DrawOnThumbnail(double x, double y, double width, double height, double sx, double sy, zp::CdnShot* shot) {
    DrawOnPhoto(x, y, width, height, sx, sy, shot);
  }
  // Entry points of the views for key events.
  virtual void OnKeyDownEntry(CdnToolEvent& event);
  virtual void OnKeyRepeatEntry(CdnToolEvent& event);
  virtual void OnKeyUpEntry(CdnToolEvent& event);

  // Adds after any description already under the id.
  void AddEventDescription(std::int32_t id, const CdnEventDescription& description);
  // With id -1 the first description (in id order) equal to `old`, else the
  // first under id, takes the fields of `replacement`; answers its id or -1.
  std::int32_t ReplaceEventDescription(std::int32_t id, const CdnEventDescription& old,
                                       const CdnEventDescription& replacement);
  std::int32_t GetMatchedDescriptionId() const { return m_matchedId; }
  const std::multimap<std::int32_t, CdnEventDescription>& GetEventDescriptions() const { return m_descriptions; }
  CdnToolController* GetOwner() const { return m_owner; }
  void SetOwner(CdnToolController* owner) { m_owner = owner; }

protected:
  bool GetBit(int bit) const { return (m_options >> bit) & 1u; }
  void SetBit(int bit, bool on);

  CdnToolController* m_owner = nullptr;
  std::int32_t m_firstSetting = 200;
  std::int32_t m_secondSetting = 50;
  std::uint32_t m_options = 0x1 | 0x8;
  std::multimap<std::int32_t, CdnEventDescription> m_descriptions;
  std::int32_t m_matchedId = -1;
};
