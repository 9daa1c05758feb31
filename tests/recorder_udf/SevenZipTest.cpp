// SPDX-License-Identifier: GPL-2.0-or-later
// Trees without file data (only folders, only empty files, an empty root) written as UDF and as
// the UDF/ISO bridge through the C interface: 7-Zip must accept them without a header error or
// warning. It takes the last sector a descriptor or file extent names as the volume's end and
// accepts only zeros and anchors behind it, so such trees once ended in "Headers Error".
#include "RecorderFixture.h"
#include "UdfTestReaders.h"

#include <map>
#include <string>
#include <vector>

namespace quenda::test {
namespace {

using rec::test::Quote;

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
constexpr DWORD kUdf = NCITEF_CREATE_UDF_FS;
constexpr DWORD kBridge = NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;

// A tree as paths: "a/" is a folder, "a/f" an empty file, "a/f=text" a file with content.
using Tree = std::vector<std::string>;

struct TreeCase
{
    const char *name;
    Tree entries;
};

const TreeCase kTrees[] = {
    {"OnlyFolders", {"Alpha/", "Alpha/Beta/", "Alpha/Beta/Gamma/", "Delta/"}},
    {"OnlyEmptyFiles", {"leer1.txt", "leer2.bin", "leer3"}},
    {"EmptyFilesInFolders", {"Ordner/", "Ordner/leer.txt", "Ordner/Unter/", "Ordner/Unter/auch leer", "Zweiter/"}},
    {"EmptyAndDataMixed", {"Ordner/", "Ordner/leer.txt", "daten.txt=Inhalt", "zuletzt leer"}},
    {"EmptyRoot", {}},
};

struct Format
{
    const char *name;
    DWORD flags;
};
const Format kFormats[] = {{"Udf", kUdf}, {"Bridge", kBridge}};

class SevenZipTest : public RecorderTest
{
protected:
    // The items below prefix ("" for the root), each file's source made in the test folder.
    NERO_ISO_ITEM *Items(const Tree &tree, const std::string &prefix)
    {
        NERO_ISO_ITEM *first = nullptr;
        NERO_ISO_ITEM **tail = &first;
        for (const std::string &entry : tree) {
            const std::string path = entry.substr(0, entry.find('='));
            if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
                continue;
            const std::string rest = path.substr(prefix.size());
            const size_t slash = rest.find('/');
            if (slash != std::string::npos && slash + 1 != rest.size())
                continue; // deeper down
            NERO_ISO_ITEM *item = nullptr;
            if (slash != std::string::npos) {
                item = FolderItem(rest.substr(0, slash), Items(tree, path));
            } else {
                const std::string source = m_dir + "/src-" + std::to_string(m_counter++);
                const size_t equals = entry.find('=');
                WriteFile(source, equals == std::string::npos ? std::string() : entry.substr(equals + 1));
                item = FileItem(rest, source);
            }
            *tail = item;
            tail = &item->nextItem;
        }
        return first;
    }

    NEROAPI_BURN_ERROR Burn(NERO_DEVICEHANDLE device, NERO_ISO_ITEM *items, DWORD format, NERO_CD_STAMP stamp)
    {
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(items, "LEER", format);
        Api().NeroFreeIsoItemTree(items);
        EXPECT_NE(track, nullptr) << ErrorLog();
        if (!track)
            return NEROAPI_BURN_FAILED;
        const std::string imagePath = m_rec.imagePath;
        m_rec = Recording{};
        m_rec.imagePath = imagePath;
        const NEROAPI_BURN_ERROR result = BurnTrack(device, track, kBurnFlags, stamp);
        Api().NeroFreeIsoTrack(track);
        return result;
    }

