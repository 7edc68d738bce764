#include "core/CLocaleNumbers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <locale.h>

namespace quillfen {

namespace {

// The C locale as an object of its own, made once, for the calling thread to use for one call.
locale_t cLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Uses the C locale on this thread for as long as it lives.
class CLocaleInUse {
public:
    CLocaleInUse()
        : m_previous(::uselocale(cLocale()))
    {
    }
    ~CLocaleInUse() { ::uselocale(m_previous); }
    CLocaleInUse(const CLocaleInUse&) = delete;
    CLocaleInUse& operator=(const CLocaleInUse&) = delete;

private:
    locale_t m_previous;
};

} // namespace

int formatCNumbers(char* buffer, std::size_t size, const char* format, ...)
{
    const CLocaleInUse inUse;
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

std::string formatCNumbers(const char* format, ...)
{
    const CLocaleInUse inUse;
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

double readCDouble(const char* text, char** end)
{
    return ::strtod_l(text, end, cLocale());
}

} // namespace quillfen
