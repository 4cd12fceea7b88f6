/*
 * Implements the property handle: a reference to a store page and an id, through which names,
 * flags, limits, values and connections are reached. Value access and connection changes first ask
 * the owning object, which can refuse, and writes and connection changes tell it again afterwards.
 * Objects are connected through their root properties, the ones with id 0, so the object calls
 * reuse the property calls. Queries for connected objects go through ObjectQuery. The animation
 * calls at the end build on those queries and need a hook table to be installed first.
 */
#include "interchange/base/objects/KFbxProperty.h"

#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/base/time/KTime.h"

#include <cstring>

namespace {

// CreateLike copies these bits one at a time because ModifyFlag gives a whole mask one state. A
// template with flags 0x05 switches 0x01 and 0x04 on and the other five explicitly off.
constexpr uint32_t kCopiedFlags[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};

// The cast relies on the owner of a store being a KFbxObject. Null means there is nobody to
// notify: value access then goes ahead, while connecting is refused.
KFbxObject* OwnerOf(const KFbxPropertyRef& ref) {
  return ref.store ? static_cast<KFbxObject*>(ref.store->GetOwner()) : nullptr;
}

// The property behind a connection point of a property page.
KFbxProperty PropertyOfPoint(KFbxConnectionPoint* point) {
  if (!point) return KFbxProperty();
  auto* record = static_cast<KFbxPropertyPoint*>(point->GetOwner());
  return record ? KFbxProperty(record->page, record->id) : KFbxProperty();
}

}  // namespace

KFbxProperty::KFbxProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type, const char* label) {
  // An invalid parent leaves this handle invalid instead of failing loudly, so callers have to
  // test IsValid on the result.
  if (!parent.IsValid()) return;
  mRef = parent.mRef.CreateChild(name, type.GetPage());
  if (label && mRef.IsValid()) mRef.SetLabel(label);
}

KFbxProperty KFbxProperty::Create(const KFbxProperty& parent, const KFbxDataType& type, const char* name,
                                  const char* label, bool findExisting, bool* wasFound) {
  // Cleared before the first return, so the caller's flag is defined on every path.
  if (wasFound) *wasFound = false;
  if (!parent.IsValid()) return KFbxProperty();
  if (findExisting) {
    // The match is case-sensitive and looks at the name alone. An existing child comes back as it
    // is, with its own type and label, whatever was passed in.
    KFbxProperty existing = parent.FindChild(name, true);
    if (existing.IsValid()) {
      if (wasFound) *wasFound = true;
      return existing;
    }
  }
  return KFbxProperty(parent, name, type, label);
}

KFbxProperty KFbxProperty::CreateOnObject(KFbxObject* object, const KFbxDataType& type, const char* name,
                                          const char* label, bool findExisting, bool* wasFound) {
  if (!object) {
    if (wasFound) *wasFound = false;
    return KFbxProperty();
  }
  return Create(object->RootProperty(), type, name, label, findExisting, wasFound);
}

// Copies the definition of a property: name, type, label, limits, flags and enum texts. The value
// is not copied; that is the work of CopyValue. A child found by name is returned untouched, with
// nothing of the template applied to it.
KFbxProperty KFbxProperty::CreateLike(const KFbxProperty& parent, const KFbxProperty& templ, bool findExisting) {
  if (!parent.IsValid() || !templ.IsValid()) return KFbxProperty();
  KString name = templ.GetName();
  if (findExisting) {
    KFbxProperty existing = parent.FindChild(name.Text(), true);
    if (existing.IsValid()) return existing;
  }
  KFbxProperty created(parent, name.Text(), templ.GetDataType(), templ.GetLabel().Text());
  if (!created.IsValid()) return created;
  created.SetLabel(templ.GetLabel());
  // The limits are copied only where they exist. GetMinLimit starts from 0.0, so copying without
  // the test could turn a missing limit into a real limit of 0.
  if (templ.HasMinLimit()) created.SetMinLimit(templ.GetMinLimit());
  if (templ.HasMaxLimit()) created.SetMaxLimit(templ.GetMaxLimit());
  for (uint32_t flag : kCopiedFlags)
    created.ModifyFlag(flag, templ.HasFlag(flag));
  // For a type other than enum the count is 0 and the loop does nothing. The texts are appended in
  // order, which keeps their indices the same on a newly made property.
  for (int i = 0; i < templ.GetEnumCount(); ++i)
    created.AddEnumValue(templ.GetEnumValue(i));
  return created;
}

