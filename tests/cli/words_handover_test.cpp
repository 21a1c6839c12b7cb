// Which process reads the words of which rows when a searchable conversion is shared: only where one share
// would end long after the others.
#include "cli/words_handover.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qm::cli {
namespace {

struct Case {
    std::string what;
    std::vector<std::vector<std::int32_t>> shares;
    std::map<std::int32_t, std::uint64_t> bytes;
    // Row, the share capturing it, the share reading its words.
    std::vector<std::vector<std::size_t>> handovers;
};

TEST(WordsHandover, OnlyAShareThatWouldEndLongAfterTheOthersHandsWordsOver) {
    const std::vector<Case> cases = {
        {"a long last chapter: the share done first reads its words",
         {{1, 3}, {2}},
         {{1, 600}, {2, 600}, {3, 55'000}},
         {{3, 0, 1}}},
        {"two long chapters, one after the other",
         {{1, 3, 5}, {2, 4}},
         {{1, 600}, {2, 600}, {3, 60'000}, {4, 600}, {5, 60'000}},
         {{3, 0, 1}, {5, 0, 1}}},
        {"three shares: the first of those done early",
         {{1, 4}, {2}, {3}},
         {{1, 600}, {2, 900}, {3, 600}, {4, 90'000}},
         {{4, 0, 2}}},
        {"chapters alike", {{1, 3}, {2, 4}}, {{1, 20'000}, {2, 20'000}, {3, 20'000}, {4, 21'000}}, {}},
        {"a chapter too short to load twice", {{1, 3}, {2}}, {{1, 600}, {2, 600}, {3, 8'000}}, {}},
        {"one share", {{1, 2, 3}}, {{1, 600}, {2, 600}, {3, 55'000}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<WordsHandover> planned =
            PlanWordsHandovers(c.shares, [&c](std::int32_t row) { return c.bytes.at(row); });
        std::vector<std::vector<std::size_t>> got;
        for (const WordsHandover& handover : planned) {
            got.push_back({static_cast<std::size_t>(handover.row), handover.capturedBy, handover.readBy});
        }
        EXPECT_EQ(got, c.handovers) << c.what;
    }
}

} // namespace
} // namespace qm::cli
