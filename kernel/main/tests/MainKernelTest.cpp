// The main kernel: items, document notifications, load, save and their
// failures, revert, empty, undo lists, renaming, the creator text and the
// texture folder cleaning.
#include "KernelFixture.h"
#include "kernel/main/tests/AsUnprivilegedUser.h"

#include "database/elements/CdnMaterial.h"
#include "database/io/CdnReferencedFile.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSceneContent.h"
#include "database/io/CdnWrittenTextures.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnXreference.h"
#include "documents/scene/CdnmlDocument.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "kernel/main/CdnLoadFailureReport.h"
#include "kernel/main/CdnProjectFileCheck.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace zp;

namespace {

// Document notifications share this type and differ by sub id. The tests below rely on 0 for
// loaded, 1 for emptied, 2 for saved, 3 for a name change, 4 for each photo found and 7 for the
// change flag.
constexpr std::int32_t kDocType = 1000000;
using Seen = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A saved project with two photo shots, written by the database of another
// kernel; the photos lie beside it.
CdnString SaveTwoShotProject(const TempFolder& folder) {
  // EXPECT is used here because the ASSERT macros return without a value and so do not compile in
  // a function that returns one.
  EXPECT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 64, 48));
  EXPECT_TRUE(MakePhoto(folder.FsPath("b.jpg"), 64, 48));
  // This kernel is gone when the function returns, so a test that loads the project gets its shots
  // from the file alone.
  TestApplicationKernel maker;
  maker.Shots().AddShot(MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A")));
  maker.Shots().AddShot(MakePhotoShot(folder.Path("b.jpg"), CdnString(u"B")));
  const CdnString path = folder.Path("project.3dp");
  EXPECT_TRUE(maker.Main().SaveAs(path, nullptr));
  return path;
}

TEST(MainKernelItems, RegistersItsDataAndCommandRanges) {
  TestApplicationKernel kernel;
  // Unanswered and disabled are different results: these four ids come back without an answer,
  // while the command ids further down come back answered but disabled.
  for (std::int32_t id : {1000002, 1000008, 1000009, 1000014})
    EXPECT_TRUE(kernel.Query(id).IsUnanswered()) << id;
  // (1000006, the undo list, is checked with its lists below.)
  for (std::int32_t id : {1000003, 1000004, 1000005, 1000007})
    EXPECT_FALSE(kernel.Query(id).IsUnanswered()) << id;
  // Command items come back disabled (answered) unless the kernel enables them.
  for (std::int32_t id = 1000010; id <= 1000013; ++id) {
    const CdnDataControl record = kernel.Query(id);
    EXPECT_FALSE(record.IsUnanswered()) << id;
    EXPECT_FALSE(record.IsEnabled()) << id;
  }
}

TEST(MainKernelItems, UnnamedDocumentKeepsSaveAndRevertDisabledAfterEdits) {
  TempFolder folder;
  ASSERT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 32, 24));
  TestApplicationKernel kernel;
  kernel.Shots().AddShot(MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A")));
  // The document is modified but has no name, and that alone must keep both commands off.
  kernel.Db().NotifyChanged(true);
  EXPECT_FALSE(kernel.Query(CdnKernel::kSaveCommand).IsEnabled());
  EXPECT_FALSE(kernel.Query(CdnKernel::kRevertCommand).IsEnabled());

  // Naming a clean document makes it modified: Save and Revert come on.
  kernel.Db().NotifyChanged(false);
  // The change flag was cleared just before, so a modified document afterwards can only come from
  // the naming itself.
  kernel.Main().SetDocumentName(folder.Path("x.3dp"));
  EXPECT_TRUE(kernel.Db().IsModified());
  EXPECT_TRUE(kernel.Query(CdnKernel::kSaveCommand).IsEnabled());
  EXPECT_EQ(kernel.Query(CdnKernel::kDocumentNameItem).GetText(), folder.Path("x.3dp"));
}

TEST(MainKernelItems, UndoAndRedoTextsWithTheMenuOption) {
  TestApplicationKernel kernel;
  // With this option the command's text carries the label, a tab and the shortcut, and the label
  // names the group that would be undone.
  kernel.Main().SetMenuTexts(true);
  CdnDataControl undo = kernel.Query(CdnKernel::kUndoCommand);
  EXPECT_FALSE(undo.IsEnabled());
  EXPECT_EQ(undo.GetText(), CdnString(u"Undo\tCtrl+Z"));
  EXPECT_EQ(kernel.Query(CdnKernel::kRedoCommand).GetText(), CdnString(u"Redo\tCtrl+Y"));

  // One device is added outside a group and two inside one, which makes three actions in two undo
  // steps.
  kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
  kernel.Main().BeginActionGroup(CdnString(u"Two Devices"));
  kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
  kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
  kernel.Main().EndActionGroup();
  undo = kernel.Query(CdnKernel::kUndoCommand);
  EXPECT_TRUE(undo.IsEnabled());
  EXPECT_EQ(undo.GetText(), CdnString(u"Undo Two Devices\tCtrl+Z"));

  // Executing Undo undoes the whole group.
  kernel.Server().ExecuteById(CdnKernel::kUndoCommand);
  // CanUndo and CanRedo count actions, not groups: undoing the group moves two of the three
  // actions to the redo side, and redoing it brings the undo count back to 3.
  EXPECT_EQ(kernel.Main().CanRedo(), 2);
  EXPECT_EQ(kernel.Query(CdnKernel::kRedoCommand).GetText(), CdnString(u"Redo Two Devices\tCtrl+Y"));
  kernel.Server().ExecuteById(CdnKernel::kRedoCommand);
  EXPECT_EQ(kernel.Main().CanUndo(), 3);
}

TEST(MainKernelItems, UndoListUndoesSeveralGroupsAtOnce) {
  TestApplicationKernel kernel;
  for (const char16_t* name : {u"First", u"Second", u"Third", u"Fourth"}) {
    kernel.Main().BeginActionGroup(CdnString(name));
    kernel.Shots().AddCameraDevice(MakeDevice(CdnString(name), 36, 24, 50));
    kernel.Main().EndActionGroup();
  }
  // The last argument chooses the list: 0 asks for the undo list, 1 for the redo list.
  CdnDataControl list = kernel.Query(CdnKernel::kUndoRedoListItem, 0);
  ASSERT_TRUE(list.IsEnabled());
  std::map<std::int32_t, CdnString> names;
  // The values are copied into a map so that the whole list is compared at once. Key 1 is the
  // newest group, and the keys grow towards the oldest.
  for (auto it = list.NamedValuesBegin(); it != list.NamedValuesEnd(); ++it)
    names[it->first] = static_cast<CdnStringData*>(it->second.get())->GetString();
  const std::map<std::int32_t, CdnString> expected{
      {1, CdnString(u"Fourth")}, {2, CdnString(u"Third")}, {3, CdnString(u"Second")}, {4, CdnString(u"First")}};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(kernel.Query(CdnKernel::kUndoRedoListItem, 1).HasNoNamedValues());

  // Picking the third entry from the newest undoes three groups.
  CdnDataControl pick;
  // The parameter again chooses the direction and the list value is the number of steps. Each
  // group holds one action, so undoing 3 of 4 leaves 1 to undo and 3 to redo.
  pick.InitQuery(CdnKernel::kUndoRedoStepsItem, -1, 0);
  pick.AddListValue(3);
  kernel.Apply(pick);
  EXPECT_EQ(kernel.Main().CanUndo(), 1);
  EXPECT_EQ(kernel.Main().CanRedo(), 3);
  // And from the redo list, two of them come back.
  CdnDataControl redo;
  // Redoing two of the three undone groups raises the undo count from 1 to 3.
  redo.InitQuery(CdnKernel::kUndoRedoStepsItem, -1, 1);
  redo.AddListValue(2);
  kernel.Apply(redo);
  EXPECT_EQ(kernel.Main().CanUndo(), 3);
  // Read back, the item answers 0 and not the last number picked.
  EXPECT_EQ(kernel.Query(CdnKernel::kUndoRedoStepsItem).GetIntValue(), 0);
}