KFbxProperty KFbxProperty::CreateLikeOnObject(KFbxObject* object, const KFbxProperty& templ, bool findExisting) {
  return object ? CreateLike(object->RootProperty(), templ, findExisting) : KFbxProperty();
}

KFbxObject* KFbxProperty::GetOwnerObject() const { return IsValid() ? OwnerOf(mRef) : nullptr; }

KFbxProperty KFbxProperty::GetParent() const { return KFbxProperty(mRef.GetParent()); }
KFbxProperty KFbxProperty::GetChild() const { return KFbxProperty(mRef.GetFirstChild()); }
KFbxProperty KFbxProperty::GetSibling() const { return KFbxProperty(mRef.GetSibling()); }

KFbxProperty KFbxProperty::FindChild(const char* name, bool caseSensitive) const {
  return IsValid() && name ? KFbxProperty(mRef.Find(name, caseSensitive)) : KFbxProperty();
}

KFbxProperty KFbxProperty::FindHierarchical(const char* path, bool caseSensitive) const {
  // The bar is the same separator that GetHierarchicalName writes, so a path built there can be
  // looked up here from the root property.
  return IsValid() && path ? KFbxProperty(mRef.FindPath(path, "|", caseSensitive)) : KFbxProperty();
}

KString KFbxProperty::GetHierarchicalName() const {
  KFbxProperty parent = GetParent();
  // The recursion stops below the root, because the root answers with the name of its object and
  // that must not enter the path. A property X under Lcl under the root gives Lcl|X, and Lcl
  // itself gives just Lcl.
  if (!parent.IsValid() || parent.GetRef().id == 0) return GetName();
  KString name = parent.GetHierarchicalName();
  name += "|";
  name += GetName();
  return name;
}

// The connections are cut while the handle is still valid, because the protocol needs both ends
// and their owners. Only then is the record released. Children are not handled here;
// DestroyRecursive takes them first.
void KFbxProperty::Destroy() {
  if (!IsValid()) return;
  DisconnectAllSrcProperty();
  DisconnectAllDstProperty();
  mRef.Release();
}

void KFbxProperty::DestroyChildren() {
  // A child this page only inherits stays: the walk goes on with its sibling.
  for (KFbxProperty child = GetChild(); child.IsValid();) {
    // The sibling is read before the child is destroyed, since a released child can no longer be
    // relied on to lead to the next one.
    const KFbxProperty next = child.GetSibling();
    child.DestroyRecursive();
    child = next;
  }
}

void KFbxProperty::DestroyRecursive() {
  // Children go first because the walk to them starts at this property, which must still be valid.
  DestroyChildren();
  Destroy();
}

KString KFbxProperty::GetName() const {
  if (!IsValid()) return KString();
  // The root property has no name of its own to show: it answers with the name of the owning
  // object, or an empty string without an owner.
  if (mRef.id == 0) {
    KFbxObject* owner = OwnerOf(mRef);
    return owner ? KString(owner->GetName()) : KString();
  }
  return KString(mRef.GetName());
}

KString KFbxProperty::GetLabel(bool nameWhenEmpty) const {
  KString label(IsValid() ? mRef.GetLabel() : "");
  return label.IsEmpty() && nameWhenEmpty ? GetName() : label;
}

void KFbxProperty::SetLabel(const KString& label) { mRef.SetLabel(label.Text()); }

KFbxDataType KFbxProperty::GetDataType() const {
  KFbxPropertyRef type = mRef.GetDataType();
  return KFbxDataType(type.store, type.id);
}

bool KFbxProperty::ModifyFlag(uint32_t mask, bool on) { return mRef.SetFlags(mask, on); }
// True when at least one bit of the mask is set, not when all are: flags 0x01 with mask 0x03
// answer true.
bool KFbxProperty::HasFlag(uint32_t mask) const { return (mRef.GetFlags() & mask) != 0; }

// An invalid property counts as inherited here and as not overridden in the next method, so
// neither answer suggests a local setting.
bool KFbxProperty::IsFlagInherited(uint32_t mask) const {
  return !IsValid() || mRef.store->IsFlagInherited(mRef.id, mask);
}

bool KFbxProperty::IsFlagOverridden(uint32_t mask) const {
  return IsValid() && !mRef.store->IsFlagInherited(mRef.id, mask, true);
}

