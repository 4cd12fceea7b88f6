/*
 * Exercises the registry wrapper and the settings store on top of a private directory tree. The
 * fixture points XDG_CONFIG_HOME at a temporary tree, so keys written by a test land there as .ini
 * files that the test can inspect directly. Registry calls report success as a bool and leave a
 * numeric code behind, which is read straight after the call it belongs to. The tests go from
 * connecting, through creating, writing, reopening and querying keys, to the settings store, which
 * keeps named sections under one key.
 */
#include "interchange/base/system/KFbxRegistry.h"

#include "KitTempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace {

class KFbxRegistryTest : public ::testing::Test {
protected:
  // Must stay declared before config: members are built in declaration order and config reads
  // tree.root. Destruction runs the other way, so the tree outlives the environment override.
  KitTempTree tree;
  KitScopedEnv config{"XDG_CONFIG_HOME", tree.root};
};

// Root names and the refused remote roots; closing unconnected.
TEST_F(KFbxRegistryTest, ConnectNamesRootsAndRefusesRemoteMachines) {
  // One row per connection attempt. rootName is both the expected text and the failure label, so
  // the refused rows print an empty label.
  struct ConnectCase {
    KFbxRegistryRoot root;
    const char* machine;
    bool connects;
    uint32_t error;
    const char* rootName;
  } cases[] = {
      {kKFbxCurrentUser, nullptr, true, 0, "HKEY_CURRENT_USER"},
      {kKFbxCurrentUser, "elsewhere", false, 6, ""},
      {kKFbxClassesRoot, "elsewhere", false, 6, ""},
      {kKFbxLocalMachine, "no-such-machine.invalid", false, 6, ""},
      {kKFbxLocalMachine, nullptr, true, 0, "HKEY_LOCAL_MACHINE"},
      {0x80000099u, nullptr, false, 6, ""},
  };
  for (const ConnectCase& c : cases) {
    // A fresh object per row keeps a connection or error code from one row out of the next.
    KFbxRegistry registry;
    EXPECT_EQ(registry.Connect(c.root, c.machine), c.connects) << c.rootName;
    EXPECT_EQ(registry.GetLastError(), c.error);
    EXPECT_STREQ(registry.GetRootName().Text(), c.rootName);
  }
  // The same unknown root gives an empty name through an unconnected object, but the text
  // "Unknown" through the free function.
  EXPECT_STREQ(KFbxRegistryRootName(0x80000099u), "Unknown");
  KFbxRegistry never;
  EXPECT_TRUE(never.Close());
}

