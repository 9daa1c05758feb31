// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProjectFile.h"

#include "ProjectTreeRead.h"
#include "XmlDocument.h"

#include <QFileInfo>

namespace quenda::model {

using namespace quenda::platform;

namespace {

// Every settings value is stored in an attribute of this name on its own child element, such as
// MediumType with value="2". The Append* writers and the Read*Value readers share this name, so
// both sides agree on where a value lives.
const QString ValueAttribute = QStringLiteral("value");

// The element is created by the parent's own document before it is appended, so it belongs to the
// same document as its parent. The new child is returned so that callers can add attributes to it.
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

// The value is taken as int64_t so that both the int32_t fields and the uint16_t date and
// title-counter parts widen into it without loss.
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
    // The value is parsed as a 32-bit integer first and then range-checked. For example, 65535
    // passes, while 65536 or -1 raise XmlError, and the message quotes the attribute's raw text.
    const int32_t value = ReadInt32Attribute(element, name);
    if (value < 0 || value > 0xFFFF)
        throw XmlError(QStringLiteral("Der Wert \"%1\" des Attributs \"%2\" im Element \"%3\" ist ungültig.")
                           .arg(element.attribute(name), name, element.tagName()));
    return static_cast<uint16_t>(value);
}

// Each Read*Value helper finds the named child with RequireChildElement and parses its "value"
// attribute. The three helpers differ only in which attribute parser they call.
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

// Reads the children of a ProjectTree element of a document into root, without recursion.
void ReadDomTree(const QDomElement &tree, TFileInfo &root, const TTreeReadContext &context)
{
    // The work list of (element, folder) pairs replaces recursion, so a deep tree costs heap
    // entries rather than stack frames. Popping from the back visits folders depth-first, but each
    // folder's children are still added in document order.
    std::vector<std::pair<QDomElement, TFileInfo *>> pending{{tree, &root}};
    while (!pending.empty()) {
        const auto [element, folder] = pending.back();
        pending.pop_back();
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            // AddTreeEntry reads attributes only through this lookup. It returns false when the
            // attribute is absent, so an absent attribute stays distinct from an empty one.
            const auto lookup = [&child](const QString &name, QString *value) {
                if (!child.hasAttribute(name))
                    return false;
                *value = child.attribute(name);
                return true;
            };
            const QString where = QLatin1Char('"') + child.tagName() + QLatin1Char('"');
            // A non-null entry is queued, so its element's children are read into it next. A null
            // result adds nothing to the work list, and that element's children are not read.
            if (TFileInfo *entry = AddTreeEntry(*folder, child.tagName(), lookup, where, context))
                pending.emplace_back(child, entry);
        }
    }
}

} // namespace

// m_projectTree starts as a fresh root from TFileInfo::Create, and ReadDomTree at the end of the
// constructor fills it.
TProject::TProject(const QDomElement &root) : m_projectTree(TFileInfo::Create())
{
    const QDomElement general = RequireChildElement(root, QStringLiteral("GeneralProjectSettings"));
    m_mediumType = ReadInt32Value(general, QStringLiteral("MediumType"));
    m_numberOfCopies = ReadInt32Value(general, QStringLiteral("NumberOfCopies"));
    const QDomElement device = RequireChildElement(general, QStringLiteral("Device"));
    m_deviceName = ReadTextAttribute(device, QStringLiteral("name"));
    // The speed attribute holds either the literal "maximum" or an integer. m_speed is assigned
    // only in the integer case; with "maximum", only m_maxSpeed is set.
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
    // This value is what AdvanceProjectFileCounter compares with the counter text it finds in the
    // file. If the two differ, the file is treated as changed while it was being read.
    m_projectBurnCounter = ReadInt32Value(general, QStringLiteral("ProjectBurnCounter"));

    const QDomElement flags = RequireChildElement(root, QStringLiteral("NeroBurningFlags"));
    m_simulate = ReadBoolValue(flags, QStringLiteral("BNBF_SIMULATE"));
    m_write = ReadBoolValue(flags, QStringLiteral("BNBF_WRITE"));
    m_disableEject = ReadBoolValue(flags, QStringLiteral("BNBF_DISABLE_EJECT"));
    m_closeSession = ReadBoolValue(flags, QStringLiteral("BNBF_CLOSE_SESSION"));
    m_verify = ReadBoolValue(flags, QStringLiteral("BNBF_VERIFY"));
    m_dao = ReadBoolValue(flags, QStringLiteral("BNBF_DAO"));
    m_bufUnderrunProt = ReadBoolValue(flags, QStringLiteral("BNBF_BUF_UNDERRUN_PROT"));

    // The project file reader streams the tree itself and hands in an empty element here.
    const QDomElement tree = RequireChildElement(root, QStringLiteral("ProjectTree"));
    // One TTreeReadContext, built from the current time, is passed to every AddTreeEntry call for
    // this tree.
    ReadDomTree(tree, *m_projectTree, TTreeReadContext(QDateTime::currentDateTime()));
}

