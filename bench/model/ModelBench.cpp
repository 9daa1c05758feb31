// SPDX-License-Identifier: GPL-2.0-or-later
// Builds a compilation of 100,000 entries (wide folders and one deep chain), saves and reads it as
// a project file, and prints the times and the heap cost per entry beside the time QDomDocument
// alone needs to parse the same file. Then opens chains of folders 50,000 and 200,000 deep, and
// stops the reading of the deeper one from another thread.
#include "ProjectClasses.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <thread>
#include <vector>

using namespace quenda::model;

namespace {

// The four sizes fill the tree exactly: 100 top folders, 1,000 subfolders and 95,000 files make
// 96,100 entries, the 1,000-level chain brings it to 97,100, the imported folder to 97,101, and
// 2,899 imported files top it up to TotalEntries.
constexpr int TotalEntries = 100000;
constexpr int DeepChain = 1000;
constexpr int TopFolders = 100;
constexpr int SubFolders = 10;
constexpr int FilesPerSubFolder = 95;

// Reads glibc's count of heap bytes in use. Only differences between two readings are used, so
// what the process held before is cancelled out.
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Fills root with exactly TotalEntries entries of all four kinds.
int BuildTree(TFileInfo &root)
{
    // One fixed timestamp for every entry, so each run builds and saves the same content.
    const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9));
    int count = 0;
    for (int t = 0; t < TopFolders; ++t) {
        const QString topName = QStringLiteral("Ordner %1").arg(t);
        TFileInfo *top = root.AddChild(TFileInfo::CreateFolderEntry(topName, date));
        ++count;
        for (int s = 0; s < SubFolders; ++s) {
            const QString subName = QStringLiteral("Unterordner %1").arg(s);
            TFileInfo *sub = top->AddChild(TFileInfo::CreateFolderEntry(subName, date));
            ++count;
            for (int f = 0; f < FilesPerSubFolder; ++f) {
                const QString name = QStringLiteral("Datei_%1.dat").arg(f);
                sub->AddChild(TFileInfo::CreateFileEntry(
                    name, 7, date, QStringLiteral("Binärdatei"), 4096 + f,
                    QStringLiteral("/home/anwender/Daten/%1/%2/%3").arg(topName, subName, name)));
                ++count;
            }
        }
    }
    // AddChild returns the child it adds, so each pass nests one level below the last and the
    // chain ends DeepChain folders below root.
    TFileInfo *deep = &root;
    for (int d = 0; d < DeepChain; ++d) {
        deep = deep->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("Ebene %1").arg(d), date));
        ++count;
    }
    auto imported = TFileInfo::CreateImportedFolderEntry(QStringLiteral("Alt"), nullptr, date);
    imported->ImportedPath = QStringLiteral("Disk:\\Alt");
    TFileInfo *importedDir = root.AddChild(std::move(imported));
    ++count;
    // The loop tests count rather than i, so the imported files fill up whatever the fixed parts
    // left: 100,000 − 97,101 = 2,899 files, named Alt_0.bin to Alt_2898.bin.
    for (int i = 0; count < TotalEntries; ++i, ++count) {
        const QString name = QStringLiteral("Alt_%1.bin").arg(i);
        auto file = TFileInfo::CreateImportedFileEntry(name, nullptr, date, 5368709120LL + i);
        file->ImportedPath = QStringLiteral("Disk:\\Alt\\") + name;
        importedDir->AddChild(std::move(file));
    }
    return count;
}

// Wall time of one call of work, converted from nanoseconds to milliseconds as a double.
double Milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Keeps the fastest of runs timings. The start value 1e300 is replaced by the first run, and
// taking the minimum discards runs slowed by the scheduler or cold caches.
double Best(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, Milliseconds(work));
    return best;
}

