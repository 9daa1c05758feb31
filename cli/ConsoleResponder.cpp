// SPDX-License-Identifier: GPL-2.0-or-later
#include "ConsoleResponder.h"

#include "BurnFunctionality.h"
#include "ConsoleOutput.h"

#include <QStringList>
#include <array>
#include <cerrno>
#include <poll.h>

namespace quenda::cli {

using namespace platform;

namespace {

// Ties a button to its modal result, the letter that chooses it, and the prompt text in which the
// letter is bracketed.
struct ButtonKey
{
    TMsgDlgBtn button;
    int result;
    QChar key;
    const char *prompt;
};

// Keys are unique so that one letter always means one answer.
constexpr std::array<ButtonKey, 11> kKeys{{
    {mbYes, mrYes, u'j', "[j]a"},
    {mbNo, mrNo, u'n', "[n]ein"},
    {mbOK, mrOk, u'o', "[o]k"},
    {mbCancel, mrCancel, u'a', "[a]bbrechen"},
    {mbAbort, mrAbort, u'b', "a[b]brechen"},
    {mbRetry, mrRetry, u'w', "[w]iederholen"},
    {mbIgnore, mrIgnore, u'i', "[i]gnorieren"},
    {mbAll, mrAll, u'l', "a[l]le"},
    {mbNoToAll, mrNoToAll, u'k', "nein für alle ([k])"},
    {mbYesToAll, mrYesToAll, u'e', "ja für all[e]"},
    {mbHelp, mrHelp, u'h', "[h]ilfe"},
}};

// A question offers a choice; a message with a single button only informs.
bool IsQuestion(TMsgDlgButtons buttons)
{
    // Only buttons listed in kKeys are counted.
    int count = 0;
    for (const ButtonKey &key : kKeys)
        count += (buttons & key.button) ? 1 : 0;
    return count > 1;
}

// Until a line can be read, or a stop was asked for: the stop's signal may come just before the
// read begins, and would not end it then.
bool WaitForLine(std::FILE *input)
{
    pollfd ready{fileno(input), POLLIN, 0};
    while (!engine::TBurnFunctionality::StopRequested()) {
        // Waits in 100 ms slices so that a stop is noticed within a tenth of a second. An
        // interrupted poll simply loops again, and any other error lets the read run and fail by
        // itself.
        const int result = poll(&ready, 1, 100);
        if (result > 0 || (result < 0 && errno != EINTR))
            return true; // the read says what it is
    }
    return false;
}

} // namespace

TConsoleResponder::TConsoleResponder(Mode mode, TConsoleOutput &output, std::FILE *input)
    : m_mode(mode), m_output(output), m_input(input)
{
    // Unbuffered, nothing waits in the stream that the wait for a line would not see.
    if (m_mode == Mode::AskTerminal)
        std::setvbuf(m_input, nullptr, _IONBF, 0);
}

int TConsoleResponder::SafeResult(TMsgDlgButtons buttons)
{
    // The first offered button in this order wins, so Yes|No|Cancel gives mrNo. With none of them,
    // OK gives mrOk; otherwise the result is mrCancel even when Cancel was not offered.
    for (TMsgDlgBtn button : {mbNo, mbCancel, mbAbort, mbNoToAll}) {
        if (buttons & button)
            return ModalResultOfButton(button);
    }
    return (buttons & mbOK) ? mrOk : mrCancel;
}

int TConsoleResponder::YesResult(TMsgDlgButtons buttons)
{
    // The first offered button in this order wins, so Abort|Retry|Ignore gives mrRetry. With none
    // of them, the safe answer is used.
    for (TMsgDlgBtn button : {mbYes, mbOK, mbYesToAll, mbAll, mbRetry}) {
        if (buttons & button)
            return ModalResultOfButton(button);
    }
    return SafeResult(buttons);
}

QString TConsoleResponder::ButtonPrompt(TMsgDlgButtons buttons)
{
    // Prompts follow the table order, so Yes|No becomes "[j]a/[n]ein".
    QStringList parts;
    for (const ButtonKey &key : kKeys) {
        if (buttons & key.button)
            parts << QString::fromUtf8(key.prompt);
    }
    return parts.join(QLatin1Char('/'));
}

QString TConsoleResponder::PlainCaption(int result)
{
    QString caption = ButtonCaption(result);
    // ButtonCaption marks accelerator keys with '&', which would look out of place in console
    // text.
    caption.remove(QLatin1Char('&'));
    return caption;
}

MessageAnswer TConsoleResponder::Answer(const MessageRequest &request)
{
    const QString caption = request.caption.isEmpty() ? MessageTypeCaption(request.type) : request.caption;
    m_output.Line(QStringLiteral("%1: %2").arg(caption, request.text));
    MessageAnswer answer;
    // A message with one or no listed button is answered at once, and only a result outside the
    // yes-like group marks it declined.
    if (!IsQuestion(request.buttons)) {
        answer.result = YesResult(request.buttons);
        return answer;
    }
    // The branches are checked in order: a stop first, then a destroying question under plain
    // --yes, then --erase-written-disc, then the terminal, and finally the repeat-limited
    // automatic answer.
    if (engine::TBurnFunctionality::StopRequested()) {
        // After a stop no answer may carry the work on (an erase, a burn despite missing files).
        answer.result = SafeResult(request.buttons);
        m_output.Line(QStringLiteral("Abgebrochen: die sichere Antwort „%1“ gilt.").arg(PlainCaption(answer.result)));
    } else if (request.destroysData && m_mode == Mode::AnswerYes && !m_eraseWrittenDisc) {
        answer.result = SafeResult(request.buttons);
        m_output.Line(QStringLiteral("Antwort: %1. --yes löscht keine Disk, die Daten enthält; das erlaubt nur die "
                                     "Option --erase-written-disc.")
                          .arg(PlainCaption(answer.result)));
    } else if (request.destroysData && m_eraseWrittenDisc) {
        // The counter is keyed by the exact question text and shared with the branch below, so one
        // limit covers both.
        const int asked = ++m_asked[request.text];
        answer.result = asked <= m_repeatLimit ? YesResult(request.buttons) : SafeResult(request.buttons);
        m_output.Line(QStringLiteral("Antwort (--erase-written-disc): %1").arg(PlainCaption(answer.result)));
    } else if (m_mode == Mode::AskTerminal) {
        answer.result = AskOnTerminal(request);
    } else {
        // Questions that keep coming back ("insert another disc?", asked in turn with "insert the
        // disc") would loop for ever on an automatic yes.
        const int asked = ++m_asked[request.text];
        // Example: with a limit of 3, the fourth time the same text is asked it gets the safe
        // answer instead of yes.
        if (m_mode == Mode::AnswerYes && asked <= m_repeatLimit) {
            answer.result = YesResult(request.buttons);
            m_output.Line(QStringLiteral("Antwort (--yes): %1").arg(PlainCaption(answer.result)));
        } else {
            answer.result = SafeResult(request.buttons);
            m_output.Line(m_mode == Mode::AnswerYes
                              ? QStringLiteral("Dieselbe Frage zum %1. Mal: die sichere Antwort „%2“ gilt.")
                                    .arg(asked)
                                    .arg(PlainCaption(answer.result))
                              : QStringLiteral("Kein Terminal für eine Rückfrage: die sichere Antwort „%1“ gilt.")
                                    .arg(PlainCaption(answer.result)));
        }
    }
    // Any answer outside the yes-like group marks the run as declined, which Burn reads to tell a
    // refusal from an empty burn.
    if (answer.result != mrYes && answer.result != mrOk && answer.result != mrYesToAll && answer.result != mrAll)
        m_declined = true;
    return answer;
}

int TConsoleResponder::AskOnTerminal(const MessageRequest &request)
{
    const QString prompt = ButtonPrompt(request.buttons) + QStringLiteral("? ");
    for (;;) {
        m_output.Prompt(prompt);
        char buffer[256];
        // A stop, end of input or a read error ends the question with the safe answer.
        if (!WaitForLine(m_input) || !std::fgets(buffer, sizeof buffer, m_input)) {
            const int safe = SafeResult(request.buttons);
            m_output.Line((engine::TBurnFunctionality::StopRequested()
                               ? QStringLiteral("Abgebrochen: die sichere Antwort „%1“ gilt.")
                               : QStringLiteral("Keine Eingabe: die sichere Antwort „%1“ gilt."))
                              .arg(PlainCaption(safe)));
            return safe;
        }
        // A reply is accepted as the bracketed letter or as the whole caption, case-insensitively,
        // and only for an offered button. An empty reply matches nothing and asks again.
        const QString reply = QString::fromUtf8(buffer).trimmed().toLower();
        for (const ButtonKey &key : kKeys) {
            if ((request.buttons & key.button) && !reply.isEmpty() &&
                (reply == key.key || reply == PlainCaption(key.result).toLower()))
                return key.result;
        }
        // The question repeats until a valid answer comes or the input ends.
        m_output.Line(QStringLiteral("Bitte antworten Sie mit einem der Buchstaben in Klammern."));
    }
}

} // namespace quenda::cli
