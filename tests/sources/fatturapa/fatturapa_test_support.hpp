#pragma once
// What the tests of the electronic invoices share: a small invoice to edit, a run over a folder of
// invoice files, and the columns of the records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/procedures.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::test {

inline constexpr const char* kCompany = "01234567897";  // the job's company
inline constexpr const char* kCustomer = "09876543217";

// A sale of the company to BIANCHI COSTRUZIONI SPA: TD01 FV/2024/42 of 15/02/2024, one summary of
// 22 % (1000.00 + 220.00). One element a line, so that a test can change or remove any.
std::string saleXml();
// The same invoice received: BIANCHI is the seller, the company the buyer.
std::string purchaseXml();

// `xml` with the first `from` replaced by `to` (a failure when there is no `from`).
std::string edited(std::string xml, std::string_view from, std::string_view to);
// `xml` without the first line that holds `what`.
std::string withoutLine(std::string xml, std::string_view what);

class InvoiceFolder : public ::testing::Test {
protected:
    InvoiceFolder() : job(sampleJob(kFatturaPA, dir)) {
        job.input = dir.file("in");
        std::filesystem::create_directories(job.input);
    }
    // Empties the input folder.
    void clear() {
        std::filesystem::remove_all(job.input);
        std::filesystem::create_directories(job.input);
    }
    // Writes `bytes` as `name` (with its folders) under the input folder.
    void put(const std::string& name, const std::string& bytes);
    RunOutput convert() { return runJob(job); }
    // The documents of a run that must complete, each record checked against its layout.
    std::vector<std::vector<std::string>> documents();
    // The message of a run that must stop.
    std::string stopMessage();

    TempDir dir;
    ConversionJob job;
};

}  // namespace quadrigo::test