bool KFbxProperty::SetFlagInherited(uint32_t mask, bool inherited) {
  return IsValid() && mRef.store->SetFlagsInherited(mRef.id, mask, inherited);
}

// Returns -1 for a property that is not an enum, for a null text and for a text already in the
// list. The comparison is case-sensitive, so On and on can both be added.
int KFbxProperty::AddEnumValue(const char* text) {
  if (GetTypeCode() != eKFbxEnum || !text) return -1;
  for (int i = 0; i < GetEnumCount(); ++i)
    if (std::strcmp(GetEnumValue(i), text) == 0) return -1;
  return mRef.AddEnumValue(text);
}

// Unlike AddEnumValue, this does not look for duplicates, and the index goes to the store as
// given.
void KFbxProperty::InsertEnumValue(int index, const char* text) {
  if (GetTypeCode() == eKFbxEnum && text) mRef.store->InsertEnumValue(mRef.id, index, text);
}

void KFbxProperty::SetEnumValue(int index, const char* text) {
  if (GetTypeCode() == eKFbxEnum && text) mRef.store->SetEnumValue(mRef.id, index, text);
}

void KFbxProperty::RemoveEnumValue(int index) {
  if (GetTypeCode() == eKFbxEnum) mRef.store->RemoveEnumValue(mRef.id, index);
}

int KFbxProperty::GetEnumCount() const { return GetTypeCode() == eKFbxEnum ? mRef.GetEnumCount() : 0; }

const char* KFbxProperty::GetEnumValue(int index) const {
  // The range is tested before the store is asked, so an index outside 0 to count - 1 yields null.
  if (GetTypeCode() != eKFbxEnum || index < 0 || index >= GetEnumCount()) return nullptr;
  return mRef.GetEnumValue(index);
}

double KFbxProperty::GetMinLimit() const {
  double value = 0.0;
  // Slot 0 holds the minimum and slot 2 the maximum. The value stays 0.0 when nothing is written
  // to it, so HasMinLimit is needed to tell a limit of 0 from no limit.
  mRef.GetLimit(0, &value, eKFbxNumber);
  return value;
}

double KFbxProperty::GetMaxLimit() const {
  double value = 0.0;
  mRef.GetLimit(2, &value, eKFbxNumber);
  return value;
}

bool KFbxProperty::SetMinLimit(double value) { return mRef.SetLimit(0, &value, eKFbxNumber); }
bool KFbxProperty::SetMaxLimit(double value) { return mRef.SetLimit(2, &value, eKFbxNumber); }

bool KFbxProperty::SetValue(const void* value, int code, bool check) {
  if (!IsValid() || !value) return false;
  KFbxObject* owner = OwnerOf(mRef);
  // Kind 0 asks the owner before the write, and a refusal leaves the stored value alone. Kind 1
  // tells it afterwards, even when the store did not take the value, and the answer to that second
  // call is ignored.
  if (owner && !owner->PropertyNotify(0, *this)) return false;
  bool result = mRef.SetValue(value, code, check);
  if (owner) owner->PropertyNotify(1, *this);
  return result;
}

bool KFbxProperty::GetValue(void* value, int code) const {
  if (!IsValid() || !value) return false;
  KFbxObject* owner = OwnerOf(mRef);
  // Kind 2 asks the owner before a read. On refusal the caller's buffer is not written, so the
  // result must be checked before the buffer is used.
  if (owner && !owner->PropertyNotify(2, *this)) return false;
  return mRef.GetValue(value, code);
}

bool KFbxProperty::IsValueInherited() const { return IsValid() && mRef.store->IsValueInherited(mRef.id); }

bool KFbxProperty::IsValueNotFromOrigin() const { return IsValid() && !mRef.store->IsValueInherited(mRef.id, true); }

// A value still coming from the origin is default, and one set on this page is not. In between,
// the value is inherited from an instance source, so the same path is asked there, and so on up
// the chain. If C is an instance of B and B set the value itself, C asks B, B answers false, and C
// is not default either.
bool KFbxProperty::IsValueDefault() const {
  if (!IsValid() || !IsValueNotFromOrigin()) return true;
  if (!IsValueInherited()) return false;
  KFbxObject* owner = GetOwnerObject();
  KFbxObject* source = owner && owner->IsInstance() ? owner->GetInstanceSource() : nullptr;
  // The hierarchical name is used so that nested properties are found too. A lookup that yields an
  // invalid property counts as default, by the first test above.
  return source ? source->FindProperty(GetHierarchicalName().Text()).IsValueDefault() : true;
}

