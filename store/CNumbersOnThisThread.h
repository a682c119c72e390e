#pragma once
// libxlsxwriter prints its numbers with snprintf, which follows the locale: under a Russian one
// 12.566371 would reach the sheet as 12. The C locale for this thread only, while it writes.

#include <clocale>
#include <locale.h>

class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (m_c != static_cast<locale_t>(nullptr)) m_previous = uselocale(m_c);
    }
    ~CNumbersOnThisThread() {
        if (m_c == static_cast<locale_t>(nullptr)) return;
        uselocale(m_previous);
        freelocale(m_c);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};
