// SPDX-License-Identifier: GPL-2.0-or-later
#include "XmlText.h"

namespace quenda::platform {

namespace {

constexpr char16_t Replacement = 0xFFFD;

bool IsXmlControl(char16_t unit)
{
    // Refuses controls below U+0020 other than tab, line feed and carriage return, and the
    // noncharacters U+FFFE and U+FFFF.
    return (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0xFFFE || unit == 0xFFFF;
}

// Length of the valid character at index (1, or 2 for a surrogate pair), or 0 when XML cannot carry it.
qsizetype XmlCharLength(QStringView text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    // A high surrogate counts only with a low surrogate right after it; a low surrogate on its own
    // is always refused.
    if (QChar::isHighSurrogate(unit))
        return index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()) ? 2 : 0;
    if (QChar::isLowSurrogate(unit) || IsXmlControl(unit))
        return 0;
    return 1;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool ParseHex(QStringView digits, char16_t *value)
{
    // Callers pass exactly two or four digits, so the result fits in 16 bits.
    int result = 0;
    for (const QChar c : digits) {
        const int digit = HexValue(c);
        if (digit < 0)
            return false;
        result = result * 16 + digit;
    }
    *value = static_cast<char16_t>(result);
    return true;
}

} // namespace

bool IsXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = XmlCharLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

QString XmlSafeText(QStringView text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = XmlCharLength(text, i);
        if (length == 0) {
            // Each refused code unit becomes one U+FFFD. For a broken pair, only the high
            // surrogate is replaced; the unit after it is checked on its own.
            safe.append(QChar(Replacement));
            ++i;
        } else {
            safe.append(text.mid(i, length));
            i += length;
        }
    }
    return safe;
}

QString EncodeExactText(QStringView text)
{
    QString encoded;
    encoded.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = XmlCharLength(text, i);
        const char16_t unit = text[i].unicode();
        // "%" is escaped too, so that decoding can tell a literal percent from an escape. Example:
        // "a", U+0001, "%" gives "a%01%25", and a lone U+D800 gives "%uD800".
        if (length > 0 && unit != u'%') {
            encoded.append(text.mid(i, length));
            i += length;
            continue;
        }
        // A unit below U+0100 takes two hex digits, any other unit "u" plus four: 0x1F gives
        // "%1F", and 0xDC80 gives "%uDC80".
        const int width = unit < 0x100 ? 2 : 4;
        encoded.append(unit < 0x100 ? QStringLiteral("%") : QStringLiteral("%u"));
        encoded.append(QString::number(unit, 16).rightJustified(width, QLatin1Char('0')).toUpper());
        ++i;
    }
    return encoded;
}

bool DecodeExactText(QStringView encoded, QString *text, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    QString decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size();) {
        const QChar c = encoded[i];
        if (c != u'%') {
            decoded.append(c);
            ++i;
            continue;
        }
        char16_t unit = 0;
        const qsizetype start = i;
        // "%u" always starts the four-digit form. This cannot clash with the two-digit form, since
        // "u" is no hex digit.
        if (i + 1 < encoded.size() && encoded[i + 1] == u'u') {
            if (i + 6 > encoded.size() || !ParseHex(encoded.mid(i + 2, 4), &unit))
                return refuse(
                    QStringLiteral("nach \"%u\" an Stelle %1 stehen nicht vier hexadezimale Ziffern").arg(start + 1));
            i += 6;
        } else {
            if (i + 3 > encoded.size() || !ParseHex(encoded.mid(i + 1, 2), &unit))
                return refuse(
                    QStringLiteral("nach \"%\" an Stelle %1 stehen nicht zwei hexadezimale Ziffern").arg(start + 1));
            i += 3;
        }
        // Both "%00" and "%u0000" are refused.
        if (unit == 0)
            return refuse(QStringLiteral("\"%1\" an Stelle %2 steht für ein NUL-Zeichen, das kein Name, kein Pfad "
                                         "und kein Text enthalten kann")
                              .arg(encoded.mid(start, i - start).toString(), QString::number(start + 1)));
        // Each escape yields one UTF-16 unit, which brings lone surrogates back exactly. The
        // decoder does not check that an escaped character actually needed escaping.
        decoded.append(QChar(unit));
    }
    *text = std::move(decoded);
    return true;
}

} // namespace quenda::platform
