// SPDX-License-Identifier: GPL-2.0-or-later
#include "Main.h"

#include "AccessibleWidgets.h"
#include "BurnSettings.h"
#include "BurnStructure.h"
#include "EngineDialogs.h"
#include "EngineRecorderChoice.h"
#include "FileDialog.h"
#include "FileInfo.h"
#include "FrameNames.h"
#include "MessageDialog.h"
#include "OpenProjectThread.h"
#include "ProfileDialogs.h"
#include "ProjectClasses.h"
#include "Requester.h"
#include "Start.h"
#include "WaitForDisk.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace quenda::app {

using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

// Shared by AskProjectSaveName and SaveProjectAs, so both save paths offer the same filter and ask
// before an existing file is overwritten.
platform::FileDialogRequest SaveProjectDialog(QWidget *parent)
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Save;
    request.title = QStringLiteral("Projekt speichern unter");
    request.filter = QStringLiteral("Quenda Projekt|*.qpr");
    request.defaultExtension = QStringLiteral("*.qpr");
    request.overwritePrompt = true;
    request.parent = parent;
    return request;
}

// Asks the dialog for an existing file only; the chosen name goes straight to
// RunOpenProjectThread.
platform::FileDialogRequest OpenProjectDialog(QWidget *parent)
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Open;
    request.title = QStringLiteral("Projekt öffnen");
    request.filter = QStringLiteral("Quenda Projekt|*.qpr");
    request.fileMustExist = true;
    request.parent = parent;
    return request;
}

} // namespace

// The frame host comes first because FormCreate adds the start frame to it; the menu actions exist
// before any ShowFrame, whose UpdateCommands reads them.
TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quenda"));
    setMinimumSize(450, 370);
    resize(450, 370);
    move(400, 100);

    m_frameHost = new QStackedWidget(this);
    setCentralWidget(m_frameHost);
    CreateMenu();
    FormCreate();
}

// When closeEvent has already run FormClose, the m_closed check makes this call return at once.
TMainForm::~TMainForm()
{
    FormClose();
}

void TMainForm::CreateMenu()
{
    QMenuBar *menu = menuBar();
    menu->setObjectName(QStringLiteral("Menu_mm"));
    m_fileMenu = menu->addMenu(QStringLiteral("&Datei"));
    m_fileMenu->setObjectName(QStringLiteral("File_mi"));
    auto add = [this](QMenu *parentMenu, const char *name, const QString &caption, const QKeySequence &shortcut) {
        QAction *action = parentMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        return action;
    };
    ShowStartFrame_mi = add(m_fileMenu, "ShowStartFrame_mi", QStringLiteral("Zurück zum S&tartfenster"),
                            QKeySequence(Qt::CTRL | Qt::Key_H));
    SaveProject_mi =
        add(m_fileMenu, "SaveProject_mi", QStringLiteral("Projekt &speichern"), QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveProjectAs_mi = add(m_fileMenu, "SaveProjectAs_mi", QStringLiteral("Projekt speichern &unter"),
                           QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));
    // Both stay off until UpdateCommands sees a frame other than the start frame, a task other
    // than an image burn and no running burn or erase.
    SaveProject_mi->setEnabled(false);
    SaveProjectAs_mi->setEnabled(false);
    QMenu *profileMenu = m_fileMenu->addMenu(QStringLiteral("&Profil"));
    profileMenu->setObjectName(QStringLiteral("Profile_mi"));
    ProfileManager_mi =
        add(profileMenu, "ProfileManager_mi", QStringLiteral("Profil&manager"), QKeySequence(Qt::CTRL | Qt::Key_P));
    EventSettings_mi = add(profileMenu, "EventSettings_mi", QStringLiteral("&Ereigniseigenschaften"),
                           QKeySequence(Qt::CTRL | Qt::Key_E));
    m_fileMenu->addSeparator();
    Exit_mi = add(m_fileMenu, "Exit_mi", QStringLiteral("B&eenden"), QKeySequence(Qt::ALT | Qt::Key_F4));

    connect(ShowStartFrame_mi, &QAction::triggered, this, [this] { ContinueAfterExpress(1); });
    // Saving is refused with a message while a burn or erase runs, since the project must stay as
    // it is.
    connect(SaveProject_mi, &QAction::triggered, this, [this] {
        if (!RefuseWhileBusy())
            SaveProject();
    });
    connect(SaveProjectAs_mi, &QAction::triggered, this, [this] {
        if (!RefuseWhileBusy())
            SaveProjectAs();
    });
    // Goes through close(), so closeEvent's busy and unsaved-project checks apply here too.
    connect(Exit_mi, &QAction::triggered, this, &QWidget::close);
    HookProfileMenus();
}

