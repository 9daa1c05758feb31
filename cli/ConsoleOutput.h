// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <cstdio>

namespace quenda::cli {

// Everything the user reads goes to standard error. On a terminal progress is one bar that is
// redrawn in place; elsewhere (screen readers, logs) it is a plain line every 10 %.
class TConsoleOutput
{
public:
    explicit TConsoleOutput(std::FILE *stream = stderr, bool terminal = false);
    ~TConsoleOutput();
    TConsoleOutput(const TConsoleOutput &) = delete;
    TConsoleOutput &operator=(const TConsoleOutput &) = delete;

    void Line(const QString &text);
    // Text without a line end, waiting for the answer.
    void Prompt(const QString &text);
    void Progress(int percent);
    // The next run of progress starts from the beginning.
    void ResetProgress();

private:
    void ClearBar();

    std::FILE *m_stream;
    bool m_terminal;
    bool m_barShown = false;
    int m_percent = -1;
    int m_lastStep = 0;
};

} // namespace quenda::cli