bool KFbxProperty::SetValueInheritance(int mode) { return IsValid() && mRef.store->SetValueInherited(mRef.id, mode); }

// Both values are read in the type of this property, so the other one may have a different type.
// Reading goes through GetValue, so a refusal by either owner makes the values count as different.
bool KFbxProperty::CompareValue(const KFbxProperty& other) const {
  int code = GetTypeCode();
  if (code < 1 || code > 23 || code == eKFbxReference) return false;
  if (code == eKFbxString) return GetString() == other.GetString();
  // Enums are compared by their integer value; the enum texts play no part.
  if (code == eKFbxEnum) code = eKFbxInteger;
  // Every other form is a plain value compared exactly after conversion.
  void* a = KFbxAllocateValue(code);
  void* b = KFbxAllocateValue(code);
  // The order matters: the buffers are tested first, so a failed allocation ends the chain before
  // anything is read into it. Both buffers are handed to KFbxFreeValue whatever the outcome.
  bool equal = a && b && GetValue(a, code) && other.GetValue(b, code) && KFbxValuesEqual(a, b, code);
  KFbxFreeValue(code, a);
  KFbxFreeValue(code, b);
  return equal;
}

bool KFbxProperty::CopyValue(const KFbxProperty& from) {
  // Both properties must have the same data type; no conversion between types is attempted.
  // Because the copy uses GetValue and SetValue, the owners of both are asked, and either can stop
  // it.
  if (!IsValid() || !from.IsValid() || GetDataType() != from.GetDataType()) return false;
  // Every value form is copied: leaving out the small integers, the half
  // float and Vector2 lost those values in every copy and clone of an object.
  int code = GetTypeCode();
  if (code < eKFbxByte || code > eKFbxDateTime || code == eKFbxReference) return false;
  // An enum travels as its integer value, so the copy means the same only where both lists hold
  // the same texts in the same order.
  if (code == eKFbxEnum) code = eKFbxInteger;
  void* value = KFbxAllocateValue(code);
  bool result = value && from.GetValue(value, code) && SetValue(value, code, true);
  KFbxFreeValue(code, value);
  return result;
}

// The type has two groups of bits, 0x3 and 0x1C, and each group that is empty gets its default. So
// 0 becomes 0x6, 0x1 becomes 0x5 and 0x8 becomes 0xA, while 0x5 stays as it is.
int KFbxProperty::NormaliseConnectionType(int type) {
  if ((type & 0x3) == 0) type |= 0x2;
  if ((type & 0x1C) == 0) type |= 0x4;
  return type;
}

namespace {

// The protocol of connect (kinds 0, 1, 2) and disconnect (3, 4, 5): ask both
// owners (the source's first; a refusal stops everything), tell them before,
// change the lists, tell them after whatever the change answered.
template <typename Change> bool RunConnectionProtocol(const KFbxProperty& source, const KFbxProperty& destination,
                                                      int direction, int requestKind, Change change) {
  if (!source.IsValid() || !destination.IsValid()) return false;
  KFbxObject* a = OwnerOf(source.GetRef());
  KFbxObject* b = OwnerOf(destination.GetRef());
  // A property whose page has no owner cannot be connected or disconnected, since there would be
  // nobody to ask.
  if (!a || !b) return false;
  // One notice is reused for the three rounds by raising its kind, which relies on the request,
  // before and after kinds being consecutive numbers. The direction is 0 when the call came from
  // the destination and 1 when it came from the source. If both ends belong to one object, that
  // object receives each round twice.
  KFbxConnectNotice notice{requestKind, direction, &source, &destination};
  // If the first owner agrees and the second refuses, the first gets no further notice. An owner
  // should therefore not change its state on the request alone.
  if (!a->ConnectNotify(notice) || !b->ConnectNotify(notice)) return false;
  notice.kind = requestKind + 1;
  a->ConnectNotify(notice);
  b->ConnectNotify(notice);
  bool result = change();
  notice.kind = requestKind + 2;
  a->ConnectNotify(notice);
  b->ConnectNotify(notice);
  return result;
}

}  // namespace

bool KFbxProperty::Connect(const KFbxProperty& source, const KFbxProperty& destination, int type, int direction) {
  // Normalised before the change, so the connection is stored with a bit from both groups.
  type = NormaliseConnectionType(type);
  return RunConnectionProtocol(source, destination, direction, KFbxConnectNotice::eRequest,
                               [&] { return destination.mRef.ConnectSource(source.mRef, type); });
}

