// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace quenda::editor {

// The characters no entry name of a compilation may hold.
inline constexpr char16_t kRefusedNameCharacters[] = u"\"*/:;<>?\\|";

// False when the name holds one of the refused characters.
bool IsFileNameValid(const QString &name);

// "Der Dateiname darf keines der folgenden Zeichen enthalten: ..." and the characters.
QString InvalidFileNameMessage();

// Why a name cannot be an entry's name, or an empty text when it can: the refused characters,
// an empty name, and "." or ".." (no file system can hold those as names).
QString FileNameProblem(const QString &name);

} // namespace quenda::editor
