/*
 * Reads and writes PDF ToUnicode CMaps, the maps from a font's character codes to UTF-16 text.
 * ReadToUnicode first splits the CMap into tokens. It then walks those tokens for bfchar pairs and
 * bfrange triples, expanding each range code by code with a big-endian increment. The hex helpers
 * turn a token's digits into code bytes or UTF-16 units. WriteToUnicode goes the other way: it
 * writes every entry as a bfchar line, in blocks, after a fixed header that declares a two-byte
 * code space.
 */
#include "text_pdf/to_unicode.h"

#include <string_view>
#include <vector>

namespace qm {

namespace {

// The number that the hex digits of `hex` spell (a digit that is none counts as 0).
unsigned HexNumber(std::string_view hex) {
    // Digits accumulate most significant first, so "4A" gives 4 * 16 + 10 = 74.
    unsigned value = 0;
    for (const char c : hex) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : 0;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// Two hex digits make each byte, so "41FF" gives the bytes 0x41 and 0xFF; an odd last digit is
// dropped.
std::string HexBytes(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(HexNumber(hex.substr(i, 2))));
    }
    return bytes;
}

// Four hex digits make each UTF-16 unit, so "00410042" gives u"AB"; fewer than four leftover
// digits are dropped, and a surrogate pair written as eight digits stays two units.
std::u16string HexUnits(std::string_view hex) {
    std::u16string units;
    for (std::size_t i = 0; i + 3 < hex.size(); i += 4) {
        units.push_back(static_cast<char16_t>(HexNumber(hex.substr(i, 4))));
    }
    return units;
}

// The cast to unsigned char keeps a byte such as 0xE9 from sign-extending before the shift and
// mask.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

} // namespace

CodeTexts ReadToUnicode(const std::string& cmap) {
    // Tokens: hex strings (as "<...>"), "[", "]" and words; dictionaries' "<<" and ">>" are words.
    std::vector<std::string> tokens;
    // Whitespace separates tokens, a single '<' opens a hex string that runs to the next '>', and
    // any other run ends at whitespace, '<', '[' or ']'; an unclosed hex string stops the scan,
    // keeping the tokens read so far.
    for (std::size_t at = 0; at < cmap.size();) {
        const char c = cmap[at];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++at;
        } else if (c == '<' && cmap.compare(at, 2, "<<") != 0) {
            const std::size_t close = cmap.find('>', at);
            if (close == std::string::npos) {
                break;
            }
            tokens.push_back(cmap.substr(at, close - at + 1));
            at = close + 1;
        } else if (c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++at;
        } else {
            const std::size_t end = cmap.find_first_of(" \n\r\t<[]", at + 1);
            tokens.push_back(cmap.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? cmap.size() : end;
        }
    }
    // The bound check lets the loops below probe one or two tokens ahead without indexing past the
    // end.
    const auto isHex = [&tokens](std::size_t i) { return i < tokens.size() && tokens[i].front() == '<'; };
    const auto hex = [&tokens](std::size_t i) { return std::string_view(tokens[i]).substr(1, tokens[i].size() - 2); };
    CodeTexts map;
    // The code after `code`, as a big-endian number of its length; empty past the last.
    const auto next = [](std::string code) {
        // Trailing 0xFF bytes roll over to 0 and carry into the byte before, so 00 FF becomes 01
        // 00; FF FF has nowhere to carry and gives the empty string, which ends the range loops.
        std::size_t i = code.size();
        while (i > 0 && static_cast<unsigned char>(code[i - 1]) == 0xFF) {
            code[--i] = 0;
        }
        if (i == 0) {
            return std::string();
        }
        code[i - 1] = static_cast<char>(static_cast<unsigned char>(code[i - 1]) + 1);
        return code;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "beginbfchar") {
            // The section ends at the first token that does not start a pair of hex strings,
            // usually endbfchar; a code seen again overwrites its earlier text.
            for (++i; isHex(i) && isHex(i + 1); i += 2) {
                map[HexBytes(hex(i))] = HexUnits(hex(i + 1));
            }
        } else if (tokens[i] == "beginbfrange") {
            // Each entry is a low code, a high code and either a hex destination or an array, so a
            // third token must exist before it is read.
            for (++i; isHex(i) && isHex(i + 1) && i + 2 < tokens.size();) {
                std::string code = HexBytes(hex(i));
                const std::string high = HexBytes(hex(i + 1));
                // Equal lengths make the std::string comparisons below, which compare bytes as
                // unsigned, order codes as big-endian numbers.
                if (code.size() != high.size() || code.empty()) {
                    break;
                }
                if (isHex(i + 2)) {
                    // Onto consecutive text.
                    std::u16string text = HexUnits(hex(i + 2));
                    // Low <0041>, high <0043> onto <0061> maps 0x41, 0x42 and 0x43 to 'a', 'b' and
                    // 'c', since only the last UTF-16 unit is incremented; the guard caps a range
                    // at 65536 codes.
                    for (int guard = 0; !code.empty() && code <= high && !text.empty() && guard < 65536; ++guard) {
                        map[code] = text;
                        ++text.back();
                        code = next(code);
                    }
                    i += 3;
                } else if (tokens[i + 2] == "[") {
                    // Onto a text each.
                    for (i += 3; isHex(i); ++i) {
                        // Array elements past the high code are still read and skipped, so the
                        // index ends after the array either way.
                        if (!code.empty() && code <= high) {
                            map[code] = HexUnits(hex(i));
                            code = next(code);
                        }
                    }
                    i += i < tokens.size() && tokens[i] == "]" ? 1 : 0;
                } else {
                    // A third token that is neither hex nor '[' ends this bfrange section.
                    break;
                }
            }
        }
    }
    return map;
}

std::string WriteToUnicode(const CodeTexts& codes) {
    // The code space is declared as <0000> to <FFFF>, yet each entry is written with its code's
    // own bytes.
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A block holds at most a hundred entries.
    auto code = codes.begin();
    // An empty map enters no block and gives only the header and trailer; 250 entries give blocks
    // of 100, 100 and 50.
    while (code != codes.end()) {
        std::string block;
        int count = 0;
        for (; code != codes.end() && count < 100; ++code, ++count) {
            std::string text;
            // Each unit becomes two bytes, high first, so 'é' (0x00E9) is written as <00E9>.
            for (const char16_t unit : code->second) {
                text += static_cast<char>(unit >> 8);
                text += static_cast<char>(unit & 0xFF);
            }
            block += "<" + Hex(code->first) + "> <" + Hex(text) + ">\n";
        }
        map += std::to_string(count) + " beginbfchar\n" + block + "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

} // namespace qm
