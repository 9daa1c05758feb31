// SPDX-License-Identifier: GPL-2.0-or-later
// Event messages: bytes as EventMessages.xml, read at start-up.
#include "EventOutput.h"
#include "FuzzSupport.h"
#include "Message.h"

#include <QCoreApplication>
#include <cstdlib>

// A static application object outlives every input. The event messages file points into the work
// folder once, and every message box gets the answer mrOk, so a broken file never waits for a
// user.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    quenda::profiles::SetEventMessagesFile(quenda::fuzz::WorkPath(QStringLiteral("EventMessages.xml")));
    quenda::platform::SetMessageResponder([](const quenda::platform::MessageRequest &) {
        return quenda::platform::MessageAnswer{quenda::platform::mrOk, false};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace profiles = quenda::profiles;
    // Each input overwrites the same file before the messages are loaded again from it.
    quenda::fuzz::WriteInput(profiles::EventMessagesFile(), data, size);
    profiles::LoadEventMessages();
    // Every event has a definition afterwards, read or built in.
    for (int id = 0; id < profiles::kEventCount; ++id) {
        const profiles::TEventMessage &message = profiles::EventMessage(id);
        // A message type outside 0..4 aborts, and the fuzzer reports that as a crash.
        if (static_cast<int>(message.MsgType) < 0 || static_cast<int>(message.MsgType) > 4)
            std::abort();
    }
    return 0;
}
