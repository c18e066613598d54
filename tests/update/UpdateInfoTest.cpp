/*
 * Tests UpdateInfo, the release description read from the server's JSON. `fromJson` copies known
 * keys into fields and leaves empty values for anything missing or not an object.
 * `isNewerThanRunning` compares only the numeric version code with the running one, which these
 * cases place at 10020. `parseReply` accepts only a JSON object of limited nesting, counting
 * brackets outside quoted strings so that deep input is refused before a recursive parser could
 * exhaust the stack.
 */
#include "update/UpdateInfo.h"

#include <gtest/gtest.h>

namespace
{
    UpdateInfo parse (const juce::String& json)
    {
        return UpdateInfo::fromJson (juce::JSON::parse (json));
    }
} // namespace

TEST (UpdateInfo, ReadsEveryFieldOfAReply)
{
    // The date is read as ISO 8601, and the extra "unknown" key is ignored.
    const auto info = parse (R"({"version":"1.1.0","versionCode":10100,"releaseNotes":"Notes","downloadUrl":"https://x/p.zip",
                                "checksum":"sha256:ab","fileSize":5000000000,"minOsVersion":"10.0","forceUpdate":true,
                                "releaseDate":"2024-05-01T12:00:00Z","unknown":1})");
    EXPECT_EQ (info.version, "1.1.0");
    EXPECT_EQ (info.versionCode, 10100);
    EXPECT_EQ (info.releaseNotes, "Notes");
    EXPECT_EQ (info.downloadUrl, "https://x/p.zip");
    EXPECT_EQ (info.checksum, "sha256:ab");
    // Five billion exceeds a 32-bit int, so the size must be read as a 64-bit value.
    EXPECT_EQ (info.fileSize, 5000000000LL) << "sizes beyond 32 bits";
    EXPECT_EQ (info.minOsVersion, "10.0");
    EXPECT_TRUE (info.forceUpdate);
    EXPECT_EQ (info.releaseDate, juce::Time::fromISO8601 ("2024-05-01T12:00:00Z"));
}

TEST (UpdateInfo, AnythingButAnObjectOrAMissingKeyGivesEmptyValues)
{
    // Input that does not parse, a non-object, and an object without keys all give a default
    // UpdateInfo and a default time.
    for (auto* text : { "", "garbage", "[1,2]", "\"text\"", "42", "{}" })
    {
        const auto info = parse (text);
        EXPECT_EQ (info, UpdateInfo()) << text;
        EXPECT_EQ (info.releaseDate, juce::Time()) << text;
    }
}

TEST (UpdateInfo, OnlyANonEmptyVersionWithAHigherCodeIsNewer)
{
    struct Case
    {
        const char* name;
        const char* json;
        bool newer;
    };
    // Only the code decides: "0.1" with code 10021 counts as newer, and code 10021 with an empty
    // version text does not. A code given as digit text is read as a number, while a negative or
    // missing code is never newer.
    const Case cases[] = {
        { "same code", R"({"version":"9.9.9","versionCode":10020})", false },
        { "older code", R"({"version":"1.0.19","versionCode":10019})", false },
        { "newer code without a version text", R"({"version":"","versionCode":10021})", false },
        { "newer code", R"({"version":"1.0.21","versionCode":10021})", true },
        { "version text is not compared", R"({"version":"0.1","versionCode":10021})", true },
        { "code as a string of digits", R"({"version":"1.0.21","versionCode":"10021"})", true },
        { "code beyond 32 bits stays large", R"({"version":"9","versionCode":4294977317})", true },
        { "negative code", R"({"version":"9","versionCode":-5})", false },
        { "code missing", R"({"version":"9"})", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (parse (c.json).isNewerThanRunning(), c.newer) << c.name;
}

TEST (UpdateInfo, AReplyParsesOnlyToAnObjectOfSensibleDepth)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool ok;
    };
    // The first object nests four levels and passes. Forty-one nested objects, or 60000 open
    // brackets, are refused. Brackets inside double- or single-quoted strings are not counted, and
    // a double quote inside single quotes must not start a string that would hide the brackets
    // after it.
    const Case cases[] = {
        { "object", R"({"version":"1.1","notes":{"a":[1,2,{"b":"[[[["}]}})", true },
        { "brackets inside strings do not count", "{\"x\":\"" + juce::String::repeatedString ("[", 1000) + "\\\"{\"}", true },
        { "array", "[1]", false },
        { "garbage", "<html>", false },
        { "empty", "", false },
        // Enough to overflow the stack of a recursive parser.
        { "deeply nested", juce::String::repeatedString ("[", 60000), false },
        { "deeply nested behind a double quote in single quotes", "{\"version\":\"9.9\",\"x\":['\"'," + juce::String::repeatedString ("[", 60000), false },
        { "single-quoted text holding brackets", R"({"version":"1.1","notes":['[[[[{{{{"', "]]]"]})", true },
        { "deep inside an object", "{\"x\":" + juce::String::repeatedString ("{\"y\":", 40) + "1" + juce::String::repeatedString ("}", 41), false },
    };

    for (auto& c : cases)
    {
        juce::var result;
        EXPECT_EQ (UpdateInfo::parseReply (c.text, result), c.ok) << c.name;
        // A refused reply leaves `result` without an object, so callers cannot use partial data.
        EXPECT_EQ (result.getDynamicObject() != nullptr, c.ok) << c.name;
    }
}
