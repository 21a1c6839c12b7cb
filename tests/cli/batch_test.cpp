// The pieces of a batch run that need no conversion: lists, shares, clashing outputs, the report and the
// requests a serving render process reads.
#include "cli/batch_report.h"
#include "cli/book_list.h"
#include "cli/book_request.h"
#include "diagnostics/json_string.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qm::cli {
namespace {

// One text for ParseShard and the result it must give; index and count are checked only when valid
// is true, and the refused cases leave them at zero.
struct ShardCase {
    const char* text;
    bool valid;
    int index;
    int count;
};

class ShardText : public ::testing::TestWithParam<ShardCase> {};

// When validity differs, the parser's problem text is printed. A refusal must mention "--shard" so
// the user can tell which option was wrong.
TEST_P(ShardText, IsReadOrRefusedWithTheReason) {
    std::string problem;
    const std::optional<Shard> shard = ParseShard(GetParam().text, problem);
    ASSERT_EQ(shard.has_value(), GetParam().valid) << problem;
    if (shard) {
        EXPECT_EQ(shard->index, GetParam().index);
        EXPECT_EQ(shard->count, GetParam().count);
    } else {
        EXPECT_NE(problem.find("--shard"), std::string::npos);
    }
}

// K must lie in 0..N-1, so "4/4" and "-1/4" are refused, and N must be at least 1. The text must
// be exactly two whole numbers around one slash: no missing half, no letters, no trailing "x", not
// empty.
INSTANTIATE_TEST_SUITE_P(Texts, ShardText,
                         ::testing::Values(ShardCase{"0/1", true, 0, 1}, ShardCase{"3/4", true, 3, 4},
                                           ShardCase{"4/4", false}, ShardCase{"-1/4", false}, ShardCase{"0/0", false},
                                           ShardCase{"1", false}, ShardCase{"1/", false}, ShardCase{"a/4", false},
                                           ShardCase{"1/4x", false}, ShardCase{"", false}));

// Since 7 and 23 share no factor, n * 7 % 23 for n = 0..22 hits each of 0..22 once. That gives 23
// distinct paths in a scrambled order; for example, n = 3 gives 21.
TEST(Shares, EveryBookIsInExactlyOneShareWhateverOrderTheListHas) {
    std::vector<std::string> books;
    for (int n = 0; n < 23; ++n) {
        books.push_back("/books/" + std::to_string(n * 7 % 23) + ".epub");
    }
    // books[3] is added again, so there are 24 entries but 23 distinct books. The counts below
    // require the repeat to land in exactly one share, once.
    books.push_back(books[3]);
    // Each share must match the one taken from the reversed list, so a book's share cannot depend
    // on its position in the list.
    std::vector<std::string> reversed(books.rbegin(), books.rend());
    for (int count = 1; count <= 5; ++count) {
        std::map<std::string, int> seen;
        for (int index = 0; index < count; ++index) {
            const std::vector<std::string> share = TakeShare(books, {index, count});
            EXPECT_EQ(share, TakeShare(reversed, {index, count}));
            // Example: with count 5, 23 / 5 + 1 = 5, so no share may hold more than five books.
            EXPECT_LE(share.size(), 23 / count + 1);
            for (const std::string& book : share) {
                ++seen[book];
            }
        }
        EXPECT_EQ(seen.size(), 23u);
        for (const auto& [book, times] : seen) {
            EXPECT_EQ(times, 1) << book << " in " << count << " shares";
        }
    }
}

TEST(BookList, TakesOnePathALineWithoutBlankLinesOrCarriageReturns) {
    test::TempDir dir;
    // The first line ends in CRLF and the CR is dropped. The empty line and the spaces-only line
    // are skipped. Spaces inside a path are kept, and the last line counts without a final
    // newline.
    const std::string list = test::WriteFile(dir / "list.txt", "a.epub\r\n\n  \nsub dir/b c.epub\nlast.epub").string();
    EXPECT_EQ(ReadBookList(list), (std::vector<std::string>{"a.epub", "sub dir/b c.epub", "last.epub"}));
    // An absent list must throw std::runtime_error whose message quotes the path and then gives
    // the system's reason.
    try {
        ReadBookList((dir / "absent.txt").string());
        ADD_FAILURE() << "an absent list was read";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("absent.txt\": No such file"), std::string::npos) << error.what();
    }
}

struct ClashCase {
    const char* name;
    std::vector<std::string> books;
    ConversionKind kind;
    std::vector<std::string> clashing;
};

class Clashes : public ::testing::TestWithParam<ClashCase> {};

TEST_P(Clashes, AreTheBooksWhoseOutputsShareNames) {
    std::vector<std::string> found;
    // Every clash must carry a non-empty reason. The found books are sorted, so the order
    // OutputClashes returns them in does not matter.
    for (const Clash& clash : OutputClashes(GetParam().books, GetParam().kind)) {
        EXPECT_FALSE(clash.reason.empty());
        found.push_back(clash.book);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, GetParam().clashing);
}

