// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace quenda::rec::udf {

namespace {

// One entry per byte value: every File Entry and FID is summed, so bit by bit costs more than
// the rest of the descriptor.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    // Each entry is the CRC of one byte value, put in the top half and run through the eight bit
    // steps below.
    std::array<uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = uint16_t(value << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
        table[value] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

} // namespace

uint16_t Crc16(const uint8_t *data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = uint16_t(crc << 8 ^ kCrcTable[(crc >> 8 ^ data[i]) & 0xFF]);
    return crc;
}

void FinishTag(uint8_t *d, uint16_t id, uint32_t location, size_t bodyLength)
{
    Put16(d, id);
    Put16(d + 2, kTagVersion);
    d[5] = 0;
    Put16(d + 6, 1); // serial number, the same for every descriptor
    Put16(d + 8, Crc16(d + 16, bodyLength));
    Put16(d + 10, uint16_t(bodyLength));
    Put32(d + 12, location);
    // The checksum sums the other fifteen tag bytes, so it has to be computed last, once the CRC
    // and the location are in place; byte 4 itself is skipped.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        if (i != 4)
            sum = uint8_t(sum + d[i]);
    }
    d[4] = sum;
}

namespace {

std::vector<char32_t> DecodeUtf8(std::string_view s)
{
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = uint8_t(s[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        // A sequence cut off by the end of the string fails as well.
        bool ok = extra >= 0 && i + size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cc = uint8_t(s[i + size_t(k)]);
            ok = (cc & 0xC0) == 0x80;
            cp = cp << 6 | (cc & 0x3F);
        }
        if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (extra == 1 && cp < 0x80) ||
                   (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)))
            ok = false;
        // Any bad byte becomes U+FFFD and decoding resumes at the next byte: the overlong C0 80
        // yields two replacement characters, one for C0 (value 0, below 0x80) and one for the lone
        // continuation byte.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

} // namespace

std::string EncodeCs0(std::string_view utf8, bool asciiOnly8)
{
    const auto cps = DecodeUtf8(utf8);
    const char32_t limit = asciiOnly8 ? 0x7F : 0xFF;
    // A single code point above the limit makes the whole name 16-bit; an empty name stays 8-bit
    // and is only the header byte.
    const bool narrow = std::all_of(cps.begin(), cps.end(), [limit](char32_t c) { return c <= limit; });
    std::string out(1, char(narrow ? 8 : 16));
    for (char32_t c : cps) {
        if (narrow) {
            out.push_back(char(c));
            continue;
        }
        auto unit = [&out](char32_t u) {
            // 16-bit units go high byte first.
            out.push_back(char(u >> 8));
            out.push_back(char(u & 0xFF));
        };
        if (c > 0xFFFF) { // outside the BMP: a surrogate pair
            // For U+1F600, subtracting gives 0xF600, which yields the units 0xD83D and 0xDE00.
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::string TruncateCs0(std::string cs0, size_t maxBytes)
{
    if (cs0.size() <= maxBytes)
        return cs0;
    size_t keep = maxBytes;
    if (cs0[0] == 16) {
        // Keeps the header byte plus whole two-byte units: a limit of 30 keeps 29 bytes, that is
        // 14 units.
        keep = 1 + (maxBytes - 1) / 2 * 2;
        // never leave the first half of a surrogate pair
        if (keep >= 3 && (uint8_t(cs0[keep - 2]) & 0xFC) == 0xD8)
            keep -= 2;
    }
    cs0.resize(keep);
    return cs0;
}

void PutDstring(uint8_t *p, size_t fieldLength, std::string_view utf8)
{
    std::memset(p, 0, fieldLength);
    if (utf8.empty())
        return;
    // Non-ASCII labels go 16-bit: some readers mis-decode 8-bit ones.
    const std::string cs0 = TruncateCs0(EncodeCs0(utf8, true), fieldLength - 1);
    std::memcpy(p, cs0.data(), cs0.size());
    // The field's last byte holds the used length; an empty name leaves the whole field zero.
    p[fieldLength - 1] = uint8_t(cs0.size());
}

void PutCharspec(uint8_t *p)
{
    std::memset(p, 0, 64);
    static const char info[] = "OSTA Compressed Unicode";
    // Byte 0 stays zero; the name is written from byte 1 on.
    std::memcpy(p + 1, info, sizeof info - 1);
}

void PutTimestamp(uint8_t *p, const timespec &t)
{
    tm parts{};
    // Times that gmtime_r cannot convert, or whose year lies outside 1 to 9999, are written as the
    // epoch.
    if (!gmtime_r(&t.tv_sec, &parts) || parts.tm_year + 1900 < 1 || parts.tm_year + 1900 > 9999) {
        const time_t epoch = 0;
        gmtime_r(&epoch, &parts);
    }
    const long usec = std::clamp(t.tv_nsec, 0L, 999999999L) / 1000;
    Put16(p, 0x1000); // local time, offset 0 from UTC
    Put16(p + 2, uint16_t(parts.tm_year + 1900));
    p[4] = uint8_t(parts.tm_mon + 1);
    p[5] = uint8_t(parts.tm_mday);
    p[6] = uint8_t(parts.tm_hour);
    p[7] = uint8_t(parts.tm_min);
    // A leap second of 60 is written as 59.
    p[8] = uint8_t(std::min(parts.tm_sec, 59));
    // Microseconds are split into centiseconds, hundreds of microseconds and microseconds: 123456
    // µs gives 12, 34 and 56.
    p[9] = uint8_t(usec / 10000);
    p[10] = uint8_t(usec / 100 % 100);
    p[11] = uint8_t(usec % 100);
}

void PutRegid(uint8_t *p, std::string_view identifier, RegidKind kind)
{
    std::memset(p, 0, 32);
    // The identifier fills bytes 1 to 23 and is cut at 23 bytes; byte 0 and any unused bytes stay
    // zero.
    std::memcpy(p + 1, identifier.data(), std::min<size_t>(identifier.size(), 23));
    uint8_t *suffix = p + 24;
    constexpr uint8_t kOsClassUnix = 4, kOsIdLinux = 5;
    // The suffix from byte 24 on depends on the kind: the revision for Domain, the revision plus
    // OS class and id for Udf, only OS class and id for Implementation, and nothing for Plain.
    switch (kind) {
    case RegidKind::Domain:
        Put16(suffix, kUdfRevision);
        break;
    case RegidKind::Udf:
        Put16(suffix, kUdfRevision);
        suffix[2] = kOsClassUnix;
        suffix[3] = kOsIdLinux;
        break;
    case RegidKind::Implementation:
        suffix[0] = kOsClassUnix;
        suffix[1] = kOsIdLinux;
        break;
    case RegidKind::Plain:
        break;
    }
}

void PutImplementationId(uint8_t *p)
{
    PutRegid(p, "*Quenda", RegidKind::Implementation);
}

void PutShortAd(uint8_t *p, uint32_t length, uint32_t position)
{
    Put32(p, length);
    Put32(p + 4, position);
}

void PutLongAd(uint8_t *p, uint32_t length, uint32_t lbn, uint32_t uniqueId)
{
    Put32(p, length);
    Put32(p + 4, lbn);
    Put16(p + 8, 0); // partition reference
    Put16(p + 10, 0);
    Put32(p + 12, uniqueId);
}

void PutExtentAd(uint8_t *p, uint32_t length, uint32_t location)
{
    Put32(p, length);
    Put32(p + 4, location);
}

} // namespace quenda::rec::udf
