// Helpers of the matrix dialog tests: the dialog over an "engine" element
// of a given text, its cells, and the elements it wrote.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/clDialogMatrix.h"
#include "system/clXmlElement.h"

class QTarvanelEngine;

class clDialogMatrixTestPeer
{
public:
    static QtCharts::QChart *levelChart(clDialogMatrix &Dialog) { return Dialog.pChartLevel; }
    static QtCharts::QChart *phaseChart(clDialogMatrix &Dialog) { return Dialog.pChartPhase; }
    static QtCharts::QValueAxis *levelAxis(clDialogMatrix &Dialog) { return Dialog.pAxisLevel; }
    static QDialog *plotWindow(clDialogMatrix &Dialog) { return Dialog.pPlotWindow; }
};

// The dialog over the "engine" element strXml (its "matrix" child made when
// missing, as the pipeline action does), realized and shown.
class clMatrixDialogUnderTest
{
public:
    explicit clMatrixDialogUnderTest(const char *cpXml, QTarvanelEngine *pEngine = nullptr)
    {
        Engine.ParseString(cpXml);
        Engine.AddElement("matrix");
        upDialog = std::make_unique<clDialogMatrix>(nullptr, Engine, Engine.GetElement("matrix"), pEngine);
        upDialog->realize();
        upDialog->show();
        QApplication::setActiveWindow(upDialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(upDialog.get(), 60000));
    }

    clXmlElement &matrix() { return Engine.GetElement("matrix"); }
    QComboBox *combo(int iRow, int iCol)
    {
        return static_cast<QComboBox *>(upDialog->tableWidgetMatrix->cellWidget(iRow, iCol));
    }
    QString cell(int iRow, int iCol) { return upDialog->tableWidgetMatrix->item(iRow, iCol)->text(); }
    // Types strText into a text cell as a user does: double-click, keys, Enter.
    void typeCell(int iRow, int iCol, const QString &strText)
    {
        upDialog->activateWindow();
        QApplication::setActiveWindow(upDialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(upDialog.get(), 60000));
        QTableWidget *pTable = upDialog->tableWidgetMatrix;
        pTable->scrollToItem(pTable->item(iRow, iCol));
        const QRect Rect = pTable->visualItemRect(pTable->item(iRow, iCol));
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, Rect.center());
        QTest::mouseDClick(pTable->viewport(), Qt::LeftButton, {}, Rect.center());
        QWidget *pEditor = QApplication::focusWidget();
        ASSERT_NE(pEditor, nullptr);
        QTest::keyClick(pEditor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pEditor, strText);
        QTest::keyClick(pEditor, Qt::Key_Return);
    }
    void typeProfile(const QString &strName)
    {
        upDialog->comboBoxProfile->lineEdit()->clear();
        QTest::keyClicks(upDialog->comboBoxProfile->lineEdit(), strName);
    }
    void click(QAbstractButton *pButton) { QTest::mouseClick(pButton, Qt::LeftButton); }
    void pressOk() { click(upDialog->buttonBoxOkCancel->button(QDialogButtonBox::Ok)); }
    void pressCancel() { click(upDialog->buttonBoxOkCancel->button(QDialogButtonBox::Cancel)); }
    // The row's pipeline element in the matrix; null when none.
    clXmlElement *pipeline(int iRow)
    {
        clXmlElement *pFound = nullptr;
        matrix().FindElement(&pFound, "pipeline", "channel", std::to_string(iRow).c_str());
        return pFound;
    }
    // The plug-in of that type under the matrix's "post_process".
    clXmlElement *plugin(const char *cpType)
    {
        clXmlElement *pFound = nullptr;
        clXmlElement *pPost = nullptr;
        if (matrix().GetElement(&pPost, "post_process"))
            pPost->FindElement(&pFound, "plugin", "type", cpType);
        return pFound;
    }
    int profileCount()
    {
        int iCount = 0;
        for (clXmlElement *pChild : Engine.listElements)
            iCount += pChild->strName.Equals("matrix_profile") ? 1 : 0;
        return iCount;
    }

    clXmlElement Engine{"engine"};
    std::unique_ptr<clDialogMatrix> upDialog;
};
