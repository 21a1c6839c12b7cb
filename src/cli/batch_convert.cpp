/*
 * Runs a batch of book conversions through a pool of long-lived render processes, one worker per
 * job; each process is handed one book request at a time on its input and heard from on its
 * output. ConvertBooks checks the output folder, gathers the books, drops repeats or takes a
 * shard, and hands them to Batch::Run. Run keeps every idle worker fed through Start and polls the
 * busy ones, passing what they say to Follow. A "done" line, or the end of the process, leads to
 * Finish. Finish gathers the outcome and places staged JPEG pages with PlacePages, then hands the
 * outcome to End, which keeps the totals, prints the book's line and appends it to the report.
 */
#include "cli/batch_convert.h"

#include "cli/batch_report.h"
#include "cli/book_list.h"
#include "cli/book_request.h"
#include "cli/opened_book.h"
#include "cli/pdf_page_count.h"
#include "cli/private_folders.h"
#include "cli/render_process.h"
#include "convert/conversion_lines.h"
#include "convert/output_names.h"
#include "files/output_file.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

namespace qm::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A dangling symbolic link counts as existing too, since symlink_status does not follow it; any
// error gives false.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Copies the file `errors` of a finished process to stderr and removes it; its last message is the reason a
// failed book gives.
std::string PassOnErrors(const std::string& errors) {
    std::ifstream in(errors);
    const std::string prefix = "quillmark-cli convert: ";
    std::string last;
    for (std::string line; std::getline(in, line);) {
        // The book's own line names its output (a page set is written aside first).
        if (line.starts_with(prefix + "wrote ")) {
            continue;
        }
        std::cerr << line << "\n";
        if (line.starts_with(prefix)) {
            last = line.substr(prefix.size());
        }
    }
    std::error_code ec;
    fs::remove(errors, ec);
    return last;
}

// A render process is handed book after book, and renewed after this many: the engine starts once for them
// (its start-up costs about half a second), and whatever one process gathers over a long run goes with it.
constexpr int kBooksPerProcess = 200;

// A book under way and what its render process has told of it so far.
struct Running {
    // Filled in step by step: the output in Start, then time, memory, status, pages and error in
    // Finish and PlacePages.
    BookOutcome outcome;
    // Finish measures the book's seconds from this moment, so the time spent waiting before a
    // worker was free is not counted.
    Clock::time_point started;
    // JPEG pages are rendered into this folder of their own and put in place by this program.
    std::string stage;
    // What the process says on stderr, passed on when it ends.
    std::string errors;
    // Gathered by ReadConversionLine from every line before "done": the pages written, the
    // chapters missing and any error.
    ConversionResult told;
};

// A render process that converts the books it is handed, one at a time.
struct Worker {
    // Null between processes: Follow drops it when its process ends, and Start starts a new one
    // with the next book.
    std::unique_ptr<RenderProcess> process;
    // Set while a book is under way; only then is the worker polled.
    std::optional<Running> book;
    // Books finished by the current process; at kBooksPerProcess its input is closed so that it
    // ends, and the count starts again at 0 with each new process.
    int served = 0;
};

class Batch {
public:
    // Opening the report here throws before any book starts when it cannot be opened.
    Batch(const ConvertOptions& options, std::string program, std::string folder)
        : options_(options), program_(std::move(program)), folder_(std::move(folder)) {
        if (!options.report.empty()) {
            report_.emplace(options.report);
        }
    }

    // Runs `books` (their clashes given) and returns the exit status.
    int Run(const std::vector<std::string>& books, const std::map<std::string, std::string>& clashes, int jobs);

private:
    // Hands `book` to `worker`, or settles it at once (skipped, or failed before any rendering).
    void Start(Worker& worker, const std::string& book, const std::string& clash);
    // Reads what the worker's process says; false once the process has ended.
    bool Follow(Worker& worker);
    // Starts a render process in serve mode, each with its own numbered folder under the private
    // root.
    std::unique_ptr<RenderProcess> StartServing();
    void Finish(Running& running, int status, long peakMemoryKb);
    // Puts the staged JPEG pages in place, the first page last: a set whose first page is there is complete.
    void PlacePages(Running& running);
    // Counts the outcome into the totals, prints its line (failures even when quiet) and appends
    // it to the report.
    void End(BookOutcome& outcome);
    void Fail(BookOutcome outcome, const std::string& error) {
        outcome.error = error;
        End(outcome);
    }

    const ConvertOptions& options_;
    const std::string program_;
    const std::string folder_;
    std::optional<ReportFile> report_;
    PrivateFolders private_;
    std::vector<Worker> workers_;
    // Books handed out; it numbers each one's errors file and stage folder so no two books share
    // one.
    int started_ = 0;
    // Processes started, numbering their folders.
    int serving_ = 0;
    // Totals for the closing summary; pages_ counts the pages of done books only.
    int books_ = 0;
    int pages_ = 0;
    int failures_ = 0;
    int skipped_ = 0;
};

