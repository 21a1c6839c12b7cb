/*
 * Writes a PDF in one forward pass and records each object's byte offset for the cross-reference
 * table. Object numbers are fixed in advance from the page count n: 1 is the catalog, 2 the page
 * tree, 3 to n+2 the pages, n+3 to 2n+2 the images, 2n+3 to 3n+2 the content streams, and the
 * added objects follow. Because the numbers are known up front, a page can name its image and
 * content stream before they are written. DocumentWriter holds the sink, the pump and the offsets.
 * BeginObject must come before each object's text, and CrossReference only after the last object.
 */
#include "jpeg2pdf2/pdf_document.h"

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "files/regular_file.h"

namespace qm {

namespace {

// What follows the last byte of an image's data before the next object starts.
constexpr std::string_view kImageEnd = "endstream\r\nendobj\r\n";

// Twenty digits are the most a 64-bit value needs, so the buffer always suffices.
std::string Decimal(std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return {digits, result.ptr};
}

std::string Decimal(std::int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return {digits, result.ptr};
}

// A page's length in points: its pixels divided by `pixelsPerPoint`, whole as the pixels are at one pixel to a
// point, else to two decimals (locale-free).
std::string Points(std::int32_t pixels, double pixelsPerPoint) {
    // Only exactly 1.0 keeps whole numbers: 595 pixels is written "595", while at 2.0 it is
    // "297.50".
    if (pixelsPerPoint == 1.0) {
        return Decimal(pixels);
    }
    char digits[32];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, pixels / pixelsPerPoint, std::chars_format::fixed, 2);
    return {digits, result.ptr};
}

// Writes the document's objects and keeps the offsets table: entry k - 1 is where object k starts, the last
// entry where the "xref" line starts.
class DocumentWriter {
public:
    // One offset slot per object, plus one for the "xref" line.
    DocumentWriter(PdfSink& sink, const PumpMessagesFn& pumpMessages, std::uint64_t objectCount)
        : sink_(sink), pumpMessages_(pumpMessages), offsets_(objectCount + 1) {}

    void Text(std::string_view text) { sink_.Write(text); }
    void Number(std::uint64_t value) { sink_.Write(Decimal(value)); }
    void Number(std::int32_t value) { sink_.Write(Decimal(value)); }

    void BeginObject(std::uint64_t number) {
        // Numbers start at 1, so `number` must lie between 1 and objectCount.
        offsets_[number - 1] = Position();
        Number(number);
        Text(" 0 obj\r\n");
    }

    // Offset of the next byte, refused once it no longer fits the ten digits of a cross-reference entry.
    std::uint64_t Position() const {
        // The sink's byte count is the offset, so bytes written straight to the sink are counted
        // too.
        const std::uint64_t position = sink_.Count();
        if (position >= kPdfOffsetLimit) {
            throw std::runtime_error("The document reaches byte " + Decimal(position) +
                                     ", beyond what a ten-digit cross-reference offset can hold");
        }
        return position;
    }

    void Pump() const {
        if (pumpMessages_) {
            pumpMessages_();
        }
    }

    void CrossReference() {
        const std::uint64_t objectCount = offsets_.size() - 1;
        offsets_.back() = Position();
        Text("xref\r\n0 ");
        // The subsection starts at object 0, the free head entry, so objectCount + 1 entries
        // follow.
        Number(objectCount + 1);
        Text("\r\n0000000000 65535 f\r\n");
        for (std::uint64_t k = 0; k < objectCount; ++k) {
            const std::string digits = Decimal(offsets_[k]);
            // Each entry is 20 bytes: offset 1234 becomes "0000001234 00000 n\r\n".
            Text(std::string(10 - digits.size(), '0') + digits + " 00000 n\r\n");
            Pump();
        }
    }

    std::uint64_t CrossReferenceOffset() const { return offsets_.back(); }

private:
    PdfSink& sink_;
    const PumpMessagesFn& pumpMessages_;
    std::vector<std::uint64_t> offsets_;
};

// Entries added to a dictionary, on a line of their own.
void Entries(DocumentWriter& out, const std::string& entries) {
    if (!entries.empty()) {
        out.Text(entries);
        out.Text("\r\n");
    }
}

} // namespace

