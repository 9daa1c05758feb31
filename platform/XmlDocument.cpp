// SPDX-License-Identifier: GPL-2.0-or-later
#include "XmlDocument.h"

#include <QFile>
#include <QSaveFile>
#include <limits>

namespace quenda::platform {

XmlError::XmlError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace {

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

int64_t ReadIntegerAttribute(const QDomElement &element, const QString &name, int64_t min, int64_t max)
{
    const QString text = ReadTextAttribute(element, name);
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        RaiseBadValue(element, name, text);
    return value;
}

} // namespace

QDomDocument LoadXmlFile(const QString &path)
{
    QFile file(path);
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
        throw XmlError(QStringLiteral("Die Datei \"%1\" ist kein gültiges XML-Dokument (Zeile %2, Spalte %3: %4).")
                           .arg(path)
                           .arg(line)
                           .arg(column)
                           .arg(message));
    if (document.documentElement().isNull())
        throw XmlError(QStringLiteral("Die Datei \"%1\" enthält kein Dokumentelement.").arg(path));
    return document;
}

void SaveXmlFile(const QDomDocument &document, const QString &path)
{
    SaveXmlFile(document, path, 2);
}

void SaveXmlFile(const QDomDocument &document, const QString &path, int indent)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s result: a
    // buffered QSaveFile commits the truncated file as if all went well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(path, file.errorString()));
    const QByteArray bytes = document.toByteArray(indent);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(path, file.errorString()));
}

QDomDocument CreateXmlDocument(const QString &rootName)
{
    QDomDocument document;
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
        const QString where = parent.isElement() ? ElementPath(parent.toElement()) : QStringLiteral("Dokument");
        throw XmlError(QStringLiteral("Das Element \"%1\" fehlt in \"%2\".").arg(name, where));
    }
    return child;
}

QDomElement ChildElementAt(const QDomNode &parent, int index)
{
    int position = 0;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (position++ == index)
            return child;
    }
    const QString where = parent.isElement() ? ElementPath(parent.toElement()) : QStringLiteral("Dokument");
    throw XmlError(QStringLiteral("Das Element Nummer %1 fehlt in \"%2\".").arg(index + 1).arg(where));
}

QString ReadTextAttribute(const QDomElement &element, const QString &name)
{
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
    element.setAttribute(name, value);
}

void WriteBoolAttribute(QDomElement &element, const QString &name, bool value)
{
    element.setAttribute(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void WriteIntAttribute(QDomElement &element, const QString &name, int64_t value)
{
    element.setAttribute(name, QString::number(static_cast<qlonglong>(value)));
}

} // namespace quenda::platform
