// Helpers of the processing-row tests: an item chosen from a combo's list
// as a user does, the row as engine creation leaves it, and source files
// made by sox and by hand.
#pragma once

#include <QAbstractItemView>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/formats/DSFBytes.h"
#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/PlaybackSupport.h"
#include "tests/gui/SourceTestSupport.h"

using RowTexts = std::vector<std::string>;

inline const char *const cpRowDocument = "<settings><engine type=\"null\"><defaults/></engine></settings>";
inline const std::vector<uint32_t> RowPcmRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800};
inline const std::vector<uint32_t> RowSdmRates = {1411200, 2822400, 5644800};

inline RowTexts rowItemTexts(const QComboBox *pCombo)
{
    RowTexts vecTexts;
    for (int i = 0; i < pCombo->count(); i++)
        vecTexts.push_back(pCombo->itemText(i).toStdString());
    return vecTexts;
}

// Chooses item iIndex from the combo's open list with the arrow keys and
// Return, as a user does: one change at the end.
inline void pickRowItem(QComboBox *pCombo, int iIndex)
{
    ASSERT_GE(iIndex, 0);
    ASSERT_LT(iIndex, pCombo->count());
    pCombo->showPopup();
    QAbstractItemView *pView = pCombo->view();
    ASSERT_TRUE(pView->isVisible());
    if (!pView->currentIndex().isValid())
        QTest::keyClick(pView, Qt::Key_Home);
    while (pView->currentIndex().row() != iIndex)
    {
        const int iRow = pView->currentIndex().row();
        QTest::keyClick(pView, iRow < iIndex ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(pView->currentIndex().row(), iRow);
    }
    QTest::keyClick(pView, Qt::Key_Return);
    ASSERT_EQ(pCombo->currentIndex(), iIndex);
    ASSERT_FALSE(pView->isVisible());
}
inline void pickRowText(QComboBox *pCombo, const char *cpText)
{
    pickRowItem(pCombo, pCombo->findText(QString::fromUtf8(cpText)));
}

// The calls of the engine whose names are listed, in order.
inline RowTexts callsNamed(const clRecordingEngine &E, const RowTexts &vecNames)
{
    RowTexts vecCalls;
    for (const std::string &strCall : E.Calls())
        for (const std::string &strName : vecNames)
            if (strCall.rfind(strName + "(", 0) == 0)
                vecCalls.push_back(strCall);
    return vecCalls;
}

// The window as engine creation leaves it: the modes of the back-end listed
// and selected, so the row is built for PCM output; the calls cleared.
inline void buildRow(clFrontPanel &P)
{
    P.UseRates(RowPcmRates, RowSdmRates);
    P.Peer().FillModes();
    P.Engine().ClearCalls();
}

// Source files made by the tools of the trade in a folder of their own.
class clRowSources
{
public:
    // A 1 s stereo 16-bit sine at uRate, written by sox.
    std::string Wave(uint32_t uRate)
    {
        return soxTone(Folder.path(), ("tone" + std::to_string(uRate) + ".wav").c_str(), 1.0, uRate);
    }
    // A short stereo DSF file at 2822400 Hz.
    std::string Dsf()
    {
        dsdtest::DSFImage Image;
        Image.Data = dsdtest::Bytes(2 * 4096 * 2, 0x69);
        Image.uSamples = 2 * 4096 * 8;
        const dsdtest::Bytes File = Image.Build();
        const std::string strPath = Folder.path().toStdString() + "/tone.dsf";
        std::ofstream(strPath, std::ios::binary)
            .write(reinterpret_cast<const char *>(File.data()), std::streamsize(File.size()));
        return strPath;
    }

private:
    QTemporaryDir Folder;
};
