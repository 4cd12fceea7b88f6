// Every NAME=value entry of a dn_tests ENV list reaches the test process,
// values with "=" and ":" included (tests/CMakeLists.txt sets them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct EnvironmentEntry {
  const char* name;
  const char* value;
};

TEST(TestEnvironment, EveryEntryIsSet) {
  const EnvironmentEntry entries[] = {
      {"DN_STRUCTURE_FIRST", "1"},
      {"DN_STRUCTURE_SECOND", "a=b"},
      {"DN_STRUCTURE_THIRD", "halt_on_error=1:print_stacktrace=1"},
  };
  for (const EnvironmentEntry& entry : entries) {
    const char* value = std::getenv(entry.name);
    ASSERT_NE(value, nullptr) << entry.name << " is not set";
    EXPECT_EQ(std::string(value), entry.value) << entry.name;
  }
}

}  // namespace
