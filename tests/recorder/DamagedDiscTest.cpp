// SPDX-License-Identifier: GPL-2.0-or-later
// Importing a damaged disc whose folders name one folder twice (or an ancestor): the tree a
// reader would build from it grows exponentially with its depth, so the import must refuse such
// a disc with a German line instead of working for minutes and gigabytes. Discs made by
// genisoimage, then patched.
#include "RecorderFixture.h"

#include <map>
#include <optional>

namespace quenda::test {
namespace {

constexpr size_t kSector = 2048;

uint32_t Le16(const std::string &s, size_t at)
{
    return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8;
}
uint32_t Le32(const std::string &s, size_t at)
{
    return Le16(s, at) | Le16(s, at + 2) << 16;
}
void PutLe32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(v >> (8 * i));
}
void PutBe32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(v >> (8 * (3 - i)));
}

// ISO 9660: the offset of the directory record named name in the folder whose record is at
// folder. Joliet names are UCS-2, big-endian.
std::optional<size_t> IsoChild(const std::string &image, size_t folder, const std::string &name, bool joliet)
{
    std::string recorded;
    for (char c : name)
        recorded += joliet ? std::string{'\0', c} : std::string{c};
    const size_t begin = Le32(image, folder + 2) * kSector;
    const size_t end = begin + Le32(image, folder + 10);
    for (size_t at = begin; at < end && at < image.size();) {
        const uint8_t length = uint8_t(image[at]);
        if (length == 0) {
            at = (at / kSector + 1) * kSector;
            continue;
        }
        if (image.compare(at + 33, uint8_t(image[at + 32]), recorded) == 0)
            return at;
        at += length;
    }
    return std::nullopt;
}

// The record at path below the root of the volume descriptor at sector 16 + descriptor.
size_t IsoRecord(const std::string &image, int descriptor, const std::vector<std::string> &path)
{
    const bool joliet = descriptor > 0;
    size_t record = (16 + size_t(descriptor)) * kSector + 156;
    for (const std::string &name : path) {
        std::optional<size_t> child = IsoChild(image, record, name, joliet);
        if (!child) {
            ADD_FAILURE() << "no ISO record " << name;
            return record;
        }
        record = *child;
    }
    return record;
}

// Points the record at path to the folder at target.
void IsoRepoint(std::string &image, int descriptor, const std::vector<std::string> &path,
                const std::vector<std::string> &target)
{
    const size_t from = IsoRecord(image, descriptor, path);
    const size_t to = IsoRecord(image, descriptor, target);
    PutLe32(image, from + 2, Le32(image, to + 2));
    PutBe32(image, from + 6, Le32(image, to + 2));
    PutLe32(image, from + 10, Le32(image, to + 10));
    PutBe32(image, from + 14, Le32(image, to + 10));
}

// UDF as genisoimage writes it: one partition, short allocation descriptors. The offsets of
// the File Identifier Descriptors of a folder, by name.
struct Udf
{
    explicit Udf(const std::string &image) : m_image(image)
    {
        const uint32_t vds = Le32(image, 256 * kSector + 20);
        uint32_t fsd = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            const size_t d = (vds + i) * kSector;
            if (Le16(image, d) == 5)
                m_partition = Le32(image, d + 188);
            if (Le16(image, d) == 6)
                fsd = Le32(image, d + 252);
        }
        m_root = Le32(image, (m_partition + fsd) * kSector + 404);
    }

    std::map<std::string, size_t> Fids(uint32_t icb) const
    {
        std::map<std::string, size_t> fids;
        const size_t fe = (m_partition + icb) * kSector;
        const bool extended = Le16(m_image, fe) == 266;
        const size_t ads = fe + (extended ? 216 : 176) + Le32(m_image, fe + (extended ? 208 : 168));
        const size_t data = (m_partition + Le32(m_image, ads + 4)) * kSector;
        const size_t length = Le32(m_image, fe + 56);
        for (size_t at = 0; at + 38 <= length;) {
            const size_t fid = data + at;
            const uint8_t nameLength = uint8_t(m_image[fid + 19]);
            const uint32_t implLength = Le16(m_image, fid + 36);
            if (nameLength > 1) // compression id, then the name
                fids[m_image.substr(fid + 38 + implLength + 1, nameLength - 1u)] = fid;
            at += (38 + implLength + nameLength + 3) / 4 * 4;
        }
        return fids;
    }
    uint32_t Icb(size_t fid) const { return Le32(m_image, fid + 24); }

    const std::string &m_image;
    uint32_t m_partition = 0;
    uint32_t m_root = 0;
};