int Batch::Run(const std::vector<std::string>& books, const std::map<std::string, std::string>& clashes, int jobs) {
    const auto started = Clock::now();
    // One worker per job; their processes start lazily, in Start, with the first book each gets.
    workers_.resize(static_cast<std::size_t>(jobs));
    std::size_t next = 0;
    const auto busy = [this] {
        return std::any_of(workers_.begin(), workers_.end(), [](const Worker& worker) { return worker.book; });
    };
    while ((next < books.size() || busy()) && !Interrupted()) {
        for (Worker& worker : workers_) {
            // A loop, not a test: Start may settle a book at once (clash, skip, unreadable book)
            // and leave the worker idle, so it takes the next.
            while (!worker.book && next < books.size() && !Interrupted()) {
                const std::string& book = books[next++];
                const auto clash = clashes.find(book);
                Start(worker, book, clash == clashes.end() ? std::string() : clash->second);
            }
        }
        std::vector<Worker*> following;
        std::vector<pollfd> waiting;
        for (Worker& worker : workers_) {
            if (worker.book) {
                following.push_back(&worker);
                waiting.push_back({worker.process->Output(), POLLIN, 0});
            }
        }
        // Empty only when no book is under way, which after the loop above means every book is
        // handed out or an interrupt came; the loop condition then ends the run.
        if (waiting.empty()) {
            continue;
        }
        // Waits with no timeout for any busy process to speak or end; when poll is broken by EINTR
        // the revents stay 0, nothing below runs, and the loop checks Interrupted again.
        if (::poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("Cannot follow the conversions: ") + std::strerror(errno));
        }
        for (std::size_t n = 0; n < following.size(); ++n) {
            // A process whose output has ended is dropped, so its worker starts a new one with its
            // next book.
            if (waiting[n].revents != 0 && !Follow(*following[n])) {
                following[n]->process.reset();
            }
        }
    }
    // Closing the input tells a process idling between books to end; Wait then reaps it.
    for (Worker& worker : workers_) {
        if (worker.process) {
            worker.process->CloseInput();
            worker.process->Wait();
        }
    }
    if (Interrupted()) {
        std::cerr << "quillmark-cli convert: interrupted\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Example: 12 books, 340 pages and 1 failure in 41.6 s print "12 books, 340 pages, 1 failure,
    // 42 s"; skipped books, counted among the books, are named only when there are some.
    std::cerr << "quillmark-cli convert: " << books_ << " books, " << pages_ << " pages, " << failures_
              << (failures_ == 1 ? " failure, " : " failures, ")
              << (skipped_ > 0 ? std::to_string(skipped_) + " skipped, " : std::string())
              << static_cast<int>(seconds + 0.5) << " s\n";
    return failures_ == 0 ? 0 : 1;
}

bool Batch::Follow(Worker& worker) {
    std::vector<std::string> lines;
    const bool more = worker.process->Read(lines);
    for (const std::string& line : lines) {
        // A line "done\t<status>\t<peak KB>" ends the current book: "done\t0\t183204" finishes it
        // with status 0 and a peak of 183204 KB, and a missing second tab gives a peak of 0; lines
        // arriving while no book is under way are ignored.
        if (line.starts_with("done\t") && worker.book) {
            const std::size_t tab = line.find('\t', 5);
            const int status = std::atoi(line.c_str() + 5);
            const long peak = tab == std::string::npos ? 0 : std::atol(line.c_str() + tab + 1);
            Finish(*worker.book, status, peak);
            worker.book.reset();
            // After its 200th book the process is told it gets no more; its end then shows as the
            // end of its output.
            if (++worker.served >= kBooksPerProcess) {
                worker.process->CloseInput();
            }
        } else if (worker.book) {
            // Read with an empty table of contents; Finish looks the missing chapters' titles up
            // in the book itself.
            ReadConversionLine(line, TableOfContents(), worker.book->told);
        }
    }
    if (!more) {
        // The process ended: after its last book, or in the middle of one (a crash), which then fails.
        const int status = worker.process->Wait();
        if (worker.book) {
            // A book still under way when its process ends fails even on exit status 0, which
            // therefore becomes 1; the peak is then that of the whole process.
            Finish(*worker.book, status == 0 ? 1 : status, worker.process->PeakMemoryKb());
            worker.book.reset();
        }
        worker.served = 0;
    }
    return more;
}

