#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::cli {

// How one book of a batch ended.
enum class BookStatus { Done, Skipped, Failed };

struct ReportedChapter {
    std::int32_t row = 0;
    std::string title;
    std::string reason;
};

// One book of a batch as the report tells it.
struct BookOutcome {
    std::string book;
    std::string output;
    BookStatus status = BookStatus::Failed;
    // Pages of the output; nothing when they were not counted (a skipped set of JPEG pages).
    std::optional<int> pages;
    std::vector<ReportedChapter> missing;
    double seconds = 0;
    // The largest resident size of the conversion's processes, in KiB; 0 when nothing was run.
    long peakMemoryKb = 0;
    // Why a failed book failed.
    std::string error;
};

// The report line of `outcome`: one JSON object and a line feed.
std::string ReportLine(const BookOutcome& outcome);

// The report file (--report), appended to. Each line goes out in one write() on a descriptor opened with
// O_APPEND, so that runs sharing one report on a local file system never mix their lines.
class ReportFile {
public:
    // Throws std::runtime_error naming the file when it cannot be opened.
    explicit ReportFile(const std::string& path);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Throws std::runtime_error naming the file when the line cannot be written whole.
    void Append(const std::string& line);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace qm::cli
