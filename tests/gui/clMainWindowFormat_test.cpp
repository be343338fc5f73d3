/*
 * Picks entries in the format, depth, rate and mode boxes and checks what arrives at a recording
 * engine, what the boxes then show and what is logged. A case first makes its preparing picks,
 * then calls ClearCalls(), then makes the one pick under test, so the recorded calls stem from
 * that pick alone. Most of the checks compare whole call lists, so an additional or reordered call
 * fails as well.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/ProcessingRowSupport.h"

namespace
{

// The engine's "Set format: " lines.
RowTexts formatLines(clLogLines &Lines)
{
    // Captured lines carry two leading characters, as in "  Set format: MP3(vbr,0)"; substr(2)
    // removes them.
    RowTexts vecFormats;
    for (const std::string &strLine : Lines.lines(' '))
        if (strLine.find("Set format: ") != std::string::npos)
            vecFormats.push_back(strLine.substr(2));
    return vecFormats;
}

RowTexts boxTexts(const clBoxAnswerer &Boxes)
{
    RowTexts vecTexts;
    for (const ShownBox &Box : Boxes.Boxes)
        vecTexts.push_back((Box.strTitle + ": " + Box.strText).toStdString());
    return vecTexts;
}

}  // namespace

TEST(MainWindowFormat, Mp3NarrowsTheRatesAndTakesItsOwnDepth)
{
    struct Case
    {
        const char *cpName;
        const char *cpFormat;
        std::vector<uint32_t> vecRates;
        RowTexts vecRateTexts;
        const char *cpRate;
        RowTexts vecBits;
        RowTexts vecBoxes;
    };
    // From 96k the choice falls to 48k, the highest rate left for MP3. When only 88200 and 96000
    // are offered nothing remains, so the rate box ends up empty and one warning is shown. MP3 and
    // MP3dm differ only in the depth sent, 32 against 15.
    const Case Cases[] = {
        {"MP3 after 96k", "MP3", RowPcmRates, {"44.1k", "48k"}, "48k", {"SetBits(32)", "SetBits(32)"}, {}},
        {"MP3dm after 96k", "MP3dm", RowPcmRates, {"44.1k", "48k"}, "48k", {"SetBits(15)", "SetBits(15)"}, {}},
        {"no MP3 rate offered", "MP3", {88200, 96000}, {}, "", {"SetBits(32)", "SetBits(32)"},
         {"Warning: MP3 format only supports 32, 44.1 and 48 kHz!"}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel P(cpRowDocument);
        buildRow(P);
        P.UseRates(C.vecRates, RowSdmRates);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        // Brings the rates set just above into the box; the pick of "96k" depends on it.
        W.updateRates();
        pickRowText(W.comboBoxRate, "96k");
        E.ClearCalls();
        // Set up before the pick, because the warning may appear while the pick is still running.
        clBoxAnswerer Boxes;
        clLogLines Lines;

        pickRowText(W.comboBoxFormat, C.cpFormat);

        EXPECT_EQ(rowItemTexts(W.comboBoxRate), C.vecRateTexts);
        EXPECT_EQ(W.comboBoxRate->currentText().toStdString(), C.cpRate);
        EXPECT_EQ(boxTexts(Boxes), C.vecBoxes);
        EXPECT_EQ(E.CallsOf("SetBits"), C.vecBits);
        EXPECT_EQ(E.CallsOf("WriterSetFormat"), RowTexts{"WriterSetFormat(7, true, 0)"});
        EXPECT_EQ(formatLines(Lines), RowTexts{"Set format: MP3(vbr,0)"});
        const RowTexts vecSettings = rowItemTexts(W.comboBoxBits);
        // Ten VBR qualities, then 14 ABR and 14 CBR bit rates make 38 entries: ABR starts at 10,
        // CBR at 24, and the last is 37. The check is fatal because fixed positions are read next.
        ASSERT_EQ(vecSettings.size(), 38u);
        EXPECT_EQ(vecSettings.front(), "VBR Q0 (best)");
        EXPECT_EQ(vecSettings[9], "VBR Q9 (worst)");
        EXPECT_EQ(vecSettings[10], "ABR 32kbps");
        EXPECT_EQ(vecSettings[24], "CBR32kbps");
        EXPECT_EQ(vecSettings.back(), "CBR320kbps");
        EXPECT_EQ(W.comboBoxBits->currentIndex(), 0);
    }
}

TEST(MainWindowFormat, Mp3SettingsReachTheWriter)
{
    struct Case
    {
        const char *cpFormat;
        const char *cpSetting;
        const char *cpBits;
        const char *cpWriter;
        const char *cpLine;
    };
    // The last writer argument is the quality digit for VBR and the bit rate for ABR and CBR. The
    // flag before it is true for VBR and ABR alike, so of the values compared here only the log
    // line names which of the two is meant.
    const Case Cases[] = {
        {"MP3", "ABR 192kbps", "SetBits(32)", "WriterSetFormat(7, true, 192)", "Set format: MP3(abr,192)"},
        {"MP3", "CBR128kbps", "SetBits(32)", "WriterSetFormat(7, false, 128)", "Set format: MP3(cbr,128)"},
        {"MP3", "VBR Q9 (worst)", "SetBits(32)", "WriterSetFormat(7, true, 9)", "Set format: MP3(vbr,9)"},
        {"MP3dm", "CBR320kbps", "SetBits(15)", "WriterSetFormat(7, false, 320)", "Set format: MP3(cbr,320)"},
    };
    clFrontPanel P(cpRowDocument);
    buildRow(P);
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpSetting);
        // The cases share one panel, so the format is picked only when it changes, here once for
        // MP3 and once for MP3dm.
        if (W.comboBoxFormat->currentText() != QString::fromUtf8(C.cpFormat))
            pickRowText(W.comboBoxFormat, C.cpFormat);
        E.ClearCalls();
        clLogLines Lines;

        pickRowText(W.comboBoxBits, C.cpSetting);

        EXPECT_EQ(E.CallsOf("SetBits"), RowTexts{C.cpBits});
        EXPECT_EQ(E.CallsOf("WriterSetFormat"), RowTexts{C.cpWriter});
        EXPECT_EQ(formatLines(Lines), RowTexts{C.cpLine});
    }
}

TEST(MainWindowFormat, DepthAcrossFormatChanges)
{
    struct Case
    {
        const char *cpName;
        const char *cpMode;
        const char *cpFirst;  // format chosen first, "" none
        const char *cpDepth;  // depth chosen then, "" none
        const char *cpFormat;
        RowTexts vecBits;
        const char *cpListed;  // current item of the depth list
        const char *cpWriter;
    };
    // In the first case the engine gets 24 and then 16, so the last call decides and the user's 16
    // survives the change of format.
    const Case Cases[] = {
        // The chosen depth stays chosen, in the list and in the engine.
        {"FLAC to WAV after 16", "PCM", "FLAC", "16", "WAV", {"SetBits(24)", "SetBits(16)"}, "16",
         "WriterSetFormat(2, false, 0)"},
        // An MP3 setting carries no depth: the stored one is listed and sent.
        {"MP3 to FLAC", "PCM", "MP3", "", "FLAC", {"SetBits(24)", "SetBits(24)"}, "24", "WriterSetFormat(1, false, 0)"},
        // 1-bit output lists its one depth and sends none.
        {"1-bit output", "SDM (DSD)", "", "", "DSF", {"SetBits(0)"}, "1", "WriterSetFormat(5, false, 0)"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel P(cpRowDocument);
        buildRow(P);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        // The picks go from mode to format to depth, as the depth entries depend on the format:
        // MP3 lists its bit rates where FLAC lists depths.
        if (W.comboBoxMode->currentText() != QString::fromUtf8(C.cpMode))
            pickRowText(W.comboBoxMode, C.cpMode);
        if (*C.cpFirst != 0)
            pickRowText(W.comboBoxFormat, C.cpFirst);
        if (*C.cpDepth != 0)
            pickRowText(W.comboBoxBits, C.cpDepth);
        E.ClearCalls();

        pickRowText(W.comboBoxFormat, C.cpFormat);

        EXPECT_EQ(E.CallsOf("SetBits"), C.vecBits);
        EXPECT_EQ(W.comboBoxBits->currentText().toStdString(), C.cpListed);
        // The PCM depths run from 8 to 32, which makes 25 entries.
        EXPECT_EQ(W.comboBoxBits->count(), std::string(C.cpListed) == "1" ? 1 : 25);
        EXPECT_EQ(E.CallsOf("WriterSetFormat"), RowTexts{C.cpWriter});
    }
}

TEST(MainWindowFormat, StoredDepthOutsideTheList)
{
    struct Case
    {
        const char *cpStored;
        const char *cpSent;
        const char *cpListed;  // "" no item
    };
    // What is sent and what is listed are separate results. A stored 4 is sent although the list
    // has no such item, 40 is replaced by 24 with nothing selected, and 32 is selected while the
    // first call still sends 24.
    const Case Cases[] = {
        {"4", "SetBits(4)", ""}, {"40", "SetBits(24)", ""}, {"32", "SetBits(24)", "32"}, {"8", "SetBits(8)", "8"}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpStored);
        clFrontPanel P(std::string("<settings><engine type=\"null\"><defaults bits=\"") + C.cpStored +
                       "\"/></engine></settings>");
        buildRow(P);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        W.setDefaults(false);
        E.ClearCalls();

        // Changing the mode fills the depth list again, which is where the stored depth is
        // applied.
        pickRowText(W.comboBoxMode, "PCM (N/O)");

        // Fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(E.CallsOf("SetBits").empty());
        EXPECT_EQ(E.CallsOf("SetBits").front(), C.cpSent);
        EXPECT_EQ(W.comboBoxBits->currentText().toStdString(), C.cpListed);
    }
}
