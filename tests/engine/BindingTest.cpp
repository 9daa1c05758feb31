// SPDX-License-Identifier: GPL-2.0-or-later
// Finding, loading and binding the recording library, and starting and ending it.
#include "FakeLibrary.h"
#include "MessageDialog.h"
#include "MessageRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

// The expected German text of the connection failure, compared exactly.
const QString kConnectMessage = QStringLiteral("Es konnte keine Verbindung zur NeroAPI hergestellt werden!");

TEST(Binding, NoRegistryValueTellsTheUserAndEndsWithoutLoadingAnything)
{
    QTemporaryDir dir;
    // An empty folder writes a registry file without the library value, so there is nothing to
    // load.
    FakeLibrary::UseRegistry(dir.filePath(QStringLiteral("registry.ini")), QString());
    MessageRecorder messages;
    FakeHost host;
    {
        engine::TBurnFunctionality burn(&host);
        EXPECT_FALSE(burn.Initialize());
        EXPECT_FALSE(engine::IsLibraryLoaded());
        burn.Finalize();
    }
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, kConnectMessage);
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
    EXPECT_EQ(host.terminations, 1);
    // UseRegistry set this variable and no FakeLibrary exists here to clear it, so the test clears
    // it itself.
    qunsetenv("QUENDA_REGISTRY");
}

TEST(Binding, AFolderWithoutTheLibraryIsAConnectFailure)
{
    QTemporaryDir dir;
    // The registry names an existing but empty temporary folder, which fails the same way as a
    // missing value.
    FakeLibrary::UseRegistry(dir.filePath(QStringLiteral("registry.ini")), dir.path());
    MessageRecorder messages;
    FakeHost host;
    engine::TBurnFunctionality burn(&host);
    EXPECT_FALSE(burn.Initialize());
    EXPECT_EQ(messages.Texts(), QStringList{kConnectMessage});
    EXPECT_EQ(host.terminations, 1);
    qunsetenv("QUENDA_REGISTRY");
}

TEST(Binding, SecondConnectKeepsTheLoadedLibrary)
{
    FakeLibrary fake;
    // A second connect reuses the binding: the version is set only once, and the library folder
    // stays at the end of PATH.
    ASSERT_TRUE(engine::ConnectLibrary());
    ASSERT_TRUE(engine::ConnectLibrary());
    EXPECT_EQ(fake.Counters().setExpectedVersionCalls, 1);
    EXPECT_TRUE(qEnvironmentVariable("PATH").endsWith(QStringLiteral(QUENDA_FAKE_FULL_DIR)));
}

TEST(Binding, RejectedVersionIsNotKeptLoaded)
{
    FakeLibrary fake;
    FakeNeroScript script = DefaultScript();
    // With the version refused, the library is unloaded again, and a second connect fails again
    // instead of finding a half-bound library.
    script.acceptVersion = FALSE;
    fake.Script(script);
    EXPECT_FALSE(engine::ConnectLibrary());
    EXPECT_FALSE(engine::IsLibraryLoaded());
    EXPECT_FALSE(engine::ConnectLibrary());
}

const QString kSymbolMessage = QStringLiteral("Symbol not found in libNeroAPI.so");

TEST(Binding, AFunctionMissingAtStartIsReportedAndEndsTheProgram)
{
    FakeLibrary fake(FakeLibrary::Variant::MissingAtStart);
    // Binding itself does not raise: only the call does.
    ASSERT_TRUE(engine::ConnectLibrary());
    // Only the missing function throws when called; a function that is present still works on the
    // same binding.
    EXPECT_THROW(g_NeroApi.NeroRegisterDriveChangeCallback(nullptr, nullptr), engine::ESymbolNotFound);
    EXPECT_NO_THROW(g_NeroApi.NeroClearErrors());
    engine::DisconnectLibrary();
    // The script is reset, but the variant still lacks the function, so Initialize below fails on
    // it.
    fake.Script(DefaultScript());

    MessageRecorder messages;
    FakeHost host;
    {
        engine::TBurnFunctionality burn(&host);
        EXPECT_FALSE(burn.Initialize());
        EXPECT_FALSE(burn.IsInitialized());
        // The destructor releases what the failed start left.
    }
    EXPECT_EQ(messages.Texts(), QStringList{kSymbolMessage});
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
    EXPECT_EQ(host.terminations, 1);
    // No init call is ever made, yet the done call runs once during cleanup, and the library is
    // unloaded afterwards.
    EXPECT_EQ(fake.Counters().initCalls, 0);
    EXPECT_EQ(fake.Counters().doneCalls, 1);
    EXPECT_FALSE(engine::IsLibraryLoaded());
}

