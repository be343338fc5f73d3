// INI text read from a byte block into sections of key/value pairs. Callers
// look values up in the maps directly.
#pragma once

#include <map>

#include "core/clAlloc.h"
#include "core/clString.h"

// The pairs of one section, keys unique. Both classes' maps order their keys
// byte-wise unsigned (clString::Compare).
class clIniSection
{
public:
    virtual ~clIniSection() = default;

    std::map<clString, clString> mapValues;
};

// The whole text: its own mapValues holds the pairs before the first section
// header or under an empty one.
class clIniFile : public clIniSection
{
public:
    clIniFile() = default;
    ~clIniFile() override = default;

    // Reads the INI text in blockText, which it changes in place. With
    // bLowerCase section names and keys are lower-cased. The sections are
    // replaced; file-level pairs are added or overwritten. Malformed lines
    // are skipped without a report.
    void Parse(clAlloc &blockText, bool bLowerCase);

    std::map<clString, clIniSection> mapSections;
};
