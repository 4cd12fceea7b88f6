/*
 * Exercises a kernel part, first alone and then connected to small owners, and the notifier that
 * reports a rejected data record. Connect hands a part its owner, the data server and the
 * preferences; queries and commands then reach the part through the server, while its actions go
 * to the owner's undo manager. Counters in the fakes show whether an action ran, was kept or was
 * destroyed. The last test needs no part: it fills notifiers from one record and compares their
 * texts.
 */
#include "preferences/tests/PreferencesTestSupport.h"

#include "database/contours/CdnNameElementAction.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "kernel/base/CdnSubKernel.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// A part with the main kernel's item block that answers data items with a
// text and leaves command items as the server preset them.
class SamplePart : public CdnSubKernel {
public:
  // Three pairs of exclusive bounds. The first, 1000000 and 1000001, has no id between them; the
  // second leaves 1000003 to 1000007 for data items and the third 1000010 to 1000013 for commands.
  void RegisterIds() override { RegisterItemRanges(1000000, 1000001, 1000002, 1000008, 1000009, 1000014); }
  void UpdateCommand(CdnDataControl& record) override { record.SetText(CdnString(u"data")); }
  void ExecuteConditional(CdnDataControl&) override { ++executed; }
  int executed = 0;
};

class Owner : public CdnKernelServices {
public:
  CdnActionManager& GetActionManager() override { return manager; }
  CdnDatabase* GetDatabase() override { return nullptr; }
  CdnActionManager manager{100};
};

// Counts through references to the test's own integers, so the numbers can still be read after the
// manager or the part has deleted the action.
class CountingAction : public CdnAction {
public:
  explicit CountingAction(int& runs, int& deaths) : m_runs(runs), m_deaths(deaths) {}
  ~CountingAction() override { ++m_deaths; }
  void Execute() override { ++m_runs; }

private:
  int& m_runs;
  int& m_deaths;
};

// The record comes back as the server left it, so an id that no part claims can be recognised by
// IsUnanswered.
CdnDataControl Query(CdnDataServer& server, std::int32_t id) {
  CdnDataControl record;
  server.QueryById(record, id);
  return record;
}

TEST(CdnSubKernel, RegistersOpenRangesByKind) {
  CdnDataServer server;
  SamplePart part;
  part.Connect(nullptr, &server, nullptr);
  // The loop also covers the bounds themselves and one id past the last, so a range that wrongly
  // took in an end, such as 1000008 or 1000014, would fail here.
  for (std::int32_t id = 1000000; id <= 1000015; ++id) {
    const CdnDataControl record = Query(server, id);
    SCOPED_TRACE(id);
    if (id >= 1000003 && id <= 1000007) {
      EXPECT_FALSE(record.IsUnanswered());
      EXPECT_EQ(record.GetText(), CdnString(u"data"));
    } else if (id >= 1000010 && id <= 1000013) {
      // A command whose query writes nothing stays disabled.
      EXPECT_FALSE(record.IsUnanswered());
      EXPECT_FALSE(record.IsEnabled());
    } else {
      EXPECT_TRUE(record.IsUnanswered());
      EXPECT_TRUE(record.IsEnabled());
      EXPECT_FALSE(record.HasText());
    }
  }
  server.ExecuteById(1000011);
  // 1000014 is the closing bound of the command range, so this call must not reach the part; the
  // count of 1 comes from 1000011 alone.
  server.ExecuteById(1000014);
  EXPECT_EQ(part.executed, 1);
  EXPECT_TRUE(server.CanCommitItem(1000001));
  EXPECT_TRUE(part.CanCommitItem(1000001));
}

TEST(CdnSubKernel, ActionsGoThroughTheOwnersUndoManager) {
  // Declared before the owner because its manager still holds actions when the test ends, and
  // their destructors write to deaths.
  int runs = 0, deaths = 0;
  SamplePart unconnected;
  // DoAction takes over the pointer even with no owner to pass it to: the action is deleted
  // without being run, hence 0 runs and 1 death.
  unconnected.DoAction(new CountingAction(runs, deaths));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(deaths, 1);

  Owner owner;
  CdnDataServer server;
  SamplePart part;
  part.Connect(&owner, &server, nullptr);
  EXPECT_EQ(part.GetOwningKernel(), &owner);
  EXPECT_EQ(part.GetPreferences(), nullptr);
  part.BeginActionGroup(CdnString(u"Two Steps"));
  part.DoAction(new CountingAction(runs, deaths));
  part.DoAction(new CountingAction(runs, deaths));
  part.EndActionGroup();
  EXPECT_EQ(runs, 2);
  // The undo count is per action while the labels are per group: two actions, one label.
  EXPECT_EQ(owner.manager.GetUndoCount(), 2);
  std::vector<CdnString> labels;
  owner.manager.GetUndoLabels(labels);
  EXPECT_EQ(labels, std::vector<CdnString>{CdnString(u"Two Steps")});
  // With true as second argument the action stays out of the undo list and is destroyed at once.
  // Deaths go from 1 to 2, and the two grouped actions are still alive in the manager.
  part.DoAction(new CountingAction(runs, deaths), true);
  EXPECT_EQ(owner.manager.GetUndoCount(), 2);
  EXPECT_EQ(deaths, 2);
}