TEST(MainKernelRename, TwoSelectedElementsRenamedInOneStepAndMadeUnique) {
  TestApplicationKernel kernel;
  const std::int32_t a = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"A"), 36, 24, 50));
  const std::int32_t b = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"B"), 36, 24, 50));
  // Forgets the two additions, so the undo count below belongs to the renaming alone.
  kernel.Main().ClearUndo();
  kernel.Main().SelectOnly(a);
  kernel.Main().AddToSelection(b);
  NotificationRecorder renamed({CdnElementRenamedNotifier::kType});
  CdnDataControl record;
  record.InitQuery(CdnKernel::kElementNameItem);
  record.SetText(CdnString(u"Lens"));
  kernel.Apply(record);
  EXPECT_EQ(renamed.Count(CdnElementRenamedNotifier::kType), 2);
  // Two actions but a single label: each element is renamed by its own action, and one group holds
  // both, so one Undo takes back the whole renaming.
  EXPECT_EQ(kernel.Main().CanUndo(), 2);
  std::vector<CdnString> labels;
  kernel.Main().GetActionManager().GetUndoLabels(labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0], CdnString(u"Change Element Name labels"));
  CdnString nameA, nameB;
  EXPECT_TRUE(kernel.Main().GetElementName(a, nameA));
  EXPECT_TRUE(kernel.Main().GetElementName(b, nameB));
  // Both were given the same text, so one of them had to be altered to stay unique. Which one
  // keeps "Lens" is left open here, as is which one the item shows.
  EXPECT_NE(nameA, nameB);
  EXPECT_TRUE(nameA == CdnString(u"Lens") || nameB == CdnString(u"Lens"));
  // The item shows the first selected element's name.
  const CdnString shown = kernel.Query(CdnKernel::kElementNameItem).GetText();
  EXPECT_TRUE(shown == nameA || shown == nameB);

  // A single Undo is enough to bring the old name back, as the one label promised.
  kernel.Server().ExecuteById(CdnKernel::kUndoCommand);
  EXPECT_TRUE(kernel.Main().GetElementName(a, nameA));
  EXPECT_EQ(nameA, CdnString(u"A"));
  // Unknown kinds and missing elements have no name.
  EXPECT_FALSE(kernel.Main().GetElementName(MakeElementId(KindXreference, 1), nameA));
  // nameA still held "A" from the lookup before, so this shows that a failed lookup also clears
  // its output.
  EXPECT_TRUE(nameA.IsEmpty());
}

// SelectElement adds to the selection of a single-kind kernel and leaves the
// element alone in the selection of a multi-kind one; each call says so.
TEST(MainKernelSelection, SelectElementAddsOrSelectsAloneByTheKernelsKind) {
  // The same steps run on both kinds of kernel; the flag is streamed into each check so that a
  // failure tells which kind it was.
  for (const bool multiKind : {false, true}) {
    TestApplicationKernel kernel(nullptr, multiKind);
    const std::int32_t a = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"A"), 36, 24, 50));
    const std::int32_t b = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"B"), 36, 24, 50));
    kernel.Main().SelectOnly(a);
    // Created after SelectOnly, so the count covers only the SelectElement call that follows.
    NotificationRecorder changes({CdnSelectionChangeNotifier::kType});
    kernel.Main().SelectElement(b);
    EXPECT_EQ(changes.Count(CdnSelectionChangeNotifier::kType), 1) << multiKind;
    EXPECT_TRUE(kernel.Main().IsSelected(b)) << multiKind;
    // The single-kind kernel keeps the first device selected and the multi-kind one drops it,
    // hence the comparison with the negated flag.
    EXPECT_EQ(kernel.Main().IsSelected(a), !multiKind) << multiKind;
    // Again: still selected once.
    kernel.Main().SelectElement(b);
    // IsSelected could not tell one entry from two, so the selection itself is walked and the
    // entries for b are counted.
    int count = 0;
    for (auto it = kernel.Db().GetSelection(KindCameraDevice); !it.IsDone(); it.Next())
      count += it.Current() == b ? 1 : 0;
    EXPECT_EQ(count, 1) << multiKind;
  }
}

TEST(MainKernelRename, NothingSelectedShowsThePlaceholderDisabled) {
  TestApplicationKernel kernel;
  const CdnDataControl record = kernel.Query(CdnKernel::kElementNameItem);
  // With nothing selected the item still answers with a text, so a reader has to look at the
  // enabled state to know it is no element's name.
  EXPECT_EQ(record.GetText(), CdnString(u"Element Name"));
  EXPECT_FALSE(record.IsEnabled());
}

// One row: the name and four version numbers handed to SetCreator, and the text expected from
// them.
struct CreatorCase {
  const char16_t* name;
  int version[4];
  const char16_t* text;
};

TEST(MainKernelCreator, CreatorTextTable) {
  const CreatorCase cases[] = {
      {u"Tool", {2, 0, 0, 0}, u"Tool 2.0"},     {u"Tool", {2, 0, 0, 5}, u"Tool 2.0.0.5"},
      {u"Tool", {0, 0, 0, 0}, u"Tool"},         {u"Tool", {1, 4, 2, 0}, u"Tool 1.4.2"},
      {u"Tool", {0, 0, 0, 7}, u"Tool 0.0.0.7"}, {u"", {3, 1, 0, 0}, u""},
  };
  for (const CreatorCase& c : cases) {
    TestApplicationKernel kernel;
    kernel.Main().SetCreator(CdnString(c.name), c.version[0], c.version[1], c.version[2], c.version[3]);
    EXPECT_EQ(kernel.Main().GetCreatorText(), CdnString(c.text)) << CdnString(c.text).ToUtf8();
    // The database has to carry the same text as the kernel, so both are checked.
    EXPECT_EQ(kernel.Db().GetApplicationName(), CdnString(c.text));
  }
  // A kernel on which SetCreator was never called still has a creator text of its own.
  TestApplicationKernel fresh;
  EXPECT_EQ(fresh.Main().GetCreatorText(), CdnString(u"Brinmark"));
}

TEST(MainKernelLoad, NotificationsInOrderAndPhotosFound) {
  TempFolder folder;
  const CdnString path = SaveTwoShotProject(folder);
  TestApplicationKernel kernel;
  // Subscribed before the load, so the notifications published during it are caught as well.
  NotificationRecorder recorder({kDocType, CdnSelectionChangeNotifier::kType});
  ASSERT_TRUE(kernel.Main().Load(path));
  EXPECT_EQ(kernel.Main().GetDocumentName(), path);
  // Name change first, two shots found while loading, then loaded,
  // selection code 5, and the change flag last.
  ASSERT_GE(recorder.seen.size(), 4u);
  // Positions are counted from the end, because only the closing order is fixed here: loaded,
  // selection change, change flag.
  EXPECT_EQ(recorder.seen[recorder.seen.size() - 3], std::make_pair(kDocType, 0));
  EXPECT_EQ(recorder.seen[recorder.seen.size() - 2], std::make_pair(CdnSelectionChangeNotifier::kType, 0));
  EXPECT_EQ(recorder.seen.back(), std::make_pair(kDocType, 7));
  EXPECT_EQ(recorder.Count(kDocType, 3), 1);
  // One for each of the two photos, both still lying where the project was saved.
  EXPECT_EQ(recorder.Count(kDocType, 4), 2);
  EXPECT_FALSE(kernel.Db().IsModified());
  // Counting the shots keeps the loop from passing without having checked any.
  int shots = 0;
  for (auto it = kernel.Db().GetShotIterator(); !it.IsDone(); it.Next()) {
    ++shots;
    EXPECT_TRUE(it.Current()->IsImagePresent());
  }
  EXPECT_EQ(shots, 2);
}

