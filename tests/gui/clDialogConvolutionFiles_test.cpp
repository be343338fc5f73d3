// The convolution dialog's impulse files: the gain estimate of sox-made
// files, the refusals and failures, and picking files through the Browse
// buttons and the file dialog as a user does.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/clDialogConvolution.h"
#include "system/clXmlElement.h"
#include "tests/engine/ImpulseWaveFiles.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

using IrLines = std::vector<std::string>;

// Answers the modal windows that open while it lives, writing each down: a
// message box ("box <title>: <text>") with OK; a file dialog ("files
// <caption> in <folder> as <filter>") with the next planned answer, typed
// into its name field and confirmed with Open, or with Cancel for an empty
// one.
class clImpulseModalAnswers
{
public:
    explicit clImpulseModalAnswers(std::vector<QString> vecPlanned = {}) : vecAnswers(std::move(vecPlanned))
    {
        QObject::connect(&Watcher, &QTimer::timeout, [this] { answer(); });
        Watcher.start(10);
    }
    IrLines Seen;

private:
    void answer()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || bBusy)
            return;
        if (pModal == pLast)
        {
            // Bounded: a window the answer did not close is closed here.
            if (++iWaits == 300)
            {
                Seen.push_back(std::string("left open: ") + pModal->metaObject()->className());
                QMetaObject::invokeMethod(pModal, "reject", Qt::QueuedConnection);
            }
            return;
        }
        // Laid out and shown before it is answered.
        bBusy = true;
        const bool bExposed = QTest::qWaitForWindowExposed(pModal, 2000);
        bBusy = false;
        if (!bExposed)
            return;
        pLast = pModal;
        iWaits = 0;
        if (auto *pBox = qobject_cast<QMessageBox *>(pModal))
        {
            Seen.push_back("box " + pBox->windowTitle().toStdString() + ": " + pBox->text().toStdString());
            QTest::mouseClick(pBox->button(QMessageBox::Ok), Qt::LeftButton);
        }
        else if (auto *pFiles = qobject_cast<QFileDialog *>(pModal))
        {
            Seen.push_back("files " + pFiles->windowTitle().toStdString() + " in " +
                           pFiles->directory().absolutePath().toStdString() + " as " +
                           pFiles->nameFilters().join(";").toStdString());
            const QString strAnswer = iNext < vecAnswers.size() ? vecAnswers[iNext++] : QString();
            auto *pButtons = pFiles->findChild<QDialogButtonBox *>("buttonBox");
            if (strAnswer.isEmpty())
            {
                QTest::mouseClick(pButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                return;
            }
            auto *pName = pFiles->findChild<QLineEdit *>("fileNameEdit");
            // A folder before a ">" is gone to first, as through the folder list.
            const int iFolderEnd = strAnswer.indexOf(QLatin1Char('>'));
            if (iFolderEnd >= 0)
                pFiles->setDirectory(strAnswer.left(iFolderEnd));
            pName->setFocus();
            QTest::keyClicks(pName, strAnswer.mid(iFolderEnd + 1));
            if (QCompleter *pCompleter = pName->completer())
                pCompleter->popup()->hide();
            QTest::mouseClick(pButtons->button(QDialogButtonBox::Open), Qt::LeftButton);
        }
    }

    std::vector<QString> vecAnswers;
    size_t iNext = 0;
    int iWaits = 0;
    bool bBusy = false;
    QTimer Watcher;
    QPointer<QWidget> pLast;
};

// The dialog over an empty element, shown.
struct clImpulseDialogUnderTest
{
    clImpulseDialogUnderTest() : Dialog(nullptr, &Element)
    {
        Element.ParseString("<convolution/>");
        Dialog.realize();
        Dialog.show();
        (void)QTest::qWaitForWindowExposed(&Dialog);
    }
    std::string gain() const { return Dialog.lineEditIRgain->text().toStdString(); }

    clXmlElement Element;
    clDialogConvolution Dialog;
};

QVariant storedImpulseDir()
{
    QSettings Settings(QStringLiteral("Calderwyn"), QStringLiteral("Tarvanel 4 Vantor"));
    return Settings.value(QStringLiteral("ConvolutionDialog/ImpulseDir"));
}