void TMainForm::FormCreate()
{
    // m_frames owns the start frame like any other, but it enters the stack directly and becomes
    // current without ShowFrame; m_startFrame is only an alias.
    auto start = std::make_unique<TStart_fr>(this);
    m_startFrame = start.get();
    m_frames[kStartFrame] = std::move(start);
    m_frameHost->addWidget(m_startFrame);
    m_currentFrame = m_startFrame;
    m_currentFrameName = kStartFrame;

    m_burnFunctionality = std::make_unique<engine::TBurnFunctionality>(this);
    // Only the recorder listing depends on this result; the host, dialogs and import offer are
    // wired up even when the engine did not connect.
    const bool connected = m_burnFunctionality->Initialize();
    m_burnFunctionality->SetBurnHost(this);
    m_engineDialogs = std::make_unique<engine::TEngineDialogs>(m_burnFunctionality.get(), this);
    m_burnFunctionality->SetDialogs(m_engineDialogs.get());
    m_burnFunctionality->SetSessionImportOffer([this] { m_burnFunctionality->OfferSessionImport(); });
    m_recorderChoice = std::make_unique<settings::TEngineRecorderChoice>(m_burnFunctionality.get());
    m_waitForDisk = std::make_unique<engine::TWaitForDiskWindow>();

    LoadProfiles();
    m_fileDetails = std::make_unique<model::TFileDetails>();
    m_projectWrapper = std::make_unique<model::TProjectWrapper>();

    m_editorNeedsInit = false;
    m_pendingDiscStatus = -1;
    if (connected) {
        m_burnFunctionality->ListRecorders();
        m_startFrame->UpdateRecorderChoice(true);
    } else {
        m_startFrame->UpdateRecorderChoice(false);
    }
    // Factories must be registered before the EnsureFrame below: without one it returns nullptr
    // and ConnectRequester does nothing.
    RegisterTaskFrames();
    // The one file-system browser of the run, made at start.
    ConnectRequester(static_cast<editor::TRequester_fr *>(EnsureFrame(kRequesterFrame)));
}

void TMainForm::RequestTermination()
{
    // The flag makes closeEvent skip its busy and unsaved-project questions; exit(1) leaves the
    // event loop with status 1.
    m_terminationRequested = true;
    QCoreApplication::exit(1);
}

int TMainForm::CurrentProjectMedium() const
{
    return HasProject() ? ProjectMedium() : -1;
}

void TMainForm::RegisterFrame(const QString &name, FrameFactory factory)
{
    // A second registration under a name replaces the first, but only frames not yet made use it,
    // since EnsureFrame returns an existing frame as it is.
    m_frameFactories[name] = std::move(factory);
}

QWidget *TMainForm::Frame(const QString &name) const
{
    const auto it = m_frames.find(name);
    return it == m_frames.end() ? nullptr : it->second.get();
}

// A new frame is kept in m_frames but stays hidden and outside the stack; ShowFrame adds it when
// it is first shown.
QWidget *TMainForm::EnsureFrame(const QString &name)
{
    if (QWidget *existing = Frame(name))
        return existing;
    const auto factory = m_frameFactories.find(name);
    if (factory == m_frameFactories.end())
        return nullptr;
    std::unique_ptr<QWidget> frame;
    {
        platform::TSilentAccessibility silent; // it is not shown yet
        frame = factory->second(*this);
        // ShowFrame copies objectName into m_currentFrameName, so this name is what the next and
        // previous steps route by.
        frame->setObjectName(name);
        frame->hide();
    }
    QWidget *raw = frame.get();
    m_frames[name] = std::move(frame);
    return raw;
}

