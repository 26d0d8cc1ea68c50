#include "core/run.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/destination_lock.hpp"
#include "core/errors.hpp"
#include "core/tables/table_file.hpp"
#include "core/text.hpp"
#include "core/text_input.hpp"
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

bool endsWithAnyIgnoringCase(std::string_view text, std::span<const std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view ending) {
        return text.size() >= ending.size() && equalIgnoringCase(text.substr(text.size() - ending.size()), ending);
    });
}

// The job's own fields, in the order the user sees them.
void validate(const ConversionJob& job) {
    if (std::string m = checkVatNumber(job.vatNumber); !m.empty())
        stop(MessageKind::Information, m, JobField::VatNumber);
    // Exactly four digits: a shorter year would write a malformed header.
    bool yearOk = job.year.size() == 4 && std::all_of(job.year.begin(), job.year.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (!yearOk) stop(MessageKind::Information, "Valorizzare anno correttamente", JobField::Year);
    if (!isFolder(job.destination))
        stop(MessageKind::Information, "Cartella destinazione non valida", JobField::Destination);
}

const Procedure& procedureOf(const ConversionJob& job, std::span<const Procedure> procedures) {
    if (job.procedure == kNoProcedure)
        stop(MessageKind::Error, "Procedura non indicata: scegliere la procedura del cliente.", JobField::None);
    const Procedure* p = procedureByCode(procedures, job.procedure);
    if (!p)
        stop(MessageKind::Error, "Procedura non valida (codice " + std::to_string(job.procedure) +
                                     "): scegliere la procedura del cliente.", JobField::None);
    return *p;
}

// What the procedure needs of the job: its company code, and input paths that look like its
// export and exist.
void checkInputs(const ConversionJob& job, const Procedure& p) {
    if (p.companyCode && job.companyCode.empty())
        stop(MessageKind::Information, "Valorizzare codice azienda", JobField::CompanyCode);
    if (!p.pathCheck.letters.empty() && !endsWithAnyIgnoringCase(job.input, p.pathCheck.endings) &&
        !containsIgnoringCase(job.input, p.pathCheck.letters))
        stop(MessageKind::Error, std::string(p.pathCheck.message), JobField::Input);
    if (p.input == InputKind::Folder) {
        if (!isFolder(job.input)) stop(MessageKind::Information, "Cartella files input", JobField::Input);
    } else if (p.input == InputKind::FileOrFolder) {
        struct stat st {};
        if (job.input.empty() || ::stat(job.input.c_str(), &st) != 0)
            stop(MessageKind::Information, "File o cartella da elaborare inesistente", JobField::Input);
    } else {
        requireInputFile(job.input, JobField::Input);
    }
    if (p.secondInput) requireInputFile(job.input2, JobField::Input2);
}

// A run that finds no document: the file it looked in, and what the source noted about it
// (lines left unread, say).
Message noDocuments(const Conversion& conversion) {
    std::string text = "Nessun documento trovato in " + conversion.documentsInput() + ".";
    for (const std::string& note : conversion.notes()) text += "\r\r" + note;
    return {MessageKind::Warning, text, JobField::Input};
}

// Appends the document being written, when there is one, to a message about a value.
Message naming(Message m, const Conversion& conversion) {
    if (!conversion.currentDocument().empty()) m.text += "\rDocumento: " + conversion.currentDocument();
    return m;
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

// Takes the destination folder for the run, or stops it naming who is converting there.
void takeDestination(DestinationLock& lock, const ConversionJob& job) {
    std::string client = job.client.empty() ? "partita IVA " + job.vatNumber : job.client;
    try {
        lock.take(job.destination, {tables::thisDesk(), client, dateTimeText(std::time(nullptr))});
    } catch (RunStopped& taken) {
        Message m = taken.message();
        if (holdsImportFiles(job.destination)) m.text += "\r\r" + std::string(kPreviousPairNote);
        throw RunStopped(m);
    }
}

RunResult run(const ConversionJob& job, Host& host, std::span<const Procedure> procedures) {
    RunResult result;
    DestinationLock destination;  // released after the files are in place or abandoned
    ImportFiles files;
    tables::WorkTables workTables;
    Conversion conversion(job, host, files, workTables);
    bool started = false;
    // However a run stops, the user hears why and, once it has started, what the destination
    // folder holds: the pair of an earlier run, never what this one wrote.
    auto stopWith = [&](Message m) {
        if (started) m.text += "\r\r" + files.abandon();
        conversion.showCurrentDocument();
        host.message(m);
    };
    try {
        validate(job);
        takeDestination(destination, job);
        const Procedure& procedure = procedureOf(job, procedures);
        checkInputs(job, procedure);
        if (procedure.checkInputs) procedure.checkInputs(job);
        std::time_t start = std::time(nullptr);
        // The run can start: the two files are written under temporary names and put in
        // place only once it completes.
        started = true;
        files.create(job.destination, job.year);
        procedure.convert(conversion);
        if (files.documents() == 0) throw RunStopped(noDocuments(conversion));
        files.commit();
        result.completed = true;
        result.closingMessage = closingMessage(start, std::time(nullptr));
        if (std::string late = outOfYearText(files.summary()); !late.empty())
            result.closingMessage += "\r\rATTENZIONE: " + late;
        for (const std::string& note : conversion.notes()) result.closingMessage += "\r\r" + note;
        for (const std::string& note : conversion.closingNotes()) result.closingMessage += "\r\r" + note;
    } catch (const RecordError& stopped) {
        stopWith(naming(stopped.message(), conversion));
    } catch (const RunStopped& stopped) {
        stopWith(stopped.message());
    } catch (const tables::TableError& e) {
        stopWith(naming({MessageKind::Error, e.what(), JobField::None}, conversion));
    } catch (const std::exception& e) {
        stopWith({MessageKind::Error, std::string("Errore imprevisto: ") + e.what(), JobField::None});
    }
    result.summary = files.summary();
    result.summary.notes = conversion.notes();
    result.summary.notes.insert(result.summary.notes.end(), conversion.summaryNotes().begin(),
                                conversion.summaryNotes().end());
    return result;
}

}  // namespace quadrigo
