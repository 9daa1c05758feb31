// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest entry for tests that need a QApplication (offscreen in CTest).
#include "MessageDialog.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

bool PoolThreadsRemain()
{
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "Thread (pooled)")
            return true;
    }
    return false;
}

// Qt joins its pool threads (the raster engine paints with them) when the application goes, but
// each frees its thread data only on its way out of the kernel thread. The leak check at exit
// must not run before they are gone, or it reports that data as lost.
void WaitForPoolThreadsToEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PoolThreadsRemain() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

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
    WaitForPoolThreadsToEnd();
    return result;
}
