// SPDX-License-Identifier: GPL-2.0-or-later
// A source file rewritten in place (same size, new content) before or while it is read fails
// the burn naming the file, in every file system and on every kind of recorder; a file that
// is only read meanwhile burns as usual.
#include "RecorderFixture.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
constexpr DWORD kIso = NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;
constexpr DWORD kUdf = NCITEF_CREATE_UDF_FS;
constexpr DWORD kBridge = NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;

enum class When
{
    AfterCompiling, // between creating the track and the burn
    WhileReading,   // from the progress callback, the file half read
};

enum class Change
{
    NewContent,        // a few bytes written into the file
    NewContentOldTime, // the same, then the old modification time put back
    ReadOnly,          // only read: no change at all
};

struct Case
{
    const char *name;
    DWORD fileSystems;
    bool onVirtual;
    When when;
    Change change;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

bool SameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes new bytes into the file without changing its size until the file system shows a new
// change time (timestamps move in clock ticks, so one write may land in the old tick).
void RewriteInPlace(const std::string &path, Change change)
{
    struct stat before
    {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (change == Change::ReadOnly) {
        char byte = 0;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pread(fd, &byte, 1, 4096), 1);
        close(fd);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat after = before;
    for (int round = 0; SameTime(after.st_ctim, before.st_ctim); ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the change time of " << path << " never moved";
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string text = "neuer Inhalt " + std::to_string(round);
        EXPECT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        if (change == Change::NewContentOldTime) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            EXPECT_EQ(futimens(fd, times), 0);
        }
        close(fd);
        ASSERT_EQ(stat(path.c_str(), &after), 0);
    }
    ASSERT_EQ(after.st_size, before.st_size);
    if (change == Change::NewContentOldTime) {
        ASSERT_TRUE(SameTime(after.st_mtim, before.st_mtim));
    }
}

class SourceChangeTest : public RecorderTest, public ::testing::WithParamInterface<Case>
{};

TEST_P(SourceChangeTest, RewrittenSourceFailsTheBurnNamingIt)
{
    const Case &c = GetParam();
    std::string disc = AddVirtualRecorder("Wechsel", "dvd");
    // Large enough that the first progress report comes long before the file is read, sparse
    // so that it costs no disk space.
    std::string source = m_dir + "/gross.bin";
    test::Run("truncate -s 256M '" + source + "'");
    WriteFile(m_dir + "/klein.txt", "bleibt");

    NERO_ISO_ITEM *first = FileItem("gross.bin", source);
    first->nextItem = FileItem("klein.txt", m_dir + "/klein.txt");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(first, "GEAENDERT", c.fileSystems);
    Api().NeroFreeIsoItemTree(first);
    ASSERT_NE(track, nullptr) << ErrorLog();

    NERO_DEVICEHANDLE device = Open(c.onVirtual ? "Wechsel" : "Image Recorder");
    ASSERT_NE(device, nullptr);
    m_rec.imagePath = m_dir + "/geaendert.img";
    if (c.when == When::AfterCompiling)
        RewriteInPlace(source, c.change);
    bool changed = false;
    m_rec.onProgress = [&](int percent) {
        if (c.when == When::WhileReading && percent >= 2 && !changed) {
            changed = true;
            RewriteInPlace(source, c.change);
        }
    };
    NEROAPI_BURN_ERROR result = BurnTrack(device, track, kBurnFlags);
    Api().NeroFreeIsoTrack(track);
    if (c.when == When::WhileReading) {
        EXPECT_TRUE(changed) << "the burn never reported 2 %";
    }

    if (c.change == Change::ReadOnly) {
        EXPECT_EQ(result, NEROAPI_BURN_OK) << m_rec.AllLog();
        return;
    }
    EXPECT_EQ(result, NEROAPI_BURN_FAILED) << m_rec.AllLog();
    EXPECT_TRUE(m_rec.LogContains(source)) << m_rec.AllLog();
    EXPECT_TRUE(m_rec.LogContains("verändert")) << m_rec.AllLog();
    if (c.onVirtual) {
        // Neither file system of the failed session is there for a reader.
        std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
        EXPECT_EQ(toc.find("GEAENDERT"), std::string::npos) << toc;
        std::string udf = test::Run("udfinfo '" + disc + "' 2>&1");
        EXPECT_EQ(udf.find("GEAENDERT"), std::string::npos) << udf;
    } else {
        EXPECT_FALSE(Exists(m_rec.imagePath));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SourceChangeTest,
    ::testing::Values(Case{"IsoImageWhileReading", kIso, false, When::WhileReading, Change::NewContent},
                      Case{"IsoVirtualWhileReading", kIso, true, When::WhileReading, Change::NewContent},
                      Case{"UdfImageWhileReading", kUdf, false, When::WhileReading, Change::NewContent},
                      Case{"UdfVirtualWhileReading", kUdf, true, When::WhileReading, Change::NewContent},
                      Case{"BridgeImageWhileReading", kBridge, false, When::WhileReading, Change::NewContent},
                      Case{"BridgeVirtualWhileReading", kBridge, true, When::WhileReading, Change::NewContent},
                      Case{"IsoImageOldTimeKept", kIso, false, When::WhileReading, Change::NewContentOldTime},
                      Case{"UdfVirtualOldTimeKept", kUdf, true, When::WhileReading, Change::NewContentOldTime},
                      Case{"IsoVirtualAfterCompiling", kIso, true, When::AfterCompiling, Change::NewContent},
                      Case{"UdfImageAfterCompiling", kUdf, false, When::AfterCompiling, Change::NewContentOldTime},
                      Case{"BridgeImageAfterCompiling", kBridge, false, When::AfterCompiling, Change::NewContent},
                      Case{"BridgeVirtualOnlyRead", kBridge, true, When::WhileReading, Change::ReadOnly},
                      Case{"IsoImageOnlyRead", kIso, false, When::AfterCompiling, Change::ReadOnly}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quenda::test