// A main kernel in small: the project's database, the undo manager whose
// context is the kernel's action-handler base, and renaming through the
// database.
class NamingOwner : public CdnKernelServices, public virtual CdnActionHandler, public CdnElementNaming {
public:
  NamingOwner() { manager.SetContext(static_cast<CdnActionHandler*>(this)); }
  CdnActionManager& GetActionManager() override { return manager; }
  CdnDatabase* GetDatabase() override { return &database; }
  bool GetElementName(std::int32_t id, CdnString& name) override {
    CdnElementNamed* element = database.GetNamedElement(id);
    name = element ? element->GetName() : CdnString();
    return element != nullptr;
  }
  void RenameElement(std::int32_t id, const CdnString& name) override { database.RenameElement(id, name); }

  // Declared before the manager, so the database is destroyed after it and outlives the undo
  // actions held there.
  CdnDatabase database{true};
  CdnActionManager manager{100};
};

TEST(CdnSubKernel, NameElementSubmitsAnUndoableRename) {
  NamingOwner owner;
  CdnDataServer server;
  SamplePart part;
  part.Connect(&owner, &server, nullptr);
  auto* first = new CdnShot;
  first->SetName(CdnString(u"Shot"));
  owner.database.AddShot(first, false);
  auto* second = new CdnShot;
  second->SetName(CdnString(u"Side"));
  const std::int32_t id = owner.database.AddShot(second, false);
  EXPECT_EQ(part.GetDatabase(), &owner.database);

  // The first shot already bears the name "Shot", so the second ends up as "Shot_2"; undo must
  // bring back "Side", not the name that was asked for.
  part.NameElement(id, CdnString(u"Shot"));
  EXPECT_EQ(second->GetName(), CdnString(u"Shot_2"));
  EXPECT_EQ(owner.manager.GetUndoCount(), 1);
  std::vector<CdnString> labels;
  owner.manager.GetUndoLabels(labels);
  EXPECT_EQ(labels, std::vector<CdnString>{CdnString(u"Name Element")});
  owner.manager.Undo();
  EXPECT_EQ(second->GetName(), CdnString(u"Side"));

  // Unconnected, the action is dropped unrun.
  SamplePart unconnected;
  unconnected.NameElement(id, CdnString(u"Other"));
  EXPECT_EQ(second->GetName(), CdnString(u"Side"));
}

TEST(CdnDataRejectedNotifier, CarriesTheRecordAndTheCatalogText) {
  LoadTestMessages();
  CdnDataControl record;
  // Item id, sub id and parameter get different values, so a mix-up shows below. The notifier's
  // own sub id stays 0 while the record's is 3.
  record.InitQuery(2000047, 3, 5);
  const struct {
    void (*fill)(CdnDataRejectedNotifier&);
    const char16_t* text;
  } cases[] = {
      {[](CdnDataRejectedNotifier& n) { n.SetIntRangeMessage(CdnString(u"Count"), 1, 10); },
       u"Count must be an integer between 1 and 10."},
      {[](CdnDataRejectedNotifier& n) { n.SetMinIntMessage(CdnString(u"Grid step"), 1); },
       u"Grid step must be an integer greater or equal to 1."},
      {[](CdnDataRejectedNotifier& n) { n.SetAboveMessage(CdnString(u"Default focal"), 0.0); },
       u"Default focal must be greater than 0."},
      {[](CdnDataRejectedNotifier& n) { n.SetRangeMessage(CdnString(u"Blending factor"), 0.0, 1.5); },
       u"Blending factor must be between 0 and 1.5."},
  };
  for (const auto& c : cases) {
    // A new notifier for each case lets the empty-message check hold before the text is filled in.
    CdnDataRejectedNotifier notifier(record);
    EXPECT_TRUE(notifier.GetMessage().IsEmpty());
    c.fill(notifier);
    EXPECT_EQ(notifier.GetMessage(), CdnString(c.text));
    EXPECT_EQ(notifier.GetType(), 1000002);
    EXPECT_EQ(notifier.GetSubId(), 0);
    EXPECT_EQ(notifier.GetItemId(), 2000047);
    EXPECT_EQ(notifier.GetRecordSubId(), 3);
    EXPECT_EQ(notifier.GetParameter(), 5);
    EXPECT_FALSE(notifier.GetFlag());
  }
}

}  // namespace
