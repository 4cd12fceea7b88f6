// Tool property records: the user-settable options of every interactive tool,
// owned by the application sub-kernel. The base declares every get and set
// operation of every tool with neutral answers (false, 0, 0.0, -1, nothing);
// each record overrides the operations of the options it really has. Tools
// read the records while they work; option panels edit them through data
// items. The plane kind and the integration axis are program-wide, shared by
// every record of their family.
#pragma once

#include "framework/CdnString.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zp {
inline namespace preferences {
class CdnPreferences;
}  // namespace preferences
inline namespace kernels {

// A plane as stored by the working-plane records (32 bytes: normal, offset).
struct CfckPlaneRecord {
  double a = 0, b = 0, c = 0, d = 0;
  // Compares the doubles exactly, with no tolerance, so two planes that differ by a rounding error
  // are unequal.
  bool operator==(const CfckPlaneRecord&) const = default;
};

// Used for positions, plane points and the general point of a record; a default one is the origin.
// Equality is exact, as for planes.
struct CfckPoint3 {
  double x = 0, y = 0, z = 0;
  bool operator==(const CfckPoint3&) const = default;
};

// Starts as mid grey, not black, so an empty initialiser such as the one in the base GetColour
// yields 128, 128, 128.
struct CfckColour3 {
  std::uint8_t r = 128, g = 128, b = 128;
  bool operator==(const CfckColour3&) const = default;
};

// Callers can work through this type without knowing which record they hold. Snapping, the step,
// choices, alternatives and the point are stored here for all records; for the rest, a setter that
// a record does not override drops its argument without any sign.
class CfckToolProperties {
public:
  CfckToolProperties() = default;
  // Records cannot be copied, which holds for the derived ones too; a copy through the base type
  // would lose their own options.
  CfckToolProperties(const CfckToolProperties&) = delete;
  CfckToolProperties& operator=(const CfckToolProperties&) = delete;
  // Virtual so that deleting through a base pointer also frees what a derived record owns, such as
  // the working plane's copies.
  virtual ~CfckToolProperties();

  // Does nothing by default, so a record keeps its last settings. Of the records here, the
  // working-plane family is the one that overrides it.
  virtual void Reset();
  // Base fields (every record has them). The centre, angle and grid
  // snapping switches are shown and set by the option panels only; no tool
  // reads them.
  virtual bool GetSnapCentres() { return m_snapCentres; }
  virtual void SetSnapCentres(bool v) { m_snapCentres = v; }
  virtual bool GetSnapAngles() { return m_snapAngles; }
  virtual void SetSnapAngles(bool v) { m_snapAngles = v; }
  // The snap targets (faces, edges, vertices, locators), the axis lines as
  // snap constraints, and snapping to multiples of the distance step.
  virtual bool GetSnapFaces() { return m_snapFaces; }
  virtual void SetSnapFaces(bool v) { m_snapFaces = v; }
  virtual bool GetSnapEdges() { return m_snapEdges; }
  virtual void SetSnapEdges(bool v) { m_snapEdges = v; }
  virtual bool GetSnapVertices() { return m_snapVertices; }
  virtual void SetSnapVertices(bool v) { m_snapVertices = v; }
  virtual bool GetSnapLocators() { return m_snapLocators; }
  virtual void SetSnapLocators(bool v) { m_snapLocators = v; }
  virtual bool GetSnapAxes() { return m_snapAxes; }
  virtual void SetSnapAxes(bool v) { m_snapAxes = v; }
  virtual bool GetSnapGrid() { return m_snapGrid; }
  virtual void SetSnapGrid(bool v) { m_snapGrid = v; }
  virtual bool GetSnapDistance() { return m_snapDistance; }
  // The switch and the step are separate: turning this off keeps the value, so the same step is
  // there when it is turned on again.
  virtual void SetSnapDistance(bool v) { m_snapDistance = v; }
  virtual double GetValue() { return m_value; }  // distance step
  virtual void SetValue(double v) { m_value = v; }
  virtual bool GetChoice1() { return m_choice1; }
  virtual void SetChoice1(bool v) { m_choice1 = v; }
  virtual bool GetChoice2() { return m_choice2; }
  virtual void SetChoice2(bool v) { m_choice2 = v; }
  virtual bool GetChoice3() { return m_choice3; }
  virtual void SetChoice3(bool v) { m_choice3 = v; }
  // Independent of the second alternative; setting one does not clear the other, so a caller that
  // wants exactly one has to set both.
  virtual void SetAlternative1(bool v) { m_alternative1 = v; }
  virtual bool GetAlternative1() { return m_alternative1; }
  virtual void SetAlternative2(bool v) { m_alternative2 = v; }
  virtual bool GetAlternative2() { return m_alternative2; }
  virtual void GetPoint(CfckPoint3& out) { out = m_point; }
  virtual void SetPoint(double x, double y, double z) { m_point = {x, y, z}; }
  // Line options (line record) or face options (create-face record).
  virtual bool GetLineOption1() { return false; }
  virtual void SetLineOption1(bool) {}
  virtual bool GetLineOption2() { return false; }
  virtual void SetLineOption2(bool) {}
  virtual bool GetLineOption3() { return false; }
  virtual void SetLineOption3(bool) {}
  // Face options of the pin and primitives records (getters 42-44, setters 45-47).
  virtual bool GetFaceOption1() { return false; }
  virtual bool GetFaceOption3() { return false; }
  virtual bool GetFaceOption2() { return false; }
  virtual void SetFaceOption1(bool) {}
  virtual void SetFaceOption3(bool) {}
  virtual void SetFaceOption2(bool) {}
  virtual void SetSubdivisionCount(std::int32_t) {}
  // The neutral 0 tells a record without this option from the primitives record, which starts at
  // 16.
  virtual std::int32_t GetSubdivisionCount() { return 0; }
  virtual bool GetPinOption1() { return false; }
  virtual bool GetPinOption2() { return false; }
  virtual void SetPinOption1(bool) {}
  virtual void SetPinOption2(bool) {}
  virtual void SetLineMatchingOn(bool) {}
  virtual bool IsLineMatchingOn() { return false; }
  // Object placement (56-75).
  virtual std::int32_t GetPlacementMode() { return 0; }
  virtual void SetPlacementMode(std::int32_t) {}
  virtual void SetPlacementChoice(std::int32_t) {}
  virtual std::int32_t GetPlacementChoice() { return 0; }
  virtual void SetPlacementFlag2(bool) {}
  virtual bool GetPlacementFlag2() { return false; }
  virtual void SetPlacementFlag3(bool) {}
  virtual bool GetPlacementFlag3() { return false; }
  virtual void SetPlacementFlag1True() {}
  virtual void SetPlacementFlag1(bool) {}
  virtual bool GetPlacementFlag1() { return false; }
  virtual void SetPreviousPosition(const CfckPoint3&) {}
  // Overwrites the caller's variable with the origin even though there is no stored position, so
  // an earlier value in it is lost. GetPosition does the same.
  virtual void GetPreviousPosition(CfckPoint3& out) { out = {}; }
  virtual void SetPositionX(double) {}
  virtual void SetPositionY(double) {}
  virtual void SetPositionZ(double) {}
  virtual void GetPosition(CfckPoint3& out) { out = {}; }
  virtual void SetPosition(double, double, double) {}
  // Working plane (76-83).
  virtual const CfckPlaneRecord* GetUserPlane() { return nullptr; }
  virtual void SetUserPlane(const CfckPlaneRecord*) {}
  virtual bool GetUserPlaneFlag() { return false; }
  virtual void SetUserPlaneFlag(bool) {}
  virtual const CfckPoint3* GetPlanePoint(int) { return nullptr; }
  virtual void SetPlanePoint(int, const CfckPoint3*) {}
  // The neutral answer is -1 because 0 is a real plane kind.
  virtual std::int32_t GetPlaneKind() { return -1; }
  virtual void SetPlaneKind(std::int32_t) {}
  // Extrude (84-87) and bevel (88-91) amounts.
  virtual double GetExtrudeAmount1() { return 0.0; }
  virtual void SetExtrudeAmount1(double) {}
  virtual double GetExtrudeAmount2() { return 0.0; }
  virtual void SetExtrudeAmount2(double) {}
  virtual double GetBevelAmount1() { return 0.0; }
  virtual void SetBevelAmount1(double) {}
  virtual double GetBevelAmount2() { return 0.0; }
  virtual void SetBevelAmount2(double) {}
  // Split flags (92-94, 15).
  virtual bool GetSplitFlag1() { return false; }
  virtual void SetSplitFlag1(bool) {}
  virtual bool GetSplitFlag2() { return false; }
  virtual void SetSplitFlag2(bool) {}
  virtual std::int32_t GetNeighbourhoodCount() { return 0; }
  virtual void SetNeighbourhoodCount(std::int32_t) {}
  // Ruler (97-101). Kind 1 distance, 2 angle.
  virtual void SetMeasure(double, std::int32_t) {}
  // The same word that the ruler record uses for an unknown unit, so a panel shows one text in
  // both cases.
  virtual CdnString GetValueText(const CdnPreferences&) { return CdnString(L"Unit"); }
  virtual CdnString GetUnitText(const CdnPreferences&) { return CdnString(L"Unit"); }
  virtual bool GetRulerFlag() { return false; }
  virtual void SetRulerFlag(bool) {}
  // World space and reference distance (102-107).
  virtual void SetSpaceFlag1(bool) {}
  virtual void SetSpaceFlag2(bool) {}
  virtual bool GetSpaceFlag1() { return false; }
  virtual bool GetSpaceFlag2() { return false; }
  virtual void SetReferenceValue(double) {}
  virtual double GetReferenceValue() { return 0.0; }
  // Line counts (108-111).
  virtual std::int32_t GetCount1() { return 0; }
  virtual void SetCount1(std::int32_t) {}
  virtual std::int32_t GetCount2() { return 0; }
  virtual void SetCount2(std::int32_t) {}
  // Integration (112-121).
  virtual double GetSize1() { return 0.0; }
  virtual void SetSize1(double) {}
  virtual double GetSize2() { return 0.0; }
  virtual void SetSize2(double) {}
  // 0 lies outside the axis numbers 1 to 3, so it can be told from a real axis.
  virtual std::int32_t GetIntegrationAxis() { return 0; }
  virtual void SetIntegrationAxis(std::int32_t) {}
  virtual bool GetIntegrationFlag() { return false; }
  virtual void SetIntegrationFlag(bool) {}
  virtual void GetColour(CfckColour3& out) { out = {}; }
  virtual void SetColour(const CfckColour3&) {}

protected:
  // These are the starting values for all records; derived constructors change just the ones that
  // differ. A new value here therefore reaches each record whose constructor does not set that
  // field itself. Edges, vertices and locators start on, faces and axes off.
  bool m_snapFaces = false;
  bool m_snapEdges = true;
  bool m_snapVertices = true;
  bool m_snapLocators = true;
  bool m_snapAxes = false;
  bool m_snapGrid = false;
  bool m_choice1 = false;
  bool m_choice2 = false;
  bool m_choice3 = false;
  bool m_alternative1 = true;
  bool m_alternative2 = false;
  double m_value = 1.0;
  bool m_snapDistance = false;
  CfckPoint3 m_point;
  bool m_snapCentres = false;
  bool m_snapAngles = true;

  // Helper for the derived constructors. It writes the fields directly and does not go through the
  // virtual setters.
  void SetChoices(bool on) { m_choice1 = m_choice2 = m_choice3 = on; }
};

// Base of the create-face, pin and primitives records as well. Each record owns its plane, flag
// and points, while the plane kind is one value for the whole family.
class CfckToolWorkingPlaneProperties : public CfckToolProperties {
public:
  // Pin and primitives keep face snapping on from here; the create-face record turns it off again.
  CfckToolWorkingPlaneProperties() { m_snapFaces = true; }
  ~CfckToolWorkingPlaneProperties() override;
  // Frees the user plane, clears its flag and sets the shared plane kind to 0.
  void Reset() override;
  // The pointer is borrowed. It stays valid until the next SetUserPlane or Reset on this record,
  // or until the record is destroyed.
  const CfckPlaneRecord* GetUserPlane() override { return m_userPlane.get(); }
  // Copies the plane; null clears it.
  void SetUserPlane(const CfckPlaneRecord* plane) override;
  bool GetUserPlaneFlag() override { return m_userPlaneFlag; }
  // Separate from the plane: setting or clearing the plane leaves this flag as it was.
  void SetUserPlaneFlag(bool v) override { m_userPlaneFlag = v; }
  // Null for an index outside 0-2 or a point not set.
  const CfckPoint3* GetPlanePoint(int index) override;
  // Copies the point, so the caller keeps its own; null clears that slot. An index such as 3 is
  // ignored and changes nothing.
  void SetPlanePoint(int index, const CfckPoint3* point) override;
  // 0 image plane, 1 xOy, 2 xOz, 3 yOz, 4 user defined; program-wide.
  std::int32_t GetPlaneKind() override { return s_planeKind; }
  // Setting kind 2 through a pin record also makes a create-face record answer 2. The number is
  // stored without a range check.
  void SetPlaneKind(std::int32_t kind) override { s_planeKind = kind; }

  // The working plane tool's names of the same slots.
  const CfckPlaneRecord* GetPlane() { return GetUserPlane(); }
  // This and the aliases below call the virtual slots, so they see the same state as code that
  // works through the base type.
  void SetPlane(const CfckPlaneRecord* plane) { SetUserPlane(plane); }
  bool IsEditing() { return GetUserPlaneFlag(); }
  void SetEditing(bool editing) { SetUserPlaneFlag(editing); }
  using CfckToolProperties::GetPoint;
  using CfckToolProperties::SetPoint;
  // Declaring an overload here would hide the base's GetPoint and SetPoint, which is why the using
  // lines above are needed. The index picks one of the three plane points, not the base's single
  // point.
  const CfckPoint3* GetPoint(int index) { return GetPlanePoint(index); }
  void SetPoint(int index, const CfckPoint3* point) { SetPlanePoint(index, point); }
  std::int32_t GetMode() { return GetPlaneKind(); }
  void SetMode(std::int32_t mode) { SetPlaneKind(mode); }

private:
  static std::int32_t s_planeKind;
  std::unique_ptr<CfckPlaneRecord> m_userPlane;
  bool m_userPlaneFlag = false;
  // Three separate pointers, so each point can be set or missing on its own; null means not set.
  std::array<std::unique_ptr<CfckPoint3>, 3> m_planePoints;
};

class CfckToolCreateFaceProperties : public CfckToolWorkingPlaneProperties {
public:
  // Runs after the working-plane constructor, which has already turned face snapping on, so it has
  // to be switched off explicitly here.
  CfckToolCreateFaceProperties() {
    m_snapFaces = false;
    m_snapAxes = true;
  }
  bool GetLineOption1() override { return m_face[0]; }
  void SetLineOption1(bool v) override { m_face[0] = v; }
  bool GetLineOption2() override { return m_face[1]; }
  void SetLineOption2(bool v) override { m_face[1] = v; }
  bool GetLineOption3() override { return m_face[2]; }
  void SetLineOption3(bool v) override { m_face[2] = v; }

private:
  // Plain independent flags with the first one on. Setting one leaves the others unchanged, so any
  // exclusive choice is up to the caller.
  std::array<bool, 3> m_face{true, false, false};
};

// The face options of the pin and primitives records (slots 42-47).
class CfckToolFaceOptionsProperties : public CfckToolWorkingPlaneProperties {
public:
  bool GetFaceOption1() override { return m_face[0]; }
  // The slots are declared in the order 1, 3, 2, but the index follows the option number: option 3
  // is m_face[2] and option 2 is m_face[1].
  bool GetFaceOption3() override { return m_face[2]; }
  bool GetFaceOption2() override { return m_face[1]; }
  void SetFaceOption1(bool v) override { m_face[0] = v; }
  void SetFaceOption3(bool v) override { m_face[2] = v; }
  void SetFaceOption2(bool v) override { m_face[1] = v; }

private:
  std::array<bool, 3> m_face{true, false, false};
};

// Adds two flags of its own to the face options and to the working plane it inherits.
class CfckToolPinProperties : public CfckToolFaceOptionsProperties {
public:
  bool GetPinOption1() override { return m_pin1; }
  bool GetPinOption2() override { return m_pin2; }
  void SetPinOption1(bool v) override { m_pin1 = v; }
  void SetPinOption2(bool v) override { m_pin2 = v; }

private:
  bool m_pin1 = true;
  bool m_pin2 = false;
};

class CfckToolPrimitivesObjectPlacementProperties : public CfckToolFaceOptionsProperties {
public:
  // Face snapping is already on from the working-plane constructor, so this record starts with
  // faces, edges, vertices, locators and axes all on.
  CfckToolPrimitivesObjectPlacementProperties() { m_snapAxes = true; }
  void SetSubdivisionCount(std::int32_t n) override { m_subdivisions = n; }
  std::int32_t GetSubdivisionCount() override { return m_subdivisions; }

  // The placement tools' names of the face options and the count: free
  // scale (option 1), no scale (option 2), uniform scale (option 3).
  bool IsFreeScale() { return GetFaceOption1(); }
  bool IsUniformScale() { return GetFaceOption3(); }
  bool IsNoScale() { return GetFaceOption2(); }
  // Touches option 1 alone. Going from the default free scale to uniform scale takes
  // SetFreeScale(false) and SetUniformScale(true); the second call by itself leaves both answers
  // true.
  void SetFreeScale(bool on) { SetFaceOption1(on); }
  void SetUniformScale(bool on) { SetFaceOption3(on); }
  void SetNoScale(bool on) { SetFaceOption2(on); }
  void SetSubdivisions(std::int32_t count) { SetSubdivisionCount(count); }
  std::int32_t GetSubdivisions() { return GetSubdivisionCount(); }

private:
  std::int32_t m_subdivisions = 16;
};

class CfckToolCreateLineProperties : public CfckToolProperties {
public:
  // Derives straight from the base, so it has no working plane: GetPlaneKind answers -1 here.
  CfckToolCreateLineProperties() { m_snapAxes = true; }
  bool GetLineOption1() override { return m_line[0]; }
  void SetLineOption1(bool v) override { m_line[0] = v; }
  bool GetLineOption2() override { return m_line[1]; }
  void SetLineOption2(bool v) override { m_line[1] = v; }
  bool GetLineOption3() override { return m_line[2]; }
  void SetLineOption3(bool v) override { m_line[2] = v; }
  std::int32_t GetCount1() override { return m_count1; }
  void SetCount1(std::int32_t n) override { m_count1 = n; }
  std::int32_t GetCount2() override { return m_count2; }
  void SetCount2(std::int32_t n) override { m_count2 = n; }

private:
  // The same slots as the create-face record's options but separate storage, so changing a line
  // option does not affect face creation.
  std::array<bool, 3> m_line{true, false, false};
  // The two counts are independent and stored as given, with no range check.
  std::int32_t m_count1 = 12;
  std::int32_t m_count2 = 5;
};

// Every setter notes the kind of edit that came last in the placement mode:
// 1 placement flag 2, 2 placement flag 1, 3 the position, 4 the choice.
class CfckToolObjectPlacementProperties : public CfckToolProperties {
public:
  CfckToolObjectPlacementProperties() {
    m_snapFaces = true;
    SetChoices(true);
  }
  std::int32_t GetPlacementMode() override { return m_mode; }
  // Sets the mode directly and touches nothing else, which lets a caller put it back to 0.
  void SetPlacementMode(std::int32_t mode) override { m_mode = mode; }
  void SetPlacementChoice(std::int32_t c) override {
    m_choice = c;
    // The mode is set even when the choice is the same as before, so it records the call and not a
    // change of value.
    m_mode = 4;
  }
  std::int32_t GetPlacementChoice() override { return m_choice; }
  void SetPlacementFlag2(bool v) override {
    m_flag2 = v;
    // Flag 3 goes on whatever v is, even for false. A caller that wants it off has to call
    // SetPlacementFlag3(false) after this, not before.
    m_flag3 = true;
    m_mode = 1;
  }
  bool GetPlacementFlag2() override { return m_flag2; }
  // Leaves the mode alone, as SetPreviousPosition does.
  void SetPlacementFlag3(bool v) override { m_flag3 = v; }
  bool GetPlacementFlag3() override { return m_flag3; }
  // Forwards to SetPlacementFlag1, so the mode becomes 2 here too.
  void SetPlacementFlag1True() override { SetPlacementFlag1(true); }
  void SetPlacementFlag1(bool v) override {
    m_flag1 = v;
    m_mode = 2;
  }
  bool GetPlacementFlag1() override { return m_flag1; }
  void SetPreviousPosition(const CfckPoint3& p) override { m_previous = p; }
  void GetPreviousPosition(CfckPoint3& out) override { out = m_previous; }
  // The one-axis setters go through SetPosition, so the other two values are kept and the mode
  // becomes 3. From (1, 2, 3), SetPositionY(5) gives (1, 5, 3).
  void SetPositionX(double v) override { SetPosition(v, m_position.y, m_position.z); }
  void SetPositionY(double v) override { SetPosition(m_position.x, v, m_position.z); }
  void SetPositionZ(double v) override { SetPosition(m_position.x, m_position.y, v); }
  void GetPosition(CfckPoint3& out) override { out = m_position; }
  void SetPosition(double x, double y, double z) override {
    m_position = {x, y, z};
    m_mode = 3;
  }

private:
  // 0 until the first edit; from then on the number of the latest one, so a position followed by a
  // choice leaves 4.
  std::int32_t m_mode = 0;
  CfckPoint3 m_previous;
  bool m_flag1 = false;
  std::int32_t m_choice = 1;
  bool m_flag2 = false;
  CfckPoint3 m_position;
  bool m_flag3 = false;
};

class CfckToolExtrudeProperties : public CfckToolProperties {
public:
  // Faces and axes are off by default, so with locators off this record starts with just edges and
  // vertices as snap targets.
  CfckToolExtrudeProperties() { m_snapLocators = false; }
  double GetExtrudeAmount1() override { return m_amount1; }
  void SetExtrudeAmount1(double v) override { m_amount1 = v; }
  double GetExtrudeAmount2() override { return m_amount2; }
  void SetExtrudeAmount2(double v) override { m_amount2 = v; }

private:
  double m_amount1 = 0.0;
  double m_amount2 = 1.0;
};

// Has the same layout as the extrude record but answers through other slots, so GetExtrudeAmount1
// on a bevel record gives the neutral 0.0.
class CfckToolBevelProperties : public CfckToolProperties {
public:
  CfckToolBevelProperties() { m_snapLocators = false; }
  double GetBevelAmount1() override { return m_amount1; }
  void SetBevelAmount1(double v) override { m_amount1 = v; }
  double GetBevelAmount2() override { return m_amount2; }
  void SetBevelAmount2(double v) override { m_amount2 = v; }

private:
  double m_amount1 = 0.0;
  double m_amount2 = 1.0;
};

class CfckToolSplitProperties : public CfckToolProperties {
public:
  // With edges, vertices and locators already on from the base, this record starts with all snap
  // targets and the axis lines on.
  CfckToolSplitProperties() {
    m_snapFaces = true;
    m_snapAxes = true;
  }
  bool GetSplitFlag1() override { return m_split1; }
  void SetSplitFlag1(bool v) override { m_split1 = v; }
  bool GetSplitFlag2() override { return m_split2; }
  void SetSplitFlag2(bool v) override { m_split2 = v; }

private:
  // The two flags are stored apart and start opposite; setting one does not flip the other.
  bool m_split1 = false;
  bool m_split2 = true;
};

// Has no option of its own; it differs from the base in its starting values alone.
class CfckSelectionToolProperties : public CfckToolProperties {
public:
  CfckSelectionToolProperties() {
    m_snapFaces = true;
    SetChoices(true);
  }
};

class CfckToolNeighboursFaceSelectionProperties : public CfckToolProperties {
public:
  CfckToolNeighboursFaceSelectionProperties() {
    m_snapFaces = true;
    // Leaves faces and edges as the targets that are on.
    m_snapVertices = m_snapLocators = false;
  }
  std::int32_t GetNeighbourhoodCount() override { return m_count; }
  void SetNeighbourhoodCount(std::int32_t n) override { m_count = n; }

private:
  std::int32_t m_count = 0;
};

// Stores the raw measure and its kind, and turns them into text on request using the preferences
// passed in.
class CfckToolRulerProperties : public CfckToolProperties {
public:
  CfckToolRulerProperties() {
    m_snapFaces = m_snapAxes = true;
    SetChoices(true);
  }
  // The value is in metres for kind 1 and radians for kind 2. Both are set together because the
  // kind decides how the number is converted; a change of the preferred unit shows in the next
  // text without measuring again.
  void SetMeasure(double value, std::int32_t kind) override {
    m_measure = value;
    m_kind = kind;
  }
  // The measured value in the preferred unit, with the preferred decimals.
  CdnString GetValueText(const CdnPreferences& preferences) override;
  CdnString GetUnitText(const CdnPreferences& preferences) override;
  bool GetRulerFlag() override { return m_flag; }
  void SetRulerFlag(bool v) override { m_flag = v; }

private:
  double m_measure = 0.0;
  // Before the first measure the kind is 0, so the unit text is Unit and the value is shown with
  // factor 1.
  std::int32_t m_kind = 0;
  bool m_flag = false;
};

class CfckToolMarkerProperties : public CfckToolProperties {
public:
  CfckToolMarkerProperties() {
    m_snapFaces = true;
    SetChoices(true);
  }
  // The marker tool places markers by line matching (automatic placement).
  void SetLineMatchingOn(bool v) override { m_lineMatching = v; }
  bool IsLineMatchingOn() override { return m_lineMatching; }

private:
  // On from the start, while the base answers false for records without this option.
  bool m_lineMatching = true;
};

// World-space and reference-distance records share their two flags.
class CfckToolSpaceFlagsProperties : public CfckToolProperties {
public:
  // The two flags are independent and both start off; setting one does not clear the other.
  void SetSpaceFlag1(bool v) override { m_flag1 = v; }
  void SetSpaceFlag2(bool v) override { m_flag2 = v; }
  bool GetSpaceFlag1() override { return m_flag1; }
  bool GetSpaceFlag2() override { return m_flag2; }

private:
  bool m_flag1 = false;
  bool m_flag2 = false;
};

class CfckToolWorldSpaceProperties : public CfckToolSpaceFlagsProperties {
public:
  CfckToolWorldSpaceProperties() {
    m_snapFaces = true;
    SetChoices(true);
  }
};

class CfckToolRefDistanceProperties : public CfckToolSpaceFlagsProperties {
public:
  // Faces and axes are off by default, so locators are the one target left on.
  CfckToolRefDistanceProperties() { m_snapEdges = m_snapVertices = false; }
  void SetReferenceValue(double v) override { m_reference = v; }
  double GetReferenceValue() override { return m_reference; }

private:
  // Starts at 0.0, the same as the base's neutral answer, so the value alone does not show whether
  // a distance was set.
  double m_reference = 0.0;
};

class CfckToolSnapProperties : public CfckToolProperties {
public:
  CfckToolSnapProperties() {
    m_snapFaces = m_snapAxes = true;
    SetChoices(true);
  }
};

class CfckToolIntegrationProperties : public CfckToolProperties {
public:
  // The secondary flag answers through the face-option slots: 43 reads it,
  // 42 its negation, 46 sets it.
  bool GetFaceOption1() override { return !m_secondary; }
  // Options 1 and 3 are two views of one flag, so exactly one of them is true at a time.
  // SetFaceOption1 is not overridden and does nothing; to make option 1 true, call
  // SetFaceOption3(false).
  bool GetFaceOption3() override { return m_secondary; }
  void SetFaceOption3(bool v) override { m_secondary = v; }
  double GetSize1() override { return m_size1; }
  void SetSize1(double v) override { m_size1 = v; }
  double GetSize2() override { return m_size2; }
  void SetSize2(double v) override { m_size2 = v; }
  // 1 Ox, 2 Oy, 3 Oz; program-wide.
  std::int32_t GetIntegrationAxis() override { return s_axis; }
  // The number is shared by all integration records and stored without a range check.
  void SetIntegrationAxis(std::int32_t axis) override { s_axis = axis; }
  bool GetIntegrationFlag() override { return m_flag; }
  // Not tied to the secondary flag; both can be set in any combination.
  void SetIntegrationFlag(bool v) override { m_flag = v; }
  void GetColour(CfckColour3& out) override { out = m_colour; }
  void SetColour(const CfckColour3& c) override { m_colour = c; }

private:
  static std::int32_t s_axis;
  double m_size1 = 1.0;
  double m_size2 = 1.0;
  bool m_flag = false;
  bool m_secondary = true;
  // Overrides the grey default of the colour type, so a new record starts with a light red.
  CfckColour3 m_colour{255, 128, 128};
};

// Navigation, single-photo calibration and material capture: fields that
// the tools and items read directly.
class CfckToolNavigationProperties : public CfckToolProperties {
public:
  // Public fields have no virtual slot, so code needs this concrete type to reach them; through
  // the base type they are out of sight.
  double viewAngle = 45.0;
  // The first element starts at -1.0 and the rest at 0; code that clears the array with zeros does
  // not restore the starting state.
  std::array<double, 9> reals{-1.0, 0, 0, 0, 0, 0, 0, 0, 0};
};

class CfckToolMonoCalibrationProperties : public CfckToolProperties {
public:
  // The second is the focal length in 35 mm equivalent.
  std::array<double, 8> reals{0.0, 35.0, -1.0, 0, 0, 0, 0, 0};
};

class CfckToolMaterialCaptureProperties : public CfckToolProperties {
public:
  // Adds axis snapping to the base's edges, vertices and locators; face snapping stays off.
  CfckToolMaterialCaptureProperties() {
    m_snapAxes = true;
    SetChoices(true);
  }
  // Read and written directly, so no setter checks the size or notices a change.
  std::int32_t captureSize = 128;
  bool captureFlag = false;
};

}  // namespace kernels
}  // namespace zp
