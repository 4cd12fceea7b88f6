/*
 * Runs rename actions through the action manager to check that do, undo and redo leave the right
 * names behind. The manager passes its context to the actions; the kernel used here is both an
 * action handler and a CdnElementNaming, which is how an action reads and sets names. The kernel
 * forwards to the database, which makes a clashing name unique.
 */
#include "framework/CdnAction.h"
#include "database/contours/CdnNameElementAction.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// The main kernel's part in renaming: names of kinds 1 to 8 are read, every
// kind but cross-references (9) can be renamed.
class NamingKernel : public virtual CdnActionHandler, public CdnElementNaming {
public:
  explicit NamingKernel(CdnDatabase& database) : db(database) {}
  bool GetElementName(std::int32_t id, CdnString& name) override {
    // Cleared first, so a failed lookup returns an empty name and not the caller's old text.
    name = CdnString();
    const std::int32_t kind = ElementKindOf(id);
    CdnElementNamed* element = kind >= 1 && kind <= 8 ? db.GetNamedElement(id) : nullptr;
    if (element) name = element->GetName();
    return element != nullptr;
  }
  void RenameElement(std::int32_t id, const CdnString& name) override {
    if (ElementKindOf(id) == KindXreference) return;
    // Counts only renames the database accepted, so a test can prove that none happened.
    if (db.RenameElement(id, name)) ++renamed;
  }
  CdnDatabase& db;
  int renamed = 0;
};

class NameElementAction : public ::testing::Test {
protected:
  void SetUp() override {
    manager.SetContext(static_cast<CdnActionHandler*>(&kernel));
    shot = new CdnShot;
    shot->SetName(CdnString(u"Shot"));
    db.AddShot(shot, false);
    locator = new CdnLocator;
    locator->SetName(CdnString(u"Roof"));
    db.AddLocator(locator, false);
  }

  // The order matters: the kernel refers to the database and the manager to the kernel, so each is
  // built after and destroyed before what it uses.
  CdnDatabase db{true};
  NamingKernel kernel{db};
  CdnActionManager manager{100};
  CdnShot* shot = nullptr;
  CdnLocator* locator = nullptr;
};

TEST_F(NameElementAction, ClashGivesTheUniqueFormAndUndoRestoresTheExactName) {
  manager.Do(new CdnNameElementAction(locator->GetId(), CdnString(u"Shot")));
  // Names are unique across kinds: a locator cannot take the name of a shot and gets the suffix
  // _2.
  EXPECT_EQ(locator->GetName(), CdnString(u"Shot_2"));
  EXPECT_EQ(manager.GetUndoCount(), 1);
  EXPECT_EQ(manager.Undo(), 1);
  // The old name must come back without a suffix, and the name given up must be free again.
  EXPECT_EQ(locator->GetName(), CdnString(u"Roof"));
  EXPECT_FALSE(db.GetNameServer().IsUsed(CdnString(u"Shot_2")));
  // The suffix counter only grows: the redone name takes the next suffix.
  EXPECT_EQ(manager.Redo(), 1);
  EXPECT_EQ(locator->GetName(), CdnString(u"Shot_3"));
  EXPECT_EQ(manager.Undo(), 1);
  EXPECT_EQ(locator->GetName(), CdnString(u"Roof"));
  EXPECT_EQ(shot->GetName(), CdnString(u"Shot"));
}

TEST_F(NameElementAction, UndoRestoresANameChangedBetweenRuns) {
  manager.Do(new CdnNameElementAction(shot->GetId(), CdnString(u"Front")));
  manager.Do(new CdnNameElementAction(shot->GetId(), CdnString(u"Back")));
  EXPECT_EQ(shot->GetName(), CdnString(u"Back"));
  // Each action keeps the name it replaced, Front for the second and Shot for the first, so two
  // undos step back through both.
  manager.Undo();
  EXPECT_EQ(shot->GetName(), CdnString(u"Front"));
  manager.Undo();
  EXPECT_EQ(shot->GetName(), CdnString(u"Shot"));
  manager.Redo();
  manager.Redo();
  EXPECT_EQ(shot->GetName(), CdnString(u"Back"));
}

TEST_F(NameElementAction, MissingElementOrKindChangesNothing) {
  auto* xref = new CdnXreference;
  xref->SetName(CdnString(u"loc.tmp"));
  db.AddXreference(xref, false);
  // Two ids with no element, a cross-reference that exists but is of kind 9, and 0. The kernel
  // reads no name for them, so even the cross-reference leaves the old name empty.
  const std::int32_t ids[] = {MakeElementId(KindShot, 42), MakeElementId(KindLocator, 42), xref->GetId(), 0};
  for (std::int32_t id : ids) {
    SCOPED_TRACE(id);
    auto* action = new CdnNameElementAction(id, CdnString(u"New"));
    manager.Do(action);
    EXPECT_EQ(action->GetOldName(), CdnString());
    manager.Undo();
    manager.Redo();
  }
  EXPECT_EQ(kernel.renamed, 0);
  EXPECT_EQ(shot->GetName(), CdnString(u"Shot"));
  EXPECT_EQ(locator->GetName(), CdnString(u"Roof"));
  EXPECT_EQ(xref->GetName(), CdnString(u"loc.tmp"));
}

TEST_F(NameElementAction, WithoutANamingContextNothingHappens) {
  CdnActionManager bare(10);
  // This manager was given no context, so the action finds nothing to rename through, and both do
  // and undo must pass quietly.
  bare.Do(new CdnNameElementAction(shot->GetId(), CdnString(u"New")));
  bare.Undo();
  EXPECT_EQ(shot->GetName(), CdnString(u"Shot"));
  EXPECT_EQ(CdnNameElementAction(1, CdnString()).GetName(), CdnString(u"Name Element"));
}

}  // namespace
