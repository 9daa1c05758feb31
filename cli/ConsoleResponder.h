// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "MessageDialog.h"

#include <QHash>
#include <QString>
#include <cstdio>

namespace quenda::cli {

class TConsoleOutput;

// Answers the program's message boxes on the console: every message goes to standard error; a
// question is answered with yes (--yes), asked on the terminal, or given the safe answer.
class TConsoleResponder
{
public:
    enum class Mode
    {
        AnswerYes,
        AskTerminal,
        SafeAnswer,
    };
    TConsoleResponder(Mode mode, TConsoleOutput &output, std::FILE *input = stdin);
    platform::MessageAnswer Answer(const platform::MessageRequest &request);

    // A question was answered with something other than yes or OK since the last reset.
    bool Declined() const { return m_declined; }
    void ResetDeclined() { m_declined = false; }
    // How often one question may be answered automatically with yes; a burn of n copies may
    // rightly ask n times.
    void SetRepeatLimit(int limit) { m_repeatLimit = limit; }
    // --erase-written-disc: a question whose yes destroys data is answered yes; --yes alone
    // answers it no.
    void SetEraseWrittenDisc(bool allowed) { m_eraseWrittenDisc = allowed; }

    // The safe answer of a button set: No, else Cancel, else Abort, else the only button there is.
    static int SafeResult(platform::TMsgDlgButtons buttons);
    static int YesResult(platform::TMsgDlgButtons buttons);
    // "[j]a/[n]ein/[a]bbrechen"
    static QString ButtonPrompt(platform::TMsgDlgButtons buttons);
    static QString PlainCaption(int result);

private:
    int AskOnTerminal(const platform::MessageRequest &request);

    Mode m_mode;
    TConsoleOutput &m_output;
    std::FILE *m_input;
    bool m_declined = false;
    int m_repeatLimit = 3;
    bool m_eraseWrittenDisc = false;
    QHash<QString, int> m_asked;
};

} // namespace quenda::cli
