// The workbook reader and the sheet export under the fuzzer: the input is a workbook (.xlsx,
// .xls or .ods, told by its first bytes as always), its first two sheets exported in both
// modes. A located stop is a fine answer; a crash, a hang or a leak is not.
#include <filesystem>

#include "core/errors.hpp"
#include "fuzz/fuzz_support.hpp"
#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"

namespace {

const std::string& bookPath() {
    static const std::string path = (std::filesystem::path(quadrigo::fuzz::privateFolder()) / "book.xlsx").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace quadrigo::sheets;
    if (!std::getenv("QUADRIGO_FUZZ_SEEDS")) return 0;
    // A seed with the kinds of cell the export tells apart, and a hidden sheet before it; and
    // every kind of cell as LibreOffice saves it in .xls and in .ods.
    XlsxRow heading = {"Data", "Numero", "Totale", "Pagata"};
    XlsxRow row = {XlsxCell::date(2024, 3, 15), "00184", 1220.5, XlsxCell::boolean(true)};
    writeXlsx(bookPath(), {{"Nascosto", {heading}, true}, {"Fatture", {heading, row, row}, false}});
    const std::string fixtures = QUADRIGO_SOURCE_DIR "/tests/sheets/fixtures/";
    quadrigo::fuzz::writeSeedsIfAsked({quadrigo::fuzz::readBytes(bookPath()),
                                       quadrigo::fuzz::readBytes(fixtures + "tipi.xls"),
                                       quadrigo::fuzz::readBytes(fixtures + "tipi.ods")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quadrigo::sheets;
    namespace fs = std::filesystem;
    quadrigo::fuzz::writeBytes(bookPath(), quadrigo::fuzz::bytesOf(data, size));
    std::string output = (fs::path(quadrigo::fuzz::privateFolder()) / "sheet.txt").string();
    // Smaller than a user's limits, so that one input stays well under a second.
    Limits limits;
    limits.partBytes = limits.documentBytes = limits.textBytes = 8u << 20;
    limits.cells = 100'000;
    limits.rangeCells = 200'000;
    for (CellMode mode : {CellMode::Formatted, CellMode::Raw}) {
        for (std::size_t sheet : {1u, 2u}) {
            try {
                exportSheet({bookPath(), sheet, output, 1, mode, mode == CellMode::Raw, limits});
            } catch (const quadrigo::RunStopped&) {
            }
        }
    }
    return 0;
}
