// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>
#include <cstdint>
#include <stdexcept>

namespace quenda::platform {

// Raised for a file that cannot be read or parsed, a missing element or attribute, or a
// value that does not convert. what() is a German text fit for a message box.
class XmlError : public std::runtime_error
{
public:
    explicit XmlError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Loads and parses a file; the error names the file, line, column and reason. Attribute values
// that needed a companion (XmlText.h) come back exact, the companions themselves are dropped.
QDomDocument LoadXmlFile(const QString &path);
// Replaces the file atomically (temporary file, then rename); raises XmlError on failure and
// leaves the old file intact. Attributes are written in a fixed order (the names our files use in
// their documented order, any others alphabetically), so that saving the same document twice
// gives the same bytes; values XML cannot carry get their companion.
void SaveXmlFile(const QDomDocument &document, const QString &path);
// The same with a chosen indentation per level; -1 writes no whitespace between elements.
void SaveXmlFile(const QDomDocument &document, const QString &path, int indent);

// The German text for a file that does not parse.
QString XmlParseErrorText(const QString &path, qint64 line, qint64 column, const QString &reason);
// Raises XmlError unless bytes are a well-formed document that our readers can take; path names
// the file in the message. The last guard before a file is written.
void VerifyXmlBytes(const QByteArray &bytes, const QString &path);
// Verifies bytes and replaces the file with them atomically; raises XmlError on failure and leaves
// the old file intact.
void SaveXmlBytes(const QByteArray &bytes, const QString &path);

// Writes one attribute, with its companion when the value needs one (XmlText.h).
void WriteStreamAttribute(QXmlStreamWriter &writer, const QString &name, const QString &value);
// The exact value of an attribute read with QXmlStreamReader, the companion taken into account.
// False when the attribute is absent; raises XmlError for a malformed companion, naming the
// element as where gives it (quoted, with its line).
bool FindStreamAttribute(const QXmlStreamAttributes &attributes, const QString &name, QString *value,
                         const QString &where);

// A new document with an XML declaration and a document element of the given name.
QDomDocument CreateXmlDocument(const QString &rootName);

// The first child element with the name, or a null element.
QDomElement FindChildElement(const QDomNode &parent, const QString &name);
// The same, raising XmlError when there is none.
QDomElement RequireChildElement(const QDomNode &parent, const QString &name);
// The child element at an index counted over child elements only (raises when absent).
QDomElement ChildElementAt(const QDomNode &parent, int index);

// Attribute values. Readers raise XmlError for a missing attribute or a bad value.
QString ReadTextAttribute(const QDomElement &element, const QString &name);
bool ReadBoolAttribute(const QDomElement &element, const QString &name);
int16_t ReadInt16Attribute(const QDomElement &element, const QString &name);
int32_t ReadInt32Attribute(const QDomElement &element, const QString &name);
int64_t ReadInt64Attribute(const QDomElement &element, const QString &name);

// "true"/"false" in any letter case, or a number (true when not 0).
bool ParseXmlBool(const QString &value, bool *ok);

void WriteTextAttribute(QDomElement &element, const QString &name, const QString &value);
void WriteBoolAttribute(QDomElement &element, const QString &name, bool value);
void WriteIntAttribute(QDomElement &element, const QString &name, int64_t value);

} // namespace quenda::platform
