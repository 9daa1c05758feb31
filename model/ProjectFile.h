// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "ProjectClasses.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <memory>

namespace quenda::model {

// The whole project file as a document: root "QuendaProject" with the file's own name and type.
QDomDocument WriteProjectDocument(const TProject &project, int32_t projectType, const QString &fileName);
// Builds the project a document describes; raises platform::XmlError for anything unreadable.
std::unique_ptr<TProject> ReadProjectDocument(const QDomDocument &document, int32_t *projectType);

// One element per child of folder, appended to element, recursively.
void WriteTreeItems(const TFileInfo &folder, QDomElement &element);
// The reading time dates local folders and files until the opening thread refreshes them.
struct TTreeReadContext
{
    explicit TTreeReadContext(const QDateTime &date) : Date(date), DateText(FormatDateText(date)) {}
    QDateTime Date;
    QString DateText;
};

// Reads one node into folder; nodes other than the four tree elements are ignored.
void ReadTreeItem(const QDomNode &node, TFileInfo &folder, const TTreeReadContext &context);

} // namespace quenda::model
