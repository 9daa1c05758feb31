// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfImage.h"

#include "UdfTestReaders.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenda::rec;
using namespace quenda::rec::test;

namespace {

// 2021-03-04 05:06:07.25 UTC
constexpr timespec kMtime{1614834367, 250000000};
// Files and folders get different timestamps so the prefix checks further down (2021-03-04 for
// files, 2010-01-01 for folders) show that each kind's time reached the disc, and that none was
// copied from the other.
constexpr timespec kFolderMtime{1262304000, 0}; // 2010-01-01 00:00:00 UTC

// Gives each test its own fresh folder under the system temp directory from mkdtemp. The
// destructor deletes that folder with everything in it, so sources and images vanish when the
// object goes out of scope.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "quenda-udf-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

// Byte i is (i*131 + seed*7 + i/4093) & 0xFF. For seed 1 that gives 7 and then 138. Without the
// i/4093 term the bytes would repeat every 256, so every 2048-byte sector would be identical and a
// sector read from the wrong place would still compare equal.
std::string Pattern(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 131 + seed * 7 + i / 4093) & 0xFF);
    return data;
}

// Holds a root TrackNode. Folder and File append an owned child and return a reference to it, so
// calls can nest, as in Folder(Folder(folder, ...), ...).
struct Tree
{
    TrackNode root;

    TrackNode &Folder(TrackNode &parent, const std::string &name)
    {
        auto node = std::make_unique<TrackNode>();
        node->name = name;
        node->isDirectory = true;
        node->mtime = kFolderMtime;
        parent.children.push_back(std::move(node));
        // The reference stays valid when later children are added: the vector moves only the
        // unique_ptr, not the node it points to.
        return *parent.children.back();
    }
    TrackNode &File(TrackNode &parent, const std::string &name, const std::string &source)
    {
        auto node = std::make_unique<TrackNode>();
        node->name = name;
        node->sourcePath = source;
        // The size is read from the source once, here, and becomes the snapshot. The source-change
        // tests then make the file on disk disagree with it.
        node->size = fs::file_size(source);
        node->mtime = kMtime;
        parent.children.push_back(std::move(node));
        return *parent.children.back();
    }
};

