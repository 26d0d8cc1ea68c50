#pragma once
// The reader of one workbook format, behind Workbook: .xlsx (and .xlsm), .xls, .ods. Each
// makes the same typed cells, so the sheet rules apply to the three alike.
#include <cstddef>
#include <memory>
#include <string>

#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

class Book {
public:
    virtual ~Book() = default;

    // The worksheets in tab order, hidden ones included (a reader may read the file to count them).
    virtual std::size_t sheetCount() = 0;
    virtual const std::string& sheetName(std::size_t number) = 0;  // from 1, at most sheetCount()

    // Hands the cells of worksheet `number` (from 1) to `out`, after its name (begin()); a
    // number that does not exist stops with noSuchSheet().
    virtual void read(std::size_t number, CellSink& out) = 0;

    virtual bool uses1904Calendar() = 0;
};

class Package;

// The two zip formats, from their package; the compound file of .xls, from its path.
std::unique_ptr<Book> openXlsx(std::unique_ptr<Package> package);
std::unique_ptr<Book> openOds(std::unique_ptr<Package> package);
std::unique_ptr<Book> openXls(const std::string& path, const Limits& limits);

// "il foglio 3 non esiste (la cartella di lavoro ha 2 fogli)"
[[noreturn]] void noSuchSheet(const std::string& path, std::size_t number, std::size_t count);

}  // namespace quadrigo::sheets
