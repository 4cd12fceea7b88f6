/*
 * Stores a scene's axis system, units, ambient colour, default camera and time settings as typed
 * properties and converts them to plain values and back. ConstructProperties sets the properties
 * up with defaults; ConstructSettings then restores the full defaults, or takes the axis member
 * from a source of the same class. The axis system is held twice, in AxisSystem and in six
 * properties, and WriteAxisProperties and ReadAxisProperties carry it from one to the other. A
 * stored time mode of 0 defers to the kit's global mode, which the getters look up at each call.
 */
#include "interchange/scene/document/KFbxGlobalSettings.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {
// A name's position is its enum value, so the order must not change: "Frames30" is 6 and "Custom"
// is 14. The closing null marks the end of the list, which is passed on without a length.
const char* const kTimeModes[] = {"Default",       "Frames120", "Frames100",     "Frames60",       "Frames50",
                                  "Frames48",      "Frames30",  "Frames30_Drop", "NTSC_DropFrame", "NTSC_FullFrame",
                                  "PAL",           "Cinema",    "Frames1000",    "Cinema_ND",      "Custom",
                                  "TimeModeCount", nullptr};
// Must stay the position of "Custom" in kTimeModes, since GetCustomFrameRate compares the mode
// with it.
constexpr int kCustomMode = 14;

// SetValue gets an untyped address and a type tag, so variable and tag have to match: int32_t with
// eKFbxInteger, double with eKFbxNumber.
void SetInt(KFbxProperty& property, int32_t value) { property.SetValue(&value, eKFbxInteger); }
void SetNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }
}  // namespace

KFbxClassHandle KFbxGlobalSettings::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxGlobalSettings); }

KFbxGlobalSettings* KFbxGlobalSettings::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxGlobalSettings>(ClassId(), manager, name);
}

KFbxGlobalSettings* KFbxGlobalSettings::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxGlobalSettings>(ClassId(), container, name);
}

// The initial values here are not quite those of RestoreDefaults: the time span starts as 0 to 0,
// while RestoreDefaults makes it 0 to one second.
bool KFbxGlobalSettings::ConstructProperties(bool force) {
  KFbxObject::ConstructProperties(force);
  const KFbxDataType& integer = KFbxGetBuiltInDataType(eDTInteger);
  const KFbxDataType& number = KFbxGetBuiltInDataType(eDTNumber);
  // The three arrays run in parallel, so an entry added to one needs its partner at the same
  // position in the others and a new loop bound. Position 2, for example, gives FrontAxis the name
  // "FrontAxis" and the value 2. OriginalUpAxis starts at -1, which GetOriginalUpAxis reports as
  // no known axis.
  const int32_t ints[] = {1, 1, 2, 1, 0, 1, -1, 1};
  KFbxProperty* intProperties[] = {&UpAxis,    &UpAxisSign,    &FrontAxis,      &FrontAxisSign,
                                   &CoordAxis, &CoordAxisSign, &OriginalUpAxis, &OriginalUpAxisSign};
  const char* const intNames[] = {"UpAxis",    "UpAxisSign",    "FrontAxis",      "FrontAxisSign",
                                  "CoordAxis", "CoordAxisSign", "OriginalUpAxis", "OriginalUpAxisSign"};
  for (int i = 0; i < 8; ++i)
    KFbxPropertyInteger::Init(*intProperties[i], this, intNames[i], integer, &ints[i], force, 0);
  const double one = 1.0, minusOne = -1.0;
  KFbxPropertyNumber::Init(UnitScaleFactor, this, "UnitScaleFactor", number, &one, force, 0);
  KFbxPropertyNumber::Init(OriginalUnitScaleFactor, this, "OriginalUnitScaleFactor", number, &one, force, 0);
  const KFbxVector4 black(0.0, 0.0, 0.0);
  KFbxPropertyVector::Init(AmbientColor, this, "AmbientColor", KFbxGetBuiltInDataType(eDTColor), &black, force, 0);
  const KString camera("Producer Perspective");
  KFbxInitProperty(DefaultCamera, this, "DefaultCamera", KFbxGetBuiltInDataType(eDTKString), eKFbxString, &camera,
                   force, 0);
  const int32_t mode = 0;
  KFbxInitProperty(TimeMode, this, "TimeMode", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, &mode, force, 0, kTimeModes);
  const KTime zero;
  KFbxInitProperty(TimeSpanStart, this, "TimeSpanStart", KFbxGetBuiltInDataType(eDTTime), eKFbxTime, &zero, force, 0);
  KFbxInitProperty(TimeSpanStop, this, "TimeSpanStop", KFbxGetBuiltInDataType(eDTTime), eKFbxTime, &zero, force, 0);
  KFbxPropertyNumber::Init(CustomFrameRate, this, "CustomFrameRate", number, &minusOne, force, 0);
  return true;
}

