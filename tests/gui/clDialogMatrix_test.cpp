// The matrix pipeline dialog as a user works it: the form filled from the
// "matrix" element, OK writing it back, the profiles, and the file picker.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/MatrixDialogSupport.h"

namespace matrixdialogtest
{

// Fills the matrix dialog from small XML documents, works it with typed cells and clicks, and
// compares both the form and the document afterwards. The form is filled while
// clMatrixDialogUnderTest is constructed, so translators, log capture and locale have to be in
// place before that. OK writes the table back into the matrix element, while the profile buttons
// change the document at once. Attributes are compared through attr, which gives marker texts for
// a missing element or attribute, so that absent differs from empty and a failed lookup fails the
// comparison instead of reading through null.
std::string attr(clXmlElement *pElement, const char *cpName)
{
    if (pElement == nullptr)
        return "<no element>";
    const clString *pValue = nullptr;
    return pElement->GetAttribute(&pValue, cpName) ? pValue->c_str() : "<absent>";
}

TEST(MatrixDialogForm, EmptyMatrixShowsIdentityRowsAndOkWritesTheWholeTable)
{
    clMatrixDialogUnderTest D("<engine><matrix/></engine>");
    clDialogMatrix &Dialog = *D.upDialog;
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Matrix pipeline"));
    EXPECT_EQ(Dialog.tableWidgetMatrix->rowCount(), 128);
    EXPECT_EQ(Dialog.tableWidgetMatrix->columnCount(), 7);
    EXPECT_EQ(Dialog.tableWidgetPostProcess->rowCount(), 2);
    EXPECT_EQ(Dialog.tableWidgetPostProcess->columnCount(), 11);
    // The first row, one in between and the last of the 128.
    for (int iRow : {0, 5, 127})
    {
        EXPECT_EQ(D.combo(iRow, 0)->currentData().toInt(), iRow);
        // The item data count from 0 and the shown text from 1: row 5 has data 5 and text "6".
        EXPECT_EQ(D.combo(iRow, 3)->currentText(), QString::number(iRow + 1));
        EXPECT_EQ(D.combo(iRow, 2)->currentText(), QStringLiteral("dB"));
        // A row without a stored gain shows an empty cell, yet OK writes it as "0.00", as checked
        // below.
        EXPECT_TRUE(D.cell(iRow, 1).isEmpty());
    }
    EXPECT_TRUE(Dialog.radioButtonOverlapAdd->isChecked());
    EXPECT_FALSE(Dialog.checkBoxEnable->isChecked() || Dialog.checkBoxChannelMap->isChecked() ||
                 Dialog.checkBoxExpandHF->isChecked());

    D.pressOk();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    clXmlElement &Matrix = D.matrix();
    EXPECT_EQ(attr(&Matrix, "name"), "<absent>");
    int iPipelines = 0;
    // The counter follows the order of the children, so this checks that the rows are written in
    // ascending channel order as well as their values. Children with other names are passed over.
    for (clXmlElement *pChild : Matrix.listElements)
    {
        if (!pChild->strName.Equals("pipeline"))
            continue;
        const std::string strRow = std::to_string(iPipelines++);
        EXPECT_EQ(attr(pChild, "channel"), strRow);
        EXPECT_EQ(attr(pChild, "source"), strRow);
        EXPECT_EQ(attr(pChild, "mixdown"), strRow);
        EXPECT_EQ(attr(pChild, "gain"), "0.00");
        EXPECT_EQ(attr(pChild, "process"), "");
    }
    EXPECT_EQ(iPipelines, 128);

    // None of these attributes is in the document given above, so the values are the form's own
    // defaults. The engine value "1" belongs to the overlap-add button, which was found checked.
    const struct
    {
        const char *cpPlugin;  // null: the matrix itself
        const char *cpAttribute;
        const char *cpValue;
    } Expected[] = {
        {nullptr, "channel_map", "0"},        {nullptr, "engine", "1"},
        {nullptr, "expand_hf", "0"},          {nullptr, "enabled", "0"},
        {"bauer", "enabled", "0"},            {"bauer", "preset", "default"},
        {"bauer", "frequency", "600"},        {"bauer", "level", "3"},
        {"loudness", "enabled", "0"},         {"loudness", "preset", ""},
        {"loudness", "low_frequency", "80"},  {"loudness", "low_steepness", "0.5"},
        {"loudness", "low_level", "20"},      {"loudness", "high_frequency", "5000"},
        {"loudness", "high_steepness", "1"},  {"loudness", "high_level", "10"},
        {"loudness", "range_low", "-60"},     {"loudness", "range_high", "-20"},
    };
    for (const auto &Case : Expected)
    {
        clXmlElement *pElement = Case.cpPlugin == nullptr ? &Matrix : D.plugin(Case.cpPlugin);
        EXPECT_EQ(attr(pElement, Case.cpAttribute), Case.cpValue)
            << (Case.cpPlugin ? Case.cpPlugin : "matrix") << " " << Case.cpAttribute;
    }
}

TEST(MatrixDialogForm, CodeTextsTranslateInTheClassContextAndFormTextsInTheForms)
{
    clMarkingTranslator Translator("clDialogMatrix");
    QCoreApplication::installTranslator(&Translator);
    // The code's texts are translated during construction, so the translator is needed just for
    // this line.
    clMatrixDialogUnderTest D("<engine/>");
    QCoreApplication::removeTranslator(&Translator);
    clDialogMatrix &Dialog = *D.upDialog;
    QTableWidget *pMatrix = Dialog.tableWidgetMatrix;
    QTableWidget *pPost = Dialog.tableWidgetPostProcess;
    EXPECT_EQ(pMatrix->horizontalHeaderItem(0)->text(), QStringLiteral("<Source Ch>"));
    EXPECT_EQ(pMatrix->horizontalHeaderItem(6)->text(), QStringLiteral("<Process>"));
    // Columns 4 and 5 hold buttons, and this one has no header item at all, so there is no text to
    // compare.
    EXPECT_EQ(pMatrix->horizontalHeaderItem(4), nullptr);
    EXPECT_EQ(static_cast<QPushButton *>(pMatrix->cellWidget(0, 4))->text(), QStringLiteral("<Plot>"));
    EXPECT_EQ(static_cast<QPushButton *>(pMatrix->cellWidget(0, 5))->text(), QStringLiteral("<Browse>"));
    // The unit "Lin" and the preset name "Chu Moy" below carry no marks: they do not go through
    // the class's context, unlike "Default" beside them.
    EXPECT_EQ(D.combo(0, 2)->itemText(1), QStringLiteral("Lin"));
    EXPECT_EQ(pPost->horizontalHeaderItem(10)->text(), QStringLiteral("<Parameter 8>"));
    EXPECT_EQ(pPost->cellWidget(0, 3)->toolTip(), QStringLiteral("<Cross-feed frequency>"));
    EXPECT_EQ(pPost->cellWidget(1, 10)->toolTip(), QStringLiteral("<Loudness range upper bound>"));
    auto *pPreset = static_cast<QComboBox *>(pPost->cellWidget(0, 2));
    EXPECT_EQ(pPreset->itemText(0), QStringLiteral("<Default>"));
    EXPECT_EQ(pPreset->itemText(1), QStringLiteral("Chu Moy"));
    EXPECT_EQ(static_cast<QCheckBox *>(pPost->cellWidget(1, 0))->text(), QStringLiteral("<Enabled>"));
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Matrix pipeline")) << "the form's own context";
    EXPECT_EQ(Dialog.size(), QSize(792, 526));
}

TEST(MatrixDialogForm, StoredValuesAreShownAndWrittenBackInTheirForms)
{
    // Channels 0 to 2 and 6 to 10 try the spellings of a gain, channel 3 is given twice, and
    // channels 4, 5 and 128 have elements that must be passed over without stopping the ones after
    // them. A channel_map of "2" still ticks its box, and engine "0" selects overlap-save.
    clMatrixDialogUnderTest D(
        "<engine><matrix enabled=\"1\" channel_map=\"2\" engine=\"0\" expand_hf=\"1\">"
        "<pipeline channel=\"0\" source=\"1\" mixdown=\"2\" gain=\"L0.25\" process=\"a.wav,riaa\"/>"
        "<pipeline channel=\"1\" source=\"0\" mixdown=\"1\" gain=\"-3\" process=\"\"/>"
        "<pipeline channel=\"3\" source=\"5\" mixdown=\"5\" gain=\"-1\" process=\"first\"/>"
        "<pipeline channel=\"3\" source=\"6\" mixdown=\"7\" gain=\"-2\" process=\"later\"/>"
        "<pipeline channel=\"128\" source=\"0\" mixdown=\"0\" gain=\"-9\" process=\"x\"/>"
        "<pipeline channel=\"4\" source=\"-1\" mixdown=\"0\" gain=\"-9\" process=\"x\"/>"
        "<pipeline channel=\"5\" source=\"0\" mixdown=\"0\" gain=\"-9\"/>"
        "<pipeline channel=\"6\" source=\"6\" mixdown=\"6\" gain=\"+6\" process=\"\"/>"
        "<pipeline channel=\"7\" source=\"7\" mixdown=\"7\" gain=\" -1.5\" process=\"\"/>"
        "<pipeline channel=\"8\" source=\"8\" mixdown=\"8\" gain=\"L+0.5\" process=\"\"/>"
        "<pipeline channel=\"9\" source=\"9\" mixdown=\"9\" gain=\"L 2\" process=\"\"/>"
        "<pipeline channel=\"10\" source=\"10\" mixdown=\"10\" gain=\"loud\" process=\"\"/>"
        "<post_process><plugin type=\"bauer\" enabled=\"1\" preset=\"cmoy\" frequency=\"5000\" level=\"3.14\"/>"
        "<plugin type=\"loudness\" preset=\"nonesuch\" low_level=\"-7.5\"/></post_process>"
        "</matrix></engine>");
    clDialogMatrix &Dialog = *D.upDialog;
    EXPECT_TRUE(Dialog.checkBoxEnable->isChecked());
    EXPECT_TRUE(Dialog.checkBoxChannelMap->isChecked());
    EXPECT_TRUE(Dialog.radioButtonOverlapSave->isChecked());
    EXPECT_TRUE(Dialog.checkBoxExpandHF->isChecked());

    const struct
    {
        int iRow;
        int iSource, iMix;
        // Gain as the cell shows it: dB values with two decimals, so "-3" becomes "-3.00", and
        // linear values without their L and without padding, so "L+0.5" becomes "0.5" with the
        // unit "Lin".
        const char *cpGain, *cpUnit, *cpProcess;
        // Gain after OK: the unit "Lin" puts the L back, and an empty cell counts as 0 dB.
        const char *cpWritten;
    } Rows[] = {
        {0, 1, 2, "0.25", "Lin", "a.wav,riaa", "L0.25"},
        {1, 0, 1, "-3.00", "dB", "", "-3.00"},
        {3, 6, 7, "-2.00", "dB", "later", "-2.00"},  // the later element for a channel
        {4, 4, 4, "", "dB", "", "0.00"},              // source -1: no change
        {5, 5, 5, "", "dB", "", "0.00"},              // no process: no change
        // Numbers as the engine reads them: a sign or blanks before the digits.
        {6, 6, 6, "6.00", "dB", "", "6.00"},
        {7, 7, 7, "-1.50", "dB", "", "-1.50"},
        {8, 8, 8, "0.5", "Lin", "", "L0.5"},
        {9, 9, 9, "2", "Lin", "", "L2"},
        {10, 10, 10, "0.00", "dB", "", "0.00"},  // no number at all
        {127, 127, 127, "", "dB", "", "0.00"},        // channel 128 reaches no row
    };
    for (const auto &Row : Rows)
    {
        EXPECT_EQ(D.combo(Row.iRow, 0)->currentData().toInt(), Row.iSource) << Row.iRow;
        EXPECT_EQ(D.combo(Row.iRow, 3)->currentData().toInt(), Row.iMix) << Row.iRow;
        EXPECT_EQ(D.cell(Row.iRow, 1), QString::fromUtf8(Row.cpGain)) << Row.iRow;
        EXPECT_EQ(D.combo(Row.iRow, 2)->currentText(), QString::fromUtf8(Row.cpUnit)) << Row.iRow;
        EXPECT_EQ(D.cell(Row.iRow, 6), QString::fromUtf8(Row.cpProcess)) << Row.iRow;
    }

    D.pressOk();
    // The same table is checked against the document. Rows 4 and 5 now hold their own number as
    // source and a gain of "0.00" in place of the elements that were passed over, and row 3 holds
    // the values of its later element.
    for (const auto &Row : Rows)
    {
        EXPECT_EQ(attr(D.pipeline(Row.iRow), "gain"), Row.cpWritten) << Row.iRow;
        EXPECT_EQ(attr(D.pipeline(Row.iRow), "source"), std::to_string(Row.iSource)) << Row.iRow;
        EXPECT_EQ(attr(D.pipeline(Row.iRow), "process"), Row.cpProcess) << Row.iRow;
    }
    EXPECT_EQ(attr(&D.matrix(), "enabled"), "1");
    EXPECT_EQ(attr(&D.matrix(), "engine"), "0");
    EXPECT_EQ(attr(D.plugin("bauer"), "enabled"), "1");
    EXPECT_EQ(attr(D.plugin("bauer"), "preset"), "cmoy");
    // The stored 5000 comes back as 2000, so the form limits the value and OK writes the limited
    // one.
    EXPECT_EQ(attr(D.plugin("bauer"), "frequency"), "2000");
    // The form keeps one decimal, so 3.14 becomes 3.1. It is written with 17 significant digits,
    // which show the nearest double as 3.1000000000000001.
    EXPECT_EQ(attr(D.plugin("bauer"), "level"), "3.1000000000000001");
    // The preset "nonesuch" matches no entry, and an empty preset is written in its place.
    EXPECT_EQ(attr(D.plugin("loudness"), "preset"), "");
    EXPECT_EQ(attr(D.plugin("loudness"), "low_level"), "-7.5");
}

TEST(MatrixDialogForm, RefusedValueEndsTheFillingAndIsLogged)
{
    // A lone "L" announces a linear gain, but the number would start at index 1 of a text one
    // character long, hence the range message. In the second case the channel itself is no
    // integer.
    const struct
    {
        const char *cpPipeline;
        const char *cpLogged;
    } Cases[] = {
        {"<pipeline channel=\"0\" source=\"0\" mixdown=\"0\" gain=\"L\" process=\"\"/>",
         "! clDialogMatrix::updateTable(): clString::SubString(): uIdx >= sizeStr"},
        {"<pipeline channel=\"zero\" source=\"0\" mixdown=\"0\" gain=\"1\" process=\"\"/>",
         "! clDialogMatrix::updateTable(): clString::ToInt(): not an integer"},
    };
    for (const auto &Case : Cases)
    {
        // Has to exist before the dialog, because the filling, and with it the logging, runs in
        // the dialog's constructor.
        clLogLines Lines;
        const std::string strXml = std::string("<engine><matrix>") + Case.cpPipeline +
                                   "<pipeline channel=\"1\" source=\"0\" mixdown=\"0\" gain=\"-5\" process=\"p\"/>"
                                   "</matrix></engine>";
        clMatrixDialogUnderTest D(strXml.c_str());
        // Exactly one line is expected, so the filling neither logs twice nor goes on to another
        // element. The good row 1 in the document would otherwise show "p".
        EXPECT_EQ(Lines.lines('!'), std::vector<std::string>{Case.cpLogged});
        EXPECT_TRUE(D.cell(1, 6).isEmpty()) << "rows after the refused value keep their state";
    }
}

TEST(MatrixDialogForm, GainCellFollowsTheUsersLocale)
{
    // A copy of the default locale, which is global to the process and is put back at the end. The
    // checks in between are EXPECTs, so a failing one does not skip that.
    const QLocale Previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        clMatrixDialogUnderTest D(
            "<engine><matrix><pipeline channel=\"0\" source=\"0\" mixdown=\"0\" gain=\"-3.5\" process=\"\"/>"
            "</matrix></engine>");
        EXPECT_EQ(D.cell(0, 1), QStringLiteral("-3,50"));
        // The comma is the decimal sign only in the cell. The document keeps the point in both
        // directions: "-3.5" is shown as "-3,50" and written as "-3.50", and the typed "0,5" is
        // written as "L0.5".
        D.typeCell(1, 1, QStringLiteral("0,5"));
        D.combo(1, 2)->setCurrentIndex(1);
        D.pressOk();
        EXPECT_EQ(attr(D.pipeline(0), "gain"), "-3.50");
        EXPECT_EQ(attr(D.pipeline(1), "gain"), "L0.5");
    }
    QLocale::setDefault(Previous);
}

