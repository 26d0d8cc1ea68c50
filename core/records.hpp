#pragma once
// The record layouts of the two import files, each defined once, field by field. A Record
// holds one value per field; render() pads or cuts every field to its width, so a rendered
// record always has the layout's length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.hpp"

namespace quadrigo {

// Party record of IMPCFVLM.TXT (652 columns).
enum CField : int {
    C1_origin = 1, C2_account, C3_name, C4_address, C5_town, C6_province, C7_postcode,
    C8_taxCode, C9_vatNumber, C10_subjectKind, C11_filler, C12_endMark
};

// Header record "T" of IMPVLM.TXT (5000 columns).
enum TField : int {
    T1_type = 1, T2_origin, T3_causale, T4_year, T5_entryKind, T6_companyVat, T7_blank,
    T8_companyVat, T9_blank, T10_causaleLong, T11_description, T12_shortDescription,
    T13_date, T14_zeroDate, T15_date, T16_protocol, T17_blank, T18_series, T19_shortProtocol,
    T20_partyPrefix, T21_partyKind, T22_partyCode, T23_partyName, T24_partyVat, T25_total,
    T26_totalSign, T27_total, T28_totalSign, T29_endMark, T30_filler
};

// VAT record "I" (5000 columns).
enum IField : int {
    I1_type = 1, I2_taxable, I3_taxableSign, I4_vatCode, I5_vatDescription, I6_vat, I7_vatSign,
    I8_filler
};

// Account record "M": 1025 columns for a party line (kinds "C", "F"), 5000 for a ledger
// line (kind "G").
enum MField : int {
    M1_type = 1, M2_kind, M3_ledgerAccount, M4_partyAccount, M5_description, M6_side,
    M7_amount, M8_sign, M9_filler
};

inline constexpr std::string_view kOriginTag = "GESTIONALE 2        ";  // 20 columns
inline constexpr int kFillerLineWidth = 3979;  // the line that follows every party line

// A record layout: its fields in order, each with the number it is known by and its width.
class Layout {
public:
    // The width of a field written whole, as long as its value: neither padded nor cut.
    static constexpr int kAsLong = -1;

    struct Field {
        int number;
        int width;  // kAsLong: as long as the value
    };

    // Fields numbered 1, 2, ... with these widths.
    Layout(std::string name, std::vector<int> widths);

    // Fields `first`..`last` written as one field numbered `first` (e.g. M3 and M4 as one
    // 60-column account field).
    Layout joined(int first, int last) const;

    // The same layout ending after field `last`: the line is as long as its last value.
    Layout endingAfter(int last) const;

    // The same layout with a field `number` of `width` inserted before field `before`, e.g. a
    // description written whole between M8 and M9.
    Layout inserted(int before, int number, int width) const;

    // The same layout with field `number` `width` columns wide.
    Layout resized(int number, int width) const;

    // Whether a line of this layout is followed by the filler line in IMPVLM.TXT (the party
    // account lines are).
    bool fillerLineAfter() const { return fillerLineAfter_; }
    Layout withFillerLineAfter(bool after) const;

    const std::string& name() const { return name_; }
    const std::vector<Field>& fields() const { return fields_; }
    int width() const;               // the fields of a fixed width
    int widthOf(int number) const;   // 0 when the layout has no such field
    int fieldCount() const { return maxNumber_; }

private:
    std::string name_;
    std::vector<Field> fields_;
    int maxNumber_ = 0;
    bool fillerLineAfter_ = false;
};

const Layout& partyLayout();        // C
const Layout& headerLayout();       // T
const Layout& vatLayout();          // I
const Layout& partyLineLayout();    // M, kinds "C" and "F"
const Layout& ledgerLineLayout();   // M, kind "G"
// Writers of several sources put the VAT code over I4 and I5 (one 70-column field) and the account
// over M3 and M4 (one 60-column field).
const Layout& vatCodeLayout();         // I, I4+I5 joined
const Layout& ledgerAccountLayout();   // M kind "G", M3+M4 joined

class Record {
public:
    explicit Record(const Layout& layout);

    // The text of a field; render() cuts it at its first '*' and to the field's width. A line
    // break in the text becomes a space.
    Record& set(int field, std::string_view text);

    // An amount: its magnitude with the 15-character pattern in `field`, "+" or "-" in
    // `field` + 1. Stops the run when the amount is 10^12 or more.
    Record& amount(int field, Amount value);

    // A non-negative whole number with leading zeros to the field's width. Stops the run
    // when the number is negative or wider than the field.
    Record& number(int field, std::int64_t value);

    const std::string& get(int field) const;
    const Layout& layout() const { return *layout_; }

    std::string render() const;
    void renderTo(std::string& out) const;  // appends

private:
    const Layout* layout_;
    std::vector<std::string> values_;  // by field number, index 0 unused
};

// What a document is, as the source that converted it knows it (never guessed back from its
// records): the run's summary names each causale after its documents.
enum class DocumentKind {
    Entry,  // a journal entry, known by its description
    SalesInvoice,
    SalesCreditNote,
    PurchaseInvoice,
    PurchaseCreditNote,
    CustomerReceipt,
    CustomerRefund,
    SupplierPayment,
    SupplierRefund,
};

// The records of one document, the party record beside them. A writer builds them all
// before any is written, so that a value that does not fit stops the run without leaving half
// a document in the files.
struct DocumentRecords {
    DocumentKind kind = DocumentKind::Entry;
    std::optional<Record> party;  // IMPCFVLM.TXT
    Record header{headerLayout()};
    std::vector<Record> vat;
    std::vector<Record> lines;    // the account lines, in order
};

}  // namespace quadrigo