// Answers every missing-photo question with the file's new place.
class PhotoAnswer : public CdnSubscriber {
public:
  // Subscribes to one type only, and the unchecked cast in OnNotify depends on that.
  explicit PhotoAnswer(CdnString folder) : m_folder(std::move(folder)) { Subscribe(kShotNotFoundNotifierType); }
  void OnNotify(CdnNotifier* notifier) override {
    auto* request = static_cast<CdnShotNotFoundNotifier*>(notifier);
    // The path asked for is kept first, because the next line overwrites it with the answer.
    asked.push_back(request->path);
    // Only the folder changes; the file name stays. A test therefore has to put the file there
    // under its old name.
    request->path = m_folder + CdnString(u"/") + GetFileNameAndExtension(request->path);
    request->found = true;
  }
  std::vector<CdnString> asked;

private:
  CdnString m_folder;
};

// Sends the cloud-fetch request to the user: reply 2 (locate it).
class LocateInstead : public CdnSubscriber {
public:
  LocateInstead() { Subscribe(CdnGetFromS3Notifier::Type); }
  void OnNotify(CdnNotifier* notifier) override {
    auto* request = static_cast<CdnGetFromS3Notifier*>(notifier);
    // Only the first key of a request is kept, and the request must hold at least one. The tests
    // below expect one key per missing photo.
    keys.push_back(request->requests.begin()->first);
    request->answered = true;
    request->reply = 2;
  }
  std::vector<CdnString> keys;
};

TEST(MainKernelLoad, PhotoMovedToAnotherFolderIsFoundThroughTheUser) {
  TempFolder folder;
  const CdnString path = SaveTwoShotProject(folder);
  ASSERT_EQ(::mkdir(folder.FsPath("moved").c_str(), 0755), 0);
  // Moved after the project was saved, so the path stored in the file now leads nowhere.
  ASSERT_TRUE(MoveFile(folder.FsPath("a.jpg"), folder.FsPath("moved/a.jpg")));
  TestApplicationKernel kernel;
  // Both subscribers have to exist before Load, which asks its questions while it runs: first the
  // fetch request, which is sent on to the user, then the missing-photo question.
  LocateInstead locate;
  PhotoAnswer answer(folder.Path("moved"));
  NotificationRecorder recorder({kDocType});
  ASSERT_TRUE(kernel.Main().Load(path));
  // Asked once only, since the other photo still lies in its place.
  ASSERT_EQ(answer.asked.size(), 1u);
  EXPECT_EQ(GetFileNameAndExtension(answer.asked[0]), CdnString(u"a.jpg"));
  ASSERT_EQ(locate.keys.size(), 1u);
  // This shot was given no image hash, so the key is "IMAGES/" followed by the file name.
  EXPECT_EQ(locate.keys[0], CdnString(u"IMAGES/a.jpg"));
  // The photo found through the user is announced just like the one found in place.
  EXPECT_EQ(recorder.Count(kDocType, 4), 2);
  bool relocated = false;
  for (auto it = kernel.Db().GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetName() == CdnString(u"A")) {
      // The shot must take over the new path itself; a photo merely marked as present would not be
      // enough.
      relocated = it.Current()->GetImageFile() == folder.Path("moved/a.jpg");
      EXPECT_TRUE(it.Current()->IsImagePresent());
    }
  EXPECT_TRUE(relocated);
  // The relocation counts as a change made while loading.
  EXPECT_TRUE(kernel.Db().IsModified());
}

// A computed capture's shot keeps, as its image hash, the storage key its
// photo was uploaded under: a missing photo is fetched by that key (two
// captures' photos of one name are two objects), a shot with any other hash
// by its file name.
TEST(MainKernelLoad, AMissingPhotoIsFetchedByTheStorageKeyItsShotKeeps) {
  TempFolder folder;
  ASSERT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 64, 48));
  ASSERT_TRUE(MakePhoto(folder.FsPath("b.jpg"), 64, 48));
  const CdnString path = folder.Path("project.3dp");
  {
    TestApplicationKernel maker;
    CdnShot* kept = MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A"));
    // A hash in the form of a storage key. The slashes inside it must survive, as the key expected
    // below is "IMAGES/" followed by the whole hash.
    kept->SetImageHash(CdnString(u"Ab3P/x1Yz/Q9=-5021-6000000"));
    maker.Shots().AddShot(kept);
    CdnShot* other = MakePhotoShot(folder.Path("b.jpg"), CdnString(u"B"));
    // A hash of another form, which must not be used as a key: this photo is requested as
    // "IMAGES/b.jpg".
    other->SetImageHash(CdnString(u"9e107d9d372bb6826bd81d3542a419d6"));
    maker.Shots().AddShot(other);
    ASSERT_TRUE(maker.Main().SaveAs(path, nullptr));
  }
  // Both photos go only after the project is written, since it had to be made with existing ones.
  ASSERT_EQ(std::remove(folder.FsPath("a.jpg").c_str()), 0);
  ASSERT_EQ(std::remove(folder.FsPath("b.jpg").c_str()), 0);
  TestApplicationKernel kernel;
  // No PhotoAnswer is set up here, so the photos stay missing; the load succeeds all the same.
  LocateInstead locate;
  ASSERT_TRUE(kernel.Main().Load(path));
  // Sorted so that the check does not depend on which shot is asked for first.
  std::sort(locate.keys.begin(), locate.keys.end());
  EXPECT_EQ(locate.keys,
            (std::vector<CdnString>{CdnString(u"IMAGES/Ab3P/x1Yz/Q9=-5021-6000000"), CdnString(u"IMAGES/b.jpg")}));
}

TEST(MainKernelLoad, PhotoNobodyFindsStaysMissingAndTheLoadGoesOn) {
  TempFolder folder;
  const CdnString path = SaveTwoShotProject(folder);
  ASSERT_EQ(std::remove(folder.FsPath("b.jpg").c_str()), 0);
  TestApplicationKernel kernel;
  NotificationRecorder recorder({kDocType});
  ASSERT_TRUE(kernel.Main().Load(path));
  // Only the photo still on disk is announced as found; a missing one does not fail the load.
  EXPECT_EQ(recorder.Count(kDocType, 4), 1);
  // Comparing the two truth values checks both directions at once: A must be present and B must
  // not be.
  for (auto it = kernel.Db().GetShotIterator(); !it.IsDone(); it.Next())
    EXPECT_EQ(it.Current()->IsImagePresent(), it.Current()->GetName() == CdnString(u"A"));
}

