// SPDX-License-Identifier: GPL-2.0-or-later
// How source files reach the disc: the paths they are named by, files named twice, owners,
// sizes estimated and simulated, and files that change while they are written.
#include "RecorderFixture.h"

#include <climits>
#include <map>
#include <sstream>
#include <unistd.h>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

class IsoImageSourcesTest : public RecorderTest
{
protected:
    CNeroIsoTrack *TrackOf(const std::vector<std::pair<std::string, std::string>> &files, const char *title)
    {
        NERO_ISO_ITEM *first = nullptr;
        NERO_ISO_ITEM **tail = &first;
        for (const auto &[name, source] : files) {
            *tail = FileItem(name, source);
            tail = &(*tail)->nextItem;
        }
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(first, title, NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
        Api().NeroFreeIsoItemTree(first);
        return track;
    }
    std::string Extract(const std::string &image, const std::string &path)
    {
        std::string out = dir_ + "/extracted";
        unlink(out.c_str());
        test::Run("xorriso -osirrox on -indev '" + image + "' -extract '" + path + "' '" + out + "' 2>/dev/null");
        return ReadFile(out);
    }
    // Name → first block of its data, as xorriso reports it.
    std::map<std::string, std::string> Blocks(const std::string &image)
    {
        std::map<std::string, std::string> blocks;
        std::istringstream lines(
            test::Run("xorriso -indev '" + image + "' -find / -type f -exec report_lba -- 2>/dev/null"));
        std::string line;
        while (std::getline(lines, line)) {
            // "File data lba:  0 ,      35 ,       1 ,       5 , '/name'"
            size_t quote = line.find('\'');
            if (line.rfind("File data lba:", 0) != 0 || quote == std::string::npos)
                continue;
            std::istringstream fields(line.substr(14));
            std::string extent, comma, lba;
            fields >> extent >> comma >> lba;
            blocks[line.substr(quote + 1, line.rfind('\'') - quote - 1)] = lba;
        }
        return blocks;
    }
};

// Every way a caller may name a source file leads to the file itself; one file named twice
// is stored once; owner and group are the file's.
TEST_F(IsoImageSourcesTest, SourcePathsLeadToTheFileAndOneFileIsStoredOnce)
{
    test::Run("mkdir -p '" + dir_ + "/echt/unter' && ln -s echt '" + dir_ + "/verweis' && ln -s echt/a.txt '" + dir_ +
              "/a-verweis.txt'");
    WriteFile(dir_ + "/echt/a.txt", "Inhalt A");
    WriteFile(dir_ + "/echt/b.txt", "Inhalt B");
    WriteFile(dir_ + "/echt/unter/c.txt", "Inhalt C");
    bool owned = chown((dir_ + "/echt/b.txt").c_str(), 4321, 8765) == 0; // only where we may
    char cwd[PATH_MAX] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    struct Case
    {
        const char *name;
        std::string source;
        const char *content;
    };
    const std::vector<Case> cases = {
        {"plain.txt", dir_ + "/echt/a.txt", "Inhalt A"},
        {"ueber-verweis.txt", dir_ + "/verweis/b.txt", "Inhalt B"},
        {"verweis.txt", dir_ + "/a-verweis.txt", "Inhalt A"},
        {"relativ.txt", "echt/unter/c.txt", "Inhalt C"},
        {"punkte.txt", dir_ + "/echt/unter/../b.txt", "Inhalt B"},
        {"nur-name.txt", "a-verweis.txt", "Inhalt A"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case &c : cases)
        files.emplace_back(c.name, c.source);
    CNeroIsoTrack *track = TrackOf(files, "QUELLEN");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(track, nullptr) << ErrorLog();

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    rec_.imagePath = dir_ + "/quellen.iso";
    ASSERT_EQ(BurnTrack(image, track, kBurnFlags | NBF_VERIFY), NEROAPI_BURN_OK) << rec_.allLog();
    Api().NeroFreeIsoTrack(track);
    for (const Case &c : cases)
        EXPECT_EQ(Extract(rec_.imagePath, std::string("/") + c.name), c.content) << c.name << " from " << c.source;

    std::map<std::string, std::string> blocks = Blocks(rec_.imagePath);
    ASSERT_EQ(blocks.size(), cases.size())
        << test::Run("xorriso -indev '" + rec_.imagePath + "' -find / -exec report_lba -- 2>&1");
    EXPECT_EQ(blocks["/plain.txt"], blocks["/verweis.txt"]);
    EXPECT_EQ(blocks["/plain.txt"], blocks["/nur-name.txt"]);
    EXPECT_EQ(blocks["/ueber-verweis.txt"], blocks["/punkte.txt"]);
    EXPECT_NE(blocks["/plain.txt"], blocks["/ueber-verweis.txt"]);
    EXPECT_NE(blocks["/plain.txt"], blocks["/relativ.txt"]);
    if (owned) {
        std::string listing = test::Run("xorriso -indev '" + rec_.imagePath + "' -lsdl /ueber-verweis.txt 2>/dev/null");
        EXPECT_NE(listing.find(" 4321 "), std::string::npos) << listing;
        EXPECT_NE(listing.find(" 8765 "), std::string::npos) << listing;
    }
}

// The estimate is the size of what is written; a simulation writes nothing anywhere.
TEST_F(IsoImageSourcesTest, EstimateMatchesTheImageAndSimulationWritesNothing)
{
    WriteFile(dir_ + "/a.bin", std::string(300000, 'a'));
    WriteFile(dir_ + "/b.txt", "b");
    CNeroIsoTrack *track = TrackOf({{"a.bin", dir_ + "/a.bin"}, {"b.txt", dir_ + "/b.txt"}}, "SCHAETZUNG");
    ASSERT_NE(track, nullptr) << ErrorLog();
    int64_t blocks = Api().NeroEstimateTrackSize(track, 0, nullptr);
    EXPECT_GT(blocks, 300000 / 2048);

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    rec_.imagePath = dir_ + "/simuliert.iso";
    EXPECT_EQ(BurnTrack(image, track, NBF_SIMULATE), NEROAPI_BURN_OK) << rec_.allLog();
    EXPECT_FALSE(Exists(rec_.imagePath));
    std::string disc = AddVirtualRecorder("Probe", "dvd");
    NERO_DEVICEHANDLE device = Open("Probe");
    ASSERT_NE(device, nullptr);
    rec_ = Recording{};
    EXPECT_EQ(BurnTrack(device, track, NBF_SIMULATE), NEROAPI_BURN_OK) << rec_.allLog();
    EXPECT_EQ(FileSize(disc), 0);

    rec_ = Recording{};
    rec_.imagePath = dir_ + "/echt.iso";
    ASSERT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_OK) << rec_.allLog();
    EXPECT_EQ(FileSize(rec_.imagePath), blocks * 2048);
    Api().NeroFreeIsoTrack(track);
}

// A source that grows, shrinks or goes while it is written fails the burn naming it, on the
// image recorder and on a virtual one; neither an image nor a session is left.
TEST_F(IsoImageSourcesTest, SourceChangedDuringTheBurnFailsNamingIt)
{
    std::string disc = AddVirtualRecorder("Quelle", "dvd");
    struct Case
    {
        const char *change; // shell command run on the source at 5 %
        bool onVirtual;
    };
    for (const Case &c : {Case{"truncate -s 2G", false}, Case{"truncate -s 1M", true}, Case{"truncate -s 2G", true}}) {
        SCOPED_TRACE(std::string(c.change) + (c.onVirtual ? " (virtual)" : " (image)"));
        std::string source = dir_ + "/wechselt.bin";
        test::Run("truncate -s 1G '" + source + "'");
        WriteFile(disc, ""); // blank again after the case before
        CNeroIsoTrack *track = TrackOf({{"daten.bin", source}}, "WECHSEL");
        ASSERT_NE(track, nullptr) << ErrorLog();
        NERO_DEVICEHANDLE device = Open(c.onVirtual ? "Quelle" : "Image Recorder");
        ASSERT_NE(device, nullptr);
        rec_ = Recording{};
        rec_.imagePath = dir_ + "/wechsel.iso";
        bool done = false;
        rec_.onProgress = [&](int percent) {
            if (percent >= 5 && !done) {
                done = true;
                test::Run(std::string(c.change) + " '" + source + "'");
            }
        };
        NEROAPI_BURN_ERROR result = BurnTrack(device, track, kBurnFlags);
        EXPECT_EQ(result, NEROAPI_BURN_FAILED) << rec_.allLog();
        EXPECT_TRUE(rec_.logContains(source)) << rec_.allLog();
        if (c.onVirtual) {
            std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
            EXPECT_EQ(toc.find("WECHSEL"), std::string::npos) << toc;
        } else {
            EXPECT_FALSE(Exists(rec_.imagePath));
        }
        Api().NeroFreeIsoTrack(track);
        unlink(source.c_str());
    }
}

} // namespace
} // namespace quenda::test