TEST(MatrixDialogProfiles, SaveLoadAndDeleteEditTheDocumentAtOnce)
{
    clMatrixDialogUnderTest D(
        "<engine><matrix_profile name=\"Room\"><pipeline channel=\"0\" source=\"1\" mixdown=\"0\" "
        "gain=\"-6.00\" process=\"room.wav\"/></matrix_profile><matrix enabled=\"1\">"
        "<pipeline channel=\"1\" source=\"1\" mixdown=\"1\" gain=\"-1\" process=\"m\"/></matrix><other/></engine>");
    clDialogMatrix &Dialog = *D.upDialog;
    ASSERT_EQ(Dialog.comboBoxProfile->count(), 1);
    // The stored profile is listed, but none is selected at first.
    EXPECT_EQ(Dialog.comboBoxProfile->currentIndex(), -1);

    // Save of a new name: the last child of "engine" and the last list item.
    D.typeCell(0, 1, QStringLiteral("-1.5"));
    D.typeProfile(QStringLiteral("Desk"));
    D.click(Dialog.pushButtonSave);
    // The new profile goes behind the "other" element that ended the document.
    EXPECT_TRUE(D.Engine.listElements.back()->strName.Equals("matrix_profile"));
    EXPECT_EQ(attr(D.Engine.listElements.back(), "name"), "Desk");
    EXPECT_EQ(Dialog.comboBoxProfile->itemText(Dialog.comboBoxProfile->count() - 1), QStringLiteral("Desk"));
    EXPECT_EQ(D.profileCount(), 2);

    // Saving again rewrites it in place; no second item.
    D.typeCell(0, 1, QStringLiteral("-2"));
    D.typeProfile(QStringLiteral("Desk"));
    D.click(Dialog.pushButtonSave);
    EXPECT_EQ(D.profileCount(), 2);
    EXPECT_EQ(Dialog.comboBoxProfile->count(), 2);
    clXmlElement *pDesk = nullptr;
    ASSERT_TRUE(D.Engine.FindElement(&pDesk, "matrix_profile", "name", "Desk"));
    clXmlElement *pRow0 = nullptr;
    ASSERT_TRUE(pDesk->FindElement(&pRow0, "pipeline", "channel", "0"));
    // The profile gets the gain in its written form, "-2.00", although the cell holds the typed
    // "-2".
    EXPECT_EQ(attr(pRow0, "gain"), "-2.00");
    // A profile holds no on/off state, which is why the matrix has no "enabled" after a Load
    // further down.
    EXPECT_EQ(attr(pDesk, "enabled"), "<absent>");

    // Load of an unknown name (names compare exactly) refills from the matrix.
    D.typeCell(1, 1, QStringLiteral("-9"));
    D.typeProfile(QStringLiteral("room"));
    D.click(Dialog.pushButtonLoad);
    // The typed "-9" is gone and the stored "-1" is back, which shows that the form was filled
    // again.
    EXPECT_EQ(D.cell(1, 1), QStringLiteral("-1.00"));
    EXPECT_EQ(D.cell(0, 1), QStringLiteral("-2")) << "the matrix describes no row 0";
    EXPECT_EQ(attr(&D.matrix(), "enabled"), "1");

    // Load of a saved profile replaces the matrix; it has no "enabled" until OK.
    D.typeProfile(QStringLiteral("Room"));
    D.click(Dialog.pushButtonLoad);
    EXPECT_EQ(D.cell(0, 1), QStringLiteral("-6.00"));
    EXPECT_EQ(D.combo(0, 0)->currentData().toInt(), 1);
    EXPECT_EQ(D.cell(0, 6), QStringLiteral("room.wav"));
    // The loaded copy takes the element name "matrix" but keeps the profile's "name" attribute, so
    // the matrix now carries "Room".
    EXPECT_TRUE(D.matrix().strName.Equals("matrix"));
    EXPECT_EQ(attr(&D.matrix(), "enabled"), "<absent>");
    EXPECT_EQ(attr(&D.matrix(), "name"), "Room");

    // Delete of a name only the list shows changes nothing.
    Dialog.comboBoxProfile->addItem(QStringLiteral("Listed"));
    D.typeProfile(QStringLiteral("Listed"));
    D.click(Dialog.pushButtonDelete);
    EXPECT_EQ(Dialog.comboBoxProfile->count(), 3);
    EXPECT_EQ(D.profileCount(), 2);

    // Delete of a saved one removes profile and item and empties the text.
    D.typeProfile(QStringLiteral("Desk"));
    D.click(Dialog.pushButtonDelete);
    EXPECT_EQ(D.profileCount(), 1);
    // findText gives -1 when no item matches.
    EXPECT_EQ(Dialog.comboBoxProfile->findText(QStringLiteral("Desk")), -1);
    EXPECT_TRUE(Dialog.comboBoxProfile->currentText().isEmpty());

    // Cancel keeps what Load, Save and Delete did.
    D.pressCancel();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(attr(&D.matrix(), "name"), "Room");
    EXPECT_EQ(D.profileCount(), 1);
    // With Desk gone, "other" is last again, so loading Room put the new matrix before it and not
    // at the end of the document.
    EXPECT_TRUE(D.Engine.listElements.back()->strName.Equals("other"));
}

