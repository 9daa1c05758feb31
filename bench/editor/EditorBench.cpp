// SPDX-License-Identifier: GPL-2.0-or-later
// quenda_editor_bench: makes a tree of 100,000 small files in 1,000 folders in a temporary folder,
// adds it to a compilation through the editor's own path (AddFiles on an offscreen frame, its
// wait dialog answered) and walks it with find -printf (stat of every entry) for comparison,
// warm cache, median of 3. Then shows a folder of 20,000 entries in the list again and again.
// Deletes its tree at the end.
#include "BurnStructure.h"
#include "ImportFilesThread.h"
#include "Message.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using quenda::model::TFileInfo;

// Sizes of the generated tree: 1,000 folders of 100 files each gives 100,000 files; WideFolder is
// the entry count of the single folder in the list test; Runs and Refills are how many timings
// each median is taken over.
constexpr int Folders = 1000;
constexpr int FilesPerFolder = 100;
constexpr int WideFolder = 20000;
constexpr int Runs = 3;
constexpr int Refills = 15;

// An editor host whose callbacks do nothing, so the frame can run offscreen without any other
// window answering it.
class NoHost : public quenda::editor::IEditorHost
{
public:
    bool IsExpressMode() const override { return false; }
    void ShowRequester() override {}
    void ShowNextFrame(const QString &) override {}
    void ShowPreviousFrame(const QString &) override {}
    void ChangeMedium() override {}
    void ChangeRecorder() override {}
    void ShowProjectSettings() override {}
};

// Bytes the glibc allocator has handed out: arena blocks in use plus mmapped blocks. The
// difference of two calls gives the heap growth of what ran between them.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Wall time of work in milliseconds, counted from just before the call to just after it returns.
double Milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Sorts a copy and takes the element at size/2, which is the upper middle for even sizes. With
// Runs = 3 that is index 1, and with Refills = 15 it is index 7. The vector must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A mix of the kinds a user's folders hold, and files without an extension.
const char *const Extensions[] = {".txt", ".jpg", ".pdf", ".mp3", ".html", ".odt", ".c", ".png", ".dat", ""};

// Writes Folders × FilesPerFolder files under root, which must already exist. It returns false on
// the first mkdir, open or short write that fails, leaving a partial tree behind.
bool MakeTree(const QByteArray &root)
{
    // One 600-byte buffer of repeating a–z. Every file is a prefix of it, so its largest size
    // (575) must stay below 600.
    char content[600];
    for (size_t i = 0; i < sizeof content; ++i)
        content[i] = static_cast<char>('a' + i % 26);
    for (int d = 0; d < Folders; ++d) {
        const QByteArray folder = root + "/ordner" + QByteArray::number(d);
        if (mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int f = 0; f < FilesPerFolder; ++f) {
            // The extension cycles with f % 10: f = 13 gives ".mp3", and f = 9, 19, … give "", so
            // one file in ten has no extension.
            const QByteArray path = folder + "/datei" + QByteArray::number(f) + Extensions[f % 10];
            const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                return false;
            // Sizes range over 64..575 bytes. For d = 3 and f = 7: (300 + 7) % 512 = 307, so the
            // file is 371 bytes.
            const ssize_t size = 64 + (d * FilesPerFolder + f) % 512;
            const bool written = write(fd, content, static_cast<size_t>(size)) == size;
            close(fd);
            if (!written)
                return false;
        }
    }
    return true;
}

// Times an external find that prints size and mtime of every entry, with the output thrown away.
// The time includes starting the shell. A non-zero exit is reported but still timed.
double Walk(const QString &tree)
{
    const QByteArray command = "find '" + QFile::encodeName(tree) + "' -printf '%s %T@\\n' > /dev/null";
    return Milliseconds([&] {
        if (std::system(command.constData()) != 0)
            std::fprintf(stderr, "find failed\n");
    });
}

