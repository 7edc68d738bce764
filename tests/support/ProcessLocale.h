#pragma once

// A test under a locale of the whole process: the C library's, every category of it (as a library that
// calls setlocale after the program's start would leave it), and Qt's default locale. Both are set back
// when it goes. Header-only, for the suites that link Qt.

#include <QLocale>
#include <QString>

#include "tests/support/TestSkips.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::testing {

// The locales the tests of machine texts run under: C, and two that write decimals with a comma
// (tools/install-deps generates them).
inline constexpr const char* numberLocales[] = {"C", "de_DE.UTF-8", "fr_FR.UTF-8"};

class ProcessLocale {
public:
    explicit ProcessLocale(const char* name)
        : m_previous(std::setlocale(LC_ALL, nullptr))
        , m_previousDefault(QLocale())
    {
        m_available = std::setlocale(LC_ALL, name) != nullptr;
        const std::string_view text(name);
        QLocale::setDefault(text == "C" || text == "POSIX"
                ? QLocale::c()
                : QLocale(QString::fromLatin1(text.substr(0, text.find('.')).data(),
                    static_cast<qsizetype>(text.substr(0, text.find('.')).size()))));
    }
    ~ProcessLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        QLocale::setDefault(m_previousDefault);
    }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

    // Whether the C library has the locale (not generated: a missing install step).
    bool available() const { return m_available; }

private:
    std::string m_previous;
    QLocale m_previousDefault;
    bool m_available = false;
};

// The name of a test whose parameter is a locale ("de_DE.UTF-8" gives "de_DE_UTF_8").
struct LocaleParameterName {
    std::string operator()(const ::testing::TestParamInfo<const char*>& parameter) const
    {
        std::string name = parameter.param;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    }
};

// A test run once under each locale it is given (`numberLocales`), the locale set for the whole of the
// test; where the C library lacks the locale the test is skipped (and fails under CI).
class UnderEachNumberLocale : public ::testing::TestWithParam<const char*> {
protected:
    // Makes the suite's application first, where the test needs one: making it applies the
    // environment's locale to the C library.
    virtual void makeApplication() { }

    void SetUp() override
    {
        makeApplication();
        m_locale.emplace(GetParam());
        if (!m_locale->available()) {
            SKIP_WITHOUT_PEER() << GetParam() << " is not generated (tools/install-deps makes it)";
        }
    }
    void TearDown() override { m_locale.reset(); }

private:
    std::optional<ProcessLocale> m_locale;
};

} // namespace quillfen::testing
