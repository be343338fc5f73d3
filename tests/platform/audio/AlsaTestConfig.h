// An ALSA configuration of the test's own, without any hardware: PCMs over
// the null plugin (which takes every format), some of them hinted, and a
// default PCM. alsa-lib reads a hint's direction from an "|IOID" field in
// its text. ALSA_CONFIG_PATH points at the file for the whole program.
#pragma once

#include "tests/system/TempFolder.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

class AlsaTestConfig
{
public:
    AlsaTestConfig()
    {
        strConfig = Folder.Path("asoundrc");
        std::ofstream Out(strConfig);
        Out << "pcm.!default { type null hint { show on description \"Test Default\" } }\n"
               "pcm.testspk { type file slave { pcm { type null } } file \"/dev/null\" format raw\n"
               "  hint { show on description \"Test Speakers\" } }\n"
               "pcm.testdig { type file slave { pcm { type null } } file \"/dev/null\" format raw\n"
               "  hint { show on description \"Test Digital Out|IOIDOutput\" } }\n"
               "pcm.testmic { type null hint { show on description \"Test Line In|IOIDInput\" } }\n"
               "pcm.unhinted { type null }\n"
               // The file plugin with arguments, as alsa-lib's own configuration
               // has it: "file:'|command',raw" pipes the samples into a shell.
               "pcm.file { @args [ FILE FORMAT ] @args.FILE { type string }\n"
               "  @args.FORMAT { type string default raw }\n"
               "  type file slave { pcm { type null } } file $FILE format $FORMAT }\n";
        Out.close();
        setenv("ALSA_CONFIG_PATH", strConfig.c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaTestConfig() { snd_config_update_free_global(); }
    AlsaTestConfig(const AlsaTestConfig &) = delete;
    AlsaTestConfig &operator=(const AlsaTestConfig &) = delete;

    // Adds strText to the configuration; alsa-lib reads it afresh.
    void Append(const std::string &strText)
    {
        std::ofstream Out(strConfig, std::ios::app);
        Out << strText << "\n";
        Out.close();
        snd_config_update_free_global();
    }

    // Whether alsa-lib opens the configuration's default PCM here.
    static bool Usable()
    {
        snd_pcm_t *pPCM = nullptr;
        if (snd_pcm_open(&pPCM, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return false;
        snd_pcm_close(pPCM);
        return true;
    }

    const TempFolder &Temp() const { return Folder; }

private:
    TempFolder Folder;
    std::string strConfig;
};
