// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Byte-level building blocks of UDF 2.01 / ECMA-167 3rd edition descriptors.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace quenda::rec::udf {

constexpr uint32_t kSector = 2048;
constexpr uint16_t kUdfRevision = 0x0201;
constexpr uint16_t kTagVersion = 3;
// Longest extent that stays a block multiple and below the 2^30 length limit.
constexpr uint64_t kMaxExtent = (uint64_t{1} << 30) - kSector;

enum TagId : uint16_t
{
    kTagPvd = 1,
    kTagAvdp = 2,
    kTagIuvd = 4,
    kTagPd = 5,
    kTagLvd = 6,
    kTagUsd = 7,
    kTagTd = 8,
    kTagLvid = 9,
    kTagFsd = 256,
    kTagFid = 257,
    kTagFe = 261,
};

inline void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t *p, uint32_t v)
{
    Put16(p, uint16_t(v));
    Put16(p + 2, uint16_t(v >> 16));
}
inline void Put64(uint8_t *p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}
inline uint16_t Get16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t *p)
{
    return Get16(p) | uint32_t(Get16(p + 2)) << 16;
}

// CRC-ITU-T (polynomial 0x1021, initial 0), as descriptor tags use it.
uint16_t Crc16(const uint8_t *data, size_t length);

// Fills in the 16-byte tag at d: CRC over the descriptor body of bodyLength bytes, then the
// checksum, which covers the CRC and the location.
void FinishTag(uint8_t *d, uint16_t id, uint32_t location, size_t bodyLength);

// OSTA CS0 d-characters: compression id 8 when every code point fits one byte (or when
// asciiOnly8 is set, only when all are ASCII), else 16 (UTF-16BE). Invalid UTF-8 becomes U+FFFD.
std::string EncodeCs0(std::string_view utf8, bool asciiOnly8 = false);
// Cuts a CS0 string to at most maxBytes without splitting a 16-bit unit.
std::string TruncateCs0(std::string cs0, size_t maxBytes);
// A dstring field of fieldLength bytes; the text is cut to fit.
void PutDstring(uint8_t *p, size_t fieldLength, std::string_view utf8);
// The 64-byte CS0 charspec.
void PutCharspec(uint8_t *p);
// A timestamp in UTC (offset 0) with microseconds.
void PutTimestamp(uint8_t *p, const timespec &t);

enum class RegidKind
{
    Domain,         // suffix: revision + domain flags
    Udf,            // suffix: revision + OS class/identifier
    Implementation, // suffix: OS class/identifier
    Plain,          // zero suffix
};
void PutRegid(uint8_t *p, std::string_view identifier, RegidKind kind);

// The implementation identifier this writer records everywhere.
void PutImplementationId(uint8_t *p);

void PutShortAd(uint8_t *p, uint32_t length, uint32_t position);
void PutLongAd(uint8_t *p, uint32_t length, uint32_t lbn, uint32_t uniqueId = 0);
void PutExtentAd(uint8_t *p, uint32_t length, uint32_t location);

} // namespace quenda::rec::udf
