/*
 * Parses the convert command's words into ConvertOptions and writes them back as the argument list
 * of a render process. ParseConvertOptions reads the options in any order and collects the rest as
 * paths. It then checks the combinations and chooses between the batch form (--output-dir) and the
 * two-path form, where the output's ending sets the kind. ConvertArguments writes the two-path
 * form again, adding the row lists and page folder that split a book among processes. OneLine and
 * ReportConversionResult turn a conversion's result into messages on standard error and an exit
 * status.
 */
#include "cli/convert_options.h"

#include "book/string_fields.h"
#include "jpeg2pdf2/jpeg2pdf2.h"

#include <charconv>
#include <filesystem>
#include <iostream>

namespace qm::cli {

// RunConvert prints this whenever parsing gives nothing. ParseConvertOptions gives nothing without
// a message of its own when paths are missing or wrong in number, leaving this text to explain.
const char* const kConvertUsage =
    "usage: quillmark-cli convert BOOK.epub OUT.pdf|OUT.jpg [OPTIONS]\n"
    "       quillmark-cli convert --output-dir DIR [--jpg] [--from LIST] [BOOK.epub...] [OPTIONS]\n"
    "options: --replace|--no-replace --timeout SECONDS --width PX --height PX --scale F\n"
    "         --quality Q --scripts --searchable\n"
    "         --text [--paper A4|Letter|chapter] --jobs N --quiet\n"
    "with --output-dir: --from LIST --shard K/N --skip-existing --report FILE.jsonl\n";

namespace {

// Reads the whole number after an option into `value`; false (with a message) when it is missing, not a
// number or outside [least, most].
bool ReadNumber(const std::vector<std::string>& args, std::size_t& i, int least, int most, int& value) {
    const std::string& option = args[i];
    // The option word is kept before `i` moves onto the value; a missing value reads as "" and is
    // reported as such.
    const std::string text = i + 1 < args.size() ? args[++i] : "";
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // "--width 50" parses but is below 100, so the message reads "from 100 to 16384, not "50""; a
    // value too large for int fails in from_chars.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value < least || value > most) {
        std::cerr << "quillmark-cli convert: " << option << " takes a whole number from " << least << " to " << most
                  << ", not \"" << text << "\"\n";
        return false;
    }
    return true;
}

bool ReadRows(const std::string& text, std::vector<std::int32_t>& rows) {
    // Rows are comma-separated whole numbers of at least 1: "3,5" gives 3 and 5, while "", ",3",
    // "3,,5" and "0" fail, and a trailing comma as in "3," is accepted. Rows are appended, so an
    // option given twice adds to its list.
    for (std::size_t at = 0; at < text.size();) {
        std::int32_t row = 0;
        const auto parsed = std::from_chars(text.data() + at, text.data() + text.size(), row);
        if (parsed.ec != std::errc() || row < 1) {
            return false;
        }
        rows.push_back(row);
        // `at` moves past the number; the character after it must be a comma, which is then
        // skipped.
        at = static_cast<std::size_t>(parsed.ptr - text.data());
        if (at < text.size() && text[at++] != ',') {
            return false;
        }
    }
    return !rows.empty();
}

std::optional<PaperKind> PaperNamed(const std::string& name) {
    // Only these spellings are taken: "A4" or "a4", "Letter" or "letter", and lowercase "chapter".
    if (name == "A4" || name == "a4") {
        return PaperKind::A4;
    }
    if (name == "Letter" || name == "letter") {
        return PaperKind::Letter;
    }
    if (name == "chapter") {
        return PaperKind::Chapter;
    }
    return std::nullopt;
}

// The names ParseConvertOptions accepts, written back for ConvertArguments; A4 falls through to
// the closing return.
const char* PaperName(PaperKind paper) {
    switch (paper) {
    case PaperKind::Letter:
        return "Letter";
    case PaperKind::Chapter:
        return "chapter";
    case PaperKind::A4:
        break;
    }
    return "A4";
}

} // namespace