// Children are appended in a fixed order: GeneralProjectSettings, NeroBurningFlags, then an empty
// ProjectTree. Subclasses call this first and then add their own elements after these.
void TProject::WriteXml(QDomElement &root) const
{
    QDomElement general = AppendElement(root, QStringLiteral("GeneralProjectSettings"));
    AppendInt(general, QStringLiteral("MediumType"), m_mediumType);
    AppendInt(general, QStringLiteral("NumberOfCopies"), m_numberOfCopies);
    QDomElement device = AppendElement(general, QStringLiteral("Device"));
    WriteTextAttribute(device, QStringLiteral("name"), m_deviceName);
    // This mirrors the constructor: with m_maxSpeed set, the word "maximum" is written and m_speed
    // is not saved.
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

    // The tree itself is streamed into this element by the project file writer.
    AppendElement(root, QStringLiteral("ProjectTree"));
}

// By the time this body runs, the base constructor has read every TProject field. This body looks
// up GeneralProjectSettings again only for MultiSessionType.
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
    // The base WriteXml has already appended GeneralProjectSettings, so this lookup finds it.
    // MultiSessionType therefore lands after ProjectBurnCounter inside it, and TitleSettings
    // follows the empty ProjectTree.
    QDomElement general = RequireChildElement(root, QStringLiteral("GeneralProjectSettings"));
    AppendInt(general, QStringLiteral("MultiSessionType"), m_multiSessionType);

    QDomElement title = AppendElement(root, QStringLiteral("TitleSettings"));
    AppendText(title, QStringLiteral("DiskName"), m_diskName);
    AppendBool(title, QStringLiteral("IsTitleCounterAdded"), m_isTitleCounterAdded);
    // The title counters are uint16_t values widened for writing. ReadUInt16Value range-checks
    // them again when the file is read back.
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

// TDataProject's constructor has already read the general and title settings from root. This
// constructor adds only the NeroCreateIsoTrackExFlags element.
TIsoDataProject::TIsoDataProject(const QDomElement &root) : TDataProject(root)
{
    const QDomElement iso = RequireChildElement(root, QStringLiteral("NeroCreateIsoTrackExFlags"));
    m_useMode2 = ReadBoolValue(iso, QStringLiteral("BNCITEF_USE_MODE2"));
    m_useJoliet = ReadBoolValue(iso, QStringLiteral("BNCITEF_USE_JOLIET"));
    m_relaxJoliet = ReadBoolValue(iso, QStringLiteral("BNCITEF_RELAX_JOLIET"));
}

void TIsoDataProject::WriteXml(QDomElement &root) const
{
    // The base writers append first, so NeroCreateIsoTrackExFlags always comes after TitleSettings
    // in the document.
    TDataProject::WriteXml(root);
    QDomElement iso = AppendElement(root, QStringLiteral("NeroCreateIsoTrackExFlags"));
    AppendBool(iso, QStringLiteral("BNCITEF_USE_MODE2"), m_useMode2);
    AppendBool(iso, QStringLiteral("BNCITEF_USE_JOLIET"), m_useJoliet);
    AppendBool(iso, QStringLiteral("BNCITEF_RELAX_JOLIET"), m_relaxJoliet);
}

// This type reads nothing beyond TDataProject; only the class chosen for its project type sets it
// apart.
TUdfDataProject::TUdfDataProject(const QDomElement &root) : TDataProject(root) {}

// This type inherits the ISO flags from TIsoDataProject and reads nothing further.
TUdfIsoDataProject::TUdfIsoDataProject(const QDomElement &root) : TIsoDataProject(root) {}

std::unique_ptr<TProject> ReadProjectElement(const QDomElement &root, int32_t *projectType)
{
    // The root's "type" attribute alone selects the class. For example, ProjectTypeUdfIso builds a
    // TUdfIsoDataProject, which reads general, title and ISO flag settings through its base
    // constructors.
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
        // Any other number, including one that parses fine, is refused before an object is built.
        throw XmlError(QStringLiteral("Der Projekttyp %1 ist unbekannt.").arg(type));
    }
    *projectType = type;
    // *projectType is written only after construction has succeeded, so when XmlError is thrown
    // the caller's variable keeps its previous value.
    return project;
}

std::unique_ptr<TProject> ReadProjectDocument(const QDomDocument &document, int32_t *projectType)
{
    // The document's root element is handed to the same dispatch that ReadProjectFile uses for the
    // settings root it builds while streaming.
    return ReadProjectElement(document.documentElement(), projectType);
}

} // namespace quenda::model
