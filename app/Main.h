// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"
#include "BurnHost.h"
#include "EditorHost.h"
#include "FrameInterfaces.h"
#include "SettingsHost.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMenu;
class QMessageBox;
class QStackedWidget;

namespace quenda::model {
class TFileDetails;
class TProjectWrapper;
} // namespace quenda::model

namespace quenda::profiles {
class TProfileDialogs;
}

namespace quenda::editor {
class TBurnStructure_fr;
class TRequester_fr;
class TRenameFileNameForm;
} // namespace quenda::editor

namespace quenda::settings {
class TBurnSettingsForm;
class TEngineRecorderChoice;
class TExpressSettingsForm;
class TProSettingsForm;
} // namespace quenda::settings

namespace quenda::engine {
class TBurn_fr;
class TChangeDeviceForm;
class TChangeMediumForm;
class TEngineDialogs;
class TEraseMediumForm;
class TWaitForDiskWindow;
} // namespace quenda::engine

namespace quenda::app {

class TStart_fr;

// The frames' interfaces live in platform/ so that the editor and the requester implement them.
using IFileDropTarget = platform::IFileDropTarget;
using IFrameMenus = platform::IFrameMenus;

// What a task's settings dialog chose.
struct TTaskChoice
{
    int projectType = 0; // 0 ISO, 1 UDF, 2 UDF/ISO
    int medium = 0;      // 0 CD, 1 DVD
};

enum TTaskMode : int
{
    tmExpress = 0,
    tmProfessional = 1,
    tmOpenProject = 2,
    tmBurnImage = 3,
    tmEraseMedium = 4
};

// The single top-level window: owns the program-wide objects and shows one frame at a time.
class TMainForm : public QMainWindow,
                  public engine::IEngineHost,
                  public engine::IBurnHost,
                  public editor::IEditorHost,
                  public settings::ISettingsHost
{
    Q_OBJECT
public:
    using FrameFactory = std::function<std::unique_ptr<QWidget>(TMainForm &)>;

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // IEngineHost
    void RequestTermination() override;
    void RefreshRecorderViews() override;
    int CurrentProjectMedium() const override;
    void ShowDiscStatus(int code) override;
    bool StartFrameShown() const override;
    void ShowWaitingWindow(const QString &text) override;
    void CloseWaitingWindow() override;

    // IBurnHost (MainHosts.cpp)
    int AnnounceEvent(int id, const QString &extra) override;
    void SetStatusPolling(bool on) override;
    bool ExpressMode() const override { return IsExpressMode(); }
    bool ImageTask() const override { return m_taskMode == tmBurnImage; }
    void ForgetCompilationView() override;
    void CompilationChanged() override;
    void SetMultiSessionChoice(int multiSessionType) override;
    bool RenameForImport(model::TFileInfo &entry) override;

    // IEditorHost
    void ChangeMedium() override;
    void ChangeRecorder() override;
    void ShowProjectSettings() override;

    // ISettingsHost
    void RecorderChanged(int origin) override;

    bool TerminationRequested() const { return m_terminationRequested; }
    engine::TBurnFunctionality *BurnFunctionality() const { return m_burnFunctionality.get(); }
    TStart_fr *StartFrame() const { return m_startFrame; }
    model::TProjectWrapper *ProjectWrapper() const { return m_projectWrapper.get(); }
    profiles::TProfileDialogs *ProfileDialogs() const { return m_profileDialogs.get(); }

    int TaskMode() const { return m_taskMode; }
    bool IsExpressMode() const override { return m_taskMode == tmExpress; }
    // A burn or an erase runs: nothing else may start, the project stays.
    bool BurnOrEraseRunning() const;

    void StartTask(int index);
    bool PrepareTask();
    // The open-project task after the file was read: recorder check, burn settings, editor.
    bool ContinueOpenedProject();
    void ShowFrame(QWidget *frame);
    void ShowNextFrame(const QString &currentName) override;
    void ShowPreviousFrame(const QString &currentName) override;
    void ShowRequester() override;
    void HideRequester();
    void ContinueAfterExpress(int choice) override;
    bool QueryCloseProject(bool closingApplication);
    bool OpenProject();
    // The open-project task for a file named outside the program (the command line): reads it on
    // the opening thread and goes on to the editor. False, with the reason told, when it fails.
    bool OpenProjectFile(const QString &fileName);
    void SaveProject();
    void SaveProjectAs();

    QWidget *CurrentFrame() const { return m_currentFrame; }
    // The frames and dialogs of the task in hand, when they exist.
    editor::TBurnStructure_fr *Editor() const;
    editor::TRequester_fr *Requester() const;
    engine::TBurn_fr *BurnFrame() const;
    settings::TBurnSettingsForm *BurnSettingsDialog() const { return m_burnSettings.get(); }
    engine::TChangeDeviceForm *ChangeDeviceDialog() const { return m_changeDevice; }
    engine::TEraseMediumForm *EraseMediumDialog() const { return m_eraseMedium; }
    engine::TWaitForDiskWindow *WaitForDiskWindow() const { return m_waitForDisk.get(); }
    QString CurrentFrameName() const { return m_currentFrameName; }
    // A frame of the given name: existing, or made by its registered factory (nullptr when
    // no factory is registered).
    QWidget *EnsureFrame(const QString &name);
    QWidget *Frame(const QString &name) const;
    void FreeFrame(const QString &name);
    // Later frames plug in here, one line each.
    void RegisterFrame(const QString &name, FrameFactory factory);

    QAction *ShowStartFrame_mi;
    QAction *SaveProject_mi;
    QAction *SaveProjectAs_mi;
    QAction *ProfileManager_mi;
    QAction *EventSettings_mi;
    QAction *Exit_mi;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // The settings dialog of a task (express, professional): what the user chose, or nothing
    // when the user cancelled. Express projects are always ISO.
    virtual std::optional<TTaskChoice> RunTaskSettingsDialog(int taskMode);
    // Shows the change-recorder dialog for a medium; true when the user confirmed.
    virtual bool RunChangeRecorderDialog(int medium);
    // The burn-settings dialog of the current project's type: made if absent, loaded with the
    // project's values and shown modally; true when confirmed.
    virtual bool RunBurnSettingsDialog();
    // Makes the burn-settings dialog of an opened project and loads its values, without showing it.
    virtual void PrepareBurnSettingsDialog();
    // Frees the burn-settings dialog when the project is given up.
    virtual void FreeBurnSettingsDialog();

private:
    void CreateMenu();
    void FormCreate();
    void FormClose();
    void ShowNamedFrame(const QString &name);
    void FreeTaskFrames();
    void MergeMenus(QWidget *frame, bool merge);
    // The continuation of the disc the project continues; none when it starts a disc of its own.
    std::function<bool()> ContinueSessionIfNeeded() const;
    void RegisterTaskFrames();
    void ConnectRequester(editor::TRequester_fr *requester);
    void ConnectBurnFrame(engine::TBurn_fr *frame);
    // Starts the burn of the burn frame once it is on screen.
    void StartBurnLater();
    void BurnFinished(bool succeeded);
    // The menu commands as the frame shown and a running burn allow.
    void UpdateCommands();
    // True (and tells the user) when a burn or an erase runs.
    bool RefuseWhileBusy();
    // Closing while a burn runs: asks, stops it and closes once it has ended.
    bool CloseDuringBurn();
    void ApplyProfileToFrames();
    int RecorderMedium() const;
    void ReturnToStartFrame();
    // Local files of a drag, in order; empty when the drag may not be dropped here.
    QStringList DroppablePaths(const QMimeData *data) const;
    void AskProjectSaveName(bool *saved, bool *cancelled);

    // Profiles and events (MainProfiles.cpp).
    void HookProfileMenus();
    void LoadProfiles();
    void SaveProfiles();
    void RememberNormalGeometry();
    int AnnounceEvent(int id);
    void EraseMedium();

    // The current project, reached through the project model.
    bool HasProject() const;
    bool ProjectHasFile() const;
    bool ProjectSaved() const;
    int ProjectMedium() const;
    bool SaveProjectTo(const QString &fileName);
    void CloseProject();
    // Reads a project file on the opening thread while the wait dialog shows.
    bool RunOpenProjectThread(const QString &fileName);

    std::unique_ptr<engine::TBurnFunctionality> m_burnFunctionality;
    std::unique_ptr<model::TFileDetails> m_fileDetails;
    std::unique_ptr<model::TProjectWrapper> m_projectWrapper;
    // Dialogs made on first use and kept until the window closes.
    std::unique_ptr<profiles::TProfileDialogs> m_profileDialogs;
    std::unique_ptr<QMessageBox> m_openWaitDialog;
    std::unique_ptr<settings::TEngineRecorderChoice> m_recorderChoice;
    std::unique_ptr<engine::TEngineDialogs> m_engineDialogs;
    std::unique_ptr<engine::TWaitForDiskWindow> m_waitForDisk;
    std::unique_ptr<settings::TBurnSettingsForm> m_burnSettings; // freed with the project
    // Kept for the rest of the run; the window is their parent.
    settings::TExpressSettingsForm *m_expressSettings = nullptr;
    settings::TProSettingsForm *m_proSettings = nullptr;
    engine::TChangeDeviceForm *m_changeDevice = nullptr;
    engine::TChangeMediumForm *m_changeMedium = nullptr;
    engine::TEraseMediumForm *m_eraseMedium = nullptr;
    editor::TRenameFileNameForm *m_renameForm = nullptr;
    bool m_closeAfterBurn = false;
    bool m_burnStarted = false;
    quint64 m_openGeneration = 0;
    QStackedWidget *m_frameHost;
    TStart_fr *m_startFrame = nullptr; // owned by m_frames
    QWidget *m_currentFrame = nullptr;
    QString m_currentFrameName;
    QWidget *m_previousFrame = nullptr;
    std::map<QString, std::unique_ptr<QWidget>> m_frames;
    std::map<QString, FrameFactory> m_frameFactories;
    QMenu *m_fileMenu = nullptr;
    int m_taskMode = tmExpress;
    TTaskChoice m_chosen;
    bool m_editorNeedsInit = false;
    int m_pendingDiscStatus = -1;
    bool m_terminationRequested = false;
    bool m_closed = false;
};

} // namespace quenda::app