void forgetImpulseDir()
{
    QSettings Settings(QStringLiteral("Calderwyn"), QStringLiteral("Tarvanel 4 Vantor"));
    Settings.remove(QStringLiteral("ConvolutionDialog/ImpulseDir"));
}

// Impulse files made by sox from 64-bit float taps, one per format.
class clSoxImpulses
{
public:
    // sox's output options for each file kind.
    std::string make(const std::string &strName, const std::vector<double> &vecTaps, const std::string &strOutput,
                     int iChannels = 1)
    {
        const std::string strRaw = Folder.Path(strName + ".f64");
        std::ofstream(strRaw, std::ios::binary)
            .write(reinterpret_cast<const char *>(vecTaps.data()), std::streamsize(vecTaps.size() * 8));
        ImpulseWaveFolder::Sox("-t f64 -r 48000 -c " + std::to_string(iChannels) + " " + strRaw + " " + strOutput +
                               " " + Folder.Path(strName));
        return Folder.Path(strName);
    }
    // A file of the given bytes.
    std::string bytes(const std::string &strName, const std::vector<uint8_t> &vecBytes)
    {
        std::ofstream(Folder.Path(strName), std::ios::binary)
            .write(reinterpret_cast<const char *>(vecBytes.data()), std::streamsize(vecBytes.size()));
        return Folder.Path(strName);
    }
    std::string folder() const { return Folder.Path(""); }

private:
    ImpulseWaveFolder Folder;
};

void putLE(std::vector<uint8_t> &vecOut, uint64_t uiValue, int iBytes)
{
    for (int i = 0; i < iBytes; i++)
        vecOut.push_back(uint8_t(uiValue >> (8 * i)));
}

void putTag(std::vector<uint8_t> &vecOut, const char *cpTag)
{
    vecOut.insert(vecOut.end(), cpTag, cpTag + 4);
}

// A mono file of 32-bit floats at 48 kHz holding vecSamples, whose data
// chunk claims uiClaimed bytes: through a "ds64" chunk (RF64) or its own
// size field.
std::vector<uint8_t> claimingWave(bool bRF64, uint64_t uiClaimed, const std::vector<float> &vecSamples)
{
    std::vector<uint8_t> vecOut;
    putTag(vecOut, bRF64 ? "RF64" : "RIFF");
    putLE(vecOut, 0xFFFFFFFF, 4);
    putTag(vecOut, "WAVE");
    if (bRF64)
    {
        putTag(vecOut, "ds64");
        putLE(vecOut, 28, 4);
        putLE(vecOut, uiClaimed + 36, 8);
        putLE(vecOut, uiClaimed, 8);
        putLE(vecOut, uiClaimed / 4, 8);
        putLE(vecOut, 0, 4);
    }
    putTag(vecOut, "fmt ");
    putLE(vecOut, 16, 4);
    for (const uint64_t uiField : {3, 1})
        putLE(vecOut, uiField, 2);
    putLE(vecOut, 48000, 4);
    putLE(vecOut, 192000, 4);
    putLE(vecOut, 4, 2);
    putLE(vecOut, 32, 2);
    putTag(vecOut, "data");
    putLE(vecOut, bRF64 ? 0xFFFFFFFF : uiClaimed, 4);
    for (const float fSample : vecSamples)
    {
        uint32_t uBits = 0;
        std::memcpy(&uBits, &fSample, 4);
        putLE(vecOut, uBits, 4);
    }
    return vecOut;
}

}  // namespace

