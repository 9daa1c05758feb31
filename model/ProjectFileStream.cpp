// SPDX-License-Identifier: GPL-2.0-or-later
// Project files as streams: the tree is written and read element by element with an explicit
// stack, so neither time nor stack grows worse than linearly with the depth of the compilation.
#include "ProjectFile.h"
#include "ProjectTreeRead.h"
#include "XmlDocument.h"
#include "XmlText.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <vector>

namespace quenda::model {

using namespace quenda::platform;

namespace {

// How many elements are read between two looks at the stop flag.
constexpr int StopCheckInterval = 256;

const QString ProjectTreeName = QStringLiteral("ProjectTree");

// Settings attributes in the order the file documents them; the DOM that holds them keeps none.
int SettingsAttributeRank(const QString &name)
{
    static const QStringList order = {QStringLiteral("name"),  QStringLiteral("type"), QStringLiteral("value"),
                                      QStringLiteral("speed"), QStringLiteral("year"), QStringLiteral("month"),
                                      QStringLiteral("day")};
    const qsizetype rank = order.indexOf(name);
    return rank < 0 ? static_cast<int>(order.size()) : static_cast<int>(rank);
}

[[noreturn]] void RaiseTooDeep(const QString &where)
{
    throw XmlError(QStringLiteral("%1 ist zu tief verschachtelt: Quenda liest und schreibt höchstens %2 "
                                  "Ordnerebenen.")
                       .arg(where)
                       .arg(MaxProjectTreeDepth));
}

void WriteTree(QXmlStreamWriter &writer, const TFileInfo &root)
{
    struct Frame
    {
        const TFileInfo *Folder;
        size_t Next;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.Next == top.Folder->Children().size()) {
            stack.pop_back();
            if (!stack.empty())
                writer.writeEndElement();
            continue;
        }
        const TFileInfo *child = top.Folder->Children()[top.Next++];
        // The child's own depth: the reader refuses an element of any kind deeper than the limit.
        if (static_cast<int>(stack.size()) > MaxProjectTreeDepth)
            RaiseTooDeep(QStringLiteral("Das Projekt"));
        if (child->IsFolder) {
            writer.writeStartElement(child->IsImported ? QStringLiteral("imported_dir") : QStringLiteral("dir"));
            if (child->IsImported) {
                WriteStreamAttribute(writer, QStringLiteral("path"), child->ImportedPath);
                WriteStreamAttribute(writer, QStringLiteral("changing_date"), child->DateText);
            }
            WriteStreamAttribute(writer, QStringLiteral("name"), child->Name);
            stack.push_back({child, 0});
        } else if (child->IsImported) {
            writer.writeEmptyElement(QStringLiteral("imported_file"));
            WriteStreamAttribute(writer, QStringLiteral("path"), child->ImportedPath);
            WriteStreamAttribute(writer, QStringLiteral("changing_date"), child->DateText);
            writer.writeAttribute(QStringLiteral("size"), QString::number(child->Size));
            WriteStreamAttribute(writer, QStringLiteral("name"), child->Name);
        } else {
            writer.writeEmptyElement(QStringLiteral("file"));
            WriteStreamAttribute(writer, QStringLiteral("path"), child->SourcePath);
            WriteStreamAttribute(writer, QStringLiteral("name"), child->Name);
        }
    }
}

// Writes a settings element (a few levels at most, all of our making) and the tree in its place.
void WriteSettingsElement(QXmlStreamWriter &writer, const QDomElement &element, const TFileInfo &tree)
{
    writer.writeStartElement(element.tagName());
    const QDomNamedNodeMap map = element.attributes();
    std::vector<QDomAttr> attributes;
    for (int i = 0; i < map.count(); ++i)
        attributes.push_back(map.item(i).toAttr());
    std::sort(attributes.begin(), attributes.end(), [](const QDomAttr &a, const QDomAttr &b) {
        const int rankA = SettingsAttributeRank(a.name());
        const int rankB = SettingsAttributeRank(b.name());
        return rankA != rankB ? rankA < rankB : a.name() < b.name();
    });
    for (const QDomAttr &attribute : attributes)
        WriteStreamAttribute(writer, attribute.name(), attribute.value());
    if (element.tagName() == ProjectTreeName && element.parentNode() == element.ownerDocument().documentElement())
        WriteTree(writer, tree);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        WriteSettingsElement(writer, child, tree);
    writer.writeEndElement();
}

// The element being read, quoted, with its line: how messages about a value name its place.
QString ElementPlace(const QXmlStreamReader &reader)
{
    return QStringLiteral("\"%1\" (Zeile %2)").arg(reader.name()).arg(reader.lineNumber());
}

// Copies a settings element's attributes into the small document the settings are read from.
void CopyAttributes(const QXmlStreamReader &reader, QDomElement &element)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString where = ElementPlace(reader);
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QString name = attribute.qualifiedName().toString();
        if (name.endsWith(ExactSuffix))
            continue;
        QString value;
        FindStreamAttribute(attributes, name, &value, where);
        element.setAttribute(name, value);
    }
}

} // namespace

QByteArray WriteProjectBytes(const TProject &project, int32_t projectType, const QString &fileName)
{
    QDomDocument settings;
    QDomElement root = settings.createElement(QStringLiteral("QuendaProject"));
    settings.appendChild(root);
    root.setAttribute(QStringLiteral("name"), QFileInfo(fileName).fileName());
    root.setAttribute(QStringLiteral("type"), QString::number(projectType));
    project.WriteXml(root);

    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument();
    WriteSettingsElement(writer, root, project.ProjectTree());
    writer.writeEndDocument();
    return bytes;
}

