// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest entry for tests that need a QApplication (offscreen in CTest).
#include "MessageDialog.h"
#include "ThreadExit.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time happens without CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    int result = 0;
    {
        QApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        quenda::platform::InstallMessageBoxPresenter();
        result = RUN_ALL_TESTS();
    }
    // Qt's threads (the raster engine paints with a pool) finish leaving after the application.
    quenda::platform::WaitForOtherThreadsToEnd(std::chrono::seconds(10));
    return result;
}
