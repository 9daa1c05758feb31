// SPDX-License-Identifier: GPL-2.0-or-later
// quenda_burn_bench TREE OUTPUT [virtual] [library]: a data project of the folder's tree (built
// with the model, outside the timing), burnt by the engine's BurnData onto the image recorder
// (OUTPUT is the image file the engine's dialog is answered with) or, with "virtual", onto a blank
// virtual DVD recorder whose disc is OUTPUT. With "library" the same project goes through direct
// library calls instead (items from a directory walk, as recorder_bench makes them, same flags,
// same handle). Prints "result R, S s, cpu C s": S covers the burn and a sync, C is the process's
// CPU time in it.
//
// quenda_burn_bench poll: the cost of one status-poll tick on a virtual recorder and on the image
// recorder, median over many ticks.
#include "BurnFunctionality.h"
#include "DiskTitle.h"
#include "FileInfo.h"
#include "ProjectClasses.h"
#include "QuietHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using quenda::model::TFileInfo;

class BenchHost : public quenda::bench::QuietHost,
                  public quenda::engine::IBurnView,
                  public quenda::engine::IEngineDialogs
{
public:
    // IBurnView: a window would show these lines.
    void BeginBurnRun() override {}
    void EndBurnRun() override {}
    void AddEventLine(const QString &text) override { lines << text; }
    void SetCurrentEvent(const QString &) override {}
    void SetProgressPercent(int) override {}
    // IEngineDialogs
    std::optional<QString> AskImageFileName() override { return imagePath; }
    void ShowWaitCdWindow(const QString &) override {}
    void CloseWaitCdWindow() override {}
    int ChooseSessionTrack(const QVector<quenda::engine::TTrackRow> &) override { return -1; }
    void RunEraseProgress(int, QThread &) override {}

    QString imagePath;
    QStringList lines;
};

void WriteRegistry(const QString &path)
{
    QFile registry(path);
    if (registry.open(QIODevice::WriteOnly))
        registry.write("[SOFTWARE\\Ahead\\Shared]\nNeroAPI=" QUENDA_LIBRARY_DIR "\n");
}

// The compilation of a folder, as the editor would hold it.
void AddTree(TFileInfo &folder, const QByteArray &path)
{
    DIR *dir = opendir(path.constData());
    while (const dirent *entry = dir ? readdir(dir) : nullptr) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        const QByteArray child = path + '/' + entry->d_name;
        struct stat st
        {};
        if (stat(child.constData(), &st) != 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QDateTime date = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        if (S_ISDIR(st.st_mode))
            AddTree(*folder.AddChild(TFileInfo::CreateFolderEntry(name, date)), child);
        else
            folder.AddChild(TFileInfo::CreateFileEntry(name, -1, date, QStringLiteral("Datei"),
                                                       static_cast<int64_t>(st.st_size), QFile::decodeName(child)));
    }
    if (dir)
        closedir(dir);
}

// recorder_bench's item tree: a directory walk straight into library items.
NERO_ISO_ITEM *Items(const std::string &folder)
{
    NERO_ISO_ITEM *first = nullptr;
    NERO_ISO_ITEM **tail = &first;
    DIR *dir = opendir(folder.c_str());
    while (dirent *entry = dir ? readdir(dir) : nullptr) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat st
        {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        NERO_ISO_ITEM *item = quenda::g_NeroApi.NeroCreateIsoItemOfSize(sizeof(NERO_ISO_ITEM));
        item->longFileName = strdup(entry->d_name);
        if (S_ISDIR(st.st_mode)) {
            item->isDirectory = TRUE;
            item->subDirFirstItem = Items(path);
        } else {
            item->longSourceFilePath = strdup(path.c_str());
        }
        *tail = item;
        tail = &item->nextItem;
    }
    if (dir)
        closedir(dir);
    return first;
}

// What BurnData hands the library, made by hand: same title, flags, medium and speed.
int LibraryBurn(quenda::engine::TBurnFunctionality &burn, const QString &tree)
{
    quenda::model::TDataProject &project = *quenda::model::CurrentDataProject();
    NERO_ISO_ITEM *items = Items(QFile::encodeName(tree).toStdString());
    const QByteArray title = quenda::model::ComposeDiskTitle(project).toUtf8();
    CNeroIsoTrack *track = quenda::g_NeroApi.NeroCreateIsoTrackEx(items, title.constData(), project.IsoTrackFlags());
    quenda::g_NeroApi.NeroFreeIsoItemTree(items);
    NERO_WRITE_CD write{};
    write.nwcdIsoTrack = track;
    write.nwcdMediaType = MEDIA_DVD_ANY;
    NERO_PROGRESS progress{};
    DWORD flags = project.BurnFlags();
    if (project.BNBF_DAO())
        flags |= NBF_DAO;
    const int result =
        quenda::g_NeroApi.NeroBurn(burn.DeviceHandle(), NERO_ISO_AUDIO_MEDIA, &write, flags, 0, &progress);
    quenda::g_NeroApi.NeroFreeIsoTrack(track);
    return result;
}

