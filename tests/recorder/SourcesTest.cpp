// SPDX-License-Identifier: GPL-2.0-or-later
// How source files reach the disc: the paths they are named by, files named twice, owners,
// sizes estimated and simulated, and files that change while they are written.
#include "RecorderFixture.h"

#include <climits>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::test {
namespace {

// Writes and closes only the session, the same flags the other burn tests use.
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

class IsoImageSourcesTest : public RecorderTest
{
protected:
    // Chains the file items in the order given. A pointer to the last nextItem avoids a special
    // case for the head. The item tree is freed right after the track is made, so the track must
    // not need the items later. A refused source makes the result null, with the reason in
    // ErrorLog.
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
        std::string out = m_dir + "/extracted";
        // The old extraction is removed first, so a failed extract reads as "" and not as the
        // previous file's content.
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
            // Only lines that start with "File data lba:" and carry a quoted name are kept.
            if (line.rfind("File data lba:", 0) != 0 || quote == std::string::npos)
                continue;
            // 14 is the length of "File data lba:". In the example above, the reads give extent
            // "0", comma "," and lba "35".
            std::istringstream fields(line.substr(14));
            std::string extent, comma, lba;
            fields >> extent >> comma >> lba;
            // The name lies between the first and the last quote. If a file has several extents,
            // the last line read wins.
            blocks[line.substr(quote + 1, line.rfind('\'') - quote - 1)] = lba;
        }
        return blocks;
    }
};

