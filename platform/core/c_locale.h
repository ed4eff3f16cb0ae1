// The C locale as an object, for formatting numbers and times without touching the process locale
// (Qt sets the process locale from the environment; our texts must not follow it).
#pragma once

#include <locale.h>

// A process-wide "C" locale handle, created once.
locale_t CLocale();

// Makes the calling thread use the C locale for the lifetime of the guard.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};