std::unique_ptr<TProject> ReadProjectFile(const QString &fileName, int32_t *projectType, const std::atomic_bool *stop)
{
    QFile file(fileName);
    if (!file.exists())
        throw XmlError(QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden: %2").arg(fileName, file.errorString()));

    // The settings go into a small document and are read by the project classes; the tree is built
    // right away. Only the first ProjectTree counts, as a reader by name would find it.
    QDomDocument settings;
    QDomElement settingsRoot;
    QDomElement settingsParent;
    auto tree = TFileInfo::Create();
    const TTreeReadContext context(QDateTime::currentDateTime());
    bool treeSeen = false;
    // One slot per open element below ProjectTree: the folder that takes its children, or null.
    std::vector<TFileInfo *> folders;
    bool inTree = false;
    int depth = 0;
    int elementCount = 0;

    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (inTree) {
                folders.pop_back();
                inTree = !folders.empty();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (++elementCount % StopCheckInterval == 0 && stop && stop->load(std::memory_order_relaxed))
            return nullptr;
        if (depth > MaxProjectTreeDepth + 2)
            RaiseTooDeep(QStringLiteral("Die Datei \"%1\" (Zeile %2)").arg(fileName).arg(reader.lineNumber()));

        if (inTree) {
            TFileInfo *folder = folders.back();
            TFileInfo *entry = nullptr;
            if (folder) {
                const QXmlStreamAttributes attributes = reader.attributes();
                const QString where = ElementPlace(reader);
                const auto lookup = [&attributes, &where](const QString &name, QString *value) {
                    return FindStreamAttribute(attributes, name, value, where);
                };
                entry = AddTreeEntry(*folder, reader.name(), lookup, where, context);
            }
            folders.push_back(entry);
        } else if (depth == 1) {
            settingsRoot = settings.createElement(reader.name().toString());
            CopyAttributes(reader, settingsRoot);
            settings.appendChild(settingsRoot);
        } else if (depth == 2 && reader.name() == ProjectTreeName && !treeSeen) {
            treeSeen = true;
            inTree = true;
            folders.push_back(tree.get());
            settingsRoot.appendChild(settings.createElement(ProjectTreeName));
        } else if (depth <= 3) {
            QDomElement element = settings.createElement(reader.name().toString());
            CopyAttributes(reader, element);
            if (depth == 2)
                settingsParent = settingsRoot.appendChild(element).toElement();
            else if (!settingsParent.isNull())
                settingsParent.appendChild(element);
        }
        // Deeper settings content is read by nobody and only skipped.
    }
    if (reader.hasError())
        throw XmlError(XmlParseErrorText(fileName, reader.lineNumber(), reader.columnNumber(), reader.errorString()));
    if (settingsRoot.isNull())
        throw XmlError(QStringLiteral("Die Datei \"%1\" enthält kein Dokumentelement.").arg(fileName));

    std::unique_ptr<TProject> project = ReadProjectElement(settingsRoot, projectType);
    project->m_projectTree = std::move(tree);
    return project;
}

bool NameSurvivesDecoding(const QByteArray &rawName)
{
    return QFile::encodeName(QFile::decodeName(rawName)) == rawName;
}

std::optional<TLoadedProject> TProjectWrapper::Read(const QString &fileName, QString *errorMessage,
                                                    const std::atomic_bool *stop)
{
    if (errorMessage)
        errorMessage->clear();
    try {
        TLoadedProject loaded;
        loaded.project = ReadProjectFile(fileName, &loaded.projectType, stop);
        if (!loaded.project)
            return std::nullopt;
        loaded.fileName = fileName;
        return loaded;
    } catch (const XmlError &error) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Die Projektdatei \"%1\" konnte nicht geöffnet werden.\n%2")
                                .arg(fileName, error.message());
        return std::nullopt;
    }
}

void TProjectWrapper::Adopt(TLoadedProject loaded)
{
    Close();
    loaded.project->SetSaved(true);
    m_projectType = loaded.projectType;
    m_hasFile = true;
    m_fileName = loaded.fileName;
    MakeCurrent(std::move(loaded.project));
}

bool TProjectWrapper::Open(const QString &fileName, QString *errorMessage, const std::atomic_bool *stop)
{
    // The old tree goes first, so that two large compilations are never held at once.
    Close();
    std::optional<TLoadedProject> loaded = Read(fileName, errorMessage, stop);
    if (!loaded)
        return false;
    Adopt(std::move(*loaded));
    return true;
}

bool TProjectWrapper::SaveAs(const QString &fileName, QString *errorMessage)
{
    if (!m_project) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Es ist kein Projekt geöffnet, das gespeichert werden könnte.");
        return false;
    }
    try {
        // SaveXmlBytes parses what it is about to write: a file that could not be read back is
        // never reported as saved.
        SaveXmlBytes(WriteProjectBytes(*m_project, m_projectType, fileName), fileName);
    } catch (const XmlError &error) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Das Projekt konnte nicht gespeichert werden.\n%1").arg(error.message());
        return false;
    }
    m_hasFile = true;
    m_fileName = fileName;
    m_project->SetSaved(true);
    return true;
}

} // namespace quenda::model
