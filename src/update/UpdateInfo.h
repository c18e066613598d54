#pragma once

#include <juce_core/juce_core.h>

/** One release as the update server describes it. Each field is read from the
    JSON key of the same name with JUCE's var conversions: a missing key gives
    an empty text, 0 or false. */
struct UpdateInfo
{
    juce::String version;
    int versionCode = 0;
    juce::String releaseNotes;
    juce::String downloadUrl;
    juce::String checksum; // SHA-256 of the package, 64 hex digits, optionally "sha256:" first
    juce::int64 fileSize = 0;
    juce::String minOsVersion;
    bool forceUpdate = false;
    juce::Time releaseDate; // time 0 when absent

    /** The information in a parsed reply; an empty UpdateInfo when the reply is
        not a JSON object. [any thread] */
    static UpdateInfo fromJson (const juce::var& reply);

    /** Parses a server's reply text into the parsed JSON object. False for
        anything else, and for text nested more deeply than any reply needs,
        which JUCE's recursive parser would otherwise follow until the stack
        runs out. [any thread] */
    static bool parseReply (const juce::String& text, juce::var& result);

    static constexpr int maxReplyNesting = 32;

    /** A release newer than the running one: a version text and a code above
        the running code (the texts are not compared). [any thread] */
    bool isNewerThanRunning() const noexcept;

    bool operator== (const UpdateInfo&) const;
    bool operator!= (const UpdateInfo& other) const { return ! operator== (other); }
};
