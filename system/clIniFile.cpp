/*
 * Goes through the text line by line, remembers the section named last, and stores each key and
 * value under it.
 */
#include "system/clIniFile.h"

#include <vector>

void clIniFile::Parse(clAlloc &blockText, bool bLowerCase)
{
    mapSections.clear();
    const std::vector<clString> vecLines = clString::SplitLines(blockText);
    clString strSection;
    for (clString strLine : vecLines)
    {
        strLine.Clean();
        if (strLine.IsEmpty())
            continue;
        const char cFirst = strLine.c_str()[0];
        if (cFirst == ';' || cFirst == '#')
            continue;
        if (cFirst == '[' && strLine.EndsWithChar(']'))
        {
            // "[a]" has length 3 and gives "a". A lone "[" fails the test above, so the length is
            // at least 2 and the subtraction cannot wrap.
            strSection = strLine.SubString(1, strLine.GetLength() - 2);
            if (bLowerCase)
                strSection.ToLower();
            continue;
        }
        const int iEquals = strLine.FindString("=");
        if (iEquals <= 0)
            continue;
        clString strKey = strLine.SubString(0, iEquals);
        clString strValue;
        if (static_cast<uint64_t>(iEquals) + 1 < strLine.GetLength())
            strValue = strLine.SubString(iEquals + 1);
        strKey.Clean();
        // A key that trims away (control bytes only) is no key, as with "=v".
        if (strKey.IsEmpty())
            continue;
        strValue.Clean();
        if (bLowerCase)
            strKey.ToLower();
        // The section's entry is created by its first pair, so a header without pairs leaves none.
        if (strSection.IsEmpty())
            mapValues[strKey] = strValue;
        else
            mapSections[strSection].mapValues[strKey] = strValue;
    }
}
