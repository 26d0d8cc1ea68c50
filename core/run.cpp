#include "core/run.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "core/errors.hpp"
#include "core/vat.hpp"

namespace quadrigo {
namespace {

[[noreturn]] void stop(MessageKind kind, std::string text, JobField focus) {
    throw RunStopped({kind, std::move(text), focus});
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// The checks before any file is created.
void validate(const ConversionJob& job) {
    if (std::string m = CONTROLLAPIVA(job.vatNumber); !m.empty())
        stop(MessageKind::Information, m, JobField::VatNumber);
    // Exactly four digits: a shorter year would write a malformed header.
    bool yearOk = job.year.size() == 4 && std::all_of(job.year.begin(), job.year.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (!yearOk) stop(MessageKind::Information, "Valorizzare anno correttamente", JobField::Year);
    if (!isFolder(job.destination))
        stop(MessageKind::Information, "Cartella destinazione non valida", JobField::Destination);
}

// The checks a procedure makes once the two files exist.
void checkForProcedure(const ConversionJob& job) {
    switch (job.procedure) {
    case kPasspartout:
        if (job.companyCode.empty())
            stop(MessageKind::Information, "Valorizzare codice azienda", JobField::CompanyCode);
        break;
    case kSalesWorkbook:
        if (!containsIgnoringCase(job.input, "xlsx"))
            stop(MessageKind::Error, "Il file selezionato  \r\rnon è un foglio Excel", JobField::Input);
        break;
    case kComexi:
        if (!containsIgnoringCase(job.input, "xlsx"))
            stop(MessageKind::Error, "Uno o tutti i files selezionati  \r\rnon è un foglio Excel",
                 JobField::Input);
        break;
    case kEffeQ:
        if (!containsIgnoringCase(job.input, "csv"))
            stop(MessageKind::Error, "Il file selezionato  \r\rnon è un file csv", JobField::Input);
        break;
    default:
        break;
    }
}

// The work tables start every run empty (their files too) and are emptied again when it ends.
void startWorkTables(tables::WorkTables& workTables) {
    try {
        workTables.beginRun();
    } catch (const tables::TableError& e) {
        stop(MessageKind::Error, e.what(), JobField::None);
    }
}

ConverterFn converterFor(int code, std::span<const ConverterEntry> converters) {
    if (code < 0) stop(MessageKind::Error, "Procedura non indicata: scegliere la procedura del cliente.", JobField::None);
    const ProcedureInfo* info = procedureByCode(code);
    if (!info)
        stop(MessageKind::Error, "Procedura non valida (codice " + std::to_string(code) +
                                     "): scegliere la procedura del cliente.", JobField::None);
    for (const ConverterEntry& c : converters)
        if (c.code == code && c.convert) return c.convert;
    stop(MessageKind::Error,
         "La conversione da \"" + std::string(info->description) + "\" non è ancora disponibile.",
         JobField::None);
}

}  // namespace

std::string dateTimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &tm);
    return text;
}

std::string closingMessage(std::time_t start, std::time_t end) {
    return "Fine elaborazione \r\rdata/ora inizio \r" + dateTimeText(start) +
           "\r\rdata/ora fine   \r" + dateTimeText(end);
}

RunResult run(const ConversionJob& job, Host& host, std::span<const ConverterEntry> converters) {
    RunResult result;
    ImportFiles files;
    tables::WorkTables workTables(job.workdir.empty() ? "." : job.workdir);
    Conversion conversion(job, host, files, workTables);
    try {
        validate(job);
        std::time_t start = std::time(nullptr);
        files.create(job.destination);
        checkForProcedure(job);
        ConverterFn convert = converterFor(job.procedure, converters);
        startWorkTables(workTables);
        convert(conversion);
        files.close();
        workTables.endRun();
        result.completed = true;
        result.closingMessage = closingMessage(start, std::time(nullptr));
        for (const std::string& note : conversion.notes()) result.closingMessage += "\r\r" + note;
    } catch (const RecordError& stopped) {
        files.close();
        Message m = stopped.message();
        if (!conversion.currentDocument().empty()) m.text += "\rDocumento: " + conversion.currentDocument();
        host.message(m);
    } catch (const RunStopped& stopped) {
        files.close();
        host.message(stopped.message());
    } catch (const std::exception& e) {
        files.close();
        host.message({MessageKind::Error, std::string("Errore imprevisto: ") + e.what(), JobField::None});
    }
    result.documents = files.documents();
    result.parties = files.parties();
    return result;
}

}  // namespace quadrigo
