// SPDX-License-Identifier: GPL-2.0-or-later
// Image files at both ends of a burn: a target where no image can be written is named with
// its real cause, and a damaged image to burn (a crafted NRG header, a truncated ISO) fails
// with a German line instead of becoming an empty or short disc.
#include "RecorderFixture.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

std::string Be(uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// The names in folder that look like a writer's temporary file.
std::set<std::string> TemporaryNames(const std::string &folder)
{
    std::set<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strstr(entry->d_name, ".quenda-"))
                names.insert(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

class ImageFileTest : public RecorderTest
{
protected:
    CNeroIsoTrack *SmallTrack(DWORD fileSystems)
    {
        WriteFile(m_dir + "/inhalt.txt", "Inhalt");
        NERO_ISO_ITEM *item = FileItem("inhalt.txt", m_dir + "/inhalt.txt");
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "ZIEL", fileSystems);
        Api().NeroFreeIsoItemTree(item);
        return track;
    }
};

// Targets no image can be written to, each named by its cause; never "not enough space", and the
// no-space question is never asked. Causes root meets too.
TEST_F(ImageFileTest, UnwritableTargetIsNamedByItsCause)
{
    test::Run("mkdir -p '" + m_dir + "/ordner' && mkfifo '" + m_dir + "/pipe'");
    WriteFile(m_dir + "/datei.txt", "x");
    struct Case
    {
        std::string target;
        DWORD fileSystems;
        const char *cause;
    };
    std::vector<Case> cases = {
        {"/proc/quenda-test.iso", NCITEF_CREATE_ISO_FS, "Systemkerns"},
        {"/proc/self/quenda-test.iso", NCITEF_CREATE_UDF_FS, "Systemkerns"},
        {"/sys/quenda-test.iso", NCITEF_CREATE_ISO_FS | NCITEF_CREATE_UDF_FS, "Systemkerns"},
        {m_dir + "/fehlt/bild.iso", NCITEF_CREATE_ISO_FS, "existiert nicht"},
        {m_dir + "/datei.txt/bild.iso", NCITEF_CREATE_UDF_FS, "kein Ordner"},
        {m_dir + "/ordner", NCITEF_CREATE_ISO_FS, "einen Ordner"},
        {m_dir + "/pipe", NCITEF_CREATE_ISO_FS, "Pipe"},
    };
    if (geteuid() != 0) { // root may write anywhere
        test::Run("mkdir -p '" + m_dir + "/gesperrt' && chmod 0555 '" + m_dir + "/gesperrt'");
        cases.push_back({m_dir + "/gesperrt/bild.iso", NCITEF_CREATE_ISO_FS, "keine Berechtigung"});
    }
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    ASSERT_NE(image, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        CNeroIsoTrack *track = SmallTrack(c.fileSystems);
        ASSERT_NE(track, nullptr) << ErrorLog();
        m_rec = Recording{};
        m_rec.imagePath = c.target;
        EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_FAILED) << m_rec.AllLog();
        Api().NeroFreeIsoTrack(track);
        EXPECT_TRUE(m_rec.LogContains(c.cause)) << m_rec.AllLog();
        EXPECT_FALSE(m_rec.LogContains("Platz")) << m_rec.AllLog();
        EXPECT_EQ(std::count(m_rec.dialogs.begin(), m_rec.dialogs.end(), DLG_NO_SPACE_FOR_IMAGE), 0);
    }
    struct stat st
    {};
    ASSERT_EQ(stat((m_dir + "/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(test::Run("ls -A '" + m_dir + "/ordner'"), "");
}

// A temporary file cannot outlive its writer: none is ever visible beside the target while the
// image is written, and those of writers that died (still locked by a live one: kept) go with the
// next write into the folder. Names that only look alike are not touched.
TEST_F(ImageFileTest, TemporaryFilesNeverOutliveTheirWriter)
{
    const std::string folder = m_dir + "/ziel";
    test::Run("mkdir -p '" + folder + "'");
    struct Leftover
    {
        const char *name;
        bool locked;
        bool kept;
    };
    const std::vector<Leftover> leftovers = {
        {".bild.iso.quenda-Alt123", false, false},    // a killed write of the same target
        {".anderes.iso.quenda-Tot999", false, false}, // of another target in the folder
        {".bild.iso.quenda-Lebt42", true, true},      // a writer still running
        {".bild.iso.quenda-kurz", false, true},       // not a temporary file's name
        {"bild.iso.quenda-Ohne00", false, true},
    };
    std::vector<int> locks;
    std::set<std::string> kept;
    for (const Leftover &leftover : leftovers) {
        WriteFile(folder + "/" + leftover.name, std::string(4096, 'x'));
        if (leftover.locked) {
            int fd = open((folder + "/" + leftover.name).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
        if (leftover.kept)
            kept.insert(leftover.name);
    }

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    ASSERT_NE(image, nullptr);
    test::Run("truncate -s 64M '" + m_dir + "/gross.bin'");
    NERO_ISO_ITEM *item = FileItem("gross.bin", m_dir + "/gross.bin");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "ZIEL", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(item);
    m_rec = Recording{};
    m_rec.imagePath = folder + "/bild.iso";
    std::set<std::string> seen; // every name seen while the image was written
    m_rec.onProgress = [&](int) {
        const std::set<std::string> now = TemporaryNames(folder);
        seen.insert(now.begin(), now.end());
    };
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    ASSERT_FALSE(m_rec.progress.empty());
    EXPECT_EQ(seen, kept) << "while writing";
    EXPECT_EQ(TemporaryNames(folder), kept);
    EXPECT_GT(FileSize(folder + "/bild.iso"), 64 << 20);
    EXPECT_NE(ErrorLog().find("verwaiste temporäre Datei"), std::string::npos) << ErrorLog();

    // A stopped write leaves neither a temporary file nor a target.
    m_rec = Recording{};
    m_rec.imagePath = folder + "/gestoppt.iso";
    m_rec.abortAfterPercent = 0;
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_USER_ABORT) << m_rec.AllLog();
    EXPECT_FALSE(Exists(folder + "/gestoppt.iso"));
    EXPECT_EQ(TemporaryNames(folder), kept);
    Api().NeroFreeIsoTrack(track);
    for (int fd : locks)
        close(fd);
}

// Crafted NRG headers around a good ISO: each damaged field fails the burn with a German line
// naming the file, and no image is written; the well-formed variants burn the ISO exactly.
TEST_F(ImageFileTest, DamagedImageHeadersFailClearly)
{
    test::Run("mkdir -p '" + m_dir + "/tree' && echo inhalt > '" + m_dir + "/tree/datei.txt'");
    test::Run("xorriso -as mkisofs -R -V QUELLE -o '" + m_dir + "/quelle.iso' '" + m_dir + "/tree' 2>/dev/null");
    const std::string iso = ReadFile(m_dir + "/quelle.iso");
    ASSERT_GT(iso.size(), 17u * 2048);
    const uint64_t n = iso.size();
    const uint64_t huge = ~uint64_t(0);

    auto etn2 = [&](uint64_t offset, uint64_t length, uint64_t mode = 0) {
        return "ETN2" + Be(32, 4) + Be(offset, 8) + Be(length, 8) + Be(mode, 4) + Be(0, 4) + Be(0, 8);
    };
    auto etnf = [&](uint64_t offset, uint64_t length) {
        return "ETNF" + Be(20, 4) + Be(offset, 4) + Be(length, 4) + Be(0, 4) + Be(0, 4) + Be(0, 4);
    };
    auto daox = [&](uint64_t index1, uint64_t end, uint64_t sectorSize = 2048, int first = 1, int last = 1) {
        std::string head =
            Be(22 + 42, 4) + std::string(14, '\0') + '\0' + '\1' + static_cast<char>(first) + static_cast<char>(last);
        std::string track = std::string(12, '\0') + Be(sectorSize, 2) + std::string(4, '\0') + Be(index1, 8) +
                            Be(index1, 8) + Be(end, 8);
        return "DAOX" + Be(head.size() + track.size(), 4) + head + track;
    };
    const std::string end = "END!" + Be(0, 4);
    auto v2 = [&](const std::string &chunks, uint64_t at) { return iso + chunks + end + "NER5" + Be(at, 8); };
    auto v1 = [&](const std::string &chunks, uint64_t at) { return iso + chunks + end + "NERO" + Be(at, 4); };

    struct Case
    {
        const char *name;
        std::string bytes;
        bool good;
    };
    const std::vector<Case> cases = {
        {"gut-etn2.nrg", v2(etn2(0, n), n), true},
        {"gut-etnf.nrg", v1(etnf(0, n), n), true},
        {"gut-daox.nrg", v2(daox(0, n), n), true},
        {"dao-ende-vor-beginn.nrg", v2(daox(4096, 2048), n), false},
        {"dao-ueber-das-ende.nrg", v2(daox(0, n + 2048), n), false},
        {"dao-sektor-2352.nrg", v2(daox(0, n, 2352), n), false},
        {"dao-spurnummern.nrg", v2(daox(0, n, 2048, 1, 3), n), false},
        {"etn-laenge-umlauf.nrg", v2(etn2(4096, huge - 2047), n), false},
        {"etn-ueber-das-ende.nrg", v2(etn2(2048, n), n), false},
        {"etn-leer.nrg", v2(etn2(0, 0), n), false},
        {"etn-halber-block.nrg", v1(etnf(0, n - 1000), n), false},
        {"etn-audio.nrg", v2(etn2(0, n, 7), n), false},
        {"etn-zwei-spuren.nrg", v2("ETN2" + Be(64, 4) + etn2(0, 2048).substr(8) + etn2(2048, 2048).substr(8), n),
         false},
        {"zeiger-hinter-dem-ende.nrg", v2(etn2(0, n), huge), false},
        {"zeiger-in-den-fuss.nrg", v2(etn2(0, n), n + 40 + 8 + 4), false},
        {"block-zu-lang.nrg", v2("ETN2" + Be(0xfffffff0, 4) + etn2(0, n).substr(8), n), false},
        {"zwei-sessions.nrg", v2(etn2(0, n) + etn2(0, n), n), false},
        {"ohne-spur.nrg", v2("", n), false},
        {"abgeschnitten.iso", iso.substr(0, 17 * 2048), false},
        {"abgeschnitten.nrg", iso.substr(0, 17 * 2048) + etn2(0, 17 * 2048) + end + "NER5" + Be(17 * 2048, 8), false},
    };
    std::string disc = AddVirtualRecorder("Bild", "dvd");
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    NERO_DEVICEHANDLE device = Open("Bild");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(device, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/" + c.name;
        WriteFile(path, c.bytes);
        for (bool onVirtual : {false, true}) {
            m_rec = Recording{};
            m_rec.imagePath = m_dir + "/kopie.iso";
            unlink(m_rec.imagePath.c_str());
            WriteFile(disc, "");
            NEROAPI_BURN_ERROR result = BurnImageFile(onVirtual ? device : image, path, kBurnFlags | NBF_VERIFY);
            const std::string written = ReadFile(onVirtual ? disc : m_rec.imagePath);
            if (c.good) {
                EXPECT_EQ(result, NEROAPI_BURN_OK) << m_rec.AllLog();
                EXPECT_EQ(written.substr(0, n), iso);
                continue;
            }
            EXPECT_EQ(result, NEROAPI_BURN_FAILED) << m_rec.AllLog();
            EXPECT_TRUE(m_rec.LogContains(path)) << m_rec.AllLog();
            EXPECT_TRUE(m_rec.LogContains("kann nicht gebrannt werden")) << m_rec.AllLog();
            EXPECT_EQ(written, "");
        }
        NERO_CD_INFO *info = Api().NeroGetDiscImageInfo(path.c_str(), nullptr);
        EXPECT_EQ(info != nullptr, c.good);
        Api().NeroFreeMem(info);
    }
}

} // namespace
} // namespace quenda::test
