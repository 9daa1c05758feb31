// SPDX-License-Identifier: GPL-2.0-or-later
// UDF and UDF/ISO sessions on write-once discs: each appended session is a real one, whole from
// its start as a reader that knows the TOC sees it, and nothing written before is written again.
#include "RecorderFixture.h"
#include "UdfTestReaders.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quenda::test {
namespace {

using rec::test::Quote;

struct WriteOnceKind
{
    const char *name;
    const char *medium; // virtual recorder kind
    bool bridge;
};

uint32_t Le32(const std::string &data, uint64_t offset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(data.data() + offset);
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

// An anchor volume descriptor pointer recorded at lba: tag 2 with its own location.
bool AnchorAt(const std::string &disc, uint64_t lba)
{
    const uint64_t at = lba * 2048;
    return disc.size() >= at + 2048 && (Le32(disc, at) & 0xFFFF) == 2 && Le32(disc, at + 12) == lba;
}

std::string IdAt(const std::string &disc, uint64_t lba)
{
    return disc.size() >= lba * 2048 + 6 ? disc.substr(lba * 2048 + 1, 5) : std::string();
}

class UdfWriteOnceTest : public RecorderTest, public testing::WithParamInterface<WriteOnceKind>
{
protected:
    DWORD TrackFlags() const
    {
        return NCITEF_CREATE_UDF_FS | (GetParam().bridge ? NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET : 0);
    }
    DWORD ImportFlags() const { return NIITEF_IMPORT_UDF | (GetParam().bridge ? NIITEF_IMPORT_ISO_ONLY : 0); }

    NEROAPI_BURN_ERROR Burn(NERO_ISO_ITEM *items, const char *title, NERO_CD_STAMP stamp, DWORD flags)
    {
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(items, title, TrackFlags());
        Api().NeroFreeIsoItemTree(items);
        EXPECT_NE(track, nullptr);
        m_rec = Recording{};
        NEROAPI_BURN_ERROR result = BurnTrack(m_device, track, flags, stamp);
        Api().NeroFreeIsoTrack(track);
        return result;
    }
    NERO_ISO_ITEM *NewFile(const std::string &name, const std::string &content)
    {
        const std::string source = m_dir + "/src-" + std::to_string(m_counter++);
        WriteFile(source, content);
        return FileItem(name, source);
    }
    // Imports the newest session and adds one file: the next session's tree.
    NEROAPI_BURN_ERROR Continue(const std::string &file, const char *title, DWORD flags)
    {
        NERO_CD_INFO *info = Api().NeroGetCDInfo(m_device, 0);
        EXPECT_NE(info, nullptr);
        const int newest = info ? int(info->ncdiNumTracks) - 1 : 0;
        Api().NeroFreeMem(info);
        NERO_CD_STAMP stamp = nullptr;
        NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(m_device, DWORD(newest), &stamp, ImportFlags());
        EXPECT_NE(items, nullptr) << ErrorLog();
        NERO_ISO_ITEM **tail = &items;
        while (*tail)
            tail = &(*tail)->nextItem;
        *tail = NewFile(file, "Inhalt von " + file);
        const NEROAPI_BURN_ERROR result = Burn(items, title, stamp, flags);
        Api().NeroFreeCDStamp(stamp);
        return result;
    }
    std::vector<uint32_t> SessionStarts()
    {
        std::vector<uint32_t> starts;
        NERO_CD_INFO *info = Api().NeroGetCDInfo(m_device, 0);
        EXPECT_NE(info, nullptr) << ErrorLog();
        for (DWORD i = 0; info && i < info->ncdiNumTracks; ++i)
            starts.push_back(info->ncdiTrackInfos[i].ntiTrackStartBlk);
        Api().NeroFreeMem(info);
        return starts;
    }
    std::vector<std::string> ImportedNames(int session)
    {
        std::vector<std::string> names;
        NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(m_device, DWORD(session), nullptr, NIITEF_IMPORT_UDF);
        EXPECT_NE(items, nullptr) << "session " << session + 1 << ": " << ErrorLog();
        for (NERO_ISO_ITEM *item = items; item; item = item->nextItem)
            names.emplace_back(item->longFileName);
        Api().NeroFreeIsoItemTree(items);
        return names;
    }

    NERO_DEVICEHANDLE m_device = nullptr;
    int m_counter = 0;
};

constexpr DWORD kSessionFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT;

// Three sessions: each begins at its own start with what a multisession reader looks for there,
// the sectors before it stay as they were, and the library finds every session again.
TEST_P(UdfWriteOnceTest, EverySessionIsWholeFromItsStart)
{
    const std::string disc = AddVirtualRecorder("Einmal", GetParam().medium);
    m_device = Open("Einmal");
    ASSERT_NE(m_device, nullptr);
    ASSERT_EQ(Burn(NewFile("eins.txt", "Inhalt von eins.txt"), "EINS", nullptr, kSessionFlags), NEROAPI_BURN_OK)
        << m_rec.AllLog() << ErrorLog();
    std::string before = ReadFile(disc);
    const std::string firstHead = before.substr(0, 258 * 2048);
    for (const char *title : {"ZWEI", "DREI"}) {
        const std::string file = std::string(title) + ".txt";
        ASSERT_EQ(Continue(file, title, kSessionFlags | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
        EXPECT_TRUE(m_rec.LogContains("Überprüfung war erfolgreich")) << m_rec.AllLog();
        const std::string after = ReadFile(disc);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << title << ": written sectors were rewritten";
        before = after;

        const std::vector<uint32_t> starts = SessionStarts();
        ASSERT_FALSE(starts.empty());
        const uint32_t start = starts.back();
        ASSERT_GT(start, 256u) << title;
        const uint64_t last = after.size() / 2048 - 1;
        // The recognition sequence (for the bridge behind the session's own ISO 9660
        // descriptors), the anchor at start + 256 and the closing anchor in the last sector.
        uint32_t vrs = start + 16;
        if (GetParam().bridge) {
            EXPECT_EQ(IdAt(after, start + 16), "CD001") << title;
            while (vrs < start + 32 && IdAt(after, vrs) == "CD001")
                ++vrs;
        }
        EXPECT_EQ(IdAt(after, vrs), "BEA01") << title;
        EXPECT_EQ(IdAt(after, vrs + 1), "NSR03") << title;
        EXPECT_EQ(IdAt(after, vrs + 2), "TEA01") << title;
        EXPECT_TRUE(AnchorAt(after, start + 256)) << title;
        EXPECT_TRUE(AnchorAt(after, last)) << title;

        // udfinfo told the session start, as the kernel is by the TOC; without it, session 1.
        auto info = rec::test::KeyValues(
            test::Run("udfinfo --startblock=" + std::to_string(start) + " " + Quote(disc) + " 2>&1"));
        EXPECT_EQ(info["label"], title);
        EXPECT_EQ(info["integrity"], "closed");
        info = rec::test::KeyValues(
            test::Run("udfinfo --lastblock=" + std::to_string(last) + " " + Quote(disc) + " 2>&1"));
        EXPECT_EQ(info["label"], "EINS") << "udfinfo without the session start reads the first session";
        if (GetParam().bridge) {
            const std::string iso = test::Run("xorriso -load sbsector " + std::to_string(start) + " -indev " +
                                              Quote(disc) + " -pvd_info 2>&1");
            EXPECT_NE(iso.find(title), std::string::npos) << iso;
        }
    }
    EXPECT_EQ(ReadFile(disc).substr(0, 258 * 2048), firstHead);

    // Every session reads back through the library, the oldest as it was.
    ASSERT_EQ(SessionStarts().size(), 3u);
    EXPECT_EQ(ImportedNames(0), std::vector<std::string>({"eins.txt"}));
    auto second = ImportedNames(1);
    EXPECT_EQ(second.size(), 2u);
    auto third = ImportedNames(2);
    EXPECT_EQ(third.size(), 3u);
    EXPECT_NE(std::find(third.begin(), third.end(), "DREI.txt"), third.end());
}

// Closing the disc with the last session: the library sees a closed disc and refuses more.
TEST_P(UdfWriteOnceTest, ClosedDiscTakesNoFurtherSession)
{
    const std::string disc = AddVirtualRecorder("Einmal", GetParam().medium);
    m_device = Open("Einmal");
    ASSERT_NE(m_device, nullptr);
    ASSERT_EQ(Burn(NewFile("eins.txt", "1"), "EINS", nullptr, kSessionFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    ASSERT_EQ(Continue("zwei.txt", "ZWEI", NBF_WRITE), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    EXPECT_TRUE(m_rec.LogContains("abgeschlossen")) << m_rec.AllLog();
    const std::string closed = ReadFile(disc);
    ASSERT_EQ(SessionStarts().size(), 2u);
    NERO_CD_STAMP stamp = nullptr;
    NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(m_device, 1, &stamp, ImportFlags());
    ASSERT_NE(items, nullptr) << ErrorLog();
    EXPECT_NE(Burn(items, "DREI", stamp, kSessionFlags), NEROAPI_BURN_OK);
    Api().NeroFreeCDStamp(stamp);
    EXPECT_EQ(ReadFile(disc), closed);
}

INSTANTIATE_TEST_SUITE_P(
    Discs, UdfWriteOnceTest,
    testing::Values(WriteOnceKind{"UdfCdR", "cd-r", false}, WriteOnceKind{"BridgeCdR", "cd-r", true},
                    WriteOnceKind{"UdfDvdMinusR", "dvd-r", false}, WriteOnceKind{"BridgeDvdMinusR", "dvd-r", true}),
    [](const testing::TestParamInfo<WriteOnceKind> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quenda::test
