/*
 * Walks the arguments once, matching each against the two option tables and the two flags; what
 * matches none is taken as a settings file, an unknown option or a file to play. Results go
 * straight into the public members, so a second Parse() would add to the first.
 */
#include "gui/clCommandLine.h"

#include <cstring>

namespace
{

struct BackendOption
{
    const char *cpArg;
    const char *cpBackend;
};

constexpr BackendOption BackendOptions[] = {
    {"--wasapi", "wasapi"}, {"--asio", "asio"},           {"--alsa", "alsa"},
    {"--oss", "oss"},       {"--coreaudio", "coreaudio"}, {"--net", "network"},
};

struct FormatOption
{
    const char *cpArg;
    int32_t iFormat;
};

constexpr FormatOption FormatOptions[] = {
    {"--flac", 1}, {"--wavpack", 6}, {"--wav", 2}, {"--aiff", 3}, {"--dsdiff", 4}, {"--dsf", 5},
};

}  // namespace

void clCommandLine::Parse(const QStringList &ArgList)
{
    for (const QString &strArg : ArgList)
    {
        // Holds the bytes cpArg points into, so it must live as long as the loop body.
        const QByteArray Utf8 = strArg.toUtf8();
        const char *cpArg = Utf8.constData();
        bool bOption = false;
        for (const BackendOption &Option : BackendOptions)
        {
            if (std::strcmp(cpArg, Option.cpArg) == 0)
            {
                strBackendOverride = Option.cpBackend;
                bOption = true;
            }
        }
        if (std::strcmp(cpArg, "--maximized") == 0)
        {
            iMaximized = 1;
            bOption = true;
        }
        else if (std::strcmp(cpArg, "--nostate") == 0)
        {
            bNoState = true;
            bOption = true;
        }
        for (const FormatOption &Option : FormatOptions)
        {
            if (std::strcmp(cpArg, Option.cpArg) == 0)
            {
                // Later matches overwrite earlier ones: "--flac --wav" leaves 2.
                iFormatOverride = Option.iFormat;
                bOption = true;
            }
        }
        if (bOption)
            continue;
        clString strText(cpArg);
        // Tested before the dash, so "-my.xml" still names the settings file, while "--Flac"
        // matches no option and is passed over.
        if (strText.CaseEndsWith(".xml"))
            strConfigFile = strText;
        else if (!strText.BeginsWith("-"))
            FileList.push_back(strText);
    }
}
