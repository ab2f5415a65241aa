#include <rootscan/version.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// The macros are the build's project version, part for part.
TEST(Version, MacrosAreTheProjectVersion) {
    const std::string version = std::to_string(ROOTSCAN_VERSION_MAJOR) + "." + std::to_string(ROOTSCAN_VERSION_MINOR) +
                                "." + std::to_string(ROOTSCAN_VERSION_PATCH);
    EXPECT_EQ(version, ROOTSCAN_PROJECT_VERSION);
}

}  // namespace
