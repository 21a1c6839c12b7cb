#pragma once

#include "text_pdf/merge_chapter_pdfs.h"

#include <vector>

namespace qm {

// A node of the bookmarks' tree: its parent, its children in order, and the siblings before and after it, as
// indexes of the tree (-1 for none).
struct OutlineNode {
    int parent = -1;
    std::vector<int> children;
    int previous = -1;
    int next = -1;
};

// The bookmarks' tree of `outline`: node 0 is the root, node k + 1 is entry k, and each entry goes under the
// nearest earlier entry of a smaller level (the root when there is none).
std::vector<OutlineNode> OutlineTree(const std::vector<PlacedOutlineEntry>& outline);

} // namespace qm
