// Skips that continuous integration turns into failures: a test that cannot run there is not a pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// CI systems set CI=true; .ci/run does too. Any other value, or none, is a developer's machine.
inline bool InCi(const char* ci) { return ci != nullptr && std::strcmp(ci, "true") == 0; }
inline bool InCi() { return InCi(std::getenv("CI")); }

// Skips the test with the message on a developer's machine; under CI=true
// fails it with the same message, so that data or tools CI lacks cannot
// leave a run all green. The message may be a chain of << operands.
#define SKIP_OR_FAIL_IN_CI(message)                                   \
  do {                                                                \
    if (InCi())                                                       \
      FAIL() << message << " (a failure, not a skip, under CI=true)"; \
    else                                                              \
      GTEST_SKIP() << message;                                        \
  } while (false)