// The same path twice is one book, not a clash. For JPEG pages a row number follows the name:
// Tale's row 121 and Tale12's row 1 would both be Tale121. A row number never begins with 0, so
// Tale01's pages cannot collide with Tale's.
INSTANTIATE_TEST_SUITE_P(
    Lists, Clashes,
    ::testing::Values(
        ClashCase{"distinct", {"a/Tale.epub", "a/Other.epub"}, ConversionKind::Pdf, {}},
        ClashCase{"repeated", {"a/Tale.epub", "a/Tale.epub"}, ConversionKind::Pdf, {}},
        ClashCase{"two_folders",
                  {"a/Tale.epub", "b/Tale.epub", "c/x.epub"},
                  ConversionKind::Pdf,
                  {"a/Tale.epub", "b/Tale.epub"}},
        ClashCase{"numbered_pdf", {"Tale.epub", "Tale1.epub"}, ConversionKind::Pdf, {}},
        ClashCase{"numbered_pages", {"Tale.epub", "Tale12.epub"}, ConversionKind::Jpg, {"Tale.epub", "Tale12.epub"}},
        ClashCase{"zero_never_starts_a_row", {"Tale.epub", "Tale01.epub"}, ConversionKind::Jpg, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Report, EscapesWhatJsonMustAndKeepsUtf8) {
    EXPECT_EQ(JsonString("say \"hi\"\\ \n\t\r\x01 x"), "\"say \\\"hi\\\"\\\\ \\n\\t\\r\\u0001 x\"");
    EXPECT_EQ(JsonString("Kusamakura 草枕 — é"), "\"Kusamakura 草枕 — é\"");
    // A file name is any bytes: a stray continuation byte, a truncated sequence, an overlong slash.
    EXPECT_EQ(JsonString("a\x80z\xE8\x8D\xC0\xAF"), "\"a\\ufffdz\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

// Fields appear in a fixed order. Seconds have three decimals, so 1.25 prints as 1.250. A missing
// entry is built as row, chapter, reason but written with the chapter first.
TEST(Report, ALineHasEveryField) {
    BookOutcome outcome;
    outcome.book = "in/\"q\".epub";
    outcome.output = "out/\"q\".pdf";
    outcome.status = BookStatus::Failed;
    outcome.pages = 3;
    outcome.missing = {{4, "Four", "timed out"}};
    outcome.seconds = 1.25;
    outcome.peakMemoryKb = 2048;
    outcome.error = "1 chapter(s) have no page";
    EXPECT_EQ(ReportLine(outcome),
              "{\"book\":\"in/\\\"q\\\".epub\",\"output\":\"out/\\\"q\\\".pdf\",\"status\":\"failed\",\"pages\":3,"
              "\"missing\":[{\"chapter\":\"Four\",\"row\":4,\"reason\":\"timed out\"}],\"seconds\":1.250,"
              "\"peak_memory_kb\":2048,\"error\":\"1 chapter(s) have no page\"}\n");
    // The error text is still set, yet a skipped book's line has no error field. Reset pages print
    // as null, and cleared missing prints as [].
    outcome.status = BookStatus::Skipped;
    outcome.pages.reset();
    outcome.missing.clear();
    EXPECT_EQ(ReportLine(outcome).find(",\"error\""), std::string::npos);
    EXPECT_NE(ReportLine(outcome).find("\"status\":\"skipped\",\"pages\":null,\"missing\":[]"), std::string::npos);
}

// Processes appending long lines to one report at once never cut into each other's lines.
TEST(Report, LinesOfProcessesAppendingAtOnceStayWhole) {
    test::TempDir dir;
    const std::string path = (dir / "report.jsonl").string();
    // Each line is one digit, a colon, 8000 letters and a newline: 8003 bytes. All four writers
    // append concurrently.
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each child opens the report on its own, so the writers share only the file.
            ReportFile report(path);
            for (int n = 0; n < kLines; ++n) {
                report.Append(std::to_string(w) + ":" + std::string(8000, static_cast<char>('a' + w)) + "\n");
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child that crashed or returned nonzero fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(test::ReadFile(path));
    std::map<int, int> count;
    for (std::string line; std::getline(lines, line);) {
        const int w = line[0] - '0';
        // Any line cut into by another writer's bytes differs from the rebuilt line and stops the
        // test.
        ASSERT_EQ(line, std::to_string(w) + ":" + std::string(8000, static_cast<char>('a' + w)));
        ++count[w];
    }
    // Exactly 200 lines per writer means no line was lost or split into two.
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(count[w], kLines);
    }
}

TEST(BookRequests, CarryAnyNameAndRefuseWhatIsNotOne) {
    // The name holds a quote, a tab, a backslash, a newline and non-ASCII letters, and all of them
    // must survive a round trip.
    const BookRequest odd{"/lib/Say \"hi\"\t\\ now\n\u00e9\u8349.epub", "/out/a\\b.pdf", "/tmp/errors-1"};
    const std::string line = FormatBookRequest(odd);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::optional<BookRequest> back = ParseBookRequest(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->book, odd.book);
    EXPECT_EQ(back->out, odd.out);
    EXPECT_EQ(back->errors, odd.errors);
    // Refused: empty input, two or four tab-separated fields, a backslash before x, and an empty
    // book field.
    for (const char* wrong : {"", "book\tout", "book\tout\terrors\textra", "bo\\xok\tout\terrors", "\tout\terrors"}) {
        EXPECT_FALSE(ParseBookRequest(wrong)) << wrong;
    }
}

} // namespace
} // namespace qm::cli
