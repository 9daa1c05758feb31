// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnStructure.h"
#include "EventOutput.h"
#include "MessageRecorder.h"
#include "ProjectClasses.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace quenda::test {

// Records every host request as one string in calls, in call order, so a test can compare the
// whole sequence; the frame requests also carry the frame name, and IsExpressMode answers with
// express.
class FakeEditorHost : public editor::IEditorHost
{
public:
    bool IsExpressMode() const override { return express; }
    void ShowRequester() override { calls << QStringLiteral("ShowRequester"); }
    void ShowNextFrame(const QString &name) override { calls << QStringLiteral("Next ") + name; }
    void ShowPreviousFrame(const QString &name) override { calls << QStringLiteral("Previous ") + name; }
    void ChangeMedium() override { calls << QStringLiteral("ChangeMedium"); }
    void ChangeRecorder() override { calls << QStringLiteral("ChangeRecorder"); }
    void ShowProjectSettings() override { calls << QStringLiteral("ShowProjectSettings"); }

    bool express = true;
    QStringList calls;
};

// A fresh project and its editor, shown and active so that focus and keys behave as for a user.
class EditorFixture : public ::testing::Test
{
protected:
    // The order matters: the project must exist before the editor is built and filled from it, and
    // the ASSERT waits until the window is really active, because focus and key tests would
    // otherwise race the window manager.
    void SetUp() override
    {
        static model::TFileDetails details;
        wrapper.New(model::ProjectTypeIso, model::MediumTypeCd);
        frame = std::make_unique<editor::TBurnStructure_fr>(host);
        frame->resize(700, 500);
        frame->InitFromProject();
        frame->show();
        QApplication::setActiveWindow(frame.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    // Dereferences without a check, so it is only valid after SetUp has run InitFromProject.
    model::TFileInfo &Root() { return *frame->RootFolder(); }

    static model::TFileInfo *AddFolder(model::TFileInfo &parent, const QString &name)
    {
        // Returns the entry as added to the parent, so a test can keep adding below it; folders
        // take the current time.
        return parent.AddChild(model::TFileInfo::CreateFolderEntry(name, QDateTime::currentDateTime()));
    }
    static model::TFileInfo *AddFile(model::TFileInfo &parent, const QString &name, int64_t size = 1,
                                     const QString &type = QStringLiteral("Text"), const QString &source = QString())
    {
        // Files get a fixed timestamp so that any listing showing dates stays the same from run to
        // run.
        return parent.AddChild(
            model::TFileInfo::CreateFileEntry(name, -1, QDateTime(QDate(2020, 1, 2), QTime(3, 4)), type, size, source));
    }

    // Selects the rows of these entries in the list and gives the list the focus.
    void SelectInList(const model::TFileInfoList &entries)
    {
        // The list is filled first so that the model's rows match the current folder before RowOf
        // looks the entries up; each selection spans every column, so whole rows are selected, and
        // ClearAndSelect drops any earlier selection.
        frame->FillFileList();
        QItemSelection selection;
        auto *model = frame->ListModel();
        for (const model::TFileInfo *entry : entries) {
            const int row = model->RowOf(entry);
            selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
        }
        frame->ListView()->setFocus();
        frame->ListView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    QStringList RowNames() const
    {
        QStringList names;
        // Names come in the order the list model shows them, which can differ from the model's own
        // child order.
        for (const model::TFileInfo *entry : frame->ListModel()->Rows())
            names << entry->Name;
        return names;
    }

    static QStringList ChildNames(const model::TFileInfo &folder)
    {
        QStringList names;
        // Order of the project's children, independent of how the list view sorts them.
        for (const model::TFileInfo *child : folder.Children())
            names << child->Name;
        return names;
    }

    // Counts only recorded texts that equal the event's text exactly.
    int EventCount(int id) const { return messages.Texts().count(profiles::EventMessage(id).Text); }

    // Members are destroyed in reverse order, so the editor frame goes first, before the messages,
    // the host and the project it uses.
    model::TProjectWrapper wrapper;
    FakeEditorHost host;
    MessageRecorder messages;
    std::unique_ptr<editor::TBurnStructure_fr> frame;
};

} // namespace quenda::test
