#pragma once
// Binding-table entries and the typed views over them. An entry binds a
// source to a destination; each side has a text (what it names) and a kind
// text (what sort of thing that is). A KFbxEntryView looks at the kind text of
// one side: each view class has a type name, can stamp it into the entry and
// can tell whether the entry carries it. The name pairs IsValid / IsOfType and
// GetEntryType / GetTypeName are the same operations.

#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxBindingTableEntry {
public:
  // Both sides start as "FbxUnknownEntry", user data 0.
  KFbxBindingTableEntry();

  // side true: the source side, false: the destination side.
  const KString& GetText(bool source) const { return source ? mSource : mDestination; }
  void SetText(bool source, const char* text) { (source ? mSource : mDestination) = text ? text : ""; }
  const KString& GetEntryType(bool source) const { return source ? mSourceType : mDestinationType; }
  void SetEntryType(bool source, const char* type) { (source ? mSourceType : mDestinationType) = type ? type : ""; }
  void SetEntryType(const char* type, bool source) { SetEntryType(source, type); }

  void SetSource(const char* text) { SetText(true, text); }
  const char* GetSource() const { return mSource.Text(); }
  void SetDestination(const char* text) { SetText(false, text); }
  const char* GetDestination() const { return mDestination.Text(); }
  int32_t GetUserData() const { return mUserData; }
  void SetUserData(int32_t value) { mUserData = value; }

private:
  KString mSource, mDestination, mSourceType, mDestinationType;
  int32_t mUserData = 0;
};

class KFbxEntryView {
public:
  // With stamp set and an owner, the base type name is written at once.
  KFbxEntryView(KFbxBindingTableEntry* owner, bool source, bool stamp);
  virtual ~KFbxEntryView() = default;
  // False without an owner; else whether the viewed kind text is GetTypeName.
  virtual bool IsOfType() const;
  // False without an owner; else writes GetTypeName into the viewed kind text.
  virtual bool SetType();
  // "FbxUnknownEntry" here; derived views answer their own.
  virtual const char* GetTypeName() const;

  bool IsValid() const { return IsOfType(); }
  const char* GetEntryType() const { return GetTypeName(); }
  KFbxBindingTableEntry* GetOwner() const { return mOwner; }
  bool IsSourceSide() const { return mSource; }

protected:
  // For derived constructors: stamps this view's type when asked and the
  // entry does not carry it yet.
  void StampIfAsked(bool stamp);

private:
  bool mSource;
  KFbxBindingTableEntry* mOwner;
};

// The typed views of one side: a constant, an operator or a property. With
// create set, a side not yet of the view's type gets it; GetValue and
// SetValue read and write the side's text only while the side is of the
// view's type (empty text / nothing otherwise).
class KFbxValueEntryView : public KFbxEntryView {
public:
  KString GetValue() const;
  void SetValue(const char* text);

protected:
  KFbxValueEntryView(KFbxBindingTableEntry* entry, bool source) : KFbxEntryView(entry, source, false) {}
};

class KFbxConstantEntry : public KFbxValueEntryView {
public:
  KFbxConstantEntry(KFbxBindingTableEntry* entry, bool source, bool create) : KFbxValueEntryView(entry, source) {
    StampIfAsked(create);
  }
  const char* GetTypeName() const override { return "KFbxConstantEntry"; }
};

class KFbxOperatorEntry : public KFbxValueEntryView {
public:
  KFbxOperatorEntry(KFbxBindingTableEntry* entry, bool source, bool create) : KFbxValueEntryView(entry, source) {
    StampIfAsked(create);
  }
  const char* GetTypeName() const override { return "KFbxOperatorEntry"; }
};

class KFbxPropertyEntry : public KFbxValueEntryView {
public:
  KFbxPropertyEntry(KFbxBindingTableEntry* entry, bool source, bool create) : KFbxValueEntryView(entry, source) {
    StampIfAsked(create);
  }
  const char* GetTypeName() const override { return "KFbxPropertyEntry"; }
};
