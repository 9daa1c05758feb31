// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfTestReaders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <udfread/udfread.h>
#include <unistd.h>

namespace quenda::rec::test {

// Collects everything the command writes to stdout. status is the exit code, or -1 if the command
// did not exit normally; if popen fails, the default CommandResult is returned.
CommandResult RunCommand(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each single quote becomes '\'', which closes the quoting, adds an escaped quote and reopens it:
// it's becomes 'it'\''s'.
std::string Quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Writes the stream as a sparse file, skipping every full 2048-byte block of zeros; ftruncate then
// gives the file its full length even if it ends in such blocks. It fails on create, read or write
// errors, or when the byte count differs from stream.Size().
bool WriteImage(ImageStream &stream, const std::string &path, std::string *error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        *error = "cannot create " + path;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    static const char zeros[2048] = {};
    uint64_t written = 0;
    bool ok = true;
    for (;;) {
        const ssize_t got = stream.Read(buffer.data(), buffer.size());
        if (got < 0) {
            *error = stream.Error();
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Blocks are taken in 2048-byte steps within each read, and a final partial block is
        // always written, zeros or not.
        for (ssize_t at = 0; at < got && ok; at += 2048) {
            const size_t n = std::min<size_t>(2048, size_t(got - at));
            if (n == 2048 && std::memcmp(buffer.data() + at, zeros, n) == 0)
                continue;
            // Writes at the absolute offset, so skipped blocks stay holes.
            ok = pwrite(fd, buffer.data() + at, n, off_t(written + uint64_t(at))) == ssize_t(n);
        }
        written += uint64_t(got);
    }
    ok = ok && ftruncate(fd, off_t(written)) == 0;
    ::close(fd);
    if (ok && written != stream.Size()) {
        *error = "stream gave " + std::to_string(written) + " bytes, announced " + std::to_string(stream.Size());
        ok = false;
    }
    return ok;
}

// The key is everything before the first '='; the first occurrence of a key wins, and lines
// without '=' are ignored.
std::map<std::string, std::string> KeyValues(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && values.find(line.substr(0, eq)) == values.end())
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::map<std::string, SevenZipEntry> ListWith7z(const std::string &image, int *status)
{
    // TZ=UTC makes the Modified strings independent of the local time zone.
    const CommandResult r = RunCommand("TZ=UTC 7z l -slt -tudf " + Quote(image) + " 2>&1");
    *status = r.status;
    std::map<std::string, SevenZipEntry> entries;
    // Parsing starts at the dashed separator, so the archive's own Path line above it is not taken
    // as an entry.
    const auto start = r.output.find("----------");
    std::istringstream lines(start == std::string::npos ? std::string() : r.output.substr(start));
    std::string line, path;
    while (std::getline(lines, line)) {
        // Yields the text after key when the line starts with it, nullptr otherwise.
        auto value = [&line](const char *key) -> const char * {
            const size_t n = std::strlen(key);
            return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
        };
        // Property lines belong to the last Path seen; those before any Path are dropped.
        if (const char *v = value("Path = "))
            path = v;
        else if (const char *v = value("Size = "); v && !path.empty())
            entries[path].size = std::strtoull(v, nullptr, 10);
        else if (const char *v = value("Folder = "); v && !path.empty())
            entries[path].folder = *v == '+';
        else if (const char *v = value("Modified = "); v && !path.empty())
            entries[path].modified = v;
    }
    return entries;
}

namespace {

// Deleters that close the libudfread handles on every return path.
struct UdfreadClose
{
    void operator()(udfread *p) const { udfread_close(p); }
};
struct DirClose
{
    void operator()(UDFDIR *p) const { udfread_closedir(p); }
};
struct FileClose
{
    void operator()(UDFFILE *p) const { udfread_file_close(p); }
};
using UdfreadPtr = std::unique_ptr<udfread, UdfreadClose>;

// Fills out with keys such as "/Ordner/innen.txt", descending into folders depth-first and
// skipping "." and "..".
void WalkUdfread(udfread *udf, const std::string &path, std::map<std::string, UdfreadEntry> &out)
{
    std::unique_ptr<UDFDIR, DirClose> dir(udfread_opendir(udf, path.c_str()));
    if (!dir)
        return;
    udfread_dirent entry{};
    while (udfread_readdir(dir.get(), &entry)) {
        const std::string name = entry.d_name;
        if (name == "." || name == "..")
            continue;
        const std::string child = (path == "/" ? "" : path) + "/" + name;
        UdfreadEntry &e = out[child];
        e.folder = entry.d_type == UDF_DT_DIR;
        if (e.folder) {
            WalkUdfread(udf, child, out);
            continue;
        }
        std::unique_ptr<UDFFILE, FileClose> file(udfread_file_open(udf, child.c_str()));
        if (!file)
            continue;
        e.size = uint64_t(udfread_file_size(file.get()));
        // Empty files report firstLba 0.
        e.firstLba = e.size ? udfread_file_lba(file.get(), 0) : 0;
        // Content is read only for files under 1 MiB; larger ones keep an empty content, and a
        // short or failed read shrinks or empties it.
        if (e.size < (1u << 20)) {
            e.content.resize(e.size);
            const ssize_t got = udfread_file_read(file.get(), e.content.data(), e.size);
            e.content.resize(got > 0 ? size_t(got) : 0);
        }
    }
}

} // namespace

// Returns an empty map when the image cannot be opened; volumeId is left untouched when the volume
// has no id.
std::map<std::string, UdfreadEntry> ReadWithUdfread(const std::string &image, std::string *volumeId)
{
    std::map<std::string, UdfreadEntry> entries;
    UdfreadPtr udf(udfread_init());
    if (!udf || udfread_open(udf.get(), image.c_str()) < 0)
        return entries;
    if (const char *id = udfread_get_volume_id(udf.get()))
        *volumeId = id;
    WalkUdfread(udf.get(), "/", entries);
    return entries;
}

// Returns up to length bytes from offset; on open or seek failure it returns a marker text instead
// of data, and a short read returns fewer bytes.
std::string ReadRangeWithUdfread(const std::string &image, const std::string &path, uint64_t offset, size_t length)
{
    UdfreadPtr udf(udfread_init());
    if (!udf || udfread_open(udf.get(), image.c_str()) < 0)
        return "<open failed>";
    std::unique_ptr<UDFFILE, FileClose> file(udfread_file_open(udf.get(), path.c_str()));
    if (!file || udfread_file_seek(file.get(), int64_t(offset), UDF_SEEK_SET) != int64_t(offset))
        return "<seek failed>";
    std::string data(length, '\0');
    const ssize_t got = udfread_file_read(file.get(), data.data(), length);
    data.resize(got > 0 ? size_t(got) : 0);
    return data;
}

namespace {

uint32_t Le32At(const std::string &data, uint64_t offset)
{
    // The caller must make sure four bytes exist at offset.
    const auto *p = reinterpret_cast<const uint8_t *>(data.data() + offset);
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

// Puts a descriptor's tag at another sector: location and checksum (the CRC covers the body only).
void MoveTag(std::string &data, uint64_t offset, uint32_t location)
{
    // Only the location and the checksum change; the CRC covers the body after the tag, which
    // stays the same.
    for (int i = 0; i < 4; ++i)
        data[offset + 12 + i] = char(location >> (8 * i) & 0xFF);
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        if (i != 4)
            sum = uint8_t(sum + uint8_t(data[offset + i]));
    }
    data[offset + 4] = char(sum);
}

} // namespace

// Copies a multi-session disc so that readers looking only at fixed places find the session that
// begins at start: its recognition sectors at 16 to 31, its anchor at 256 and its FSD at block 0
// of its partition. The whole disc is read into memory first.
bool SessionView(const std::string &disc, uint32_t start, const std::string &view, std::string *error)
{
    std::string data;
    {
        FILE *in = std::fopen(disc.c_str(), "rb");
        if (!in) {
            *error = "cannot open " + disc;
            return false;
        }
        char buffer[1 << 16];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            data.append(buffer, got);
        std::fclose(in);
    }
    const uint64_t anchor = (uint64_t(start) + 256) * 2048;
    // The low 16 bits of the first word are the tag id, and 2 marks an anchor.
    if (data.size() < anchor + 2048 || Le32At(data, anchor) % 65536 != 2) {
        *error = "no anchor at session start + 256";
        return false;
    }
    for (uint64_t lba = 16; lba < 32; ++lba)
        data.replace(lba * 2048, 2048, data, (start + lba) * 2048, 2048);
    data.replace(256 * 2048, 2048, data, anchor, 2048);
    // The copied anchor now lies at 256, so its tag location must say 256 or tag checks would
    // fail.
    MoveTag(data, 256 * 2048, 256);
    // The session's file set descriptor, through its logical volume descriptor.
    const uint32_t vds = Le32At(data, anchor + 20);
    uint32_t partitionStart = 0, fsd = UINT32_MAX;
    // At most 16 descriptors are scanned, stopping at the terminator or at the end of the data.
    for (uint32_t i = 0; i < 16 && (uint64_t(vds) + i + 1) * 2048 <= data.size(); ++i) {
        const uint64_t at = (uint64_t(vds) + i) * 2048;
        const uint32_t id = Le32At(data, at) & 0xFFFF;
        if (id == 5)
            partitionStart = Le32At(data, at + 188);
        else if (id == 6)
            fsd = Le32At(data, at + 252);
        else if (id == 8)
            break;
    }
    // A partitionStart of 0 counts as not found, like an fsd still at UINT32_MAX.
    if (partitionStart == 0 || fsd == UINT32_MAX || (uint64_t(partitionStart) + fsd + 1) * 2048 > data.size()) {
        *error = "session descriptors incomplete";
        return false;
    }
    data.replace(uint64_t(partitionStart) * 2048, 2048, data, (uint64_t(partitionStart) + fsd) * 2048, 2048);
    // The FSD now sits at the partition's first block, so its tag gets the partition-relative
    // location 0.
    MoveTag(data, uint64_t(partitionStart) * 2048, 0);
    FILE *out = std::fopen(view.c_str(), "wb");
    bool ok = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    // A failed close counts as a failed write too.
    if (out && std::fclose(out) != 0)
        ok = false;
    if (!ok)
        *error = "cannot write " + view;
    return ok;
}

// Maps each ISO 9660 path to the start block of its first extent as xorriso reports it.
std::map<std::string, uint32_t> IsoLbas(const std::string &image)
{
    // Lines like: File data lba:  0 ,      317 ,        2 ,     3000 , '/big.bin'
    const CommandResult r =
        RunCommand("xorriso -abort_on NEVER -indev " + Quote(image) + " -find / -exec report_lba -- 2>/dev/null");
    std::map<std::string, uint32_t> lbas;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("File data lba:", 0) != 0)
            continue;
        unsigned extent = 0, lba = 0;
        // Only lines for extent index 0 are kept; the example line above yields lbas["/big.bin"] =
        // 317.
        if (std::sscanf(line.c_str(), "File data lba: %u , %u", &extent, &lba) != 2 || extent != 0)
            continue;
        // The path lies between the first and last quote on the line, so quotes inside the name
        // survive.
        const auto open = line.find('\''), close = line.rfind('\'');
        if (open != std::string::npos && close > open)
            lbas[line.substr(open + 1, close - open - 1)] = lba;
    }
    return lbas;
}

} // namespace quenda::rec::test
