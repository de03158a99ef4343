// SPDX-License-Identifier: GPL-3.0-or-later
// Test driver: one application object for every test, on Qt's offscreen platform so
// that window tests need no display.
#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
