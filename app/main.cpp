// SPDX-License-Identifier: GPL-2.0-or-later
#include "Main.h"

#include "AccessibleWidgets.h"
#include "MessageDialog.h"
#include "OpenProjectThread.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <string_view>

namespace {

bool AsksForHelpOrVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer in a terminal without a display too; they open no window.
    if (AsksForHelpOrVersion(argc, argv))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication application(argc, argv);
    quenda::platform::InstallAccessibleWidgets();
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENDA_VERSION));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // German texts in Qt's own dialogs (file dialogs, context menus) and in --help.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Daten-CDs und -DVDs zusammenstellen und brennen"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("Projektdatei"),
                                 QStringLiteral("Quenda-Projekt (.qpr), das beim Start geöffnet wird."),
                                 QStringLiteral("[Projektdatei]"));
    parser.process(application); // ends the program on --help, --version and unknown options
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs("quenda: Es kann nur eine Projektdatei geöffnet werden.\n", stderr);
        return 1;
    }

    quenda::platform::InstallMessageBoxPresenter();

    quenda::app::TMainForm mainForm;
    if (mainForm.TerminationRequested())
        return 1;
    mainForm.show();
    // Opened once the window is up, so the wait dialog and any message have their parent.
    if (!files.isEmpty())
        QTimer::singleShot(0, &mainForm, [&mainForm, file = files.first()] { mainForm.OpenProjectFile(file); });
    const int result = QApplication::exec();
    // Project openings the user gave up may still be running.
    quenda::app::TOpenProjectThread::WaitForAbandoned();
    return result;
}