class DamagedDiscTest : public RecorderTest
{
protected:
    // root: n1/{n2/{n3/datei.txt}, a2/}, a1/, with depth folders below n3 when deep.
    std::string Tree(int extraDepth = 0)
    {
        std::string dir = m_dir + "/quelle";
        std::string deep = dir + "/n1/n2/n3";
        for (int i = 0; i < extraDepth; ++i)
            deep += "/t" + std::to_string(i);
        test::Run("mkdir -p '" + deep + "' '" + dir + "/n1/a2' '" + dir + "/a1'");
        WriteFile(dir + "/n1/n2/n3/datei.txt", "Inhalt");
        if (extraDepth > 0)
            WriteFile(deep + "/tief.txt", "Tief");
        return dir;
    }

    std::string Genisoimage(const std::string &options, const std::string &tree)
    {
        const std::string image = m_dir + "/quelle.iso";
        test::Run("genisoimage -quiet " + options + " -V BESCHAEDIGT -o '" + image + "' '" + tree + "' 2>/dev/null");
        return ReadFile(image);
    }

    // Imports the disc in a virtual recorder; the items (to be freed) and the result.
    NERO_ISO_ITEM *Import(const std::string &image, DWORD flags, NERO_IMPORT_DATA_TRACK_RESULT *result)
    {
        const std::string disc = m_dir + "/Platte.disc";
        if (m_device == nullptr) {
            AddVirtualRecorder("Platte", "dvd");
            m_device = Open("Platte");
        }
        WriteFile(disc, image);
        NERO_IMPORT_DATA_TRACK_INFO info{};
        info.nidtiSize = sizeof info;
        *result = NIDTR_GENERIC_ERROR;
        return Api().NeroImportDataTrack(m_device, 0, nullptr, &info, flags, result, nullptr);
    }

    NERO_DEVICEHANDLE m_device = nullptr;
};

const NERO_ISO_ITEM *Child(const NERO_ISO_ITEM *first, const std::string &name)
{
    for (const NERO_ISO_ITEM *item = first; item; item = item->nextItem) {
        if (name == item->longFileName)
            return item;
    }
    return nullptr;
}

TEST_F(DamagedDiscTest, AFolderNamedTwiceOrAnAncestorIsRefusedInEveryFileSystem)
{
    const std::string tree = Tree();
    const std::string plain = Genisoimage("-J", tree);
    const std::string udf = Genisoimage("-udf", tree);
    ASSERT_GT(plain.size(), 20 * kSector);
    ASSERT_GT(udf.size(), 300 * kSector);

    struct Case
    {
        const char *name;
        std::string image;
        DWORD flags;
    };
    std::vector<Case> cases;
    // Joliet's descriptor follows the primary one.
    const std::vector<std::pair<const char *, int>> trees = {{"ISO 9660", 0}, {"Joliet", 1}};
    for (const auto &[name, descriptor] : trees) {
        const bool joliet = descriptor > 0;
        const std::string a1 = joliet ? "a1" : "A1", n1 = joliet ? "n1" : "N1", a2 = joliet ? "a2" : "A2";
        Case twice{name, plain, NIITEF_IMPORT_ISO_ONLY};
        IsoRepoint(twice.image, descriptor, {a1}, {n1});
        cases.push_back(twice);
        Case loop{name, plain, NIITEF_IMPORT_ROCKRIDGE | NIITEF_PREFER_ROCKRIDGE};
        IsoRepoint(loop.image, descriptor, {n1, a2}, {});
        cases.push_back(loop);
    }
    {
        Case twice{"UDF", udf, NIITEF_IMPORT_UDF};
        Udf volume(twice.image);
        const std::map<std::string, size_t> root = volume.Fids(volume.m_root);
        PutLe32(twice.image, root.at("a1") + 24, volume.Icb(root.at("n1")));
        cases.push_back(twice);
        Case loop{"UDF", udf, NIITEF_IMPORT_UDF};
        PutLe32(loop.image, volume.Fids(volume.Icb(root.at("n1"))).at("a2") + 24, volume.m_root);
        cases.push_back(loop);
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NERO_IMPORT_DATA_TRACK_RESULT result;
        NERO_ISO_ITEM *items = Import(c.image, c.flags, &result);
        EXPECT_EQ(items, nullptr);
        EXPECT_EQ(result, NIDTR_INVALID_FS);
        EXPECT_NE(ErrorLog().find("mehrfach eingetragen"), std::string::npos) << ErrorLog();
        Api().NeroFreeIsoItemTree(items);
        Api().NeroClearErrors();
    }

    // The discs as written import whole.
    for (const auto &[image, flags] :
         {std::pair{plain, DWORD(NIITEF_IMPORT_ISO_ONLY)}, {udf, DWORD(NIITEF_IMPORT_UDF)}}) {
        NERO_IMPORT_DATA_TRACK_RESULT result;
        NERO_ISO_ITEM *items = Import(image, flags, &result);
        ASSERT_NE(items, nullptr) << ErrorLog();
        EXPECT_EQ(result, NIDTR_NO_ERROR);
        const NERO_ISO_ITEM *n1 = Child(items, "n1");
        ASSERT_NE(n1, nullptr);
        const NERO_ISO_ITEM *n2 = Child(n1->subDirFirstItem, "n2");
        ASSERT_NE(n2, nullptr);
        EXPECT_NE(Child(n2->subDirFirstItem, "n3"), nullptr);
        EXPECT_NE(Child(n1->subDirFirstItem, "a2"), nullptr);
        EXPECT_NE(Child(items, "a1"), nullptr);
        Api().NeroFreeIsoItemTree(items);
    }
}

