// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileNameRules.h"

namespace quenda::editor {

bool IsFileNameValid(const QString &name)
{
    for (const char16_t c : kRefusedNameCharacters) {
        // The array is a string literal and its last element is the terminating zero; the c != 0
        // test keeps that zero from being searched for.
        if (c != 0 && name.contains(QChar(c)))
            return false;
    }
    return true;
}

QString InvalidFileNameMessage()
{
    return QStringLiteral("Der Dateiname darf keines der folgenden Zeichen enthalten: \"\\:*?<>/|;");
}

QString FileNameProblem(const QString &name)
{
    if (!IsFileNameValid(name))
        return InvalidFileNameMessage();
    // Blank means only whitespace, so "  " counts as empty. A name with refused characters gets
    // the character message first.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Der Dateiname darf nicht leer sein.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Die Namen \".\" und \"..\" sind als Dateiname nicht erlaubt.");
    return {};
}

} // namespace quenda::editor