// There are three cases. Another settings object hands over its axis member, no source means the
// defaults, and a source of some other class leaves the member as it was initialised.
bool KFbxGlobalSettings::ConstructSettings(const KFbxObject* from) {
  const bool constructed = KFbxObject::Construct(from);
  if (from && from->Is(ClassId()))
    AxisSystem = static_cast<const KFbxGlobalSettings*>(from)->AxisSystem;
  else if (!from)
    RestoreDefaults();
  return constructed;
}

// The axis properties are rewritten from the current AxisSystem, so an axis system chosen earlier
// survives this call. The original up axis is not touched either.
void KFbxGlobalSettings::RestoreDefaults() {
  WriteAxisProperties();
  SetNumber(UnitScaleFactor, 1.0);
  SetNumber(OriginalUnitScaleFactor, 1.0);
  SetAmbientColor(KFbxColor(0.0, 0.0, 0.0));
  SetDefaultCamera("Producer Perspective");
  SetTimeMode(0);
  SetTimelineDefaultTimeSpan(KTimeInterval(KTime(0), KTIME_ONE_SECOND));
  SetCustomFrameRate(-1.0);
}

// The check for self matters beyond speed: the getters below return resolved values, so copying an
// object onto itself could replace a stored mode 0.
void KFbxGlobalSettings::Copy(const KFbxObject& other) {
  if (&other == this || !other.Is(ClassId())) return;
  const auto& source = static_cast<const KFbxGlobalSettings&>(other);
  KFbxObject::Copy(other);
  AxisSystem = source.AxisSystem;
  SetAmbientColor(source.GetAmbientColor());
  SetDefaultCamera(source.GetDefaultCamera().Text());
  // The resolved mode is stored, not the raw one. A source holding 0 while the global mode is also
  // 0 gives the copy 6, and the copy then no longer follows the global mode.
  SetTimeMode(source.GetTimeMode());
  KTimeInterval span;
  source.GetTimelineDefaultTimeSpan(span);
  SetTimelineDefaultTimeSpan(span);
  SetCustomFrameRate(source.GetCustomFrameRate());
}

void KFbxGlobalSettings::ReadAxisProperties() {
  AxisSystem.upAxis = UpAxis.GetInt();
  AxisSystem.upSign = UpAxisSign.GetInt();
  AxisSystem.frontAxis = FrontAxis.GetInt();
  AxisSystem.frontSign = FrontAxisSign.GetInt();
  AxisSystem.coordAxis = CoordAxis.GetInt();
  AxisSystem.coordSign = CoordAxisSign.GetInt();
}

void KFbxGlobalSettings::WriteAxisProperties() {
  SetInt(UpAxis, AxisSystem.upAxis);
  SetInt(UpAxisSign, AxisSystem.upSign);
  SetInt(FrontAxis, AxisSystem.frontAxis);
  SetInt(FrontAxisSign, AxisSystem.frontSign);
  SetInt(CoordAxis, AxisSystem.coordAxis);
  SetInt(CoordAxisSign, AxisSystem.coordSign);
}

// Updates member and properties together; assigning AxisSystem alone would be lost at the next
// GetAxisSystem, which reads the properties back over it.
void KFbxGlobalSettings::SetAxisSystem(const KFbxAxisConvention& axisSystem) {
  AxisSystem = axisSystem;
  WriteAxisProperties();
}

// Not const, because it refreshes the member: a change made directly to a property, as by a file
// reader, wins over the member's old value.
KFbxAxisConvention KFbxGlobalSettings::GetAxisSystem() {
  ReadAxisProperties();
  return AxisSystem;
}

