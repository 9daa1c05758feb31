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

volatile std::sig_atomic_t g_stopSignal = 0;

// Only async-signal-safe calls: the engine's stop request is a lock-free atomic, write() is safe.
void OnStopSignal(int signal)
{
    g_stopSignal = signal;
    quenda::engine::TBurnFunctionality::RequestStop();
    static const char interrupt[] =
        "\nquenda-burn: Strg+C: der Vorgang wird abgebrochen. Ein zweites Strg+C beendet das Programm sofort.\n";
    static const char terminate[] = "\nquenda-burn: SIGTERM: der Vorgang wird abgebrochen.\n";
    const char *text = signal == SIGINT ? interrupt : terminate;
    const size_t length = signal == SIGINT ? sizeof interrupt - 1 : sizeof terminate - 1;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);
}

void InstallStopSignals()
{
    struct sigaction action
    {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The second signal of a kind ends the program at once. No SA_RESTART: a question waiting on
    // the terminal returns and takes its safe answer.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The command's exit code, with what a stop signal did to it said.
int AfterStop(int code, quenda::cli::TConsoleOutput &output)
{
    using namespace quenda::cli;
    const int signal = g_stopSignal;
    if (signal == 0)
        return code;
    if (code == ExitOk) {
        output.Line(QStringLiteral("quenda-burn: Der Vorgang wurde trotz des Abbruchs vollständig abgeschlossen."));
        return code;
    }
    // Burnt, with only the write-back of the counter failed: that is not what the stop did.
    if (code == ExitSaveFailed)
        return code;
    output.Line(QStringLiteral("quenda-burn: Der Vorgang wurde durch %1 abgebrochen.")
                    .arg(signal == SIGINT ? QStringLiteral("Strg+C (SIGINT)") : QStringLiteral("das Signal SIGTERM")));
    return ExitUserAbort;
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

    // Before the library starts, so that nothing of it runs without the stop reaching it.
    InstallStopSignals();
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

    // The library runs a burn on this thread and calls back only through the abort and idle
    // callbacks, which see the stop request; the engine's own disc wait runs the event loop.
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &application, [&engine] {
        if (!engine::TBurnFunctionality::StopRequested())
            return;
        engine.SetAbortFlag(true);
        if (engine.IsWaitingForDisc())
            engine.CancelWaitForDisc();
    });
    stopPoll.start(100);

    int code = cli::ExitOk;
    switch (options.action) {
    case cli::Action::ListRecorders:
        code = cli::ListRecorders(context);
        break;
    case cli::Action::Erase:
        code = cli::Erase(context, options);
        break;
    default:
        code = cli::Burn(context, options);
        break;
    }
    return AfterStop(code, output);
}

} // namespace

int main(int argc, char *argv[])
{
    const int code = Run(argc, argv);
    // The erase thread is a QThread: detached, it may still be on its way out.
    quenda::platform::WaitForOtherThreadsToEnd(std::chrono::seconds(5));
    return code;
}
