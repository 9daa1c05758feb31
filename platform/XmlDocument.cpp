// SPDX-License-Identifier: GPL-2.0-or-later
#include "XmlDocument.h"

#include "XmlText.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>

namespace quenda::platform {

XmlError::XmlError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace {

// Joins tag names from the document element down, as "root/child/element". The walk stops at the
// document node, which is not an element.
QString ElementPath(const QDomElement &element)
{
    QString path = element.tagName();
    for (QDomNode node = element.parentNode(); node.isElement(); node = node.parentNode())
        path.prepend(node.toElement().tagName() + QLatin1Char('/'));
    return path;
}

[[noreturn]] void RaiseBadValue(const QDomElement &element, const QString &name, const QString &value)
{
    throw XmlError(QStringLiteral("Der Wert \"%1\" des Attributs \"%2\" im Element \"%3\" ist ungültig.")
                       .arg(value, name, ElementPath(element)));
}

// Parses base 10 after trimming. The range check runs on the 64-bit value, so a 16-bit reader
// refuses 40000 instead of wrapping it. The message quotes the text before trimming.
int64_t ReadIntegerAttribute(const QDomElement &element, const QString &name, int64_t min, int64_t max)
{
    const QString text = ReadTextAttribute(element, name);
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        RaiseBadValue(element, name, text);
    return value;
}

// The next node of a depth-first walk below top, or a null node; no recursion, so any depth is fine.
QDomNode NextNode(const QDomNode &node, const QDomNode &top, bool descend)
{
    // With descend false, the children of node are skipped. Climbing stops at top, so the walk
    // never leaves the subtree, and after the last node below top the result is null.
    if (descend && node.hasChildNodes())
        return node.firstChild();
    for (QDomNode at = node; !at.isNull() && at != top; at = at.parentNode()) {
        if (!at.nextSibling().isNull())
            return at.nextSibling();
    }
    return {};
}

QString CompanionBase(const QString &name)
{
    // "path-exact" gives "path". A name that is only "-exact" gives an empty string, so it is not
    // taken for a companion.
    return name.endsWith(ExactSuffix) && name.size() > ExactSuffix.size() ? name.chopped(ExactSuffix.size())
                                                                          : QString();
}

// where names the element, quoted, with its line when known.
QString DecodeCompanion(const QString &name, const QString &encoded, const QString &where)
{
    QString value;
    QString reason;
    // A malformed companion throws, which aborts the whole load with a message naming the
    // attribute and the element.
    if (!DecodeExactText(encoded, &value, &reason))
        throw XmlError(QStringLiteral("Der Wert \"%1\" des Attributs \"%2\" im Element %3 ist ungültig: %4.")
                           .arg(encoded, name, where, reason));
    return value;
}

// Replaces each attribute that has a companion by the companion's exact value.
void FoldCompanions(QDomDocument &document)
{
    const QDomElement top = document.documentElement();
    for (QDomNode node = top; !node.isNull(); node = NextNode(node, top, true)) {
        if (!node.isElement())
            continue;
        QDomElement element = node.toElement();
        const QDomNamedNodeMap attributes = element.attributes();
        // Names are collected first because setting and removing attributes inside the loop over
        // the map would change the map under it.
        QStringList companions;
        for (int i = 0; i < attributes.count(); ++i) {
            const QString name = attributes.item(i).nodeName();
            if (!CompanionBase(name).isEmpty())
                companions << name;
        }
        for (const QString &name : companions) {
            element.setAttribute(CompanionBase(name),
                                 DecodeCompanion(name, element.attribute(name),
                                                 QLatin1Char('"') + ElementPath(element) + QLatin1Char('"')));
            element.removeAttribute(name);
        }
    }
}

// Attribute names in the order our files document them; any others follow alphabetically.
int AttributeRank(const QString &name)
{
    // A name's rank is its index here; the output order follows this list.
    static const QStringList order = {
        QStringLiteral("name"),
        QStringLiteral("default"),
        QStringLiteral("WindowHeight"),
        QStringLiteral("WindowWidth"),
        QStringLiteral("WindowTop"),
        QStringLiteral("WindowLeft"),
        QStringLiteral("WindowState"),
        QStringLiteral("IsEventMsgShown"),
        QStringLiteral("IsEventSndPlayed"),
        QStringLiteral("EventSndPath"),
        QStringLiteral("IsBurnStructure_tvShown"),
        QStringLiteral("BurnStructure_tvViewStyle"),
        QStringLiteral("BurnStructure_tvWidth"),
        QStringLiteral("IsRequester_tvShown"),
        QStringLiteral("Requester_tvViewStyle"),
        QStringLiteral("Requester_tvWidth"),
    };
    const qsizetype rank = order.indexOf(name);
    // All unknown names share the rank one past the list, so they sort after the listed ones and
    // among themselves by name.
    return rank < 0 ? static_cast<int>(order.size()) : static_cast<int>(rank);
}

void WriteSortedAttributes(QXmlStreamWriter &writer, const QDomElement &element)
{
    const QDomNamedNodeMap map = element.attributes();
    std::vector<std::pair<QString, QString>> attributes;
    attributes.reserve(static_cast<size_t>(map.count()));
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes.emplace_back(attribute.name(), attribute.value());
    }
    // A tie on rank falls back to QString comparison by UTF-16 code units. This makes the order
    // total, so the output repeats exactly.
    std::sort(attributes.begin(), attributes.end(), [](const auto &a, const auto &b) {
        const int rankA = AttributeRank(a.first);
        const int rankB = AttributeRank(b.first);
        return rankA != rankB ? rankA < rankB : a.first < b.first;
    });
    for (const auto &[name, value] : attributes)
        WriteStreamAttribute(writer, name, value);
}

QByteArray SerializeDocument(const QDomDocument &document, int indent)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    // A negative indent leaves auto-formatting off, so no whitespace is added between elements.
    if (indent >= 0) {
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(indent);
    }
    // The writer emits the XML declaration itself, which is why the document's own "xml"
    // processing instruction is skipped below.
    writer.writeStartDocument();
    const QDomNode top = document;
    // A depth-first walk without recursion. An element with children stays open until the climb
    // below closes it.
    for (QDomNode node = document.firstChild(); !node.isNull();) {
        bool descend = false;
        if (node.isElement()) {
            writer.writeStartElement(node.nodeName());
            WriteSortedAttributes(writer, node.toElement());
            descend = node.hasChildNodes();
            if (!descend)
                writer.writeEndElement();
        } else if (node.isCDATASection()) {
            // A "]]>" inside the text would end the section early, so it is broken up. Characters
            // XML cannot carry become U+FFFD here, so such text does not come back exactly.
            writer.writeCDATA(XmlSafeText(node.nodeValue()).replace(QStringLiteral("]]>"), QStringLiteral("]]&gt;")));
        } else if (node.isText()) {
            writer.writeCharacters(XmlSafeText(node.nodeValue()));
        } else if (node.isComment()) {
            // XML forbids "--" inside a comment, so each one is split with a space.
            writer.writeComment(XmlSafeText(node.nodeValue()).replace(QStringLiteral("--"), QStringLiteral("- -")));
        } else if (node.isProcessingInstruction() && node.nodeName() != QLatin1String("xml")) {
            writer.writeProcessingInstruction(node.nodeName(), XmlSafeText(node.nodeValue()));
        }
        if (descend) {
            node = node.firstChild();
            continue;
        }
        // Close every element whose last child this was, then go on with the next sibling.
        while (!node.isNull() && node != top && node.nextSibling().isNull()) {
            node = node.parentNode();
            if (node.isElement())
                writer.writeEndElement();
        }
        // Reaching the document node or a null node ends the walk; otherwise the walk goes on with
        // the sibling found by the climb.
        node = node.isNull() || node == top ? QDomNode() : node.nextSibling();
    }
    writer.writeEndDocument();
    return bytes;
}

} // namespace

