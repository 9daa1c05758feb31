// SPDX-License-Identifier: GPL-2.0-or-later
// quenda_response_bench [MEGABYTES] [LOAD_THREADS]: how soon the window answers while it burns.
// The burn frame burns a file of MEGABYTES (default 6, about 10 s) onto a virtual CD recorder
// paced to 4x through the real engine and library, in an offscreen window. Meanwhile a thread
// of its own, every 50-100 ms, posts
//  - an event to an object of the main thread ("event": the time until it is delivered, which is
//    what a screen reader's query of the focused control waits for before it is answered), and
//  - a Tab key press to the focused control ("key echo": the time until the focus has moved,
//    which is when a screen reader speaks the next control).
// LOAD_THREADS spinning threads (default 0) load the machine besides. Prints the count, median,
// 95th percentile and maximum of each in ms, and how long the burn took. Then the burn runs again
// and Alt+S ("&Stop") is pressed after 2 s: the time from the key to the end of the burn. In
// process, not through AT-SPI: the bus adds its own time.
#include "Burn.h"
#include "BurnFunctionality.h"
#include "FileInfo.h"
#include "ProjectClasses.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class BenchHost : public quenda::engine::IEngineHost, public quenda::engine::IBurnHost
{
public:
    void RequestTermination() override {}
    void RefreshRecorderViews() override {}
    int CurrentProjectMedium() const override
    {
        const quenda::model::TProject *project = quenda::model::CurrentProject();
        return project ? project->MediumType() : -1;
    }
    int AnnounceEvent(int, const QString &) override { return -1; }
    void SetStatusPolling(bool) override {}
    bool ExpressMode() const override { return false; }
    bool ImageTask() const override { return false; }
    void ForgetCompilationView() override {}
    void CompilationChanged() override {}
    void SetMultiSessionChoice(int) override {}
    bool RenameForImport(quenda::model::TFileInfo &) override { return false; }
};

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 17);

struct ProbeEvent : QEvent
{
    explicit ProbeEvent(Clock::time_point sent) : QEvent(kProbe), sent(sent) {}
    Clock::time_point sent;
};

// Receives the probes on the main thread.
class Receiver : public QObject
{
public:
    std::vector<double> delays; // ms
    bool event(QEvent *e) override
    {
        if (e->type() != kProbe)
            return QObject::event(e);
        delays.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - static_cast<ProbeEvent *>(e)->sent).count());
        return true;
    }
};

void Report(const char *name, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%-10s no samples\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size())))]; };
    std::printf("%-10s n=%4zu  median %7.1f ms  p95 %7.1f ms  max %7.1f ms\n", name, values.size(), at(0.5), at(0.95),
                values.back());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int loadThreads = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    {
        QFile registry(dir.filePath(QStringLiteral("registry.ini")));
        if (!registry.open(QIODevice::WriteOnly))
            return 1;
        registry.write("[SOFTWARE\\Ahead\\Shared]\nNeroAPI=" QUENDA_LIBRARY_DIR "\n");
    }
    qputenv("QUENDA_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.ini"))));
    const QString disc = dir.filePath(QStringLiteral("disc.img"));
    QFile(disc).open(QIODevice::WriteOnly);
    qputenv("QUENDA_VIRTUAL_RECORDERS",
            QFile::encodeName(QStringLiteral("Gemessen=") + disc + QStringLiteral(",cd,4x")));

    const QString source = dir.filePath(QStringLiteral("daten.bin"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        std::mt19937 random(1);
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < megabytes; ++i) {
            for (char &c : block)
                c = char(random());
            file.write(block);
        }
    }

    quenda::model::TProjectWrapper projects;
    projects.New(quenda::model::ProjectTypeIso, quenda::model::MediumTypeCd);
    quenda::model::CurrentDataProject()->SetMultiSessionType(quenda::model::MultiSessionNone);
    quenda::model::CurrentProject()->ProjectTree().AddChild(quenda::model::TFileDetails::MakeFileEntry(source));
    BenchHost host;
    quenda::engine::TBurnFunctionality burn(&host);
    if (!burn.Initialize())
        return 1;
    burn.SetBurnHost(&host);
    burn.ListRecorders();
    quenda::engine::TDevice *recorder = nullptr;
    for (int i = 0; i < burn.RecorderCount(); ++i) {
        if (burn.Recorder(i)->Name == QStringLiteral("Gemessen"))
            recorder = burn.Recorder(i);
    }
    if (!recorder || !burn.SelectRecorder(recorder)) {
        std::fprintf(stderr, "the paced virtual recorder is missing\n");
        return 1;
    }

    quenda::engine::TBurn_fr frame(&burn);
    frame.show();
    QApplication::setActiveWindow(&frame);
    frame.Events_lv->setFocus();

    Receiver receiver;
    std::vector<double> echoes;
    std::mutex keyMutex;
    std::vector<Clock::time_point> keysSent;
    std::atomic<QWidget *> focused{QApplication::focusWidget()};
    QInputDevice::primaryKeyboard(); // made here: key events posted from the prober use it
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        focused = now;
        std::lock_guard lock(keyMutex);
        if (!keysSent.empty() && now) {
            echoes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - keysSent.front()).count());
            keysSent.erase(keysSent.begin());
        }
    });

    std::atomic<bool> running{true};
    std::atomic<bool> burning{false};
    std::vector<std::thread> load;
    for (int i = 0; i < loadThreads; ++i)
        load.emplace_back([&] {
            volatile unsigned spin = 0;
            while (running)
                spin = spin + 1;
        });
    std::thread prober([&] {
        std::mt19937 random(2);
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 50));
            if (!burning)
                continue;
            QCoreApplication::postEvent(&receiver, new ProbeEvent(Clock::now()));
            QWidget *target = focused;
            std::unique_lock lock(keyMutex);
            if (target && keysSent.empty()) {
                keysSent.push_back(Clock::now());
                lock.unlock();
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
            }
        }
    });

    QElapsedTimer clock;
    clock.start();
    burning = true;
    const bool ok = frame.RunDataBurn();
    burning = false;
    const double seconds = double(clock.elapsed()) / 1000.0;
    running = false;
    prober.join();
    for (std::thread &t : load)
        t.join();
    QCoreApplication::processEvents();

    std::printf("burn of %d MB on a virtual CD paced to 4x: %s in %.1f s, %d load threads, %u cores\n", megabytes,
                ok ? "written" : "FAILED", seconds, loadThreads, std::thread::hardware_concurrency());
    Report("event", receiver.delays);
    Report("key echo", echoes);

    // The same burn again, stopped with Alt+S after 2 s: the time from the key to its end.
    QFile::resize(disc, 0); // blank again
    Clock::time_point keyAt{};
    QTimer::singleShot(2000, &frame, [&] {
        keyAt = Clock::now();
        QTest::keyClick(&frame, Qt::Key_S, Qt::AltModifier);
    });
    const bool stoppedOk = frame.RunDataBurn();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - keyAt).count();
    std::printf("stop       Alt+S to the end of the burn: %.0f ms (%s, result %d)\n", stopMs,
                stoppedOk ? "NOT STOPPED" : "stopped", burn.LastBurnResult());
    burn.Finalize();
    return ok ? 0 : 1;
}
