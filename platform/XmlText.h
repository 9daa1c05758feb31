// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace quenda::platform {

// Attribute values that XML 1.0 cannot carry.
//
// File names on Linux may hold any byte but "/" and NUL, and XML 1.0 has no way to write control
// characters (other than tab, line feed and carriage return), U+FFFE, U+FFFF or a lone surrogate,
// not even as a character reference. Such a value is written twice: the attribute itself gets a
// readable stand-in (each of those characters replaced by U+FFFD), and a companion attribute of
// the same name with ExactSuffix appended gets the exact value, percent-encoded. Readers that know
// the companion take it; our files never carried one before, so every existing file reads exactly
// as it did. Tab, line feed and carriage return are written as character references, which survive
// attribute-value normalisation, so they need no companion.
//
// Companion encoding: "%" becomes "%25", a character below U+0100 "%XX", any other UTF-16 code unit
// "%uXXXX" (hex digits, upper case); everything else stands as itself.
inline const QString ExactSuffix = QStringLiteral("-exact");

// True for a UTF-16 string every character of which XML 1.0 can carry.
bool IsXmlText(QStringView text);
// The text with every character XML 1.0 cannot carry replaced by U+FFFD.
QString XmlSafeText(QStringView text);
// The companion value of a text that IsXmlText refuses.
QString EncodeExactText(QStringView text);
// Reverses EncodeExactText; false for a malformed value, with the reason in German when asked.
// NUL is refused: no name, path or text of ours holds one, and every C string would end at it.
bool DecodeExactText(QStringView encoded, QString *text, QString *reason = nullptr);

} // namespace quenda::platform