// A project file whose tree is one chain of folders, depth levels deep.
QByteArray DeepProjectBytes(const QString &emptyProjectPath, int depth)
{
    // The chain is spliced into a project saved empty, so every other element of the file stays
    // exactly as the program writes it. If that file cannot be opened, an empty array is returned.
    QFile file(emptyProjectPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    QByteArray chain;
    // Each level costs 18 bytes of opening tag and 6 of closing tag, 24 in all. The reserve of 26
    // per level leaves slack, so 200,000 levels (4.8 MB) need no regrowth.
    chain.reserve(depth * 26);
    for (int d = 0; d < depth; ++d)
        chain += "<dir name=\"Ebene\">";
    for (int d = 0; d < depth; ++d)
        chain += "</dir>";
    // This only works when the empty project's tree was saved as the self-closing element. If that
    // text is not found, the bytes stay unchanged and the tree stays empty.
    bytes.replace("<ProjectTree/>", "<ProjectTree>" + chain + "</ProjectTree>");
    return bytes;
}

void DeepOpen(const QString &emptyProjectPath, const QString &path, int depth)
{
    QFile out(path);
    // If the file cannot be written, the depth is skipped and nothing is printed.
    if (!out.open(QIODevice::WriteOnly) || out.write(DeepProjectBytes(emptyProjectPath, depth)) < 0)
        return;
    out.close();
    TProjectWrapper wrapper;
    QString error;
    bool opened = false;
    const double openMs = Milliseconds([&] { opened = wrapper.Open(path, &error); });
    const double saveMs = Milliseconds([&] {
        // A refused Open leaves nothing to save, so the save time is then close to zero.
        if (opened && !wrapper.SaveAs(path, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    const double freeMs = Milliseconds([&] { wrapper.Close(); });
    std::printf("%6d folders deep: open %8.1f ms%s, save %8.1f ms, free %6.1f ms\n", depth, openMs,
                opened ? "" : " (refused)", saveMs, freeMs);
    if (!opened)
        std::printf("  %s\n", qPrintable(error));

    // The opening thread's Cancel: how long until a read in progress gives up.
    std::atomic_bool stop = false;
    // The timer is started by this thread just before stop is raised, so stopMs runs from the stop
    // request to Read's return.
    QElapsedTimer timer;
    bool stopped = false;
    double stopMs = 0;
    std::thread reader([&] {
        QString message;
        const auto loaded = TProjectWrapper::Read(path, &message, &stop);
        stopMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // Counted as stopped only when Read returned nothing and left the message empty. A
        // completed read, or a failure that carries a message, counts as finished.
        stopped = !loaded && message.isEmpty();
    });
    // The 20 ms give the reader time to be well into parsing before the stop is raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.start();
    stop = true;
    // The join must come before printing, because stopMs and stopped are written by the reader
    // thread.
    reader.join();
    std::printf("  stop raised 20 ms into the read: %s after %.2f ms\n", stopped ? "stopped" : "finished", stopMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gross.qpr"));
    constexpr int Runs = 3;

    TProjectWrapper wrapper;
    // The empty project is created before the first heap reading, so only the tree's own
    // allocations fall between heapBefore and heapAfter.
    wrapper.New(ProjectTypeIso, MediumTypeDvd);
    const size_t heapBefore = HeapInUse();
    int entries = 0;
    const double buildMs = Milliseconds([&] { entries = BuildTree(wrapper.Project()->ProjectTree()); });
    const size_t heapAfter = HeapInUse();

    QString error;
    // Each of the three saves overwrites the same file, and the fastest one is reported.
    const double saveMs = Best(Runs, [&] {
        if (!wrapper.SaveAs(path, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    const double freeMs = Milliseconds([&] { wrapper.Close(); });

    const double openMs = Best(Runs, [&] {
        if (!wrapper.Open(path, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    // The heap held after Open minus the heap held after Close is the cost of the tree as read
    // back, which can be compared with the cost of the tree as built.
    const size_t heapOpened = HeapInUse();
    wrapper.Close();
    const size_t heapClosed = HeapInUse();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // The file is read once and kept, so the DOM timing below covers parsing from memory and no
    // file I/O.
    const QByteArray bytes = file.readAll();
    const double loadFileMs = Best(Runs, [&] {
        QFile again(path);
        if (again.open(QIODevice::ReadOnly))
            (void)again.readAll();
    });
    // A bare parse with no model built is the baseline for the Open / bare DOM parse ratio printed
    // further down.
    const double domMs = Best(Runs, [&] {
        QDomDocument document;
        if (!document.setContent(bytes))
            std::fprintf(stderr, "parse failed\n");
    });

    std::printf("entries                       %d\n", entries);
    std::printf("project file size             %.1f MiB (%.0f bytes per entry)\n",
                static_cast<double>(bytes.size()) / (1024.0 * 1024.0), static_cast<double>(bytes.size()) / entries);
    std::printf("build tree                    %8.1f ms\n", buildMs);
    std::printf("heap per entry (built)        %8.0f bytes\n", static_cast<double>(heapAfter - heapBefore) / entries);
    std::printf("heap per entry (read back)    %8.0f bytes\n", static_cast<double>(heapOpened - heapClosed) / entries);
    std::printf("save (SaveAs)                 %8.1f ms (best of %d)\n", saveMs, Runs);
    std::printf("free tree                     %8.1f ms\n", freeMs);
    std::printf("read (Open)                   %8.1f ms (best of %d)\n", openMs, Runs);
    std::printf("bare QDomDocument parse       %8.1f ms (best of %d, from memory, builds no tree)\n", domMs, Runs);
    std::printf("Open / bare DOM parse         %8.2f\n", openMs / domMs);
    std::printf("file read                     %8.1f ms\n", loadFileMs);

    const QString emptyPath = dir.filePath(QStringLiteral("leer.qpr"));
    // A second, empty project on CD is saved only as the template that DeepProjectBytes splices
    // chains into.
    wrapper.New(ProjectTypeIso, MediumTypeCd);
    if (!wrapper.SaveAs(emptyPath, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    wrapper.Close();
    // Both depths write to the same file, and the 200,000-level file replaces the 50,000-level
    // one.
    for (const int depth : {50000, 200000})
        DeepOpen(emptyPath, dir.filePath(QStringLiteral("tief.qpr")), depth);
    return 0;
}