// Counts every descendant of folder but not folder itself, using an explicit stack instead of
// recursion, so the deep tree cannot overflow the call stack.
int CountEntries(const TFileInfo &folder)
{
    int count = 0;
    std::vector<const TFileInfo *> pending{&folder};
    while (!pending.empty()) {
        const TFileInfo *entry = pending.back();
        pending.pop_back();
        count += static_cast<int>(entry->Children().size());
        pending.insert(pending.end(), entry->Children().begin(), entry->Children().end());
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the widgets need a platform. An offscreen one is set unless the caller
    // chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quenda::platform::InstallMessageBoxPresenter();
    // The wait dialog (and anything else) is answered with its first button, OK: the addition runs on.
    quenda::platform::ScopedMessageResponder responder([](const quenda::platform::MessageRequest &) {
        quenda::platform::MessageAnswer answer;
        answer.result = quenda::platform::mrOk;
        return answer;
    });
    quenda::model::TFileDetails details;
    NoHost host;

    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;
    const QString tree = temp.filePath(QStringLiteral("baum"));
    QDir().mkpath(tree);
    std::printf("making %d files in %d folders in %s ...\n", Folders * FilesPerFolder, Folders, qPrintable(tree));
    std::fflush(stdout);
    if (!MakeTree(QFile::encodeName(tree))) {
        std::perror("making the tree");
        return 1;
    }
    // This first walk is not recorded; it only loads the tree into the page cache before anything
    // is timed.
    Walk(tree); // warm cache for both contenders

    quenda::model::TProjectWrapper wrapper;
    std::vector<double> walkMs, addMs, workerMs;
    double heapPerEntry = 0;
    int entries = 0;
    // Each run times the walk, the addition through the frame and the worker thread alone, each on
    // a fresh, empty project.
    for (int run = 0; run < Runs; ++run) {
        walkMs.push_back(Walk(tree));

        wrapper.New(quenda::model::ProjectTypeIso, quenda::model::MediumTypeDvd);
        {
            // The frame lives only in this block, so it is destroyed before the next New replaces
            // the project it shows.
            auto frame = std::make_unique<quenda::editor::TBurnStructure_fr>(host);
            frame->resize(800, 600);
            frame->InitFromProject();
            frame->show();
            // Showing and first layout are finished before the heap snapshot and the timer, so
            // they count in neither.
            QApplication::processEvents();
            const size_t before = HeapInUse();
            addMs.push_back(Milliseconds([&] {
                frame->AddFiles({tree});
                // Events posted during AddFiles are handled inside the timed work, so the frame's
                // follow-up work counts as part of the addition.
                QApplication::processEvents();
            }));
            const size_t after = HeapInUse();
            entries = CountEntries(*frame->RootFolder());
            // Heap growth is taken from the first run only, divided by the entries the frame's
            // root holds afterwards.
            if (run == 0)
                heapPerEntry = static_cast<double>(after - before) / entries;
        }

        // The worker alone, as the frame drives it, without the frame's refills around it.
        wrapper.New(quenda::model::ProjectTypeIso, quenda::model::MediumTypeDvd);
        TFileInfo &root = quenda::model::CurrentProject()->ProjectTree();
        workerMs.push_back(Milliseconds([&] {
            quenda::editor::TImportFilesThread worker({tree}, &root);
            // start followed by wait blocks until the thread has finished, so the timing covers
            // its whole run.
            worker.start();
            worker.wait();
        }));
        wrapper.Close();
    }

    const double walk = Median(walkMs);
    const double add = Median(addMs);
    std::printf("entries added                 %d\n", entries);
    std::printf("walk (find -printf, stat)     %8.1f ms (median of %d)\n", walk, Runs);
    std::printf("add (AddFiles, frame)         %8.1f ms (median of %d)\n", add, Runs);
    std::printf("add (worker thread alone)     %8.1f ms (median of %d)\n", Median(workerMs), Runs);
    std::printf("heap per entry                %8.0f bytes\n", heapPerEntry);
    // Above 1 means adding to the compilation took longer than the plain find over the same tree.
    std::printf("add/walk ratio: %.2f\n", add / walk);

    // A folder of 20,000 entries in a compilation: open it from its parent and go back, again and again.
    wrapper.New(quenda::model::ProjectTypeIso, quenda::model::MediumTypeDvd);
    {
        TFileInfo &root = quenda::model::CurrentProject()->ProjectTree();
        TFileInfo *wide =
            root.AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("Breit"), QDateTime::currentDateTime()));
        // A fixed date, so every entry and every run is built from identical data.
        const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9));
        for (int i = 0; i < WideFolder; ++i) {
            // Since 7919 and 20000 share no factor, i → i·7919 mod 20000 visits each number once.
            // The names are unique but arrive unsorted: i = 1 gives Datei_7919.txt, and i = 3
            // gives 23757 mod 20000, which is Datei_3757.txt.
            const QString name = QStringLiteral("Datei_%1.txt").arg((i * 7919) % WideFolder);
            wide->AddChild(TFileInfo::CreateFileEntry(name, -1, date, QStringLiteral("Textdokument"), 100 + i,
                                                      QStringLiteral("/daten/") + name));
        }
        auto frame = std::make_unique<quenda::editor::TBurnStructure_fr>(host);
        frame->resize(800, 600);
        frame->InitFromProject();
        frame->show();
        QApplication::processEvents();
        std::vector<double> intoMs, backMs, fillMs;
        // Going into the wide folder and back to the root alternate, so every ShowFolder call
        // really changes the shown folder.
        for (int i = 0; i < Refills; ++i) {
            intoMs.push_back(Milliseconds([&] {
                frame->ShowFolder(wide, 0);
                QApplication::processEvents();
            }));
            backMs.push_back(Milliseconds([&] {
                frame->ShowFolder(frame->RootFolder(), 0);
                QApplication::processEvents();
            }));
        }
        // With the wide folder shown, FillFileList then rebuilds the same 20,000 rows without any
        // change of folder.
        frame->ShowFolder(wide, 0);
        for (int i = 0; i < Refills; ++i) {
            fillMs.push_back(Milliseconds([&] {
                frame->FillFileList();
                QApplication::processEvents();
            }));
        }
        // The row count shows how many rows the list model holds after the refills.
        std::printf("rows in the wide folder       %d\n", frame->ListModel()->rowCount());
        std::printf("open the folder (ShowFolder)  %8.1f ms (median of %d)\n", Median(intoMs), Refills);
        std::printf("back to its parent            %8.1f ms (median of %d)\n", Median(backMs), Refills);
        std::printf("refill in place (FillFileList)%8.1f ms (median of %d)\n", Median(fillMs), Refills);
    }
    wrapper.Close();
    std::printf("removing the tree ...\n");
    return 0;
}