TEST(Binding, AFunctionMissingAtShutdownLeavesTheRestOfTheShutdown)
{
    FakeLibrary fake(FakeLibrary::Variant::MissingAtShutdown);
    MessageRecorder messages;
    FakeHost host;
    {
        engine::TBurnFunctionality burn(&host);
        ASSERT_TRUE(burn.Initialize());
        burn.ListRecorders();
        // The selected recorder gives the shutdown a device to close, so the missing function is
        // met among other releases.
        ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(1), true));
        // No Finalize: the destructor runs it, and nothing may leave a destructor.
    }
    const FakeNeroCounters &counters = fake.Counters();
    // Despite the missing function, every handle and allocation is released, each remaining
    // shutdown call runs once, and no termination is requested.
    EXPECT_EQ(counters.outstandingHandles, 0);
    EXPECT_EQ(counters.outstandingAllocations, 0);
    EXPECT_EQ(counters.unregisterDriveChangeCalls, 1);
    EXPECT_EQ(counters.doneCalls, 1);
    EXPECT_FALSE(engine::IsLibraryLoaded());
    EXPECT_EQ(host.terminations, 0);
}

// The real library with one export renamed in a copy, as a broken installation would have it.
TEST(Binding, RealLibraryLackingAFunctionIsReportedAtStart)
{
    QTemporaryDir dir;
    QFile original(QStringLiteral(QUENDA_REAL_LIBRARY_DIR "/" NEROAPI_LIBRARY_FILE_NAME));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    // Both names are 32 bytes including the terminating NUL, so only the whole exported name
    // matches, and the replacement has the same length, so nothing in the file shifts.
    const QByteArray name("NeroRegisterDriveChangeCallback\0", 32);
    const QByteArray renamed("XeroRegisterDriveChangeCallback\0", 32);
    // Guards against a vacuous pass if the name were not in the file at all.
    ASSERT_TRUE(bytes.contains(name));
    bytes.replace(name, renamed);
    QFile copy(dir.filePath(QStringLiteral(NEROAPI_LIBRARY_FILE_NAME)));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    FakeLibrary::UseRegistry(dir.filePath(QStringLiteral("registry.ini")), dir.path());

    MessageRecorder messages;
    FakeHost host;
    {
        engine::TBurnFunctionality burn(&host);
        EXPECT_FALSE(burn.Initialize());
    }
    EXPECT_EQ(messages.Texts(), QStringList{kSymbolMessage});
    EXPECT_EQ(host.terminations, 1);
    EXPECT_FALSE(engine::IsLibraryLoaded());
    qunsetenv("QUENDA_REGISTRY");
}

TEST(Binding, InitialisationFailuresAndShutdownCallNeroDoneAtMostOnce)
{
    struct Case
    {
        NEROAPI_INIT_ERROR result;
        bool message;
    };
    // The first two results tell the user, the third does not; each of them requests termination.
    for (const Case &c : {Case{NEROAPI_INIT_UNSPECIFIED_ERROR, true}, Case{NEROAPI_INIT_CANNOT_LOCK, true},
                          Case{NEROAPI_INIT_INVALID_ARGS, false}}) {
        FakeLibrary fake;
        FakeNeroScript script = DefaultScript();
        script.initResult = c.result;
        fake.Script(script);
        MessageRecorder messages;
        FakeHost host;
        engine::TBurnFunctionality burn(&host);
        EXPECT_FALSE(burn.Initialize());
        EXPECT_EQ(host.terminations, 1);
        EXPECT_EQ(messages.Texts(),
                  c.message
                      ? QStringList{QStringLiteral("Bei der Initialisierung von Nero ist ein Fehler aufgetreten.")}
                      : QStringList{});
        // Finalizing twice after a failed start still reaches the done call only once.
        burn.Finalize();
        burn.Finalize();
        EXPECT_EQ(fake.Counters().doneCalls, 1) << "init result " << c.result;
        EXPECT_FALSE(engine::IsLibraryLoaded());
    }
}

