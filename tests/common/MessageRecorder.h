// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "MessageDialog.h"

#include <QStringList>
#include <deque>

namespace quenda::test {

// Answers every message box from a queue of answers (OK/first button when empty) and keeps
// what was asked.
class MessageRecorder
{
public:
    MessageRecorder()
        : m_scope([this](const platform::MessageRequest &request) {
            requests.push_back(request);
            platform::MessageAnswer answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else {
                answer.result = (request.buttons & platform::mbOK) ? platform::mrOk : platform::mrYes;
            }
            return answer;
        })
    {}

    void Answer(int result, bool checked = false) { answers.push_back({result, checked}); }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto &request : requests)
            texts << request.text;
        return texts;
    }

    std::vector<platform::MessageRequest> requests;
    std::deque<platform::MessageAnswer> answers;

private:
    platform::ScopedMessageResponder m_scope;
};

} // namespace quenda::test
