/*
 * Tests messages with their relay, and the translation tables read from XLIFF files. The message
 * test stands alone, while the localization tests share a fixture that writes a small tree of
 * language files and points a localization manager at it. From there one test scans and switches
 * languages, one checks how a single table is read, queried and written back, and one plugs the
 * manager into a kit manager as a translation source. Expected values depend on the exact units
 * and file names written in SetUp, so a change there moves the results of several tests.
 */
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/strings/KFbxTranslationTable.h"

#include "KitTempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace interchange_kfbx_localization_test {
namespace {

// Wraps the given trans-units in a complete XLIFF document. Both arguments are pasted in as raw
// XML, so the caller supplies quoted attributes and escapes the text itself.
std::string Xliff(const char* fileAttributes, const std::string& units) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n<file ") +
         fileAttributes + ">\n<body>\n" + units + "</body>\n</file>\n</xliff>\n";
}

// Plain copy of one table row, so whole tables can be compared with ==, order included.
struct Entry {
  std::string id, source, target;
  bool operator==(const Entry& other) const {
    return id == other.id && source == other.source && target == other.target;
  }
};

// Reads rows by index until GetEntry returns false, so the result has the table's own order. A
// null holder gives an empty list.
std::vector<Entry> EntriesOf(const KFbxTranslationTableHolder* holder) {
  std::vector<Entry> entries;
  KString id, source, target;
  for (int i = 0; holder && holder->GetEntry(i, id, source, target); ++i)
    entries.push_back({id.Text(), source.Text(), target.Text()});
  return entries;
}

// Messages: values kept base64-encoded, the first value of a key kept, typed
// forms, class tests; the relay hands each message to its receivers in order.
TEST(KFbxMessageTest, ValuesClassesAndRelay) {
  KFbxMessage* message = KFbxNew<KFbxMessage>("KFbxLogMsg:Warning");
  message->SetValue("key", "first");
  message->SetValue("key", "second");
  message->SetInt("count", -12);
  message->SetDouble("ratio", 0.5);
  message->SetBool("done", true);
  const unsigned char raw[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  message->SetBytes("raw", raw, 8);
  KString text;
  EXPECT_TRUE(message->GetValue("key", text));
  EXPECT_STREQ(text.Text(), "first");
  EXPECT_TRUE(message->GetValue("KFbxMessageClass", text));
  EXPECT_STREQ(text.Text(), "KFbxLogMsg:Warning");
  // The preset text shows that a failed lookup leaves the output argument untouched.
  text = "kept";
  EXPECT_FALSE(message->GetValue("absent", text));
  EXPECT_STREQ(text.Text(), "kept");
  EXPECT_EQ(message->GetInt("count"), -12);
  EXPECT_DOUBLE_EQ(message->GetDouble("ratio"), 0.5);
  EXPECT_TRUE(message->GetBool("done"));
  // The stored text is "first", which does not read as true.
  EXPECT_FALSE(message->GetBool("key"));
  int32_t word = 0;
  int64_t wide = 0;
  uint8_t byte = 0;
  // The raw reads take the leading bytes of the value, lowest byte first: 01 02 03 04 gives
  // 0x04030201. A value longer than the type is accepted, as the four-byte and one-byte reads of
  // these eight bytes show.
  EXPECT_TRUE(message->GetRawInt32("raw", word));
  EXPECT_EQ(word, 0x04030201);
  EXPECT_TRUE(message->GetRawInt64("raw", wide));
  EXPECT_EQ(wide, 0x0807060504030201LL);
  EXPECT_TRUE(message->GetRawByte("raw", byte));
  EXPECT_EQ(byte, 1);
  EXPECT_FALSE(message->GetRawInt64("done", wide)) << "five bytes are too few";
  // A name matches when it is the full path or one whole part between colons. Case counts, and a
  // piece of a part such as "Log" does not match.
  for (const auto& [name, expected] : std::vector<std::pair<const char*, bool>>{
           {"KFbxLogMsg", true}, {"Warning", true}, {"KFbxLogMsg:Warning", true}, {"warning", false}, {"Log", false}})
    EXPECT_EQ(message->IsOfClass(name), expected) << name;

  struct Recorder : KFbxMessageReceiver {
    // Both recorders write to one shared list, so the order between receivers can be checked.
    std::vector<std::string>* log;
    std::string name;
    void Handle(KFbxMessage* m) override { log->push_back(name + ":" + m->GetClassPath().Text()); }
  };
  std::vector<std::string> log;
  Recorder a, b;
  a.log = b.log = &log;
  a.name = "a";
  b.name = "b";
  KFbxMessageRelay relay;
  relay.AddReceiver(&a);
  relay.AddReceiver(&b);
  relay.AddReceiver(&a);
  // Adding twice registers twice, and one removal takes out the earliest entry only: a, b, a
  // becomes b, a.
  EXPECT_TRUE(relay.RemoveReceiver(&a));
  EXPECT_EQ(relay.GetReceiverCount(), 2);
  EXPECT_EQ(relay.GetReceiver(0), &b);
  EXPECT_EQ(relay.GetReceiver(2), nullptr);
  // The relay takes over the message here, so it must not be used or destroyed afterwards.
  relay.EmitAndRelease(message);
  EXPECT_EQ(log, (std::vector<std::string>{"b:KFbxLogMsg:Warning", "a:KFbxLogMsg:Warning"}));

  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxMessageRelay* managerRelay = manager->GetMessageRelay();
  ASSERT_NE(managerRelay, nullptr);
  // The relay belongs to the manager and a second request returns the same one.
  EXPECT_EQ(manager->GetMessageRelay(), managerRelay);
  manager->Destroy();
}

// Builds the folder of language files and a manager that reads it. Members are destroyed after
// TearDown has run, so the tree outlives the manager.
class KFbxLocalizationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each unit exercises one reader rule: a normal unit with an id, one keyed by its source, one
    // without source, one with a target in a foreign language and one with a source in a foreign
    // language.
    const std::string units =
        "<trans-unit id=\"open\"><source>Open</source><target>Ouvrir</target></trans-unit>\n"
        "<trans-unit><source>Save</source><target>Enregistrer</target></trans-unit>\n"
        "<trans-unit><target>Sauver</target></trans-unit>\n"
        "<trans-unit id=\"quit\"><source>Quit</source><target xml:lang=\"de\">Beenden</target></trans-unit>\n"
        "<trans-unit id=\"other\"><source xml:lang=\"de\">Anders</source><target>Autre</target></trans-unit>\n";
    tree.Write("strings-en.xlf",
               Xliff("source-language=\"en\" target-language=\"en\"",
                     "<trans-unit id=\"hello\"><source>Hello</source><target>Hi</target></trans-unit>\n"));
    // The upper-case prefix is deliberate: the prefix "strings" has to match it without regard to
    // case.
    tree.Write("STRINGS-fr.xlf", Xliff("source-language=\"en\" target-language=\"fr\"", units));
    tree.Write("strings-de.XLF", Xliff("source-language=\"en\"", ""));
    tree.Write("strings-it.xlf", Xliff("source-language=\"fr\" target-language=\"it\"",
                                       "<trans-unit id=\"x\"><source>X</source><target>Ics</target></trans-unit>\n"));
    // Lies in a subfolder and must not turn up among the languages, as the scan stays in the top
    // folder.
    tree.Write("sub/strings-es.xlf", Xliff("source-language=\"en\"", ""));
    manager = KFbxLocalizationManager::Create();
    manager->SetFolder(tree.root.c_str());
    manager->SetPrefix("strings");
  }
  void TearDown() override { KFbxLocalizationManager::Destroy(manager); }

  KitTempTree tree;
  KFbxLocalizationManager* manager = nullptr;
};