void WritePdfDocument(PdfSink& sink, const std::vector<std::string>& pages, const std::vector<TInfosJPG>& infos,
                      std::int32_t totalBytes, const TPDFProgress& progress, const PumpMessagesFn& pumpMessages,
                      double pixelsPerPoint, const PdfAdditions* additions) {
    const std::uint64_t n = pages.size();
    const PdfAdditions none;
    const PdfAdditions& added = additions != nullptr ? *additions : none;
    // Three objects per page, plus the catalog and the page tree, plus the additions: two pages
    // with no additions give 8.
    const std::uint64_t objectCount = 3 * n + 2 + added.objectCount;
    DocumentWriter out(sink, pumpMessages, objectCount);

    // With additions their header replaces the PDF 1.2 line and is written as given, line ending
    // included.
    out.Text(additions != nullptr ? added.header : "%PDF-1.2\r\n");

    out.BeginObject(1);
    // The document opens on object 3, the first page.
    out.Text("<<\r\n/Type /Catalog\r\n/Pages 2 0 R\r\n/OpenAction [3 0 R /XYZ -32768 -32768 1 ]\r\n");
    Entries(out, added.catalog);
    out.Text(">>\r\nendobj\r\n");

    out.BeginObject(2);
    out.Text("<<\r\n/Type /Pages\r\n/Kids [ ");
    for (std::uint64_t i = 0; i < n; ++i) {
        out.Number(3 + i);
        out.Text(" 0 R ");
        out.Pump();
    }
    out.Text("]\r\n/Count ");
    out.Number(n);
    out.Text("\r\n>>\r\nendobj\r\n");

    const PageAdditions nothing;
    for (std::uint64_t i = 0; i < n; ++i) {
        // Pages past the end of added.pages get empty additions.
        const PageAdditions& page = i < added.pages.size() ? added.pages[i] : nothing;
        out.BeginObject(3 + i);
        out.Text("<<\r\n/Type /Page\r\n/Parent 2 0 R\r\n/Resources\r\n<<\r\n/XObject << /Im0 ");
        // For n = 2, page 0 uses image 5 and content stream 7.
        out.Number(n + 3 + i);
        out.Text(" 0 R >>\r\n/ProcSet [ /PDF /ImageC ]\r\n");
        Entries(out, page.resources);
        out.Text(">>\r\n/MediaBox [ 0 0 ");
        out.Text(Points(infos[i].W, pixelsPerPoint));
        out.Text(" ");
        out.Text(Points(infos[i].H, pixelsPerPoint));
        // The picture's stream comes first in the array, so the added content stream is drawn over
        // it.
        if (page.contents != 0) {
            out.Text(" ]\r\n/Contents [ ");
            out.Number(2 * n + 3 + i);
            out.Text(" 0 R ");
            out.Number(page.contents);
            out.Text(" 0 R ]\r\n");
        } else {
            out.Text(" ]\r\n/Contents ");
            out.Number(2 * n + 3 + i);
            out.Text(" 0 R\r\n");
        }
        Entries(out, page.entries);
        out.Text(">>\r\nendobj\r\n");
        out.Pump();
    }

    std::uint32_t bytesDone = 0; // wraps like the 32-bit total it is shown against
    for (std::uint64_t i = 0; i < n; ++i) {
        out.BeginObject(n + 3 + i);
        out.Text("<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Name /Im0\r\n/Width ");
        out.Number(infos[i].W);
        out.Text("\r\n/Height ");
        out.Number(infos[i].H);
        out.Text("\r\n/BitsPerComponent 8\r\n/Filter [/DCTDecode]\r\n");
        if (infos[i].CMYK) {
            // The reader takes each of the four components inverted, as CMYK JPEG files store them.
            out.Text("/ColorSpace /DeviceCMYK\r\n/Decode[1 0 1 0 1 0 1 0]\r\n");
        } else {
            out.Text("/ColorSpace /DeviceRGB\r\n");
        }

        {
            std::uint64_t size = 0;
            // The page file is opened only now, and its size at this moment is both the /Length
            // and the number of bytes copied.
            const UniqueFd page = OpenRegularFile(pages[i], size);
            if (!page.Valid()) {
                throw std::runtime_error("Cannot open page file \"" + pages[i] + "\"");
            }
            out.Text("/Length ");
            out.Number(size);
            out.Text(" >>\r\nstream\r\n");
            // The object after this image would start past the limit: give up before copying the bytes.
            if (out.Position() + size + kImageEnd.size() >= kPdfOffsetLimit) {
                throw std::runtime_error("Page file \"" + pages[i] + "\" of " + Decimal(size) +
                                         " bytes takes the document beyond a ten-digit cross-reference offset");
            }
            // Copies straight to the sink; Position reads the sink's count, so later offsets stay
            // right.
            sink.CopyFrom(page.Get(), size);
            bytesDone += static_cast<std::uint32_t>(size);
            if (progress) {
                progress(pages[i], totalBytes, static_cast<std::int32_t>(bytesDone));
            }
        }
        out.Text(kImageEnd);
        out.Pump();
    }

    for (std::uint64_t i = 0; i < n; ++i) {
        // cm scales the image's unit square to the page's size in points; at 2 pixels per point a
        // 1000 by 800 image gives "500.00 0 0 400.00 0 0 cm".
        const std::string data = "q\r\n" + Points(infos[i].W, pixelsPerPoint) + " 0 0 " +
                                 Points(infos[i].H, pixelsPerPoint) + " 0 0 cm\r\n/Im0 Do\r\nQ\r\n";
        out.BeginObject(2 * n + 3 + i);
        out.Text("<< /Length ");
        out.Number(std::uint64_t{data.size()});
        out.Text(" >>\r\nstream\r\n");
        out.Text(data);
        out.Text("endstream\r\nendobj\r\n");
        out.Pump();
    }

    const std::vector<std::string> noObjects;
    // Waits in 20 ms slices so the pump keeps the window answering while the bodies are made; an
    // invalid future means there are no bodies.
    while (added.objects.valid() &&
           added.objects.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        out.Pump();
    }
    // get rethrows any exception stored by whoever made the bodies, which abandons the document
    // like any other failure.
    const std::vector<std::string>& bodies = added.objects.valid() ? added.objects.get() : noObjects;
    // The count was already used for objectCount and the xref size, so a mismatch stops the
    // writing before any added object is written.
    if (bodies.size() != added.objectCount) {
        throw std::logic_error("The additions made " + std::to_string(bodies.size()) + " objects of " +
                               std::to_string(added.objectCount));
    }
    for (std::uint64_t k = 0; k < bodies.size(); ++k) {
        out.BeginObject(FirstAddedObject(n) + k);
        out.Text(bodies[k]);
        out.Text("\r\nendobj\r\n");
        out.Pump();
    }

    out.CrossReference();

    out.Text("trailer\r\n<<\r\n/Size ");
    // /Size counts object 0 as well.
    out.Number(objectCount + 1);
    out.Text("\r\n/Root 1 0 R\r\n");
    Entries(out, added.trailer);
    out.Text(">>\r\nstartxref\r\n");
    // startxref points at the offset that CrossReference recorded for the "xref" line.
    out.Number(out.CrossReferenceOffset());
    out.Text("\r\n%%EOF");
}

} // namespace qm
