/*
 * Runs the convert command. Batches go to ConvertBooks, a single job goes straight to one render
 * process, and otherwise one book's chapter rows are split among several render processes.
 * ConvertShared opens the book here, checks that the output may be written and deals the rows into
 * shares with Shares. RunShares then starts one process per share, follows their output lines
 * through poll, and updates the progress line and the shared ConversionResult. When all processes
 * have ended and nothing was interrupted, PutTogether builds the final output from the pages the
 * shares wrote, and the result is reported.
 */
#include "cli/convert_command.h"

#include "book/book_metadata.h"
#include "book/chapter_facts.h"
#include "book/file_search.h"
#include "book/open_book.h"
#include "cli/batch_convert.h"
#include "cli/convert_options.h"
#include "cli/private_folders.h"
#include "cli/progress_line.h"
#include "cli/render_process.h"
#include "cli/words_handover.h"
#include "convert/conversion_lines.h"
#include "convert/conversion_output.h"
#include "convert/output_check.h"
#include "convert/output_names.h"
#include "view/chapter_display.h"
#include "view/document_type.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

namespace qm::cli {

namespace {

namespace fs = std::filesystem;

// A book opened here, without the engine: its rows, its files and its metadata.
struct OpenedBook {
    // The book is opened into its working folder, and its root holds the page folder the shares
    // write into.
    PrivateFolders folders;
    ReaderState state;
    TableOfContents toc;
    BookDocuments documents;
};

// The rows of each share, round the shares in turn. A text PDF prints each file once, so its rows go by file.
std::vector<std::vector<std::int32_t>> Shares(const TableOfContents& toc, ConversionKind kind, int count) {
    const std::vector<std::int32_t> rows = toc.ChapterRows();
    std::vector<std::vector<std::int32_t>> shares(static_cast<std::size_t>(count));
    std::map<std::string, std::size_t> shareOfFile;
    // `next` is the share the next new unit goes to, cycling 0, 1, … count-1.
    std::size_t next = 0;
    for (const std::int32_t row : rows) {
        std::size_t share = next;
        if (kind == ConversionKind::TextPdf) {
            // For a text PDF the first row of a file fixes that file's share and moves `next` on,
            // and later rows of the file join it. With files a, a, b, c and two shares, the rows
            // go to shares 0, 0, 1, 0.
            const auto [place, fresh] = shareOfFile.emplace(toc.Row(row).link.file, next);
            share = place->second;
            next = fresh ? (next + 1) % shares.size() : next;
        } else {
            next = (next + 1) % shares.size();
        }
        shares[share].push_back(row);
    }
    // Empty shares are dropped, since there may be fewer rows or files than processes: three rows
    // with 8 jobs give three shares.
    std::erase_if(shares, [](const std::vector<std::int32_t>& share) { return share.empty(); });
    return shares;
}

// The words of a searchable conversion's rows that another share than the capturing one reads: none where
// the shares outnumber the cores (no core is left idle), nor where the book's scripts run (a page loaded twice
// might not be the same page twice).
std::vector<WordsHandover> WordsHandovers(const ConvertOptions& options, const OpenedBook& opened,
                                          const std::vector<std::vector<std::int32_t>>& shares) {
    if (!options.searchable || options.kind != ConversionKind::Pdf || options.scripts ||
        shares.size() > std::thread::hardware_concurrency()) {
        return {};
    }
    // Each row is weighed by the size of its chapter's source file; an as-is document, or a size
    // that cannot be read, weighs 0.
    return PlanWordsHandovers(shares, [&opened](std::int32_t row) -> std::uint64_t {
        const std::string source = ChapterSource(opened.state, opened.toc.Row(row).link.file);
        const auto facts = opened.state.chapterFacts.find(FactsKey(source));
        if (DocumentTypeOf(source, facts == opened.state.chapterFacts.end() ? "" : facts->second.mediaType) ==
            DocumentType::AsItIs) {
            return 0;
        }
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(source, ec);
        return ec ? 0 : size;
    });
}

// Runs the shares of one book side by side and gathers what they did into `result`.
void RunShares(const ConvertOptions& options, const std::string& program, const std::string& book,
               const OpenedBook& opened, const std::vector<std::vector<std::int32_t>>& shares,
               const std::string& pageFolder, ConversionResult& result) {
    const std::vector<WordsHandover> handovers = WordsHandovers(options, opened, shares);
    std::vector<std::unique_ptr<RenderProcess>> processes;
    for (std::size_t n = 0; n < shares.size(); ++n) {
        // Each share runs with a copy of the options narrowed to its rows. The copy is quiet,
        // because progress is drawn here, and it writes its pages into the common page folder.
        ConvertOptions share = options;
        share.rows = shares[n];
        share.quiet = true;
        share.pageFolder = pageFolder;
        // A handover's row goes to --words-elsewhere for the capturing share and to --words-only
        // for the reading share; other shares get neither.
        for (const WordsHandover& handover : handovers) {
            if (handover.capturedBy == n) {
                share.wordsElsewhere.push_back(handover.row);
            } else if (handover.readBy == n) {
                share.wordsOnly.push_back(handover.row);
            }
        }
        processes.push_back(std::make_unique<RenderProcess>(program, ConvertArguments(share, book, result.output)));
    }
    // The shares tell of each chapter they start: each row, or each file of a text PDF.
    std::map<std::string, bool> files;
    int chapters = 0;
    for (const auto& rows : shares) {
        for (const std::int32_t row : rows) {
            // emplace's bool adds 1 only the first time a file is seen, matching how Shares deals
            // text-PDF units; other kinds add 1 for each row.
            chapters +=
                options.kind != ConversionKind::TextPdf || files.emplace(opened.toc.Row(row).link.file, true).second;
        }
    }
    ProgressLine progress(chapters, options.quiet);
    int started = 0;
    std::vector<int> statuses(processes.size(), 0);
    // `open` counts the processes whose output has not ended yet. The loop polls without a timeout
    // until each of them has been waited for.
    for (std::size_t open = processes.size(); open > 0;) {
        std::vector<pollfd> waiting;
        for (const auto& process : processes) {
            waiting.push_back({process->Output(), POLLIN, 0});
        }
        // An interrupted poll (EINTR) is not an error; the loop simply polls again.
        if (::poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("Cannot follow the conversion: ") + std::strerror(errno));
        }
        for (std::size_t n = 0; n < processes.size(); ++n) {
            // poll ignores negative descriptors; such entries, and those with no event, are passed
            // over.
            if (waiting[n].fd < 0 || waiting[n].revents == 0) {
                continue;
            }
            std::vector<std::string> lines;
            const bool more = processes[n]->Read(lines);
            for (const std::string& line : lines) {
                // ReadConversionLine records what a line reports into `result`. A line that starts
                // a chapter advances the progress count, which is kept no higher than `chapters`.
                if (const std::optional<StartedChapter> chapter = ReadConversionLine(line, opened.toc, result)) {
                    progress.Chapter(std::min(++started, chapters), chapter->title);
                }
            }
            // Once a process's output has ended, its exit status is collected and it no longer
            // counts as open.
            if (!more) {
                statuses[n] = processes[n]->Wait();
                --open;
            }
        }
    }
    progress.Finish();
    for (const int status : statuses) {
        // Only the first non-zero status becomes the error. None is set when an error is already
        // recorded or the run was interrupted.
        if (status != 0 && result.error.empty() && !Interrupted()) {
            result.error = "a conversion process ended with status " + std::to_string(status);
        }
    }
    GatherShares(result);
}

// The document of a shared conversion, from the pages its shares wrote (as one process makes it).
void PutTogether(const ConvertOptions& options, const OpenedBook& opened, ConversionResult& result) {
    // Nothing is assembled when a share or the gathering has already failed; the error stays for
    // the report.
    if (!result.error.empty()) {
        return;
    }
    result.scale = options.scale;
    result.searchable = options.searchable && options.kind == ConversionKind::Pdf;
    OutputHooks hooks;
    // Names were checked free before the first chapter; without --replace a file there now came meanwhile.
    hooks.whenTaken = [&options](const std::string&) { return options.replace ? TakenName::Replace : TakenName::Stop; };
    try {
        // A runtime_error from building the output becomes the result's error instead of leaving
        // the command, so ReportConversionResult still reports it.
        MakeOutput(result, opened.state, opened.toc, ReadBookMetadata(opened.documents.XMLDocument2), hooks);
    } catch (const std::runtime_error& error) {
        result.error = error.what();
    }
}

// One book shared among `jobs` processes.
int ConvertShared(const ConvertOptions& options, const std::string& program, int jobs) {
    // Both paths are made absolute before they are checked and passed to the processes.
    const std::string book = fs::absolute(options.books.front()).string();
    const std::string out = fs::absolute(options.out).string();
    std::error_code ec;
    if (!fs::is_regular_file(book, ec)) {
        std::cerr << "quillmark-cli convert: \"" << book << "\" is not a file\n";
        return 1;
    }
    auto opened = std::make_unique<OpenedBook>();
    try {
        OpenBook(book, opened->folders.working(), opened->state, opened->toc, opened->documents);
    } catch (const std::exception& error) {
        std::cerr << "quillmark-cli convert: " << OneLine(error.what()) << "\n";
        return 1;
    }
    // The output check runs over all chapter rows before any process starts, so a refused output
    // costs no rendering.
    if (const std::string refusal = OutputRefusal(options.kind, book, out, options.replace, opened->toc.ChapterRows());
        !refusal.empty()) {
        std::cerr << "quillmark-cli convert: " << refusal << "\n";
        return 1;
    }
    const std::vector<std::vector<std::int32_t>> shares = Shares(opened->toc, options.kind, jobs);
    // A book whose rows make fewer than two shares is converted by one process with the unchanged
    // options.
    if (shares.size() < 2) {
        return RunRenderProcess(program, ConvertArguments(options, book, out));
    }
    const std::string pageFolder = opened->folders.root() + "/pages";
    fs::create_directories(pageFolder);
    ConversionResult result;
    result.kind = options.kind;
    result.started = true;
    result.output = out;
    PassInterruptsOn();
    RunShares(options, program, book, *opened, shares, pageFolder, result);
    // An interrupted run stops before PutTogether, so no output is built from partial pages.
    if (Interrupted()) {
        std::cerr << "quillmark-cli convert: interrupted; nothing was written\n";
        return 1;
    }
    PutTogether(options, *opened, result);
    return ReportConversionResult(result);
}

} // namespace

