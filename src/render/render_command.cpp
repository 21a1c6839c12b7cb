#include "render/render_command.h"

#include "cli/book_request.h"
#include "cli/convert_options.h"
#include "cli/private_folders.h"
#include "cli/progress_line.h"
#include "convert/conversion_lines.h"
#include "convert/conversion_window.h"
#include "platform/qt/offscreen_environment.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_log.h"
#include "platform/qt/termination_signals.h"
#include "platform/qt/web_engine_browser.h"
#include "platform/ui/dialogs.h"
#include "session/reading_session.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

namespace qm::render {

namespace {

using cli::ConvertOptions;
using cli::OneLine;

// The dialogs answered from the command line: the save dialog gives the output file, the replace question
// the --replace choice; a message (an opening that failed) is printed.
class CommandLineDialogs final : public Dialogs {
public:
    CommandLineDialogs(std::string out, bool replace) : out_(std::move(out)), replace_(replace) {}

    // The next book's output and choice.
    void Answer(std::string out, bool replace) {
        out_ = std::move(out);
        replace_ = replace;
        failed = false;
    }

    std::optional<std::string> AskOpenFileName(const FileFilter&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> AskSaveFileName(const FileFilter&, const std::string&, const std::string&) override {
        return out_;
    }
    void ShowMessage(MessageKind kind, const std::string&, const std::string& text) override {
        failed = failed || kind != MessageKind::Plain;
        std::cerr << "quillmark-cli convert: " << OneLine(text) << "\n";
    }
    ReplaceAnswer AskReplace(const std::string&) override { return replace_ ? ReplaceAnswer::Yes : ReplaceAnswer::No; }
    EndAnswer ShowConversionEnd(MessageKind kind, const std::string& caption, const std::string& text, bool) override {
        ShowMessage(kind, caption, text);
        return EndAnswer::Close;
    }

    bool failed = false;

private:
    std::string out_;
    bool replace_;
};

// There is no window to show the conversion's progress in: the command line shows its own.
class NoConversionWindow final : public ConversionWindow {
public:
    void ShowBrowser() override {}
    void Maximise() override {}
    void ShowProgress(int) override {}
    void SetProgress(int) override {}
    void HideProgress() override {}
    void LockInput(bool) override {}
};

// Qt's and the browser's notes on the offscreen platform (no window masks, no GPU, no sandbox) say nothing
// about the book; stderr keeps the progress, the errors that do, and the program's own diagnostics when they
// are turned on (QT_LOGGING_RULES="quillmark.*=true").
void KeepOnlySeriousQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool ours = context.category != nullptr && std::string_view(context.category).starts_with("quillmark.");
    if (ours || type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << message.toStdString() << "\n";
    }
}

// The engine and a page view on a window that is never shown, in folders of this process alone, converting
// one book after another as the command line asks.
class Renderer {
public:
    Renderer(const cli::PrivateFolders& folders, double scale)
        : environment_(PrepareEnvironment(folders, scale)), application_(argc_, argv_), dialogs_("", false),
          browser_(nullptr),
          session_(
              {browser_, dialogs_, window_, pump_}, [this] { return book_; }, [](const std::string&) {}) {
        // The page view is a window of its own that is never shown on a screen (a hidden view draws nothing).
        browser_.setAttribute(Qt::WA_DontShowOnScreen);
        browser_.SetExternalLinkHandler([](const std::string&) {});
        browser_.SetScrollBarsShown(false);
        browser_.show();
        // An interrupt cancels the conversion, which then writes nothing.
        OnTerminationSignals([this] {
            interrupted = true;
            session_.Converter().Cancel(true);
        });
    }

