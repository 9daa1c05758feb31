// SPDX-License-Identifier: GPL-2.0-or-later
// Shows the file requester or one of its dialogs, for listening with the AT-SPI tools:
//   a11y_requester_driver [requester|sort|rename]
#include "RenameFileName.h"
#include "Requester.h"
#include "SortRequester.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("requester");
    if (which == QLatin1String("sort")) {
        quenda::editor::TSortRequester_fo dialog(nullptr, 0, true);
        return dialog.exec();
    }
    if (which == QLatin1String("rename")) {
        quenda::editor::TRenameFileNameForm dialog;
        dialog.SetFileName(QStringLiteral("bericht.txt"));
        return dialog.exec();
    }
    quenda::editor::TRequester_fr requester;
    requester.setWindowTitle(QStringLiteral("Quenda"));
    requester.resize(700, 500);
    requester.show();
    return app.exec();
}
