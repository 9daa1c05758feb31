// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnHost.h"
#include "WaitCD.h"

#include <QPointer>

class QWidget;

namespace quenda::engine {

class TBurnFunctionality;

// The engine's windows, owned by the main window: the image file name, the library's waiting
// window, the track choice and the erase progress.
class TEngineDialogs : public IEngineDialogs
{
public:
    TEngineDialogs(TBurnFunctionality *engine, QWidget *owner);
    ~TEngineDialogs() override;

    std::optional<QString> AskImageFileName() override;
    void ShowWaitCdWindow(const QString &text) override;
    void CloseWaitCdWindow() override;
    int ChooseSessionTrack(const QVector<TTrackRow> &rows) override;
    void RunEraseProgress(int estimatedSeconds, QThread &thread) override;

    TWaitCDForm *WaitCdWindow() const { return m_waitCd; }

private:
    TBurnFunctionality *m_engine;
    QPointer<QWidget> m_owner;
    QPointer<TWaitCDForm> m_waitCd;
};

} // namespace quenda::engine