    // Converts the book of `options` into the working folders `folders`; the exit status.
    int Convert(const ConvertOptions& options, const WorkingFolders& folders) {
        const bool share = !options.pageFolder.empty() || !options.rows.empty();
        if ((!options.wordsElsewhere.empty() || !options.wordsOnly.empty()) &&
            (options.pageFolder.empty() || !options.searchable)) {
            // Words read apart from their pictures meet them only in a searchable share's page folder.
            std::cerr << cli::kConvertUsage;
            return cli::kUsageError;
        }
        std::error_code error;
        book_ = std::filesystem::absolute(options.books.front(), error).string();
        const std::string out = std::filesystem::absolute(options.out, error).string();
        if (!std::filesystem::is_regular_file(book_, error)) {
            std::cerr << "quillmark-cli convert: \"" << options.books.front() << "\" is not a file\n";
            return 1;
        }
        // A share writes its page files into the sharer's folder; its save dialog answers a name there.
        dialogs_.Answer(share ? options.pageFolder + "/share" : out, options.replace);
        browser_.SetBookScriptsAllowed(options.scripts);
        browser_.SetResponseLimit(std::chrono::seconds(options.timeoutSeconds));
        browser_.SetLoadLimit(std::chrono::seconds(options.timeoutSeconds));
        try {
            session_.Open(book_, folders);
        } catch (const std::exception& failure) {
            std::cerr << "quillmark-cli convert: " << OneLine(failure.what()) << "\n";
            return 1;
        }
        QCoreApplication::processEvents();
        if (interrupted) {
            std::cerr << "quillmark-cli convert: interrupted\n";
            return 1;
        }
        BookConverter& converter = session_.Converter();
        converter.options.pageWidth = options.width;
        converter.options.viewportHeight = options.height;
        converter.options.chapterTimeout = std::chrono::seconds(options.timeoutSeconds);
        converter.options.responseLimit = std::chrono::seconds(options.timeoutSeconds);
        converter.options.rows = options.rows;
        converter.options.wordsElsewhere = options.wordsElsewhere;
        converter.options.wordsOnly = options.wordsOnly;
        converter.options.replace = share || options.replace;
        converter.options.pageFolder = options.pageFolder;
        std::optional<cli::ProgressLine> progress;
        converter.onChapter = [&](const ChapterStep& step) {
            if (share) {
                std::cout << ChapterLine(step.row, step.title) << std::flush;
                return;
            }
            if (!progress) {
                progress.emplace(step.count, options.quiet);
            }
            progress->Chapter(step.number, step.title);
        };
        converter.options.paper = options.paper;
        converter.options.scale = options.scale;
        converter.options.quality = options.quality;
        converter.options.searchable = options.searchable;
        const ConversionResult result = converter.Convert(options.kind);
        if (progress) {
            progress->Finish();
        }
        if (interrupted || result.cancelled) {
            std::cerr << "quillmark-cli convert: interrupted; nothing was written\n";
            return 1;
        }
        if (share || options.tell) {
            WriteConversionLines(result, std::cout);
        }
        return share ? 0 : cli::ReportConversionResult(result);
    }

    bool interrupted = false;

private:
    static bool PrepareEnvironment(const cli::PrivateFolders& folders, double scale) {
        PrepareOffscreenEnvironment(folders.root(), scale);
        qInstallMessageHandler(KeepOnlySeriousQtMessages);
        InstallCoreLogListener();
        return true;
    }

    bool environment_;
    int argc_ = 1;
    char name_[17] = "quillmark-render";
    char* argv_[2] = {name_, nullptr};
    QApplication application_;
    CommandLineDialogs dialogs_;
    NoConversionWindow window_;
    QtEventPump pump_;
    WebEngineBrowser browser_;
    std::string book_;
    ReadingSession session_;
};

// The largest resident size (VmHWM, in KiB) of `pid` and every process below it; with `reset`, each one's
// peak is set back to what it holds now (for the next book of a process that converts several).
long TreePeakKb(pid_t pid, bool reset) {
    long peak = 0;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (reset) {
        std::ofstream(proc + "/clear_refs") << "5";
    }
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            peak = std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            peak = std::max(peak, TreePeakKb(child, reset));
        }
    }
    return peak;
}

// Serves book after book from standard input with one engine: each book's messages go to its own file, and its
// end is told on stdout as "done<TAB>status<TAB>peak KiB" after its conversion lines.
int Serve(const std::vector<std::string>& args) {
    std::optional<ConvertOptions> options = cli::ParseConvertOptions(args);
    if (!options || options->books.size() != 1 || !options->outputDir.empty() || !options->rows.empty()) {
        std::cerr << cli::kConvertUsage;
        return cli::kUsageError;
    }
    const cli::PrivateFolders folders;
    Renderer renderer(folders, options->scale);
    for (std::string line; !renderer.interrupted && std::getline(std::cin, line);) {
        const std::optional<cli::BookRequest> request = cli::ParseBookRequest(line);
        if (!request) {
            std::cerr << "quillmark-render: not a book request: \"" << line << "\"\n";
            return cli::kUsageError;
        }
        const int errors = ::open(request->errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0) {
            return 1;
        }
        ::close(errors);
        TreePeakKb(::getpid(), true);
        options->books = {request->book};
        options->out = request->out;
        options->tell = true;
        int status = 1;
        try {
            status = renderer.Convert(*options, folders.working());
        } catch (const std::exception& e) {
            std::cerr << "quillmark-cli convert: " << e.what() << "\n";
        }
        std::cout << "done\t" << status << "\t" << TreePeakKb(::getpid(), false) << std::endl;
    }
    return renderer.interrupted ? 1 : 0;
}

} // namespace

int RunRender(const std::vector<std::string>& args) {
    if (!args.empty() && args.front() == "--serve") {
        return Serve({args.begin() + 1, args.end()});
    }
    const std::optional<ConvertOptions> options = cli::ParseConvertOptions(args);
    if (!options || options->books.size() != 1 || !options->outputDir.empty()) {
        std::cerr << cli::kConvertUsage;
        return cli::kUsageError;
    }
    try {
        const cli::PrivateFolders folders;
        Renderer renderer(folders, options->scale);
        return renderer.Convert(*options, folders.working());
    } catch (const std::exception& e) {
        std::cerr << "quillmark-cli convert: " << e.what() << "\n";
        return 1;
    }
}

} // namespace qm::render