bool KFbxProperty::Disconnect(const KFbxProperty& source, const KFbxProperty& destination, int direction) {
  return RunConnectionProtocol(source, destination, direction, KFbxConnectNotice::eDisconnectRequest,
                               [&] { return destination.mRef.DisconnectSource(source.mRef); });
}

bool KFbxProperty::ConnectSrcProperty(const KFbxProperty& source, int type) { return Connect(source, *this, type, 0); }
bool KFbxProperty::ConnectDstProperty(const KFbxProperty& destination, int type) {
  return Connect(*this, destination, type, 1);
}
bool KFbxProperty::DisconnectSrcProperty(const KFbxProperty& source) { return Disconnect(source, *this, 0); }
bool KFbxProperty::DisconnectDstProperty(const KFbxProperty& destination) { return Disconnect(*this, destination, 1); }

bool KFbxProperty::IsConnectedSrcProperty(const KFbxProperty& property) const {
  return IsValid() && property.IsValid() && mRef.IsConnectedSource(property.mRef);
}

bool KFbxProperty::IsConnectedDstProperty(const KFbxProperty& property) const {
  // Asks the question from the other end: this property has a destination exactly when that one
  // lists it as a source.
  return property.IsConnectedSrcProperty(*this);
}

int KFbxProperty::GetSrcPropertyCount(KFbxConnectionFilter* filter) const { return mRef.GetSourceCount(filter); }
KFbxProperty KFbxProperty::GetSrcProperty(KFbxConnectionFilter* filter, int index) const {
  return KFbxProperty(mRef.GetSource(filter, index));
}
int KFbxProperty::GetDstPropertyCount(KFbxConnectionFilter* filter) const { return mRef.GetDestinationCount(filter); }
KFbxProperty KFbxProperty::GetDstProperty(KFbxConnectionFilter* filter, int index) const {
  return KFbxProperty(mRef.GetDestination(filter, index));
}

KFbxProperty KFbxProperty::FindSrcProperty(KFbxConnectionFilter* filter, const char* name, int startIndex) const {
  return FindConnected(true, filter, name, startIndex);
}

KFbxProperty KFbxProperty::FindDstProperty(KFbxConnectionFilter* filter, const char* name, int startIndex) const {
  return FindConnected(false, filter, name, startIndex);
}

KFbxProperty KFbxProperty::FindConnected(bool sources, KFbxConnectionFilter* filter, const char* name,
                                         int startIndex) const {
  int count = sources ? GetSrcPropertyCount(filter) : GetDstPropertyCount(filter);
  // The start index counts positions in the filtered list, and a negative one begins at 0. A null
  // name searches for an empty name.
  for (int i = startIndex < 0 ? 0 : startIndex; i < count; ++i) {
    KFbxProperty candidate = sources ? GetSrcProperty(filter, i) : GetDstProperty(filter, i);
    if (candidate.GetName() == (name ? name : "")) return candidate;
  }
  return KFbxProperty();
}

namespace {

// The plain-property filter, shared by the plain-property queries.
KFbxMatchCriterion* PlainFilter() {
  // Made on first use and shared from then on, so the plain-property queries all pass the same
  // filter object.
  static KFbxMatchCriterion* filter = KFbxMatchCriterion::CreateProperty();
  return filter;
}

}  // namespace

int KFbxProperty::CountSrcPlainProperties() const { return GetSrcPropertyCount(PlainFilter()); }
KFbxProperty KFbxProperty::GetSrcPlainProperty(int index) const { return GetSrcProperty(PlainFilter(), index); }
int KFbxProperty::CountDstPlainProperties() const { return GetDstPropertyCount(PlainFilter()); }
KFbxProperty KFbxProperty::GetDstPlainProperty(int index) const { return GetDstProperty(PlainFilter(), index); }
KFbxProperty KFbxProperty::FindSrcPlainProperty(const char* name, int startIndex) const {
  return FindSrcProperty(PlainFilter(), name, startIndex);
}
KFbxProperty KFbxProperty::FindDstPlainProperty(const char* name, int startIndex) const {
  return FindDstProperty(PlainFilter(), name, startIndex);
}

