// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProjectFile.h"

#include "XmlDocument.h"

#include <QFileInfo>

namespace quenda::model {

using namespace quenda::platform;

namespace {

const QString ValueAttribute = QStringLiteral("value");

QDomElement AppendElement(QDomElement &parent, const QString &name)
{
    QDomElement element = parent.ownerDocument().createElement(name);
    parent.appendChild(element);
    return element;
}

void AppendBool(QDomElement &parent, const QString &name, bool value)
{
    QDomElement element = AppendElement(parent, name);
    WriteBoolAttribute(element, ValueAttribute, value);
}

void AppendInt(QDomElement &parent, const QString &name, int64_t value)
{
    QDomElement element = AppendElement(parent, name);
    WriteIntAttribute(element, ValueAttribute, value);
}

void AppendText(QDomElement &parent, const QString &name, const QString &value)
{
    QDomElement element = AppendElement(parent, name);
    WriteTextAttribute(element, ValueAttribute, value);
}

// Our 16-bit fields are unsigned: a signed 16-bit reader would refuse values we write ourselves.
uint16_t ReadUInt16Attribute(const QDomElement &element, const QString &name)
{
    const int32_t value = ReadInt32Attribute(element, name);
    if (value < 0 || value > 0xFFFF)
        throw XmlError(QStringLiteral("Der Wert \"%1\" des Attributs \"%2\" im Element \"%3\" ist ungültig.")
                           .arg(element.attribute(name), name, element.tagName()));
    return static_cast<uint16_t>(value);
}

bool ReadBoolValue(const QDomElement &parent, const QString &name)
{
    return ReadBoolAttribute(RequireChildElement(parent, name), ValueAttribute);
}

int32_t ReadInt32Value(const QDomElement &parent, const QString &name)
{
    return ReadInt32Attribute(RequireChildElement(parent, name), ValueAttribute);
}

uint16_t ReadUInt16Value(const QDomElement &parent, const QString &name)
{
    return ReadUInt16Attribute(RequireChildElement(parent, name), ValueAttribute);
}

QDateTime ReadChangingDate(const QDomElement &element, const QDateTime &readingDate)
{
    const QString text = ReadTextAttribute(element, QStringLiteral("changing_date"));
    // An imported entry whose date the library could not give was written with an empty date.
    if (text.trimmed().isEmpty())
        return readingDate;
    const QDateTime date = ParseDateText(text);
    if (!date.isValid())
        throw XmlError(QStringLiteral("Das Datum \"%1\" im Element \"%2\" ist ungültig.").arg(text, element.tagName()));
    return date;
}

} // namespace

TProject::TProject(const QDomElement &root) : m_projectTree(TFileInfo::Create())
{
    const QDomElement general = RequireChildElement(root, QStringLiteral("GeneralProjectSettings"));
    m_mediumType = ReadInt32Value(general, QStringLiteral("MediumType"));
    m_numberOfCopies = ReadInt32Value(general, QStringLiteral("NumberOfCopies"));
    const QDomElement device = RequireChildElement(general, QStringLiteral("Device"));
    m_deviceName = ReadTextAttribute(device, QStringLiteral("name"));
    if (ReadTextAttribute(device, QStringLiteral("speed")) == QLatin1String("maximum")) {
        m_maxSpeed = true;
    } else {
        m_maxSpeed = false;
        m_speed = ReadInt32Attribute(device, QStringLiteral("speed"));
    }
    m_importedSessionStamp =
        ReadTextAttribute(RequireChildElement(general, QStringLiteral("ImportedSessionStamp")), ValueAttribute);
    const QDomElement creation = RequireChildElement(general, QStringLiteral("CreationDate"));
    m_creationDate.Year = ReadUInt16Attribute(creation, QStringLiteral("year"));
    m_creationDate.Month = ReadUInt16Attribute(creation, QStringLiteral("month"));
    m_creationDate.Day = ReadUInt16Attribute(creation, QStringLiteral("day"));
    m_projectBurnCounter = ReadInt32Value(general, QStringLiteral("ProjectBurnCounter"));

    const QDomElement flags = RequireChildElement(root, QStringLiteral("NeroBurningFlags"));
    m_simulate = ReadBoolValue(flags, QStringLiteral("BNBF_SIMULATE"));
    m_write = ReadBoolValue(flags, QStringLiteral("BNBF_WRITE"));
    m_disableEject = ReadBoolValue(flags, QStringLiteral("BNBF_DISABLE_EJECT"));
    m_closeSession = ReadBoolValue(flags, QStringLiteral("BNBF_CLOSE_SESSION"));
    m_verify = ReadBoolValue(flags, QStringLiteral("BNBF_VERIFY"));
    m_dao = ReadBoolValue(flags, QStringLiteral("BNBF_DAO"));
    m_bufUnderrunProt = ReadBoolValue(flags, QStringLiteral("BNBF_BUF_UNDERRUN_PROT"));

    const QDomElement tree = RequireChildElement(root, QStringLiteral("ProjectTree"));
    const TTreeReadContext context(QDateTime::currentDateTime());
    for (QDomNode child = tree.firstChild(); !child.isNull(); child = child.nextSibling())
        ReadTreeItem(child, *m_projectTree, context);
}

void TProject::WriteXml(QDomElement &root) const
{
    QDomElement general = AppendElement(root, QStringLiteral("GeneralProjectSettings"));
    AppendInt(general, QStringLiteral("MediumType"), m_mediumType);
    AppendInt(general, QStringLiteral("NumberOfCopies"), m_numberOfCopies);
    QDomElement device = AppendElement(general, QStringLiteral("Device"));
    WriteTextAttribute(device, QStringLiteral("name"), m_deviceName);
    WriteTextAttribute(device, QStringLiteral("speed"),
                       m_maxSpeed ? QStringLiteral("maximum") : QString::number(m_speed));
    AppendText(general, QStringLiteral("ImportedSessionStamp"), m_importedSessionStamp);
    QDomElement creation = AppendElement(general, QStringLiteral("CreationDate"));
    WriteIntAttribute(creation, QStringLiteral("year"), m_creationDate.Year);
    WriteIntAttribute(creation, QStringLiteral("month"), m_creationDate.Month);
    WriteIntAttribute(creation, QStringLiteral("day"), m_creationDate.Day);
    AppendInt(general, QStringLiteral("ProjectBurnCounter"), m_projectBurnCounter);

    QDomElement flags = AppendElement(root, QStringLiteral("NeroBurningFlags"));
    AppendBool(flags, QStringLiteral("BNBF_SIMULATE"), m_simulate);
    AppendBool(flags, QStringLiteral("BNBF_WRITE"), m_write);
    AppendBool(flags, QStringLiteral("BNBF_DISABLE_EJECT"), m_disableEject);
    AppendBool(flags, QStringLiteral("BNBF_CLOSE_SESSION"), m_closeSession);
    AppendBool(flags, QStringLiteral("BNBF_VERIFY"), m_verify);
    AppendBool(flags, QStringLiteral("BNBF_DAO"), m_dao);
    AppendBool(flags, QStringLiteral("BNBF_BUF_UNDERRUN_PROT"), m_bufUnderrunProt);

    QDomElement tree = AppendElement(root, QStringLiteral("ProjectTree"));
    WriteTreeItems(*m_projectTree, tree);
}

TDataProject::TDataProject(const QDomElement &root) : TProject(root)
{
    const QDomElement general = RequireChildElement(root, QStringLiteral("GeneralProjectSettings"));
    m_multiSessionType = ReadInt32Value(general, QStringLiteral("MultiSessionType"));

    const QDomElement title = RequireChildElement(root, QStringLiteral("TitleSettings"));
    m_diskName = ReadTextAttribute(RequireChildElement(title, QStringLiteral("DiskName")), ValueAttribute);
    m_isTitleCounterAdded = ReadBoolValue(title, QStringLiteral("IsTitleCounterAdded"));
    m_titleCounterStart = ReadUInt16Value(title, QStringLiteral("TitleCounterStart"));
    m_titleCounterValue = ReadUInt16Value(title, QStringLiteral("TitleCounterValue"));
    m_titleCounterIncrement = ReadUInt16Value(title, QStringLiteral("TitleCounterIncrement"));
    m_titleCounterMinLength = ReadUInt16Value(title, QStringLiteral("TitleCounterMinLength"));
    m_isTitleDateAdded = ReadBoolValue(title, QStringLiteral("IsTitleDateAdded"));
    m_titleDateFormat = ReadInt32Value(title, QStringLiteral("TitleDateFormat"));
    m_titleDateType = ReadInt32Value(title, QStringLiteral("TitleDateType"));
    m_titleDate.Year = ReadUInt16Value(title, QStringLiteral("TitleDateYear"));
    m_titleDate.Month = ReadUInt16Value(title, QStringLiteral("TitleDateMonth"));
    m_titleDate.Day = ReadUInt16Value(title, QStringLiteral("TitleDateDay"));
}

void TDataProject::WriteXml(QDomElement &root) const
{
    TProject::WriteXml(root);
    QDomElement general = RequireChildElement(root, QStringLiteral("GeneralProjectSettings"));
    AppendInt(general, QStringLiteral("MultiSessionType"), m_multiSessionType);

    QDomElement title = AppendElement(root, QStringLiteral("TitleSettings"));
    AppendText(title, QStringLiteral("DiskName"), m_diskName);
    AppendBool(title, QStringLiteral("IsTitleCounterAdded"), m_isTitleCounterAdded);
    AppendInt(title, QStringLiteral("TitleCounterStart"), m_titleCounterStart);
    AppendInt(title, QStringLiteral("TitleCounterValue"), m_titleCounterValue);
    AppendInt(title, QStringLiteral("TitleCounterIncrement"), m_titleCounterIncrement);
    AppendInt(title, QStringLiteral("TitleCounterMinLength"), m_titleCounterMinLength);
    AppendBool(title, QStringLiteral("IsTitleDateAdded"), m_isTitleDateAdded);
    AppendInt(title, QStringLiteral("TitleDateFormat"), m_titleDateFormat);
    AppendInt(title, QStringLiteral("TitleDateType"), m_titleDateType);
    AppendInt(title, QStringLiteral("TitleDateYear"), m_titleDate.Year);
    AppendInt(title, QStringLiteral("TitleDateMonth"), m_titleDate.Month);
    AppendInt(title, QStringLiteral("TitleDateDay"), m_titleDate.Day);
}

TIsoDataProject::TIsoDataProject(const QDomElement &root) : TDataProject(root)
{
    const QDomElement iso = RequireChildElement(root, QStringLiteral("NeroCreateIsoTrackExFlags"));
    m_useMode2 = ReadBoolValue(iso, QStringLiteral("BNCITEF_USE_MODE2"));
    m_useJoliet = ReadBoolValue(iso, QStringLiteral("BNCITEF_USE_JOLIET"));
    m_relaxJoliet = ReadBoolValue(iso, QStringLiteral("BNCITEF_RELAX_JOLIET"));
}

void TIsoDataProject::WriteXml(QDomElement &root) const
{
    TDataProject::WriteXml(root);
    QDomElement iso = AppendElement(root, QStringLiteral("NeroCreateIsoTrackExFlags"));
    AppendBool(iso, QStringLiteral("BNCITEF_USE_MODE2"), m_useMode2);
    AppendBool(iso, QStringLiteral("BNCITEF_USE_JOLIET"), m_useJoliet);
    AppendBool(iso, QStringLiteral("BNCITEF_RELAX_JOLIET"), m_relaxJoliet);
}

TUdfDataProject::TUdfDataProject(const QDomElement &root) : TDataProject(root) {}

TUdfIsoDataProject::TUdfIsoDataProject(const QDomElement &root) : TIsoDataProject(root) {}

void WriteTreeItems(const TFileInfo &folder, QDomElement &element)
{
    for (const TFileInfo *child : folder.Children()) {
        QDomElement item;
        if (child->IsFolder) {
            item = AppendElement(element, child->IsImported ? QStringLiteral("imported_dir") : QStringLiteral("dir"));
            if (child->IsImported) {
                WriteTextAttribute(item, QStringLiteral("path"), child->ImportedPath);
                WriteTextAttribute(item, QStringLiteral("changing_date"), child->DateText);
            }
            WriteTextAttribute(item, QStringLiteral("name"), child->Name);
            WriteTreeItems(*child, item);
        } else if (child->IsImported) {
            item = AppendElement(element, QStringLiteral("imported_file"));
            WriteTextAttribute(item, QStringLiteral("path"), child->ImportedPath);
            WriteTextAttribute(item, QStringLiteral("changing_date"), child->DateText);
            WriteIntAttribute(item, QStringLiteral("size"), child->Size);
            WriteTextAttribute(item, QStringLiteral("name"), child->Name);
        } else {
            item = AppendElement(element, QStringLiteral("file"));
            WriteTextAttribute(item, QStringLiteral("path"), child->SourcePath);
            WriteTextAttribute(item, QStringLiteral("name"), child->Name);
        }
    }
}

void ReadTreeItem(const QDomNode &node, TFileInfo &folder, const TTreeReadContext &context)
{
    if (!node.isElement())
        return;
    const QDomElement element = node.toElement();
    const QString tag = element.tagName();
    TFileInfo *entry = nullptr;
    if (tag == QLatin1String("dir")) {
        // One shared date text: formatting the same time for every entry costs a third of the reading.
        entry = folder.AddChild(TFileInfo::CreateFolderEntry(ReadTextAttribute(element, QStringLiteral("name")), {}));
        entry->DateText = context.DateText;
    } else if (tag == QLatin1String("file")) {
        TFileInfo *file = folder.AddChild(
            TFileInfo::CreateFileEntry(ReadTextAttribute(element, QStringLiteral("name")), -1, {}, QString(), 0,
                                       ReadTextAttribute(element, QStringLiteral("path"))));
        file->DateText = context.DateText;
        return;
    } else if (tag == QLatin1String("imported_dir")) {
        auto imported = TFileInfo::CreateImportedFolderEntry(ReadTextAttribute(element, QStringLiteral("name")),
                                                             nullptr, ReadChangingDate(element, context.Date));
        imported->ImportedPath = ReadTextAttribute(element, QStringLiteral("path"));
        entry = folder.AddChild(std::move(imported));
    } else if (tag == QLatin1String("imported_file")) {
        auto imported = TFileInfo::CreateImportedFileEntry(ReadTextAttribute(element, QStringLiteral("name")), nullptr,
                                                           ReadChangingDate(element, context.Date),
                                                           ReadInt64Attribute(element, QStringLiteral("size")));
        imported->ImportedPath = ReadTextAttribute(element, QStringLiteral("path"));
        folder.AddChild(std::move(imported));
        return;
    } else {
        return;
    }
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        ReadTreeItem(child, *entry, context);
}

QDomDocument WriteProjectDocument(const TProject &project, int32_t projectType, const QString &fileName)
{
    QDomDocument document = CreateXmlDocument(QStringLiteral("QuendaProject"));
    QDomElement root = document.documentElement();
    WriteTextAttribute(root, QStringLiteral("name"), QFileInfo(fileName).fileName());
    WriteIntAttribute(root, QStringLiteral("type"), projectType);
    project.WriteXml(root);
    return document;
}

std::unique_ptr<TProject> ReadProjectDocument(const QDomDocument &document, int32_t *projectType)
{
    const QDomElement root = document.documentElement();
    const int32_t type = ReadInt32Attribute(root, QStringLiteral("type"));
    std::unique_ptr<TProject> project;
    switch (type) {
    case ProjectTypeIso:
        project = std::make_unique<TIsoDataProject>(root);
        break;
    case ProjectTypeUdf:
        project = std::make_unique<TUdfDataProject>(root);
        break;
    case ProjectTypeUdfIso:
        project = std::make_unique<TUdfIsoDataProject>(root);
        break;
    default:
        throw XmlError(QStringLiteral("Der Projekttyp %1 ist unbekannt.").arg(type));
    }
    *projectType = type;
    return project;
}

bool TProjectWrapper::Open(const QString &fileName, QString *errorMessage)
{
    Close();
    try {
        int32_t type = ProjectTypeIso;
        std::unique_ptr<TProject> project = ReadProjectDocument(LoadXmlFile(fileName), &type);
        project->SetSaved(true);
        m_projectType = type;
        m_hasFile = true;
        m_fileName = fileName;
        MakeCurrent(std::move(project));
        return true;
    } catch (const XmlError &error) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Die Projektdatei \"%1\" konnte nicht geöffnet werden.\n%2")
                                .arg(fileName, error.message());
        return false;
    }
}

bool TProjectWrapper::SaveAs(const QString &fileName, QString *errorMessage)
{
    if (!m_project) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Es ist kein Projekt geöffnet, das gespeichert werden könnte.");
        return false;
    }
    try {
        SaveXmlFile(WriteProjectDocument(*m_project, m_projectType, fileName), fileName, -1);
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