std::string WriteSource(const TempDir &dir, const std::string &name, const std::string &content)
{
    const std::string path = dir.Path() + "/" + name;
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Names and contents as the disc must show them.
struct Expected
{
    // Keys carry a leading slash, as libudfread reports paths. 7-Zip lists paths without it, hence
    // the substr(1) calls when comparing.
    std::map<std::string, std::string> files; // "/path" -> content
    std::set<std::string> folders;
};

// A tree with an umlaut name, a non-Latin name, a nested empty folder and a 0-byte file.
Expected BuildSampleTree(const TempDir &dir, Tree &tree)
{
    // Each source is named after the number of files recorded so far (0.src, 1.src, ...).
    // WriteSource runs before the map insert, so names stay unique as long as the disc paths
    // differ.
    Expected expected;
    auto add = [&](TrackNode &parent, const std::string &folderPath, const std::string &name, std::string content) {
        tree.File(parent, name, WriteSource(dir, std::to_string(expected.files.size()) + ".src", content));
        expected.files[folderPath + "/" + name] = std::move(content);
    };
    add(tree.root, "", "Grüße aus Köln.txt", Pattern(5000, 1));
    add(tree.root, "", "Пример данных.bin", Pattern(2048, 2));
    add(tree.root, "", "leer.dat", "");
    TrackNode &folder = tree.Folder(tree.root, "Ordner ÄÖÜ");
    // 3 MiB + 17 bytes spans many sectors and ends in a partial one. Its bytes are checked through
    // a range read rather than in full.
    add(folder, "/Ordner ÄÖÜ", "daten.bin", Pattern(3 * 1024 * 1024 + 17, 3));
    add(folder, "/Ordner ÄÖÜ", "日本語のファイル.txt", "Inhalt\n");
    tree.Folder(tree.Folder(folder, "Leer"), "Noch leerer");
    // The root is left out here; callers add one for it when they count directories.
    expected.folders = {"/Ordner ÄÖÜ", "/Ordner ÄÖÜ/Leer", "/Ordner ÄÖÜ/Leer/Noch leerer"};
    return expected;
}

// Uses EXPECT rather than ASSERT, so a null stream is returned to the caller, and the caller must
// check it.
std::unique_ptr<ImageStream> Create(const TrackNode &root, const TrackOptions &options)
{
    std::string error;
    auto image = CreateUdfImage(root, options, &error);
    EXPECT_TRUE(image) << error;
    return image;
}

TrackOptions OptionsFor(bool bridge, bool joliet, const std::string &volume)
{
    TrackOptions options;
    options.udf = true;
    options.iso = bridge;
    options.joliet = joliet;
    // Relaxed Joliet naming is switched on exactly when Joliet is, so the two are never tested
    // separately.
    options.relaxJoliet = joliet;
    options.volumeName = volume;
    return options;
}

void ExpectStructureSound(const std::string &image, uint32_t files, uint32_t folders)
{
    // Reports every problem the tag walk found as its own failure before the counts are compared.
    const TagWalk walk = WalkTags(image);
    for (const auto &problem : walk.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(walk.files, files);
    EXPECT_EQ(walk.directories, folders);
}

struct Kind
{
    const char *label;
    bool bridge;
    bool joliet;
    const char *volume;
};

class UdfImageKinds : public testing::TestWithParam<Kind>
{};

TEST_P(UdfImageKinds, ForeignReadersSeeTheTree)
{
    const Kind kind = GetParam();
    TempDir dir;
    Tree tree;
    tree.root.isDirectory = true;
    const Expected expected = BuildSampleTree(dir, tree);
    const std::string image = dir.Path() + "/disc.img";
    {
        auto stream = Create(tree.root, OptionsFor(kind.bridge, kind.joliet, kind.volume));
        ASSERT_TRUE(stream);
        std::string error;
        ASSERT_TRUE(WriteImage(*stream, image, &error)) << error;
    }
    const auto files = uint32_t(expected.files.size());
    // One more than the listed folders: the UDF directory count includes the root.
    const auto folders = uint32_t(expected.folders.size() + 1);
    ExpectStructureSound(image, files, folders);

    // 7-Zip checks every descriptor CRC and wants at least two anchors.
    int status = -1;
    const auto listed = ListWith7z(image, &status);
    EXPECT_EQ(status, 0);
    for (const auto &[path, content] : expected.files) {
        const auto it = listed.find(path.substr(1));
        ASSERT_NE(it, listed.end()) << path;
        EXPECT_FALSE(it->second.folder);
        EXPECT_EQ(it->second.size, content.size()) << path;
        // rfind(prefix, 0) == 0 is a starts-with test. The ".25" comes from the 250000000 ns in
        // kMtime.
        EXPECT_EQ(it->second.modified.rfind("2021-03-04 05:06:07.25", 0), 0u) << it->second.modified;
        const CommandResult extracted = RunCommand("7z x -so -tudf " + Quote(image) + " " + Quote(path.substr(1)));
        EXPECT_TRUE(extracted.output == content) << path << ": " << extracted.output.size() << " bytes";
    }
    for (const auto &folder : expected.folders) {
        const auto it = listed.find(folder.substr(1));
        ASSERT_NE(it, listed.end()) << folder;
        EXPECT_TRUE(it->second.folder);
        EXPECT_EQ(it->second.modified.rfind("2010-01-01 00:00:00", 0), 0u) << it->second.modified;
    }
    // 7-Zip does not list the root, so the total is files plus folders only.
    EXPECT_EQ(listed.size(), expected.files.size() + expected.folders.size());

    std::string volumeId;
    const auto entries = ReadWithUdfread(image, &volumeId);
    // The primary volume descriptor holds only the first 15 characters of a 16-bit name.
    EXPECT_TRUE(volumeId == kind.volume || (volumeId.size() >= 15 && std::string(kind.volume).rfind(volumeId, 0) == 0))
        << volumeId;
    EXPECT_EQ(entries.size(), expected.files.size() + expected.folders.size());
    for (const auto &[path, content] : expected.files) {
        const auto it = entries.find(path);
        ASSERT_NE(it, entries.end()) << path;
        EXPECT_EQ(it->second.size, content.size()) << path;
        // Contents of 1 MiB or more are not compared whole, which skips daten.bin. The range read
        // below covers it instead.
        if (content.size() < (1u << 20)) {
            EXPECT_TRUE(it->second.content == content) << path;
        }
    }
    // The offset 2 MiB + 5 is not sector-aligned, and 4096 bytes from there cross sector
    // boundaries, so seeking into the middle of the file is tested too.
    EXPECT_TRUE(ReadRangeWithUdfread(image, "/Ordner ÄÖÜ/daten.bin", 2 * 1024 * 1024 + 5, 4096) ==
                expected.files.at("/Ordner ÄÖÜ/daten.bin").substr(2 * 1024 * 1024 + 5, 4096));

    // Each lookup falls back to "" when the key is missing, so an absent key shows up as a
    // mismatch instead of throwing from at().
    const auto info = KeyValues(RunCommand("udfinfo " + Quote(image) + " 2>&1").output);
    EXPECT_EQ(info.count("udfrev") ? info.at("udfrev") : "", "2.01");
    EXPECT_EQ(info.count("integrity") ? info.at("integrity") : "", "closed");
    EXPECT_EQ(info.count("numfiles") ? info.at("numfiles") : "", std::to_string(files));
    EXPECT_EQ(info.count("numdirs") ? info.at("numdirs") : "", std::to_string(folders));
    // Unlike the volume ID above, the logical volume identifier must hold the full name.
    EXPECT_EQ(info.count("lvid") ? info.at("lvid") : "", kind.volume);

    const auto blkid = KeyValues(RunCommand("blkid -p -o export " + Quote(image)).output);
    EXPECT_EQ(blkid.count("TYPE") ? blkid.at("TYPE") : "", "udf");
    // blkid must report the full label followed by its trailing newline.
    EXPECT_EQ(RunCommand("blkid -p -s LABEL -o value " + Quote(image)).output, std::string(kind.volume) + "\n");

    // Everything after this point checks the ISO side of the bridge.
    if (!kind.bridge)
        return;
    // Both trees must point at the same sectors.
    const auto lbas = IsoLbas(image);
    for (const auto &[path, content] : expected.files) {
        // Empty files are skipped because they have no data extent whose sector could be compared.
        if (content.empty())
            continue;
        ASSERT_TRUE(lbas.count(path)) << path;
        EXPECT_EQ(lbas.at(path), entries.at(path).firstLba) << path;
        // xorriso reads the file through the ISO tree, independently of the UDF lookup used above.
        const CommandResult iso = RunCommand("xorriso -osirrox on -indev " + Quote(image) +
                                             " -concat pipe + /bin/cat + " + Quote(path) + " 2>/dev/null");
        EXPECT_TRUE(iso.output == content) << path << ": " << iso.output.size() << " bytes";
    }
    // The script prints one U line per UDF file with its length, one R line per file in the Rock
    // Ridge tree, and a J line only when a Joliet descriptor exists. The checks below search its
    // output for those exact lines.
    const std::string script = R"(
import sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
assert iso.has_udf()
for root, dirs, files in iso.walk(udf_path='/'):
    for f in files:
        p = root.rstrip('/') + '/' + f
        print('U', iso.get_record(udf_path=p).get_data_length(), p)
for root, dirs, files in iso.walk(rr_path='/'):
    for f in files:
        print('R', root.rstrip('/') + '/' + f)
if iso.has_joliet():
    print('J', iso.pvd.volume_identifier.decode().strip(), iso.joliet_vd.volume_identifier.decode('utf-16-be').strip())
iso.close()
)";
    const std::string scriptPath = dir.Path() + "/check.py";
    std::ofstream(scriptPath) << script;
    const CommandResult py = RunCommand("/usr/bin/python3 " + Quote(scriptPath) + " " + Quote(image) + " 2>&1");
    EXPECT_EQ(py.status, 0) << py.output;
    for (const auto &[path, content] : expected.files) {
        EXPECT_NE(py.output.find("U " + std::to_string(content.size()) + " " + path + "\n"), std::string::npos)
            << path << "\n"
            << py.output;
        EXPECT_NE(py.output.find("R " + path + "\n"), std::string::npos) << path;
    }
    // The J line must appear exactly when Joliet was requested.
    EXPECT_EQ(py.output.find("J ") != std::string::npos, kind.joliet) << py.output;
}

// The UDF-only name has non-ASCII characters and is longer than 15 characters. The two bridge
// names are ones ISO can carry.
INSTANTIATE_TEST_SUITE_P(Kinds, UdfImageKinds,
                         testing::Values(Kind{"UdfOnly", false, false, "Urlaub Größe 2024"},
                                         Kind{"BridgeJoliet", true, true, "URLAUB_2024"},
                                         Kind{"BridgePlainIso", true, false, "Daten"}),
                         [](const testing::TestParamInfo<Kind> &info) { return std::string(info.param.label); });

} // namespace