std::optional<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& args) {
    ConvertOptions options;
    std::vector<std::string> paths;
    bool text = false;
    bool jpg = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // The last of --replace and --no-replace wins.
        if (word == "--replace" || word == "--no-replace") {
            options.replace = word == "--replace";
        } else if (word == "--scripts") {
            options.scripts = true;
        } else if (word == "--searchable") {
            options.searchable = true;
        } else if (word == "--quiet") {
            options.quiet = true;
        } else if (word == "--tell") {
            options.tell = true;
        } else if (word == "--text") {
            text = true;
        } else if (word == "--jpg") {
            jpg = true;
        } else if (word == "--paper") {
            // An option with a value takes the next word whatever it is, so "--paper --quiet"
            // reports "--quiet" as a bad paper.
            const std::string name = i + 1 < args.size() ? args[++i] : "";
            const std::optional<PaperKind> paper = PaperNamed(name);
            if (!paper) {
                std::cerr << "quillmark-cli convert: --paper takes A4, Letter or chapter, not \"" << name << "\"\n";
                return std::nullopt;
            }
            options.paper = *paper;
        } else if (word == "--output-dir") {
            options.outputDir = i + 1 < args.size() ? args[++i] : "";
            if (options.outputDir.empty()) {
                std::cerr << "quillmark-cli convert: --output-dir takes a folder\n";
                return std::nullopt;
            }
        } else if (word == "--from" || word == "--report") {
            std::string& value = word == "--from" ? options.from : options.report;
            value = i + 1 < args.size() ? args[++i] : "";
            if (value.empty()) {
                std::cerr << "quillmark-cli convert: " << word << " takes a file name\n";
                return std::nullopt;
            }
        } else if (word == "--shard") {
            std::string problem;
            // ParseShard fills `problem` with the message when it rejects the text.
            options.shard = ParseShard(i + 1 < args.size() ? args[++i] : "", problem);
            if (!options.shard) {
                std::cerr << "quillmark-cli convert: " << problem << "\n";
                return std::nullopt;
            }
        } else if (word == "--skip-existing") {
            options.skipExisting = true;
        } else if (word == "--rows" || word == "--words-elsewhere" || word == "--words-only") {
            std::vector<std::int32_t>& rows = word == "--rows"              ? options.rows
                                              : word == "--words-elsewhere" ? options.wordsElsewhere
                                                                            : options.wordsOnly;
            if (i + 1 >= args.size() || !ReadRows(args[++i], rows)) {
                std::cerr << "quillmark-cli convert: " << word << " takes row numbers separated by commas\n";
                return std::nullopt;
            }
        } else if (word == "--pages") {
            // --pages takes an empty value without complaint, leaving pageFolder empty.
            options.pageFolder = i + 1 < args.size() ? args[++i] : "";
        } else if (word == "--timeout") {
            if (!ReadNumber(args, i, 1, 24 * 3600, options.timeoutSeconds)) {
                return std::nullopt;
            }
        } else if (word == "--width") {
            if (!ReadNumber(args, i, 100, 16384, options.width)) {
                return std::nullopt;
            }
        } else if (word == "--height") {
            if (!ReadNumber(args, i, 100, 16384, options.height)) {
                return std::nullopt;
            }
        } else if (word == "--scale") {
            const std::string value = i + 1 < args.size() ? args[++i] : "";
            const auto parsed = std::from_chars(value.data(), value.data() + value.size(), options.scale);
            // Written as !(scale >= 1) so that a parsed "nan", which fails every comparison, is
            // refused too.
            if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() || !(options.scale >= 1) ||
                options.scale > 4) {
                std::cerr << "quillmark-cli convert: --scale takes a number from 1 to 4, not \"" << value << "\"\n";
                return std::nullopt;
            }
        } else if (word == "--quality") {
            if (!ReadNumber(args, i, 1, 100, options.quality)) {
                return std::nullopt;
            }
        } else if (word == "--jobs") {
            if (!ReadNumber(args, i, 1, 64, options.jobs)) {
                return std::nullopt;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            std::cerr << "quillmark-cli convert: unknown option \"" << word << "\"\n";
            return std::nullopt;
        } else {
            paths.push_back(word);
        }
    }
    // Batch options without --output-dir are an error. The check runs after the loop, so the order
    // of words on the command line does not matter.
    const bool batch = !options.from.empty() || options.shard || options.skipExisting || !options.report.empty();
    if (batch && options.outputDir.empty()) {
        std::cerr << "quillmark-cli convert: --from, --shard, --skip-existing and --report go with --output-dir\n";
        return std::nullopt;
    }
    if (options.skipExisting && options.replace) {
        std::cerr << "quillmark-cli convert: --skip-existing keeps existing outputs; it does not go with --replace\n";
        return std::nullopt;
    }
    // This check is on the flags. In the two-path form a .jpg output with --searchable is also
    // refused further down.
    if (options.searchable && (text || jpg)) {
        std::cerr << "quillmark-cli convert: --searchable puts the words under a picture PDF's pages; it does not go "
                     "with --text or --jpg\n";
        return std::nullopt;
    }
    if (!options.outputDir.empty()) {
        // The batch form needs at least one book, from paths or from --from; without any, the
        // caller prints the usage.
        if (paths.empty() && options.from.empty()) {
            return std::nullopt;
        }
        options.books = paths;
        // --text wins over --jpg here, and the pair is refused just below.
        options.kind = text ? ConversionKind::TextPdf : jpg ? ConversionKind::Jpg : ConversionKind::Pdf;
        if (text && jpg) {
            std::cerr << "quillmark-cli convert: --text makes a PDF; it does not go with --jpg\n";
            return std::nullopt;
        }
        return options;
    }
    // The two-path form wants exactly the book and the output.
    if (paths.size() != 2) {
        return std::nullopt;
    }
    options.books = {paths[0]};
    options.out = paths[1];
    // The ending is matched without regard to case, so "OUT.PDF" and "out.Jpeg" both work; with a
    // PDF ending, --text picks the text PDF.
    if (EndsWithIgnoringCase(options.out, ".pdf")) {
        options.kind = text ? ConversionKind::TextPdf : ConversionKind::Pdf;
    } else if (EndsWithIgnoringCase(options.out, ".jpg") || EndsWithIgnoringCase(options.out, ".jpeg")) {
        options.kind = ConversionKind::Jpg;
        if (options.searchable) {
            std::cerr << "quillmark-cli convert: --searchable makes a PDF; the output must end in .pdf\n";
            return std::nullopt;
        }
        if (text) {
            std::cerr << "quillmark-cli convert: --text makes a PDF; the output must end in .pdf\n";
            return std::nullopt;
        }
    } else {
        std::cerr << "quillmark-cli convert: the output must end in .pdf, .jpg or .jpeg: \"" << options.out << "\"\n";
        return std::nullopt;
    }
    return options;
}

