// Scene-graph notifications: types, sub ids, carried data, delivery.
#include "database/elements/CdnDatabase.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zp;

namespace {

// Checks scene-graph notifications from construction to delivery. A table pairs each listed
// notifier with a factory and its expected sub id, and one loop compares the built objects with
// it. Delivery goes through the static publisher to recorders, which note what reaches them, so
// subscriptions have to be in place before anything is published. The last test covers a selection
// notifier that copies state out of a database at two moments.
struct NotifierCase {
  const char* name;
  std::function<std::unique_ptr<CdnNotifier>()> make;
  int subId;
  bool carriesIds;
};

// The id-set expectation is worked out from T at compile time, while the test finds it with
// dynamic_cast on the built object, so the two are found independently.
template <class T> NotifierCase Case(const char* name, int subId) {
  return {name, [] { return std::unique_ptr<CdnNotifier>(new T); }, subId, std::is_base_of_v<CsgIdsNotifier, T>};
}

TEST(SceneGraphNotifiers, TypesSubIdsAndIdSets) {
  const NotifierCase cases[] = {
      Case<CsgAddEntityNotifier>("AddEntity", 0),
      Case<CsgBeforeRemoveEntityNotifier>("BeforeRemoveEntity", 1),
      Case<CsgRemoveEntityNotifier>("RemoveEntity", 2),
      Case<CsgSelectionChangedNotifier>("SelectionChanged", 3),
      Case<CsgSelectionModeChangedNotifier>("SelectionModeChanged", 4),
      Case<CsgShowHideTransformedNotifier>("ShowHideTransformed", 5),
      Case<CsgCalibrationNotifier>("Calibration", 6),
      Case<CsgUpdateEntityNotifier>("UpdateEntity", 7),
      Case<CsgWorldSpaceChangedNotifier>("WorldSpaceChanged", 11),
      Case<CsgUpdateLocatorNotifier>("UpdateLocator", 13),
      Case<CtxUVChangedNotifier>("UVChanged", 14),
      Case<CsgUVSelectionChangedNotifier>("UVSelectionChanged", 15),
      Case<CsgChangeMappingGroupNotifier>("ChangeMappingGroup", 17),
      Case<CsgUpdateMeshFirstNotifier>("UpdateMeshFirst", 19),
      Case<CsgSplatBeginNotifier>("SplatBegin", 20),
      Case<CsgSplatEndNotifier>("SplatEnd", 21),
      Case<CsgTexMemoryErrorNotifier>("TexMemoryError", 22),
  };
  for (const NotifierCase& c : cases) {
    const std::unique_ptr<CdnNotifier> n = c.make();
    EXPECT_EQ(n->GetType(), 15000000) << c.name;
    EXPECT_EQ(n->GetSubId(), c.subId) << c.name;
    auto* ids = dynamic_cast<CsgIdsNotifier*>(n.get());
    EXPECT_EQ(ids != nullptr, c.carriesIds) << c.name;
    if (ids) {
      EXPECT_TRUE(ids->GetIds().empty()) << c.name;
    }
  }
  CsgNotifier base;
  EXPECT_EQ(base.GetType(), 15000000);
  // The base class answers -1, which no entry of the table uses.
  EXPECT_EQ(base.GetSubId(), -1);
}

TEST(SceneGraphNotifiers, WorldSpaceChangeStartsAtOriginAndIdentity) {
  CsgWorldSpaceChangedNotifier n;
  for (double v : n.origin)
    EXPECT_EQ(v, 0.0);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(n.rotation[i], identity[i]);
}

class Recorder : public CdnSubscriber {
public:
  void OnNotify(CdnNotifier* n) override {
    subIds.push_back(n->GetSubId());
    // Notifiers without an id set add no size, so sizes can be shorter than subIds and the two
    // must not be paired by index.
    if (auto* ids = dynamic_cast<CsgIdsNotifier*>(n)) sizes.push_back(static_cast<int>(ids->GetIds().size()));
  }
  std::vector<int> subIds, sizes;
};

TEST(SceneGraphNotifiers, SubscribersReceiveBySubIdWithTheIds) {
  Recorder all, adds;
  all.Subscribe(CsgNotifier::kType);
  // The second argument narrows the subscription to one sub id; without it, as for `all`, both
  // notifiers arrive.
  adds.Subscribe(CsgNotifier::kType, CsgAddEntityNotifier::kSubId);
  CsgAddEntityNotifier add;
  add.GetIds().insert({MakeElementId(4, 3), MakeElementId(4, 1), MakeElementId(4, 2)});
  CdnPublisher::Publish(&add);
  CsgSelectionChangedNotifier selection;
  CdnPublisher::Publish(&selection);
  EXPECT_EQ(all.subIds, (std::vector<int>{0, 3}));
  EXPECT_EQ(adds.subIds, (std::vector<int>{0}));
  EXPECT_EQ(adds.sizes, (std::vector<int>{3}));
}

TEST(SceneGraphNotifiers, SelectionSnapshotsReadTheCurrentSelection) {
  CdnDatabase db(false);
  CdnSelectionChangeNotifier n(CdnSelectionChangeNotifier::Removed);
  EXPECT_EQ(n.GetType(), 1000004);
  EXPECT_EQ(n.GetSubId(), 0);
  db.AddToSelection(MakeElementId(4, 7));
  db.AddToSelection(MakeElementId(4, 2));
  // Both snapshots go into the same notifier, and the flag picks which half is filled: false
  // before the change, true after it.
  n.TakeSnapshot(db, false);
  // Deselecting something not selected: equal snapshots.
  db.RemoveFromSelection(MakeElementId(4, 9));
  n.TakeSnapshot(db, true);
  EXPECT_EQ(n.kindBefore, 4);
  EXPECT_EQ(n.kindAfter, 4);
  EXPECT_EQ(n.idsBefore, n.idsAfter);
  // Rules out two empty snapshots, which would also compare equal.
  EXPECT_EQ(n.idsBefore.size(), 2u);
}

}  // namespace