// Every way a caller may name a source file leads to the file itself; one file named twice
// is stored once; owner and group are the file's.
TEST_F(IsoImageSourcesTest, SourcePathsLeadToTheFileAndOneFileIsStoredOnce)
{
    // The link targets are relative: verweis points at the echt folder and a-verweis.txt at
    // echt/a.txt.
    test::Run("mkdir -p '" + m_dir + "/echt/unter' && ln -s echt '" + m_dir + "/verweis' && ln -s echt/a.txt '" +
              m_dir + "/a-verweis.txt'");
    WriteFile(m_dir + "/echt/a.txt", "Inhalt A");
    WriteFile(m_dir + "/echt/b.txt", "Inhalt B");
    WriteFile(m_dir + "/echt/unter/c.txt", "Inhalt C");
    // The owner and group are checked further down only when this chown succeeded.
    bool owned = chown((m_dir + "/echt/b.txt").c_str(), 4321, 8765) == 0; // only where we may
    char cwd[PATH_MAX] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory is m_dir only while the track is made. The relative sources resolve
    // then, because the burn later runs after the directory is restored.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    struct Case
    {
        const char *name;
        std::string source;
        const char *content;
    };
    // Six names for three files: a.txt is reached three ways, b.txt two ways and c.txt once.
    const std::vector<Case> cases = {
        {"plain.txt", m_dir + "/echt/a.txt", "Inhalt A"},
        {"ueber-verweis.txt", m_dir + "/verweis/b.txt", "Inhalt B"},
        {"verweis.txt", m_dir + "/a-verweis.txt", "Inhalt A"},
        {"relativ.txt", "echt/unter/c.txt", "Inhalt C"},
        {"punkte.txt", m_dir + "/echt/unter/../b.txt", "Inhalt B"},
        {"nur-name.txt", "a-verweis.txt", "Inhalt A"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case &c : cases)
        files.emplace_back(c.name, c.source);
    CNeroIsoTrack *track = TrackOf(files, "QUELLEN");
    // Restored before any ASSERT can return, so a failed check does not leave the process in
    // m_dir.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(track, nullptr) << ErrorLog();

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    m_rec.imagePath = m_dir + "/quellen.iso";
    ASSERT_EQ(BurnTrack(image, track, kBurnFlags | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(track);
    for (const Case &c : cases)
        EXPECT_EQ(Extract(m_rec.imagePath, std::string("/") + c.name), c.content) << c.name << " from " << c.source;

    std::map<std::string, std::string> blocks = Blocks(m_rec.imagePath);
    // One entry per name shows that all six were stored as files. On failure the whole image is
    // listed.
    ASSERT_EQ(blocks.size(), cases.size())
        << test::Run("xorriso -indev '" + m_rec.imagePath + "' -find / -exec report_lba -- 2>&1");
    // The same first block means the data is stored once and shared. Names of different files must
    // differ.
    EXPECT_EQ(blocks["/plain.txt"], blocks["/verweis.txt"]);
    EXPECT_EQ(blocks["/plain.txt"], blocks["/nur-name.txt"]);
    EXPECT_EQ(blocks["/ueber-verweis.txt"], blocks["/punkte.txt"]);
    EXPECT_NE(blocks["/plain.txt"], blocks["/ueber-verweis.txt"]);
    EXPECT_NE(blocks["/plain.txt"], blocks["/relativ.txt"]);
    if (owned) {
        std::string listing =
            test::Run("xorriso -indev '" + m_rec.imagePath + "' -lsdl /ueber-verweis.txt 2>/dev/null");
        // -lsdl prints numeric ids padded with spaces, so " 4321 " matches the id and not a part
        // of a larger number.
        EXPECT_NE(listing.find(" 4321 "), std::string::npos) << listing;
        EXPECT_NE(listing.find(" 8765 "), std::string::npos) << listing;
    }
}

// The estimate is the size of what is written; a simulation writes nothing anywhere.
// A source that is no regular file is refused when the track is made, saying what it is.
TEST_F(IsoImageSourcesTest, SourcesThatAreNoFilesAreRefusedSayingWhatTheyAre)
{
    ASSERT_EQ(mkfifo((m_dir + "/rohr").c_str(), 0600), 0);
    // A link named kreis that points to its own path, so resolving it never ends.
    ASSERT_EQ(symlink((m_dir + "/kreis").c_str(), (m_dir + "/kreis").c_str()), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "\"/dev/zero\" ist keine normale Datei, sondern ein Gerät"},
        {m_dir + "/rohr", "\"" + m_dir + "/rohr\" ist keine normale Datei, sondern eine Pipe (FIFO)"},
        {m_dir, "\"" + m_dir + "\" ist ein Ordner, keine Datei."},
        {m_dir + "/kreis", "symbolische Verknüpfung zeigt im Kreis auf sich selbst"},
    };
    for (const auto &[source, text] : cases) {
        SCOPED_TRACE(source);
        // The track is refused when it is made, not at burn time. The reason must appear in the
        // error log.
        EXPECT_EQ(TrackOf({{"x", source}}, "T"), nullptr);
        EXPECT_NE(ErrorLog().find(text), std::string::npos) << ErrorLog();
    }
}

TEST_F(IsoImageSourcesTest, EstimateMatchesTheImageAndSimulationWritesNothing)
{
    // 300000 bytes need more than 300000 / 2048 = 146 whole blocks, so the estimate must be at
    // least 147.
    WriteFile(m_dir + "/a.bin", std::string(300000, 'a'));
    WriteFile(m_dir + "/b.txt", "b");
    CNeroIsoTrack *track = TrackOf({{"a.bin", m_dir + "/a.bin"}, {"b.txt", m_dir + "/b.txt"}}, "SCHAETZUNG");
    ASSERT_NE(track, nullptr) << ErrorLog();
    int64_t blocks = Api().NeroEstimateTrackSize(track, 0, nullptr);
    EXPECT_GT(blocks, 300000 / 2048);

    NERO_DEVICEHANDLE image = Open("Image Recorder");
    m_rec.imagePath = m_dir + "/simuliert.iso";
    // NBF_SIMULATE without NBF_WRITE. imagePath is still offered, but no image file may appear.
    EXPECT_EQ(BurnTrack(image, track, NBF_SIMULATE), NEROAPI_BURN_OK) << m_rec.AllLog();
    EXPECT_FALSE(Exists(m_rec.imagePath));
    std::string disc = AddVirtualRecorder("Probe", "dvd");
    NERO_DEVICEHANDLE device = Open("Probe");
    ASSERT_NE(device, nullptr);
    m_rec = Recording{};
    // The disc file was created empty, so a size of 0 afterwards shows that nothing was written to
    // it.
    EXPECT_EQ(BurnTrack(device, track, NBF_SIMULATE), NEROAPI_BURN_OK) << m_rec.AllLog();
    EXPECT_EQ(FileSize(disc), 0);

    m_rec = Recording{};
    m_rec.imagePath = m_dir + "/echt.iso";
    ASSERT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    // A real burn with the same track fills exactly the estimated number of 2048-byte blocks.
    EXPECT_EQ(FileSize(m_rec.imagePath), blocks * 2048);
    Api().NeroFreeIsoTrack(track);
}

// A source that grows, shrinks or goes while it is written fails the burn naming it, on the
// image recorder and on a virtual one; neither an image nor a session is left.
TEST_F(IsoImageSourcesTest, SourceChangedDuringTheBurnFailsNamingIt)
{
    // One virtual recorder serves all three cases and is blanked again at the start of each.
    std::string disc = AddVirtualRecorder("Quelle", "dvd");
    struct Case
    {
        const char *change; // shell command run on the source at 5 %
        bool onVirtual;
    };
    // 1 GiB sparse sources are grown to 2G or shrunk to 1M: growth on the image recorder,
    // shrinking and growth on the virtual one.
    for (const Case &c : {Case{"truncate -s 2G", false}, Case{"truncate -s 1M", true}, Case{"truncate -s 2G", true}}) {
        SCOPED_TRACE(std::string(c.change) + (c.onVirtual ? " (virtual)" : " (image)"));
        std::string source = m_dir + "/wechselt.bin";
        test::Run("truncate -s 1G '" + source + "'");
        WriteFile(disc, ""); // blank again after the case before
        CNeroIsoTrack *track = TrackOf({{"daten.bin", source}}, "WECHSEL");
        ASSERT_NE(track, nullptr) << ErrorLog();
        NERO_DEVICEHANDLE device = Open(c.onVirtual ? "Quelle" : "Image Recorder");
        ASSERT_NE(device, nullptr);
        m_rec = Recording{};
        m_rec.imagePath = m_dir + "/wechsel.iso";
        bool done = false;
        // Fires once, at the first report of 5 % or more. The shell command runs inside the
        // callback, so the file changes while the burn is under way.
        m_rec.onProgress = [&](int percent) {
            if (percent >= 5 && !done) {
                done = true;
                test::Run(std::string(c.change) + " '" + source + "'");
            }
        };
        NEROAPI_BURN_ERROR result = BurnTrack(device, track, kBurnFlags);
        EXPECT_EQ(result, NEROAPI_BURN_FAILED) << m_rec.AllLog();
        EXPECT_TRUE(m_rec.LogContains(source)) << m_rec.AllLog();
        if (c.onVirtual) {
            std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
            EXPECT_EQ(toc.find("WECHSEL"), std::string::npos) << toc;
        } else {
            EXPECT_FALSE(Exists(m_rec.imagePath));
        }
        Api().NeroFreeIsoTrack(track);
        // Removing the source lets the next case start from a new 1 GiB file.
        unlink(source.c_str());
    }
}

} // namespace
} // namespace quenda::test
