// SPDX-License-Identifier: GPL-2.0-or-later
#include "Main.h"

#include "MessageDialog.h"
#include "OpenProjectThread.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // German texts in Qt's own dialogs (file dialogs, context menus).
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    quenda::platform::InstallMessageBoxPresenter();

    quenda::app::TMainForm mainForm;
    if (mainForm.TerminationRequested())
        return 1;
    mainForm.show();
    const int result = QApplication::exec();
    // Project openings the user gave up may still be running.
    quenda::app::TOpenProjectThread::WaitForAbandoned();
    return result;
}
