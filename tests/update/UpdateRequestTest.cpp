#include "update/UpdateRequest.h"

#include <gtest/gtest.h>

TEST (UpdateRequest, OnlyHttpsOrLoopbackHttpWhereAllowedIsAccepted)
{
    struct Case
    {
        const char* url;
        bool withoutSwitch, withSwitch;
    };
    const Case cases[] = {
        { "https://updates.example.com/api/torvelin", true, true },
        { "HTTPS://updates.example.com/x", true, true },
        { "https://updates.example.com:8443/x?y=1", true, true },
        { "http://updates.example.com/x", false, false },
        { "http://127.0.0.1:8080/x", false, true },
        { "http://127.1.2.3/x", false, true },
        { "http://localhost:1234/x", false, true },
        { "http://[::1]:1234/x", false, true },
        { "http://127.0.0.1.evil.com/x", false, false },
        { "http://127.0.0.1@evil.com/x", false, false },
        { "https://user:pass@updates.example.com/x", false, false },
        { "http://128.0.0.1/x", false, false },
        { "http://127.0.0.256/x", false, false },
        { "ftp://updates.example.com/x", false, false },
        { "file:///C:/Windows/system32/cmd.exe", false, false },
        { "https:///nohost", false, false },
        { "https://updates.example.com/a b", false, false },
        { "https://updates.example.com/a\r\nHost: x", false, false },
        { "updates.example.com/x", false, false },
        { "", false, false },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (UpdateRequest::isAllowedAddress (c.url, false), c.withoutSwitch) << c.url;
        EXPECT_EQ (UpdateRequest::isAllowedAddress (c.url, true), c.withSwitch) << c.url << " (loopback allowed)";
    }
}

TEST (UpdateRequest, RedirectLocationsResolveAgainstTheAddressThatGaveThem)
{
    struct Case
    {
        const char* from;
        const char* location;
        const char* expected;
    };
    const Case cases[] = {
        { "https://a.com/x/y?q=1", "https://b.com/z", "https://b.com/z" },
        { "https://a.com/x/y?q=1", "http://b.com/z", "http://b.com/z" },
        { "https://a.com/x/y", "//b.com/z", "https://b.com/z" },
        { "https://a.com:8443/x/y?q=1", "/z?r=2", "https://a.com:8443/z?r=2" },
        { "https://a.com/x/y?q=/1", "z", "https://a.com/x/z" },
        { "https://a.com", "z", "https://a.com/z" },
        { "https://a.com/x/y", "  /z  ", "https://a.com/z" },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdateRequest::resolveLocation (c.from, c.location), juce::String (c.expected)) << c.from << " + " << c.location;
}
