/*
 * Builds and parses the outer layer of TrueType font files: the 12-byte header, the 16-byte table
 * directory entries and the checksums. WriteTrueType sorts the tables by tag and writes a
 * directory entry for each table with its checksum, offset and length. It then appends the tables,
 * padded to four bytes, and patches the head table's checkSumAdjustment from the sum of the whole
 * file. ReadTrueTypeTables checks the header and the bounds of each entry, and returns views into
 * the caller's buffer, which must outlive the map.
 */
#include "text_pdf/truetype_file.h"

#include <algorithm>

namespace qm {

namespace {

// Adds up big-endian 32-bit words, wrapping modulo 2^32; a length that is not a multiple of four
// sums as if zero-padded, because ReadBigEndian reads 0 past the end.
std::uint32_t CheckSum(const std::string& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        sum += ReadBigEndian(table, i, 4);
    }
    return sum;
}

} // namespace

// Bytes 12 34 read at 0 with size 4 give 0x12340000, the missing bytes counting as zero low-order
// bytes.
std::uint32_t ReadBigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k) {
        value = (value << 8) | (at + k < bytes.size() ? static_cast<unsigned char>(bytes[at + k]) : 0U);
    }
    return value;
}

std::string WriteTrueType(std::vector<std::pair<std::string, std::string>> tables) {
    // Pairs sort by tag first, giving the ascending tag order that the directory's search fields
    // assume.
    std::sort(tables.begin(), tables.end());
    const auto count = static_cast<std::uint16_t>(tables.size());
    // The loop finds the largest power of two not above the count: 10 tables give power 8 and log
    // 3, hence searchRange 128, entrySelector 3 and rangeShift 160 - 128 = 32.
    std::uint16_t power = 1;
    std::uint16_t log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    BigEndian directory;
    directory.U32(0x00010000).U16(count).U16(power * 16).U16(log).U16(count * 16 - power * 16);
    std::size_t offset = 12 + 16 * tables.size();
    std::string body;
    std::size_t headOffset = 0;
    for (auto& [tag, table] : tables) {
        if (tag == "head") {
            headOffset = offset;
            // Summed as zero; set once the whole font is known.
            table.replace(8, 4, 4, '\0');
        }
        directory.U32(ReadBigEndian(tag, 0, 4));
        directory.U32(CheckSum(table))
            .U32(static_cast<std::uint32_t>(offset))
            .U32(static_cast<std::uint32_t>(table.size()));
        // Padding comes after the length is recorded, so the directory holds the unpadded length
        // while the next offset stays four-byte aligned.
        table.resize((table.size() + 3) / 4 * 4, '\0');
        body += table;
        offset += table.size();
    }
    std::string font = directory.Take() + body;
    // The whole font sums to the magic number once the head table says by how much it would not.
    const std::uint32_t adjustment = 0xB1B0AFBA - CheckSum(font);
    for (int k = 0; k < 4; ++k) {
        font[headOffset + 8 + static_cast<std::size_t>(k)] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
    }
    return font;
}

std::map<std::string, std::string_view> ReadTrueTypeTables(std::string_view font) {
    std::map<std::string, std::string_view> tables;
    // Accepts sfnt version 0x00010000 or the tag "true"; anything else gives an empty map.
    if (ReadBigEndian(font, 0, 4) != 0x00010000 && font.substr(0, 4) != "true") {
        return tables;
    }
    const std::uint32_t count = ReadBigEndian(font, 4, 2);
    // The whole directory must fit in the file before any entry is read.
    if (12 + 16 * static_cast<std::size_t>(count) > font.size()) {
        return {};
    }
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(n);
        const std::size_t offset = ReadBigEndian(font, entry + 8, 4);
        const std::size_t length = ReadBigEndian(font, entry + 12, 4);
        // Comparing length against size - offset keeps offset + length from overflowing; a single
        // bad entry discards every table.
        if (offset > font.size() || length > font.size() - offset) {
            return {};
        }
        // The stored checksum is not checked, and for a repeated tag emplace keeps the first
        // entry.
        tables.emplace(std::string(font.substr(entry, 4)), font.substr(offset, length));
    }
    return tables;
}

} // namespace qm