// Answers the next file dialog with the text strNames typed into its name
// field (empty: Cancel).
void answerFileDialog(const QString &strNames)
{
    // Has to be called before the click, which does not return until the file dialog is closed.
    // The timer then fires in the dialog's own event loop. strNames is captured by value because
    // the timer outlives this call.
    QTimer::singleShot(0, [strNames] {
        auto *pDialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (pDialog == nullptr)
        {
            // The timer may fire before the dialog is up, so the answer is queued again until one
            // is the active modal widget. Each call therefore has to be followed by something that
            // opens a file dialog.
            answerFileDialog(strNames);
            return;
        }
        if (strNames.isEmpty())
        {
            pDialog->reject();
            return;
        }
        // The object name of the name field in Qt's own file dialog.
        auto *pEdit = pDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        pEdit->setText(strNames);
        QTest::keyClick(pEdit, Qt::Key_Return);
    });
}

TEST(MatrixDialogBrowse, ChosenFilesAreAppendedToTheProcessCell)
{
    QTemporaryDir Folder;
    const QString strA = Folder.filePath(QStringLiteral("a.wav")), strB = Folder.filePath(QStringLiteral("b.txt"));
    // The files are left empty, since the test compares only their paths.
    for (const QString &strPath : {strA, strB})
    {
        QFile File(strPath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    QSettings Store(QStringLiteral("Calderwyn"), QStringLiteral("Tarvanel 4 Halden"));
    // The file dialog starts in this folder, so the bare names typed below turn into the full
    // paths strA and strB. It has to be stored before the dialog is used.
    Store.setValue(QStringLiteral("MatrixDialog/DefaultDir"), Folder.path());
    Store.sync();

    clMatrixDialogUnderTest D(
        "<engine><matrix><pipeline channel=\"0\" source=\"0\" mixdown=\"0\" gain=\"0\" process=\"x\"/>"
        "</matrix></engine>");
    QPushButton *pBrowse0 = static_cast<QPushButton *>(D.upDialog->tableWidgetMatrix->cellWidget(0, 5));
    QPushButton *pBrowse1 = static_cast<QPushButton *>(D.upDialog->tableWidgetMatrix->cellWidget(1, 5));

    // Several files are typed as quoted names with blanks between them, the way Qt's file dialog
    // shows a multiple selection.
    answerFileDialog(QStringLiteral("\"a.wav\" \"b.txt\""));
    D.click(pBrowse0);
    // The cell's "x" stays in front, and the chosen paths follow in the order typed, separated by
    // commas.
    EXPECT_EQ(D.cell(0, 6), QStringLiteral("x,") + strA + QStringLiteral(",") + strB);

    answerFileDialog(QStringLiteral("\"b.txt\""));
    D.click(pBrowse1);
    // An empty cell gets the path alone, without a leading comma.
    EXPECT_EQ(D.cell(1, 6), strB);

    Store.setValue(QStringLiteral("MatrixDialog/DefaultDir"), QStringLiteral("/"));
    // An empty text makes the answer a Cancel, which must leave both the cell and the stored
    // folder as they are.
    answerFileDialog(QString());
    D.click(pBrowse1);
    EXPECT_EQ(D.cell(1, 6), strB);
    // Reads in changes made to the store through other QSettings objects before the value is
    // compared.
    Store.sync();
    EXPECT_EQ(Store.value(QStringLiteral("MatrixDialog/DefaultDir")).toString(), QStringLiteral("/"));
}

}  // namespace matrixdialogtest
