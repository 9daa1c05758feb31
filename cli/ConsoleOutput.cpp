// SPDX-License-Identifier: GPL-2.0-or-later
#include "ConsoleOutput.h"

#include <algorithm>

namespace quenda::cli {

namespace {
// With 40 characters, each mark of the bar stands for 2.5 %.
constexpr int kBarWidth = 40;
}

TConsoleOutput::TConsoleOutput(std::FILE *stream, bool terminal) : m_stream(stream), m_terminal(terminal) {}

TConsoleOutput::~TConsoleOutput()
{
    // Clears a bar left on the line so the terminal is not left with half a line.
    ClearBar();
}

void TConsoleOutput::ClearBar()
{
    if (!m_barShown)
        return;
    // A carriage return followed by the ANSI erase-to-end-of-line sequence.
    std::fputs("\r\033[K", m_stream);
    m_barShown = false;
}

void TConsoleOutput::Line(const QString &text)
{
    ClearBar();
    std::fputs(text.toUtf8().constData(), m_stream);
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
    // A bar cut off by a line comes back below it.
    if (m_terminal && m_percent >= 0 && m_percent < 100)
        Progress(m_percent);
}

void TConsoleOutput::Prompt(const QString &text)
{
    ClearBar();
    std::fputs(text.toUtf8().constData(), m_stream);
    std::fflush(m_stream);
}

void TConsoleOutput::ResetProgress()
{
    ClearBar();
    m_percent = -1;
    m_lastStep = 0;
}

void TConsoleOutput::Progress(int percent)
{
    percent = std::clamp(percent, 0, 100);
    // A new copy starts again from zero.
    if (percent < m_percent)
        m_lastStep = 0;
    m_percent = percent;
    if (m_terminal) {
        // Example: 37 % gives 37 × 40 / 100 = 14 '#' and 26 '-'. The percentage is right-aligned
        // in three characters.
        const int filled = percent * kBarWidth / 100;
        const QString bar = QStringLiteral("\r[%1%2] %3 %")
                                .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
                                .arg(percent, 3);
        std::fputs(bar.toUtf8().constData(), m_stream);
        std::fflush(m_stream);
        m_barShown = true;
        // At 100 the line is closed and the bar no longer counts as shown, so the next Line leaves
        // it on screen.
        if (percent == 100) {
            std::fputc('\n', m_stream);
            m_barShown = false;
        }
        return;
    }
    // Example: 37 rounds down to 30, which is printed only when it exceeds the last printed step.
    // Each tenth therefore appears once, and 0 never does.
    const int step = percent / 10 * 10;
    if (step > m_lastStep) {
        m_lastStep = step;
        std::fprintf(m_stream, "Fortschritt: %d %%\n", step);
        std::fflush(m_stream);
    }
}

} // namespace quenda::cli