// The sum of the taps as the gain text, for every sample format the check
// takes, WAVE and AIFF. Integer samples are read on a full scale one step
// short of 2^(bits-1), which moves a finite gain by up to dTolerance dB;
// 16-bit files cannot hold 0.1 exactly.
TEST(DialogConvolutionFiles, GainOfTheTapsInEveryFormat)
{
    clSoxImpulses Files;
    struct Sum
    {
        std::vector<double> Taps;
        const char *cpText;
        bool bSixteenBits;
    } Sums[] = {
        {{0.5, 0.25, 0.25}, "0 dB", true},
        {{0.25, 0.125, 0.125}, "-6.0206 dB", true},
        {{0.05, 0.025, 0.025}, "-20 dB", false},
        {{0.25, -0.125, -0.125}, "-inf dB", true},
        {{0.0, 0.0, 0.0, 0.0}, "-inf dB", true},
        {{-0.25, -0.125, -0.125}, "nan dB", true},
    };
    struct Format
    {
        const char *cpSuffix;
        const char *cpOptions;
        bool bSixteenBits;
        double dTolerance;
    } Formats[] = {
        {".wav", "-e signed-integer -b 16", true, 3e-4},  {".wav", "-e signed-integer -b 24", false, 2e-6},
        {".wav", "-e signed-integer -b 32", false, 0.0},  {".wav", "-e floating-point -b 32", false, 0.0},
        {".wav", "-e floating-point -b 64", false, 0.0},  {".aiff", "-e signed-integer -b 16", true, 3e-4},
        {".aiff", "-e signed-integer -b 24", false, 2e-6}, {".aiff", "-e signed-integer -b 32", false, 0.0},
    };
    clImpulseDialogUnderTest Under;
    clImpulseModalAnswers Answers;
    clLogLines Log;
    int iFile = 0;
    for (const Format &F : Formats)
        for (const Sum &S : Sums)
        {
            if (F.bSixteenBits && !S.bSixteenBits)
                continue;
            SCOPED_TRACE(std::string(F.cpOptions) + F.cpSuffix + " " + S.cpText);
            const std::string strPath = Files.make("ir" + std::to_string(iFile++) + F.cpSuffix, S.Taps, F.cpOptions);
            Under.Dialog.lineEditIRgain->setText("before");
            Under.Dialog.checkWaveFile(QString::fromStdString(strPath));
            const QString strShown = QString::fromStdString(Under.gain());
            const QString strWanted = QString::fromLatin1(S.cpText);
            if (F.dTolerance == 0.0 || !std::isfinite(strWanted.chopped(3).toDouble()))
            {
                EXPECT_EQ(strShown, strWanted);
            }
            else
            {
                ASSERT_TRUE(strShown.endsWith(" dB")) << strShown.toStdString();
                EXPECT_NEAR(strShown.chopped(3).toDouble(), strWanted.chopped(3).toDouble(), F.dTolerance);
            }
        }
    EXPECT_EQ(Log.lines(), IrLines{});
    EXPECT_EQ(Answers.Seen, IrLines{});
}

// Refused files keep the last estimate: several channels and 8-bit samples
// with their warning box and no log line, a file of another kind with one '#'
// line and no box. Headers that claim more data than the file holds read what
// it holds, without sizing anything by the claim.
TEST(DialogConvolutionFiles, RefusedFilesAndLyingHeaders)
{
    clSoxImpulses Files;
    struct Case
    {
        std::string strPath;
        const char *cpGain;
        IrLines Boxes;
        const char *cpLogStart;
    } Cases[] = {
        {Files.make("stereo.wav", {0.5, 0.5, 0.25, 0.25}, "-e signed-integer -b 16", 2), "kept", {"box Invalid file: Not a mono file!"}, nullptr},
        {Files.make("eight.wav", {0.5, 0.25}, "-e unsigned-integer -b 8"), "kept",
         {"box Invalid file: Unknown sample format!"}, nullptr},
        {Files.bytes("text.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', ' ', 'f', 'i', 'l', 'e', '\n'}),
         "kept", {}, "# clDialogConvolution::checkWaveFile(): clWaveIO::Open(): "},
        {Files.folder() + "missing.wav", "kept", {}, "# clDialogConvolution::checkWaveFile(): "},
        {Files.bytes("rf64.wav", claimingWave(true, uint64_t(1) << 40, {0.25f, 0.125f, 0.125f})), "-6.0206 dB", {},
         nullptr},
        {Files.bytes("unbounded.wav", claimingWave(false, 0xFFFFFFFF, {0.5f, 0.25f, 0.25f})), "0 dB", {}, nullptr},
        {Files.bytes("long.wav", claimingWave(false, 0x7FFFFFF0, {0.5f, 0.25f, 0.25f})), "0 dB", {}, nullptr},
        {Files.bytes("empty.wav", claimingWave(false, 0, {})), "-inf dB", {}, nullptr},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.strPath);
        clImpulseDialogUnderTest Under;
        clImpulseModalAnswers Answers;
        clLogLines Log;
        Under.Dialog.lineEditIRgain->setText("kept");
        Under.Dialog.checkWaveFile(QString::fromStdString(C.strPath));
        EXPECT_EQ(Under.gain(), C.cpGain);
        EXPECT_EQ(Answers.Seen, C.Boxes);
        const IrLines vecLines = Log.lines();
        if (C.cpLogStart == nullptr)
        {
            EXPECT_EQ(vecLines, IrLines{});
        }
        else
        {
            ASSERT_EQ(vecLines.size(), 1u);
            EXPECT_EQ(vecLines[0].rfind(C.cpLogStart, 0), 0u) << vecLines[0];
        }
    }
}

