// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"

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
class QTimer;

namespace quenda::model {
class TFileDetails;
class TProjectWrapper;
} // namespace quenda::model

namespace quenda::profiles {
class TProfileDialogs;
}

namespace quenda::app {

class TStart_fr;

// A frame that takes files dropped on the main window (the compilation editor).
class IFileDropTarget
{
public:
    virtual ~IFileDropTarget() = default;
    // Local paths, in drop order.
    virtual void AddFiles(const QStringList &paths) = 0;
};

// What a task's settings dialog chose.
struct TTaskChoice
{
    int projectType = 0; // 0 ISO, 1 UDF, 2 UDF/ISO
    int medium = 0;      // 0 CD, 1 DVD
};

// A frame that brings menus of its own merges them into the main menu while it is shown.
class IFrameMenus
{
public:
    virtual ~IFrameMenus() = default;
    virtual QList<QMenu *> FrameMenus() const = 0;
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
class TMainForm : public QMainWindow, public engine::IEngineHost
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

    bool TerminationRequested() const { return m_terminationRequested; }
    engine::TBurnFunctionality *BurnFunctionality() const { return m_burnFunctionality.get(); }
    TStart_fr *StartFrame() const { return m_startFrame; }
    model::TProjectWrapper *ProjectWrapper() const { return m_projectWrapper.get(); }
    profiles::TProfileDialogs *ProfileDialogs() const { return m_profileDialogs.get(); }

    int TaskMode() const { return m_taskMode; }
    bool IsExpressMode() const { return m_taskMode == tmExpress; }

    void StartTask(int index);
    bool PrepareTask();
    // The open-project task after the file was read: recorder check, burn settings, editor.
    bool ContinueOpenedProject();
    void ShowFrame(QWidget *frame);
    void ShowNextFrame(const QString &currentName);
    void ShowPreviousFrame(const QString &currentName);
    void ShowRequester();
    void HideRequester();
    void ContinueAfterExpress(int choice);
    bool QueryCloseProject(bool closingApplication);
    bool OpenProject();
    // The open-project task for a file named outside the program (the command line): reads it on
    // the opening thread and goes on to the editor. False, with the reason told, when it fails.
    bool OpenProjectFile(const QString &fileName);
    void SaveProject();
    void SaveProjectAs();

    QWidget *CurrentFrame() const { return m_currentFrame; }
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
    QTimer *CheckTrayStatusTimer;
    QTimer *EraseMediumTimer;
    QTimer *WaitForDiskTimer;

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
    void TaskNotAvailable();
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
