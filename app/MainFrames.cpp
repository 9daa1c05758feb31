// SPDX-License-Identifier: GPL-2.0-or-later
// The frames of the main window: which one is made when, which one follows which, and what
// showing one changes in the window.
#include "AccessibleWidgets.h"
#include "Burn.h"
#include "BurnStructure.h"
#include "EngineRecorderChoice.h"
#include "ExpContinue.h"
#include "ExpSettings.h"
#include "FrameNames.h"
#include "Image.h"
#include "Main.h"
#include "Requester.h"
#include "Start.h"

#include <QAction>
#include <QMenuBar>
#include <QStackedWidget>

namespace quenda::app {

// Each factory runs when EnsureFrame first needs its frame, reading m_recorderChoice and
// m_burnFunctionality at that time; FormCreate makes both before registering.
void TMainForm::RegisterTaskFrames()
{
    RegisterFrame(kEditorFrame, [](TMainForm &form) -> std::unique_ptr<QWidget> {
        return std::make_unique<editor::TBurnStructure_fr>(form);
    });
    RegisterFrame(kRequesterFrame,
                  [](TMainForm &) -> std::unique_ptr<QWidget> { return std::make_unique<editor::TRequester_fr>(); });
    RegisterFrame(kExpSettingsFrame, [](TMainForm &form) -> std::unique_ptr<QWidget> {
        return std::make_unique<settings::TExpSettings_fr>(&form, form.m_recorderChoice.get());
    });
    RegisterFrame(kImageFrame, [](TMainForm &form) -> std::unique_ptr<QWidget> {
        return std::make_unique<settings::TImage_fr>(&form, form.m_recorderChoice.get());
    });
    // Connecting inside the factory gives every burn frame its signals, including one made again
    // after FreeFrame.
    RegisterFrame(kBurnFrame, [](TMainForm &form) -> std::unique_ptr<QWidget> {
        auto frame = std::make_unique<engine::TBurn_fr>(form.m_burnFunctionality.get());
        form.ConnectBurnFrame(frame.get());
        return frame;
    });
    RegisterFrame(kContinueFrame, [](TMainForm &form) -> std::unique_ptr<QWidget> {
        return std::make_unique<settings::TExpContinue_fr>(&form);
    });
}

void TMainForm::ConnectRequester(editor::TRequester_fr *requester)
{
    if (!requester)
        return;
    // Closing only acts while the requester is the frame on screen.
    connect(requester, &editor::TRequester_fr::CloseRequested, this, [this] {
        if (m_currentFrameName == kRequesterFrame)
            HideRequester();
    });
    // Files are dropped while busy, and also when no editor exists or it takes no file drops.
    connect(requester, &editor::TRequester_fr::AddFilesRequested, this, [this](const QStringList &paths) {
        if (BurnOrEraseRunning())
            return;
        if (auto *target = dynamic_cast<IFileDropTarget *>(Frame(kEditorFrame)))
            target->AddFiles(paths);
    });
}

// Like Requester and BurnFrame: nullptr when the frame is not made or was freed; none of them
// makes it.
editor::TBurnStructure_fr *TMainForm::Editor() const
{
    return dynamic_cast<editor::TBurnStructure_fr *>(Frame(kEditorFrame));
}

editor::TRequester_fr *TMainForm::Requester() const
{
    return dynamic_cast<editor::TRequester_fr *>(Frame(kRequesterFrame));
}

engine::TBurn_fr *TMainForm::BurnFrame() const
{
    return dynamic_cast<engine::TBurn_fr *>(Frame(kBurnFrame));
}

void TMainForm::MergeMenus(QWidget *frame, bool merge)
{
    // Frames without IFrameMenus have no menus to merge; removal takes each menu's action back out
    // of the menu bar.
    auto *provider = dynamic_cast<IFrameMenus *>(frame);
    if (!provider)
        return;
    for (QMenu *menu : provider->FrameMenus()) {
        if (merge)
            menuBar()->addMenu(menu);
        else
            menuBar()->removeAction(menu->menuAction());
    }
}

void TMainForm::ShowFrame(QWidget *frame)
{
    if (!frame)
        return;
    // The old frame is hidden, disabled, stripped of its menus and taken out of the stack and its
    // parent, but m_frames still owns it; showing the same frame again skips this and redoes the
    // rest.
    if (m_currentFrame && m_currentFrame != frame) {
        m_currentFrame->hide();
        {
            // One "sensitive" change for every widget inside (a combo box alone has ten) is
            // what a screen reader would have to work through before the new frame's focus.
            platform::TSilentAccessibility silent;
            m_currentFrame->setEnabled(false);
        }
        MergeMenus(m_currentFrame, false);
        m_frameHost->removeWidget(m_currentFrame);
        m_currentFrame->setParent(nullptr);
    }
    // A frame new from EnsureFrame, or one taken out when it was left, enters the stack here.
    if (m_frameHost->indexOf(frame) < 0)
        m_frameHost->addWidget(frame);
    // Undoes the disabling done when it was last left.
    frame->setEnabled(true);
    m_frameHost->setCurrentWidget(frame);
    frame->show();
    m_currentFrame = frame;
    m_currentFrameName = frame->objectName();
    UpdateCommands();

    const bool isEditor = m_currentFrameName == kEditorFrame;
    // Only the editor accepts drops; the editor and the requester merge their menus while shown.
    setAcceptDrops(isEditor);
    if (isEditor || m_currentFrameName == kRequesterFrame)
        MergeMenus(frame, true);
    // The editor is filled from the project once per setting of m_editorNeedsInit, which
    // ShowNextFrame sets before showing a fresh editor.
    if (isEditor && m_editorNeedsInit) {
        m_editorNeedsInit = false;
        if (editor::TBurnStructure_fr *editor = Editor())
            editor->InitFromProject();
        ShowDiscStatus(-1);
    }
    platform::FocusFirstControl(frame);
    // Every showing of the burn frame schedules a burn; StartBurnLater skips it when another frame
    // is current or a burn already runs by then.
    if (m_currentFrameName == kBurnFrame)
        StartBurnLater();
}

void TMainForm::ShowNamedFrame(const QString &name)
{
    ShowFrame(EnsureFrame(name));
}

void TMainForm::ShowNextFrame(const QString &currentName)
{
    if (RefuseWhileBusy())
        return;
    // Express goes start, editor, express settings, burn, continue; professional goes start,
    // editor, burn, then a fresh editor; image burn goes start, image, burn, image. Other tasks
    // and names change nothing.
    if (currentName == kStartFrame) {
        if (m_taskMode == tmExpress || m_taskMode == tmProfessional) {
            // The old editor is freed so a new one is made and, through m_editorNeedsInit, filled
            // from the project when shown.
            FreeFrame(kEditorFrame);
            m_editorNeedsInit = true;
            ShowNamedFrame(kEditorFrame);
        } else if (m_taskMode == tmBurnImage) {
            ShowNamedFrame(kImageFrame);
        }
    } else if (currentName == kEditorFrame) {
        ShowNamedFrame(IsExpressMode() ? kExpSettingsFrame : kBurnFrame);
    } else if (currentName == kExpSettingsFrame || currentName == kImageFrame) {
        ShowNamedFrame(kBurnFrame);
    } else if (currentName == kBurnFrame) {
        if (IsExpressMode()) {
            ShowNamedFrame(kContinueFrame);
        } else if (m_taskMode == tmBurnImage) {
            // The image frame is shown before the burn frame is freed; freeing the current frame
            // would switch to the start frame instead.
            ShowNamedFrame(kImageFrame);
            FreeFrame(kBurnFrame);
        } else {
            FreeTaskFrames();
            m_editorNeedsInit = true;
            ShowNamedFrame(kEditorFrame);
        }
    }
}

void TMainForm::ShowPreviousFrame(const QString &currentName)
{
    if (RefuseWhileBusy())
        return;
    if (currentName == kEditorFrame) {
        ContinueAfterExpress(1);
    } else if (currentName == kExpSettingsFrame) {
        ShowNamedFrame(kEditorFrame);
    } else if (currentName == kBurnFrame) {
        if (IsExpressMode())
            ShowNamedFrame(kExpSettingsFrame);
        else
            ShowNamedFrame(m_taskMode == tmBurnImage ? kImageFrame : kEditorFrame);
    } else if (currentName == kImageFrame) {
        // With the frame freed, the next image task makes a new one.
        ShowFrame(m_startFrame);
        FreeFrame(kImageFrame);
    }
}

void TMainForm::ShowRequester()
{
    if (RefuseWhileBusy())
        return;
    QWidget *requester = EnsureFrame(kRequesterFrame);
    // Showing it while already current would make it its own previous frame, and HideRequester
    // would then show it again.
    if (!requester || m_currentFrame == requester)
        return;
    m_previousFrame = m_currentFrame;
    ShowFrame(requester);
}

void TMainForm::HideRequester()
{
    // Falls back to the start frame when no frame was remembered or FreeFrame cleared it.
    ShowFrame(m_previousFrame ? m_previousFrame : m_startFrame);
}

void TMainForm::FreeTaskFrames()
{
    // The start frame is shown first so that no freed frame stays current.
    if (m_currentFrame != m_startFrame && m_currentFrameName != kRequesterFrame)
        ShowFrame(m_startFrame);
    // A shown requester stays current; freeing the editor behind it clears m_previousFrame, so
    // closing the requester returns to the start frame.
    for (const QString &name : {kEditorFrame, kExpSettingsFrame, kBurnFrame, kContinueFrame})
        FreeFrame(name);
}

} // namespace quenda::app
