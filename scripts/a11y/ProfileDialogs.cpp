// SPDX-License-Identifier: GPL-2.0-or-later
// Shows one dialog of the profiles folder, for hearing it under the AT-SPI harness:
//   a11y_profile_dialogs manager|create|events|event-box
#include "ProfileDialogs.h"

#include "AskNoMoreBox.h"
#include "CreateProfile.h"
#include "EventOutput.h"
#include "ProfileSettings.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

using namespace quenda::profiles;

// The first argument picks the dialog: create, events or event-box. A missing or unknown argument
// shows the profile manager.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("manager");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quenda"));
    TProfileDialogs dialogs(&window);
    // Event messages and user settings are loaded before any dialog opens, and freed only after it
    // closes.
    LoadEventMessages();
    LoadUserSettings(&window);
    window.show();

    if (which == QLatin1String("create")) {
        TCreateProfileForm form(&window);
        form.exec();
    } else if (which == QLatin1String("events")) {
        dialogs.ShowEventSettings(0);
    } else if (which == QLatin1String("event-box")) {
        // The ask-no-more box is built from event message 3 with Yes and No buttons, parented to
        // the main window.
        quenda::platform::MessageRequest request;
        request.text = EventMessage(3).Text;
        request.type = EventMessage(3).MsgType;
        request.buttons = quenda::platform::mbYes | quenda::platform::mbNo;
        request.defaultResult = quenda::platform::mrOk;
        request.parent = &window;
        CreateAskNoMoreDialog(request)->exec();
    } else {
        dialogs.ShowProfileManager();
    }
    // Every dialog above is modal, so cleanup runs only once it has closed.
    FreeCurrentProfile();
    FreeEventMessages();
    return 0;
}