TEST(Binding, ShutdownReleasesInOrderAndUnloads)
{
    FakeLibrary fake;
    FakeHost host;
    engine::TBurnFunctionality burn(&host);
    ASSERT_TRUE(burn.Initialize());
    // Initialize fills the settings: the files path is the library folder with a trailing slash,
    // and both the idle callback and the progress carry the engine as user data, so callbacks find
    // their object.
    const NERO_SETTINGS *settings = burn.Settings();
    EXPECT_STREQ(settings->nstSoftware, "ahead");
    EXPECT_STREQ(settings->nstLanguageFile, "NeroDeu.txt");
    EXPECT_EQ(QString::fromUtf8(settings->nstNeroFilesPath), QStringLiteral(QUENDA_FAKE_FULL_DIR "/"));
    EXPECT_EQ(settings->nstIdle.ncUserData, &burn);
    EXPECT_EQ(burn.Progress().npUserData, &burn);
    EXPECT_EQ(fake.Counters().registerDriveChangeCalls, 1);
    burn.ListRecorders();
    burn.SelectRecorder(burn.Recorder(1));
    // Finalize closes the device, unregisters the drive callback, calls done and frees every
    // allocation before unloading the library.
    burn.Finalize();
    const FakeNeroCounters &counters = fake.Counters();
    EXPECT_EQ(counters.closeDeviceCalls, 1);
    EXPECT_EQ(counters.unregisterDriveChangeCalls, 1);
    EXPECT_EQ(counters.doneCalls, 1);
    EXPECT_EQ(counters.outstandingAllocations, 0);
    EXPECT_FALSE(engine::IsLibraryLoaded());
}

TEST(Binding, RealLibraryLoadsThroughTheRegistryFile)
{
    QTemporaryDir dir;
    FakeLibrary::UseRegistry(dir.filePath(QStringLiteral("registry.ini")), QStringLiteral(QUENDA_REAL_LIBRARY_DIR));
    // A virtual CD recorder: an empty file is a blank disc.
    const QString disc = dir.filePath(QStringLiteral("disc.img"));
    // The temporary QFile creates the empty file and is closed at the end of the statement.
    QFile(disc).open(QIODevice::WriteOnly);
    qputenv("QUENDA_VIRTUAL_RECORDERS",
            QFile::encodeName(QStringLiteral("Virtuelle CD=") + disc + QStringLiteral(",cd")));
    MessageRecorder messages;
    FakeHost host;
    engine::TBurnFunctionality burn(&host);
    // On failure, the recorded message texts are printed to explain why.
    ASSERT_TRUE(burn.Initialize()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
    burn.ListRecorders();
    bool imageRecorder = false;
    for (int i = 0; i < burn.RecorderCount(); ++i)
        imageRecorder =
            imageRecorder || (burn.Recorder(i)->IsImageRecorder && burn.Recorder(i)->Caption == "Image Recorder");
    EXPECT_TRUE(imageRecorder);
    engine::TDevice *virtualCd = nullptr;
    for (int i = 0; i < burn.RecorderCount(); ++i) {
        if (burn.Recorder(i)->Caption == QStringLiteral("Virtuelle CD (%1)").arg(disc))
            virtualCd = burn.Recorder(i);
    }
    ASSERT_NE(virtualCd, nullptr);
    EXPECT_GE(burn.IndexOfMediumRecorder(engine::mtCD, virtualCd), 0);
    // The virtual recorder was declared for CD only, so it is not found among the recorders for
    // DVD.
    EXPECT_EQ(burn.IndexOfMediumRecorder(engine::mtDVD, virtualCd), -1);
    qunsetenv("QUENDA_VIRTUAL_RECORDERS");
    WORD version[4] = {};
    EXPECT_TRUE(g_NeroApi.NeroGetAPIVersionEx(&version[0], &version[1], &version[2], &version[3], nullptr));
    EXPECT_EQ((std::vector<WORD>{version[0], version[1], version[2], version[3]}), (std::vector<WORD>{6, 3, 1, 4}));
    burn.Finalize();
    EXPECT_FALSE(engine::IsLibraryLoaded());
    EXPECT_TRUE(messages.requests.empty());
    qunsetenv("QUENDA_REGISTRY");
}

// Without windows nobody is asked: a question gets the answer that changes nothing.
TEST(MessageSeam, WithoutPresenterAndResponderQuestionsGetTheSafeAnswer)
{
    // Precondition: no responder is installed; clearing the presenter leaves MessageDlg to pick
    // the answer itself, which is the cancel or no button where there is one, and OK only when it
    // is the sole button.
    ASSERT_FALSE(platform::HasMessageResponder());
    platform::SetMessagePresenter({});
    struct Case
    {
        platform::TMsgDlgButtons buttons;
        int answer;
    };
    for (const Case &c :
         {Case{platform::mbYes | platform::mbNo | platform::mbCancel, platform::mrCancel},
          Case{platform::mbYes | platform::mbNo, platform::mrNo},
          Case{platform::mbOK | platform::mbCancel, platform::mrCancel}, Case{platform::mbOK, platform::mrOk}})
        EXPECT_EQ(platform::MessageDlg(QStringLiteral("Frage"), platform::TMsgDlgType::mtConfirmation, c.buttons),
                  c.answer)
            << c.buttons;
    // The default presenter is restored for the tests that follow.
    platform::InstallMessageBoxPresenter();
    EXPECT_TRUE(platform::HasMessagePresenter());
}

} // namespace
} // namespace quenda::test
