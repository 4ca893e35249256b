// Builder results in tests: ASSERT_TRUE(succeeded(step(...))) reports the
// step's reason when it fails.
#pragma once
#include <gtest/gtest.h>

#include "builder/build_result.h"

template <typename Result>
::testing::AssertionResult succeeded(const Result& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << result.error();
}
