/*
 * Checks that checkVatNumber returns the message of the first rule a number breaks, in the order
 * length, then characters, then check digit. It returns an empty string when every rule passes.
 * Each case is traced with its input, so a failing row names itself.
 */
#include "core/vat.hpp"

#include <gtest/gtest.h>

namespace quadrigo {
namespace {

const std::string kLength =
    "La lunghezza della partita IVA non è corretta: la partita IVA dovrebbe essere lunga esattamente 11 "
    "caratteri.";
const std::string kCharacters =
    "La partita IVA contiene dei caratteri non ammessi: la partita IVA dovrebbe contenere solo cifre.";
const std::string kCheck = "La partita IVA non è valida: il codice di controllo non corrisponde.";

TEST(Controllapiva, ReportsTheFirstFailingStep) {
    struct Case {
        const char* vat;
        const std::string& message;
    };
    // An empty message marks a number that passes every check. The cases hold it by reference,
    // like the three messages, and all of them outlive the array.
    const std::string valid;
    const Case cases[] = {
        {"", kLength},
        {"0123456789", kLength},
        {"012345678970", kLength},  // twelve digits, the first eleven valid
        {"0123456789 ", kCharacters},
        {"0123456789A", kCharacters},
        {"01234567890", kCheck},
        {"01234567897", valid},
        {"00000000000", valid},
        {"12345678903", valid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vat);
        EXPECT_EQ(checkVatNumber(c.vat), c.message);
    }
}

}  // namespace
}  // namespace quadrigo
