/*
 * Turns each book's outcome into one JSON object on a line of its own and appends those lines to a
 * report file. ReportLine writes the book, its output, status, pages (null when unknown), the
 * chapters without a page, seconds and peak memory, and an error only for a failed book.
 * ReportFile keeps the file open for appending and writes each line with one write call.
 */
#include "cli/batch_report.h"

#include "diagnostics/json_string.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qm::cli {

namespace {

// Any status other than done or skipped is reported as failed.
const char* StatusName(BookStatus status) {
    switch (status) {
    case BookStatus::Done:
        return "done";
    case BookStatus::Skipped:
        return "skipped";
    case BookStatus::Failed:
        break;
    }
    return "failed";
}

} // namespace

std::string ReportLine(const BookOutcome& outcome) {
    std::string line = "{\"book\":" + JsonString(outcome.book) + ",\"output\":" + JsonString(outcome.output) +
                       ",\"status\":\"" + StatusName(outcome.status) +
                       "\",\"pages\":" + (outcome.pages ? std::to_string(*outcome.pages) : "null") + ",\"missing\":[";
    for (std::size_t n = 0; n < outcome.missing.size(); ++n) {
        const ReportedChapter& chapter = outcome.missing[n];
        line += (n == 0 ? "{" : ",{") + std::string("\"chapter\":") + JsonString(chapter.title) +
                ",\"row\":" + std::to_string(chapter.row) + ",\"reason\":" + JsonString(chapter.reason) + "}";
    }
    char seconds[32];
    // A non-finite time becomes 0.000 so the line stays valid JSON; 2.34567 s is written as 2.346.
    std::snprintf(seconds, sizeof seconds, "%.3f", std::isfinite(outcome.seconds) ? outcome.seconds : 0.0);
    line += std::string("],\"seconds\":") + seconds + ",\"peak_memory_kb\":" + std::to_string(outcome.peakMemoryKb);
    if (outcome.status == BookStatus::Failed) {
        line += ",\"error\":" + JsonString(outcome.error);
    }
    return line + "}\n";
}

ReportFile::ReportFile(const std::string& path) : path_(path) {
    // With O_APPEND each write lands at the end even when other runs append to the same file;
    // O_CLOEXEC keeps the descriptor out of programs this one execs.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw std::runtime_error("Cannot open the report \"" + path + "\": " + std::strerror(errno));
    }
}

ReportFile::~ReportFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ReportFile::Append(const std::string& line) {
    // One write: a line split over two could be split by another run's line.
    ssize_t wrote = -1;
    do {
        wrote = ::write(fd_, line.data(), line.size());
    } while (wrote < 0 && errno == EINTR);
    // A short write is not continued: the rest would need a second write, and another run's line
    // could come between the two.
    if (wrote != static_cast<ssize_t>(line.size())) {
        const std::string reason = wrote < 0 ? std::strerror(errno) : "the line was cut short (is the disk full?)";
        throw std::runtime_error("Cannot write to the report \"" + path_ + "\": " + reason);
    }
}

} // namespace qm::cli