// Rock Ridge moves folders below the eighth level into rr_moved and leaves a link where they
// were: the folder is listed twice on purpose, and the disc imports with it at its real place.
TEST_F(DamagedDiscTest, RockRidgeRelocatedFoldersAreNotTakenForDamage)
{
    const std::string image = Genisoimage("-R", Tree(8));
    NERO_IMPORT_DATA_TRACK_RESULT result;
    NERO_ISO_ITEM *items = Import(image, NIITEF_IMPORT_ROCKRIDGE | NIITEF_PREFER_ROCKRIDGE, &result);
    ASSERT_NE(items, nullptr) << ErrorLog();
    const NERO_ISO_ITEM *folder = items;
    for (const char *name : {"n1", "n2", "n3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"}) {
        folder = Child(folder, name);
        ASSERT_NE(folder, nullptr) << name;
        folder = folder->subDirFirstItem;
    }
    const NERO_ISO_ITEM *file = Child(folder, "tief.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->dataLength, 4);
    Api().NeroFreeIsoItemTree(items);
}

// On a disc without a table of contents the sessions are found by following their ISO 9660
// headers. A header whose size does not move the chain on (here 0 blocks) must not keep the
// library reading for ever: the disc reads as one session, with a warning.
TEST_F(DamagedDiscTest, ASessionChainThatDoesNotAdvanceReadsAsOneSession)
{
    const std::string tree = m_dir + "/gross";
    test::Run("mkdir -p '" + tree + "' && head -c 200000 /dev/urandom > '" + tree + "/daten.bin'");
    std::string image = Genisoimage("-R", tree);
    ASSERT_GT(Le32(image, 16 * kSector + 80), 64u);
    std::string head = image.substr(16 * kSector, kSector);
    PutLe32(head, 80, 0);
    PutBe32(head, 84, 0);
    image.replace(48 * kSector, kSector, head);

    NERO_IMPORT_DATA_TRACK_RESULT result;
    NERO_ISO_ITEM *items = Import(image, NIITEF_IMPORT_ISO_ONLY, &result);
    EXPECT_NE(items, nullptr) << ErrorLog();
    EXPECT_EQ(result, NIDTR_NO_ERROR);
    EXPECT_NE(Child(items, "daten.bin"), nullptr);
    Api().NeroFreeIsoItemTree(items);
    NERO_CD_INFO *info = Api().NeroGetCDInfo(m_device, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ncdiNumTracks, 1u);
    Api().NeroFreeMem(info);
    EXPECT_NE(ErrorLog().find("als eine einzige Session gelesen"), std::string::npos) << ErrorLog();
}

} // namespace
} // namespace quenda::test