bool KFbxProperty::DisconnectAllSrcProperty(KFbxConnectionFilter* filter) {
  bool all = true;
  // Walks from the end because a successful disconnect shortens the list. With three entries, 2, 1
  // and 0 stay valid; going upwards, removing entry 0 would move the next one into its place and
  // skip it. A refused entry makes the answer false, but the walk goes on.
  for (int i = GetSrcPropertyCount(filter) - 1; i >= 0; --i)
    if (!Disconnect(GetSrcProperty(filter, i), *this, 0)) all = false;
  return all;
}

bool KFbxProperty::DisconnectAllDstProperty(KFbxConnectionFilter* filter) {
  bool all = true;
  for (int i = GetDstPropertyCount(filter) - 1; i >= 0; --i)
    if (!Disconnect(*this, GetDstProperty(filter, i), 1)) all = false;
  return all;
}

void KFbxProperty::DropFilterCache() { mRef.ClearPointViews(); }

bool KFbxProperty::ConnectSourceObject(KFbxObject* object, int type) {
  // The object takes part through its root property, so both owners are asked just as for two
  // ordinary properties. A null object answers false.
  return object && Connect(object->RootProperty(), *this, type, 0);
}

bool KFbxProperty::ConnectDestinationObject(KFbxObject* object, int type) {
  return object && Connect(*this, object->RootProperty(), type, 1);
}

bool KFbxProperty::DisconnectSourceObject(KFbxObject* object) {
  return object && Disconnect(object->RootProperty(), *this, 0);
}

bool KFbxProperty::DisconnectDestinationObject(KFbxObject* object) {
  return object && Disconnect(*this, object->RootProperty(), 1);
}

bool KFbxProperty::IsConnectedToObject(const KFbxObject* object) const {
  return object && IsConnectedSrcProperty(object->RootProperty());
}

bool KFbxProperty::IsConnectedDstObject(const KFbxObject* object) const {
  return object && IsConnectedDstProperty(object->RootProperty());
}

namespace {

// Connected objects of a class passing criteria, walked in connection order.
// A class alone uses the property's cached filtered view; extra criteria are
// tested entry by entry so that no view is kept per query.
struct ObjectQuery {
  // Held by reference, so a query must not outlive the property it was built from. The callers
  // below use it as a temporary within one statement.
  const KFbxPropertyRef& ref;
  bool sources;
  KFbxMatchCriterion* classMatch;
  KFbxMatchCriterion* criteria;

  ObjectQuery(const KFbxPropertyRef& r, bool s, const KFbxClassHandle* classId, KFbxMatchCriterion* c)
      : ref(r),
        sources(s),
        classMatch(KFbxClassMatch::GetCached(classId ? *classId : KFbxObject::ClassId())),
        criteria(c) {}
  ~ObjectQuery() {
    if (classMatch) classMatch->Release();
  }

  // Calls visit(object) for each accepted object until it answers false.
  template <typename Visit> void Walk(Visit visit) const {
    if (!ref.IsValid() || !classMatch) return;
    if (!criteria) {
      int count = sources ? ref.GetSourceCount(classMatch) : ref.GetDestinationCount(classMatch);
      for (int i = 0; i < count; ++i) {
        KFbxPropertyRef end = sources ? ref.GetSource(classMatch, i) : ref.GetDestination(classMatch, i);
        // The owner can be null, so a visitor has to test the object before using it, as Named
        // does.
        if (!visit(OwnerOf(end))) return;
      }
      return;
    }
    // With extra criteria the raw connection lists are read instead of a view. A property without
    // a connection point has nothing to visit.
    KFbxConnectionPoint* point = ref.store->GetOwnPoint(ref.id);
    if (!point) return;
    int count = sources ? point->GetSourceCount() : point->GetDestinationCount();
    for (int i = 0; i < count; ++i) {
      KFbxConnectionPoint* other = sources ? point->GetSource(i) : point->GetDestination(i);
      int type = sources ? point->GetSourceType(i) : point->GetDestinationType(i);
      KFbxProperty end = PropertyOfPoint(other);
      // An entry must pass the class test and the criteria, and both see the connection type as
      // well as the far end. Entries that fail are not visited and so take no index.
      if (classMatch->MatchConnection(end, type) && criteria->MatchConnection(end, type))
        if (!visit(end.GetOwnerObject())) return;
    }
  }

