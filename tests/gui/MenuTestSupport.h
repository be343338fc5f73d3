// Helpers of the playlist and menu tests: the modal windows answered as a
// person answers them (file dialogs by typing a name, boxes by a button),
// stand-in editing dialogs plugged into the window's dialog makers, and a
// null back-end slow enough to be caught playing.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/EditDialogs.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "output/clNullEngine.h"
#include "system/clXmlElement.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/PlaybackSupport.h"

// The bytes of a file, or "(unreadable)".
inline QByteArray menuFileBytes(const QString &strPath)
{
    QFile File(strPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(unreadable)");
}

// What a modal window asked and how it was answered.
struct ModalSeen
{
    std::string strKind;   // "open", "save", "box", "dialog", "about"
    std::string strTitle;  // window title
    std::string strText;   // a box's text, a file dialog's folder
};

// Answers the modal windows that open while it lives, each once, in turn
// from a list: a file dialog gets the next name typed into its name line
// and its Open or Save button (an empty name: Cancel), a message box a click on the next
// button, any other dialog the next handler. Seen lists them in order.
class clModalScript
{
public:
    using DialogHandler = std::function<void(QDialog &)>;

    clModalScript()
    {
        QObject::connect(&Watcher, &QTimer::timeout, [this] { answer(); });
        Watcher.start(20);
    }
    clModalScript &name(const QString &strName)
    {
        Names.push_back(strName);
        return *this;
    }
    clModalScript &button(QMessageBox::StandardButton eButton)
    {
        Buttons.push_back(eButton);
        return *this;
    }
    clModalScript &dialog(DialogHandler fnHandler)
    {
        Handlers.push_back(std::move(fnHandler));
        return *this;
    }
    std::vector<ModalSeen> Seen;
    // Runs on each modal window before it is answered.
    std::function<void(QWidget &)> fnBeforeAnswer;

private:
    void answer()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible())
            return;
        if (pModal == pLast)
        {
            // A file dialog still open a while after its answer (on a loaded
            // machine the typed name can lose a race with the dialog's
            // completion) is answered again with the same name.
            auto *pFiles = qobject_cast<QFileDialog *>(pModal);
            if (pFiles != nullptr && !strLastName.isEmpty() && Answered.elapsed() > 2000)
                typeAndPress(*pFiles, strLastName);
            return;
        }
        pLast = pModal;
        // Under an X server input reaches a window only once it is mapped.
        (void)QTest::qWaitForWindowExposed(pModal);
        if (fnBeforeAnswer)
            fnBeforeAnswer(*pModal);
        if (auto *pFiles = qobject_cast<QFileDialog *>(pModal))
        {
            const bool bSave = pFiles->acceptMode() == QFileDialog::AcceptSave;
            Seen.push_back({bSave ? "save" : "open", pFiles->windowTitle().toStdString(),
                            pFiles->directory().absolutePath().toStdString()});
            strLastName = Names.empty() ? QString() : Names.front();
            if (!Names.empty())
                Names.erase(Names.begin());
            if (strLastName.isEmpty())
            {
                pFiles->reject();
                return;
            }
            typeAndPress(*pFiles, strLastName);
        }
        else if (auto *pBox = qobject_cast<QMessageBox *>(pModal))
        {
            Seen.push_back({"box", pBox->windowTitle().toStdString(), pBox->text().toStdString()});
            const QMessageBox::StandardButton eButton = Buttons.empty() ? QMessageBox::Ok : Buttons.front();
            if (!Buttons.empty())
                Buttons.erase(Buttons.begin());
            if (pBox->button(eButton) == nullptr)
            {
                ADD_FAILURE() << "no such button in the box " << pBox->text().toStdString();
                pBox->reject();
                return;
            }
            QTest::mouseClick(pBox->button(eButton), Qt::LeftButton);
        }
        else if (auto *pDialog = qobject_cast<QDialog *>(pModal))
        {
            Seen.push_back({"dialog", pDialog->windowTitle().toStdString(), ""});
            DialogHandler fnHandler = Handlers.empty() ? DialogHandler() : Handlers.front();
            if (!Handlers.empty())
                Handlers.erase(Handlers.begin());
            if (fnHandler)
                fnHandler(*pDialog);
            else
                pDialog->reject();
        }
    }

    // Types strName into the dialog's name line and presses its button.
    void typeAndPress(QFileDialog &Files, const QString &strName)
    {
        auto *pLine = Files.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (pLine->completer() != nullptr && pLine->completer()->popup() != nullptr)
            pLine->completer()->popup()->hide();
        pLine->setFocus();
        pLine->clear();
        QTest::keyClicks(pLine, strName);
        // The button, not Return, which a completion list may take.
        auto *pButtons = Files.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        const bool bSave = Files.acceptMode() == QFileDialog::AcceptSave;
        Answered.start();
        QTest::mouseClick(pButtons->button(bSave ? QDialogButtonBox::Save : QDialogButtonBox::Open),
                          Qt::LeftButton);
    }

    std::vector<QString> Names;
    std::vector<QMessageBox::StandardButton> Buttons;
    std::vector<DialogHandler> Handlers;
    QTimer Watcher;
    QPointer<QWidget> pLast;
    QString strLastName;
    QElapsedTimer Answered;
};

