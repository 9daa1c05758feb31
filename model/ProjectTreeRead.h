// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by the project file's DOM and stream readers; not for use outside the model.
#pragma once

#include "ProjectClasses.h"
#include "XmlDocument.h"

#include <QDomElement>
#include <QString>
#include <QStringView>
#include <memory>

namespace quenda::model {

// The reading time dates local folders and files until the opening thread refreshes them.
struct TTreeReadContext
{
    explicit TTreeReadContext(const QDateTime &date) : DateText(FormatDateText(date)) {}
    QString DateText;
};

// Builds the project of the type root names from its settings elements; raises platform::XmlError.
std::unique_ptr<TProject> ReadProjectElement(const QDomElement &root, int32_t *projectType);

// The tree's four elements, read the same way from a DOM element or from a stream. Lookup finds an
// attribute's exact value (false when absent); where names the element in messages, quoted, with
// its line when known.
template <typename Lookup> QString RequireTreeAttribute(const Lookup &lookup, const QString &name, const QString &where)
{
    QString value;
    if (!lookup(name, &value))
        throw platform::XmlError(QStringLiteral("Das Attribut \"%1\" fehlt im Element %2.").arg(name, where));
    return value;
}

// The date text an imported entry keeps. Our own form is kept as written, so a time that does not
// exist here (a daylight-saving gap of this time zone) still reads, and a file saved again keeps it.
template <typename Lookup>
QString ReadChangingDate(const Lookup &lookup, const QString &where, const TTreeReadContext &context)
{
    const QString text = RequireTreeAttribute(lookup, QStringLiteral("changing_date"), where);
    // An imported entry whose date the library could not give was written with an empty date.
    if (text.trimmed().isEmpty())
        return context.DateText;
    if (IsOwnDateText(text))
        return text.trimmed();
    const QDateTime date = ParseDateText(text);
    if (!date.isValid())
        throw platform::XmlError(QStringLiteral("Das Datum \"%1\" im Element %2 ist ungültig.").arg(text, where));
    return FormatDateText(date);
}

// Adds the entry an element stands for to folder. Returns the new folder whose children follow,
// or null when the element's children are to be ignored (files and unknown elements).
template <typename Lookup>
TFileInfo *AddTreeEntry(TFileInfo &folder, QStringView tag, const Lookup &lookup, const QString &where,
                        const TTreeReadContext &context)
{
    const auto name = [&] { return RequireTreeAttribute(lookup, QStringLiteral("name"), where); };
    const auto path = [&] { return RequireTreeAttribute(lookup, QStringLiteral("path"), where); };
    if (tag == u"dir") {
        // One shared date text: formatting the same time for every entry costs a third of the reading.
        TFileInfo *entry = folder.AddChild(TFileInfo::CreateFolderEntry(name(), {}));
        entry->DateText = context.DateText;
        return entry;
    }
    if (tag == u"file") {
        TFileInfo *file = folder.AddChild(TFileInfo::CreateFileEntry(name(), -1, {}, QString(), 0, path()));
        file->DateText = context.DateText;
        return nullptr;
    }
    if (tag == u"imported_dir") {
        const QString importedPath = path();
        const QString dateText = ReadChangingDate(lookup, where, context);
        TFileInfo *entry = folder.AddChild(TFileInfo::CreateImportedFolderEntry(name(), nullptr, {}));
        entry->ImportedPath = importedPath;
        entry->DateText = dateText;
        return entry;
    }
    if (tag == u"imported_file") {
        const QString importedPath = path();
        const QString dateText = ReadChangingDate(lookup, where, context);
        const QString sizeText = RequireTreeAttribute(lookup, QStringLiteral("size"), where);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 10);
        if (!ok)
            throw platform::XmlError(
                QStringLiteral("Der Wert \"%1\" des Attributs \"size\" im Element %2 ist ungültig.")
                    .arg(sizeText, where));
        TFileInfo *file = folder.AddChild(TFileInfo::CreateImportedFileEntry(name(), nullptr, {}, size));
        file->ImportedPath = importedPath;
        file->DateText = dateText;
        return nullptr;
    }
    return nullptr;
}

} // namespace quenda::model
