// SPDX-License-Identifier: GPL-2.0-or-later
// Project files: bytes as a .qpr file, read the way the program opens one.
#include "FuzzSupport.h"
#include "ProjectClasses.h"
#include "ProjectFile.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using quenda::model::TProjectWrapper;
    static const QString path = quenda::fuzz::WorkPath(QStringLiteral("input.qpr"));
    quenda::fuzz::WriteInput(path, data, size);

    QString error;
    const auto loaded = TProjectWrapper::Read(path, &error);
    // Either a project or a message saying why not: never both, never neither.
    if (loaded.has_value() == !error.isEmpty())
        std::abort();
    if (loaded) {
        // Walk what was read, as the editor does after opening.
        size_t count = 0;
        std::vector<const quenda::model::TFileInfo *> open{&loaded->project->ProjectTree()};
        while (!open.empty()) {
            const quenda::model::TFileInfo *folder = open.back();
            open.pop_back();
            for (const quenda::model::TFileInfo *child : folder->Children()) {
                count += static_cast<size_t>(child->Name.size());
                if (child->IsFolder)
                    open.push_back(child);
            }
        }
        (void)count;

        // What was read must save and read back: a project that opens but cannot be saved
        // again would lose the user's work.
        static const QString again = quenda::fuzz::WorkPath(QStringLiteral("again.qpr"));
        QByteArray bytes;
        try {
            bytes = quenda::model::WriteProjectBytes(*loaded->project, loaded->projectType, again);
        } catch (const quenda::platform::XmlError &) {
            return 0; // refused with a message, as SaveAs reports it
        }
        quenda::fuzz::WriteInput(again, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                 static_cast<size_t>(bytes.size()));
        QString againError;
        if (!TProjectWrapper::Read(again, &againError)) {
            std::fprintf(stderr, "saved project does not read back: %s\n", qPrintable(againError));
            std::abort();
        }
    }
    return 0;
}
