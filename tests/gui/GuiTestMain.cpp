#include "fakes/OwnDesktop.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The window's tests run without a display unless one is asked for, and keep their settings in a
// folder of their own, never the user's.
int main(int argc, char** argv)
{
    QTemporaryDir config;
    if (!padwright::test::UseOwnDesktop(config))
        return 2;

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