TEST_F(KFbxLocalizationTest, ScanFindsLanguagesByPrefixAndExactExtension) {
  ASSERT_EQ(manager->GetLanguageCount(), 3);  // en, fr, it: "XLF" differs from "xlf"
  // Languages are ordered by name, not by file name: in byte order STRINGS-fr.xlf would come
  // before strings-en.xlf.
  EXPECT_STREQ(manager->GetLanguageName(0).Text(), "en");
  EXPECT_STREQ(manager->GetLanguageName(1).Text(), "fr");
  EXPECT_STREQ(manager->GetLanguageName(2).Text(), "it");
  // An index outside 0 to 2 yields an empty name.
  EXPECT_STREQ(manager->GetLanguageName(-1).Text(), "");
  EXPECT_STREQ(manager->GetLanguageName(3).Text(), "");
  // English is current although no language has been chosen yet.
  ASSERT_NE(manager->GetCurrentTable(), nullptr);
  EXPECT_STREQ(manager->GetCurrentTable()->GetLanguage().Text(), "en");
  EXPECT_STREQ(manager->GetCurrentTable()->Translate("hello").Text(), "Hi");

  // A source language other than English contributes nothing.
  KFbxTranslationTableHolder* italian = manager->LoadLanguage("it");
  // The table exists but is empty, which differs from a refused name, where LoadLanguage returns
  // null.
  ASSERT_NE(italian, nullptr);
  EXPECT_EQ(italian->GetEntryCount(), 0);
  // Language names that would leave the folder are refused.
  for (const char* name : {"../strings-en", "sub/strings-es", "..", "a\\b", ""})
    EXPECT_EQ(manager->LoadLanguage(name), nullptr) << name;
  // A failed switch keeps the current table in place.
  EXPECT_FALSE(manager->SetCurrentLanguage("zz"));
  EXPECT_STREQ(manager->GetCurrentTable()->GetLanguage().Text(), "en");
  // The language is looked up without regard to case, yet the table reports "fr".
  EXPECT_TRUE(manager->SetCurrentLanguage("FR"));
  EXPECT_STREQ(manager->GetCurrentTable()->GetLanguage().Text(), "fr");
  // Reset drops the choice of French and goes back to English, with the same three languages
  // available.
  manager->Reset();
  EXPECT_EQ(manager->GetLanguageCount(), 3);
  EXPECT_STREQ(manager->GetCurrentTable()->GetLanguage().Text(), "en");
}

