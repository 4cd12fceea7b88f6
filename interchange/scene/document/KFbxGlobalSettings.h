#pragma once
// KFbxGlobalSettings: how a scene's numbers are read (axis system, unit),
// its time mode and default time span, ambient colour and default camera,
// all kept as properties so files carry them. The axis member and the six
// axis properties agree after every settings operation.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/base/properties/KFbxValueTypes.h"

class KFbxGlobalSettings : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxGlobalSettings* Create(KFbxKitManager* manager, const char* name);
  static KFbxGlobalSettings* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // For another settings object: the object's copy, then the axis member,
  // ambient colour, default camera, effective time mode, time span and
  // effective custom rate. Nothing for another class.
  void Copy(const KFbxObject& other) override;
  bool ConstructProperties(bool force) override;
  bool Construct(const KFbxObject* from) override { return ConstructSettings(from); }
  // The object's construction, then the source's axis member, or without a
  // source the defaults.
  virtual bool ConstructSettings(const KFbxObject* from);

  // Copies the axis system and writes the six axis properties.
  void SetAxisSystem(const KFbxAxisConvention& axisSystem);
  // Reads the six axis properties into the member first.
  KFbxAxisConvention GetAxisSystem();
  void SetOriginalUpAxis(const KFbxAxisConvention& axisSystem);
  // "OriginalUpAxis" when 0 to 2, else -1.
  int GetOriginalUpAxis() const;
  // Only the scale factor is stored; the multiplier reads back as 1.
  void SetSystemUnit(const KFbxUnitScale& unit);
  KFbxUnitScale GetSystemUnit() const;
  void SetOriginalSystemUnit(const KFbxUnitScale& unit);
  KFbxUnitScale GetOriginalSystemUnit() const;
  void SetAmbientColor(const KFbxColor& color);
  KFbxColor GetAmbientColor() const;
  // False for a null name.
  bool SetDefaultCamera(const char* name);
  KString GetDefaultCamera() const;
  void SetTimeMode(int mode);
  // The stored mode; for 0 the kit's global mode, and 6 when that is 0 too.
  int GetTimeMode() const;
  void SetTimelineDefaultTimeSpan(const KTimeInterval& span);
  void GetTimelineDefaultTimeSpan(KTimeInterval& span) const;
  void SetCustomFrameRate(double rate);
  // -1 unless the stored mode (or the global one for 0) is Custom (14).
  double GetCustomFrameRate() const;
  // Axis properties from the member, unit 1, ambient black, "Producer
  // Perspective", time mode 0, span 0 to 1 second, custom rate -1.
  void RestoreDefaults();
  void ReadAxisProperties();
  void WriteAxisProperties();

  KFbxProperty UpAxis, UpAxisSign, FrontAxis, FrontAxisSign, CoordAxis, CoordAxisSign, OriginalUpAxis,
      OriginalUpAxisSign, UnitScaleFactor, OriginalUnitScaleFactor, AmbientColor, DefaultCamera, TimeMode,
      TimeSpanStart, TimeSpanStop, CustomFrameRate;
  KFbxAxisConvention AxisSystem{KFbxAxisConvention::eMayaYUp};

  KFbxGlobalSettings(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
