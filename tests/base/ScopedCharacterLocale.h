#pragma once

#include <clocale>
#include <string>

namespace testing_support
{
    /** JUCE asks the C library (iswalnum, iswspace) whether a non-ASCII
        character is a letter or white space, so what it reads as a name or a
        gap follows LC_CTYPE: in "C" nothing beyond ASCII counts, in a UTF-8
        locale (and on Windows) Unicode letters and spaces do. Sets it for the
        scope and puts the old one back. */
    class ScopedCharacterLocale
    {
    public:
        /** nullptr leaves the locale as it is. */
        explicit ScopedCharacterLocale (const char* name)
        {
            if (name == nullptr)
                return;
            if (const auto* current = std::setlocale (LC_CTYPE, nullptr))
                previous = current;
            set = std::setlocale (LC_CTYPE, name) != nullptr;
        }

        ~ScopedCharacterLocale()
        {
            if (set && ! previous.empty())
                std::setlocale (LC_CTYPE, previous.c_str());
        }

        ScopedCharacterLocale (const ScopedCharacterLocale&) = delete;
        ScopedCharacterLocale& operator= (const ScopedCharacterLocale&) = delete;

        /** False when the locale asked for does not exist here. */
        bool wasSet() const noexcept { return set; }

    private:
        std::string previous;
        bool set = false;
    };

    /** A UTF-8 locale every Debian system has. */
    constexpr const char* unicodeLocale = "C.UTF-8";
} // namespace testing_support
