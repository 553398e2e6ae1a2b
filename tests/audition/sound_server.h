#pragma once

// The test sound server for the Google Test cases (support/sound_server.h), and a visible skip
// where it was not started.

#include "support/sound_server.h"

#include <gtest/gtest.h>

// Skips the test, visibly, when no test sound server was started.
#define QUORVANE_NEED_SOUND_SERVER(sink)                                                        \
    const std::optional<::quorvane::test::TestSink> sink = ::quorvane::test::test_sink();     \
    if (!sink) GTEST_SKIP() << "no test sound server: scripts/test starts one (PulseAudio with " \
                               "a null sink) for this test"