// Three files picked for "Right": checked in the order picked (the stereo
// one's box between them, the last one's estimate shown), joined by "," into
// the line edit, their folder kept for the next picker, which starts there;
// cancelling that picker changes nothing; OK writes the picked paths.
TEST(DialogConvolutionFiles, BrowsePicksCheckAndJoinFiles)
{
    forgetImpulseDir();
    clSoxImpulses Files;
    const QString strHalf = QString::fromStdString(Files.make("half.wav", {0.25, 0.25}, "-e signed-integer -b 24"));
    const QString strStereo =
        QString::fromStdString(Files.make("stereo.wav", {0.5, 0.5}, "-e signed-integer -b 16", 2));
    const QString strUnity = QString::fromStdString(Files.make("unity.wav", {1.0}, "-e floating-point -b 32"));
    const QString strFolder = QFileInfo(strUnity).canonicalPath();

    clImpulseDialogUnderTest Under;
    clLogLines Log;
    {
        clImpulseModalAnswers Answers({strFolder + ">\"half.wav\" \"stereo.wav\" \"unity.wav\""});
        QTest::mouseClick(Under.Dialog.pushButtonRight, Qt::LeftButton);
        EXPECT_EQ(Answers.Seen, (IrLines{"files Select impulse response file(s) in " + QDir::homePath().toStdString() +
                                             " as Wave files (*.wav)",
                                         "box Invalid file: Not a mono file!"}));
    }
    EXPECT_EQ(Under.Dialog.lineEditRight->text(), strHalf + "," + strStereo + "," + strUnity);
    EXPECT_EQ(Under.gain(), "0 dB");
    EXPECT_EQ(storedImpulseDir().toString(), strFolder);
    {
        clImpulseModalAnswers Answers({QString()});
        QTest::mouseClick(Under.Dialog.pushButtonSideLeft, Qt::LeftButton);
        EXPECT_EQ(Answers.Seen, (IrLines{"files Select impulse response file(s) in " + strFolder.toStdString() +
                                         " as Wave files (*.wav)"}));
    }
    EXPECT_EQ(Under.Dialog.lineEditSideLeft->text(), "");
    EXPECT_EQ(Under.gain(), "0 dB");
    {
        clImpulseModalAnswers Answers({"half.wav"});
        QTest::mouseClick(Under.Dialog.pushButtonLeft, Qt::LeftButton);
        EXPECT_EQ(Answers.Seen.size(), 1u);
    }
    EXPECT_EQ(Under.Dialog.lineEditLeft->text(), strFolder + "/half.wav");
    EXPECT_EQ(Under.gain(), "-6.0206 dB");
    EXPECT_EQ(Log.lines(), IrLines{});

    QTest::mouseClick(Under.Dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    clXmlElement *pLeft = nullptr;
    ASSERT_TRUE(Under.Element.FindElement(&pLeft, "impulse", "channel", "0"));
    EXPECT_EQ(pLeft->GetAttribute("wav").c_str(), (strFolder + "/half.wav").toStdString());
    clXmlElement *pRight = nullptr;
    ASSERT_TRUE(Under.Element.FindElement(&pRight, "impulse", "channel", "1"));
    EXPECT_EQ(pRight->GetAttribute("wav").c_str(), (strHalf + "," + strStereo + "," + strUnity).toStdString());
}