    // 7z t and 7z l: exit 0, no error or warning, every entry listed with its kind and size.
    void ExpectSevenZipClean(const std::string &image, const Tree &tree)
    {
        for (const char *command : {"t", "l"}) {
            int status = -1;
            const std::string out =
                test::Run(std::string("7z ") + command + " -tudf " + Quote(image) + " 2>&1", &status);
            EXPECT_EQ(status, 0) << "7z " << command << ":\n" << out;
            for (const char *complaint : {"Headers Error", "ERRORS", "WARNINGS", "Warnings:", "data after the end"})
                EXPECT_EQ(out.find(complaint), std::string::npos) << "7z " << command << ":\n" << out;
        }
        int status = -1;
        auto listed = rec::test::ListWith7z(image, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(listed.size(), tree.size());
        for (const std::string &entry : tree) {
            const bool folder = entry.back() == '/';
            const std::string path = folder ? entry.substr(0, entry.size() - 1) : entry.substr(0, entry.find('='));
            const size_t equals = entry.find('=');
            ASSERT_TRUE(listed.count(path)) << "7z misses " << path;
            EXPECT_EQ(listed[path].folder, folder) << path;
            EXPECT_EQ(listed[path].size, equals == std::string::npos ? 0u : entry.size() - equals - 1) << path;
        }
        const rec::test::TagWalk walk = rec::test::WalkTags(image);
        for (const std::string &problem : walk.problems)
            ADD_FAILURE() << "tag walk: " << problem;
    }

    int m_counter = 0;
};

TEST_F(SevenZipTest, ImagesWithoutFileDataAreClean)
{
    NERO_DEVICEHANDLE device = Open("Image Recorder");
    ASSERT_NE(device, nullptr);
    for (const TreeCase &tree : kTrees) {
        for (const Format &format : kFormats) {
            SCOPED_TRACE(std::string(tree.name) + " as " + format.name);
            m_rec.imagePath = m_dir + "/" + tree.name + "-" + format.name + ".img";
            const std::string image = m_rec.imagePath;
            ASSERT_EQ(Burn(device, Items(tree.entries, ""), format.flags, nullptr), NEROAPI_BURN_OK)
                << m_rec.AllLog() << ErrorLog();
            ExpectSevenZipClean(image, tree.entries);
            if (format.flags & NCITEF_CREATE_ISO_FS) {
                // The bridge's other strict reader must still take it.
                int status = -1;
                const std::string py =
                    test::Run("/usr/bin/python3 -c " +
                                  Quote("import pycdlib,sys\np=pycdlib.PyCdlib()\np.open(sys.argv[1])\n"
                                        "print(sum(len(d)+len(f) for r,d,f in p.walk(udf_path='/')))") +
                                  " " + Quote(image) + " 2>&1",
                              &status);
                EXPECT_EQ(status, 0) << py;
                EXPECT_EQ(py, std::to_string(tree.entries.size()) + "\n");
            }
        }
    }
}

// A continued session that adds no file data leaves the same kind of volume behind, on a
// rewritable disc and, seen from its session start as a TOC-driven reader sees it, on a
// write-once one.
TEST_F(SevenZipTest, ContinuedSessionWithoutFileDataIsClean)
{
    for (const char *medium : {"dvd", "dvd-r"})
        for (const Format &format : kFormats) {
            SCOPED_TRACE(std::string(format.name) + " " + medium);
            const std::string name = std::string("Weiter") + format.name + medium;
            const std::string disc = AddVirtualRecorder(name, medium);
            NERO_DEVICEHANDLE device = Open(name);
            ASSERT_NE(device, nullptr);
            const Tree first{"Ordner/", "Ordner/leer.txt"};
            ASSERT_EQ(Burn(device, Items(first, ""), format.flags, nullptr), NEROAPI_BURN_OK)
                << m_rec.AllLog() << ErrorLog();
            ExpectSevenZipClean(disc, first);

            NERO_CD_STAMP stamp = nullptr;
            const DWORD importFlags = NIITEF_IMPORT_UDF | NIITEF_IMPORT_VMS_SESSION |
                                      (format.flags & NCITEF_CREATE_ISO_FS ? NIITEF_IMPORT_ISO_ONLY : 0);
            NERO_ISO_ITEM *imported = Api().NeroImportIsoTrackEx(device, 0, &stamp, importFlags);
            ASSERT_NE(imported, nullptr) << ErrorLog();
            const Tree added{"Neu/", "Neu/Tiefer/", "auch leer"};
            NERO_ISO_ITEM **tail = &imported;
            while (*tail)
                tail = &(*tail)->nextItem;
            *tail = Items(added, "");
            ASSERT_EQ(Burn(device, imported, format.flags, stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
            Api().NeroFreeCDStamp(stamp);
            Tree both = first;
            both.insert(both.end(), added.begin(), added.end());
            if (std::string(medium) == "dvd") {
                ExpectSevenZipClean(disc, both);
                continue;
            }
            NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
            ASSERT_TRUE(info && info->ncdiNumTracks >= 2);
            const uint32_t start = info->ncdiTrackInfos[info->ncdiNumTracks - 1].ntiTrackStartBlk;
            Api().NeroFreeMem(info);
            const std::string view = disc + ".view";
            std::string error;
            ASSERT_TRUE(rec::test::SessionView(disc, start, view, &error)) << error;
            ExpectSevenZipClean(view, both);
        }
}

} // namespace
} // namespace quenda::test