  int Count() const {
    if (!criteria)
      return !ref.IsValid() || !classMatch ? 0
             : sources                     ? ref.GetSourceCount(classMatch)
                                           : ref.GetDestinationCount(classMatch);
    int n = 0;
    Walk([&](KFbxObject*) {
      ++n;
      return true;
    });
    return n;
  }
  KFbxObject* At(int index) const {
    // A class alone: the filtered view is indexed directly, so that walking
    // every connection by index stays linear.
    if (!criteria) {
      // Count also answers 0 for an invalid property or a missing class criterion, so this one
      // test covers those cases before the view is indexed.
      if (index < 0 || index >= Count()) return nullptr;
      return OwnerOf(sources ? ref.GetSource(classMatch, index) : ref.GetDestination(classMatch, index));
    }
    KFbxObject* found = nullptr;
    int n = 0;
    Walk([&](KFbxObject* object) {
      // Counts accepted objects only. For index 2 the first two are passed over and the third ends
      // the walk; a negative index matches none.
      if (n++ == index) {
        found = object;
        return false;
      }
      return true;
    });
    return index < 0 ? nullptr : found;
  }
  KFbxObject* Named(const char* name, int start) const {
    KFbxObject* found = nullptr;
    int n = 0;
    Walk([&](KFbxObject* object) {
      // The counter rises for each visited object, matching or not, so start uses the same
      // numbering as At. A start of 1 leaves out the first object even if its name fits.
      if (n++ >= start && object && std::strcmp(object->GetName(), name ? name : "") == 0) {
        found = object;
        return false;
      }
      return true;
    });
    return found;
  }
};

}  // namespace

int KFbxProperty::CountSourceObjects(const KFbxClassHandle* classId, KFbxMatchCriterion* criteria) const {
  return ObjectQuery(mRef, true, classId, criteria).Count();
}

KFbxObject* KFbxProperty::GetSourceObject(const KFbxClassHandle* classId, int index,
                                          KFbxMatchCriterion* criteria) const {
  return ObjectQuery(mRef, true, classId, criteria).At(index);
}

KFbxObject* KFbxProperty::FindSourceObjectByName(const KFbxClassHandle* classId, const char* name,
                                                 int startIndex) const {
  return ObjectQuery(mRef, true, classId, nullptr).Named(name, startIndex);
}

int KFbxProperty::CountDestinationObjects(const KFbxClassHandle* classId, KFbxMatchCriterion* criteria) const {
  return ObjectQuery(mRef, false, classId, criteria).Count();
}

KFbxObject* KFbxProperty::GetDestinationObject(const KFbxClassHandle* classId, int index,
                                               KFbxMatchCriterion* criteria) const {
  return ObjectQuery(mRef, false, classId, criteria).At(index);
}

KFbxObject* KFbxProperty::FindDestinationObjectByName(const KFbxClassHandle* classId, const char* name,
                                                      int startIndex) const {
  return ObjectQuery(mRef, false, classId, nullptr).Named(name, startIndex);
}

bool KFbxProperty::DisconnectAllObjects(bool sources, const KFbxClassHandle* classId) {
  bool all = true;
  // Runs downwards for the same reason as DisconnectAllSrcProperty: the lists shrink as it goes
  // and each object is looked up again by index.
  for (int i = (sources ? CountSourceObjects(classId) : CountDestinationObjects(classId)) - 1; i >= 0; --i) {
    bool done = sources ? DisconnectSourceObject(GetSourceObject(classId, i))
                        : DisconnectDestinationObject(GetDestinationObject(classId, i));
    // The disconnect has already run before this line, so one refusal changes the answer but does
    // not keep the remaining objects connected.
    all = all && done;
  }
  return all;
}

bool KFbxProperty::DisconnectAllSrcObject(const KFbxClassHandle* classId) {
  return DisconnectAllObjects(true, classId);
}
bool KFbxProperty::DisconnectAllDstObject(const KFbxClassHandle* classId) {
  return DisconnectAllObjects(false, classId);
}

namespace {

// Starts out zeroed. A non-null asCurveNode stands for the whole table being installed, so a table
// must fill in that entry together with the others.
KFbxPropertyAnimationHooks gAnimationHooks{};

// Asked where an animation operation needs the hooks: reports them once when
// they are missing.
bool HasAnimationHooks() {
  if (gAnimationHooks.asCurveNode) return true;
  KFbxReportMissingHook(kKFbxAnimationHook, kKFbxAnimationInstaller);
  return false;
}

}  // namespace

