#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// Writes the big-endian numbers of a TrueType table.
class BigEndian {
public:
    BigEndian& U16(std::uint32_t value) {
        bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
        bytes_.push_back(static_cast<char>(value & 0xFF));
        return *this;
    }
    BigEndian& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
    BigEndian& Zeros(std::size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// The big-endian number of `size` bytes (at most 4) at `at` of `bytes`; 0 past its end.
std::uint32_t ReadBigEndian(std::string_view bytes, std::size_t at, std::size_t size);

// A TrueType font file of `tables` (tag and data; written in the order of their tags), with the table directory,
// each table's checksum and the head table's checkSumAdjustment set. A "head" table (of its 54 bytes) must be among
// them.
std::string WriteTrueType(std::vector<std::pair<std::string, std::string>> tables);

// The tables of a TrueType font file by tag, as views into `font`; empty when it is not one (no sfnt version
// of TrueType, or a table that reaches past the file's end).
std::map<std::string, std::string_view> ReadTrueTypeTables(std::string_view font);

} // namespace qm