// Stops a load at its first progress report (the user's abort).
class AbortLoad : public CdnSubscriber {
public:
  explicit AbortLoad(CdnDatabase& db) : m_db(db) { Subscribe(CdnLoadingXrefNotifier::Type); }
  // The load is not stopped from here; only the flag is cleared, and the loader acts on it.
  void OnNotify(CdnNotifier*) override { m_db.SetLoadContinue(false); }

private:
  CdnDatabase& m_db;
};

// One way for a load to fail. A message of 0 means that no prompt is expected.
struct LoadFailureCase {
  const char* label;
  int status;  // 1 hot-spot mosaic, 2 aborted, 0 unreadable file
  std::int32_t message;
};

TEST(MainKernelLoad, FailuresRevertToAnEmptyDocumentWithTheirMessage) {
  const LoadFailureCase cases[] = {
      {"hot-spot mosaic", 1, 1000008}, {"aborted by the user", 2, 0}, {"unreadable file", 0, 1000007}};
  for (const LoadFailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    CdnString path = folder.Path("broken.3dp");
    TestApplicationKernel kernel;
    if (c.status == 1) {
      // The hot-spot mosaic is put into a scene document and written straight through the
      // database, so this file is a well-formed project that is refused for its content.
      CdnmlDocument* document = kernel.Db().CreateSceneDocument(path, false);
      ASSERT_NE(document, nullptr);
      document->GetProject()->AddMosaic()->AddHotSpot();
      ASSERT_TRUE(kernel.Db().WriteSceneDocument(document, false, true, false));
    } else if (c.status == 2) {
      // The aborted load needs a valid project; otherwise it would fail for a reason of its own.
      path = SaveTwoShotProject(folder);
    } else {
      std::ofstream(folder.FsPath("broken.3dp")) << "not a project";
    }
    std::unique_ptr<AbortLoad> abort;
    // Subscribed for this case only, since it would stop any load that reports progress.
    if (c.status == 2) abort = std::make_unique<AbortLoad>(kernel.Db());
    // Something for the failed load to throw away: the checks below want the earlier document gone
    // too, not merely the new one left out.
    kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Old"), 36, 24, 50));
    NotificationRecorder recorder({kDocType, kMessagePromptNotifierType});
    EXPECT_FALSE(kernel.Main().Load(path));
    EXPECT_TRUE(kernel.Main().GetDocumentName().IsEmpty());
    EXPECT_TRUE(kernel.Db().GetCameraDeviceIterator().IsDone());
    EXPECT_TRUE(kernel.Db().GetShotIterator().IsDone());
    EXPECT_EQ(kernel.Main().CanUndo(), 0);
    // The return to an empty document is announced once.
    EXPECT_EQ(recorder.Count(kDocType, 1), 1);
    if (c.message == 0) {
      // An abort is the user's own wish, so it is neither shown as a message nor kept as a
      // failure.
      EXPECT_TRUE(recorder.prompts.empty());
      EXPECT_TRUE(kernel.Main().GetLoadFailure().IsEmpty());
    } else if (c.status == 1) {
      ASSERT_EQ(recorder.prompts.size(), 1u);
      EXPECT_EQ(recorder.prompts[0], CdnMessageServer::Instance().GetMessage(c.message));
    } else {
      // One message: the catalog's text, the file and the reason.
      ASSERT_EQ(recorder.prompts.size(), 1u);
      EXPECT_EQ(recorder.prompts[0], CdnMessageServer::Instance().GetMessage(c.message) + CdnString(u"\n\n") + path +
                                         CdnString(u":\nit is not a project file"));
      // The kernel keeps the file and the reason without the catalog's general sentence, which
      // only the prompt adds.
      EXPECT_EQ(kernel.Main().GetLoadFailure(), path + CdnString(u":\nit is not a project file"));
    }
    // A caller that tells a failure itself is left the general failure's
    // message (it gets the reason), not the hot-spot one.
    if (c.status != 2) {
      // The same file is loaded a second time, so the prompt from the first attempt has to go
      // before counting.
      recorder.prompts.clear();
      {
        // While this object lives, the caller has taken over telling the failure. The inner braces
        // end its life before IsHeld is checked.
        const CdnLoadFailureReport reported;
        EXPECT_FALSE(kernel.Main().Load(path));
      }
      // The unreadable file now prompts nobody and leaves its reason in GetLoadFailure. The
      // hot-spot file still prompts once and leaves no reason there.
      EXPECT_EQ(recorder.prompts.size(), c.status == 1 ? 1u : 0u);
      EXPECT_EQ(kernel.Main().GetLoadFailure().IsEmpty(), c.status == 1);
      EXPECT_FALSE(CdnLoadFailureReport::IsHeld());
    }
    kernel.Db().SetLoadContinue(true);
  }
}

