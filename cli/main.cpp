// SPDX-License-Identifier: GPL-2.0-or-later
// quenda-burn: the disc engine of Quenda without windows.
#include "BurnFunctionality.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleHost.h"
#include "ConsoleOutput.h"
#include "ConsoleResponder.h"
#include "FileInfo.h"
#include "MessageDialog.h"
#include "ThreadExit.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
    // A second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

int Run(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENDA_VERSION));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    using namespace quenda;
    const cli::ParseResult parsed = cli::ParseCommandLine(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fprintf(stderr, "quenda-burn: %s\n%s\n„quenda-burn --help“ zeigt alle Optionen.\n",
                     parsed.error.toUtf8().constData(), cli::UsageLine().toUtf8().constData());
        return cli::ExitUsage;
    }
    const cli::Options &options = *parsed.options;
    if (options.action == cli::Action::Help) {
        std::fputs(cli::HelpText().toUtf8().constData(), stdout);
        return cli::ExitOk;
    }
    if (options.action == cli::Action::Version) {
        std::printf("quenda-burn %s\n", QUENDA_VERSION);
        return cli::ExitOk;
    }

    cli::TConsoleOutput output(stderr, isatty(STDERR_FILENO) == 1);
    const auto mode = options.yes                 ? cli::TConsoleResponder::Mode::AnswerYes
                      : isatty(STDIN_FILENO) == 1 ? cli::TConsoleResponder::Mode::AskTerminal
                                                  : cli::TConsoleResponder::Mode::SafeAnswer;
    cli::TConsoleResponder responder(mode, output);
    platform::ScopedMessageResponder messages(
        [&responder](const platform::MessageRequest &request) { return responder.Answer(request); });
    static model::TFileDetails details; // type names of entries the burn refreshes

    cli::TConsoleHost host(output, options.yes);
    engine::TBurnFunctionality engine(&host);
    host.SetEngine(&engine, isatty(STDIN_FILENO) == 1);
    cli::TCommandContext context{output, responder, host, engine};

    // Ctrl+C stops a burn through the engine's abort flag, which the library polls.
    std::signal(SIGINT, OnInterrupt);
    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, &application, [&engine] {
        if (!g_interrupted)
            return;
        engine.SetAbortFlag(true);
        if (engine.IsWaitingForDisc())
            engine.CancelWaitForDisc();
    });
    interruptPoll.start(100);

    switch (options.action) {
    case cli::Action::ListRecorders:
        return cli::ListRecorders(context);
    case cli::Action::Erase:
        return cli::Erase(context, options);
    default:
        return cli::Burn(context, options);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const int code = Run(argc, argv);
    // The erase thread is a QThread: detached, it may still be on its way out.
    quenda::platform::WaitForOtherThreadsToEnd(std::chrono::seconds(5));
    return code;
}
