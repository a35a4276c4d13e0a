// A test whose prerequisite is missing (a display, the show, the release) is skipped outside CI,
// saying which; in CI (CI=true) nothing may skip unseen, so there it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool runningInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

#define PREREQUISITE_MISSING(why)   \
    do {                            \
        if (runningInCi()) {        \
            FAIL() << why;          \
        } else {                    \
            GTEST_SKIP() << why;    \
        }                           \
    } while (false)