// An editing dialog as the window's makers give them: OK and Cancel, and a
// write-back run from OK after the dialog has accepted, which sets the
// attribute "edited" of its element and notes the engine's state and
// whether Play was still checked at that moment.
class clStandInDialog : public QDialog
{
public:
    clStandInDialog(QWidget *pParent, clXmlElement &Edited, const QAction *pPlayAction)
        : QDialog(pParent), Element(Edited), pPlay(pPlayAction)
    {
        setWindowTitle(QString::fromUtf8(Edited.strName.c_str()));
        pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(pButtons, &QDialogButtonBox::accepted, this, [this] { writeBack(); });
    }
    void pressOk() { QTest::mouseClick(pButtons->button(QDialogButtonBox::Ok), Qt::LeftButton); }
    void pressCancel() { QTest::mouseClick(pButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton); }

    // At the last write-back: the engine's state (-1 without engine) and
    // whether Play was checked.
    inline static int iStateAtWrite = -2;
    inline static bool bPlayCheckedAtWrite = false;

private:
    void writeBack()
    {
        iStateAtWrite = pTarvanelEngine != nullptr ? int(pTarvanelEngine->GetState()) : -1;
        bPlayCheckedAtWrite = pPlay->isChecked();
        Element.SetAttribute("edited", "1");
    }
    clXmlElement &Element;
    const QAction *pPlay;
    QDialogButtonBox *pButtons = nullptr;
};

// Plugs stand-in dialogs into all four makers while it lives (the makers
// before come back at its end); Handed lists
// the name of each element a maker was given, and for the matrix whether
// its "matrix" child existed then.
class clStandInDialogs
{
public:
    explicit clStandInDialogs(const QAction *pPlayAction) : Saved(EditDialogs)
    {
        for (EditDialogMakers::Maker *pMaker :
             {&EditDialogs.fnDSD, &EditDialogs.fnConvolution, &EditDialogs.fnMatrix, &EditDialogs.fnBalance})
            *pMaker = [this, pPlayAction, pMaker](QWidget *pParent, clXmlElement &Element) {
                std::string strHanded = Element.strName.c_str();
                if (pMaker == &EditDialogs.fnMatrix && Element.GetElement(nullptr, "matrix"))
                    strHanded += "+matrix";
                Handed.push_back(strHanded);
                return std::unique_ptr<QDialog>(new clStandInDialog(pParent, Element, pPlayAction));
            };
    }
    ~clStandInDialogs() { EditDialogs = Saved; }
    clStandInDialogs(const clStandInDialogs &) = delete;
    clStandInDialogs &operator=(const clStandInDialogs &) = delete;
    std::vector<std::string> Handed;

private:
    EditDialogMakers Saved;  // the makers in place before, back at the end
};

// OK or Cancel pressed in a stand-in dialog.
inline void pressStandIn(QDialog &Dialog, bool bOk)
{
    auto &StandIn = static_cast<clStandInDialog &>(Dialog);
    if (bOk)
        StandIn.pressOk();
    else
        StandIn.pressCancel();
}

// The null back-end taking each block only after 10 ms, about as fast as
// blocks of 1/75 s play.
class clSlowNullEngine : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return clNullEngine::PushPCM(ipSamples, uFrames, bPrefill);
    }
};

// The file names of the track table's "Source" column, "(none)" for a
// row without one.
inline std::vector<std::string> tableFileNames(clMainWindow &W)
{
    std::vector<std::string> vecOut;
    for (int iRow = 0; iRow < W.tableTracks->rowCount(); iRow++)
    {
        const QTableWidgetItem *pItem = W.tableTracks->item(iRow, 2);
        vecOut.push_back(pItem != nullptr ? QFileInfo(pItem->text()).fileName().toStdString() : "(none)");
    }
    return vecOut;
}

// A new engine on a clSlowNullEngine, the window shown and active.
inline void readyToPlaySlowly(clEngineWindow &EW)
{
    {
        clScopedBackEnd Slow("null", false, makerOf<clSlowNullEngine>());
        EW.Window().reinitEngine();
    }
    showActive(EW.Window());
}

// Whether the engine reaches eState within 30 s.
inline bool waitForEngineState(EngineState eState)
{
    return QTest::qWaitFor([eState] { return pTarvanelEngine->GetState() == eState; }, 30000);
}