void TMainForm::FreeFrame(const QString &name)
{
    const auto it = m_frames.find(name);
    // Unknown names are ignored and the start frame is never freed here; FormClose removes it
    // itself.
    if (it == m_frames.end() || it->second.get() == m_startFrame)
        return;
    // Switching away first keeps the current frame from pointing at a deleted widget; a remembered
    // previous frame is cleared so HideRequester falls back to the start frame.
    if (it->second.get() == m_currentFrame)
        ShowFrame(m_startFrame);
    if (it->second.get() == m_previousFrame)
        m_previousFrame = nullptr;
    MergeMenus(it->second.get(), false);
    m_frameHost->removeWidget(it->second.get());
    // Released before the erase so the map does not delete it; the deletion is chosen below.
    QWidget *frame = it->second.release();
    m_frames.erase(it);
    // Its views may still paint before it goes, and the project may go first.
    if (auto *editor = qobject_cast<editor::TBurnStructure_fr *>(frame))
        editor->ReleaseCompilation();
    frame->hide();
    // Without a parent, neither the stack nor the window deletes it as a child; only the delete or
    // deleteLater below does.
    frame->setParent(nullptr);
    // A frame may be freed from inside one of its own handlers: it goes once they have returned.
    if (m_closed)
        delete frame;
    else
        frame->deleteLater();
}

void TMainForm::AskProjectSaveName(bool *saved, bool *cancelled)
{
    // Cancelled when the dialog returns no name; saved only when a name came back and
    // SaveProjectTo succeeded, so a failed save leaves both false.
    const std::optional<QString> name = platform::RunFileDialog(SaveProjectDialog(this));
    *cancelled = !name;
    *saved = name && SaveProjectTo(*name);
}

bool TMainForm::OpenProject()
{
    const std::optional<QString> fileName = platform::RunFileDialog(OpenProjectDialog(this));
    if (!fileName)
        return false;
    return RunOpenProjectThread(*fileName);
}

void TMainForm::SaveProject()
{
    if (!HasProject())
        return;
    // A project that has no file yet goes through the save-as dialog.
    if (ProjectHasFile())
        SaveProjectTo(QString());
    else
        SaveProjectAs();
}

void TMainForm::SaveProjectAs()
{
    if (!HasProject())
        return;
    // Cancelling does nothing; the result of SaveProjectTo is not passed on.
    if (const std::optional<QString> name = platform::RunFileDialog(SaveProjectDialog(this)))
        SaveProjectTo(*name);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // While a burn or erase runs the close is refused; CloseDuringBurn may abort the burn and set
    // m_closeAfterBurn, after which BurnFinished closes again.
    if (!m_terminationRequested && BurnOrEraseRunning()) {
        event->ignore();
        CloseDuringBurn();
        return;
    }
    // A false answer from QueryCloseProject keeps the window open with its project.
    if (!m_terminationRequested && !QueryCloseProject(true)) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TMainForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Only the step into the maximized state counts; later state changes while it stays
        // maximized do not remember geometry again.
        if (isMaximized() && !(change->oldState() & Qt::WindowMaximized))
            RememberNormalGeometry();
    }
    QMainWindow::changeEvent(event);
}

void TMainForm::FormClose()
{
    if (m_closed)
        return;
    // Set first: repeated calls return at once, and FreeFrame deletes frames immediately rather
    // than with deleteLater.
    m_closed = true;
    if (m_burnFunctionality) {
        m_burnFunctionality->StopStatusTimer();
        m_burnFunctionality->CancelWaitForDisc();
    }
    if (m_waitForDisk)
        m_waitForDisk->Close();
    // Frames first, then the browser, then the start frame.
    if (m_currentFrame != m_startFrame)
        ShowFrame(m_startFrame);
    for (const QString &name : {kEditorFrame, kExpSettingsFrame, kBurnFrame, kContinueFrame, kImageFrame})
        FreeFrame(name);
    FreeFrame(kRequesterFrame);
    // The burn-settings dialog goes with the frames, before the project it was loaded from.
    m_burnSettings.reset();
    m_frameHost->removeWidget(m_startFrame);
    m_currentFrame = nullptr;
    m_startFrame = nullptr;
    // This deletes the start frame, which the map owns; its alias was cleared just above.
    m_frames.clear();
    SaveProfiles();
    m_projectWrapper.reset();
    m_fileDetails.reset();
    if (m_burnFunctionality) {
        // The engine is unhooked from the window, its dialogs and the import offer before
        // Finalize, so nothing it does while finishing reaches objects being torn down.
        m_burnFunctionality->SetBurnHost(nullptr);
        m_burnFunctionality->SetDialogs(nullptr);
        m_burnFunctionality->SetSessionImportOffer({});
        m_burnFunctionality->Finalize();
    }
    // The dialogs were given the engine's pointer, so they go before the engine.
    m_engineDialogs.reset();
    m_burnFunctionality.reset();
}

} // namespace quenda::app
