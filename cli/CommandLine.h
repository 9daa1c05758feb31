// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quenda::cli {

// Exit codes; the burn result codes of the recording library (1 to 7) pass through unchanged.
enum ExitCode : int
{
    ExitOk = 0,
    ExitBurnFailed = 3,     // NEROAPI_BURN_FAILED, also for results the library does not name
    ExitUserAbort = 6,      // NEROAPI_BURN_USER_ABORT, also a question answered "Nein"/"Abbrechen"
    ExitUsage = 64,         // bad arguments
    ExitNothingToBurn = 65, // every file of the compilation is gone
    ExitNoProject = 66,     // the project file cannot be read
    ExitUnavailable = 69,   // no recording library, or no suitable recorder
    ExitSaveFailed = 73,    // burnt, but the project file could not be written back
    ExitEraseFailed = 74,
};

enum class Action
{
    Burn,
    ListRecorders,
    Erase,
    Help,
    Version,
};

struct Options
{
    Action action = Action::Burn;
    QString project;
    QString recorder;
    QString imageFile;
    int eraseMode = 0; // 0 quick, 1 entire, as the engine counts them
    bool yes = false;
    // Erasing a disc that holds data is never part of --yes.
    bool eraseWrittenDisc = false;
    int waitForDiscSeconds = -1; // -1: the default (bounded only when nobody can answer)
};

// How long a disc is waited for when nobody can insert one, unless --wait-for-disc says otherwise.
constexpr int kDefaultDiscWaitSeconds = 120;

struct ParseResult
{
    std::optional<Options> options;
    QString error; // German, when options is empty
};

ParseResult ParseCommandLine(const QStringList &arguments);

QString UsageLine();
QString HelpText();

} // namespace quenda::cli