namespace {

struct Refusal
{
    const char *label;
    bool bridge;
    // spoil adds the offending entry to an otherwise valid tree, reusing the valid file's source.
    void (*spoil)(Tree &tree, const std::string &source);
    const char *message;
};

class UdfImageRefusals : public testing::TestWithParam<Refusal>
{};

// Trees UDF cannot hold are refused up front, with a German reason.
TEST_P(UdfImageRefusals, RefusesWithReason)
{
    const Refusal refusal = GetParam();
    TempDir dir;
    Tree tree;
    tree.root.isDirectory = true;
    tree.File(tree.root, "ok.txt", WriteSource(dir, "ok.src", "ok"));
    // The valid file goes in first, so the refusal can only come from the spoiled entry. It must
    // happen in CreateUdfImage, before anything is written.
    refusal.spoil(tree, dir.Path() + "/ok.src");
    std::string error;
    EXPECT_FALSE(CreateUdfImage(tree.root, OptionsFor(refusal.bridge, true, "X"), &error));
    EXPECT_NE(error.find(refusal.message), std::string::npos) << error;
}

// An earlier session's file must lie in the UDF partition, which starts behind the anchor.
void AddImported(Tree &tree, const std::string &source)
{
    TrackNode &old = tree.File(tree.root, "alt.txt", source);
    old.imported = true;
    // Sector 20 is an LBA in front of the anchor, so the imported file falls outside the UDF
    // partition.
    old.importedLba = 20;
}
void AddLongName(Tree &tree, const std::string &source)
{
    std::string name;
    // 128 copies of a character that needs 16 bits is one more than the 127 that fit.
    for (int i = 0; i < 128; ++i)
        name += "ж"; // 16-bit: 257 bytes
    tree.File(tree.root, name, source);
}
void AddDuplicate(Tree &tree, const std::string &source)
{
    // A second entry named ok.txt beside the one the test already made.
    tree.File(tree.root, "ok.txt", source);
}
void AddSlash(Tree &tree, const std::string &source)
{
    // The slash is inside a single node's name, not a path separator.
    tree.File(tree.root, "a/b", source);
}

INSTANTIATE_TEST_SUITE_P(Trees, UdfImageRefusals,
                         testing::Values(Refusal{"ImportedUdf", false, AddImported, "außerhalb des UDF-Bereichs"},
                                         Refusal{"ImportedBridge", true, AddImported, "außerhalb des UDF-Bereichs"},
                                         Refusal{"LongName", false, AddLongName, "zu lang"},
                                         Refusal{"Duplicate", true, AddDuplicate, "mehrfach"},
                                         Refusal{"Slash", false, AddSlash, "nicht erlaubt"}),
                         [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });

struct Change
{
    const char *label;
    bool bridge;
    // With beforeCreate set, CreateUdfImage itself may refuse, and no stream exists to write.
    bool beforeCreate; // else after the stream exists, while libisofs may already be reading
    void (*apply)(const std::string &path);
};

class UdfImageSourceChanges : public testing::TestWithParam<Change>
{};

// A file that changed after the snapshot must fail the image, never end up short or padded.
TEST_P(UdfImageSourceChanges, FailsNamingTheFile)
{
    const Change change = GetParam();
    TempDir dir;
    Tree tree;
    tree.root.isDirectory = true;
    // Larger than libisofs's ring buffer, and sorted first, so the victim is not read yet.
    tree.File(tree.root, "a_vorher.bin", WriteSource(dir, "before.src", Pattern(8 * 1024 * 1024, 4)));
    const std::string victim = WriteSource(dir, "opfer.src", Pattern(300000, 5));
    tree.File(tree.root, "z_opfer.bin", victim);
    if (change.beforeCreate)
        change.apply(victim);
    std::string error;
    auto stream = CreateUdfImage(tree.root, OptionsFor(change.bridge, true, "X"), &error);
    // Either path must end with an error that names the victim's source path, whether it came from
    // creation or from writing.
    if (stream) {
        if (!change.beforeCreate)
            change.apply(victim);
        EXPECT_FALSE(WriteImage(*stream, dir.Path() + "/disc.img", &error));
        char byte;
        EXPECT_EQ(stream->Read(&byte, 1), -1); // stays failed
    }
    EXPECT_NE(error.find(victim), std::string::npos) << error;
}

// Removing, growing and shrinking each change the file against the size snapshotted in Tree::File.
void RemoveFile(const std::string &path)
{
    fs::remove(path);
}
void GrowFile(const std::string &path)
{
    std::ofstream(path, std::ios::app) << "mehr";
}
void ShrinkFile(const std::string &path)
{
    fs::resize_file(path, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, UdfImageSourceChanges,
    testing::Values(Change{"RemovedUdf", false, false, RemoveFile}, Change{"GrownUdf", false, false, GrowFile},
                    Change{"ShrunkUdf", false, false, ShrinkFile}, Change{"RemovedBridge", true, false, RemoveFile},
                    Change{"GrownBridge", true, false, GrowFile}, Change{"ShrunkBridge", true, false, ShrinkFile},
                    Change{"RemovedBeforeCreateUdf", false, true, RemoveFile},
                    Change{"RemovedBeforeCreateBridge", true, true, RemoveFile},
                    Change{"GrownBeforeCreateBridge", true, true, GrowFile}),
    [](const testing::TestParamInfo<Change> &info) { return std::string(info.param.label); });

// The first 4096-byte read must succeed, and every read after Cancel returns -1 with an error
// containing "abgebrochen". Both the UDF and the bridge layout are run.
TEST(UdfImage, CancelledStreamFails)
{
    for (bool bridge : {false, true}) {
        TempDir dir;
        Tree tree;
        tree.root.isDirectory = true;
        tree.File(tree.root, "a.bin", WriteSource(dir, "a.src", Pattern(100000, 6)));
        auto stream = Create(tree.root, OptionsFor(bridge, false, "X"));
        ASSERT_TRUE(stream);
        std::vector<char> buffer(4096);
        EXPECT_EQ(stream->Read(buffer.data(), buffer.size()), 4096);
        stream->Cancel();
        EXPECT_EQ(stream->Read(buffer.data(), buffer.size()), -1);
        EXPECT_NE(stream->Error().find("abgebrochen"), std::string::npos) << stream->Error();
    }
}

class UdfImageLargeFile : public testing::TestWithParam<bool>
{};

// A sparse file past 4 GiB: several UDF extents split below 2^30, and on the bridge ISO
// multi-extent sections; both must point at the same data.
TEST_P(UdfImageLargeFile, SplitsIntoExtents)
{
    const bool bridge = GetParam();
    TempDir dir;
    // 4294967296 + 3145728 + 5 = 4298113029 bytes: past 4 GiB and not a sector multiple.
    const uint64_t size = (uint64_t(4) << 30) + 3 * 1024 * 1024 + 5;
    const std::string big = dir.Path() + "/big.src";
    // 2^30 − 2048 = 1073739776, the largest multiple of 2048 below 2^30. The UDF extents are
    // expected to split at multiples of this length.
    const uint64_t extent = (uint64_t(1) << 30) - 2048;
    // Two marks straddle a boundary: the UDF extent split and the ISO section split.
    const std::vector<uint64_t> marks = {
        0, extent - 2, extent + 4096, 2 * extent + 1, 4294965246, (uint64_t(4) << 30) + 7, size - 4};
    {
        std::ofstream(big, std::ios::binary).close();
        // Resizing an empty file leaves a sparse file whose holes read as zeros, so only the marks
        // take real disk space.
        fs::resize_file(big, size);
        const int fd = ::open(big.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        for (size_t i = 0; i < marks.size(); ++i)
            ASSERT_EQ(pwrite(fd, ("Q" + std::to_string(i) + "!!").c_str(), 4, off_t(marks[i])), 4);
        ::close(fd);
    }
    Tree tree;
    tree.root.isDirectory = true;
    tree.File(tree.root, "groß.bin", big);
    tree.File(tree.root, "danach.txt", WriteSource(dir, "after.src", "nach der großen Datei\n"));
    const std::string image = dir.Path() + "/disc.img";
    {
        auto stream = Create(tree.root, OptionsFor(bridge, true, "GROSS"));
        ASSERT_TRUE(stream);
        std::string error;
        ASSERT_TRUE(WriteImage(*stream, image, &error)) << error;
    }
    // Deleting the source before reading shows the image holds the data itself, and frees the 4
    // GiB.
    fs::remove(big);
    // Two files, and one directory, which is the root.
    ExpectStructureSound(image, 2, 1);

    int status = -1;
    const auto listed = ListWith7z(image, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(listed.count("groß.bin"));
    EXPECT_EQ(listed.at("groß.bin").size, size);
    EXPECT_EQ(RunCommand("7z x -so -tudf " + Quote(image) + " danach.txt").output, "nach der großen Datei\n");

    std::string volumeId;
    const auto entries = ReadWithUdfread(image, &volumeId);
    ASSERT_TRUE(entries.count("/groß.bin"));
    EXPECT_EQ(entries.at("/groß.bin").size, size);
    EXPECT_EQ(entries.at("/danach.txt").content, "nach der großen Datei\n");
    // Each mark must read back at its own offset, including the two that straddle extent or
    // section splits.
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(ReadRangeWithUdfread(image, "/groß.bin", marks[i], 4), "Q" + std::to_string(i) + "!!") << marks[i];

    if (bridge) {
        const auto lbas = IsoLbas(image);
        ASSERT_TRUE(lbas.count("/groß.bin"));
        // The ISO record and the UDF entry must start at the same sector for both files, which
        // also checks that the file after the large one lines up.
        EXPECT_EQ(lbas.at("/groß.bin"), entries.at("/groß.bin").firstLba);
        EXPECT_EQ(lbas.at("/danach.txt"), entries.at("/danach.txt").firstLba);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UdfImageLargeFile, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Bridge" : "UdfOnly"; });

} // namespace

namespace {

// A UDF name holds 255 bytes with its compression id: 254 characters of 8 bits (every character
// in Latin-1), else 127 UTF-16 units. Names at the limit fit and read back; one more is refused
// with a message that says so.
TEST(UdfImage, NameLengthBoundaries)
{
    auto repeat = [](const std::string &text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    struct Case
    {
        const char *label;
        std::string name;
        const char *refusal; // nullptr: the name fits
    };
    // "ä" is two bytes in UTF-8 but one 8-bit character. Adding a single "ж" forces 16 bits for
    // the whole name, so 127 units still fit. Each four-byte sequence needs a surrogate pair: 63
    // pairs + "x" makes 127 units, and 64 pairs make 128.
    const Case cases[] = {
        {"254 ASCII", repeat("a", 254), nullptr},
        {"255 ASCII", repeat("a", 255), "er hat 255 Zeichen in 8 Bit"},
        {"254 Latin-1", repeat("ä", 254), nullptr},
        {"255 Latin-1", repeat("ä", 255), "er hat 255 Zeichen in 8 Bit"},
        {"127 UTF-16", repeat("ж", 127), nullptr},
        {"128 UTF-16", repeat("ж", 128), "er hat 128 Zeichen in 16 Bit"},
        {"126 Latin-1 and one beyond", repeat("ä", 126) + "ж", nullptr},
        {"63 pairs and one", repeat("\xF0\x9F\x98\x80", 63) + "x", nullptr},
        {"64 pairs", repeat("\xF0\x9F\x98\x80", 64), "er hat 128 Zeichen in 16 Bit"},
    };
    TempDir dir;
    const std::string source = WriteSource(dir, "inhalt.src", "Inhalt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Tree tree;
        tree.root.isDirectory = true;
        tree.File(tree.root, c.name, source);
        std::string error;
        auto stream = CreateUdfImage(tree.root, OptionsFor(false, false, "NAMEN"), &error);
        if (c.refusal) {
            EXPECT_FALSE(stream);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            // Every refusal must also state both limits, whichever one was exceeded.
            EXPECT_NE(error.find("höchstens 254 Zeichen in 8 Bit bzw. 127 Zeichen in 16 Bit"), std::string::npos)
                << error;
            continue;
        }
        ASSERT_TRUE(stream) << error;
        // Each case overwrites the same image path.
        const std::string image = dir.Path() + "/namen.img";
        ASSERT_TRUE(WriteImage(*stream, image, &error)) << error;
        std::string volumeId;
        const auto entries = ReadWithUdfread(image, &volumeId);
        // libudfread spells a surrogate pair as two characters: its entry is found by content.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->second.content, "Inhalt");
        // Names containing a four-byte sequence are not compared by path, since libudfread spells
        // the pair differently.
        if (c.name.find('\xF0') == std::string::npos) {
            EXPECT_EQ(entries.begin()->first, "/" + c.name);
        }
        int status = -1;
        // 7-Zip must list the file under exactly the original UTF-8 name, including surrogate-pair
        // names.
        EXPECT_EQ(ListWith7z(image, &status).count(c.name), 1u);
        EXPECT_EQ(status, 0);
    }
}

} // namespace