void Batch::Start(Worker& worker, const std::string& book, const std::string& clash) {
    BookOutcome outcome;
    outcome.book = book;
    outcome.output = OutputOf(folder_, book, options_.kind);
    // A book whose output clashes with another's fails without rendering, with the clash's reason.
    if (!clash.empty()) {
        return Fail(outcome, clash);
    }
    if (options_.kind == ConversionKind::Jpg) {
        // The names of the pages come from the book's chapter rows.
        std::vector<std::int32_t> rows;
        try {
            // The book is opened here only for its chapter rows, the numbers that name its pages.
            rows = OpenedBook(fs::absolute(book).string()).toc.ChapterRows();
        } catch (const std::exception& error) {
            return Fail(outcome, OneLine(error.what()));
        }
        std::vector<std::string> there;
        for (const std::int32_t row : rows) {
            if (const std::string page = JpgOutputName(outcome.output, row); Exists(page)) {
                there.push_back(page);
            }
        }
        // Pages are placed first page last, so an existing first page means a complete set, and
        // the book is skipped.
        if (options_.skipExisting && !rows.empty() && Exists(JpgOutputName(outcome.output, rows.front()))) {
            outcome.status = BookStatus::Skipped;
            return End(outcome);
        }
        // Pages without the first are what a stopped placement leaves behind; skipping would hide
        // them, so the book fails instead.
        if (!there.empty() && options_.skipExisting) {
            return Fail(outcome, "\"" + there.front() + "\" exists, but not the first page \"" +
                                     JpgOutputName(outcome.output, rows.front()) +
                                     "\": the pages of a run that stopped while putting them in place; remove "
                                     "them and convert the book again");
        }
        if (!there.empty() && !options_.replace) {
            return Fail(outcome, "\"" + there.front() + "\" exists; --replace overwrites it");
        }
    } else if (options_.skipExisting && Exists(outcome.output)) {
        outcome.status = BookStatus::Skipped;
        // A skipped PDF's page count is read from the existing file, for the report.
        outcome.pages = PdfPageCount(outcome.output);
        return End(outcome);
    }
    Running running;
    running.started = Clock::now();
    std::string out = outcome.output;
    if (options_.kind == ConversionKind::Jpg) {
        // started_ + 1 is the number the errors file gets below, so one book's stage and errors
        // share it, as in pages-7 and errors-7.
        running.stage = private_.root() + "/pages-" + std::to_string(started_ + 1);
        fs::create_directories(running.stage);
        // The process writes the pages into the stage under the output's file name; PlacePages
        // later moves each page it reports into the output folder.
        out = running.stage + "/" + fs::path(outcome.output).filename().string();
    }
    running.outcome = std::move(outcome);
    running.errors = private_.root() + "/errors-" + std::to_string(++started_);
    const std::string request = FormatBookRequest({fs::absolute(book).string(), out, running.errors});
    // A process that ended between two books is renewed once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!worker.process) {
            worker.process = StartServing();
        }
        if (worker.process->Send(request)) {
            worker.book = std::move(running);
            return;
        }
        // A failed Send ends neither this program nor the loop, because ConvertBooks ignores
        // SIGPIPE; the ended process is reaped before the second try.
        worker.process->Wait();
        worker.process.reset();
        worker.served = 0;
    }
    // Both tries failed: the book fails without rendering; running was never moved, so its outcome
    // is still whole.
    Fail(running.outcome, "the conversion process could not be reached");
}

std::unique_ptr<RenderProcess> Batch::StartServing() {
    // Each process converts one book at a time, quietly; the batch's parallelism comes from the
    // number of workers.
    ConvertOptions single = options_;
    single.quiet = true;
    single.jobs = 1;
    // The book and output stand for those of each request: they give the kind of output.
    std::vector<std::string> args =
        ConvertArguments(single, "book.epub", options_.kind == ConversionKind::Jpg ? "pages.jpg" : "book.pdf");
    args.insert(args.begin(), "--serve");
    return std::make_unique<RenderProcess>(program_, args, private_.root() + "/serving-" + std::to_string(++serving_),
                                           true);
}

