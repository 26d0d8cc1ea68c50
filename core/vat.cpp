#include "core/vat.hpp"

namespace quadrigo {

std::string CONTROLLAPIVA(std::string_view vat) {
    if (vat.size() != 11)
        return "La lunghezza della partita IVA non è corretta: la partita IVA dovrebbe essere lunga "
               "esattamente 11 caratteri.";
    for (char c : vat)
        if (c < '0' || c > '9')
            return "La partita IVA contiene dei caratteri non ammessi: la partita IVA dovrebbe "
                   "contenere solo cifre.";
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int digit = vat[i] - '0';
        if (i % 2 == 1) {  // positions 2, 4, ..., 10
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
    }
    int check = (10 - sum % 10) % 10;
    if (vat[10] - '0' != check)
        return "La partita IVA non è valida: il codice di controllo non corrisponde.";
    return {};
}

}  // namespace quadrigo