// Why a project file does not load, from the file alone.
TEST(MainKernelLoad, ProjectFileProblemsNameTheReason) {
  TempFolder folder;
  const CdnString project = SaveTwoShotProject(folder);
  std::string bytes;
  {
    // Read as raw bytes, so the compressed form can be cut in half below.
    std::ifstream in(CdnFsPath(project), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 100u);
  // Breaks off inside a tag on its fourth line, which is the line number the reason has to give.
  const std::string plainXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DNML version=\"1.4.5\">\n<PROJECT>\n<SHOT id=\"1\"";
  // A reason that ends in a space is only the start of the expected text, as the parser's own
  // words follow. The JPEG content is given its length of 10 explicitly because it contains a zero
  // byte, where a plain C string would end.
  const struct {
    const char* name;
    std::string content;  // written as the file; "-" for no file
    const char16_t* reason;
  } cases[] = {
      {"missing.3dp", "-", u"the file cannot be read: No such file or directory"},
      {"empty.3dp", "", u"the file is empty"},
      {"photo.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), u"it is a JPEG photo, not a project file"},
      {"notes.3dp", "not a project", u"it is not a project file"},
      {"half.3dp", bytes.substr(0, bytes.size() / 2), u"the file ends early: its compressed data is cut off"},
      {"cut.3dp", plainXml, u"the file ends early (line 4: "},
      {"wrong.3dp", "<?xml version=\"1.0\"?>\n<DNML>\n<PROJECT a=>\n</PROJECT>\n</DNML>\n",
       u"its text cannot be read: line 3: "},
      {"other.3dp", "<?xml version=\"1.0\"?><RECIPE/>", u"it is not a project file: "},
      {"whole.3dp", bytes, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CdnString path = folder.Path(c.name);
    // The stream is a temporary, so the file is closed and complete before the next line examines
    // it.
    if (c.content != "-") std::ofstream(CdnFsPath(path), std::ios::binary) << c.content;
    const std::string reason = DescribeProjectFileProblem(path).ToUtf8();
    const std::string wanted = CdnString(c.reason).ToUtf8();
    // The parser's own words follow the fixed start of some reasons.
    if (wanted.empty() || wanted.back() != ' ')
      EXPECT_EQ(reason, wanted);
    else
      EXPECT_EQ(reason.substr(0, wanted.size()), wanted) << reason;
  }
}

// The content check reads the whole project, its photos gone or not, and
// tells nobody: no loading progress, no question or download for a file,
// no change of a database, no missing 3D content reported. A project whose
// second photo lost its image plane reads as a project and fails there.
TEST(MainKernelLoad, TheContentCheckReadsTheWholeProjectAndTellsNobody) {
  TempFolder folder;
  const CdnString project = SaveTwoShotProject(folder);
  std::string text;
  {
    // Through zlib the compressed project is read as its plain text.
    gzFile gz = gzopen(CdnFsPath(project).c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    char buffer[1 << 14];
    // gzread returns 0 at the end and a negative number on an error, and the loop stops on both.
    for (int n; (n = gzread(gz, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    gzclose(gz);
  }
  // The project's text has two bytes per character. It is copied into a string of 16-bit units
  // rather than cast, so alignment does not matter and the tags can be searched as text.
  std::u16string document(text.size() / 2, u'\0');
  std::memcpy(document.data(), text.data(), document.size() * 2);
  // The inner search finds the first shot; starting one character later skips it and finds the
  // second.
  const std::size_t second = document.find(u"<SHOT", document.find(u"<SHOT") + 1);
  const std::size_t plane = document.find(u"<IPLN", second);
  ASSERT_NE(second, std::u16string::npos);
  ASSERT_NE(plane, std::u16string::npos);
  // Cuts from "<IPLN" up to and including "/>", the 2 being the length of that ending. The text
  // around it stays well formed.
  document.erase(plane, document.find(u"/>", plane) + 2 - plane);
  const CdnString broken = folder.Path("broken.3dp");
  // Written back without compression, which the file check accepts, as the next check shows.
  std::ofstream(CdnFsPath(broken), std::ios::binary)
      .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size() * 2));
  // The file as such has nothing wrong with it, so the problem reported below can come only from
  // reading the content.
  ASSERT_TRUE(DescribeProjectFileProblem(broken).IsEmpty());
  // From here on a check that went looking for the photos would have to ask for this one, and the
  // recorder would notice.
  ASSERT_EQ(std::remove(folder.FsPath("b.jpg").c_str()), 0);

  // Subscribed only now, so nothing published while the files were prepared is counted.
  NotificationRecorder recorder({kDatabaseNotification, CdnLoadingXrefNotifier::Type, kFileNotFoundNotifierType,
                                 CdnGetFromS3Notifier::Type, CdnFileUpdatedNotifier::Type});
  // The number of reports may already be above zero, so it is compared before and after instead of
  // with 0.
  const int contentReports = CdnMissingHookReports(CdnDatabase::kSceneContentHook);
  EXPECT_EQ(DescribeProjectContentProblem(project).ToUtf8(), "");
  EXPECT_EQ(DescribeProjectContentProblem(broken).ToUtf8(),
            "its content could not be read: the photo \"B\" has no image plane");
  // The text after the check is evaluated only when it fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(recorder.seen.empty()) << recorder.seen.size() << " notifications, the first of type "
                                     << recorder.seen.front().first;
  EXPECT_EQ(CdnMissingHookReports(CdnDatabase::kSceneContentHook), contentReports);
}

TEST(MainKernelSave, SaveSaveAsSaveToAndExport) {
  TempFolder folder;
  ASSERT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 32, 24));
  // Declared before the kernel, which is given a pointer to it, so that it is destroyed after the
  // kernel.
  CdnPreferencesKernel preferences;
  TestApplicationKernel kernel(&preferences);
  kernel.Shots().AddShot(MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A")));
  NotificationRecorder recorder({kDocType});

  // Export: plain XML, the document stays as it is.
  CdnString text;
  // The document has no name yet and an export must not give it one, nor announce a save or touch
  // the undo list.
  ASSERT_TRUE(kernel.Main().ExportDocument(folder.Path("plain.dnml"), -1, &text, false));
  EXPECT_NE(text.Find(CdnString(u"DNML")), -1);
  EXPECT_EQ(recorder.Count(kDocType, 2), 0);
  EXPECT_EQ(kernel.Main().CanUndo(), 1);
  EXPECT_TRUE(kernel.Main().GetDocumentName().IsEmpty());

  // SaveAs names the document, saves it and leaves it clean; undo stays.
  preferences.SetClearUndoBufferOnSave(false);
  ASSERT_TRUE(kernel.Main().SaveAs(folder.Path("doc.3dp"), nullptr));
  EXPECT_EQ(kernel.Main().GetDocumentName(), folder.Path("doc.3dp"));
  EXPECT_FALSE(kernel.Db().IsModified());
  EXPECT_EQ(recorder.Count(kDocType, 2), 1);
  // The one undo step comes from adding the shot, and it survives because the preference was
  // switched off before saving.
  EXPECT_EQ(kernel.Main().CanUndo(), 1);

  // SaveTo writes a copy and keeps the name; the preference clears undo.
  preferences.SetClearUndoBufferOnSave(true);
  kernel.Db().NotifyChanged(true);
  ASSERT_TRUE(kernel.Main().SaveTo(folder.Path("copy.3dp"), -1, nullptr, false));
  EXPECT_EQ(kernel.Main().GetDocumentName(), folder.Path("doc.3dp"));
  // Writing a copy this way counts as saving: the change flag goes off and a save is announced,
  // though the document keeps its old name.
  EXPECT_FALSE(kernel.Db().IsModified());
  EXPECT_EQ(recorder.Count(kDocType, 2), 2);
  EXPECT_EQ(kernel.Main().CanUndo(), 0);
  struct stat info {};
  EXPECT_EQ(::stat(folder.FsPath("copy.3dp").c_str(), &info), 0);

  // The Save command writes the named document.
  kernel.Db().NotifyChanged(true);
  // The command takes no path, so it depends on the name that SaveAs gave the document.
  kernel.Server().ExecuteById(CdnKernel::kSaveCommand);
  EXPECT_FALSE(kernel.Db().IsModified());
  EXPECT_EQ(recorder.Count(kDocType, 2), 3);
}

// Rights as an ordinary user has them (the test acts as "nobody" when run
// as root): a read-only file is refused with the read-only message, a
// folder that cannot hold the file with its own; nothing changes either way.
TEST(MainKernelSave, FailedSaveSaysWhyAndChangesNothing) {
  TempFolder folder;
  ASSERT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 32, 24));
  TestApplicationKernel kernel;
  // Puts an existing doc.3dp on disk for the read-only case. It is done before the shot is added,
  // so the undo count of 1 expected below is that one addition.
  kernel.Main().SaveTo(folder.Path("doc.3dp"), -1, nullptr, false);
  kernel.Shots().AddShot(MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A")));
  uid_t uid = 0;
  gid_t gid = 0;
  // Ownership and modes are all arranged before the rights are dropped, because only root may give
  // files to another user. Run as an ordinary user, the owner is that user and the chown calls
  // change nothing.
  ASSERT_TRUE(test_rights::UnprivilegedOwner(&uid, &gid));
  // Qt creates the folder for its owner alone; the wider mode lets others enter it too.
  ASSERT_EQ(::chmod(folder.FsPath().c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.FsPath().c_str(), uid, gid), 0);
  // A plain file standing where the path "taken/doc.3dp" needs a folder.
  std::ofstream(folder.FsPath("taken")) << "x";
  ASSERT_EQ(::mkdir(folder.FsPath("locked").c_str(), 0555), 0);
  ASSERT_EQ(::chown(folder.FsPath("locked").c_str(), uid, gid), 0);
  // A writable file in a folder that cannot be written: the new file is
  // made beside it.
  ASSERT_EQ(::mkdir(folder.FsPath("sealed").c_str(), 0755), 0);
  // The file has to be written before its folder is closed with mode 0555, since an ordinary user
  // could not create it afterwards.
  std::ofstream(folder.FsPath("sealed/doc.3dp")) << "sealed";
  ASSERT_EQ(::chown(folder.FsPath("sealed/doc.3dp").c_str(), uid, gid), 0);
  ASSERT_EQ(::chown(folder.FsPath("sealed").c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(folder.FsPath("sealed").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(folder.FsPath("doc.3dp").c_str(), 0444), 0);
  ASSERT_EQ(::chown(folder.FsPath("doc.3dp").c_str(), uid, gid), 0);
  std::string before;
  ASSERT_TRUE(ReadWholeFile(folder.Path("doc.3dp"), before));
  // The message names the file without its folder, while the folder messages below give the
  // folder's full path.
  const CdnString readOnly(u"doc.3dp: This file exists with Read Only attributes. Please use another file name.");
  const struct {
    const char* target;
    CdnString message;
  } cases[] = {
      {"doc.3dp", readOnly},
      {"taken/doc.3dp", CdnString(u"doc.3dp: The folder ") + folder.Path("taken") +
                            CdnString(u" cannot be written. Please choose another folder.")},
      {"locked/doc.3dp", CdnString(u"doc.3dp: The folder ") + folder.Path("locked") +
                             CdnString(u" cannot be written. Please choose another folder.")},
      {"sealed/doc.3dp", CdnString(u"doc.3dp: The folder ") + folder.Path("sealed") +
                             CdnString(u" cannot be written. Please choose another folder.")},
  };
  // From here to the end of the test the ordinary user's rights apply. Being declared after the
  // folder, this object is destroyed first, so the clean-up of the folder runs with the original
  // rights again.
  test_rights::AsUnprivilegedUser user;
  ASSERT_EQ(user.Failure(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    kernel.Main().SetDocumentName(folder.Path(c.target));
    // A new recorder for each target, so the prompt counts start from zero.
    NotificationRecorder recorder({kDocType, kMessagePromptNotifierType});
    // Naming the document already marked it as modified; the failed save must leave that flag and
    // the undo step alone.
    EXPECT_FALSE(kernel.Main().Save(nullptr));
    EXPECT_TRUE(kernel.Db().IsModified());
    EXPECT_EQ(kernel.Main().CanUndo(), 1);
    EXPECT_EQ(recorder.Count(kDocType, 2), 0);
    ASSERT_EQ(recorder.prompts.size(), 1u);
    EXPECT_EQ(recorder.prompts[0], c.message);
    EXPECT_FALSE(kernel.Main().SaveTo(folder.Path(c.target), -1, nullptr, false));
    EXPECT_FALSE(kernel.Main().ExportDocument(folder.Path(c.target), -1, nullptr, false));
    // Save, SaveTo and ExportDocument each give one message, which makes three.
    EXPECT_EQ(recorder.prompts.size(), 3u);
  }
  std::string after;
  ASSERT_TRUE(ReadWholeFile(folder.Path("doc.3dp"), after));
  EXPECT_EQ(after, before);
  struct stat info {};
  ASSERT_EQ(::stat(folder.FsPath("doc.3dp").c_str(), &info), 0);
  // The mask removes the file-type bits and leaves the permissions, which must still be the 0444
  // set above.
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  // rmdir removes only an empty folder, so its success proves that no partly written file was left
  // behind.
  EXPECT_EQ(::rmdir(folder.FsPath("locked").c_str()), 0) << "nothing was left in the folder";
  std::string sealed;
  // The file was writable, so saving straight into it could have destroyed it. Its old content
  // shows it was not touched.
  ASSERT_TRUE(ReadWholeFile(folder.Path("sealed/doc.3dp"), sealed));
  EXPECT_EQ(sealed, "sealed");

  // Save As that saves nothing keeps the document's name and state.
  kernel.Main().SetDocumentName(folder.Path("doc.3dp"));
  // Cleared so that a change flag set by the failed SaveAs would show.
  kernel.Db().NotifyChanged(false);
  EXPECT_FALSE(kernel.Main().SaveAs(folder.Path("taken/copy.3dp"), nullptr));
  EXPECT_EQ(kernel.Main().GetDocumentName(), folder.Path("doc.3dp"));
  EXPECT_FALSE(kernel.Db().IsModified());
}

// A copy handed elsewhere leaves the document as it was: name, modified
// state, undo history, cross-references; no save is announced.
TEST(MainKernelSave, WriteCopyLeavesTheDocumentAsItWas) {
  TempFolder folder;
  ASSERT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 32, 24));
  TestApplicationKernel kernel;
  kernel.Shots().AddShot(MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A")));
  ASSERT_TRUE(kernel.Main().SaveAs(folder.Path("doc.3dp"), nullptr));
  // A cross-reference whose project key and address can be compared after the copy is written.
  auto* xref = new CdnXreference(4);
  xref->SetRefProject(CdnString(u"key"));
  xref->SetUrl(CdnString(u"2.1.0/XREF/key"));
  kernel.Db().AddXreference(xref, true);
  ASSERT_TRUE(kernel.Db().IsModified());
  // Taken as it is now and compared afterwards, so the test does not depend on how many steps the
  // preparation made.
  const int undo = kernel.Main().CanUndo();
  std::string before;
  ASSERT_TRUE(ReadWholeFile(folder.Path("doc.3dp"), before));
  // A listener of the side files points the references elsewhere.
  class Repointer : public CdnSubscriber {
  public:
    // Stands for a listener that changes the document while the copy is being written.
    Repointer() { Subscribe(kEncodeFileUpdateNotifierType); }
    void OnNotify(CdnNotifier*) override {
      if (m_db)
        for (auto it = m_db->GetXreferenceIterator(); !it.IsDone(); it.Next())
          it.Current()->SetRefProject(CdnString(u"elsewhere"));
    }
    // Null until the test sets it, and OnNotify then does nothing.
    CdnDatabase* m_db = nullptr;
  } repointer;
  repointer.m_db = &kernel.Db();
  NotificationRecorder recorder({kDocType, kMessagePromptNotifierType});
  ASSERT_TRUE(kernel.Main().WriteCopy(folder.Path("copy.3dp"), -65, nullptr));
  struct stat info {};
  EXPECT_EQ(::stat(folder.FsPath("copy.3dp").c_str(), &info), 0);
  EXPECT_EQ(kernel.Main().GetDocumentName(), folder.Path("doc.3dp"));
  // The name is kept by the kernel and by the database, and neither may move to the copy's path.
  EXPECT_EQ(kernel.Db().GetDocumentPath(), folder.Path("doc.3dp"));
  EXPECT_TRUE(kernel.Db().IsModified());
  EXPECT_EQ(kernel.Main().CanUndo(), undo);
  EXPECT_EQ(recorder.Count(kDocType, 2), 0) << "no save announced";
  EXPECT_TRUE(recorder.prompts.empty());
  // The listener points the reference to "elsewhere" during the writing, so finding "key" here
  // means the document's references are back as they were.
  EXPECT_EQ(xref->GetRefProject(), CdnString(u"key"));
  std::string after;
  ASSERT_TRUE(ReadWholeFile(folder.Path("doc.3dp"), after));
  EXPECT_EQ(after, before) << "the user's file is not written";
}

TEST(MainKernelDocument, RevertAsksAndReloads) {
  TempFolder folder;
  const CdnString path = SaveTwoShotProject(folder);
  TestApplicationKernel kernel;
  // Nothing to revert: no name, or not modified.
  EXPECT_FALSE(kernel.Main().Revert());
  ASSERT_TRUE(kernel.Main().Load(path));
  EXPECT_FALSE(kernel.Main().Revert());

  kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"New"), 36, 24, 50));
  kernel.Db().NotifyChanged(true);
  std::int32_t answer = 4;
  NotificationRecorder recorder({kMessagePromptNotifierType});
  // The lambda holds the local variable by reference, so assigning to it later changes the reply
  // without a new recorder.
  recorder.answer = [&answer](CdnNotifier* n) { static_cast<CdnMessagePromptNotifier*>(n)->answer = answer; };
  // Reply 4 declines: the question was asked once and the added device is still there.
  EXPECT_FALSE(kernel.Main().Revert());
  ASSERT_EQ(recorder.prompts.size(), 1u);
  EXPECT_EQ(recorder.prompts[0], CdnString(u"Lose all changes since your last save?"));
  EXPECT_FALSE(kernel.Db().GetCameraDeviceIterator().IsDone());

  // Reply 3 agrees, and the file is loaded again. The device was never saved, so it disappears,
  // and the undo list goes with it.
  answer = 3;
  EXPECT_TRUE(kernel.Main().Revert());
  EXPECT_TRUE(kernel.Db().GetCameraDeviceIterator().IsDone());
  EXPECT_EQ(kernel.Main().GetDocumentName(), path);
  EXPECT_EQ(kernel.Main().CanUndo(), 0);
}

TEST(MainKernelDocument, EmptyPublishesInOrderAndClearsUndo) {
  TestApplicationKernel kernel;
  kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
  // The path need not exist, as the name is only stored. Emptying must then announce that it is
  // gone.
  kernel.Main().SetDocumentName(CdnString(u"/nowhere/doc.3dp"));
  // Moves the one step to the redo side, so the test can see that Empty clears that list as well.
  kernel.Server().ExecuteById(CdnKernel::kUndoCommand);
  ASSERT_EQ(kernel.Main().CanRedo(), 1);
  NotificationRecorder recorder({kDocType, CdnSelectionChangeNotifier::kType});
  kernel.Main().Empty();
  // The whole sequence is compared, so an extra, missing or swapped notification fails. The change
  // flag, 7, comes twice, on either side of the name change.
  const Seen expected{{kDocType, 5}, {kDocType, 7}, {kDocType, 3},
                      {kDocType, 7}, {kDocType, 1}, {CdnSelectionChangeNotifier::kType, 0}};
  EXPECT_EQ(recorder.seen, expected);
  EXPECT_EQ(kernel.Main().CanRedo(), 0);
  EXPECT_FALSE(kernel.Db().IsModified());
  EXPECT_TRUE(kernel.Main().GetDocumentName().IsEmpty());
}

TEST(MainKernelMessages, DisplayMessageKinds) {
  TestApplicationKernel kernel;
  NotificationRecorder recorder({kMessagePromptNotifierType});
  // Kinds 0, 1 and 2 show messages 1000012, 1000013 and 1000014. Kinds 3 and -1 lie outside that
  // range and show nothing, so five calls leave three prompts.
  for (std::int32_t kind : {0, 1, 2, 3, -1})
    kernel.Main().DisplayMessage(kind);
  ASSERT_EQ(recorder.prompts.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(recorder.prompts[i], CdnMessageServer::Instance().GetMessage(1000012 + i));
}

// The scene content as the texture cleaning reads it: every material is a
// textured colour material whose file texture is named in the table.
class TextureNames : public CdnSceneContent_Itf {
public:
  // The table decides everything: a material listed here uses the named file, and erasing its
  // entry makes that file unused as far as the cleaning can tell.
  std::map<const CdnMaterial*, CdnString> files;
  // The queries about nodes and meshes give neutral answers, so the scene looks empty except for
  // its materials.
  NodeKind GetNodeKind(const CdnEntity*) const override { return NodeUnknown; }
  bool IsGroup(const CdnEntity*) const override { return false; }
  bool IsVisible(const CdnEntity*) const override { return false; }
  bool IsTopLevel(const CdnEntity*) const override { return false; }
  int GetChildCount(const CdnEntity*) const override { return 0; }
  CdnEntity* GetChild(const CdnEntity*, int) const override { return nullptr; }
  bool GetTransform(const CdnEntity*, CdnSceneTransform&) const override { return false; }
  std::vector<CdnVect3<double>> GetPoints(const CdnEntity*) const override { return {}; }
  std::int32_t GetCameraShotId(const CdnEntity*) const override { return -1; }
  double GetCameraFieldOfView(const CdnEntity*) const override { return 0; }
  std::int32_t GetShownLocatorId(const CdnEntity*) const override { return -1; }
  bool GetWorldSpace(const CdnEntity*, CdnWorldSpaceDesc&) const override { return false; }
  bool GetCompactMesh(const CdnEntity*, CdnCompactMeshDesc&) const override { return false; }
  bool WriteMesh(const CdnEntity*, CdnmlMesh*, CsgMaterialMgr*, std::int32_t, bool, bool) const override {
    return false;
  }
  std::vector<std::int32_t> GetFacesOfGroup(const CdnEntity*, const CdnMappingGroup*) const override { return {}; }
  std::vector<CdnMappingGroup*> GetMappingGroups(CsgMaterialMgr*) const override { return {}; }
  std::vector<CdnMappingGroup*> GetMappingGroupsOfMesh(CsgMaterialMgr*, std::int32_t) const override { return {}; }
  // A material outside the table is reported as another kind, so that the cleaning does not ask
  // for its texture.
  MaterialKind GetMaterialKind(const CdnMaterial* material) const override {
    return files.count(material) ? MaterialTexturableColor : MaterialOther;
  }
  bool GetColorMaterial(const CdnMaterial* material, CdnColorMaterialDesc& out) const override {
    out.hasTexture = true;
    // No texture object exists. The material's own address stands in for it and is cast back in
    // GetTextureFileName, so the pointer may serve as a key but must not be followed.
    out.texture = reinterpret_cast<CsgTexture*>(const_cast<CdnMaterial*>(material));
    return true;
  }
  TextureKind GetTextureKind(const CsgTexture*) const override { return TextureFile; }
  const CdnImage* GetTextureImage(CsgTexture*) const override { return nullptr; }
  bool IsTextureExported(const CsgTexture*) const override { return false; }
  void SetTextureExported(CsgTexture*, bool) const override {}
  CdnString GetTextureFileName(const CsgTexture* texture) const override {
    // at throws for a material that is not in the table, so an erased one must not get this far.
    return files.at(reinterpret_cast<const CdnMaterial*>(texture));
  }
  void SetTextureFileName(CsgTexture*, const CdnString&) const override {}
  void InvalidateTexture(CsgTexture*) const override {}
  std::vector<CdnShot*> GetTextureSourceShots(const CsgTexture*) const override { return {}; }
};

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a link counts as existing without regard to its target.
  return ::lstat(path.c_str(), &info) == 0;
}

// Only a texture file a save wrote for the project (recorded when written)
// and no longer used goes; the user's files in the folder (a note, one a
// material names, a recorded texture the user changed since), links and
// folders stay.
TEST(MainKernelTextures, CleanTextureFolderDeletesOnlyTheProgramsUnusedTextures) {
  TempFolder folder;
  TestApplicationKernel kernel;
  TextureNames content;
  // One material per file, each named for what happens to that file. The materials stay in the
  // database throughout; only their table entries go.
  auto* used = new CdnMaterial;
  auto* dropped = new CdnMaterial;
  auto* edited = new CdnMaterial;
  auto* notes = new CdnMaterial;
  for (CdnMaterial* material : {used, dropped, edited, notes}) {
    material->SetFlag(0, true);  // the database deletes it
    kernel.Db().AddMaterial(material, false);
  }
  content.files[used] = folder.Path("doc_TX/used.png");
  content.files[dropped] = folder.Path("doc_TX/dropped.png");
  content.files[edited] = folder.Path("doc_TX/edited.png");
  // A file of the user's in the folder that a material names.
  content.files[notes] = CdnString(u"doc_TX/notes.txt");
  // The texture folder follows from the document's name: doc.3dp has doc_TX beside it.
  kernel.Main().SetDocumentName(folder.Path("doc.3dp"));

  ASSERT_EQ(::mkdir(folder.FsPath("doc_TX").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.FsPath("doc_TX/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.FsPath("elsewhere").c_str(), 0755), 0);
  // Each file holds its own name as content. Of these, stale.png and "used copy.png" are neither
  // recorded nor named by a material.
  for (const char* name : {"doc_TX/used.png", "doc_TX/dropped.png", "doc_TX/edited.png", "doc_TX/stale.png",
                           "doc_TX/notes.txt", "doc_TX/used copy.png", "doc_TX/sub/inner.png", "elsewhere/keep.png"})
    std::ofstream(folder.FsPath(name)) << name;
  ASSERT_EQ(::symlink(folder.FsPath("elsewhere/keep.png").c_str(), folder.FsPath("doc_TX/link.png").c_str()), 0);
  // What a save wrote: three textures (and the link's name, which is no file
  // of its own, is refused).
  for (const char* name : {"used.png", "dropped.png", "edited.png"})
    EXPECT_TRUE(RecordWrittenTexture(folder.FsPath("doc_TX"), name)) << name;
  // The link leads to an existing file, yet recording it is refused, so the file behind it can
  // never be taken for a written texture.
  EXPECT_FALSE(RecordWrittenTexture(folder.FsPath("doc_TX"), "link.png"));

  // Without the scene content the names are unknown: nothing is deleted.
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 0);
  kernel.Db().SetSceneContent(&content);
  // Now the names are known, but every recorded texture is still used by a material, so again
  // nothing goes.
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 0);
  // The record of written textures is a file in the texture folder itself, and it stays as long as
  // it has entries to keep.
  EXPECT_TRUE(Exists(folder.FsPath("doc_TX/.dn-textures")));

  // Every material but one dropped; the user changed one recorded file
  // meanwhile (same size).
  for (CdnMaterial* gone : {dropped, edited, notes})
    content.files.erase(gone);
  // Both texts are 17 bytes long, so a comparison of sizes would not notice the change; the
  // content has to be compared.
  std::ofstream(folder.FsPath("doc_TX/edited.png")) << "doc_TX/EDITED.png";
  // Of the three recorded files, used.png is still named, edited.png no longer holds the written
  // bytes, and only dropped.png is both unused and unchanged, hence 1.
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 1);
  EXPECT_FALSE(Exists(folder.FsPath("doc_TX/dropped.png")));
  for (const char* name : {"doc_TX/used.png", "doc_TX/edited.png", "doc_TX/stale.png", "doc_TX/notes.txt",
                           "doc_TX/used copy.png", "doc_TX/link.png", "doc_TX/sub/inner.png", "elsewhere/keep.png"})
    EXPECT_TRUE(Exists(folder.FsPath(name))) << name;
  // And again, every material gone: the program's own texture goes, the
  // user's files outlive every save.
  content.files.clear();
  // With the table empty used.png goes too, and the second call finds nothing more to do.
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 1);
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 0);
  EXPECT_FALSE(Exists(folder.FsPath("doc_TX/used.png")));
  // Once no recorded texture is left, the record file is removed as well.
  EXPECT_FALSE(Exists(folder.FsPath("doc_TX/.dn-textures")));
  for (const char* name : {"doc_TX/edited.png", "doc_TX/notes.txt", "doc_TX/used copy.png", "doc_TX/stale.png"})
    EXPECT_TRUE(Exists(folder.FsPath(name))) << name;

  // A texture folder that is a link to another folder is not entered.
  kernel.Main().SetDocumentName(folder.Path("other.3dp"));
  ASSERT_EQ(::symlink(folder.FsPath("elsewhere").c_str(), folder.FsPath("other_TX").c_str()), 0);
  // Recorded in the real folder and used by no material, this file would be deleted if the
  // cleaning followed the link other_TX.
  EXPECT_TRUE(RecordWrittenTexture(folder.FsPath("elsewhere"), "keep.png"));
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 0);
  EXPECT_TRUE(Exists(folder.FsPath("elsewhere/keep.png")));
  // The content object is destroyed before the kernel, so the database must let go of the pointer
  // first.
  kernel.Db().SetSceneContent(nullptr);
}