void Batch::Finish(Running& running, int status, long peakMemoryKb) {
    BookOutcome& outcome = running.outcome;
    const ConversionResult& told = running.told;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - running.started).count();
    outcome.peakMemoryKb = peakMemoryKb;
    outcome.status = status == 0 ? BookStatus::Done : BookStatus::Failed;
    // Its last prefixed stderr message is kept as a fallback reason for a failure.
    const std::string said = PassOnErrors(running.errors);
    for (const MissingChapter& chapter : told.missing) {
        outcome.missing.push_back({chapter.row, chapter.title, chapter.reason});
    }
    // The missing chapters' titles come from the book's own table of contents, by row; a row past
    // its end gets an empty title.
    if (!outcome.missing.empty()) {
        try {
            const OpenedBook opened(fs::absolute(outcome.book).string());
            for (ReportedChapter& chapter : outcome.missing) {
                chapter.title = chapter.row < opened.toc.RowCount() ? opened.toc.Row(chapter.row).title : "";
            }
        } catch (const std::exception&) {
            // The rows alone say which chapters they are.
        }
    }
    // A PDF's pages are counted in the written file, and only when the process succeeded; for JPEG
    // each written file is a page, a count PlacePages then replaces with the pages it placed.
    if (options_.kind == ConversionKind::TextPdf) {
        outcome.pages = status == 0 ? PdfPageCount(outcome.output) : std::nullopt;
    } else {
        outcome.pages = static_cast<int>(told.written.size());
    }
    if (!running.stage.empty()) {
        PlacePages(running);
    }
    // A reason already set by PlacePages stays; otherwise the first there is of the process's
    // reported error, its last stderr message, the count of chapters without a page, or the exit
    // status.
    if (outcome.status == BookStatus::Failed && outcome.error.empty()) {
        outcome.error = !told.error.empty() ? told.error
                        : !said.empty()     ? said
                        : !outcome.missing.empty()
                            ? std::to_string(outcome.missing.size()) + " chapter(s) have no page; what was converted " +
                                  "was written under a name with \".incomplete\""
                            : "the conversion process ended with status " + std::to_string(status);
    }
    End(outcome);
}

void Batch::PlacePages(Running& running) {
    std::vector<std::string> placed;
    std::vector<std::string> created;
    // Without --replace, a page already in the output folder is refused, which throws and fails
    // the book.
    const Replacing replacing = options_.replace ? Replacing::Allowed : Replacing::Refused;
    try {
        // Walked from the last page to the first, so the first page lands last and marks the set
        // as complete.
        for (auto page = running.told.written.rbegin(); page != running.told.written.rend(); ++page) {
            const std::string name = (fs::path(folder_) / fs::path(*page).filename()).string();
            // Checked before the move, so a failure removes only files this book created; pages it
            // replaced stay replaced.
            const bool fresh = !Exists(name);
            MoveIntoPlace(*page, name, replacing);
            placed.insert(placed.begin(), name);
            if (fresh) {
                created.push_back(name);
            }
        }
    } catch (const std::runtime_error& error) {
        std::error_code ec;
        for (const std::string& file : created) {
            fs::remove(file, ec);
        }
        // After a failure no page counts as placed, so the book reports 0 pages.
        placed.clear();
        running.outcome.status = BookStatus::Failed;
        running.outcome.error = OneLine(error.what());
    }
    running.outcome.pages = static_cast<int>(placed.size());
    std::error_code ec;
    // The stage is removed in either case, together with any pages not moved.
    fs::remove_all(running.stage, ec);
}

void Batch::End(BookOutcome& outcome) {
    ++books_;
    pages_ += outcome.status == BookStatus::Done ? outcome.pages.value_or(0) : 0;
    if (outcome.status == BookStatus::Failed) {
        ++failures_;
        std::cerr << "quillmark-cli convert: " << outcome.book << ": failed"
                  << (outcome.error.empty() ? std::string() : ": " + OneLine(outcome.error)) << "\n";
    } else if (outcome.status == BookStatus::Skipped) {
        ++skipped_;
        if (!options_.quiet) {
            std::cerr << "quillmark-cli convert: " << outcome.book << ": skipped, " << outcome.output << " exists\n";
        }
    } else if (!options_.quiet) {
        std::cerr << "quillmark-cli convert: " << outcome.book << ": " << outcome.pages.value_or(0) << " pages, "
                  << outcome.output << "\n";
    }
    if (report_) {
        report_->Append(ReportLine(outcome));
    }
}

} // namespace

int ConvertBooks(const ConvertOptions& options, const std::string& program, int jobs) {
    std::error_code ec;
    const fs::path folder = fs::absolute(options.outputDir);
    // The output folder must exist and be writable and enterable; this is checked before any book
    // starts.
    if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        std::cerr << "quillmark-cli convert: \"" << options.outputDir << "\" is not a folder that can be written\n";
        return 1;
    }
    std::vector<std::string> all = options.books;
    if (!options.from.empty()) {
        const std::vector<std::string> listed = ReadBookList(options.from);
        all.insert(all.end(), listed.begin(), listed.end());
    }
    std::map<std::string, std::string> clashes;
    // Clashes are found over all books, before the shard is taken, so a book still learns of a
    // clash with a book outside its share.
    for (const Clash& clash : OutputClashes(all, options.kind)) {
        clashes.emplace(clash.book, clash.reason);
    }
    // With a shard, only its share of the list is converted; otherwise repeated books are dropped.
    const std::vector<std::string> books = options.shard ? TakeShare(all, *options.shard) : WithoutRepeats(all);
    Batch batch(options, program, folder.string());
    PassInterruptsOn();
    // A render process that ended is told so by its pipe, not by a signal that would end this one.
    ::signal(SIGPIPE, SIG_IGN);
    return batch.Run(books, clashes, jobs);
}

} // namespace qm::cli
