// libcurl and libxml2 are set up once, on the main thread, before any test runs.

#include "cloud/aws/TransportLibraries.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

class TransportEnvironment : public ::testing::Environment {
public:
  void SetUp() override { aws::initializeTransportLibraries(); }
  void TearDown() override { aws::shutDownTransportLibraries(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TransportEnvironment);

}  // namespace