void KFbxGlobalSettings::SetOriginalUpAxis(const KFbxAxisConvention& axisSystem) {
  SetInt(OriginalUpAxis, axisSystem.upAxis);
  SetInt(OriginalUpAxisSign, axisSystem.upSign);
}

// An out-of-range value is reported as -1, not clamped: 2 stays 2, while 3 gives -1.
int KFbxGlobalSettings::GetOriginalUpAxis() const {
  const int axis = OriginalUpAxis.GetInt();
  return axis >= 0 && axis <= 2 ? axis : -1;
}

void KFbxGlobalSettings::SetSystemUnit(const KFbxUnitScale& unit) { SetNumber(UnitScaleFactor, unit.scaleFactor); }
KFbxUnitScale KFbxGlobalSettings::GetSystemUnit() const { return KFbxUnitScale{UnitScaleFactor.GetDouble(), 1.0}; }
void KFbxGlobalSettings::SetOriginalSystemUnit(const KFbxUnitScale& unit) {
  SetNumber(OriginalUnitScaleFactor, unit.scaleFactor);
}
KFbxUnitScale KFbxGlobalSettings::GetOriginalSystemUnit() const {
  return KFbxUnitScale{OriginalUnitScaleFactor.GetDouble(), 1.0};
}

// Only red, green and blue are stored, in that order, as the three doubles of a vector value.
void KFbxGlobalSettings::SetAmbientColor(const KFbxColor& color) {
  const double rgb[3] = {color.mRed, color.mGreen, color.mBlue};
  AmbientColor.SetValue(rgb, eKFbxVector);
}

KFbxColor KFbxGlobalSettings::GetAmbientColor() const {
  // Preset to black, so the result is defined even if GetValue writes nothing.
  double rgb[3] = {0.0, 0.0, 0.0};
  AmbientColor.GetValue(rgb, eKFbxVector);
  return KFbxColor(rgb[0], rgb[1], rgb[2]);
}

bool KFbxGlobalSettings::SetDefaultCamera(const char* name) {
  if (!name) return false;
  const KString text(name);
  DefaultCamera.SetValue(&text, eKFbxString);
  return true;
}

KString KFbxGlobalSettings::GetDefaultCamera() const { return DefaultCamera.GetString(); }

void KFbxGlobalSettings::SetTimeMode(int mode) {
  const int32_t value = mode;
  TimeMode.SetValue(&value, eKFbxEnum);
}

// Resolved in two steps: a stored 11 is returned as it is, a stored 0 gives the global mode, and
// if that is 0 too the answer is 6, "Frames30". The result is therefore never 0.
int KFbxGlobalSettings::GetTimeMode() const {
  int mode = KFbxPropertyEnum::Get(TimeMode);
  if (mode == 0) mode = KTime::GetGlobalTimeMode();
  return mode == 0 ? 6 : mode;
}

void KFbxGlobalSettings::SetTimelineDefaultTimeSpan(const KTimeInterval& span) {
  const KTime start = span.GetStart(), stop = span.GetStop();
  TimeSpanStart.SetValue(&start, eKFbxTime);
  TimeSpanStop.SetValue(&stop, eKFbxTime);
}

void KFbxGlobalSettings::GetTimelineDefaultTimeSpan(KTimeInterval& span) const {
  span.Set(TimeSpanStart.Get<KTime>(eKFbxTime), TimeSpanStop.Get<KTime>(eKFbxTime));
}

void KFbxGlobalSettings::SetCustomFrameRate(double rate) { SetNumber(CustomFrameRate, rate); }

// The rate stays stored whatever the mode is. After SetCustomFrameRate(24) with mode 11 this
// answers -1, and once the mode is set to 14 it answers 24. The fallback to 6 is not needed here,
// as 6 is not the custom mode either.
double KFbxGlobalSettings::GetCustomFrameRate() const {
  int mode = KFbxPropertyEnum::Get(TimeMode);
  if (mode == 0) mode = KTime::GetGlobalTimeMode();
  return mode == kCustomMode ? CustomFrameRate.GetDouble() : -1.0;
}