QString XmlParseErrorText(const QString &path, qint64 line, qint64 column, const QString &reason)
{
    return QStringLiteral("Die Datei \"%1\" ist kein gültiges XML-Dokument (Zeile %2, Spalte %3: %4).")
        .arg(path)
        .arg(line)
        .arg(column)
        .arg(reason);
}

void VerifyXmlBytes(const QByteArray &bytes, const QString &path)
{
    // Reads the whole buffer, so an error anywhere in it is caught and not only one at the start.
    QXmlStreamReader reader(bytes);
    bool hasRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            hasRoot = true;
    }
    if (reader.hasError())
        throw XmlError(QStringLiteral("Die Datei \"%1\" wurde nicht geschrieben, weil sie nicht wieder lesbar wäre "
                                      "(Zeile %2, Spalte %3: %4).")
                           .arg(path)
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber())
                           .arg(reader.errorString()));
    // A declaration or comments alone parse without error but are refused, since LoadXmlFile
    // requires a document element.
    if (!hasRoot)
        throw XmlError(QStringLiteral("Die Datei \"%1\" wurde nicht geschrieben, weil sie kein Dokumentelement "
                                      "enthielte.")
                           .arg(path));
}

void SaveXmlBytes(const QByteArray &bytes, const QString &path)
{
    // Verification runs before the QSaveFile is opened, so refused bytes never touch the existing
    // file.
    VerifyXmlBytes(bytes, path);
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s result: a
    // buffered QSaveFile commits the truncated file as if all went well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(path, file.errorString()));
    // commit() renames the temporary file over path. On a short write, commit is skipped and the
    // unfinished QSaveFile discards the temporary file when it is destroyed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(path, file.errorString()));
}

void WriteStreamAttribute(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    if (IsXmlText(value)) {
        writer.writeAttribute(name, value);
        return;
    }
    writer.writeAttribute(name, XmlSafeText(value));
    writer.writeAttribute(name + ExactSuffix, EncodeExactText(value));
}

