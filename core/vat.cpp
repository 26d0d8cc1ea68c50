/*
 * Checks the number in a fixed order (length, then digits only, then the check digit over the
 * first ten digits) and returns the message for the first failure, or an empty string when all
 * three pass.
 */
#include "core/vat.hpp"

namespace quadrigo {

std::string checkVatNumber(std::string_view vat) {
    if (vat.size() != 11)
        return "La lunghezza della partita IVA non è corretta: la partita IVA dovrebbe essere lunga "
               "esattamente 11 caratteri.";
    for (char c : vat)
        if (c < '0' || c > '9')
            return "La partita IVA contiene dei caratteri non ammessi: la partita IVA dovrebbe "
                   "contenere solo cifre.";
    if (vat[10] != vatCheckDigit(vat.substr(0, 10)))
        return "La partita IVA non è valida: il codice di controllo non corrisponde.";
    return {};
}

char vatCheckDigit(std::string_view firstTen) {
    int sum = 0;
    for (std::size_t i = 0; i < 10 && i < firstTen.size(); ++i) {
        int digit = firstTen[i] - '0';
        if (i % 2 == 1) {  // positions 2, 4, ..., 10
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
    }
    // The outer % 10 turns a sum ending in 0 into '0': a sum of 30 gives (10 - 0) % 10 = 0, and a
    // sum of 23 gives 7.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace quadrigo
