// SPDX-License-Identifier: GPL-2.0-or-later
// Folders nested as deep as a project may hold them are burnt, verified and read back: no walk
// over the compilation may take a stack frame per level.
#include "RecorderFixture.h"

#include <cstring>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

// The deepest entry a project holds (the project files' limit).
constexpr int kModelDepth = 250000;
// Deep enough to overflow any per-level recursion, shallow enough for outside readers.
constexpr int kReadableDepth = 20000;

struct DeepCase
{
    const char *name;
    DWORD flags;
    int depth;
};

class DeepTreeTest : public RecorderTest, public testing::WithParamInterface<DeepCase>
{
protected:
    // depth nested folders "d"; the last but one holds "tief.txt" beside the last, empty one.
    NERO_ISO_ITEM *Chain(int depth, const std::string &source)
    {
        NERO_ISO_ITEM *item = FileItem("tief.txt", source);
        item->nextItem = FolderItem("d", nullptr);
        for (int level = 1; level < depth; ++level)
            item = FolderItem("d", item);
        return item;
    }
    static std::string DeepPath(int depth)
    {
        std::string path;
        for (int level = 1; level < depth; ++level)
            path += "/d";
        return path + "/tief.txt";
    }
};

TEST_P(DeepTreeTest, BurnsVerifiesAndReadsBack)
{
    const DeepCase &c = GetParam();
    WriteFile(m_dir + "/tief.txt", "ganz unten\n");
    NERO_ISO_ITEM *chain = Chain(c.depth, m_dir + "/tief.txt");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(chain, "TIEF", c.flags);
    Api().NeroFreeIsoItemTree(chain);
    ASSERT_NE(track, nullptr) << ErrorLog();

    const std::string disc = AddVirtualRecorder("Tief", "dvd");
    NERO_DEVICEHANDLE device = Open("Tief");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track);
    EXPECT_TRUE(m_rec.LogContains("Überprüfung war erfolgreich")) << m_rec.AllLog();

    if (c.depth > kReadableDepth)
        return; // outside readers give up long before (xorriso, isoinfo); the verification read it back
    if (c.flags & NCITEF_CREATE_ISO_FS) {
        // pycdlib reads the tree without recursion; xorriso takes hours for 20,000 levels.
        WriteFile(m_dir + "/read.py", "import io,pycdlib,sys\n"
                                      "p=pycdlib.PyCdlib();p.open(sys.argv[1])\n"
                                      "out=io.BytesIO();p.get_file_from_iso_fp(out,rr_path=sys.argv[2])\n"
                                      "sys.stdout.write(out.getvalue().decode())\n");
        int status = -1;
        const std::string back = test::Run(
            "/usr/bin/python3 '" + m_dir + "/read.py' '" + disc + "' '" + DeepPath(c.depth) + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << back.substr(0, 2000);
        EXPECT_EQ(back, "ganz unten\n");
    }
    if (c.flags & NCITEF_CREATE_UDF_FS) {
        int status = -1;
        const std::string info = test::Run("udfinfo '" + disc + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find("numdirs=" + std::to_string(c.depth + 1)), std::string::npos) << info; // and the root
        EXPECT_NE(info.find("numfiles=1\n"), std::string::npos) << info;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, DeepTreeTest,
    testing::Values(DeepCase{"Iso", NCITEF_CREATE_ISO_FS, kModelDepth},
                    DeepCase{"Udf", NCITEF_CREATE_UDF_FS, kModelDepth},
                    DeepCase{"Bridge", NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS, kModelDepth},
                    // Strict Joliet refuses paths over 240 bytes; relaxed Joliet holds the whole tree.
                    DeepCase{"IsoRelaxedJoliet", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET | NCITEF_RELAX_JOLIET,
                             kModelDepth},
                    DeepCase{"IsoReadable", NCITEF_CREATE_ISO_FS, kReadableDepth},
                    DeepCase{"UdfReadable", NCITEF_CREATE_UDF_FS, kReadableDepth},
                    DeepCase{"BridgeReadable", NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS, kReadableDepth}),
    [](const testing::TestParamInfo<DeepCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quenda::test
