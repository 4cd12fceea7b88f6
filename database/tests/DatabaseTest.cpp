/*
 * Exercises the element database and the project that holds it through their public calls, with
 * heap elements that pass to the database when an add succeeds. A table of operations, one row per
 * element kind, drives a parameterised test, so that adding, look-up, counting and removal go
 * through the same steps for each row. The remaining tests cover given ids, unique names,
 * selection, emptying, resetting, markers and defaults. Where notifications matter, a subscriber
 * records them, and it has to be created before the call being measured. Adds and removes that
 * pass false as their last argument do not publish a change for the add or removal itself.
 */
#include "database/contours/CdnContour.h"
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnShotMask.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnXreference.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

using namespace zp;

namespace {

// The modified flags of the change notifications published so far.
class ChangeRecorder : public CdnSubscriber {
public:
  // Recording starts at construction, so whatever a test sets up before creating the recorder
  // leaves no entry in it.
  ChangeRecorder() { Subscribe(kDatabaseNotification, DatabaseChanged); }
  void OnNotify(CdnNotifier* notifier) override {
    // The unchecked downcast holds because the constructor subscribes to the database notification
    // alone; a second subscription would need the notifier's type to be told apart here first.
    modified.push_back(static_cast<CdnDatabaseChangedNotifier*>(notifier)->IsModified());
  }
  int Count() const { return static_cast<int>(modified.size()); }
  // One entry per notification in order of arrival, so a test can compare the whole sequence and
  // not just its length.
  std::vector<bool> modified;
};

// Hands back the same pointer with its own type, so an element can be created, named and passed to
// a typed add in one expression. Naming comes before the add because the add is where a clash with
// an existing name is resolved.
template <class T> T* Named(T* element, const char16_t* name) {
  element->SetName(CdnString(name));
  return element;
}

// Copies the ids in iterator order, without sorting, because the order of a selection is part of
// what the tests check.
std::vector<std::int32_t> Selection(CdnDatabase& db, std::int32_t kind) {
  std::vector<std::int32_t> ids;
  for (CdnDequeIterator<std::int32_t> it = db.GetSelection(kind); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  return ids;
}

// One row per element kind that can be added: the kind, how to make an
// element, and the database's operations for it (remove may be absent).
struct KindOps {
  // Also becomes the suffix of the generated test name, so it must be unique in the table and a
  // valid part of an identifier.
  const char* name;
  std::int32_t kind;
  // Gives a new element on each call; it belongs to the caller until an add takes it.
  std::function<CdnElementNamed*()> make;
  // Takes only an element made by the same row, since it is cast down to that row's type without a
  // check.
  std::function<std::int32_t(CdnDatabase&, CdnElementNamed*)> add;
  std::function<CdnElementNamed*(CdnDatabase&, std::int32_t)> get;
  std::function<int(CdnDatabase&)> count;
  // Empty for kinds that have no removal. Check it before the call, because calling an empty
  // std::function throws.
  std::function<CdnElementNamed*(CdnDatabase&, std::int32_t)> remove;
};

// Builds a row by pasting the kind's name into the names of the database methods: Shot gives
// ShotId, AddShot, GetShot, GetShotIterator and RemoveOfShot. Both arms of the HasRemove choice
// are compiled whatever its value, so a RemoveOf function must exist even for a kind that passes
// false; the nullptr arm then becomes an empty std::function.
#define DN_KIND(Kind, Type, Make, HasRemove)                                                           \
  KindOps {                                                                                            \
#Kind, Kind##Id, [] { return static_cast<CdnElementNamed*>(Make); },                                 \
        [](CdnDatabase& db, CdnElementNamed* e) { return db.Add##Kind(static_cast<Type*>(e), false); },  \
        [](CdnDatabase& db, std::int32_t id) -> CdnElementNamed* { return db.Get##Kind(id); },           \
        [](CdnDatabase& db) { return db.Get##Kind##Iterator().Count(); },                                \
        HasRemove ? std::function<CdnElementNamed*(CdnDatabase&, std::int32_t)>(                         \
                        [](CdnDatabase& db, std::int32_t id) -> CdnElementNamed* {                       \
                          return RemoveOf##Kind(db, id);                                                 \
                        })                                                                               \
                  : nullptr \
  }

// The pasted names need these aliases, so a new kind in the table also needs one here.
constexpr std::int32_t ShotId = KindShot, StitchId = KindStitch, CameraDeviceId = KindCameraDevice,
                       EntityId = KindEntity, LocatorId = KindLocator,
                       MonoCalibrationManipId = KindMonoCalibrationManip, ContourId = KindContour,
                       GeometricConstraintId = KindGeometricConstraint, XreferenceId = KindXreference,
                       CalibElementId = KindCalibElement, KeyFrameId = KindKeyFrame, MaterialId = KindMaterial,
                       MappingGroupId = KindMappingGroup;

// These adapters bring the typed removals to one signature, converting each result to the common
// base pointer, and remove without asking for a notification.
CdnElementNamed* RemoveOfShot(CdnDatabase& db, std::int32_t id) { return db.RemoveShot(id, false); }
CdnElementNamed* RemoveOfStitch(CdnDatabase& db, std::int32_t id) { return db.RemoveStitch(id, false); }
CdnElementNamed* RemoveOfCameraDevice(CdnDatabase& db, std::int32_t id) { return db.RemoveCameraDevice(id, false); }
CdnElementNamed* RemoveOfEntity(CdnDatabase& db, std::int32_t id) { return db.RemoveEntity(id, false); }
CdnElementNamed* RemoveOfLocator(CdnDatabase& db, std::int32_t id) { return db.RemoveLocator(id, false); }
// Present only so that the table row compiles: its row passes false for HasRemove, so the pointer
// to this adapter is left empty and the body is not reached.
CdnElementNamed* RemoveOfMonoCalibrationManip(CdnDatabase&, std::int32_t) { return nullptr; }
CdnElementNamed* RemoveOfContour(CdnDatabase& db, std::int32_t id) { return db.RemoveContour(id, false); }
CdnElementNamed* RemoveOfGeometricConstraint(CdnDatabase& db, std::int32_t id) {
  return db.RemoveGeometricConstraint(id, false);
}
CdnElementNamed* RemoveOfXreference(CdnDatabase& db, std::int32_t id) { return db.RemoveXreference(id, false); }
CdnElementNamed* RemoveOfCalibElement(CdnDatabase&, std::int32_t) { return nullptr; }
CdnElementNamed* RemoveOfKeyFrame(CdnDatabase& db, std::int32_t id) { return db.RemoveKeyFrame(id, false); }
CdnElementNamed* RemoveOfMaterial(CdnDatabase& db, std::int32_t id) { return db.RemoveMaterial(id, false); }
CdnElementNamed* RemoveOfMappingGroup(CdnDatabase& db, std::int32_t id) { return db.RemoveMappingGroup(id, false); }

// A row added here is picked up by the parameterised test and by its check that other kinds stay
// empty. That check tells rows apart by their kind value, so two rows must not share one.
const KindOps kKinds[] = {
    DN_KIND(Shot, CdnShot, new CdnShot, true),
    DN_KIND(Stitch, CdnStitch, new CdnStitch, true),
    DN_KIND(CameraDevice, CdnCameraDevice, new CdnCameraDevice, true),
    DN_KIND(Entity, CdnEntity, new CdnEntity, true),
    DN_KIND(Locator, CdnLocator, new CdnLocator, true),
    DN_KIND(MonoCalibrationManip, CdnMonoCalibrationManip, new CdnMonoCalibrationManip, false),
    DN_KIND(Contour, CdnContour, new CdnPolygon2D, true),
    DN_KIND(GeometricConstraint, CdnGeometricConstraint, new CdnPointConstraint(1), true),
    DN_KIND(Xreference, CdnXreference, new CdnXreference, true),
    DN_KIND(CalibElement, CdnCalibElement, new CdnCalibTriedron, false),
    DN_KIND(KeyFrame, CdnKeyFrame, (new CdnKeyFrame(0, {}, 40, {})), true),
    DN_KIND(Material, CdnMaterial, new CdnMaterial, true),
    DN_KIND(MappingGroup, CdnMappingGroup, new CdnMappingGroup, true),
};

// GoogleTest finds this by argument-dependent lookup and prints the kind's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const KindOps& k, std::ostream* os) { *os << k.name; }

class DatabaseKinds : public ::testing::TestWithParam<KindOps> {};

// Each kind lives in its own map under ids of its own kind, with unique
// names per database, and removal hands the element back.
TEST_P(DatabaseKinds, AddLookUpIterateAndRemove) {
  const KindOps& k = GetParam();
  CdnDatabase db(true);
  // On an empty database the first-element id finds nothing; once elements exist, the same id
  // yields the first one, as checked further down.
  EXPECT_EQ(k.get(db, kFirstElementId), nullptr);
  CdnElementNamed* first = Named(k.make(), u"Name");
  // The same name on purpose: the second add has to change it to Name_2, while the first element
  // keeps Name.
  CdnElementNamed* second = Named(k.make(), u"Name");
  // Numbers start at 1 within a kind, and the id combines that number with the kind. The add both
  // returns the id and stores it in the element.
  EXPECT_EQ(k.add(db, first), MakeElementId(k.kind, 1));
  EXPECT_EQ(k.add(db, second), MakeElementId(k.kind, 2));
  EXPECT_EQ(first->GetId(), MakeElementId(k.kind, 1));
  EXPECT_EQ(second->GetName(), CdnString(u"Name_2"));
  EXPECT_EQ(k.get(db, MakeElementId(k.kind, 2)), second);
  EXPECT_EQ(k.get(db, kFirstElementId), first);
  EXPECT_EQ(db.GetNamedElement(MakeElementId(k.kind, 2)), second);
  EXPECT_EQ(k.count(db), 2);
  // No other kind sees the elements.
  for (const KindOps& other : kKinds)
    if (other.kind != k.kind) {
      EXPECT_EQ(other.count(db), 0) << other.name;
    }
  if (!k.remove) return;
  // Number 9 was not handed out, so there is nothing to remove and the result is null.
  EXPECT_EQ(k.remove(db, MakeElementId(k.kind, 9)), nullptr);
  // Removal passes ownership back to the caller, so the pointer must be held here or the element
  // would leak.
  std::unique_ptr<CdnElementNamed> removed(k.remove(db, MakeElementId(k.kind, 2)));
  EXPECT_EQ(removed.get(), second);
  EXPECT_EQ(k.get(db, MakeElementId(k.kind, 2)), nullptr);
  // Removal also frees the element's name for reuse, and only that one: the first element's name
  // stays taken.
  EXPECT_FALSE(db.GetNameServer().IsUsed(CdnString(u"Name_2")));
  EXPECT_TRUE(db.GetNameServer().IsUsed(CdnString(u"Name")));
}

// The generator names each instance after its row, so a failure shows the kind instead of an
// index.
INSTANTIATE_TEST_SUITE_P(EveryKind, DatabaseKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindOps>& info) { return std::string(info.param.name); });

TEST(Database, AddWithIdRefusesATakenIdAndMovesTheCounterPastAGivenOne) {
  CdnDatabase db(true);
  ChangeRecorder changes;
  EXPECT_TRUE(db.AddShotWithId(Named(new CdnShot, u"A"), MakeElementId(KindShot, 16), true));
  EXPECT_EQ(changes.Count(), 1);
  // Held by a unique_ptr because a refused add leaves the element with the caller.
  auto refused = std::make_unique<CdnShot>();
  refused->SetName(CdnString(u"A"));
  EXPECT_FALSE(db.AddShotWithId(refused.get(), MakeElementId(KindShot, 16), true));
  EXPECT_EQ(changes.Count(), 1);
  EXPECT_EQ(refused->GetName(), CdnString(u"A"));  // not made unique: nothing was added
  // The given number 16 moved the counter on, so the next free number is 16 + 1 = 17.
  EXPECT_EQ(db.AddShot(new CdnShot, false), MakeElementId(KindShot, 17));
  // A smaller given id leaves the counter where it is.
  EXPECT_TRUE(db.AddShotWithId(new CdnShot, MakeElementId(KindShot, 3), false));
  EXPECT_EQ(db.AddShot(new CdnShot, false), MakeElementId(KindShot, 18));
  // Ids of another kind, and -1, are refused rather than filed out of reach.
  for (std::int32_t id : {MakeElementId(KindLocator, 30), kFirstElementId})
    EXPECT_FALSE(db.AddShotWithId(refused.get(), id, false));
  // Neither refused id touched the counter: after 18 comes 19, and the locator number 30 has no
  // effect on shots.
  EXPECT_EQ(db.AddShot(new CdnShot, false), MakeElementId(KindShot, 19));
  // Still the one notification from the first add, as the later successful adds passed false and
  // the refused ones added nothing.
  EXPECT_EQ(changes.Count(), 1);
}

TEST(Database, NamesStayAsGivenWithoutUniqueNaming) {
  CdnDatabase db(false);
  CdnShot* a = Named(new CdnShot, u"Shot");
  CdnShot* b = Named(new CdnShot, u"Shot");
  db.AddShot(a, false);
  db.AddShot(b, false);
  EXPECT_EQ(b->GetName(), CdnString(u"Shot"));
  // Renaming succeeds even though another shot has the name, because clashes are not looked for in
  // this mode.
  EXPECT_TRUE(db.RenameElement(b->GetId(), CdnString(u"Shot")));
  EXPECT_EQ(b->GetName(), CdnString(u"Shot"));
  // With unique naming off, names are not registered with the name server at all, so a name in use
  // by two shots reads as unused.
  EXPECT_FALSE(db.GetNameServer().IsUsed(CdnString(u"Shot")));
}

TEST(Database, RenameMakesTheNameUniqueAndReleasesTheOldOne) {
  CdnDatabase db(true);
  CdnShot* a = Named(new CdnShot, u"Shot");
  CdnLocator* b = Named(new CdnLocator, u"Roof");
  db.AddShot(a, false);
  db.AddLocator(b, false);
  // Uniqueness spans kinds: the locator clashes with a shot's name and becomes Shot_2.
  EXPECT_TRUE(db.RenameElement(b->GetId(), CdnString(u"Shot")));
  EXPECT_EQ(b->GetName(), CdnString(u"Shot_2"));
  EXPECT_FALSE(db.GetNameServer().IsUsed(CdnString(u"Roof")));
  // Renaming to its own name keeps it.
  EXPECT_TRUE(db.RenameElement(a->GetId(), CdnString(u"Shot")));
  EXPECT_EQ(a->GetName(), CdnString(u"Shot"));
  // An id without an element makes the rename fail, and so does the first-element id, although
  // look-ups accept that one.
  EXPECT_FALSE(db.RenameElement(MakeElementId(KindShot, 5), CdnString(u"X")));
  EXPECT_FALSE(db.RenameElement(kFirstElementId, CdnString(u"X")));
  EXPECT_EQ(a->GetName(), CdnString(u"Shot"));
}

TEST(Database, SelectionOrderAndNotifications) {
  CdnDatabase db(true);
  // The declarators are evaluated from left to right, so a is the first shot and b the second.
  const std::int32_t a = db.AddShot(new CdnShot, false), b = db.AddShot(new CdnShot, false);
  ChangeRecorder changes;
  db.SelectOnly(a);
  // Selecting what is already the sole selection changes nothing and publishes nothing; the same
  // holds for adding a selected id again below.
  db.SelectOnly(a);
  EXPECT_EQ(changes.Count(), 1);
  db.AddToSelection(b);
  db.AddToSelection(b);
  EXPECT_EQ(changes.Count(), 2);
  // The element added to the selection last comes first.
  EXPECT_EQ(Selection(db, KindShot), (std::vector<std::int32_t>{b, a}));
  EXPECT_TRUE(db.IsCurrentSelectionKind(KindShot));
  EXPECT_EQ(db.GetCurrentSelection().Count(), 2);
  // Removing a selected shot publishes through the selection only.
  std::unique_ptr<CdnShot> removed(db.RemoveShot(b, false));
  EXPECT_EQ(changes.Count(), 3);
  EXPECT_FALSE(db.IsSelected(b));
  // The removal already took b out of the selection, so this call finds nothing to do and stays
  // silent.
  db.RemoveFromSelection(b);
  EXPECT_EQ(changes.Count(), 3);
  db.ClearSelection(KindShot);
  EXPECT_EQ(changes.Count(), 4);
  EXPECT_FALSE(db.HasSelection(KindShot));
  // Zero stands for no current kind once the last selected element is gone.
  EXPECT_EQ(db.GetCurrentSelectionKind(), 0);
  // The four entries come from selecting a, adding b, removing the selected shot b and clearing
  // the rest, each flagged as modified.
  EXPECT_EQ(changes.modified, std::vector<bool>(4, true));
}

TEST(Database, EntityAndMaterialSelectedFlagsFollowTheSelection) {
  CdnDatabase db(true);
  CdnEntity* e1 = new CdnEntity;
  CdnEntity* e2 = new CdnEntity;
  db.AddEntity(e1, false);
  db.AddEntity(e2, false);
  CdnMaterial* m = new CdnMaterial;
  db.AddMaterial(m, false);
  db.SelectOnly(e1->GetId());
  EXPECT_TRUE(e1->IsSelected());
  db.AddToSelection(e2->GetId());
  EXPECT_TRUE(e2->IsSelected());
  // Replacing the selection must also clear the flag of the element that drops out, not just set
  // the new one.
  db.SelectOnly(e2->GetId());
  EXPECT_FALSE(e1->IsSelected());
  EXPECT_TRUE(e2->IsSelected());
  db.RemoveFromSelection(e2->GetId());
  EXPECT_FALSE(e2->IsSelected());
  db.AddToSelection(m->GetId());
  EXPECT_TRUE(m->IsSelected());
  EXPECT_TRUE(db.IsCurrentSelectionKind(KindMaterial));

  // A flag set behind the database's back is cleared by clearing the empty
  // entity selection, which publishes nothing.
  e1->SetSelected(true);
  ChangeRecorder changes;
  db.ClearSelection(KindEntity);
  EXPECT_EQ(changes.Count(), 0);
  EXPECT_FALSE(e1->IsSelected());
  // Clearing works on one kind, so the selected material keeps its flag.
  EXPECT_TRUE(m->IsSelected());
}

// Emptying deletes the elements whose FlagRemovedOnEmpty is set and leaves the others in place
// with their ids. The counters are then worked out again from the survivors.
TEST(Database, EmptyKeepsTheApplicationsEntitiesAndRenumbersAfterThem) {
  auto application = std::make_unique<CdnEntity>();
  application->SetFlag(FlagRemovedOnEmpty, false);
  application->SetName(CdnString(u"Camera"));
  std::unique_ptr<CdnShot> keptByUndo;
  {
    // The inner scope ends the database before the unique_ptr that owns the surviving entity, so
    // the entity can be examined after the database is destroyed.
    CdnDatabase db(true);
    ChangeRecorder changes;
    db.AddEntity(Named(new CdnEntity, u"Box"), false);
    ASSERT_TRUE(db.AddEntityWithId(application.get(), MakeElementId(KindEntity, 7), false));
    db.AddEntityWithId(Named(new CdnEntity, u"Sphere"), MakeElementId(KindEntity, 3), false);
    db.AddShot(Named(new CdnShot, u"Shot"), false);
    const std::int32_t removedId = db.AddShot(Named(new CdnShot, u"Shot"), false);
    // The removed shot is outside the database when it is emptied, so it must survive with its id
    // even though that number can be handed out again.
    keptByUndo.reset(db.RemoveShot(removedId, false));
    db.SelectOnly(application->GetId());
    db.GetDocumentPreferences().SetInteger(CdnString(u"step"), 2);
    db.SetDocumentVersion(CdnString(u"2.1.0"));
    db.SetDocumentKind(2);
    db.SetProjectId(CdnString(u"tour-1"));
    db.SetAssetId(CdnString(u"asset-1"));
    db.GetMarkerDatabase().Append(CdnMarker(), 4, 0, MakeElementId(KindShot, 1), MakeElementId(KindLocator, 1));
    // Taken just before emptying, because the selection above has already published.
    const int before = changes.Count();

    db.Empty();
    // Emptying is silent, even though it drops a selected entity from the selection.
    EXPECT_EQ(changes.Count(), before);
    EXPECT_EQ(db.GetEntityIterator().Count(), 1);
    EXPECT_EQ(db.GetEntity(MakeElementId(KindEntity, 7)), application.get());
    EXPECT_FALSE(application->IsSelected());
    EXPECT_FALSE(db.HasSelection(KindEntity));
    EXPECT_EQ(db.GetShotIterator().Count(), 0);
    EXPECT_TRUE(db.GetDocumentPreferences().IsEmpty());
    EXPECT_EQ(db.GetMarkerDatabase().GetSize(), 0);
    EXPECT_EQ(db.GetDocumentVersion(), CdnString());
    EXPECT_EQ(db.GetAssetId(), CdnString());
    // The project id and the document kind outlast emptying, unlike the version, the asset id, the
    // preferences and the markers.
    EXPECT_EQ(db.GetProjectId(), CdnString(u"tour-1"));
    EXPECT_EQ(db.GetDocumentKind(), 2);
    // The names of deleted elements are free, the survivor's stays taken.
    EXPECT_FALSE(db.GetNameServer().IsUsed(CdnString(u"Box")));
    EXPECT_TRUE(db.GetNameServer().IsUsed(CdnString(u"Camera")));

    // Entity 7 is the highest survivor, so the next number is 8; no shot is left, so shots start
    // again at 1.
    EXPECT_EQ(db.AddEntity(new CdnEntity, false), MakeElementId(KindEntity, 8));
    EXPECT_EQ(db.AddShot(new CdnShot, false), MakeElementId(KindShot, 1));
    EXPECT_EQ(keptByUndo->GetId(), removedId);
  }
  // The database is gone; the application's entity was not deleted with it.
  EXPECT_EQ(application->GetName(), CdnString(u"Camera"));
}

TEST(Database, EmptyRecomputesTheMaterialCounterAndClearsTheFlags) {
  auto application = std::make_unique<CdnMaterial>();
  application->SetFlag(FlagRemovedOnEmpty, false);
  CdnDatabase db(true);
  db.AddMaterialWithId(application.get(), MakeElementId(KindMaterial, 4), false);
  // Gets number 5 and is deleted by the first emptying, which frees that number for the add below.
  db.AddMaterial(new CdnMaterial, false);
  db.AddToSelection(application->GetId());
  db.Empty();
  EXPECT_FALSE(application->IsSelected());
  EXPECT_EQ(db.AddMaterial(new CdnMaterial, false), MakeElementId(KindMaterial, 5));
  // The returned pointer can be dropped here because the unique_ptr above already owns the
  // material. With no survivor left, the second emptying takes the counter back to 1.
  db.RemoveMaterial(application->GetId(), false);
  db.Empty();
  EXPECT_EQ(db.AddMaterial(new CdnMaterial, false), MakeElementId(KindMaterial, 1));
}

TEST(Database, ResetClearsTheStateButNotTheElements) {
  CdnDatabase db(true);
  const std::int32_t shot = db.AddShot(new CdnShot, false);
  db.AddEntity(new CdnEntity, false);
  db.SelectOnly(shot);
  db.SetCurrentFrame(12);
  db.SetLoadError(2);
  db.SetLoadContinue(false);
  db.SetDocumentPath(CdnString(u"/p/a.dnp"));
  db.SetResultFolder(CdnString(u"/p/out"));
  db.SetDownloadId(CdnString(u"d1"));
  db.SetLocatorsChanged(true);
  db.NotifyChanged(true);
  db.Reset();
  EXPECT_EQ(db.GetShot(shot) != nullptr, true);
  // The shot stays selected although the current selection kind goes back to zero.
  EXPECT_TRUE(db.IsSelected(shot));
  EXPECT_EQ(db.GetCurrentSelectionKind(), 0);
  EXPECT_EQ(db.GetCurrentFrame(), 0);
  EXPECT_EQ(db.GetLoadError(), 0);
  EXPECT_TRUE(db.IsLoadContinue());
  EXPECT_FALSE(db.IsModified());
  EXPECT_FALSE(db.IsLocatorsChanged());
  EXPECT_EQ(db.GetDocumentPath(), CdnString());
  EXPECT_EQ(db.GetDownloadId(), CdnString());
  // The result folder is kept while the document path and the download id are cleared.
  EXPECT_EQ(db.GetResultFolder(), CdnString(u"/p/out"));
  // The entity counter is kept; the shot counter starts again, skipping the
  // id that the surviving shot still holds.
  EXPECT_EQ(db.AddEntity(new CdnEntity, false), MakeElementId(KindEntity, 2));
  // The shot added at the start still holds number 1, so the new one gets 2.
  EXPECT_EQ(db.AddShot(new CdnShot, false), MakeElementId(KindShot, 2));
}

TEST(Database, ChangeNotificationCarriesTheModifiedFlag) {
  CdnDatabase db(true);
  ChangeRecorder changes;
  db.AddShot(new CdnShot, true);
  // Passing false still publishes, and it also clears the database's own modified state.
  db.NotifyChanged(false);
  EXPECT_EQ(changes.modified, (std::vector<bool>{true, false}));
  EXPECT_FALSE(db.IsModified());
}

TEST(Database, MarkersRaiseTheLocatorCounterAndTellPointMarkers) {
  CdnDatabase db(true);
  const std::int32_t shot = db.AddShot(new CdnShot, false);
  const std::int32_t locator = MakeElementId(KindLocator, 5);
  CdnMarker marker;
  marker.kind = CdnMarker::KindM;
  // No locator with this id has been added; the marker alone reserves number 5, so the next
  // locator gets 6 and cannot pick up these markers by accident.
  EXPECT_TRUE(db.AddMarker(marker, 4, 0, shot, locator));
  EXPECT_EQ(db.CheckLocatorMarkers(locator), 1);
  EXPECT_EQ(db.AddLocator(new CdnLocator, false), MakeElementId(KindLocator, 6));
  marker.kind = CdnMarker::KindP;
  EXPECT_TRUE(db.AddMarker(marker, 4, 0, db.AddShot(new CdnShot, false), locator));
  EXPECT_EQ(db.CheckLocatorMarkers(locator), 2);
  // The result 1 also covers a locator without markers; 2 needs a marker of KindP, even if another
  // kind is present beside it.
  EXPECT_EQ(db.CheckLocatorMarkers(MakeElementId(KindLocator, 6)), 1);
}

TEST(Database, DefaultsAndDocumentKind) {
  CdnDatabase db(true);
  EXPECT_EQ(db.GetApplicationName(), CdnString(u"Brinmark"));
  EXPECT_TRUE(db.IsUniqueNaming());
  EXPECT_TRUE(db.IsSavedOnce());
  EXPECT_EQ(db.GetDocumentKind(), 0);
  EXPECT_EQ(db.ReadMesh(nullptr, 0), nullptr);  // no scene graph, no reader
  db.SetDocumentKind(CdnDatabase::kVirtualTourDocument);
  EXPECT_TRUE(db.IsVirtualTourDocument());
  // The document kind is not part of the state that a reset clears.
  db.Reset();
  EXPECT_TRUE(db.IsVirtualTourDocument());
}

TEST(Project, OwnsOneDatabaseNamedProject) {
  CdnProject project;
  EXPECT_EQ(project.GetName(), CdnString(u"Project"));
  CdnDatabase* db = project.GetCurrentDatabase();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsUniqueNaming());
  EXPECT_EQ(project.LookUpCurrentDatabase(), db);
  // Index -1 gives the same database as index 0, while an index beyond the only database gives
  // null.
  EXPECT_EQ(project.GetDatabase(-1), db);
  EXPECT_EQ(project.GetDatabase(0), db);
  EXPECT_EQ(project.GetDatabase(3), nullptr);
  // The setter accepts an index without a database; the current database is then null until a
  // valid index is set again.
  project.SetCurrentDatabase(3);
  EXPECT_EQ(project.GetCurrentDatabase(), nullptr);
  project.SetCurrentDatabase(0);
  EXPECT_EQ(project.GetCurrentDatabase(), db);
}

}  // namespace
