/*
 * Turns what a conversion left in its working folder into the final output: a picture PDF with or
 * without a text layer, numbered JPEG files, or a merged text PDF. MakeOutput picks the kind and
 * the target name. The PDF paths first ask ReplacingFor whether the target may be taken, then hand
 * the files to JpegsToPDF or MergeChapterPdfs. Every outcome lands in the caller's
 * ConversionResult: pdfResult and pdfCause from the writers, error for a refused name, and written
 * and kept for JPEG files.
 */
#include "convert/conversion_output.h"

#include "convert/output_names.h"
#include "convert/searchable_pages.h"
#include "convert/text_pdf_outline.h"
#include "diagnostics/log.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace qm {

namespace {

// How the document may take `name`: replacing what is there only when the caller says so; nothing when the
// file there is to be kept (the error says so).
std::optional<Replacing> ReplacingFor(const std::string& name, const OutputHooks& hooks, ConversionResult& result) {
    std::error_code ec;
    // symlink_status makes a dangling link at the name count as taken; when nothing is there,
    // Refused tells the writer to replace nothing, so a file that appears meanwhile makes the
    // output fail instead of being overwritten.
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) {
        return Replacing::Refused;
    }
    switch (hooks.whenTaken(name)) {
    case TakenName::Replace:
        return Replacing::Allowed;
    case TakenName::Keep:
        result.error = "\"" + name + "\" was kept; what was converted was not written";
        return std::nullopt;
    // Stop falls through to the error after the switch.
    case TakenName::Stop:
        break;
    }
    result.error = "\"" + name + "\" exists: another program wrote it while the book was converted; it is kept";
    return std::nullopt;
}

// The picture PDF with the words and links the captures left beside the pages under its pictures, the rows as
// bookmarks and the book's metadata, written in one pass with the pictures.
void MakeSearchablePdf(ConversionResult& result, const std::string& target, Replacing replacing,
                       const TableOfContents& toc, const BookMetadata& metadata, const OutputHooks& hooks) {
    PdfAdditions additions;
    try {
        std::vector<double> heights;
        for (const std::string& page : result.written) {
            TInfosJPG info;
            GetInfosJPG(page, info.W, info.H, info.CMYK);
            // Pixel heights become the units the text layer is measured in: 2400 at scale 2 gives
            // 1200.
            heights.push_back(info.H / result.scale);
        }
        const log::Step step(log::Area::Pdf, "text layer of " + std::to_string(heights.size()) + " pages read");
        SearchablePages pages = ReadSearchablePages(result.written, heights, toc);
        additions = TextLayerAdditions(heights, std::move(pages.layers), pages.outline, TextPdfInfo(metadata));
    } catch (const std::exception& error) {
        result.pdfResult = pdfAborted;
        result.pdfCause = error.what();
        return;
    }
    // The additions carry each page's words and links together with the bookmarks and metadata, so
    // they are written in the same pass as the pictures.
    result.pdfResult = JpegsToPDF(result.written, target, hooks.pdfProgress, hooks.pump, &result.pdfCause, replacing,
                                  result.scale, &additions);
}

void MakePdf(ConversionResult& result, const std::string& target, const TableOfContents& toc,
             const BookMetadata& metadata, const OutputHooks& hooks) {
    const std::optional<Replacing> replacing = ReplacingFor(target, hooks, result);
    if (!replacing) {
        return;
    }
    if (result.searchable) {
        MakeSearchablePdf(result, target, *replacing, toc, metadata, hooks);
        return;
    }
    result.pdfResult =
        JpegsToPDF(result.written, target, hooks.pdfProgress, hooks.pump, &result.pdfCause, *replacing, result.scale);
}

void MakeTextPdf(ConversionResult& result, const ReaderState& state, const TableOfContents& toc,
                 const BookMetadata& metadata, const OutputHooks& hooks) {
    // No chapter PDFs means nothing to merge.
    if (result.written.empty()) {
        result.pdfResult = pdfNoFiles;
        return;
    }
    // A text PDF with chapters missing is not written at all, and pdfResult stays 0, meaning the
    // writer did not run.
    if (!result.missing.empty()) {
        return;
    }
    // Always the chosen name, since this path never writes an incomplete book.
    const std::optional<Replacing> replacing = ReplacingFor(result.output, hooks, result);
    if (!replacing) {
        return;
    }
    // Each chapter PDF is named after the first row into its file.
    std::map<std::string, int> chapterOfFile;
    for (std::size_t n = 0; n < result.written.size(); ++n) {
        // Maps each table file name to the index of its chapter PDF in written; emplace keeps the
        // first index when the rows of two PDFs share a file.
        chapterOfFile.emplace(toc.Row(PageFileOrder(result.written[n]).first).link.file, static_cast<int>(n));
    }
    const std::vector<OutlineEntry> outline =
        TextPdfOutline(BookContents(state, toc), toc, [&chapterOfFile](const std::string& file) {
            const auto found = chapterOfFile.find(file);
            // -1 for a file that no chapter PDF was printed for.
            return found == chapterOfFile.end() ? -1 : found->second;
        });
    try {
        MergeChapterPdfs(result.written, outline, TextPdfInfo(metadata), result.output, hooks.mergeProgress, *replacing,
                         chapterOfFile);
        result.pdfResult = pdfDone;
    } catch (const std::runtime_error& error) {
        result.pdfResult = pdfAborted;
        result.pdfCause = error.what();
    }
}

} // namespace

void MakeOutput(ConversionResult& result, const ReaderState& state, const TableOfContents& toc,
                const BookMetadata& metadata, const OutputHooks& hooks) {
    // Handled before the incomplete name is chosen, since a text PDF with missing chapters is
    // written under no name.
    if (result.kind == ConversionKind::TextPdf) {
        MakeTextPdf(result, state, toc, metadata, hooks);
        return;
    }
    // With a chapter missing, "out/book.pdf" becomes "out/book.incomplete.pdf", and
    // incompleteOutput records it.
    const std::string target = result.missing.empty() ? result.output : IncompleteOutputName(result.output);
    if (target != result.output) {
        result.incompleteOutput = target;
    }
    if (result.kind == ConversionKind::Pdf) {
        MakePdf(result, target, toc, metadata, hooks);
        return;
    }
    // The JPEG pages go to their numbered names; written then lists those final files instead of
    // the working-folder pages, and existing files the user kept add to kept.
    const PlacedPages placed = PlaceJpgPages(result.written, target, hooks.whenTaken);
    result.written = placed.files;
    result.kept += placed.kept;
}

} // namespace qm