bool FindStreamAttribute(const QXmlStreamAttributes &attributes, const QString &name, QString *value,
                         const QString &where)
{
    bool found = false;
    // A companion wins wherever it appears in the list: it returns at once, even after the plain
    // attribute was found. The plain value is kept only when there is no companion.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView attributeName = attribute.qualifiedName();
        // In the next test, the size check together with the prefix and suffix checks means the
        // attribute name is exactly name followed by ExactSuffix.
        if (attributeName == name) {
            found = true;
            *value = attribute.value().toString();
        } else if (attributeName.size() == name.size() + ExactSuffix.size() && attributeName.startsWith(name) &&
                   attributeName.endsWith(ExactSuffix)) {
            *value = DecodeCompanion(attributeName.toString(), attribute.value().toString(), where);
            return true;
        }
    }
    return found;
}

QDomDocument LoadXmlFile(const QString &path)
{
    QFile file(path);
    // Checking existence first gives a missing file a different message from one that cannot be
    // opened.
    if (!file.exists())
        throw XmlError(QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden: %2").arg(path, file.errorString()));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, &message, &line, &column))
        throw XmlError(XmlParseErrorText(path, line, column, message));
    if (document.documentElement().isNull())
        throw XmlError(QStringLiteral("Die Datei \"%1\" enthält kein Dokumentelement.").arg(path));
    // Folding runs after parsing, so callers see only exact values and never a companion
    // attribute.
    FoldCompanions(document);
    return document;
}

void SaveXmlFile(const QDomDocument &document, const QString &path)
{
    // The default is two spaces of indentation per level.
    SaveXmlFile(document, path, 2);
}

void SaveXmlFile(const QDomDocument &document, const QString &path, int indent)
{
    SaveXmlBytes(SerializeDocument(document, indent), path);
}

QDomDocument CreateXmlDocument(const QString &rootName)
{
    QDomDocument document;
    // On saving, SerializeDocument skips this instruction and lets the stream writer write the
    // declaration.
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    document.appendChild(document.createElement(rootName));
    return document;
}

QDomElement FindChildElement(const QDomNode &parent, const QString &name)
{
    return parent.firstChildElement(name);
}

QDomElement RequireChildElement(const QDomNode &parent, const QString &name)
{
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull()) {
        // A document node has no element path, so the message names it as "Dokument".
        const QString where = parent.isElement() ? ElementPath(parent.toElement()) : QStringLiteral("Dokument");
        throw XmlError(QStringLiteral("Das Element \"%1\" fehlt in \"%2\".").arg(name, where));
    }
    return child;
}

QDomElement ChildElementAt(const QDomNode &parent, int index)
{
    int position = 0;
    // Only element children are counted, not text or comments. A negative index never matches and
    // so always throws.
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (position++ == index)
            return child;
    }
    const QString where = parent.isElement() ? ElementPath(parent.toElement()) : QStringLiteral("Dokument");
    // The message counts from one, so index 0 reads as "Nummer 1".
    throw XmlError(QStringLiteral("Das Element Nummer %1 fehlt in \"%2\".").arg(index + 1).arg(where));
}

QString ReadTextAttribute(const QDomElement &element, const QString &name)
{
    // A null element fails like a missing attribute; its element path is empty.
    if (element.isNull() || !element.hasAttribute(name))
        throw XmlError(QStringLiteral("Das Attribut \"%1\" fehlt im Element \"%2\".").arg(name, ElementPath(element)));
    return element.attribute(name);
}

bool ParseXmlBool(const QString &value, bool *ok)
{
    const QString text = value.trimmed();
    *ok = true;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Anything else must be a base-10 integer: " 2 " gives true, "0" gives false, and "yes" sets
    // ok to false.
    const qlonglong number = text.toLongLong(ok, 10);
    return *ok && number != 0;
}

bool ReadBoolAttribute(const QDomElement &element, const QString &name)
{
    const QString text = ReadTextAttribute(element, name);
    bool ok = false;
    const bool value = ParseXmlBool(text, &ok);
    if (!ok)
        RaiseBadValue(element, name, text);
    return value;
}

int16_t ReadInt16Attribute(const QDomElement &element, const QString &name)
{
    // The range check in ReadIntegerAttribute makes this cast lossless.
    return static_cast<int16_t>(
        ReadIntegerAttribute(element, name, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t ReadInt32Attribute(const QDomElement &element, const QString &name)
{
    return static_cast<int32_t>(
        ReadIntegerAttribute(element, name, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t ReadInt64Attribute(const QDomElement &element, const QString &name)
{
    return ReadIntegerAttribute(element, name, std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max());
}

void WriteTextAttribute(QDomElement &element, const QString &name, const QString &value)
{
    // Any value is taken here; a character XML cannot carry gets its companion only when
    // SaveXmlFile writes the element.
    element.setAttribute(name, value);
}

void WriteBoolAttribute(QDomElement &element, const QString &name, bool value)
{
    // The value is written as "true" or "false", which ParseXmlBool reads back.
    element.setAttribute(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void WriteIntAttribute(QDomElement &element, const QString &name, int64_t value)
{
    // The value is written in base 10, so ReadInt64Attribute reads back any value.
    element.setAttribute(name, QString::number(static_cast<qlonglong>(value)));
}

} // namespace quenda::platform
