// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest entry for tests that need a QApplication (offscreen in CTest).
#include "MessageDialog.h"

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
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    quenda::platform::InstallMessageBoxPresenter();
    return RUN_ALL_TESTS();
}