TEST_F(KFbxLocalizationTest, XliffRulesAndWriteRoundTrip) {
  // This table comes from the manager and is not destroyed here, unlike the two made with Create
  // below.
  KFbxTranslationTableHolder* french = manager->LoadLanguage("fr");
  ASSERT_NE(french, nullptr);
  // By key (the id, else the source) in byte order. The unit without source
  // adds its target under the previous source; the de target is skipped; a
  // de source clears the source, so "other" keeps only its id.
  const std::vector<Entry> expected = {{"", "Save", "Sauver"}, {"open", "Open", "Ouvrir"}, {"other", "", "Autre"}};
  // "Save" sorts before "open" because capitals come first in byte order. Its target is "Sauver",
  // since the unit without source lands on the same key and replaces "Enregistrer".
  EXPECT_EQ(EntriesOf(french), expected);
  EXPECT_STREQ(french->Translate("open").Text(), "Ouvrir");
  // An unknown key gives the fallback if there is one, otherwise the key itself.
  EXPECT_STREQ(french->Translate("missing", "fallback").Text(), "fallback");
  EXPECT_STREQ(french->Translate("missing").Text(), "missing");
  EXPECT_STREQ(french->Translate("", "default").Text(), "default");
  // Empty text is not found even though the entry "other" has an empty source.
  EXPECT_FALSE(french->HasTranslation(""));

  // Written and read back: a table whose entries all carry a source (the
  // reader keeps the previous unit's source for a unit written without one).
  KFbxTranslationTableHolder* table = KFbxTranslationTableHolder::Create("fr");
  table->AddEntry("", "Save", "Sauver");
  table->AddEntry("open", "Open", "Ouvrir");
  // The characters & and < must be escaped on writing and restored on reading for the round trip
  // to hold.
  table->AddEntry("close", "Close & <leave>", "Fermer");
  // Taken before the table is destroyed, for the comparison with the copy.
  const std::vector<Entry> stored = EntriesOf(table);
  const std::string written = tree.Path("out-fr.xlf");
  ASSERT_TRUE(table->WriteXliff(written.c_str()));
  KFbxTranslationTableHolder::Destroy(table);
  // The path is quoted for the shell. The check needs xmllint on the search path; without it the
  // shell returns a non-zero status and the expectation fails.
  const std::string command = "xmllint --noout '" + written + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint (libxml2-utils) validates the written file";
  KFbxTranslationTableHolder* copy = KFbxTranslationTableHolder::Create("fr");
  ASSERT_TRUE(copy->ReadXliff(written.c_str()));
  EXPECT_EQ(EntriesOf(copy), stored);
  KFbxTranslationTableHolder::Destroy(copy);
  // Writing does not create missing folders; it reports failure.
  EXPECT_FALSE(french->WriteXliff(tree.Path("no/such/folder/x.xlf").c_str()));
}

// The manager asks its translation sources in order; an empty text is known
// by none.
TEST_F(KFbxLocalizationTest, ManagerLocalizesThroughItsSources) {
  KFbxKitManager* kit = KFbxKitManager::Create();
  EXPECT_STREQ(kit->Localize("hello", "dflt").Text(), "dflt");
  // Loading goes through the registered sources, so with none there is nothing to load into.
  EXPECT_FALSE(kit->LoadTranslations(tree.Path("STRINGS-fr.xlf").c_str())) << "no source";
  kit->AddLocalization(manager);
  EXPECT_STREQ(kit->Localize("hello").Text(), "Hi");
  EXPECT_STREQ(kit->Localize("", "dflt").Text(), "dflt");
  EXPECT_STREQ(kit->Localize("nothing").Text(), "nothing");
  EXPECT_TRUE(kit->LoadTranslations(tree.Path("strings-en.xlf").c_str()));
  // The qualified call runs the KFbxObject version itself, which has to reach the sources of the
  // kit manager that owns the object.
  EXPECT_STREQ(kit->GetRootLibrary()->KFbxObject::Localize("hello").Text(), "Hi");
  // The fixture still owns the localization manager and destroys it in TearDown, so it is detached
  // before the kit goes.
  kit->RemoveLocalization(manager);
  EXPECT_EQ(kit->GetTranslationSourceCount(), 0);
  kit->Destroy();
}

}  // namespace
}  // namespace interchange_kfbx_localization_test
