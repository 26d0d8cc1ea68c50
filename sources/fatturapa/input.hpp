#pragma once
// The files of a run of electronic invoices: one file, or every invoice file under a folder
// (subfolders included), and the entries of the zip archives among them, in processing order.
// One file or entry is in memory at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quadrigo::fatturapa {

// A file or zip entry is read only up to this size (an invoice file of the exchange system is
// at most 5 MB); a zip archive itself has no limit.
inline constexpr std::uint64_t kMaxItemBytes = 20 * 1024 * 1024;

// Where an item comes from: the file (its path relative to the input folder, or the input path
// when a file was given) and, inside a zip archive, the entry's name as stored.
struct ItemName {
    std::string file;
    std::string entry;  // empty for a file

    // `file "a/b.xml"` or `file "a.zip", voce "x/c.xml"`.
    std::string label() const;
    // The name without its folders, for the exchange system's file names.
    std::string_view baseName() const;
};

// What the reading finds, item by item, in processing order.
class ItemSink {
public:
    virtual ~ItemSink() = default;
    // A file or zip entry to convert, read whole.
    virtual void item(const ItemName& name, std::string_view bytes) = 0;
    // A file, folder, zip or entry that cannot be read: an error of the run.
    virtual void unreadable(const ItemName& name, std::string reason) = 0;
    // A zip entry that is itself a zip archive: reported, not opened.
    virtual void nestedArchive(const ItemName& name) = 0;
    // Called between files with the part of the input done so far (0 to 1).
    virtual void progress(double) {}
};

// Whether a name ends in ".xml", ".p7m" or ".zip" (any letter case).
bool isInvoiceFileName(std::string_view name);

// The invoice files under `folder` (subfolders included, links to folders not followed), as
// paths relative to it with "/" between folders, in byte order. Folders that cannot be listed
// are reported to `sink`.
std::vector<std::string> invoiceFiles(const std::string& folder, ItemSink& sink);

// Reads `input` (a file or a folder) and hands every item to `sink`.
void readInput(const std::string& input, ItemSink& sink);

}  // namespace quadrigo::fatturapa
