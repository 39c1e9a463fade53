#include <gtest/gtest.h>

TEST(AppLogPlaceholder, Builds) { SUCCEED(); }
