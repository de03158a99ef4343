// SPDX-License-Identifier: GPL-3.0-or-later
// Test driver: one application object for every test, on Qt's offscreen platform so
// that window tests need no display, and the kit's texts in the language the
// environment chooses, as a program's main() has them.
#include "platform/Application.h"
#include "platform/Language.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    platform::chooseLanguage();
    platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
