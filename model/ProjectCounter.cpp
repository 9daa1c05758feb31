// SPDX-License-Identifier: GPL-2.0-or-later
// The burn counter written back into a project file as the user wrote it: the file is edited as
// text, so that nothing the model does not hold is lost.
#include "ProjectFile.h"
#include "XmlDocument.h"
#include "XmlText.h"

#include <QFile>
#include <QXmlStreamReader>
#include <limits>

namespace quenda::model {

using namespace quenda::platform;

namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF");

bool IsXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where the value of the "value" attribute stands in the start tag text[start, end): the
// characters between its quotes. False when the tag holds it not exactly once.
bool FindValueText(const QString &text, qsizetype start, qsizetype end, qsizetype *valueStart, qsizetype *valueEnd)
{
    qsizetype at = start + 1;
    while (at < end && !IsXmlSpace(text[at]) && text[at] != u'/' && text[at] != u'>')
        ++at; // the element's name
    int found = 0;
    while (at < end) {
        while (at < end && IsXmlSpace(text[at]))
            ++at;
        if (at >= end || text[at] == u'/' || text[at] == u'>')
            break;
        const qsizetype nameStart = at;
        while (at < end && !IsXmlSpace(text[at]) && text[at] != u'=')
            ++at;
        const QStringView name = QStringView(text).mid(nameStart, at - nameStart);
        while (at < end && IsXmlSpace(text[at]))
            ++at;
        if (at >= end || text[at] != u'=')
            return false;
        ++at;
        while (at < end && IsXmlSpace(text[at]))
            ++at;
        if (at >= end || (text[at] != u'"' && text[at] != u'\''))
            return false;
        const QChar quote = text[at++];
        const qsizetype close = text.indexOf(quote, at);
        if (close < 0 || close >= end)
            return false;
        if (name == u"value") {
            ++found;
            *valueStart = at;
            *valueEnd = close;
        }
        at = close + 1;
    }
    return found == 1;
}

} // namespace

int32_t AdvanceProjectFileCounter(const QString &fileName, int32_t advance)
{
    const auto refuse = [&fileName](const QString &reason) {
        return XmlError(
            QStringLiteral("Der Brennzähler in \"%1\" kann nicht weitergezählt werden: %2").arg(fileName, reason));
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    // The whole file must still be a project Quenda reads, and its counter the one found below.
    int32_t projectType = 0;
    std::unique_ptr<TProject> project;
    try {
        project = ReadProjectFile(fileName, &projectType);
    } catch (const XmlError &error) {
        throw refuse(error.message());
    }

    const qsizetype markSize = bytes.startsWith(Utf8Mark) ? Utf8Mark.size() : 0;
    const QByteArray body = bytes.mid(markSize);
    const QString text = QString::fromUtf8(body);
    if (text.toUtf8() != body)
        throw refuse(QStringLiteral("die Datei ist nicht in UTF-8 geschrieben."));

    // The counter is GeneralProjectSettings/ProjectBurnCounter below the document element, as the
    // project reader finds it; each must be there exactly once.
    QXmlStreamReader reader(text);
    int depth = 0;
    int settingsCount = 0;
    int counterCount = 0;
    bool inSettings = false;
    qsizetype tagEnd = -1;
    QString counterName;
    QString counterText;
    bool hasCompanion = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartDocument) {
            const QStringView encoding = reader.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
                throw refuse(
                    QStringLiteral("die Datei ist als \"%1\" ausgewiesen, nicht als UTF-8.").arg(encoding.toString()));
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inSettings = false;
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && reader.name() == u"GeneralProjectSettings") {
                inSettings = ++settingsCount == 1;
            } else if (depth == 3 && inSettings && reader.name() == u"ProjectBurnCounter") {
                if (++counterCount == 1) {
                    tagEnd = reader.characterOffset();
                    counterName = reader.qualifiedName().toString();
                    hasCompanion = reader.attributes().hasAttribute(QStringLiteral("value") + ExactSuffix);
                    counterText = reader.attributes().value(QStringLiteral("value")).toString();
                }
            }
        }
    }
    if (reader.hasError())
        throw XmlError(XmlParseErrorText(fileName, reader.lineNumber(), reader.columnNumber(), reader.errorString()));
    if (settingsCount != 1 || counterCount != 1)
        throw refuse(counterCount == 0 ? QStringLiteral("die Datei enthält kein Element \"ProjectBurnCounter\".")
                                       : QStringLiteral("die Datei enthält mehr als ein Element "
                                                        "\"GeneralProjectSettings\" oder \"ProjectBurnCounter\"."));
    if (hasCompanion)
        throw refuse(QStringLiteral("sein Wert steht zweimal in der Datei (\"value\" und \"value-exact\")."));
    bool ok = false;
    if (counterText.trimmed().toInt(&ok, 10) != project->ProjectBurnCounter() || !ok)
        throw refuse(QStringLiteral("die Datei wurde während des Lesens verändert."));

    // The start tag ends where the reader stopped; it begins at the last "<" before, as no
    // attribute value may hold one.
    const qsizetype tagStart = tagEnd > 0 ? text.lastIndexOf(u'<', tagEnd - 1) : -1;
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    if (tagStart < 0 || text[tagEnd - 1] != u'>' ||
        QStringView(text).mid(tagStart + 1, counterName.size()) != counterName ||
        !FindValueText(text, tagStart, tagEnd, &valueStart, &valueEnd))
        throw refuse(QStringLiteral("das Attribut \"value\" des Elements \"ProjectBurnCounter\" ist nicht eindeutig "
                                    "zu finden."));

    // Spaces around the number stay; a value written with references is replaced whole.
    QStringView raw = QStringView(text).mid(valueStart, valueEnd - valueStart);
    if (!raw.contains(u'&')) {
        while (!raw.isEmpty() && IsXmlSpace(raw.front())) {
            raw = raw.mid(1);
            ++valueStart;
        }
        while (!raw.isEmpty() && IsXmlSpace(raw.back())) {
            raw.chop(1);
            --valueEnd;
        }
    }
    const int64_t counter = int64_t(project->ProjectBurnCounter()) + advance;
    if (counter < std::numeric_limits<int32_t>::min() || counter > std::numeric_limits<int32_t>::max())
        throw refuse(QStringLiteral("der neue Wert wäre zu groß."));

    const qsizetype byteStart = markSize + QStringView(text).left(valueStart).toUtf8().size();
    const qsizetype byteEnd = byteStart + QStringView(text).mid(valueStart, valueEnd - valueStart).toUtf8().size();
    QByteArray changed = bytes.left(byteStart);
    changed += QByteArray::number(counter);
    changed += bytes.mid(byteEnd);
    SaveXmlBytes(changed, fileName);
    return static_cast<int32_t>(counter);
}

} // namespace quenda::model
