#pragma once
// The current document: what a reader fills for one document and the writers read. Every
// document starts from a fresh value, so nothing leaks from one document into the next.
#include <array>
#include <cstdint>
#include <string>

#include "core/amount.hpp"

namespace quadrigo {

constexpr int kVatLines = 7;
constexpr int kCounterparts = 10;

struct Document {
    std::string WCAUSALE;          // "001" sales invoice, "002" sales credit note, ...
    std::string WDESCRIZIONE;
    std::string WDATA_FATTURA;     // ddmmyyyy
    std::int64_t WPROTOCOLLO = 0;  // document (protocol) number

    // The party: customer ("C") or supplier ("F").
    std::string WTIPO = "C";
    std::string WCODICE;           // empty when the document names no party
    std::string WRAGIONE_SOCIALE;  // at most 30 characters
    std::string WINDIRIZZO;
    std::string WCITTA;
    std::string WPROVINCIA;
    std::string WCAP;
    std::string WCFIS;
    std::string WPIVA;

    Amount WIMPORTO;     // document total
    Amount WIMPONIBILE;  // taxable total
    Amount WIMPOSTA;     // VAT total

    // The VAT lines, index 0 for line 1.
    std::array<Amount, kVatLines> TAB_IMPON{};
    std::array<std::string, kVatLines> TAB_CODIVA{};
    std::array<std::string, kVatLines> TAB_DESIVA{};
    std::array<Amount, kVatLines> TAB_IMPOS{};
    std::array<Amount, kVatLines> TAB_ALIQUO{};
    std::array<std::string, kVatLines> TAB_CONTO{};

    // Used by some sources only.
    Amount WBOLLO;
    Amount WSCONTO;
    std::string WDATA_FATTURA1;
    std::int64_t WPROGRESSIVO = 0;
    std::array<std::string, kCounterparts> COD_CONTROP{};
    std::array<Amount, kCounterparts> IMP_CONTROP{};
};

}  // namespace quadrigo
