/*
 * Builds the bookmarks' tree in one pass, keeping a stack of the entries that can still take
 * children; each entry pops the entries of its level or deeper, goes under what is left on top,
 * and follows that node's last child.
 */
#include "text_pdf/outline_tree.h"

namespace qm {

std::vector<OutlineNode> OutlineTree(const std::vector<PlacedOutlineEntry>& outline) {
    std::vector<OutlineNode> nodes(outline.size() + 1);
    std::vector<int> open = {0}; // the root, then the latest entry of each smaller level
    for (std::size_t k = 0; k < outline.size(); ++k) {
        // With levels 1, 2, 2, the third entry pops the second because its level is equal, so it
        // lands under node 1 with node 2 as its previous sibling.
        while (open.size() > 1 && outline[static_cast<std::size_t>(open.back() - 1)].level >= outline[k].level) {
            open.pop_back();
        }
        const int node = static_cast<int>(k + 1);
        std::vector<int>& siblings = nodes[static_cast<std::size_t>(open.back())].children;
        nodes[k + 1].parent = open.back();
        if (!siblings.empty()) {
            nodes[k + 1].previous = siblings.back();
            nodes[static_cast<std::size_t>(siblings.back())].next = node;
        }
        siblings.push_back(node);
        open.push_back(node);
    }
    return nodes;
}

} // namespace qm