// Null names give 87, a missing value clears the text, bad key parts are
// refused, the local-machine root is read-only, and values round-trip.
TEST_F(KFbxRegistryTest, KeysAndValuesOfTheUserRoot) {
  KFbxRegistry registry;
  ASSERT_TRUE(registry.Connect(kKFbxCurrentUser, nullptr));
  EXPECT_FALSE(registry.CreateKey(nullptr, nullptr, 0, kKFbxKeyAllAccess, nullptr));
  EXPECT_EQ(registry.GetLastError(), 87u);
  // In order: a parent part, a forward slash, an empty part between two separators, and a trailing
  // dot part. The literals double each backslash, so the third one holds two separators in a row.
  for (const char* bad : {"Software\\..\\x", "a/b", "Software\\\\x", "Software\\."}) {
    EXPECT_FALSE(registry.CreateKey(bad, nullptr, 0, kKFbxKeyAllAccess, nullptr)) << bad;
    EXPECT_EQ(registry.GetLastError(), 161u) << bad;
  }
  uint32_t disposition = 0;
  // The tree starts empty, so the key is reported as created. It also becomes the current key,
  // which is why the Set calls below name only a value.
  ASSERT_TRUE(registry.CreateKey("Software\\Kit\\Test", nullptr, 0, kKFbxKeyAllAccess, nullptr, &disposition));
  EXPECT_EQ(disposition, kKFbxKeyCreated);
  // A line feed, an equals sign and brackets all have a meaning in .ini syntax. The text has to
  // come back unchanged below, so the store may not write it raw.
  EXPECT_TRUE(registry.SetString("Name", "line one\nx=[y]"));
  EXPECT_TRUE(registry.SetDword("Count", 42));
  EXPECT_FALSE(registry.SetString("Other", nullptr));
  EXPECT_EQ(registry.GetLastError(), 87u);

  // Reopening on the same object replaces the full-access key with a read-only one. The count of 2
  // also shows that the refused null text left no "Other" value behind.
  ASSERT_TRUE(registry.OpenKey("Software\\Kit\\Test", kKFbxKeyRead));
  EXPECT_EQ(registry.GetValueCount(), 2u);
  KString text("stale");
  EXPECT_TRUE(registry.GetString("Name", text));
  EXPECT_STREQ(text.Text(), "line one\nx=[y]");
  uint32_t count = 0;
  EXPECT_TRUE(registry.GetDword("Count", count));
  EXPECT_EQ(count, 42u);
  // Refilled so that the empty text checked below can only come from the failed read.
  text = "stale";
  EXPECT_FALSE(registry.GetString("Missing", text));
  EXPECT_EQ(registry.GetLastError(), 2u);
  EXPECT_TRUE(text.IsEmpty());
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_FALSE(registry.QueryValue(nullptr, &type, nullptr, &size));
  EXPECT_EQ(registry.GetLastError(), 87u);
  EXPECT_FALSE(registry.SetDword("Count", 1)) << "opened for reading";
  EXPECT_EQ(registry.GetLastError(), 5u);
  KStringList names;
  EXPECT_TRUE(registry.EnumValueNames(names));
  // Names come back in the order they were written; sorted order would put "Count" first.
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_STREQ(names.GetStringAt(0), "Name");
  EXPECT_STREQ(names.GetStringAt(1), "Count");

  ASSERT_TRUE(registry.OpenKey("Software\\Kit", kKFbxKeyRead));
  EXPECT_EQ(registry.GetSubKeyCount(), 1u);
  // A missing key gives the same code 2 as a missing value above. The failed open does not stop
  // Close from succeeding.
  EXPECT_FALSE(registry.OpenKey("Software\\Nothing", kKFbxKeyRead));
  EXPECT_EQ(registry.GetLastError(), 2u);
  EXPECT_TRUE(registry.Close());
  EXPECT_FALSE(registry.IsConnected());

  // Stored readable by the user only, one file per parent key.
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("kfbx-registry/HKEY_CURRENT_USER/Software/Kit.ini").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(tree.Path("kfbx-registry/HKEY_CURRENT_USER/Software").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  KFbxRegistry machine;
  ASSERT_TRUE(machine.Connect(kKFbxLocalMachine, nullptr));
  EXPECT_FALSE(machine.CreateKey("Software\\Kit", nullptr, 0, kKFbxKeyAllAccess, nullptr));
  EXPECT_EQ(machine.GetLastError(), 5u);
  const uint32_t one = 1;
  EXPECT_FALSE(machine.SetValueOnRoot("x", kKFbxRegistryDword, &one, 4));
  EXPECT_EQ(machine.GetLastError(), 5u);
  // The name is checked before write access: on this same read-only root a null name gives 87,
  // while a valid one gives 5.
  EXPECT_FALSE(machine.SetValueOnRoot(nullptr, kKFbxRegistryDword, &one, 4));
  EXPECT_EQ(machine.GetLastError(), 87u);
}

// The settings store: defaults for missing sections, then the written value;
// floats keep their bits; texts fall back to the default.
TEST_F(KFbxRegistryTest, SettingsStoreReadsDefaultsUntilWritten) {
  KFbxRegistrySettings settings;
  ASSERT_TRUE(settings.Open("Software\\Kit", "Viewer"));
  EXPECT_EQ(settings.GetInt("Window", "Width", 640), 640);
  EXPECT_TRUE(settings.SetInt("Window", "Width", 1280));
  EXPECT_EQ(settings.GetInt("Window", "Width", 640), 1280);
  // The float argument selects the float variant in spite of the method's name. Converted to an
  // integer, 0.1 would be stored as 0.
  EXPECT_TRUE(settings.SetInt("Window", "Scale", 0.1f));
  // Compared exactly, without a tolerance, since a value rounded on its way through the file would
  // count as a failure.
  EXPECT_EQ(settings.GetInt("Window", "Scale", 2.5f), 0.1f);
  EXPECT_EQ(settings.GetInt("Window", "Zoom", 2.5f), 2.5f);
  KString text;
  settings.GetString("Window", "Title", "untitled", text);
  EXPECT_STREQ(text.Text(), "untitled");
  EXPECT_TRUE(settings.SetString("Window", "Title", "Kit"));
  settings.GetString("Window", "Title", "untitled", text);
  EXPECT_STREQ(text.Text(), "Kit");
  KStringList names;
  EXPECT_FALSE(settings.EnumNames(names)) << "the settings key itself holds no values";
  EXPECT_TRUE(settings.Close());
  // Every section of one settings key lives in one file.
  EXPECT_TRUE(tree.Exists("kfbx-registry/HKEY_CURRENT_USER/Software/Kit/Viewer.ini"));
}

}  // namespace
