// SPDX-License-Identifier: GPL-2.0-or-later
// ISO 9660 images written by the image recorder, read back by xorriso, isoinfo and pycdlib.
#include "RecorderFixture.h"

#include <cstring>
#include <dirent.h>

namespace quenda::test {
namespace {

// Used by every burn in this file except ImageFilesBurnAsOneTrack, which passes its own flag value
// to BurnImageFile.
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
// It is over 64 characters long and contains a non-ASCII dash. The Joliet tree can only keep it
// whole because the track is built with NCITEF_RELAX_JOLIET, and both the xorriso and pycdlib
// checks expect the full name.
const std::string kLongName = "Ein sehr langer Dateiname, der deutlich mehr als vierundsechzig Zeichen hat – Ende.txt";

class IsoImageTest : public RecorderTest
{
protected:
    // Prints one ls -l style line per node, with size, date and the quoted path. stderr is
    // discarded, so an unreadable image shows up only as failed finds in the listing.
    std::string Listing(const std::string &image)
    {
        return test::Run("xorriso -indev '" + image + "' -find / -exec lsdl -- 2>/dev/null");
    }
    // Collects names in m_dir that carry the writer's ".quenda-" temporary marker. Only the top
    // level of m_dir is scanned. An empty result means no temporary file stayed behind.
    std::vector<std::string> LeftOvers()
    {
        std::vector<std::string> names;
        DIR *dir = opendir(m_dir.c_str());
        // A failed opendir leaves dir null, which ends the loop at once, so an unreadable folder
        // yields an empty list.
        while (dirent *entry = dir ? readdir(dir) : nullptr) {
            if (std::strstr(entry->d_name, ".quenda-"))
                names.emplace_back(entry->d_name);
        }
        if (dir)
            closedir(dir);
        return names;
    }
};

// Builds a tree with umlauts, an overlong name, an empty folder and a zero-length file, burns it
// with verification, and checks it through three independent readers.
TEST_F(IsoImageTest, ImageReadsBackWithNamesSizesDatesAndVolume)
{
    test::Run("mkdir -p '" + m_dir + "/src'");
    // 123457 bytes is not a multiple of 2048, so the last sector is partial; every reader must
    // still report the exact size.
    WriteFile(m_dir + "/src/uebersicht.txt", std::string(123457, 'x'));
    WriteFile(m_dir + "/src/long.txt", "lang\n");
    WriteFile(m_dir + "/src/null.bin", "");
    // Only these two files get the fixed timestamp. The listing lines below match on it, which
    // shows that modification times are copied from the sources.
    test::Run("touch -d '2021-03-04 05:06:07' '" + m_dir + "/src/uebersicht.txt' '" + m_dir + "/src/null.bin'");

    // Siblings are chained through nextItem, so the root holds four entries: the folder Bücher,
    // the long-named file, leer and null.bin.
    NERO_ISO_ITEM *books = FolderItem("Bücher", FileItem("Übersicht größer.txt", m_dir + "/src/uebersicht.txt"));
    books->nextItem = FileItem(kLongName, m_dir + "/src/long.txt");
    // A folder item with a null child becomes an empty directory, which '/leer' in the listing
    // confirms.
    books->nextItem->nextItem = FolderItem("leer", nullptr);
    books->nextItem->nextItem->nextItem = FileItem("null.bin", m_dir + "/src/null.bin");
    CNeroIsoTrack *track =
        Api().NeroCreateIsoTrackEx(books, "TESTDISK", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET | NCITEF_RELAX_JOLIET);
    Api().NeroFreeIsoItemTree(books); // the track keeps its own snapshot
    ASSERT_NE(track, nullptr) << ErrorLog();

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    ASSERT_NE(image, nullptr);
    // The recording answers the image file-selection dialog with this path.
    // RefusedFileNameOrAbortLeavesNoImage burns once without it and gets a user abort.
    m_rec.imagePath = m_dir + "/out.iso";
    ASSERT_EQ(BurnTrack(image, track, kBurnFlags | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(track);

    // Exactly one dialog is expected, so no overwrite or no-space question may appear on a good
    // burn.
    EXPECT_EQ(m_rec.dialogs, std::vector<int>{DLG_FILESEL_IMAGE});
    ASSERT_FALSE(m_rec.progress.empty());
    // Progress must start at 0 and end at 100.
    EXPECT_EQ(m_rec.progress.front(), 0);
    EXPECT_EQ(m_rec.progress.back(), 100);
    EXPECT_NE(std::find(m_rec.majorPhases.begin(), m_rec.majorPhases.end(), NERO_PHASE_DONE_WRITE),
              m_rec.majorPhases.end());
    // This message only appears because NBF_VERIFY is set.
    EXPECT_TRUE(m_rec.LogContains("Überprüfung war erfolgreich"));
    EXPECT_TRUE(LeftOvers().empty());

    std::string iso = m_rec.imagePath;
    std::string listing = Listing(iso);
    // Checks the size, date and UTF-8 path with spaces of a file inside a folder.
    EXPECT_NE(listing.find("123457 Mar  4  2021 '/Bücher/Übersicht größer.txt'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'/" + kLongName + "'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'/leer'"), std::string::npos);
    // Even a zero-length file keeps its size and date.
    EXPECT_NE(listing.find("0 Mar  4  2021 '/null.bin'"), std::string::npos) << listing;

    // isoinfo -d prints the primary volume descriptor, whose id is the name given to
    // NeroCreateIsoTrackEx.
    EXPECT_NE(test::Run("isoinfo -d -i '" + iso + "'").find("Volume id: TESTDISK"), std::string::npos);
    // With -R the Rock Ridge entries are read, and they must carry the same size and date.
    std::string rockRidge = test::Run("isoinfo -R -l -i '" + iso + "'");
    EXPECT_NE(rockRidge.find("123457 Mar  4 2021"), std::string::npos) << rockRidge;

    // Joliet, read by pycdlib (isoinfo cannot print UTF-8 Joliet names).
    std::string script = "import pycdlib,sys\n"
                         "p=pycdlib.PyCdlib();p.open(sys.argv[1])\n"
                         "def walk(path):\n"
                         "  for c in p.list_children(joliet_path=path):\n"
                         "    if c.is_dot() or c.is_dotdot(): continue\n"
                         "    n=c.file_identifier().decode('utf-16_be')\n"
                         "    full=path.rstrip('/')+'/'+n\n"
                         "    print(full, c.data_length if c.is_file() else 'dir')\n"
                         "    if c.is_dir(): walk(full)\n"
                         "walk('/')\n"
                         "print(p.joliet_vd.volume_identifier.decode('utf-16_be').strip())\n";
    WriteFile(m_dir + "/joliet.py", script);
    int status = -1;
    // status receives the exit code, and stderr is merged so that a Python traceback lands in the
    // failure message.
    std::string joliet = test::Run("/usr/bin/python3 '" + m_dir + "/joliet.py' '" + iso + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << joliet;
    // Joliet identifiers carry the ";1" version suffix, followed by a space and the data length.
    EXPECT_NE(joliet.find("/Bücher/Übersicht größer.txt;1 123457\n"), std::string::npos) << joliet;
    EXPECT_NE(joliet.find("/" + kLongName + ";1 5\n"), std::string::npos) << joliet;
    EXPECT_NE(joliet.find("/leer dir\n"), std::string::npos) << joliet;
    // The Joliet volume id is printed last with its padding stripped, so it follows a newline.
    EXPECT_NE(joliet.find("\nTESTDISK"), std::string::npos) << joliet;

    // Extracts the file and compares it byte for byte with its source.
    test::Run("xorriso -osirrox on -indev '" + iso + "' -extract '/Bücher/Übersicht größer.txt' '" + m_dir +
              "/back.txt' 2>/dev/null");
    EXPECT_EQ(ReadFile(m_dir + "/back.txt"), ReadFile(m_dir + "/src/uebersicht.txt"));
}

// 5 GiB is more than a single 32-bit ISO 9660 extent length can describe, so the file must span
// several extents and still read back whole.
TEST_F(IsoImageTest, SparseFileOverFourGibibytes)
{
    std::string big = m_dir + "/big.bin";
    // The 5G size is 5368709120 bytes, and 5368709120 − 4 = 5368709116, so "ENDE" occupies the
    // last four bytes while everything before stays sparse.
    test::Run("truncate -s 5G '" + big + "' && printf 'ENDE' | dd of='" + big +
              "' bs=1 seek=5368709116 conv=notrunc status=none");
    NERO_ISO_ITEM *item = FileItem("groß.bin", big);
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "BIG", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
    Api().NeroFreeIsoItemTree(item);
    ASSERT_NE(track, nullptr);
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    m_rec.imagePath = m_dir + "/big.iso";
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(track);
    // The source is deleted before reading back, so the tail checked below can only come from the
    // image.
    unlink(big.c_str());
    std::string listing = Listing(m_rec.imagePath);
    EXPECT_NE(listing.find("5368709120 "), std::string::npos) << listing;
    // -extract_cut copies 4 bytes from offset 5368709116, which lie in the last extent.
    test::Run("xorriso -osirrox on -indev '" + m_rec.imagePath + "' -extract_cut '/groß.bin' 5368709116 4 '" + m_dir +
              "/tail' 2>/dev/null");
    EXPECT_EQ(ReadFile(m_dir + "/tail"), "ENDE");
    unlink(m_rec.imagePath.c_str());
}

TEST_F(IsoImageTest, RefusedFileNameOrAbortLeavesNoImage)
{
    WriteFile(m_dir + "/a.txt", "a");
    // The 3 GiB sparse file makes the write long enough that 10 percent falls well inside the
    // data.
    test::Run("truncate -s 3G '" + m_dir + "/sparse.bin'");
    NERO_ISO_ITEM *item = FileItem("a.txt", m_dir + "/a.txt");
    item->nextItem = FileItem("sparse.bin", m_dir + "/sparse.bin");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "ABBRUCH", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(item);
    NERO_DEVICEHANDLE image = Open("Image Recorder");

    // No name chosen.
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_USER_ABORT);

    // Aborted half-way: neither the image nor a temporary file stays.
    m_rec.imagePath = m_dir + "/abbruch.iso";
    // The recording stops the burn once progress reaches this percentage, and that must end as a
    // user abort, not a failure.
    m_rec.abortAfterPercent = 10;
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_USER_ABORT) << m_rec.AllLog();
    EXPECT_FALSE(Exists(m_rec.imagePath));
    EXPECT_TRUE(LeftOvers().empty());

    // An existing image keeps its old content when the next attempt fails.
    WriteFile(m_rec.imagePath, "alt");
    // abortAfterPercent is still 10, so this attempt aborts as well. The old content "alt" must
    // survive, which shows the target is not replaced before a write completes.
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_USER_ABORT);
    EXPECT_EQ(ReadFile(m_rec.imagePath), "alt");

    // And the library is usable afterwards.
    m_rec = Recording{};
    // Recording{} has cleared the abort percentage, so this burn runs to the end.
    m_rec.imagePath = m_dir + "/danach.iso";
    EXPECT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    // The image is whole 2048-byte sectors and larger than 3 GiB, because it holds the sparse
    // file's full length.
    EXPECT_EQ(FileSize(m_rec.imagePath) % 2048, 0);
    EXPECT_GT(FileSize(m_rec.imagePath), int64_t(3) << 30);
    unlink(m_rec.imagePath.c_str());
    Api().NeroFreeIsoTrack(track);
}

// Runs once with the source deleted and once with it shrunk to 1 MiB, each during the burn.
TEST_F(IsoImageTest, SourceRemovedOrShrunkDuringTheBurnFailsNamingIt)
{
    for (bool remove : {true, false}) {
        std::string source = m_dir + (remove ? "/verschwindet.bin" : "/schrumpft.bin");
        test::Run("truncate -s 3G '" + source + "'");
        NERO_ISO_ITEM *item = FileItem("daten.bin", source);
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "QUELLE", NCITEF_CREATE_ISO_FS);
        Api().NeroFreeIsoItemTree(item);
        ASSERT_NE(track, nullptr);
        NERO_DEVICEHANDLE image = Open("Image Recorder");
        m_rec = Recording{};
        m_rec.imagePath = m_dir + "/quelle.iso";
        bool done = false;
        m_rec.onProgress = [&](int percent) {
            // The done flag makes the action run once, although progress keeps reporting values of
            // 5 or more.
            if (percent >= 5 && !done) {
                done = true;
                test::Run(remove ? "rm -f '" + source + "'" : "truncate -s 1M '" + source + "'");
            }
        };
        NEROAPI_BURN_ERROR result = BurnTrack(image, track, kBurnFlags);
        // Any failure except a user abort is accepted, but the log must name the source path and
        // no image or temporary file may remain.
        EXPECT_NE(result, NEROAPI_BURN_OK);
        EXPECT_NE(result, NEROAPI_BURN_USER_ABORT);
        EXPECT_TRUE(m_rec.LogContains(source)) << m_rec.AllLog();
        EXPECT_FALSE(Exists(m_rec.imagePath));
        EXPECT_TRUE(LeftOvers().empty());
        Api().NeroFreeIsoTrack(track);
        unlink(source.c_str());
    }
}

// Without the UDF writer the library refuses UDF tracks; with it, 7-Zip reads the result.
TEST_F(IsoImageTest, UdfTrackIsWrittenOrRefusedCleanly)
{
    WriteFile(m_dir + "/a.txt", "Inhalt für UDF");
    // Tries UDF alone and then the UDF plus ISO 9660 bridge.
    for (DWORD flags : {DWORD(NCITEF_CREATE_UDF_FS), DWORD(NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS)}) {
        NERO_ISO_ITEM *item = FolderItem("Ordner", FileItem("Grüße.txt", m_dir + "/a.txt"));
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "UDFTEST", flags);
        Api().NeroFreeIsoItemTree(item);
        NERO_DEVICEHANDLE image = Open("Image Recorder");
        m_rec = Recording{};
        m_rec.imagePath = m_dir + "/udf.img";
        NEROAPI_BURN_ERROR result = BurnTrack(image, track, kBurnFlags);
        Api().NeroFreeIsoTrack(track);
        // A library without the UDF writer refuses with this result; it must mention UDF and leave
        // no file.
        if (result == NEROAPI_BURN_FUNCTION_NOT_ALLOWED) {
            EXPECT_TRUE(m_rec.LogContains("UDF"));
            EXPECT_FALSE(Exists(m_rec.imagePath));
            continue;
        }
        ASSERT_EQ(result, NEROAPI_BURN_OK) << m_rec.AllLog();
        // 7z l reports "Type = Udf" when it reads the image as UDF.
        std::string listing = test::Run("7z l '" + m_rec.imagePath + "' 2>&1");
        EXPECT_NE(listing.find("Type = Udf"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Ordner/Grüße.txt"), std::string::npos) << listing;
        // Only the bridge variant also has an ISO volume descriptor for isoinfo to read.
        if (flags & NCITEF_CREATE_ISO_FS) {
            EXPECT_NE(test::Run("isoinfo -d -i '" + m_rec.imagePath + "'").find("Volume id: UDFTEST"),
                      std::string::npos);
        }
        unlink(m_rec.imagePath.c_str());
    }
}

TEST_F(IsoImageTest, ImageFilesBurnAsOneTrack)
{
    test::Run("mkdir -p '" + m_dir + "/tree' && echo inhalt > '" + m_dir + "/tree/datei.txt'");
    test::Run("xorriso -as mkisofs -R -V QUELLE -o '" + m_dir + "/quelle.iso' '" + m_dir + "/tree' 2>/dev/null");
    std::string iso = ReadFile(m_dir + "/quelle.iso");
    ASSERT_FALSE(iso.empty());
    // A simple NRG: the ISO data, then an ETN2 chunk naming it, END! and the NER5 footer.
    auto be = [](uint64_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i)
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    // The ETN2 chunk size 32 covers offset 8, length 8, then 4, 4 and 8 bytes. The NER5 footer
    // points at the first chunk, which starts right after the data, at iso.size().
    std::string nrg = iso + "ETN2" + be(32, 4) + be(0, 8) + be(iso.size(), 8) + be(0, 4) + be(0, 4) + be(0, 8) +
                      "END!" + be(0, 4) + "NER5" + be(iso.size(), 8);
    WriteFile(m_dir + "/quelle.nrg", nrg);

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    for (const char *source : {"/quelle.iso", "/quelle.nrg"}) {
        m_rec = Recording{};
        m_rec.imagePath = m_dir + "/kopie.iso";
        // Both the plain ISO and the NRG must produce a copy identical to the ISO, so nothing of
        // the NRG chunks or footer may end up in it.
        ASSERT_EQ(BurnImageFile(image, m_dir + source, 340 | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog();
        EXPECT_EQ(ReadFile(m_rec.imagePath), iso) << source;
    }
    // Not an NRG layout at all, so the burn must fail.
    WriteFile(m_dir + "/kaputt.nrg", "kein nrg");
    EXPECT_EQ(BurnImageFile(image, m_dir + "/kaputt.nrg", 340), NEROAPI_BURN_FAILED);
    // A missing source file fails too, and the error log must name it.
    EXPECT_EQ(BurnImageFile(image, m_dir + "/fehlt.iso", 340), NEROAPI_BURN_FAILED);
    EXPECT_NE(ErrorLog().find("fehlt.iso"), std::string::npos);
}

} // namespace
} // namespace quenda::test
