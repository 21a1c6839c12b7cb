#pragma once

#include <functional>
#include <string>

namespace qm {

// Gives every link of the PDF file at `path` that opens an address (a URI action) the address that `target`
// returns for it, and removes the links it returns nothing for; the file is written again, aside and then
// renamed over, only when a link changed. The engine prints a link between a book's files as the address of
// the file on this machine; its converter turns those into places in the book before they go anywhere.
//
// Throws std::runtime_error naming the file when it cannot be read or written.
void RetargetLinks(const std::string& path, const std::function<std::string(const std::string& uri)>& target);

} // namespace qm
