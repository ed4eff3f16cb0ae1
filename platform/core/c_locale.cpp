/*
 * Creates the shared C locale on first use and aborts the process if that fails.
 */
#include "platform/core/c_locale.h"

#include <cstdlib>

locale_t CLocale() {
    static const locale_t locale = [] {
        locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c == static_cast<locale_t>(0)) {
            std::abort();
        }
        return c;
    }();
    return locale;
}