std::vector<std::string> ConvertArguments(const ConvertOptions& options, const std::string& book,
                                          const std::string& out) {
    // The first nine words are always written, replace setting included, so these settings always
    // reach the render process explicitly.
    std::vector<std::string> words = {book,
                                      out,
                                      options.replace ? "--replace" : "--no-replace",
                                      "--timeout",
                                      std::to_string(options.timeoutSeconds),
                                      "--width",
                                      std::to_string(options.width),
                                      "--height",
                                      std::to_string(options.height)};
    // Scale and quality are written only when they differ from 1 and 100. to_chars gives the
    // shortest text that reads back exactly, so 1.5 becomes "1.5".
    if (options.scale != 1.0) {
        char digits[32];
        const auto written = std::to_chars(digits, digits + sizeof digits, options.scale);
        words.insert(words.end(), {"--scale", std::string(digits, written.ptr)});
    }
    if (options.quality != 100) {
        words.insert(words.end(), {"--quality", std::to_string(options.quality)});
    }
    if (options.scripts) {
        words.push_back("--scripts");
    }
    if (options.searchable) {
        words.push_back("--searchable");
    }
    if (options.quiet) {
        words.push_back("--quiet");
    }
    if (options.kind == ConversionKind::TextPdf) {
        words.insert(words.end(), {"--text", "--paper", PaperName(options.paper)});
    }
    // Each non-empty row list is joined with commas, as ReadRows reads it: rows 3, 5 and 8 become
    // "--rows 3,5,8".
    for (const auto& [option, rows] :
         {std::pair<const char*, const std::vector<std::int32_t>*>{"--rows", &options.rows},
          {"--words-elsewhere", &options.wordsElsewhere},
          {"--words-only", &options.wordsOnly}}) {
        if (!rows->empty()) {
            std::string list;
            for (const std::int32_t row : *rows) {
                list += (list.empty() ? "" : ",") + std::to_string(row);
            }
            words.insert(words.end(), {option, list});
        }
    }
    if (!options.pageFolder.empty()) {
        words.insert(words.end(), {"--pages", options.pageFolder});
    }
    return words;
}

// Turns carriage returns into line feeds and drops leading line breaks, so "\r\nCannot open"
// becomes "Cannot open"; an empty text or one of only breaks gives "".
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r') {
            c = '\n';
        }
    }
    const std::size_t start = text.find_first_not_of('\n');
    return start == std::string::npos ? std::string() : text.substr(start);
}

int ReportConversionResult(const ConversionResult& result) {
    auto say = [](const std::string& text) { std::cerr << "quillmark-cli convert: " << OneLine(text) << "\n"; };
    if (!result.error.empty()) {
        say(result.error);
    }
    for (const MissingChapter& chapter : result.missing) {
        say("chapter \"" + chapter.title + "\" (row " + std::to_string(chapter.row) +
            ") has no page: " + chapter.reason);
    }
    // The two PDF outcomes each get their own message, and an abort adds its cause when there is
    // one.
    if (result.pdfResult == pdfNoFiles) {
        say("No files existing!");
    } else if (result.pdfResult == pdfAborted) {
        say("Aborted!" + (result.pdfCause.empty() ? std::string() : " " + result.pdfCause));
    }
    if (result.kept > 0) {
        say("kept " + std::to_string(result.kept) +
            " existing file(s) instead of their chapters; --replace overwrites them");
    }
    // The incomplete-book note is shown only when pages were written under the other name and, for
    // a PDF, the document was finished.
    if (!result.incompleteOutput.empty() && !result.written.empty() &&
        (result.kind == ConversionKind::Jpg || result.pdfResult == pdfDone)) {
        std::error_code ec;
        if (result.kind == ConversionKind::Jpg) {
            say("wrote " + std::to_string(result.written.size()) + " pages named after " + result.incompleteOutput +
                ", since the book is incomplete; no page named after " + result.output + " was written or replaced");
        } else {
            // The existence check tells whether an earlier file at the full name was left in place
            // or there was none.
            say("wrote " + result.incompleteOutput + ", named so since the book is incomplete; " + result.output +
                (std::filesystem::exists(result.output, ec) ? " was left as it was" : " was not written"));
        }
    }
    // Only a complete result with nothing kept reports the output and returns 0; every other
    // outcome returns 1.
    if (result.Complete() && result.kept == 0) {
        say("wrote " + result.output);
        return 0;
    }
    return 1;
}

} // namespace qm::cli
