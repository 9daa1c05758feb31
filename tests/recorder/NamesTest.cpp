// SPDX-License-Identifier: GPL-2.0-or-later
// Names on the disc: every entry in every file system (Joliet included), names that are not
// UTF-8, deep folders at their real paths, and German causes in the log. Read back with pycdlib,
// isoinfo, xorriso and 7z.
#include "RecorderFixture.h"

#include <set>
#include <sstream>

namespace quenda::test {
namespace {

// Burns item trees with awkward names through NamesTest::Burn onto the image recorder or a virtual
// DVD, then reads the result back with outside tools and compares. File writes each content to its
// own source file and Chain links items into one sibling list, so a test builds its tree from the
// inside out, each FolderItem wrapping the chain below it. Burn takes over the tree, frees it in
// every case, and returns the written file's path or an empty string on failure. CheckTrees runs
// the embedded pycdlib script, whose first two output lines give the entry count and content
// digest of the Rock Ridge view and then the Joliet view, followed by one line per broken Joliet
// rule.
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
constexpr DWORD kIso = NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;
// kBridge asks for UDF beside the same ISO and Joliet trees as kIso, and kUdf asks for UDF alone;
// the extractors and the Joliet check below are chosen from these bits.
constexpr DWORD kBridge = NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET | NCITEF_CREATE_UDF_FS;
constexpr DWORD kUdf = NCITEF_CREATE_UDF_FS;

// Walks the Rock Ridge and the Joliet tree of an image. Prints per view the number of entries and
// a digest over the files' contents (read from their extents), then every Joliet rule broken.
const char *const kTreeCheck = R"(import hashlib, pycdlib, sys
image = sys.argv[1]
raw = open(image, 'rb')
p = pycdlib.PyCdlib(); p.open(image)
def content(rec):
    raw.seek(rec.extent_location() * 2048)
    return hashlib.md5(raw.read(rec.data_length)).hexdigest()
def walk(view, path, depth_bytes, out, problems):
    names = set()
    for c in p.list_children(**{view + '_path': path}):
        if c.is_dot() or c.is_dotdot():
            continue
        if view == 'joliet':
            n = c.file_identifier().decode('utf-16_be')
            if n.endswith(';1'): n = n[:-2]
            if n.endswith('.') and c.is_file(): n = n[:-1]
            units = len(n.encode('utf-16_be')) // 2
            if units > 64: problems.append('name too long: ' + n)
            if n.lower() in names: problems.append('twice: ' + path + '/' + n)
            names.add(n.lower())
            length = depth_bytes + 1 + 2 * units
            if length > 240: problems.append('path too long: ' + path + '/' + n)
        else:
            n = c.rock_ridge.name().decode('utf-8')
            length = 0
        full = path.rstrip('/') + '/' + n
        out.append(content(c) if c.is_file() else 'dir')
        if c.is_dir():
            walk(view, full, length, out, problems)
for view in ('rr', 'joliet'):
    out, problems = [], []
    walk(view, '/', 1, out, problems)
    print(view, len(out), hashlib.md5(' '.join(sorted(out)).encode()).hexdigest())
    for problem in problems:
        print('problem', view, problem)
)";

// One place a tree is burnt to: name labels the SCOPED_TRACE, and trackFlags go to
// NeroCreateIsoTrackEx and choose the file systems.
struct Target
{
    const char *name;
    DWORD trackFlags;
    bool virtualDisc; // a virtual DVD recorder rather than the image recorder
};

class NamesTest : public RecorderTest
{
protected:
    // Each call writes content to a new file src-N under m_dir, so items with equal names can
    // still carry different data.
    NERO_ISO_ITEM *File(const std::string &name, const std::string &content)
    {
        std::string source = m_dir + "/src-" + std::to_string(m_counter++);
        WriteFile(source, content);
        return FileItem(name, source);
    }
    // Links the items as siblings through nextItem in the given order and returns the first; an
    // empty list gives nullptr, and the last item's nextItem is left untouched.
    static NERO_ISO_ITEM *Chain(std::vector<NERO_ISO_ITEM *> items)
    {
        for (size_t i = 0; i + 1 < items.size(); ++i)
            items[i]->nextItem = items[i + 1];
        return items.empty() ? nullptr : items.front();
    }
    // Burns the tree to target; returns the image or disc file (empty when the burn failed).
    std::string Burn(const Target &target, NERO_ISO_ITEM *root, NEROAPI_BURN_ERROR *result = nullptr)
    {
        // The tree is freed right after the track is made, and also when that fails, so Burn owns
        // root in every case and callers must not use it afterwards.
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(root, "NAMEN", target.trackFlags);
        Api().NeroFreeIsoItemTree(root);
        EXPECT_NE(track, nullptr) << ErrorLog();
        if (!track)
            return std::string();
        std::string out;
        NERO_DEVICEHANDLE device = nullptr;
        // A virtual DVD gets a new recorder name for each burn; the disc file AddVirtualRecorder
        // returns becomes the result.
        if (target.virtualDisc) {
            const std::string name = "Namen " + std::to_string(m_counter++);
            out = AddVirtualRecorder(name, "dvd");
            device = Open(name);
        } else {
            out = m_dir + "/out-" + std::to_string(m_counter++) + ".iso";
            // The image file path is set on the recording before the burn, and the same path is
            // returned.
            m_rec.imagePath = out;
            device = Open("Image Recorder");
        }
        EXPECT_NE(device, nullptr);
        NEROAPI_BURN_ERROR burnt = BurnTrack(device, track, kBurnFlags);
        Api().NeroFreeIsoTrack(track);
        // With a result pointer the caller allows the burn to fail and checks the code itself;
        // without one, any failure fails the test.
        if (result)
            *result = burnt;
        else
            EXPECT_EQ(burnt, NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
        // An empty string stands for every failure, so callers need test only for it.
        return burnt == NEROAPI_BURN_OK ? out : std::string();
    }
    std::string CheckTrees(const std::string &image)
    {
        // The script goes to the same check.py on each call; stderr is merged so that a Python
        // error shows up in the failure message.
        const std::string script = m_dir + "/check.py";
        WriteFile(script, kTreeCheck);
        return test::Run("/usr/bin/python3 '" + script + "' '" + image + "' 2>&1");
    }
    int m_counter = 0;
};

// Every target here has an ISO tree with Joliet, as CheckTrees needs; the first, a plain ISO
// image, is the one the too-deep test uses.
const Target kIsoTargets[] = {
    {"ISO-Image", kIso, false},
    {"UDF/ISO-Image", kBridge, false},
    {"ISO auf virtueller DVD", kIso, true},
};

TEST_F(NamesTest, JolietHoldsEveryEntryWithShortenedUniqueNames)
{
    for (const Target &target : kIsoTargets) {
        SCOPED_TRACE(target.name);
        m_rec = Recording{};
        // A chain of long folder names (its Joliet path far beyond 240 bytes), names that share
        // their first 64 characters, characters Joliet cannot carry, names equal but for case.
        const std::string prefix(70, 'p');
        // The three names after Ende.txt share their first 70 characters, beyond the 64 UTF-16
        // units the script allows a Joliet name, so shortening them must still keep them apart, or
        // the script reports them as twice.
        NERO_ISO_ITEM *deepest = Chain({File("Ende.txt", "ende"), File(prefix + " eins.txt", "1"),
                                        File(prefix + " zwei.txt", "2"), File(prefix + " drei", "3")});
        NERO_ISO_ITEM *chain = deepest;
        // Each folder name is 61 characters ("Ordner N " plus 52 x), so each level adds 1 + 2 × 61
        // = 123 bytes to the path length the script counts: six levels reach 1 + 6 × 123 = 739
        // bytes, far beyond 240.
        for (int level = 6; level >= 1; --level)
            chain = FolderItem("Ordner " + std::to_string(level) + " " + std::string(52, 'x'), chain);
        // Besides the folder chain the root holds seven files, among them names with ? and :,
        // GROSS.txt and gross.txt, which the script counts as one Joliet name, and a name of 104
        // characters.
        NERO_ISO_ITEM *root =
            Chain({chain, File("Frage?.txt", "frage"), File("Frage_.txt", "frage_"), File("Doppel:punkt.txt", "doppel"),
                   File("Lachen \xF0\x9F\x98\x80.txt", "emoji"), File("GROSS.txt", "gross"), File("gross.txt", "klein"),
                   File(std::string(100, 'n') + ".txt", "lang")});
        std::string image = Burn(target, root);
        ASSERT_FALSE(image.empty());

        // 6 folders, the 4 files at the bottom and 7 files in the root: 17 entries, which both
        // views must list.
        const int entries = 6 + 4 + 7;
        std::string report = CheckTrees(image);
        std::istringstream lines(report);
        std::string view, digest, rrDigest;
        int count = 0;
        // The first report line is "rr count digest", the second the same for joliet; equal
        // digests mean both trees point at the same set of file contents, whatever names Joliet
        // gives them.
        ASSERT_TRUE(lines >> view >> count >> rrDigest) << report;
        EXPECT_EQ(view, "rr");
        EXPECT_EQ(count, entries) << report;
        ASSERT_TRUE(lines >> view >> count >> digest) << report;
        EXPECT_EQ(view, "joliet");
        EXPECT_EQ(count, entries) << report;
        EXPECT_EQ(digest, rrDigest) << "the Joliet entries carry other data than the Rock Ridge ones\n" << report;
        // A problem line means the Joliet tree broke a rule the script checks: a name over 64
        // units, a duplicate ignoring case, or a path over 240 bytes.
        EXPECT_EQ(report.find("problem"), std::string::npos) << report;

        // A second reader of the Joliet tree, and the real names in Rock Ridge.
        std::string joliet = test::Run("isoinfo -J -f -i '" + image + "' 2>/dev/null");
        // isoinfo -f prints one line per entry, so its line count must match the same 17.
        EXPECT_EQ(std::count(joliet.begin(), joliet.end(), '\n'), entries) << joliet;
        std::string rockRidge = test::Run("xorriso -indev '" + image + "' -find / -type f 2>/dev/null");
        // Rock Ridge must keep the real folder and file names at full length.
        EXPECT_NE(rockRidge.find("/Ordner 6 " + std::string(52, 'x') + "/" + prefix + " zwei.txt"), std::string::npos)
            << rockRidge;
        EXPECT_NE(rockRidge.find("/Frage?.txt"), std::string::npos) << rockRidge;
        EXPECT_TRUE(m_rec.LogContains("Im Joliet-Dateisystem heißt „/Frage?.txt“")) << m_rec.AllLog();
    }
}

// Ordinary trees whose real paths are too long for Joliet: the folder names on the way are
// shortened (uniquely, logged) until every path fits; Rock Ridge keeps the real names.
TEST_F(NamesTest, DeepTreesFitJolietByShorterFolderNames)
{
    // Each tree is one chain of levels folders above either a single file or, when siblings is
    // above 1, a row of sibling folders with one file each; oben.txt sits in the root beside the
    // chain.
    struct Tree
    {
        const char *label;
        int levels;       // nested folders
        size_t nameChars; // characters of each folder's name
        int siblings;     // folders beside each other at the bottom, each with a file
        bool fileWhole;   // the shortest folder names leave room for the bottom file's whole name
    };
    // In the third tree every folder name is just its "Ordner N " prefix, as nameChars 9 leaves no
    // room for x; cut to one character, 74 folders still take 1 + 74 × 3 = 223 bytes, and the
    // bottom file's whole name adds 1 + 2 × 14 = 29, giving 252 > 240, so it cannot stay whole.
    const Tree trees[] = {
        {"14 Ordner zu 12 Zeichen", 14, 12, 1, true},
        {"30 Ordner zu 40 Zeichen", 30, 40, 1, true},
        {"74 Ordner, jeder Name kürzbar auf ein Zeichen", 74, 9, 1, false},
        {"12 Ordner zu 20 Zeichen, unten 40 Ordner mit gleichem Anfang", 12, 20, 40, true},
    };
    for (const Target &target : kIsoTargets) {
        for (const Tree &tree : trees) {
            SCOPED_TRACE(std::string(target.name) + ": " + tree.label);
            m_rec = Recording{};
            // Pads "Ordner N " with x up to nameChars and adds nothing when the prefix is already
            // as long: nameChars 12 at level 3 gives "Ordner 3 xxx".
            auto folderName = [&](int level) {
                std::string name = "Ordner " + std::to_string(level) + " ";
                return name + std::string(tree.nameChars > name.size() ? tree.nameChars - name.size() : 0, 'x');
            };
            std::vector<NERO_ISO_ITEM *> bottom;
            // Runs only for trees with more than one sibling; every sibling folder is 60 g's, a
            // space and its index, so all share their first 61 characters.
            for (int i = 0; tree.siblings > 1 && i < tree.siblings; ++i)
                bottom.push_back(FolderItem(std::string(60, 'g') + " " + std::to_string(i),
                                            File("Datei " + std::to_string(i) + ".txt", std::to_string(i))));
            NERO_ISO_ITEM *chain = tree.siblings == 1 ? File("ganz unten.txt", "unten") : Chain(bottom);
            // deepest follows the bottom file's real path as Rock Ridge must show it; in a row of
            // siblings the first one's file stands for all.
            std::string deepest =
                tree.siblings == 1 ? "/ganz unten.txt" : "/" + std::string(60, 'g') + " 0/Datei 0.txt";
            for (int level = tree.levels; level >= 1; --level) {
                chain = FolderItem(folderName(level), chain);
                deepest = "/" + folderName(level) + deepest;
            }
            std::string image = Burn(target, Chain({chain, File("oben.txt", "oben")}));
            ASSERT_FALSE(image.empty());

            // Folders, oben.txt, and either the one file or a folder and a file per sibling: the
            // last tree gives 12 + 1 + 2 × 40 = 93.
            const int entries = tree.levels + 1 + (tree.siblings == 1 ? 1 : 2 * tree.siblings);
            std::string report = CheckTrees(image);
            std::istringstream lines(report);
            std::string view, digest, rrDigest;
            int count = 0;
            ASSERT_TRUE(lines >> view >> count >> rrDigest) << report;
            EXPECT_EQ(count, entries) << report;
            ASSERT_TRUE(lines >> view >> count >> digest) << report;
            EXPECT_EQ(view, "joliet");
            EXPECT_EQ(count, entries) << report;
            EXPECT_EQ(digest, rrDigest) << report;
            EXPECT_EQ(report.find("problem"), std::string::npos) << report;
            std::string joliet = test::Run("isoinfo -J -f -i '" + image + "' 2>/dev/null");
            EXPECT_EQ(std::count(joliet.begin(), joliet.end(), '\n'), entries) << joliet;
            // Folder names give way first: the file at the bottom keeps its whole name.
            if (tree.fileWhole) {
                // rfind keeps the last path part with its slash, so "/ganz unten.txt;1" and a
                // newline must appear in isoinfo's listing, which shows files with their ;1
                // version.
                EXPECT_NE(joliet.find(deepest.substr(deepest.rfind('/')) + ";1\n"), std::string::npos) << joliet;
            }
            std::string rockRidge = test::Run("xorriso -indev '" + image + "' -find / -type f 2>/dev/null");
            // xorriso prints each path in single quotes, so the quoted full path matches only as a
            // whole.
            EXPECT_NE(rockRidge.find("'" + deepest + "'"), std::string::npos) << rockRidge;
            // The log must report a Joliet name under the real path of the first two folders.
            EXPECT_TRUE(m_rec.LogContains("Im Joliet-Dateisystem heißt „/" + folderName(1) + "/" + folderName(2)))
                << m_rec.AllLog();
        }
    }
}

// Only a tree that no shortening fits is refused, saying so.
TEST_F(NamesTest, TreeTooDeepForAnyJolietNameIsRefusedTruly)
{
    NERO_ISO_ITEM *chain = File("x.txt", "x");
    // Folders d1 to d80 above x.txt make the 81 levels the log must give; even cut to one
    // character each, the folders alone take 1 + 80 × 3 = 241 bytes.
    for (int level = 80; level >= 1; --level)
        chain = FolderItem("d" + std::to_string(level), chain);
    NEROAPI_BURN_ERROR result = NEROAPI_BURN_OK;
    // Passing result lets the burn fail without Burn's own expectation.
    EXPECT_TRUE(Burn(kIsoTargets[0], chain, &result).empty());
    EXPECT_NE(result, NEROAPI_BURN_OK);
    const std::string log = m_rec.AllLog() + ErrorLog();
    EXPECT_NE(log.find("„/d1/d2/d3/"), std::string::npos) << log;
    EXPECT_NE(log.find("zu tief (81 Ebenen)"), std::string::npos) << log;
    EXPECT_NE(log.find("länger als die 240 Byte, die Joliet erlaubt"), std::string::npos) << log;
}

TEST_F(NamesTest, DeepFoldersStayAtTheirPathsWithRockRidge)
{
    for (const Target &target : kIsoTargets) {
        SCOPED_TRACE(target.name);
        // Twelve nested folders D01 to D12 go past the eight directory levels of ISO 9660, with
        // F.TXT at the bottom.
        NERO_ISO_ITEM *chain = File("F.TXT", "ganz unten");
        std::string path;
        for (int level = 12; level >= 1; --level) {
            char name[8];
            // D%02d gives three characters and the terminator; path grows to /D01/…/D12 from the
            // inside out.
            std::snprintf(name, sizeof name, "D%02d", level);
            chain = FolderItem(name, chain);
            path = "/" + std::string(name) + path;
        }
        std::string image = Burn(target, chain);
        ASSERT_FALSE(image.empty());

        std::string listing = test::Run("xorriso -indev '" + image + "' -find / -type f 2>/dev/null");
        EXPECT_NE(listing.find("'" + path + "/F.TXT'"), std::string::npos) << listing;
        // The plain ISO 9660 tree, as readers that ignore Rock Ridge relocation see it.
        std::string plain =
            test::Run("/usr/bin/python3 -c \"import pycdlib,sys\n"
                      "p=pycdlib.PyCdlib();p.open(sys.argv[1])\n"
                      "print(sorted(c.file_identifier().decode() for c in p.list_children(iso_path='/')))\n"
                      "r=p.get_record(iso_path=sys.argv[2]);print('found', r.data_length)\" '" +
                      image + "' '" + path + "/F.TXT;1' 2>&1");
        // 10 is the length of "ganz unten", reached through the plain ISO path with its ;1
        // version.
        EXPECT_NE(plain.find("found 10"), std::string::npos) << plain;
        // Relocation would graft the folder at level 8 into the root (or into RR_MOVED).
        EXPECT_EQ(plain.find("['.', '..', 'D01']"), 0u) << plain;
    }
}

TEST_F(NamesTest, NamesThatAreNotUtf8StayUniqueEverywhere)
{
    const Target targets[] = {
        {"UDF-Image", kUdf, false}, {"UDF/ISO-Image", kBridge, false}, {"ISO-Image", kIso, false}};
    for (const Target &target : targets) {
        SCOPED_TRACE(target.name);
        m_rec = Recording{};
        // Latin-1 names as old Linux disks hold them, one meeting a valid name once repaired.
        NERO_ISO_ITEM *root =
            Chain({File("\xC3\xA4.txt", "gueltig"), File("\xE4.txt", "latin ae"), File("\xF6.txt", "latin oe"),
                   FolderItem("\xDC"
                              "bung",
                              File("x.txt", "innen"))});
        std::string image = Burn(target, root);
        ASSERT_FALSE(image.empty());
        // The second name, once repaired, meets the valid first one and so becomes "ä (2).txt";
        // each extractor must yield exactly these paths with these contents.
        const std::map<std::string, std::string> expected = {
            {"ä.txt", "gueltig"}, {"ä (2).txt", "latin ae"}, {"ö.txt", "latin oe"}, {"Übung/x.txt", "innen"}};
        std::vector<std::string> extractors;
        // UDF is read with 7z and the ISO tree with xorriso, so the bridge target is checked by
        // both.
        if (target.trackFlags & NCITEF_CREATE_UDF_FS)
            extractors.push_back("7z x -tudf -y -o'%OUT%' '" + image + "' >/dev/null 2>&1");
        if (target.trackFlags & NCITEF_CREATE_ISO_FS)
            extractors.push_back("xorriso -osirrox on -indev '" + image + "' -extract / '%OUT%' >/dev/null 2>&1");
        for (std::string command : extractors) {
            const std::string out = m_dir + "/x" + std::to_string(m_counter++);
            // Puts this extraction's own folder in place of the single %OUT% in the command.
            command.replace(command.find("%OUT%"), 5, out);
            test::Run(command);
            SCOPED_TRACE(command);
            for (const auto &[name, content] : expected) {
                EXPECT_TRUE(Exists(out + "/" + name)) << name << "\n" << test::Run("find '" + out + "'");
                if (Exists(out + "/" + name)) {
                    EXPECT_EQ(ReadFile(out + "/" + name), content) << name;
                }
            }
            // Exactly four files, so no extra entry under a broken name.
            EXPECT_EQ(test::Run("find '" + out + "' -type f | wc -l"), "4\n");
        }
        if (target.trackFlags & NCITEF_USE_JOLIET) {
            std::string report = CheckTrees(image);
            // Four files and one folder in the Joliet view.
            EXPECT_NE(report.find("joliet 5 "), std::string::npos) << report;
            EXPECT_EQ(report.find("problem"), std::string::npos) << report;
        }
        // The log must quote the invalid byte as an escape and name the repaired paths.
        EXPECT_TRUE(m_rec.LogContains("„\\xE4.txt“ ist kein gültiges UTF-8")) << m_rec.AllLog();
        EXPECT_TRUE(m_rec.LogContains("„/ä (2).txt“")) << m_rec.AllLog();
        EXPECT_TRUE(m_rec.LogContains("„/Übung“")) << m_rec.AllLog();
    }
}

TEST_F(NamesTest, VanishedSourceIsReportedWithAGermanCause)
{
    const Target targets[] = {{"ISO-Image", kIso, false},
                              {"UDF-Image", kUdf, false},
                              {"UDF/ISO-Image", kBridge, false},
                              {"ISO auf virtueller DVD", kIso, true}};
    for (const Target &target : targets) {
        SCOPED_TRACE(target.name);
        m_rec = Recording{};
        const std::string source = m_dir + "/weg-" + std::to_string(m_counter++) + ".txt";
        WriteFile(source, "gleich weg");
        NERO_ISO_ITEM *root = Chain({File("bleibt.txt", "bleibt"), FileItem("weg.txt", source)});
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(root, "WEG", target.trackFlags);
        Api().NeroFreeIsoItemTree(root);
        ASSERT_NE(track, nullptr) << ErrorLog();
        // The source exists when the track is made and is removed before the burn, so only the
        // burn meets the missing file.
        ASSERT_EQ(unlink(source.c_str()), 0);
        NERO_DEVICEHANDLE device = nullptr;
        if (target.virtualDisc) {
            AddVirtualRecorder("Weg", "dvd");
            device = Open("Weg");
        } else {
            m_rec.imagePath = m_dir + "/weg.iso";
            device = Open("Image Recorder");
        }
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_FAILED);
        Api().NeroFreeIsoTrack(track);
        const std::string log = m_rec.AllLog() + ErrorLog();
        EXPECT_NE(log.find(source), std::string::npos) << log;
        EXPECT_NE(log.find("vorhanden"), std::string::npos) << log;
        // No English text from the underlying system or library may reach the log.
        for (const char *english : {"No such file", "such file or directory", "libisofs:", "Error"})
            EXPECT_EQ(log.find(english), std::string::npos) << english << "\n" << log;
    }
}

} // namespace
} // namespace quenda::test
