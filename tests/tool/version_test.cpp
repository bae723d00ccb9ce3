// The version macros, for #if in a user's code, agree with the version string.
#include <gtest/gtest.h>

#include <instgen/version.hpp>
#include <string>

static_assert(INSTGEN_VERSION ==
              INSTGEN_VERSION_MAJOR * 10000 + INSTGEN_VERSION_MINOR * 100 + INSTGEN_VERSION_PATCH);
#if !(INSTGEN_VERSION_MAJOR >= 0 && INSTGEN_VERSION_MINOR >= 0 && INSTGEN_VERSION_PATCH >= 0)
#error "the version macros must be numbers for #if"
#endif

TEST(Version, MacrosSpellTheVersionString) {
  EXPECT_EQ(std::to_string(INSTGEN_VERSION_MAJOR) + "." + std::to_string(INSTGEN_VERSION_MINOR) +
                "." + std::to_string(INSTGEN_VERSION_PATCH),
            instgen::version);
}
