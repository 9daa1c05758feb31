// SPDX-License-Identifier: GPL-2.0-or-later
// Continuing UDF and UDF/ISO discs through the C interface: import, append, and what readers we
// did not write make of every session.
#include "RecorderFixture.h"
#include "UdfTestReaders.h"

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace quenda::test {
namespace {

using rec::test::Quote;

// Burn adds NBF_VERIFY to these flags; the failing-continuation test passes them to BurnTrack
// without it.
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

// One parameter set of the suite: which virtual medium to burn, and whether the track also gets an
// ISO 9660 side.
struct DiscKind
{
    // Used as the test-name suffix by the instantiation at the end of the file.
    const char *name;
    // Only "dvd" counts as rewritable; every other value makes WriteOnce true and brings in
    // session views and prefix checks.
    const char *medium; // virtual recorder kind
    // When set, tracks also get ISO 9660 with Joliet, import adds NIITEF_IMPORT_ISO_ONLY, and
    // CheckReaders adds the xorriso and pycdlib checks.
    bool bridge;
};

// Gives each file distinct, checkable content. The modulo binds before the addition, so byte i is
// seed + (i*7 mod 251) cut to char: for seed 'k' and i = 40, 280 mod 251 = 29, giving 'k' + 29.
std::string Pattern(size_t size, char seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char(seed + i * 7 % 251);
    return text;
}

// What every reader must show: path (no leading slash) -> content; folders map to "/".
using Expected = std::map<std::string, std::string>;

class UdfSessionTest : public RecorderTest, public testing::WithParamInterface<DiscKind>
{
protected:
    DWORD TrackFlags() const
    {
        return NCITEF_CREATE_UDF_FS | (GetParam().bridge ? NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET : 0);
    }
    // NIITEF_IMPORT_VMS_SESSION is added only for the "dvd" medium, the one WriteOnce treats as
    // rewritable.
    DWORD ImportFlags() const
    {
        DWORD flags = NIITEF_IMPORT_UDF | (GetParam().bridge ? NIITEF_IMPORT_ISO_ONLY : 0);
        return std::string(GetParam().medium) == "dvd" ? flags | NIITEF_IMPORT_VMS_SESSION : flags;
    }
    NERO_ISO_ITEM *NewFile(const std::string &name, const std::string &content)
    {
        // m_counter numbers the source files, so repeated names such as alt.txt never overwrite an
        // earlier source.
        const std::string source = m_dir + "/src-" + std::to_string(m_counter++);
        WriteFile(source, content);
        return FileItem(name, source);
    }
    // Unlinks the first top-level item with this long name through a pointer to the link, so the
    // head needs no special case. The returned item has nextItem cleared, so freeing it does not
    // free the items that followed it. With no match it returns nullptr and leaves the list as it
    // was.
    static NERO_ISO_ITEM *Take(NERO_ISO_ITEM *&list, const char *name)
    {
        for (NERO_ISO_ITEM **at = &list; *at; at = &(*at)->nextItem) {
            if (std::strcmp((*at)->longFileName, name) == 0) {
                NERO_ISO_ITEM *found = *at;
                *at = found->nextItem;
                found->nextItem = nullptr;
                return found;
            }
        }
        return nullptr;
    }
    // Walks to the last link and hangs the item there; an empty list simply becomes the item, and
    // an item that is itself a chain keeps its chain.
    static void Append(NERO_ISO_ITEM *&list, NERO_ISO_ITEM *item)
    {
        NERO_ISO_ITEM **at = &list;
        while (*at)
            at = &(*at)->nextItem;
        *at = item;
    }
    // Takes over items: the tree is freed right after the track is created, so callers must not
    // use it afterwards. It resets m_rec so the log checks see only this burn, and it remembers
    // the device for NewestSessionStart. stamp is nullptr for a first session and the imported
    // stamp for a continuation.
    NEROAPI_BURN_ERROR Burn(NERO_DEVICEHANDLE device, NERO_ISO_ITEM *items, const char *title, NERO_CD_STAMP stamp)
    {
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(items, title, TrackFlags());
        Api().NeroFreeIsoItemTree(items);
        EXPECT_NE(track, nullptr);
        m_rec = Recording{};
        m_device = device;
        NEROAPI_BURN_ERROR result = BurnTrack(device, track, kBurnFlags | NBF_VERIFY, stamp);
        Api().NeroFreeIsoTrack(track);
        return result;
    }

    bool WriteOnce() const { return std::string(GetParam().medium) != "dvd"; }

    // Where the disc's newest session starts, as NeroGetCDInfo's TOC says.
    uint32_t NewestSessionStart()
    {
        // The last TOC track's start block is taken as the newest session. With no TOC the test
        // fails and 0 is returned, which ReaderFile treats as "read the disc as it is".
        NERO_CD_INFO *info = Api().NeroGetCDInfo(m_device, 0);
        if (!info || info->ncdiNumTracks == 0) {
            ADD_FAILURE() << "no TOC";
            Api().NeroFreeMem(info);
            return 0;
        }
        const uint32_t start = info->ncdiTrackInfos[info->ncdiNumTracks - 1].ntiTrackStartBlk;
        Api().NeroFreeMem(info);
        return start;
    }

    // A write-once disc keeps sector 256 (and 16 on) from its first session; readers that look
    // only there get the view a TOC-driven reader has of the newest session. udfinfo and xorriso
    // read the disc itself from that session's start, as the kernel would.
    std::string ReaderFile(const std::string &disc, uint32_t *start)
    {
        *start = WriteOnce() ? NewestSessionStart() : 0;
        // Rewritable discs, and a newest session at block 0, need no view.
        if (*start == 0)
            return disc;
        const std::string view = m_dir + "/view-" + std::to_string(m_counter++);
        std::string error;
        // SessionView copies the disc and moves the newest session's descriptors to the fixed
        // places, so readers without a start option see that session.
        EXPECT_TRUE(rec::test::SessionView(disc, *start, view, &error)) << error;
        return view;
    }

    // The tree and the content in every reader; imported files must still lie where they were.
    void CheckReaders(const std::string &realDisc, const Expected &expected,
                      const std::map<std::string, uint32_t> &lbas)
    {
        // Nonzero only on write-once discs; it then goes to udfinfo and xorriso as their start
        // block, while 7z, libudfread and the tag walk get the view.
        uint32_t start = 0;
        const std::string disc = ReaderFile(realDisc, &start);
        int status = -1;
        auto listed = rec::test::ListWith7z(disc, &status);
        EXPECT_EQ(status, 0) << "7z refuses the disc";
        std::string volume;
        auto udfread = rec::test::ReadWithUdfread(disc, &volume);
        // Counts must match exactly, so an extra entry in either reader fails even when every
        // expected path is present.
        EXPECT_EQ(listed.size(), expected.size());
        udfread.erase(""); // the volume id
        EXPECT_EQ(udfread.size(), expected.size());
        for (const auto &[path, content] : expected) {
            const bool folder = content == "/";
            // ASSERT rather than EXPECT, because operator[] below would insert a default entry for
            // a missing path.
            ASSERT_TRUE(listed.count(path)) << "7z misses " << path;
            EXPECT_EQ(listed[path].folder, folder) << path;
            ASSERT_TRUE(udfread.count("/" + path)) << "libudfread misses " << path;
            const auto &entry = udfread["/" + path];
            EXPECT_EQ(entry.folder, folder) << path;
            if (folder)
                continue;
            EXPECT_EQ(listed[path].size, content.size()) << path;
            EXPECT_EQ(entry.content, content) << "libudfread content of " << path;
            EXPECT_EQ(test::Run("7z x -so -tudf " + Quote(disc) + " " + Quote(path) + " 2>/dev/null"), content)
                << "7z content of " << path;
            // Only paths listed in lbas must keep their old first block. A different block means
            // the data was copied into the new session instead of being referred to.
            if (lbas.count(path)) {
                EXPECT_EQ(entry.firstLba, lbas.at(path)) << path << " was copied instead of referred to";
            }
        }
        // udfinfo reads the real disc, so on write-once discs it needs the session start; without
        // it, numfiles would come from the first session.
        const std::string startOption = start ? " --startblock=" + std::to_string(start) : std::string();
        auto info = rec::test::KeyValues(test::Run("udfinfo" + startOption + " " + Quote(realDisc) + " 2>&1"));
        EXPECT_EQ(info["integrity"], "closed");
        size_t files = 0;
        // Folders are left out: the first session's five entries give 4 files.
        for (const auto &entry : expected)
            files += entry.second != "/";
        EXPECT_EQ(info["numfiles"], std::to_string(files)) << "udfinfo" << startOption << " reads another session";
        // The tag walk runs on the same view as 7z and libudfread, and each of its problems
        // becomes a separate failure.
        const rec::test::TagWalk walk = rec::test::WalkTags(disc);
        for (const std::string &problem : walk.problems)
            ADD_FAILURE() << "tag walk: " << problem;
        if (!GetParam().bridge)
            return;
        // The ISO 9660 side: libisofs through xorriso, and pycdlib's strict bridge parse.
        for (const auto &[path, content] : expected) {
            if (content == "/")
                continue;
            const std::string out = m_dir + "/iso-" + std::to_string(m_counter++);
            // -load sbsector points xorriso at the session start, the ISO counterpart of udfinfo's
            // --startblock.
            const std::string load = start ? " -load sbsector " + std::to_string(start) : std::string();
            test::Run("xorriso -osirrox on" + load + " -indev " + Quote(realDisc) + " -extract " + Quote("/" + path) +
                      " " + Quote(out) + " 2>/dev/null");
            EXPECT_EQ(ReadFile(out), content) << "ISO 9660 content of " << path;
        }
        int pyStatus = -1;
        // The script prints a sorted list of every path below the UDF root with a leading slash,
        // so each expected path is looked up as "'/path'" in the output.
        const std::string py =
            test::Run("/usr/bin/python3 -c " +
                          Quote("import pycdlib,sys\np=pycdlib.PyCdlib()\np.open(sys.argv[1])\n"
                                "print(sorted(r.rstrip('/')+'/'+f for r,d,fs in p.walk(udf_path='/') for f in d+fs))") +
                          " " + Quote(disc) + " 2>&1",
                      &pyStatus);
        EXPECT_EQ(pyStatus, 0) << py;
        for (const auto &[path, content] : expected)
            EXPECT_NE(py.find("'/" + path + "'"), std::string::npos) << "pycdlib misses " << path << ": " << py;
    }

    // Maps each file (no leading slash, folders left out) to its first block in the newest session
    // as libudfread reports it. Later sessions are checked against these blocks.
    std::map<std::string, uint32_t> Lbas(const std::string &disc)
    {
        std::string volume;
        std::map<std::string, uint32_t> lbas;
        uint32_t start = 0;
        for (const auto &[path, entry] : rec::test::ReadWithUdfread(ReaderFile(disc, &start), &volume))
            if (!path.empty() && !entry.folder)
                lbas[path.substr(1)] = entry.firstLba;
        return lbas;
    }

    // Numbers source files, views and extracted copies under m_dir so that none is overwritten.
    int m_counter = 0;
    NERO_DEVICEHANDLE m_device = nullptr;
};

TEST_P(UdfSessionTest, ThreeSessionsKeepOldDataAndShowTheNewestTree)
{
    const std::string disc = AddVirtualRecorder("Udf", GetParam().medium);
    NERO_DEVICEHANDLE device = Open("Udf");
    ASSERT_NE(device, nullptr);

    // Session 1.
    const std::string keep = Pattern(300000, 'k'), inner = Pattern(5000, 'i');
    // Session 1: three files and a folder holding one file, four top-level items.
    NERO_ISO_ITEM *items = NewFile("alt.txt", "alte Fassung");
    Append(items, NewFile("bleibt.bin", keep));
    Append(items, NewFile("weg.txt", "wird entfernt"));
    Append(items, FolderItem("Ordner", NewFile("innen.txt", inner)));
    ASSERT_EQ(Burn(device, items, "EINS", nullptr), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    EXPECT_TRUE(m_rec.LogContains("Überprüfung war erfolgreich")) << m_rec.AllLog();
    Expected first{{"alt.txt", "alte Fassung"},
                   {"bleibt.bin", keep},
                   {"weg.txt", "wird entfernt"},
                   {"Ordner", "/"},
                   {"Ordner/innen.txt", inner}};
    // Nothing has been imported yet, so there are no block expectations.
    CheckReaders(disc, first, {});
    // Taken now, so later sessions are compared with where session 1 put the data.
    const auto firstLbas = Lbas(disc);

    // Session 2: keep, replace, drop, add.
    NERO_CD_STAMP stamp = nullptr;
    // Track 0 is session 1. The stamp it fills in is what the continuation is burned against.
    NERO_ISO_ITEM *imported = Api().NeroImportIsoTrackEx(device, 0, &stamp, ImportFlags());
    ASSERT_NE(imported, nullptr) << ErrorLog();
    ASSERT_NE(stamp, nullptr);
    int count = 0;
    // Only the top-level chain is counted: alt.txt, bleibt.bin, weg.txt and Ordner make 4, and the
    // folder's file is not among them.
    for (NERO_ISO_ITEM *item = imported; item; item = item->nextItem, ++count) {
        EXPECT_NE(item->importinfo, nullptr);
        // tm_year counts from 1900, so 120 means 2020 or later; a zeroed time fails.
        EXPECT_GE(item->entryTime.tm_year, 120) << item->longFileName;
        if (std::strcmp(item->longFileName, "bleibt.bin") == 0) {
            EXPECT_EQ(item->dataLength, int64_t(keep.size()));
        }
    }
    EXPECT_EQ(count, 4);
    Api().NeroFreeIsoItem(Take(imported, "weg.txt"));
    // alt.txt is dropped and then appended anew with other content under the same name, so it
    // counts as replaced rather than imported.
    Api().NeroFreeIsoItem(Take(imported, "alt.txt"));
    Append(imported, NewFile("alt.txt", "neue Fassung"));
    const std::string fresh = Pattern(600000, 'n');
    Append(imported, NewFile("neu.bin", fresh));
    // Kept to measure growth and, on write-once discs, to show that the old bytes are untouched.
    const std::string discBefore = ReadFile(disc);
    const auto sizeBefore = int64_t(discBefore.size());
    ASSERT_EQ(Burn(device, imported, "ZWEI", stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeCDStamp(stamp);
    EXPECT_TRUE(m_rec.LogContains("Überprüfung war erfolgreich")) << m_rec.AllLog();
    const int64_t growth = FileSize(disc) - sizeBefore;
    EXPECT_GE(growth, int64_t(fresh.size()));
    // A write-once session brings its own head: 256 sectors up to its first anchor.
    const int64_t head = WriteOnce() ? 256 * 2048 : 0;
    // For dvd-r the bound is 600000 + 524288 + 524288 = 1648576 bytes; on the rewritable medium it
    // is 1124288.
    EXPECT_LT(growth, int64_t(fresh.size()) + (512 << 10) + head) << "old data was written again";
    if (WriteOnce()) {
        // compare returns 0 only when the first discBefore.size() bytes equal the old image.
        EXPECT_EQ(ReadFile(disc).compare(0, discBefore.size(), discBefore), 0) << "a written sector was rewritten";
    }
    Expected second{{"alt.txt", "neue Fassung"},
                    {"bleibt.bin", keep},
                    {"neu.bin", fresh},
                    {"Ordner", "/"},
                    {"Ordner/innen.txt", inner}};
    // bleibt.bin and Ordner/innen.txt came through the import, so they must still start at their
    // session-1 blocks.
    CheckReaders(disc, second,
                 {{"bleibt.bin", firstLbas.at("bleibt.bin")}, {"Ordner/innen.txt", firstLbas.at("Ordner/innen.txt")}});
    const auto secondLbas = Lbas(disc);

    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ncdiNumTracks, 2u);
    Api().NeroFreeMem(info);

    // Session 3 from session 2: a folder's file goes, one old file is renamed.
    imported = Api().NeroImportIsoTrackEx(device, 1, &stamp, ImportFlags());
    ASSERT_NE(imported, nullptr) << ErrorLog();
    // Freeing the whole tree taken out here drops both Ordner and Ordner/innen.txt from session 3.
    NERO_ISO_ITEM *folder = Take(imported, "Ordner");
    ASSERT_NE(folder, nullptr);
    Api().NeroFreeIsoItemTree(folder);
    NERO_ISO_ITEM *renamed = Take(imported, "neu.bin");
    ASSERT_NE(renamed, nullptr);
    // The old name is released with free and replaced by a strdup copy. The item otherwise stays
    // as imported, and CheckReaders below expects umbenannt.bin at neu.bin's session-2 block.
    std::free(renamed->longFileName);
    renamed->longFileName = strdup("umbenannt.bin");
    Append(imported, renamed);
    Append(imported, NewFile("drei.txt", "dritte Session"));
    const std::string secondDisc = ReadFile(disc);
    ASSERT_EQ(Burn(device, imported, "DREI", stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeCDStamp(stamp);
    if (WriteOnce()) {
        EXPECT_EQ(ReadFile(disc).compare(0, secondDisc.size(), secondDisc), 0) << "a written sector was rewritten";
    }
    Expected third{
        {"alt.txt", "neue Fassung"}, {"bleibt.bin", keep}, {"umbenannt.bin", fresh}, {"drei.txt", "dritte Session"}};
    // alt.txt was imported this time, so it must keep the block session 2 gave it.
    CheckReaders(disc, third,
                 {{"bleibt.bin", firstLbas.at("bleibt.bin")},
                  {"umbenannt.bin", secondLbas.at("neu.bin")},
                  {"alt.txt", secondLbas.at("alt.txt")}});

    // The oldest session still reads as it was.
    NERO_ISO_ITEM *old = Api().NeroImportIsoTrackEx(device, 0, nullptr, NIITEF_IMPORT_UDF);
    ASSERT_NE(old, nullptr) << ErrorLog();
    count = 0;
    for (NERO_ISO_ITEM *item = old; item; item = item->nextItem)
        ++count;
    // Session 1's four top-level items are still there after two continuations.
    EXPECT_EQ(count, 4);
    Api().NeroFreeIsoItemTree(old);
}

// A continued burn that fails after old entries joined the new tree: no crash, no double free
// (run under the sanitizer build), and the disc stays exactly as it was.
TEST_P(UdfSessionTest, FailedContinuationLeavesTheDiscAsItWas)
{
    const std::string disc = AddVirtualRecorder("Udf", GetParam().medium);
    NERO_DEVICEHANDLE device = Open("Udf");
    ASSERT_NE(device, nullptr);
    // One file and one folder, so the import brings both kinds of entry into the new tree.
    NERO_ISO_ITEM *items = NewFile("a.txt", "a");
    Append(items, FolderItem("Ordner", NewFile("b.txt", "b")));
    ASSERT_EQ(Burn(device, items, "EINS", nullptr), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    const std::string before = ReadFile(disc);

    NERO_CD_STAMP stamp = nullptr;
    NERO_ISO_ITEM *imported = Api().NeroImportIsoTrackEx(device, 0, &stamp, ImportFlags());
    ASSERT_NE(imported, nullptr) << ErrorLog();
    // The source exists while the track is built and is deleted before the burn, so the failure
    // comes after imported entries have joined the new tree.
    const std::string vanishing = m_dir + "/vanishing.bin";
    WriteFile(vanishing, std::string(70000, 'v'));
    Append(imported, FileItem("neu.bin", vanishing));
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(imported, "ZWEI", TrackFlags());
    // The item tree is freed before the burn, as in Burn, so the burn below works only from the
    // track.
    Api().NeroFreeIsoItemTree(imported);
    ASSERT_NE(track, nullptr);
    unlink(vanishing.c_str());
    m_rec = Recording{};
    // Called directly, without NBF_VERIFY; the missing source must come back as
    // NEROAPI_BURN_FAILED.
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags, stamp), NEROAPI_BURN_FAILED);
    EXPECT_TRUE(m_rec.LogContains("vanishing.bin")) << m_rec.AllLog();
    // Byte for byte the image left by session 1.
    EXPECT_EQ(ReadFile(disc), before);
    Api().NeroFreeIsoTrack(track);
    Api().NeroFreeCDStamp(stamp);
}

// Four cases: a rewritable and a write-once medium, each as pure UDF and as UDF/ISO bridge.
INSTANTIATE_TEST_SUITE_P(Discs, UdfSessionTest,
                         testing::Values(DiscKind{"UdfDvdPlusRw", "dvd", false},
                                         DiscKind{"BridgeDvdPlusRw", "dvd", true},
                                         DiscKind{"UdfDvdMinusR", "dvd-r", false},
                                         DiscKind{"BridgeDvdMinusR", "dvd-r", true}),
                         [](const testing::TestParamInfo<DiscKind> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quenda::test