int RunConvert(const std::vector<std::string>& args) {
    const std::optional<ConvertOptions> options = ParseConvertOptions(args);
    // ConvertArguments writes the row, page and words options for render processes. Given by hand
    // at this level, they get the usage text instead.
    if (!options || !options->rows.empty() || !options->pageFolder.empty() || !options->wordsElsewhere.empty() ||
        !options->wordsOnly.empty()) {
        std::cerr << kConvertUsage;
        return kUsageError;
    }
    const std::string program = RenderProgram();
    if (program.empty()) {
        std::cerr << "quillmark-cli convert: the conversion program quillmark-render is not installed\n";
        return 1;
    }
    // Without --jobs the count is the number of hardware threads, at least 1 because
    // hardware_concurrency may report 0.
    const int jobs =
        options->jobs > 0 ? options->jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    try {
        if (!options->outputDir.empty()) {
            return ConvertBooks(*options, program, jobs);
        }
        if (jobs == 1) {
            // With one job, the command's own arguments go unchanged to a single render process.
            return RunRenderProcess(program, args);
        }
        return ConvertShared(*options, program, jobs);
    } catch (const std::exception& error) {
        std::cerr << "quillmark-cli convert: " << error.what() << "\n";
        return 1;
    }
}

} // namespace qm::cli