quenda::engine::TDevice *FindRecorder(quenda::engine::TBurnFunctionality &burn, bool image, const QString &name)
{
    for (int i = 0; i < burn.RecorderCount(); ++i) {
        quenda::engine::TDevice *device = burn.Recorder(i);
        if (image ? device->IsImageRecorder : device->Name == name)
            return device;
    }
    return nullptr;
}

// User and system time of the process so far: steadier than wall time on a loaded machine.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Poll(QCoreApplication &)
{
    QTemporaryDir dir;
    WriteRegistry(dir.filePath(QStringLiteral("registry.ini")));
    qputenv("QUENDA_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.ini"))));
    const QString disc = dir.filePath(QStringLiteral("disc.img"));
    QFile(disc).open(QIODevice::WriteOnly);
    qputenv("QUENDA_VIRTUAL_RECORDERS", QFile::encodeName(QStringLiteral("Bench=") + disc + QStringLiteral(",dvd")));
    quenda::model::TProjectWrapper wrapper;
    wrapper.New(quenda::model::ProjectTypeIso, quenda::model::MediumTypeDvd);
    BenchHost host;
    quenda::engine::TBurnFunctionality burn(&host);
    if (!burn.Initialize())
        return 1;
    burn.SetBurnHost(&host);
    burn.SetBurnView(&host);
    burn.SetDialogs(&host);
    burn.ListRecorders();
    constexpr int Ticks = 2000;
    for (const bool image : {false, true}) {
        quenda::engine::TDevice *device = FindRecorder(burn, image, QStringLiteral("Bench"));
        if (!device || !burn.SelectRecorder(device)) {
            std::fprintf(stderr, "recorder not found\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        burn.PollDriveStatus(); // the first tick after a change reads the disc
        const double first = static_cast<double>(timer.nsecsElapsed()) / 1e3;
        std::vector<double> ticks;
        for (int i = 0; i < Ticks; ++i) {
            timer.restart();
            burn.PollDriveStatus();
            ticks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
        }
        burn.StopStatusTimer();
        std::printf("poll tick, %-16s median %9.2f us over %d ticks (first tick %.2f us)\n",
                    image ? "image recorder:" : "virtual recorder:", Median(ticks), Ticks, first);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "poll") == 0)
        return Poll(app);
    bool toVirtual = false;
    bool library = false;
    bool usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "virtual") == 0)
            toVirtual = true;
        else if (std::strcmp(argv[i], "library") == 0)
            library = true;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s TREE OUTPUT [virtual] [library]\n       %s poll\n", argv[0], argv[0]);
        return 2;
    }
    const QString tree = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);
    QTemporaryDir dir;
    WriteRegistry(dir.filePath(QStringLiteral("registry.ini")));
    qputenv("QUENDA_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.ini"))));
    if (toVirtual) {
        QFile disc(output);
        if (!disc.open(QIODevice::WriteOnly)) { // an empty file is a blank disc
            std::perror(argv[2]);
            return 1;
        }
        qputenv("QUENDA_VIRTUAL_RECORDERS",
                QFile::encodeName(QStringLiteral("Bench=") + output + QStringLiteral(",dvd")));
    } else {
        qunsetenv("QUENDA_VIRTUAL_RECORDERS");
    }

    quenda::model::TProjectWrapper wrapper;
    wrapper.New(quenda::model::ProjectTypeIso, quenda::model::MediumTypeDvd);
    quenda::model::TDataProject &project = *quenda::model::CurrentDataProject();
    project.SetMultiSessionType(quenda::model::MultiSessionNone);
    project.SetDiskName(QStringLiteral("BENCH"));
    AddTree(project.ProjectTree(), QFile::encodeName(tree));

    BenchHost host;
    host.imagePath = output;
    quenda::engine::TBurnFunctionality burn(&host);
    if (!burn.Initialize())
        return 1;
    burn.SetBurnHost(&host);
    burn.SetBurnView(&host);
    burn.SetDialogs(&host);
    burn.ListRecorders();
    quenda::engine::TDevice *device = FindRecorder(burn, !toVirtual, QStringLiteral("Bench"));
    if (!device || !burn.SelectRecorder(device, true)) {
        std::fprintf(stderr, "recorder not found\n");
        return 1;
    }
    burn.StopStatusTimer();

    const double cpuBefore = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    int result = 0;
    if (library)
        result = LibraryBurn(burn, tree);
    else
        result = burn.BurnData() ? 0 : std::max(1, burn.LastBurnResult());
    sync();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("result %d, %.2f s, cpu %.3f s\n", result, seconds, CpuSeconds() - cpuBefore);
    if (result != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(host.lines.join(QLatin1Char('\n'))));
        char *log = quenda::g_NeroApi.NeroGetErrorLog();
        if (log) {
            std::fprintf(stderr, "%s", log);
            quenda::g_NeroApi.NeroFreeMem(log);
        }
    }
    return result == 0 ? 0 : 1;
}