bool KFbxHasPropertyAnimationHooks() { return gAnimationHooks.asCurveNode != nullptr; }

void KFbxSetPropertyAnimationHooks(const KFbxPropertyAnimationHooks* hooks) {
  // The table is copied, so the caller's own need not live on. Passing null removes the hooks.
  gAnimationHooks = hooks ? *hooks : KFbxPropertyAnimationHooks{};
}

KFbxAnimCurveNode* KFbxProperty::CreateCurveNode(KFbxAnimLayer* layer) {
  return layer && HasAnimationHooks() ? gAnimationHooks.createCurveNode(layer, *this) : nullptr;
}

KFbxAnimCurveNode* KFbxProperty::GetCurveNode(KFbxAnimLayer* layer, bool create) {
  // The hooks are tested last, so a call with an invalid property or no layer returns without
  // reporting them as missing.
  if (!IsValid() || !layer || !HasAnimationHooks()) return nullptr;
  const KFbxClassHandle nodeClass = KFbxKernelClassId(eKFbxClass_KFbxAnimCurveNode);
  const int count = CountSourceObjects(&nodeClass);
  for (int i = 0; i < count; ++i) {
    KFbxObject* source = GetSourceObject(&nodeClass, i);
    // A property can have curve nodes from several layers among its sources; the first one
    // contained in the given layer is taken. A new node is created only when none is found.
    if (gAnimationHooks.layerContains(layer, source)) return gAnimationHooks.asCurveNode(source);
  }
  return create ? CreateCurveNode(layer) : nullptr;
}

KFbxAnimCurveNode* KFbxProperty::GetCurveNodeOfStack(const char* stackName, bool create) {
  KFbxObject* owner = GetOwnerObject();
  KFbxObject* scene = owner ? owner->GetScene() : nullptr;
  if (!scene || !HasAnimationHooks()) return nullptr;
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  // A null or empty stack name selects the first animation stack connected to the scene.
  KFbxObject* stack = stackName && *stackName ? scene->RootProperty().FindSourceObjectByName(&stackClass, stackName)
                                              : scene->RootProperty().GetSourceObject(&stackClass, 0);
  if (!stack) return nullptr;
  // When the owner is itself a layer, that layer is used. Otherwise the first layer of the stack
  // serves. The stack must exist in both cases, as the test above comes first.
  KFbxAnimLayer* layer = gAnimationHooks.asLayer(owner);
  if (!layer) {
    const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
    layer = gAnimationHooks.asLayer(stack->RootProperty().GetSourceObject(&layerClass, 0));
  }
  return layer ? GetCurveNode(layer, create) : nullptr;
}

KFbxAnimCurve* KFbxProperty::GetAnimCurve(KFbxAnimLayer* layer, const char* curveNodeName, const char* channelName,
                                          bool create) {
  // Flag 0x01 must be set on the property, otherwise there is no curve to get and none is created,
  // whatever create says.
  if (!IsValid() || !HasFlag(0x01) || !layer || !curveNodeName || !*curveNodeName || !HasAnimationHooks())
    return nullptr;
  KFbxAnimCurveNode* node = nullptr;
  const KFbxClassHandle nodeClass = KFbxKernelClassId(eKFbxClass_KFbxAnimCurveNode);
  const int count = CountSourceObjects(&nodeClass);
  for (int i = 0; i < count && !node; ++i) {
    KFbxObject* source = GetSourceObject(&nodeClass, i);
    if (!gAnimationHooks.layerContains(layer, source)) continue;
    KFbxAnimCurveNode* candidate = gAnimationHooks.asCurveNode(source);
    // The name may belong to the node itself or to one nested in it. If neither fits, node stays
    // null and the loop tries the next source in the same layer.
    node = std::strcmp(source->GetName(), curveNodeName) == 0
               ? candidate
               : gAnimationHooks.findChildCurveNode(candidate, curveNodeName);
  }
  if (!node && create) node = CreateCurveNode(layer);
  if (!node) return nullptr;
  // The channel must already exist on the node: an unknown name gives a negative index and ends
  // the call, even with create set. Only a missing curve on a known channel is created.
  const int channel = gAnimationHooks.channelIndex(node, channelName);
  if (channel < 0) return nullptr;
  KFbxAnimCurve* curve = gAnimationHooks.channelCurve(node, channel, curveNodeName);
  if (!curve && create) curve = gAnimationHooks.createCurve(node, curveNodeName, channelName);
  return curve;
}