// A recorded name whose file is no longer the one written, replaced by the
// user's (other bytes, a folder, a link to the written bytes), stays and
// leaves the record; a record of an earlier version's form (sizes and
// times, which named the files used, not those written) deletes nothing.
TEST(MainKernelTextures, OnlyTheBytesASaveWroteAreDeleted) {
  TempFolder folder;
  TestApplicationKernel kernel;
  TextureNames content;
  kernel.Main().SetDocumentName(folder.Path("doc.3dp"));
  kernel.Db().SetSceneContent(&content);
  const std::string textures = folder.FsPath("doc_TX");
  ASSERT_EQ(::mkdir(textures.c_str(), 0755), 0);
  // Four files with the same bytes, all recorded, so they differ only in what happens to them
  // next.
  for (const char* name : {"replaced.png", "now-folder.png", "now-link.png", "kept.png"}) {
    std::ofstream(textures + "/" + name) << "written";
    ASSERT_TRUE(RecordWrittenTexture(textures, name)) << name;
  }
  std::ofstream(textures + "/replaced.png") << "the user's";
  ASSERT_EQ(::unlink((textures + "/now-folder.png").c_str()), 0);
  ASSERT_EQ(::mkdir((textures + "/now-folder.png").c_str(), 0755), 0);
  ASSERT_EQ(::unlink((textures + "/now-link.png").c_str()), 0);
  // The link leads to a file holding exactly the recorded bytes, so a check that followed links
  // would take it for the written texture.
  ASSERT_EQ(::symlink("kept.png", (textures + "/now-link.png").c_str()), 0);
  // Recorded a second time, yet the cleaning below deletes and counts it once.
  ASSERT_TRUE(RecordWrittenTexture(textures, "kept.png"));
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 1);
  EXPECT_FALSE(Exists(textures + "/kept.png"));
  // The entries replaced by something else stay on disk, but they have left the record, which is
  // why the record file is gone.
  for (const char* name : {"replaced.png", "now-folder.png", "now-link.png"})
    EXPECT_TRUE(Exists(textures + "/" + name)) << name;
  EXPECT_FALSE(Exists(textures + "/.dn-textures"));

  struct stat old {};
  std::ofstream(textures + "/notes.txt") << "the user's notes";
  ASSERT_EQ(::lstat((textures + "/notes.txt").c_str(), &old), 0);
  // Writes a record line by hand from the file's real size and times, followed by its name.
  std::ofstream(textures + "/.dn-textures")
      << old.st_size << ' ' << old.st_mtim.tv_sec << ' ' << old.st_mtim.tv_nsec << " notes.txt\n";
  // The line matches the file exactly, and the file must still stay, because such a line says
  // nothing about the bytes a save wrote.
  EXPECT_EQ(kernel.Main().CleanTextureFolder(), 0);
  EXPECT_TRUE(Exists(textures + "/notes.txt"));
  kernel.Db().SetSceneContent(nullptr);
}

}  // namespace
