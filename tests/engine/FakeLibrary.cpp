// SPDX-License-Identifier: GPL-2.0-or-later
#include "FakeLibrary.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quenda::test {

void FakeLibrary::UseRegistry(const QString &registryFile, const QString &folder)
{
    QFile file(registryFile);
    // Truncate replaces anything an earlier test left in a file at the same path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The same form the build writes for the real library.
    QByteArray text = "[SOFTWARE\\Ahead\\Shared]\n";
    if (!folder.isEmpty())
        text += "NeroAPI=" + QFile::encodeName(folder) + "\n";
    file.write(text);
    file.close();
    qputenv("QUENDA_REGISTRY", QFile::encodeName(registryFile));
}

FakeLibrary::FakeLibrary(Variant variant) : FakeNeroAPI(variant)
{
    // Each instance writes its own registry file in its temporary folder, naming the folder of its
    // variant.
    UseRegistry(m_dir.filePath(QStringLiteral("registry.ini")), Folder(variant));
}

FakeLibrary::~FakeLibrary()
{
    // The binding is unloaded before the temporary folder is removed along with the members.
    engine::DisconnectLibrary();
    qunsetenv("QUENDA_REGISTRY");
}

} // namespace quenda::test
