// Runs a piece of a test under the locale of a Russian desktop, whose C
// library writes numbers with a decimal comma: the program's numbers must read
// and print the same there as in the C locale.
//
//   { RussianLocale russian; ... }        the scope runs under ru_RU.UTF-8
//   InEachLocale([&] { ... });            the body runs in the C locale, then
//                                         under ru_RU.UTF-8
//
// A missing locale fails the test (never skips it): tools/install-deps.sh
// generates ru_RU.UTF-8; by hand: localedef -i ru_RU -f UTF-8 ru_RU.UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace rkv::test {

#ifdef _WIN32
// The Windows C library names its locales by language and country.
inline constexpr const char* kRussianLocale = "Russian_Russia.1251";
#else
inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";
#endif

// Sets every category of the C library's locale to `name` for its lifetime
// (as QApplication does with the desktop's locale) and restores the one before.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        if (const char* before = std::setlocale(LC_ALL, nullptr)) saved_ = before;
        active_ = std::setlocale(LC_ALL, name) != nullptr;
        if (!active_)
            ADD_FAILURE() << "The locale " << name << " is missing; generate it with: localedef -i ru_RU -f UTF-8 "
                          << name << " (tools/install-deps.sh does so)";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string saved_ = "C";
    bool active_ = false;
};

// The Russian desktop's locale; also checks that it really writes a comma,
// so that a test under it can catch a reader or printer that asks the locale.
class RussianLocale : public ScopedLocale {
public:
    RussianLocale() : ScopedLocale(kRussianLocale) {
        if (active()) {
            EXPECT_STREQ(std::localeconv()->decimal_point, ",") << kRussianLocale;
        }
    }
};

// Runs `body` in the C locale and again under ru_RU.UTF-8; failures name the
// locale they happened under.
template <typename Body>
void InEachLocale(Body body) {
    {
        SCOPED_TRACE("locale C");
        ScopedLocale c("C");
        body();
    }
    {
        SCOPED_TRACE(kRussianLocale);
        RussianLocale russian;
        body();
    }
}

}  // namespace rkv::test
